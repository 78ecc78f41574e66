#include "structures/DamageRequest.h"

#include <algorithm>
#include <cmath>

#include "game/GameSettings.h"
#include "game/WallAnalysis.h"
#include "platform/content/Resources.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystemRenderer.h"
#include "structures/EffectPool.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"
#include "structures/PlateEditLog.h"
#include "structures/PlateGeometry.h"

namespace {
// Clears the busy flag however the iteration ends: finished, failed, or cut short with its manager.
struct BusyGuard {
    ~BusyGuard() { DestructionManager::DestructionThreadBusy = false; }
};
}  // namespace

namespace {
// Indexes of structures hit before, in step with their plates when their request ended. Reading a large structure's
// plates afresh costs more than a pass, and most hits land on structures hit before.
struct KeptIndex {
    Ref<SceneObject> object;
    PlateIndex index;
};
constexpr size_t kKeptIndexes = 32;

std::vector<KeptIndex>& KeptIndexes() {
    thread_local std::vector<KeptIndex> kept;
    return kept;
}
}  // namespace

DamageRequest::~DamageRequest() {
    auto& kept = KeptIndexes();
    std::erase_if(kept, [](const KeptIndex& k) { return !k.object; });
    for (ParentIndex& pi : parentIndexes) {
        if (!pi.object || !pi.index.InStep(*pi.object->transform())) continue;
        std::erase_if(kept, [&](const KeptIndex& k) { return k.object.get() == pi.object.get(); });
        // The most recently hit come last; the oldest go first when there are too many.
        if (kept.size() >= kKeptIndexes) kept.erase(kept.begin());
        kept.push_back({pi.object, std::move(pi.index)});
    }
}

void DamageRequest::IndexAhead(SceneObject* root) {
    if (!root || !root->IsAlive() || root->transform()->childCount() < static_cast<int>(kIndexAheadFrom)) return;
    auto& kept = KeptIndexes();
    std::erase_if(kept, [](const KeptIndex& k) { return !k.object; });
    for (const KeptIndex& k : kept)
        if (k.object.get() == root && k.index.InStep(*root->transform())) return;
    std::erase_if(kept, [root](const KeptIndex& k) { return k.object.get() == root; });
    if (kept.size() >= kKeptIndexes) kept.erase(kept.begin());
    kept.push_back({Ref<SceneObject>(root), PlateIndex(*root->transform())});
}

std::vector<Vector3> DamageRequest::GetPoints() const {
    if (infos.empty()) return {info.point};
    std::vector<Vector3> points;
    points.reserve(infos.size());
    for (const auto& h : infos) points.push_back(h.point);
    return points;
}

DamageRequest::ParentIndex& DamageRequest::IndexOf(SceneObject* parent) {
    ParentIndex* pi = nullptr;
    for (auto& e : parentIndexes)
        if (e.object.get() == parent) {
            pi = &e;
            break;
        }
    if (!pi) {
        // Entries of destroyed objects are reused; their slots are not in use by the time getHits runs.
        for (auto& e : parentIndexes)
            if (!e.object) {
                pi = &e;
                break;
            }
        if (!pi) pi = &parentIndexes.emplace_back();
        pi->object = parent;
        // An entry's old index belonged to another object, which a newcomer at its address could pass for.
        pi->index = PlateIndex();
        auto& kept = KeptIndexes();
        auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptIndex& k) { return k.object.get() == parent; });
        if (it != kept.end()) {
            pi->index = std::move(it->index);
            kept.erase(it);
        }
        if (!pi->index.InStep(*parent->transform())) pi->index.Rebuild(*parent->transform());
    } else if (!pi->index.InStep(*parent->transform())) {
        pi->index.Rebuild(*parent->transform());  // moved, or its children changed by someone else
    }
    if (pi->usedIn != hitsCalls) {
        pi->usedIn = hitsCalls;
        pi->points = 0;
        pi->index.ClearTaken();
    }
    return *pi;
}

std::vector<Ref<SceneObject>> DamageRequest::getHits(const DestructionManager& manager) {
    ++hitsCalls;
    plateSlots.clear();
    thread_local std::vector<SceneObject*> parents, found;
    thread_local std::vector<uint32_t> slots;
    found.clear();
    // A plate has one parent, so the indexes' own marks remove duplicates, keeping first occurrences.
    const bool unique = !infos.empty();
    const std::vector<Vector3> points = GetPoints();
    if (unique && points.size() > 1 && points.size() <= 64) {
        HitsOfPoints(manager, points, found);
        return std::vector<Ref<SceneObject>>(found.begin(), found.end());
    }
    for (size_t k = 0; k < points.size(); ++k) {
        const Vector3& point = points[k];
        parents.clear();
        manager.PlateParents(point, damageRadius, onlyflamable, parents);
        for (SceneObject* o : parents) {
            ParentIndex& pi = IndexOf(o);
            if (k < 64) pi.points |= uint64_t(1) << k;
            const auto parent = static_cast<uint32_t>(&pi - parentIndexes.data());
            slots.clear();
            pi.index.Query(point, damageRadius, found, unique, &slots);
            for (uint32_t entry : slots) plateSlots.push_back({parent, entry});
        }
    }
    return std::vector<Ref<SceneObject>>(found.begin(), found.end());
}

