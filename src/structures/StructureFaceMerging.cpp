#include "structures/StructureFaceMerging.h"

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
        if (m.from == own && m.fromVersion == own->version()) continue;
        if (done > 0 && std::chrono::duration<float, std::milli>(Clock::now() - start).count() >= BudgetMs) break;
        m.root = data.structure.get();
        m.from = own;
        m.fromVersion = own->version();
        // Joined faces would stretch a texture over several plates: textured structures keep one face per plate.
        const std::shared_ptr<Material> material = renderer.sharedMaterial();
        const bool keepFaces = material && material->mainTexture;
        if (!m.mesh) m.mesh = std::make_shared<Mesh>();
        CoplanarFaceMergeStats stats;
        if (keepFaces || own->vertices.size() / 4 > kMaxFaces || !MergeCoplanarFaces(*own, *m.mesh, &stats) ||
            stats.quadsOut >= stats.quadsIn) {
            renderer.SetStandIn(nullptr, nullptr);
            m.mesh.reset();
        } else {
            m.mesh->name = own->name;
            renderer.SetStandIn(m.mesh, own);
        }
        ++done;
    }
    return done;
}

bool StructureFaceMerging::Current(const LifeToken* token) const {
    const auto m = merged.find(token);
    if (m == merged.end()) return false;
    const auto& registry = DestructionManager::structures();
    const auto data = registry.find(token);
    if (data == registry.end() || !data->second.meshFilter) return false;
    const Mesh* own = data->second.meshFilter->sharedMesh.get();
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
