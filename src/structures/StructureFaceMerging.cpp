#include "structures/StructureFaceMerging.h"

#include <algorithm>
#include <chrono>

#include "platform/content/ComponentRegistry.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "structures/CoplanarFaceMerge.h"
#include "structures/DestructionManager.h"

namespace {
const auto reg = ComponentType<StructureFaceMerging>("StructureFaceMerging")
                     .Field("BudgetMs", &StructureFaceMerging::BudgetMs)
                     .Field("MergeInFrameFaces", &StructureFaceMerging::MergeInFrameFaces)
                     .Field("Batching", &StructureFaceMerging::Batching)
                     .Field("CellSize", &StructureFaceMerging::CellSize);
}

int StructureFaceMerging::MergeDue() {
    // Without a picture there is nothing to save.
    if (RenderService* r = RenderService::Current(); !r || r->IsNull()) return 0;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int done = 0;
    for (auto& [token, data] : DestructionManager::structures()) {
        if (!data.structure || !data.meshRenderer || !data.meshFilter) {
            merged.erase(token);
            continue;
        }
        MeshRenderer& renderer = *data.meshRenderer;
        const Mesh* own = data.meshFilter->sharedMesh.get();
        if (!own) continue;
        Merged& m = merged[token];
        if (m.job.valid()) {
            // One worker merge per structure at a time; the plates draw until it is shown.
            if (m.job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
            FinishJob(m, renderer, own);
        }
        if (m.from == own && m.fromVersion == own->version()) continue;
        // Testing done first lets one merge through however small the budget is. With 2 ms and a
        // first merge of 5 ms, the second structure due ends the loop and waits.
        if (done > 0 && std::chrono::duration<float, std::milli>(Clock::now() - start).count() >= BudgetMs) break;
        m.root = data.structure.get();
        // Joined faces would stretch a texture over several plates: textured structures keep one face per plate.
        const std::shared_ptr<Material> material = renderer.sharedMaterial();
        // Four vertices make one face, so 4,000 vertices count as 1,000 faces and are merged in
        // the frame under the default limit of 4,000.
        const size_t faces = own->vertices.size() / 4;
        if ((material && material->mainTexture) || faces > kMaxFaces) {
            Show(m, renderer, own, {});
        } else if (faces > static_cast<size_t>(std::max(0, MergeInFrameFaces))) {
            // The worker reads a copy: destruction rewrites the structure's mesh in place.
            auto copy = std::make_shared<const Mesh>(*own);
            m.jobFrom = own;
            m.jobVersion = own->version();
            // The lambda holds a share of the copy, which keeps it alive until the worker is done.
            // The entry's from and fromVersion stay as they were, so Current() is false and the
            // structure stays out of its batch meanwhile.
            m.job = std::async(std::launch::async, [copy] { return Join(*copy); });
        } else {
            Show(m, renderer, own, Join(*own));
        }
        ++done;
    }
    return done;
}

// Works on its argument and its own locals alone, which is what lets MergeDue run it on a worker
// as well as in the frame.
StructureFaceMerging::Joined StructureFaceMerging::Join(const Mesh& own) {
    Joined out{std::make_shared<Mesh>()};
    CoplanarFaceMergeStats stats;
    out.worthIt = MergeCoplanarFaces(own, *out.mesh, &stats) && stats.quadsOut < stats.quadsIn;
    return out;
}

void StructureFaceMerging::FinishJob(Merged& m, MeshRenderer& renderer, const Mesh* own) {
    Joined joined = m.job.get();
    // A result from an older mesh or version is dropped. MergeDue then goes on to its version
    // test, finds the structure still due and starts again from the present mesh.
    if (m.jobFrom == own && m.jobVersion == own->version()) Show(m, renderer, own, std::move(joined));
}

void StructureFaceMerging::Show(Merged& m, MeshRenderer& renderer, const Mesh* own, Joined joined) {
    // Noted before the worthIt test, so a structure that gains nothing from joining is not tried
    // again until its mesh changes.
    m.from = own;
    m.fromVersion = own->version();
    if (!joined.worthIt) {
        renderer.SetStandIn(nullptr, nullptr);
        m.mesh.reset();
        return;
    }
    joined.mesh->name = own->name;
    // The same stand-in object again, so its GPU buffers are reused.
    if (m.mesh) *m.mesh = std::move(*joined.mesh);
    else m.mesh = std::move(joined.mesh);
    renderer.SetStandIn(m.mesh, own);
}

bool StructureFaceMerging::Merging(const SceneObject* root) const {
    for (const auto& [token, m] : merged)
        if (m.root.get() == root) return m.job.valid();
    return false;
}

bool StructureFaceMerging::Current(const LifeToken* token) const {
    const auto m = merged.find(token);
    if (m == merged.end()) return false;
    const auto& registry = DestructionManager::structures();
    const auto data = registry.find(token);
    if (data == registry.end() || !data->second.meshFilter) return false;
    const Mesh* own = data->second.meshFilter->sharedMesh.get();
    // Compares with the live mesh and not with a stored flag, so a hit makes the structure not
    // current as soon as the mesh's version moves.
    return own && m->second.from == own && m->second.fromVersion == own->version();
}

int StructureFaceMerging::BatchDue() {
    if (!Batching || CellSize <= 0) {
        batches.Clear();
        return 0;
    }
    if (RenderService* r = RenderService::Current(); !r || r->IsNull()) return 0;
    return batches.Update([this](const LifeToken* t) { return Current(t); }, BudgetMs, CellSize);
}

void StructureFaceMerging::OnDisable() {
    batches.Clear();
    for (auto& [token, data] : DestructionManager::structures())
        if (data.structure && data.meshRenderer && merged.count(token)) data.meshRenderer->SetStandIn(nullptr, nullptr);
    merged.clear();
}