void DamageRequest::HitsOfPoints(const DestructionManager& manager, const std::vector<Vector3>& points,
                                 std::vector<SceneObject*>& found) {
    // The objects each point's query finds, as indexes into parentIndexes, in the order the queries give them.
    thread_local std::vector<std::vector<uint32_t>> parentsOf;
    thread_local std::vector<SceneObject*> parents;
    thread_local std::vector<uint32_t> walk;
    parentsOf.resize(std::max(parentsOf.size(), points.size()));
    walk.clear();
    for (size_t k = 0; k < points.size(); ++k) {
        parents.clear();
        parentsOf[k].clear();
        manager.PlateParents(points[k], damageRadius, onlyflamable, parents);
        for (SceneObject* o : parents) {
            ParentIndex& pi = IndexOf(o);
            const auto parent = static_cast<uint32_t>(&pi - parentIndexes.data());
            if (pi.points == 0) walk.push_back(parent);
            pi.points |= uint64_t(1) << k;
            parentsOf[k].push_back(parent);
        }
    }
    for (uint32_t parent : walk) {
        ParentIndex& pi = parentIndexes[parent];
        pi.index.QueryEach(points, pi.points, damageRadius, pi.perPoint);
    }
    // In point order, and for each point in the order its query found the objects, as one query after another
    // would give them; an object found twice by one point gives its plates once.
    for (size_t k = 0; k < points.size(); ++k)
        for (uint32_t parent : parentsOf[k]) {
            ParentIndex& pi = parentIndexes[parent];
            for (uint32_t entry : pi.perPoint[k]) {
                found.push_back(pi.index.PlateAt(entry));
                plateSlots.push_back({parent, entry});
            }
            pi.perPoint[k].clear();
        }
}

SceneObject* DamageRequest::IterateQuadPlate(SceneObject* quadplate) {
    Transform* root = DestructionManager::FindStructureRoot(quadplate);
    Transform* plate = quadplate->transform();
    int depth = 0;
    if (DestructionManager::VoxelSizeAllowed(plate->lossyScale(), voxelSize) &&
        GoesWhole(plate, plate->parent(), depth)) {
        // Its pieces would keep the iteration going until the last of them went.
        wholeUntil = std::max(wholeUntil, pass + depth);
        // Reduced debris goes to the first plate removed; removed whole, that is this plate. Full debris never
        // removes whole, and none leaves nothing.
        DeletePlate(quadplate, root);
    } else if (DestructionManager::VoxelSizeAllowed(plate->lossyScale(), voxelSize)) {
        if (platesCreated + 4 > DestructionManager::kPlateBudget) return root ? root->gameObject() : nullptr;
        Transform* parent = plate->parent();
        Vector3 childScale = PlateGeometry::ChildScale(plate->localScale());
        Vector3 position = plate->position();
        // Same parent, same world rotation: the children keep the plate's local rotation.
        Quaternion localRotation = plate->localRotation();
        auto offsets = PlateGeometry::ChildOffsets(plate->forward(), plate->up(), childScale.z);
        static const char* const names[4] = {"plate0", "plate1", "plate2", "plate3"};
        PlateIndex* follow = Following(parent);
        PlateEditLog* log = parent == root ? DestructionManager::EditLogOf(root) : nullptr;
        Transform* made[4];
        for (int k = 0; k < 4; ++k) {
            SceneObject* child = CreateObject(names[k], parent);
            child->tag = "QuadTreePlate";
            child->layer = quadplate->layer;
            Transform* t = child->transform();
            Vector3 world = position + offsets[k];
            Vector3 local = parent ? WorldToLocal(parent).MultiplyPoint3x4(world) : world;
            t->SetLocalPositionAndRotation(local, localRotation);
            t->SetLocalScale(childScale);
            if (follow) follow->Add(*t);
            made[k] = t;
        }
        platesCreated += 4;
        DestructionManager::platesCreated += 4;
        Destroy(quadplate);
        if (follow) Followed(follow, parent);
        if (log) {
            for (Transform* t : made) log->Added(t);
            log->Removed(plate);
            log->Followed(*root);
        }
    } else {
        DeletePlate(quadplate, root);
    }
    return root ? root->gameObject() : nullptr;
}

void DamageRequest::DeletePlate(SceneObject* plate, Transform* root) {
    LeaveDebris(plate, root ? root->gameObject() : nullptr);
    ++DestructionManager::platesDeleted;
    Transform* parent = plate->transform()->parent();
    PlateIndex* follow = Following(parent);
    PlateEditLog* log = parent && parent == root ? DestructionManager::EditLogOf(root) : nullptr;
    Destroy(plate);
    if (follow) Followed(follow, parent);
    if (log) {
        log->Removed(plate->transform());
        log->Followed(*root);
    }
}

