/*
 * Groups structures that can be drawn together into batches by ground cell, material and shadow
 * settings, and keeps those batches current. Each Update first takes out members that no longer
 * fit, then adds ready structures, then rebuilds or refreshes the batches this touched. `placed`
 * holds what was true of a member when last looked at, `batches` holds the member lists under the
 * same key, and `moving` bars structures that changed pose; a token in `placed` must also be in
 * the batch its key names.
 */
#include "structures/StructureBatches.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/physics/Rigidbody.h"
#include "platform/render/LODGroup.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RendererBatch.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"

namespace {
// Exact on all 16 elements: the slightest difference counts as a move.
bool SamePose(const Matrix4x4& a, const Matrix4x4& b) { return std::equal(a.m, a.m + 16, b.m); }

// A structure a batch may draw now: shown, solid, small enough, not moved by physics.
bool Batchable(const structureData& data) {
    SceneObject* root = data.structure.get();
    MeshRenderer* r = data.meshRenderer.get();
    if (!root || !r || !r->isActiveAndEnabled()) return false;
    const auto material = r->MaterialFor(0);
    if (!material || material->transparent()) return false;
    // A body driven by physics would leave its batch as soon as it moved; a kinematic one may
    // join.
    if (auto* body = root->GetComponent<Rigidbody>(); body && !body->isKinematic) return false;
    const Mesh* drawn = r->DrawnMesh();
    return drawn && drawn->subMeshCount() == 1 && drawn->indices.size() / 3 <= StructureBatches::kMaxMemberTriangles;
}

const Material* LookOf(const Renderer& r) { return r.sharedMaterials.empty() ? nullptr : r.sharedMaterials[0].get(); }

// Zero stands for having no mesh, so losing or gaining one shows up as a change of version too.
uint64_t OwnMeshVersion(const structureData& data) {
    const MeshFilter* f = data.meshFilter.get();
    return f && f->sharedMesh ? f->sharedMesh->version() : 0;
}

// The size its LOD group judges it by: members are drawn largest first, so that the ones a far view culls for
// being small tend to be the last of their batch and the rest still goes in one call.
float LodSize(const structureData& data) {
    if (auto* g = data.structure->GetComponent<LODGroup>()) return g->size;
    return data.meshRenderer->bounds().extents.magnitude() * 2;
}
}  // namespace

StructureBatches::~StructureBatches() { Clear(); }

void StructureBatches::Clear() {
    // Batch objects are destroyed only while there is a current engine; otherwise just the records
    // are dropped.
    for (auto& [key, b] : batches)
        if (SceneObject* o = b.object.get(); o && Engine::current()) Destroy(o);
    batches.clear();
    placed.clear();
    moving.clear();
}

