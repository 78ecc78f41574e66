#include "platform/render/MeshFilter.h"

#include "platform/content/ComponentRegistry.h"

static const auto reg = ComponentType<MeshFilter>("MeshFilter").Field("mesh", &MeshFilter::sharedMesh);

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (ownMesh && sharedMesh == ownMesh) return ownMesh;
    ownMesh = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>();
    ownMesh->MarkChanged();
    sharedMesh = ownMesh;
    return ownMesh;
}

void MeshFilter::SetMesh(std::shared_ptr<Mesh> m) {
    sharedMesh = std::move(m);
    ownMesh = sharedMesh;
}
