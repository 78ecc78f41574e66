// How a particle system on the same object is drawn: its material (texture and tint) and blending.
#pragma once

#include <memory>

#include "platform/render/Material.h"
#include "platform/scene/Component.h"

class ParticleSystemRenderer final : public Component {
public:
    std::shared_ptr<Material> sharedMaterial;  // null: soft white squares tinted by each particle's colour
    bool additive = false;                      // glowing effects (flames, muzzle flashes) add light
};
