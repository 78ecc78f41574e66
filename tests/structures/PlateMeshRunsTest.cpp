// The runs the plate mesh writer names for each rebuild, which the GPU copy of a structure takes instead of the
// whole mesh: every vertex and index that differs from the mesh before the rebuild must lie in them.
#include <gtest/gtest.h>

#include <random>

#include "platform/physics/CollisionMesh.h"
#include "platform/render/Mesh.h"
#include "structures/PlateFaceCulling.h"
#include "structures/PlateMeshWriter.h"
#include "structures/PlatePoses.h"

namespace {
using namespace platetest;

bool Inside(const std::vector<MeshRange>& runs, size_t i) {
    for (const MeshRange& r : runs)
        if (i >= r.begin && i < r.end) return true;
    return false;
}

// What a copy of `before` needs to become `after`, found element by element, must be inside the named runs.
void ExpectRunsCover(const Mesh& before, const Mesh& after, const MeshChanges& changes) {
    for (size_t i = 0; i < after.vertices.size(); ++i) {
        const bool same = i < before.vertices.size() && after.vertices[i] == before.vertices[i] &&
                          after.normals[i] == before.normals[i] && after.uv[i] == before.uv[i];
        if (!same) {
            EXPECT_TRUE(Inside(changes.vertices, i)) << "vertex " << i << " changed unnamed";
        }
    }
    for (size_t i = 0; i < after.indices.size(); ++i) {
        const bool same = i < before.indices.size() && after.indices[i] == before.indices[i];
        if (!same) {
            EXPECT_TRUE(Inside(changes.indices, i)) << "index " << i << " changed unnamed";
        }
    }
}

size_t Covered(const std::vector<MeshRange>& runs) {
    size_t n = 0;
    for (const MeshRange& r : runs) n += r.end - r.begin;
    return n;
}
}  // namespace

TEST(PlateMeshRuns, EachRebuildNamesEveryElementItChangedAndLittleMore) {
    std::mt19937 rng(5);
    Poses plates = Wall(20, 0.5f);
    PlateFaceCulling faces;
    PlateMeshWriter writer;
    const auto box = Mesh::CreateBox();
    std::vector<uint8_t> masks;
    CollisionMesh parts;
    Mesh out;
    auto write = [&] {
        faces.Update(plates, masks);
        return writer.Write(*box, plates, masks, faces.Ids(), faces.RemovedIds(), faces.Generation(), out, parts);
    };
    ASSERT_TRUE(write());
    const Edit edits[4] = {Edit::Split, Edit::Split, Edit::Remove, Edit::Duplicate};
    for (int step = 0; step < 60; ++step) {
        const Mesh before = out;
        const uint64_t version = out.version();
        // Mostly one hit per rebuild, sometimes a few.
        for (int k = 0; k < (step % 5 == 4 ? 3 : 1); ++k)
            Apply(plates, std::uniform_int_distribution<size_t>(0, plates.size() - 1)(rng), edits[(step + k) % 4]);
        ASSERT_TRUE(write());
        MeshChanges changes;
        ASSERT_TRUE(out.ChangesSince(version, changes)) << "after step " << step;
        ExpectRunsCover(before, out, changes);
        // A hit on a wall of 400 plates changes a few dozen quads, not the wall.
        EXPECT_LT(Covered(changes.vertices), out.vertices.size() / 2) << "after step " << step;
        if (HasFailure()) return;
    }
    // Someone else writing the mesh leaves nothing to take in part.
    const uint64_t version = out.version();
    out.MarkChanged();
    Split(plates, 0);
    ASSERT_TRUE(write());
    MeshChanges changes;
    EXPECT_FALSE(out.ChangesSince(version, changes));
}
