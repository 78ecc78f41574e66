/*
 * Binds a structure's root object to the components that draw it and collide for it, and answers
 * questions about its material. The flammability answer goes through the material class lookup on
 * each call, so it follows the manager's current list, and no manager or no matching class means
 * not flammable.
 */
#include "structures/structureData.h"

#include "structures/DestructionManager.h"
#include "structures/DynamicStructure.h"

namespace {
template <class T>
T* GetOrAdd(SceneObject* o) {
    if (T* c = o->GetComponent<T>()) return c;
    return o->AddComponent<T>();
}
}  // namespace

structureData::structureData(SceneObject* root, std::shared_ptr<Material> material) {
    DynamicStructure = root->GetComponentInParent<::DynamicStructure>();
    structure = root;
    mat = std::move(material);
    meshRenderer = GetOrAdd<MeshRenderer>(root);
    meshFilter = GetOrAdd<MeshFilter>(root);
    meshCollider = GetOrAdd<MeshCollider>(root);
    // The collider shares the filter's private mesh; it is handed over as collision data at every rebuild.
    meshFilter->mesh();
    // `material` was moved from above, so the member has to be passed here.
    meshRenderer->SetSharedMaterial(mat);
}

const StructureMaterial* structureData::GetStructureMaterial() const {
    DestructionManager* manager = DestructionManager::instance.get();
    if (!manager || !mat) return nullptr;
    // Pointers are compared, so a separate copy of a listed material does not match.
    for (const StructureMaterial& m : manager->materials)
        for (const auto& candidate : m.Materials)
            if (candidate == mat) return &m;
    return nullptr;
}

bool structureData::Flamable() const {
    const StructureMaterial* m = GetStructureMaterial();
    return m && m->IsFlamable;
}
