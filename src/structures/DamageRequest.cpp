#include "structures/DamageRequest.h"

#include <algorithm>

#include "frontend/SettingsManager.h"
#include "modes/AiWall.h"
#include "platform/content/Resources.h"
#include "platform/render/ParticleSystemRenderer.h"
#include "structures/EffectPool.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"
#include "structures/PlateGeometry.h"

namespace {
// Clears the busy flag however the iteration ends: finished, failed, or cut short with its manager.
struct BusyGuard {
    ~BusyGuard() { DestructionManager::DestructionThreadBusy = false; }
};
}  // namespace

std::vector<Vector3> DamageRequest::GetPoints() const {
    if (infos.empty()) return {info.point};
    std::vector<Vector3> points;
    points.reserve(infos.size());
    for (const auto& h : infos) points.push_back(h.point);
    return points;
}

std::vector<Ref<SceneObject>> DamageRequest::getHits(const DestructionManager& manager) const {
    std::vector<SceneObject*> found;
    std::vector<std::pair<const SceneObject*, PlateIndex>> indexes;  // each root's children are read once
    std::vector<Ref<SceneObject>> out;
    if (infos.empty()) {
        manager.PlateSphereOverlap(info.point, damageRadius, onlyflamable, found, indexes);
        out.assign(found.begin(), found.end());
        return out;
    }
    // A plate has one parent, so the indexes' own marks remove duplicates, keeping first occurrences.
    for (const Vector3& point : GetPoints())
        manager.PlateSphereOverlap(point, damageRadius, onlyflamable, found, indexes, true);
    out.assign(found.begin(), found.end());
    return out;
}

SceneObject* DamageRequest::IterateQuadPlate(SceneObject* quadplate) {
    Transform* root = DestructionManager::FindStructureRoot(quadplate);
    Transform* plate = quadplate->transform();
    if (DestructionManager::VoxelSizeAllowed(plate->lossyScale(), voxelSize)) {
        if (platesCreated + 4 > DestructionManager::kPlateBudget) return root ? root->gameObject() : nullptr;
        Transform* parent = plate->parent();
        Vector3 childScale = PlateGeometry::ChildScale(plate->localScale());
        Vector3 position = plate->position();
        // Same parent, same world rotation: the children keep the plate's local rotation.
        Quaternion localRotation = plate->localRotation();
        auto offsets = PlateGeometry::ChildOffsets(plate->forward(), plate->up(), childScale.z);
        static const char* const names[4] = {"plate0", "plate1", "plate2", "plate3"};
        for (int k = 0; k < 4; ++k) {
            SceneObject* child = CreateObject(names[k], parent);
            child->tag = "QuadTreePlate";
            child->layer = quadplate->layer;
            Transform* t = child->transform();
            Vector3 world = position + offsets[k];
            Vector3 local = parent ? WorldToLocal(parent).MultiplyPoint3x4(world) : world;
            t->SetLocalPositionAndRotation(local, localRotation);
            t->SetLocalScale(childScale);
        }
        platesCreated += 4;
        DestructionManager::platesCreated += 4;
    } else {
        LeaveDebris(quadplate, root ? root->gameObject() : nullptr);
        ++DestructionManager::platesDeleted;
    }
    Destroy(quadplate);
    return root ? root->gameObject() : nullptr;
}

const Matrix4x4& DamageRequest::WorldToLocal(const Transform* parent) {
    if (parent != cachedParent || parent->worldVersion() != cachedVersion) {
        cachedInverse = parent->worldToLocalMatrix();
        cachedParent = parent;
        cachedVersion = parent->worldVersion();
    }
    return cachedInverse;
}

namespace {
// Debris is drawn with the material of the structure it came from.
void PrepareDebris(ParticleSystem* ps, const Vector3& at, float voxelSize, SceneObject* root) {
    ps->transform()->SetPositionAndRotation(at, Quaternion::identity);
    ps->transform()->SetLocalScale(Vector3::one * (voxelSize * 10));
    if (const structureData* data = DestructionManager::FindStructure(root))
        if (auto* r = ps->GetComponent<ParticleSystemRenderer>()) r->sharedMaterial = data->mat;
    ps->Play();
}
}  // namespace

void DamageRequest::LeaveDebris(SceneObject* plate, SceneObject* root) {
    Vector3 at = plate->transform()->position();
    switch (SettingsManager::DebrisQuality) {
        case 1:
            if (DebrisInstantiated) return;
            DebrisInstantiated = true;
            if (EffectPool* pool = EffectPool::instance.get())
                if (ParticleSystem* ps = pool->getEffect("Debris")) PrepareDebris(ps, at, voxelSize, root);
            return;
        case 2: {
            if (++debrisId % 2 != 0) return;
            auto tpl = Resources::Load("DebrisHQ");
            if (!tpl) return;
            SceneObject* copy = Instantiate(*tpl, at, Quaternion::identity);
            if (ParticleSystem* ps = copy ? copy->GetComponent<ParticleSystem>() : nullptr)
                PrepareDebris(ps, at, voxelSize, root);
            return;
        }
        default:
            return;
    }
}

Coroutine DamageRequest::IteratePlates(std::shared_ptr<DamageRequest> request, Ref<DestructionManager> managerRef) {
    BusyGuard guard;
    std::vector<Ref<Transform>> optimizationList;
    bool skip = false;
    bool skipped = false;
    co_await WaitForFixedUpdate();

    int i = 0;
    bool exhausted = false;
    while (request->BiggestPiece / request->voxelSize + 1 > static_cast<float>(i)) {
        DestructionManager* manager = managerRef.get();
        if (!manager) co_return;
        if (manager->DeepDebug)
            Log::Info("PlateIteration: pass " + std::to_string(i) + ", " + std::to_string(request->plates.size()) +
                      " plates");
        for (auto& plate : request->plates) {
            if (!plate) continue;
            SceneObject* root = request->IterateQuadPlate(plate.get());
            if (root) {
                Transform* rt = root->transform();
                bool listed = std::any_of(optimizationList.begin(), optimizationList.end(),
                                          [rt](const Ref<Transform>& r) { return r.get() == rt; });
                if (!listed) optimizationList.emplace_back(rt);
            }
            skip = false;
            if (request->platesCreated + 4 > DestructionManager::kPlateBudget) {
                exhausted = true;
                break;
            }
        }
        if (exhausted) {
            Log::Warning("Damage request stopped at its budget of " + std::to_string(DestructionManager::kPlateBudget) +
                         " new plates");
            break;
        }
        if (skip) {
            skipped = true;
            break;
        }
        skip = true;
        co_await WaitForFixedUpdate();
        manager = managerRef.get();
        if (!manager) co_return;
        request->plates = request->getHits(*manager);
        ++i;
    }

    DestructionManager* manager = managerRef.get();
    if (!manager) co_return;
    if (manager->DeepDebug) {
        Log::Info(skipped ? "Plate Iteration skipped" : "Plate Iteration ended without skipping");
        Log::Info("Optimization list length - " + std::to_string(optimizationList.size()));
    }
    for (auto& root : optimizationList) {
        if (!root) continue;
        if (manager->DeepDebug) Log::Info("Starting optimizing " + root->gameObject()->name);
        manager->OptimizeStructure(root->gameObject(), false);
    }
    if (request->damageRadius > 0.1f) manager->PlayDestructionSound(optimizationList, request->info.point);
    DestructionManager::DestructionThreadBusy = false;
    AiWall::UpdateWallsAtPoints();
    if (manager->DeepDebug && !skipped) Log::Info("Plate Iteration end");
}
