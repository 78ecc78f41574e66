/*
 * Builds collision meshes from lists of boxes and compares the bounds they report with bounds
 * worked out here, corner by corner, without help from the mesh. The tests cover parts that repeat
 * a turn or a size, parts holding NaN or infinity, and a rebuild that is handed an older mesh to
 * refill. No engine is started, so each test depends only on the parts it lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/physics/CollisionMesh.h"

namespace {

// The tests fill this by position, so member order matters. Sizes are half extents: 0.1 means a
// box 0.2 thick.
struct Part {
    Vector3 center, halfExtents;
    Quaternion rotation;
};

// The corners of every box, turned: the bounds must hold exactly these.
void ExpectBoundsOfCorners(const CollisionMesh& m, const std::vector<Part>& parts) {
    // Starts inside out so that the first corner replaces both limits. An empty list would leave
    // them inverted and fail the comparison.
    Vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const Part& p : parts)
        for (int i = 0; i < 8; ++i) {
            // Each of the three low bits of i picks one sign: i = 5 (binary 101) gives +x, -y, +z.
            Vector3 c(i & 1 ? p.halfExtents.x : -p.halfExtents.x, i & 2 ? p.halfExtents.y : -p.halfExtents.y,
                      i & 4 ? p.halfExtents.z : -p.halfExtents.z);
            // Turn first, then shift: the box spins about its own centre, not about the mesh
            // origin.
            Vector3 w = p.center + p.rotation * c;
            lo = Vector3::Min(lo, w);
            hi = Vector3::Max(hi, w);
        }
    // A near match on both sides means bounds that are too loose fail just as bounds that are too
    // tight do.
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(m.bounds().min()[a], lo[a], 1e-4f) << "axis " << a;
        EXPECT_NEAR(m.bounds().max()[a], hi[a], 1e-4f) << "axis " << a;
    }
}

TEST(CollisionMeshTest, BoundsOfBoxPartsHoldEveryTurnedBoxWhenTurnsAndSizesRepeat) {
    const Quaternion flat = Quaternion::identity, turned = Quaternion::Euler(0, 0, 90),
                     tilted = Quaternion::Euler(30, 45, 0);
    struct Case {
        const char* name;
        std::vector<Part> parts;
    };
    // Neighbouring parts share a turn or a size, so a value carried over wrongly from the part
    // before would show in the bounds. In the first case the 90 degree turn swaps the half extents
    // to 0.5 along x and 0.1 along y, so x must run from -0.5 to 3.5.
    const Case cases[] = {
        {"one turn, one size", {{{0, 0, 0}, {0.1f, 0.5f, 0.5f}, turned}, {{3, 0, 0}, {0.1f, 0.5f, 0.5f}, turned}}},
        {"same turn, the last box larger",
         {{{0, 0, 0}, {0.1f, 0.5f, 0.5f}, tilted}, {{1, 0, 0}, {0.1f, 0.5f, 0.5f}, tilted},
          {{2, 0, 0}, {0.1f, 2.0f, 2.0f}, tilted}}},
        {"same size, the turn changes and comes back",
         {{{0, 0, 0}, {0.1f, 1, 1}, flat}, {{0, 5, 0}, {0.1f, 1, 1}, tilted}, {{0, -5, 0}, {0.1f, 1, 1}, flat},
          {{0, 9, 0}, {0.1f, 1, 1}, tilted}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = CollisionMesh::FromBoxParts(c.parts);
        ASSERT_EQ(m->boxParts.size(), c.parts.size());
        ExpectBoundsOfCorners(*m, c.parts);
    }
}

TEST(CollisionMeshTest, BoundsOfBoxPartsLeaveOutPartsThatAreNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<Part> good{{{0, 0, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::identity},
                                 {{4, 1, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::Euler(0, 0, 30)}};
    const struct {
        const char* name;
        Part bad;
    } cases[] = {
        {"centre not a number", {{nan, 9, 9}, {0.5f, 0.5f, 0.5f}, Quaternion::identity}},
        {"infinite centre", {{-inf, 0, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::identity}},
        {"infinite size", {{9, 9, 9}, {inf, 0.5f, 0.5f}, Quaternion::identity}},
        {"turn not a number", {{9, 9, 9}, {0.5f, 0.5f, 0.5f}, Quaternion(nan, 0, 0, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad part goes before, between and after the good ones, because a NaN can upset a
        // running minimum or maximum differently depending on when it arrives.
        for (size_t at = 0; at <= good.size(); ++at) {
            std::vector<Part> parts = good;
            parts.insert(parts.begin() + long(at), c.bad);
            auto m = CollisionMesh::FromBoxParts(parts);
            ExpectBoundsOfCorners(*m, good);
        }
    }
}

TEST(CollisionMeshTest, ARebuildRefillsOnlyAMeshNobodyElseHolds) {
    const std::vector<Part> first{{{0, 0, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::identity},
                                  {{2, 0, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::identity}};
    const std::vector<Part> second{{{5, 0, 0}, {0.25f, 0.25f, 0.25f}, Quaternion::identity}};

    std::shared_ptr<const CollisionMesh> held = CollisionMesh::FromBoxParts(first);
    // Kept only to compare identity; it is never dereferenced.
    const CollisionMesh* address = held.get();
    // held is the sole owner here, so the mesh it passes in may be overwritten. The part count
    // must drop from 2 to 1, with nothing of the first list left behind.
    held = CollisionMesh::FromBoxParts(second, held);
    EXPECT_EQ(held.get(), address) << "the only holder's mesh is refilled";
    ASSERT_EQ(held->boxParts.size(), 1u);
    EXPECT_EQ(held->boxParts[0].center, Vector3(5, 0, 0));
    ExpectBoundsOfCorners(*held, second);

    // With two owners, refilling in place would change the shape under the other one, so the next
    // build must return a separate mesh.
    std::shared_ptr<const CollisionMesh> other = held;  // someone else keeps the shape
    auto rebuilt = CollisionMesh::FromBoxParts(first, held);
    EXPECT_NE(rebuilt.get(), held.get());
    ASSERT_EQ(other->boxParts.size(), 1u) << "a mesh still held elsewhere is left as it was";
    EXPECT_EQ(other->boxParts[0].center, Vector3(5, 0, 0));
    EXPECT_EQ(rebuilt->boxParts.size(), 2u);
    ExpectBoundsOfCorners(*rebuilt, first);
}

}  // namespace