int StructureBatches::Update(const std::function<bool(const LifeToken*)>& ready, float budgetMs, float cellSize) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto& registry = DestructionManager::structures();
    // Out: gone, switched off, another look, or moved. Checked every frame, so only what is cheap to check.
    for (auto it = placed.begin(); it != placed.end();) {
        Placed& p = it->second;
        const auto found = registry.find(it->first);
        const structureData* data = found != registry.end() ? &found->second : nullptr;
        const MeshRenderer* r = data && data->structure ? data->meshRenderer.get() : nullptr;
        bool keep = r && r->isActiveAndEnabled() && std::get<2>(p.key) == LookOf(*r) &&
                    std::get<3>(p.key) == r->castShadows && std::get<4>(p.key) == r->receiveShadows;
        if (keep) {
            const Transform* t = data->structure->transform();
            // The version is the cheap test, and the matrices are compared only when it differs. A
            // changed version with the same pose is stored, so that the comparison is not repeated
            // every frame.
            if (t->worldVersion() != p.poseVersion) {
                if (!SamePose(t->localToWorldMatrix(), p.pose)) {
                    // Nothing in Update takes a token out of this set again, so a structure that
                    // moved once stays out of batches until Clear.
                    moving.insert(it->first);
                    keep = false;
                }
                p.poseVersion = t->worldVersion();
            }
        }
        if (keep) {
            // A changed mesh leaves the membership alone; the batch is only refreshed further
            // down.
            if (OwnMeshVersion(*data) != p.meshVersion) batches[p.key].edited = true;
            ++it;
            continue;
        }
        Batch& b = batches[it->second.key];
        std::erase(b.members, it->first);
        // A batch that loses its last member is marked as well, so that Build destroys its object
        // and the loop below erases it.
        b.dirty = true;
        it = placed.erase(it);
    }
    // In: structures that are ready and in no batch yet.
    for (auto& [token, data] : registry) {
        if (placed.count(token) || moving.count(token) || !Batchable(data) || !ready(token)) continue;
        const MeshRenderer& r = *data.meshRenderer;
        const Vector3 c = r.bounds().center;
        // Rounding down, not toward zero, keeps the cells equal around the origin: with cells of
        // 50, a centre at -10 falls in cell -1 and one at 10 in cell 0. Height is ignored.
        const Key key{static_cast<int>(std::floor(c.x / cellSize)), static_cast<int>(std::floor(c.z / cellSize)),
                      r.MaterialFor(0).get(), r.castShadows, r.receiveShadows};
        const Transform* t = data.structure->transform();
        placed[token] = {key, t->localToWorldMatrix(), t->worldVersion(), OwnMeshVersion(data)};
        Batch& b = batches[key];
        b.members.push_back(token);
        b.dirty = true;
    }
    int done = 0;
    for (auto it = batches.begin(); it != batches.end();) {
        Batch& b = it->second;
        if (!b.renderer) b.dirty = true;  // new, or its object was destroyed under it
        if (b.dirty) {
            // The budget counts only once something has been done in this call, so even a budget
            // of 0 makes progress. Batches passed over stay dirty for a later call.
            if (done > 0 && std::chrono::duration<float, std::milli>(Clock::now() - start).count() >= budgetMs) {
                ++it;
                continue;
            }
            Build(b);
            ++done;
            if (b.members.empty()) {
                it = batches.erase(it);
                continue;
            }
        } else if (b.edited && std::all_of(b.members.begin(), b.members.end(), ready)) {
            // Hit members come back in place once their own stand-in is current again.
            b.edited = false;
            // Storing the versions now keeps the next Update from marking the batch as edited
            // again. The lookup cannot miss, since members gone from the registry were taken out
            // above.
            for (const LifeToken* t : b.members) placed[t].meshVersion = OwnMeshVersion(registry.at(t));
            if (b.renderer->Refresh() > 0) ++done;
        }
        ++it;
    }
    return done;
}

// Sets the batch's renderer to its current members in draw order, creating the object on first
// use. This covers a pending refresh too, so both flags are cleared.
void StructureBatches::Build(Batch& b) {
    b.dirty = false;
    b.edited = false;
    if (b.members.empty()) {
        if (SceneObject* o = b.object.get()) Destroy(o);
        b.object = nullptr;
        b.renderer = nullptr;
        return;
    }
    auto& registry = DestructionManager::structures();
    struct Entry {
        const LifeToken* token;
        Renderer* renderer;
        float size;
        Vector3 at;
    };
    std::vector<Entry> entries;
    entries.reserve(b.members.size());
    for (const LifeToken* t : b.members) {
        const structureData& data = registry.at(t);
        entries.push_back({t, data.meshRenderer.get(), LodSize(data), data.structure->transform()->position()});
    }
    // Equal sizes are ordered by position, so the result does not hang on the order in which the
    // structures joined.
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.size != y.size) return x.size > y.size;
        if (x.at.x != y.at.x) return x.at.x < y.at.x;
        if (x.at.y != y.at.y) return x.at.y < y.at.y;
        return x.at.z < y.at.z;
    });
    std::vector<Renderer*> renderers;
    renderers.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        // The member list takes the sorted order as well, matching the renderers handed over
        // below.
        b.members[k] = entries[k].token;
        renderers.push_back(entries[k].renderer);
        placed[entries[k].token].meshVersion = OwnMeshVersion(registry.at(entries[k].token));
    }
    if (!b.renderer) {
        SceneObject* o = CreateObject("Structure Batch");
        b.object = o;
        b.renderer = o->AddComponent<RendererBatch>();
    }
    b.renderer->SetMembers(renderers);
}
