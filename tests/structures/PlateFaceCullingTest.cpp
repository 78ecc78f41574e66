#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

#include "platform/render/Mesh.h"
#include "structures/BoxFaceVariants.h"
#include "structures/PlateFaceCulling.h"
#include "structures/PlatePoses.h"
#include "structures/StructureFixture.h"

namespace {
using namespace platetest;

std::vector<uint8_t> Fresh(const Poses& poses) {
    PlateFaceCulling c;
    std::vector<uint8_t> masks;
    c.Update(poses, masks);
    return masks;
}


// Every ray from outside meets the culled mesh exactly where it meets the mesh of whole boxes: nothing that can be
// seen was left out.
void ExpectSameSurface(const Poses& poses, const std::vector<uint8_t>& masks, float raysAcross = 47.4f) {
    auto whole = Combined(poses, nullptr), culled = Combined(poses, &masks);
    const Bounds b = whole->bounds();
    const Vector3 dirs[] = {Vector3(1, 0.013f, 0.021f),  Vector3(-1, 0.017f, -0.011f), Vector3(0.019f, 1, 0.007f),
                            Vector3(0.011f, -1, 0.023f), Vector3(0.013f, 0.009f, 1),   Vector3(-0.02f, 0.012f, -1),
                            Vector3(0.7f, 0.5f, 0.4f),   Vector3(-0.4f, -0.6f, 0.7f)};
    int rays = 0, hits = 0;
    for (Vector3 d : dirs) {
        d = d.normalized();
        // Origins on a plane behind the bounds, facing them.
        const Vector3 start = b.center - d * (b.extents.magnitude() + 1);
        const Vector3 u = Vector3::Cross(d, std::fabs(d.y) < 0.9f ? Vector3::up : Vector3::right).normalized();
        const Vector3 v = Vector3::Cross(d, u);
        const float r = b.extents.magnitude();
        for (float x = -r; x <= r; x += 2 * r / raysAcross)
            for (float y = -r; y <= r; y += 2 * r / raysAcross) {
                const Vector3 o = start + u * x + v * y;
                auto hw = FirstHit(*whole, o, d), hc = FirstHit(*culled, o, d);
                ++rays;
                hits += hw.has_value();
                ASSERT_EQ(hw.has_value(), hc.has_value()) << "ray from " << o.x << "," << o.y << "," << o.z;
                if (hw) {
                    ASSERT_NEAR(*hw, *hc, 1e-4f);
                }
            }
    }
    EXPECT_GT(hits, rays / 20) << "the rays must actually meet the plates";
}

int Hidden(const std::vector<uint8_t>& masks) {
    int n = 0;
    for (uint8_t m : masks)
        for (int b = 0; b < 6; ++b) n += (m >> b) & 1;
    return n;
}
}  // namespace

TEST(PlateFaceCulling, OnlyFacesThatMeetAWholeEqualFaceAreHidden) {
    const Quaternion turned = Quaternion::Euler(0, 30, 0);
    const uint8_t plusZ = PlateFaceCulling::FaceBit(2, false), minusZ = PlateFaceCulling::FaceBit(2, true);
    const uint8_t plusX = PlateFaceCulling::FaceBit(0, false), minusX = PlateFaceCulling::FaceBit(0, true);
    const struct {
        const char* what;
        Poses plates;
        std::vector<uint8_t> masks;
    } cases[] = {
        {"side by side", {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, 0, 1}, {0.2f, 1, 1})}, {plusZ, minusZ}},
        {"a centimetre apart", {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, 0, 1.01f}, {0.2f, 1, 1})}, {0, 0}},
        {"a smaller neighbour", {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, -0.25f, 0.75f}, {0.2f, 0.5f, 0.5f})}, {0, 0}},
        {"a narrower neighbour centred on the face",
         {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, 0, 0.75f}, {0.2f, 0.5f, 0.5f})},
         {0, 0}},
        {"shifted along the face", {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, 0.5f, 1}, {0.2f, 1, 1})}, {0, 0}},
        {"stacked in thickness", {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0.2f, 0, 0}, {0.2f, 1, 1})}, {plusX, minusX}},
        {"both turned alike",
         {Plate({0, 0, 0}, {0.2f, 1, 1}, turned), Plate(turned * Vector3(0, 0, 1), {0.2f, 1, 1}, turned)},
         {plusZ, minusZ}},
        {"one turned", {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, 0, 1}, {0.2f, 1, 1}, turned)}, {0, 0}},
        {"sign-flipped rotation",
         {Plate({0, 0, 0}, {0.2f, 1, 1}, turned),
          Plate(turned * Vector3(0, 0, 1), {0.2f, 1, 1}, Quaternion(-turned.x, -turned.y, -turned.z, -turned.w))},
         {plusZ, minusZ}},
        {"two plates in one place and a neighbour",
         {Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, 0, 0}, {0.2f, 1, 1}), Plate({0, 0, 1}, {0.2f, 1, 1})},
         {plusZ, 0, minusZ}},
        {"a flat plate", {Plate({0, 0, 0}, {0, 1, 1}), Plate({0, 0, 1}, {0, 1, 1})}, {0, 0}},
        {"not a number", {Plate({NAN, 0, 0}, {0.2f, 1, 1}), Plate({0, 0, 1}, {0.2f, 1, 1})}, {0, 0}},
        {"far beyond the key's range", {Plate({5000, 0, 0}, {0.2f, 1, 1}), Plate({5000, 0, 1}, {0.2f, 1, 1})}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Fresh(c.plates), c.masks) << c.what;
}

