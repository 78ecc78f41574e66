// The runs a mesh's edits name, as a copy that holds an older version asks for them.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/Mesh.h"

namespace {
using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

struct Note {
    size_t vertexBegin, vertexEnd, indexBegin, indexEnd;
};
// One edit: the runs it names, closed with MarkNotedChanged, or with `named` false a plain MarkChanged.
struct Edit {
    std::vector<Note> notes;
    bool named = true;
};
struct ChangesCase {
    const char* name;
    std::vector<Edit> edits;
    size_t since;  // ask from the version before edits[since]; edits.size(): the present one
    bool known;
    Runs vertices, indices;
};
void PrintTo(const ChangesCase& c, std::ostream* os) { *os << c.name; }

Runs RunsOf(const std::vector<MeshRange>& ranges) {
    Runs out;
    for (const MeshRange& r : ranges) out.emplace_back(r.begin, r.end);
    return out;
}

Edit Named(std::vector<Note> notes) { return {std::move(notes), true}; }
const Edit kUnnamed{{}, false};

// Sixteen runs and one more, each four long with gaps that shrink to one at runs 7 and 8.
std::vector<Note> SeventeenRuns() {
    std::vector<Note> notes;
    size_t at = 0;
    for (int k = 0; k < 17; ++k) {
        notes.push_back({at, at + 4, at, at + 4});
        at += 4 + (k == 7 ? 1 : 10);
    }
    return notes;
}

class MeshChangesTest : public ::testing::TestWithParam<ChangesCase> {};

TEST_P(MeshChangesTest, TheNamedRunsCoverEveryEditSinceTheAskedVersion) {
    const ChangesCase& c = GetParam();
    Mesh mesh;
    mesh.MarkChanged();
    std::vector<uint64_t> versions{mesh.version()};
    for (const Edit& e : c.edits) {
        for (const Note& n : e.notes) mesh.NoteChanged(n.vertexBegin, n.vertexEnd, n.indexBegin, n.indexEnd);
        if (e.named) mesh.MarkNotedChanged();
        else mesh.MarkChanged();
        versions.push_back(mesh.version());
    }
    MeshChanges changes;
    ASSERT_EQ(mesh.ChangesSince(versions[c.since], changes), c.known);
    if (!c.known) return;
    EXPECT_EQ(changes.from, versions[c.since]);
    EXPECT_EQ(changes.to, mesh.version());
    EXPECT_EQ(RunsOf(changes.vertices), c.vertices);
    EXPECT_EQ(RunsOf(changes.indices), c.indices);
}

Runs SeventeenJoined() {
    Runs out;
    uint32_t at = 0;
    for (int k = 0; k < 17; ++k) {
        if (k == 8) out.back().second = at + 4;  // the closest two are one run now
        else out.emplace_back(at, at + 4);
        at += 4 + (k == 7 ? 1 : 10);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeshChangesTest,
    ::testing::Values(
        ChangesCase{"Grow", {Named({{8, 12, 12, 18}})}, 0, true, {{8, 12}}, {{12, 18}}},
        // The last quad moved into the first and the arrays cut: the runs reach past the new ends.
        ChangesCase{"Shrink", {Named({{0, 4, 0, 6}})}, 0, true, {{0, 4}}, {{0, 6}}},
        ChangesCase{"TwoDisjointChanges", {Named({{20, 24, 30, 36}, {0, 4, 0, 6}})}, 0, true, {{0, 4}, {20, 24}},
                    {{0, 6}, {30, 36}}},
        ChangesCase{"TouchingAndOverlappingRunsJoin", {Named({{4, 8, 6, 12}, {0, 4, 0, 6}, {6, 10, 10, 14}})}, 0,
                    true, {{0, 10}}, {{0, 14}}},
        ChangesCase{"VersionSkipped", {Named({{0, 4, 0, 6}}), Named({{20, 24, 30, 36}})}, 0, true,
                    {{0, 4}, {20, 24}}, {{0, 6}, {30, 36}}},
        ChangesCase{"OnlyTheEditsSinceTheAskedVersion", {Named({{0, 4, 0, 6}}), Named({{20, 24, 30, 36}})}, 1, true,
                    {{20, 24}}, {{30, 36}}},
        ChangesCase{"UpToDate", {Named({{0, 4, 0, 6}})}, 1, true, {}, {}},
        ChangesCase{"AnEditThatNamesNothingChangedEverything", {Named({{0, 4, 0, 6}}), kUnnamed, Named({})}, 0,
                    false, {}, {}},
        ChangesCase{"AfterAnUnnamedEditTheNamedOnesCountAgain", {kUnnamed, Named({{8, 12, 0, 6}})}, 1, true,
                    {{8, 12}}, {{0, 6}}},
        // Runs named for an edit that then called plain MarkChanged do not leak into the next edit.
        ChangesCase{"NotesOfAnUnnamedEditAreDropped", {Edit{{{0, 4, 0, 6}}, false}, Named({})}, 1, true, {}, {}},
        ChangesCase{"OlderThanTheKeptEdits",
                    {Named({{0, 1, 0, 1}}), Named({{1, 2, 1, 2}}), Named({{2, 3, 2, 3}}), Named({{3, 4, 3, 4}}),
                     Named({{4, 5, 4, 5}})},
                    0, false, {}, {}},
        ChangesCase{"TheOldestKeptEdit",
                    {Named({{0, 1, 0, 1}}), Named({{2, 3, 2, 3}}), Named({{4, 5, 4, 5}}), Named({{6, 7, 6, 7}}),
                     Named({{8, 9, 8, 9}})},
                    1, true, {{2, 3}, {4, 5}, {6, 7}, {8, 9}}, {{2, 3}, {4, 5}, {6, 7}, {8, 9}}},
        ChangesCase{"MoreRunsThanKeptJoinTheClosest", {Named(SeventeenRuns())}, 0, true, SeventeenJoined(),
                    SeventeenJoined()},
        ChangesCase{"EmptyRunsAreNone", {Named({{5, 5, 9, 3}})}, 0, true, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshChanges, ACopyAndAVersionOfAnotherMeshAreNotKnown) {
    Mesh mesh;
    const uint64_t before = mesh.version();
    mesh.NoteChanged(0, 4, 0, 6);
    mesh.MarkNotedChanged();
    const Mesh copy = mesh;  // a copy has a version of its own: its GPU copy starts afresh
    MeshChanges changes;
    EXPECT_FALSE(copy.ChangesSince(before, changes));
    EXPECT_TRUE(mesh.ChangesSince(before, changes));
    Mesh other;
    EXPECT_FALSE(mesh.ChangesSince(other.version(), changes));
    // Whole-mesh edits that come with their own MarkChanged void the record.
    mesh.Clear();
    EXPECT_FALSE(mesh.ChangesSince(before, changes));
}

TEST(MeshChanges, ARecombineNamesOnlyWhatFollowsTheCommonPrefix) {
    auto box = Mesh::CreateBox();
    std::vector<CombineInstance> instances;
    for (int k = 0; k < 8; ++k) instances.push_back({box, Matrix4x4::Translate({float(k), 0, 0})});
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(mesh.CombineMeshes(instances, true, true, error)) << error;
    const uint64_t before = mesh.version();
    instances.erase(instances.begin() + 6);
    instances.push_back({box, Matrix4x4::Translate({0, 2, 0})});
    ASSERT_TRUE(mesh.CombineMeshes(instances, true, true, error)) << error;
    MeshChanges changes;
    ASSERT_TRUE(mesh.ChangesSince(before, changes));
    EXPECT_EQ(RunsOf(changes.vertices), (Runs{{6 * 24, 8 * 24}}));
    EXPECT_EQ(RunsOf(changes.indices), (Runs{{6 * 36, 8 * 36}}));
}
}  // namespace
