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
    if (!f) return nullptr;
    const Mesh* own = f->sharedMesh.get();
    if (standInMesh && own == standInFrom && own->version() == standInVersion) return standInMesh.get();
    return own;
}

void MeshRenderer::SetStandIn(std::shared_ptr<const Mesh> standIn, const Mesh* from) {
    standInMesh = from ? std::move(standIn) : nullptr;
    standInFrom = standInMesh ? from : nullptr;
    standInVersion = standInMesh ? from->version() : 0;
}
