// Draws the structures of one material that stand in one street cell as one batch (see RendererBatch), so a
// street of houses costs a draw call per material and cell instead of one per wall.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/Matrix4x4.h"
#include "platform/scene/Ref.h"

class Material;
class RendererBatch;
class SceneObject;
struct LifeToken;

// Cells are squares of the ground plane (x, z), so a view along the street still culls the cells behind it or
// beside it; a structure belongs to the cell of its bounds' centre. See-through structures are not batched: they
// blend, and their order back to front is kept per structure. Structures that move, or whose bodies are not
// kinematic, draw themselves from then on.
class StructureBatches {
public:
    // Metres. Town's houses are about 10 m wide and the street about 8: a cell holds two houses on one side.
    static constexpr float kDefaultCellSize = 24.0f;
    // Structures with more triangles than this draw themselves: copying them after every hit would cost too much.
    static constexpr size_t kMaxMemberTriangles = 20000;

    ~StructureBatches();

    // Puts structures that are `ready` (their drawn mesh is the one to keep) into their batches, takes out those
    // that left, moved, changed or died, and copies changed members anew. Whole rebuilds of batches are made while
    // `budgetMs` lasts (at least one a call); the rest wait for the next call, their members drawing themselves
    // meanwhile. Returns how many batches were built or refreshed.
    int Update(const std::function<bool(const LifeToken*)>& ready, float budgetMs, float cellSize);
    // Ends every batch: each structure draws itself again.
    void Clear();
    size_t batchCount() const { return batches.size(); }

private:
    using Key = std::tuple<int, int, const Material*, bool, bool>;  // cell x, cell z, material, shadow flags
    struct Batch {
        Ref<SceneObject> object;
        Ref<RendererBatch> renderer;
        std::vector<const LifeToken*> members;  // structure roots, in drawing order
        bool dirty = true;                      // members changed: a whole rebuild is due
        bool edited = false;                    // a member's mesh changed: a refresh is due
    };
    struct Placed {
        Key key;
        Matrix4x4 pose;  // its root's world matrix when it was placed
        uint64_t poseVersion = 0;
        uint64_t meshVersion = 0;  // its own mesh's version when its batch last copied it
    };
    std::map<Key, Batch> batches;
    std::unordered_map<const LifeToken*, Placed> placed;
    std::unordered_set<const LifeToken*> moving;  // moved once: drawn by themselves from then on

    void Take(const LifeToken* token);
    void Build(Batch& batch);
};
