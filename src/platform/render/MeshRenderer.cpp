#include "platform/render/MeshRenderer.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/render/MeshFilter.h"
#include "platform/scene/SceneObject.h"

static const auto reg = ComponentType<MeshRenderer>("MeshRenderer")
                            .Field<std::vector<std::shared_ptr<Material>>>("materials", &MeshRenderer::sharedMaterials)
                            .Field<bool>("castShadows", &MeshRenderer::castShadows)
                            .Field<bool>("receiveShadows", &MeshRenderer::receiveShadows);

const Mesh* MeshRenderer::DrawnMesh() const {
    auto* f = GetComponent<MeshFilter>();
    return f ? f->sharedMesh.get() : nullptr;
}
