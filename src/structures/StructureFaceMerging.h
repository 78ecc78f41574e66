// Gives each registered structure a stand-in mesh whose coplanar plate faces are joined into larger rectangles
// (see CoplanarFaceMerge), so a street of walls costs the renderer a few quads per wall side instead of one per
// plate. The structure's own mesh stays as the plate writer keeps it: a rebuild changes it, the renderer draws it
// again at once (so a hole shows in the frame of the hit), and the stand-in is made anew before the next frame is
// drawn, within a time budget. Then the stand-ins of one material in one street cell are drawn as one batch
// (StructureBatches): a structure that changes drops out of its batch in the same frame and draws itself until
// its batch has copied it anew. A large structure is merged on a worker thread instead: its plates draw meanwhile,
// which is the same picture, so a hit on it costs the frame a copy of its mesh rather than the whole merge.
#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <unordered_map>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "structures/StructureBatches.h"

class Mesh;
class MeshRenderer;
class SceneObject;
struct LifeToken;

class StructureFaceMerging final : public Behaviour {
public:
    // Structures whose mesh has more faces than this draw their own mesh: merging them would stall a frame.
    static constexpr size_t kMaxFaces = 50000;
    // Time given to merging in one frame; at least one structure is merged in every frame that needs it.
    float BudgetMs = 2.0f;
    // Structures of more faces than this are merged away from the frame (a 200-plate house has about 1,000).
    int MergeInFrameFaces = 4000;
    // Stand-ins of one material in one cell drawn as one; the same budget again goes to building batches.
    bool Batching = true;
    float CellSize = StructureBatches::kDefaultCellSize;

    // Makes every structure's stand-in current that is due; what the budget leaves waits for the next frame.
    // Returns how many structures were merged.
    int MergeDue();
    // Whether a merge of this structure is running on a worker now.
    bool Merging(const SceneObject* root) const;
    // Brings the batches up to date (with Batching clear: ends them); returns how many were built or refreshed.
    int BatchDue();
    size_t batchCount() const { return batches.batchCount(); }

protected:
    void LateUpdate() override {
        MergeDue();
        BatchDue();
    }
    // Switched off, every structure draws its own mesh; switched on again, all are merged anew.
    void OnDisable() override;
    void OnDestroy() override { batches.Clear(); }

private:
    struct Joined {
        std::shared_ptr<Mesh> mesh;
        bool worthIt = false;  // merged, and into fewer faces
    };
    struct Merged {
        Ref<SceneObject> root;
        std::shared_ptr<Mesh> mesh;
        const Mesh* from = nullptr;
        uint64_t fromVersion = 0;
        // A merge on a worker, of `jobFrom` as it was at `jobVersion`.
        std::future<Joined> job;
        const Mesh* jobFrom = nullptr;
        uint64_t jobVersion = 0;
    };
    // Takes a finished worker merge: shown if the structure is still as the worker read it.
    void FinishJob(Merged& m, MeshRenderer& renderer, const Mesh* own);
    static Joined Join(const Mesh& own);
    void Show(Merged& m, MeshRenderer& renderer, const Mesh* own, Joined joined);
    std::unordered_map<const LifeToken*, Merged> merged;
    StructureBatches batches;
    // Its stand-in (or, when it has none, its own mesh) is the one to draw until it changes.
    bool Current(const LifeToken* token) const;
};