bool DamageRequest::IsStatic(const Transform* parent) {
    if (parent != staticParent) {
        staticParent = parent;
        staticParentIs = !parent->gameObject()->GetComponentInParent<Rigidbody>();
    }
    return staticParentIs;
}

bool DamageRequest::GoesWhole(Transform* plate, Transform* parent, int& depth) {
    // Full debris marks every second deleted piece, so there the pieces must really be made.
    if (GameSettings::DebrisQuality == DebrisLevel::Full) return false;
    if (!editing || !parent || editing->parent >= parentIndexes.size()) return false;
    // Equal face extents keep the thickness axis through every split, so the pieces stay within the face.
    const Vector3 local = plate->localScale();
    if (local.y != local.z) return false;
    // Halving is exact in floating point, so this is the size every piece of that generation has.
    float leaf = PlateGeometry::GetVoxelSize(plate->lossyScale());
    depth = 0;
    while (leaf > voxelSize) {
        leaf *= 0.5f;
        if (++depth > 40) return false;
    }
    // The last pieces must still fall within the pass budget.
    if (!(BiggestPiece / voxelSize + 1 > static_cast<float>(pass + depth))) return false;
    // A body could carry the pieces out of reach between passes.
    if (!IsStatic(parent)) return false;

    // Every piece's centre lies within the face square of half side h about the plate's centre, along its
    // forward and up. The farthest corner from a point must be within the reach of the smallest pieces.
    const Vector3 c = plate->position();
    const Vector3 f = plate->forward(), u = plate->up();
    const float h = local.z * 0.5f;
    const float margin = 1e-3f + 1e-5f * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) + damageRadius);
    const float reach = damageRadius + leaf - margin;
    if (!(reach > 0)) return false;
    const uint64_t found = parentIndexes[editing->parent].points;
    const std::vector<Vector3> points = GetPoints();
    for (size_t k = 0; k < points.size() && k < 64; ++k) {
        if (!(found & (uint64_t(1) << k))) continue;  // that point's query must find the pieces' parent
        const Vector3 d = points[k] - c;
        const float a = std::fabs(Vector3::Dot(d, f)), b = std::fabs(Vector3::Dot(d, u));
        const float farthest = d.sqrMagnitude() + 2 * h * (a + b) + 2 * h * h;
        if (farthest < reach * reach) return true;
    }
    return false;
}

PlateIndex* DamageRequest::Following(const Transform* parent) {
    if (!editing || !parent || editing->parent >= parentIndexes.size()) return nullptr;
    ParentIndex& pi = parentIndexes[editing->parent];
    if (pi.object.get() != parent->gameObject() || !pi.index.InStep(*parent)) return nullptr;
    return &pi.index;
}

void DamageRequest::Followed(PlateIndex* index, const Transform* parent) {
    index->Remove(editing->entry);
    index->Followed(*parent);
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
    switch (GameSettings::DebrisQuality) {
        case DebrisLevel::Reduced:
            if (DebrisInstantiated) return;
            DebrisInstantiated = true;
            if (EffectPool* pool = EffectPool::instance.get())
                if (ParticleSystem* ps = pool->getEffect("Debris")) PrepareDebris(ps, at, voxelSize, root);
            return;
        case DebrisLevel::Full: {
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
        request->pass = i;
        request->staticParent = nullptr;  // bodies may have come or gone since the last pass
        for (size_t n = 0; n < request->plates.size(); ++n) {
            auto& plate = request->plates[n];
            if (!plate) continue;
            request->editing = n < request->plateSlots.size() ? &request->plateSlots[n] : nullptr;
            SceneObject* root = request->IterateQuadPlate(plate.get());
            request->editing = nullptr;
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
        // Pieces of a plate removed whole would still have been handled in this pass.
        if (i <= request->wholeUntil) skip = false;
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
    // A large hit's rebuild takes two steps, so that neither costs a step more than its share.
    bool prepared = false;
    for (auto& root : optimizationList)
        if (root) prepared = manager->PrepareRebuild(root->gameObject()) || prepared;
    if (prepared) {
        co_await WaitForFixedUpdate();
        manager = managerRef.get();
        if (!manager) co_return;
    }
    for (auto& root : optimizationList) {
        if (!root) continue;
        if (manager->DeepDebug) Log::Info("Starting optimizing " + root->gameObject()->name);
        manager->OptimizeStructure(root->gameObject(), false);
    }
    if (request->damageRadius > 0.1f) manager->PlayDestructionSound(optimizationList, request->info.point);
    DestructionManager::DestructionThreadBusy = false;
    WallAnalysis::WallsChanged();
    if (manager->DeepDebug && !skipped) Log::Info("Plate Iteration end");
}
