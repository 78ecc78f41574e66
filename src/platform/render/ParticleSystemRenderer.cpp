#include "platform/render/ParticleSystemRenderer.h"

#include "platform/content/ComponentRegistry.h"

namespace {
const auto reg = ComponentType<ParticleSystemRenderer>("ParticleSystemRenderer")
                     .Field("material", &ParticleSystemRenderer::sharedMaterial)
                     .Field("additive", &ParticleSystemRenderer::additive);
}