TEST(PlateFaceCulling, AWallDrawsItsOuterSurfaceOnly) {
    Poses wall = Wall(4, 1);
    std::vector<uint8_t> masks = Fresh(wall);
    // 4 x 4 plates: 3 shared edges per row and per column, two faces each.
    EXPECT_EQ(Hidden(masks), 2 * (3 * 4 + 3 * 4));
    EXPECT_EQ(Combined(wall, &masks)->vertices.size(), 24u * 16 - 4u * Hidden(masks));
    ExpectSameSurface(wall, masks);
}

TEST(PlateFaceCulling, KeptWorkMatchesAFreshCountAfterEveryEdit) {
    std::mt19937 rng(7);
    Poses plates = Wall(6, 0.8f);
    PlateFaceCulling kept;
    std::vector<uint8_t> masks;
    for (int step = 0; step < 120; ++step) {
        const size_t k = std::uniform_int_distribution<size_t>(0, plates.size() - 1)(rng);
        const Edit edits[6] = {Edit::Split, Edit::Split, Edit::Split, Edit::Remove, Edit::Duplicate, Edit::Reorder};
        Apply(plates, k, edits[step % 6]);
        kept.Update(plates, masks);
        ASSERT_EQ(masks, Fresh(plates)) << "after step " << step;
    }
    EXPECT_GT(Hidden(masks), 0);
    ExpectSameSurface(plates, masks, 19.7f);
}

// Plates that come and go at places never used again leave the record's table full of places nobody holds, while
// the number of plates stays the same: the table is swept of them many times over, and every search must still
// find what it did.
TEST(PlateFaceCulling, PlacesLeftBehindAreSweptWithoutLosingAnyThatAreHeld) {
    std::mt19937 rng(9);
    Poses plates = Wall(6, 0.8f);
    const size_t wall = plates.size();
    PlateFaceCulling kept;
    std::vector<uint8_t> masks;
    kept.Update(plates, masks);
    std::uniform_real_distribution<float> away(50, 400);
    for (int step = 0; step < 300; ++step) {
        // A plate far away, each time at a new place, takes the place of the last one.
        if (plates.size() > wall) plates.pop_back();
        // Now and then a plate of the wall goes and comes back, taking up the places it left.
        if (step % 3 == 0) {
            const size_t k = std::uniform_int_distribution<size_t>(0, wall - 1)(rng);
            const PlatePose back = plates[k];
            plates.erase(plates.begin() + static_cast<std::ptrdiff_t>(k));
            plates.push_back(back);
        }
        plates.push_back(Plate(Vector3(away(rng), away(rng), away(rng)), Vector3(0.2f, 0.8f, 0.8f)));
        kept.Update(plates, masks);
        ASSERT_EQ(masks, Fresh(plates)) << "after step " << step;
    }
    EXPECT_GT(Hidden(masks), 0);
}

