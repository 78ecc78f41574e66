#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Mathf.h"
#include "platform/physics/CollisionMesh.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "structures/CoplanarFaceMerge.h"
#include "structures/PlateFaceCulling.h"
#include "structures/PlateMeshWriter.h"
#include "structures/PlatePoses.h"
#include "support/EngineFixture.h"

namespace {
using namespace platetest;

// The structure's mesh as the game writes it: hidden faces left out, one quad per visible face.
std::shared_ptr<Mesh> Written(const Poses& poses) {
    PlateFaceCulling culling;
    PlateMeshWriter writer;
    std::vector<uint8_t> masks;
    culling.Update(poses, masks);
    auto mesh = std::make_shared<Mesh>();
    CollisionMesh parts;
    const auto box = Mesh::CreateBox();
    EXPECT_TRUE(writer.Write(*box, poses, masks, culling.Ids(), culling.RemovedIds(), culling.Generation(), *mesh,
                             parts));
    return mesh;
}

float Area(const Mesh& m) {
    float a = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vector3 p = m.vertices[m.indices[t]], q = m.vertices[m.indices[t + 1]], r = m.vertices[m.indices[t + 2]];
        a += Vector3::Cross(q - p, r - p).magnitude() * 0.5f;
    }
    return a;
}

// Which way each triangle winds about its vertices' normal: all must agree, as the box's faces do.
int Winding(const Mesh& m) {
    int sign = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vector3 p = m.vertices[m.indices[t]], q = m.vertices[m.indices[t + 1]], r = m.vertices[m.indices[t + 2]];
        const int s = Vector3::Dot(Vector3::Cross(q - p, r - p), m.normals[m.indices[t]]) > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return 0;
        sign = s;
    }
    return sign;
}

// Rays from a few eyes around the plates meet the same surfaces at the same depths.
void ExpectSamePicture(const Mesh& a, const Mesh& b) {
    const Bounds box = a.bounds();
    const float reach = box.extents.magnitude() * 3 + 1;
    const Vector3 eyes[] = {box.center + Vector3(reach, 0.3f, 0.2f), box.center + Vector3(-reach, 0.5f, -0.4f),
                            box.center + Vector3(0.4f, reach, 0.1f), box.center + Vector3(0.2f, 0.3f, reach),
                            box.center + Vector3(reach, reach * 0.6f, -reach * 0.7f)};
    int hits = 0;
    for (const Vector3& eye : eyes)
        for (int i = 0; i < 15; ++i)
            for (int j = 0; j < 15; ++j) {
                const Vector3 target = box.center + Vector3(box.extents.x * ((i - 7) / 6.5f),
                                                            box.extents.y * ((j - 7) / 6.5f),
                                                            box.extents.z * (((i * 7 + j * 3) % 15 - 7) / 6.5f));
                const Vector3 d = (target - eye).normalized();
                const auto sa = FirstHit(a, eye, d), sb = FirstHit(b, eye, d);
                ASSERT_EQ(sa.has_value(), sb.has_value()) << "ray " << i << "," << j;
                if (!sa) continue;
                ++hits;
                EXPECT_NEAR(*sa, *sb, 1e-3f);
            }
    EXPECT_GT(hits, 100) << "the rays must mostly meet the plates";
}

struct LayoutCase {
    std::string name;
    Poses plates;
    size_t mostQuads;  // what the joined mesh may hold at most
};
std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

Poses Without(Poses p, std::vector<size_t> gone) {
    std::sort(gone.rbegin(), gone.rend());
    for (size_t k : gone) p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
    return p;
}

Poses Turned(Poses p, const Quaternion& q, const Vector3& at) {
    for (PlatePose& pose : p) {
        pose.position = q * pose.position + at;
        pose.rotation = q * pose.rotation;
    }
    return p;
}

Poses Hit(int seed) {
    // A wall after a few hits: some plates split, some pieces gone.
    Poses p = Wall(6, 0.8f);
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (int k = 0; k < 6; ++k) Split(p, rng() % p.size());
    for (int k = 0; k < 5; ++k) p.erase(p.begin() + static_cast<std::ptrdiff_t>(rng() % p.size()));
    return p;
}

Poses TwoWallsInOnePlane() {
    Poses p = Wall(2, 1.0f);
    for (PlatePose pose : Wall(2, 1.0f)) {
        pose.position.z += 2.5f;  // half a metre apart: the gap must stay open
        p.push_back(pose);
    }
    return p;
}

class CoplanarFaceMergeTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CoplanarFaceMergeTest, JoinedFacesDrawTheSameSurface) {
    const auto plates = Written(GetParam().plates);
    Mesh joined;
    CoplanarFaceMergeStats stats;
    ASSERT_TRUE(MergeCoplanarFaces(*plates, joined, &stats));
    std::string why;
    ASSERT_TRUE(joined.IsValid(&why)) << why;
    EXPECT_EQ(stats.quadsIn, plates->vertices.size() / 4);
    EXPECT_EQ(joined.vertices.size(), stats.quadsOut * 4);
    EXPECT_LE(stats.quadsOut, GetParam().mostQuads);
    EXPECT_NEAR(Area(joined), Area(*plates), 1e-3f * Area(*plates));
    EXPECT_EQ(Winding(joined), Winding(*plates));
    EXPECT_NE(Winding(joined), 0);
    EXPECT_LT(Vector3::Distance(joined.bounds().min(), plates->bounds().min()), 1e-6f);
    EXPECT_LT(Vector3::Distance(joined.bounds().max(), plates->bounds().max()), 1e-6f);
    ExpectSamePicture(*plates, joined);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CoplanarFaceMergeTest,
    ::testing::Values(
        // A solid wall is one box to the eye: six sides.
        LayoutCase{"SolidWall", Wall(5, 0.8f), 6},
        // A hole in the middle: each big side becomes the four rectangles around it, plus the hole's four sides.
        LayoutCase{"WallWithAHole", Without(Wall(5, 0.8f), {12}), 6 + 2 + 2 * 4 + 4},
        LayoutCase{"AfterHits1", Hit(1), 200},
        LayoutCase{"AfterHits2", Hit(2), 200},
        LayoutCase{"Turned", Turned(Wall(4, 0.8f), Quaternion::Euler(20, 35, 0), Vector3(3, 1, -2)), 6},
        LayoutCase{"TwoWallsInOnePlane", TwoWallsInOnePlane(), 12},
        LayoutCase{"TwoPlatesInOnePlace", [] {
                       Poses p = Wall(3, 0.8f);
                       p.push_back(p[4]);
                       return p;
                   }(), 40}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(CoplanarFaceMerge, FacesThatAreNotRectanglesGoThroughAndOtherLayoutsAreRefused) {
    auto plates = Written(Wall(3, 0.8f));
    // Bend one face's corner out of its rectangle.
    Mesh bent = *plates;
    bent.vertices[0] += Vector3(0, 0.1f, 0.05f);
    Mesh joined;
    CoplanarFaceMergeStats stats;
    ASSERT_TRUE(MergeCoplanarFaces(bent, joined, &stats));
    EXPECT_EQ(stats.passedThrough, 1u);
    bool kept = false;
    for (const Vector3& v : joined.vertices) kept |= Vector3::Distance(v, bent.vertices[0]) < 1e-6f;
    EXPECT_TRUE(kept) << "the odd face is drawn as it was";
    EXPECT_NEAR(Area(joined), Area(bent), 1e-3f);

    // Not written one quad per face: left alone.
    Mesh sphere = *Mesh::CreateSphere();
    Mesh untouched;
    untouched.vertices = {Vector3::one};
    EXPECT_FALSE(MergeCoplanarFaces(sphere, untouched));
    EXPECT_EQ(untouched.vertices.size(), 1u);
    Mesh coloured = *plates;
    coloured.colors.assign(coloured.vertices.size(), Color::white);
    EXPECT_FALSE(MergeCoplanarFaces(coloured, untouched));
    Mesh crossing = *plates;
    crossing.indices[0] = 7;  // a triangle that reaches into the next face
    EXPECT_TRUE(MergeCoplanarFaces(crossing, joined, &stats));
    EXPECT_EQ(stats.passedThrough, 1u);
}

TEST(CoplanarFaceMerge, FacesKeepTheOrderOfTheirFirstPlateSoSeeThroughOnesBlendAsBefore) {
    // Two panes one behind the other, as the windows of a house's two sides: the one listed first is drawn first.
    Poses panes = Wall(3, 0.4f, 0.05f);
    for (PlatePose p : Wall(3, 0.4f, 0.05f)) {
        p.position.x += 6;
        panes.push_back(p);
    }
    for (bool nearFirst : {true, false}) {
        Poses p = panes;
        if (!nearFirst) std::rotate(p.begin(), p.begin() + 9, p.end());
        Mesh joined;
        ASSERT_TRUE(MergeCoplanarFaces(*Written(p), joined));
        ASSERT_EQ(joined.vertices.size(), 4u * 12);
        // The first six faces are the first pane's, the last six the other's.
        const float firstX = nearFirst ? 0 : 6;
        for (size_t v = 0; v < joined.vertices.size(); ++v)
            EXPECT_NEAR(joined.vertices[v].x, (v < 24 ? firstX : 6 - firstX), 0.03f) << "vertex " << v;
    }
}

class StandInTest : public EngineTest {};

TEST_F(StandInTest, AStandInIsDrawnOnlyWhileTheMeshItWasMadeFromIsUnchanged) {
    SceneObject* o = CreateObject("Wall");
    auto* filter = o->AddComponent<MeshFilter>();
    auto* renderer = o->AddComponent<MeshRenderer>();
    filter->sharedMesh = Written(Wall(3, 0.8f));
    auto joined = std::make_shared<Mesh>();
    ASSERT_TRUE(MergeCoplanarFaces(*filter->sharedMesh, *joined));
    renderer->SetStandIn(joined, filter->sharedMesh.get());
    EXPECT_EQ(renderer->DrawnMesh(), joined.get());

    filter->sharedMesh->MarkChanged();  // a rebuild after a hit
    EXPECT_EQ(renderer->DrawnMesh(), filter->sharedMesh.get()) << "the hole shows at once";
    renderer->SetStandIn(joined, filter->sharedMesh.get());
    EXPECT_EQ(renderer->DrawnMesh(), joined.get());

    filter->sharedMesh = Written(Wall(2, 0.8f));  // another mesh altogether
    EXPECT_EQ(renderer->DrawnMesh(), filter->sharedMesh.get());
    renderer->SetStandIn(nullptr, nullptr);
    EXPECT_EQ(renderer->DrawnMesh(), filter->sharedMesh.get());
}
}  // namespace
