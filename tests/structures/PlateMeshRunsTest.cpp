// The runs the plate mesh writer names for each rebuild, which the GPU copy of a structure takes instead of the
// whole mesh: every vertex and index that differs from the mesh before the rebuild must lie in them.
#include <gtest/gtest.h>

#include <random>

#include "platform/physics/CollisionMesh.h"
#include "platform/render/Mesh.h"
#include "structures/PlateFaceCulling.h"
#include "structures/PlateMeshWriter.h"
#include "structures/PlatePoses.h"
#include "support/MeshRuns.h"

using namespace platetest;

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
        EXPECT_LT(CoveredByRuns(changes.vertices), out.vertices.size() / 2) << "after step " << step;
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

// The way a hit rebuilds in the game: the face record takes the hit's edits and the writer follows them.
TEST(PlateMeshRuns, RebuildsThatFollowTheFaceRecordsEditsNameWhatTheyChanged) {
    std::mt19937 rng(8);
    Poses plates = Wall(20, 0.5f);
    PlateFaceCulling faces;
    PlateMeshWriter writer;
    const auto box = Mesh::CreateBox();
    std::vector<uint8_t> masks;
    CollisionMesh parts;
    Mesh out;
    faces.Update(plates, masks);
    ASSERT_TRUE(writer.Write(*box, plates, masks, faces.Ids(), faces.RemovedIds(), faces.Generation(), out, parts));
    std::vector<uint32_t> live = faces.Ids(), addedIds;
    for (int step = 0; step < 60; ++step) {
        const Mesh before = out;
        const uint64_t version = out.version();
        const size_t pick = std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng);
        const uint32_t gone = live[pick];
        Poses added{faces.PoseOf(gone)};
        if (step % 3 != 2) Split(added, 0);  // a split; otherwise the plate is cut away whole
        else added.clear();
        ASSERT_TRUE(faces.Edit({gone}, added, addedIds));
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
        live.insert(live.end(), addedIds.begin(), addedIds.end());
        ASSERT_TRUE(writer.WriteEdits(*box, faces, out, parts)) << "after step " << step;
        MeshChanges changes;
        ASSERT_TRUE(out.ChangesSince(version, changes)) << "after step " << step;
        ExpectRunsCover(before, out, changes);
        EXPECT_LT(CoveredByRuns(changes.vertices), out.vertices.size() / 2) << "after step " << step;
        if (HasFailure()) return;
    }
}