// A large structure's table grows by moving its places into the bigger one a few at a time while hits go on:
// splits keep bringing new places, so the table grows (more than once) and is searched and filled while half of
// it still sits in the old one. Every count must match a fresh one all the way.
TEST(PlateFaceCulling, ATableThatGrowsWhileItsPlacesMoveOverLosesNone) {
    std::mt19937 rng(11);
    Poses plates = Wall(40, 0.8f);
    PlateFaceCulling kept;
    std::vector<uint8_t> masks;
    kept.Update(plates, masks);
    for (int step = 0; step < 1500; ++step) {
        const size_t k = std::uniform_int_distribution<size_t>(0, plates.size() - 1)(rng);
        Apply(plates, k, step % 5 == 4 ? Edit::Remove : Edit::Split);
        kept.Update(plates, masks);
        if (step % 25 == 0 || step > 1450) {
            ASSERT_EQ(masks, Fresh(plates)) << "after step " << step;
        }
    }
    EXPECT_GT(plates.size(), 4000u);
    EXPECT_GT(Hidden(masks), 0);
}

TEST(BoxFaceVariants, LeavesOutExactlyTheMaskedFacesAndStillStandsForTheBox) {
    BoxFaceVariants variants;
    auto box = Mesh::CreateBox();
    EXPECT_EQ(variants.Get(box, 0), box);
    for (uint8_t mask : {uint8_t{1}, uint8_t{0b001100}, uint8_t{0b111110}, uint8_t{63}}) {
        const Mesh& v = *variants.Get(box, mask);
        int faces = 6;
        for (int b = 0; b < 6; ++b) faces -= (mask >> b) & 1;
        EXPECT_EQ(v.vertices.size(), 4u * faces);
        EXPECT_EQ(v.indices.size(), 6u * faces);
        EXPECT_TRUE(v.isBox);
        EXPECT_TRUE(v.IsValid());
        for (const Vector3& n : v.normals)
            for (int b = 0; b < 6; ++b)
                if (mask & (1 << b)) {
                    EXPECT_NE(n[b / 2], (b & 1) ? -1.0f : 1.0f);
                }
    }
    // Every face hidden: nothing drawn, but the collider still gets the plate.
    std::vector<CombineInstance> parts = {{variants.Get(box, 63), Matrix4x4::identity, -1}};
    Mesh m;
    std::string error;
    ASSERT_TRUE(m.CombineMeshes(parts, true, true, error)) << error;
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_EQ(m.boxParts.size(), 1u);

    // A mesh that is not a plain box is used as it is.
    auto sphere = Mesh::CreateSphere();
    sphere->isBox = true;
    EXPECT_EQ(variants.Get(sphere, 5), sphere);
}

TEST_F(StructureTest, ARebuiltStructureDrawsOnlyWhatCanBeSeenAndKeepsEveryPlateSolid) {
    SceneObject* root = MakeWall("Wall", Vector3(0, 1, 5), 1, 3, brick, 0.2f);
    MakeManager();
    env.Frame(0.02f);
    auto mesh = DestructionManager::FindStructure(root)->meshFilter->mesh();
    EXPECT_EQ(mesh->vertices.size(), 4u * (18 - 4)) << "three plates in a row share two pairs of faces";

    DestructionManager::instance->DoDamage(HitAt(Vector3(0, 1, 5)), 0.1f, 0.3f, nullptr, false, false);
    RunIteration();
    Poses poses;
    for (auto* c : root->transform()->Children())
        if (c->IsAlive() && c->gameObject()->CompareTag("QuadTreePlate"))
            poses.push_back({c->localPosition(), c->localRotation(), c->localScale()});
    mesh = DestructionManager::FindStructure(root)->meshFilter->mesh();
    EXPECT_EQ(DestructionManager::FindStructure(root)->meshCollider->sharedMesh()->boxParts.size(), poses.size())
        << "every plate stays in the collider";
    EXPECT_EQ(mesh->vertices.size(), Combined(poses, nullptr)->vertices.size() - 4u * Hidden(Fresh(poses)));
    ExpectSameSurface(poses, Fresh(poses), 29.7f);
    EXPECT_FALSE(Physics::Raycast(Vector3(-3, 1, 5), Vector3::right, 10)) << "a ray through the hole passes";
}
