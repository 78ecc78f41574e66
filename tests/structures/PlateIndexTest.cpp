#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "StructureFixture.h"
#include "structures/DamageRequest.h"
#include "structures/PlateGeometry.h"
#include "structures/PlateIndex.h"

namespace {

class PlateIndexTest : public StructureTest {};

TEST_F(PlateIndexTest, FindsExactlyThePlatesWithinTheirSizePlusTheRadiusInChildOrder) {
    // Plates of size 1 at z = -1, 0, 1 (centres), under a moved root; a plate's reach is its size plus the radius.
    SceneObject* root = MakeWall("Wall", Vector3(10, 0, 0), 1.0f, 3, brick);
    CreateObject("not a plate", root->transform())->transform()->SetLocalPosition(Vector3::zero);
    SceneObject* dead = CreateObject("plate", root->transform());
    dead->tag = "QuadTreePlate";
    Destroy(dead);
    PlateIndex index(*root->transform());
    ASSERT_EQ(index.size(), 3u);
    const auto& children = root->transform()->Children();
    SceneObject* p0 = children[0]->gameObject();
    SceneObject* p1 = children[1]->gameObject();
    SceneObject* p2 = children[2]->gameObject();

    struct Case {
        Vector3 point;
        float radius;
        std::vector<SceneObject*> expected;
    };
    const Case cases[] = {
        {{10, 0, 0}, 0.1f, {p0, p1, p2}},          // 1 m from the outer centres: within 1.1
        {{10, 0, 0}, 0.0f, {p1}},                  // exactly 1 m from the outer ones: not strictly less
        {{10, 0, 2}, 0.0f, {}},                    // exactly 1 m from p2's centre along one axis
        {{10, 0, 1.99f}, 0.0f, {p2}},
        {{10, 0, 2.05f}, 0.1f, {p2}},
        {{10, 0, -3}, 1.0f, {}},                   // 2 m from p0: exactly its reach
        {{10, 0, -2.99f}, 1.0f, {p0}},
        {{11, 1, 0}, 0.5f, {p1}},                  // diagonal: 1.414 < 1.5 for p1 only
        {{10.8f, 0.8f, 1.0f}, 0.0f, {}},           // every axis within reach, the distance not: 1.13 > 1
        {{10.7f, 0.7f, 1.0f}, 0.0f, {p2}},         // 0.99 < 1
        {{0, 0, 0}, 5.0f, {}},
    };
    for (const Case& c : cases) {
        std::vector<SceneObject*> out;
        index.Query(c.point, c.radius, out);
        EXPECT_EQ(out, c.expected) << "point (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ") radius "
                                   << c.radius;
    }
}

TEST_F(PlateIndexTest, CentresAreTheWorldPositionsOfThePlatesBitForBit) {
    // Distances are compared with what other code computes from each plate's own world pose, so the index must
    // hold exactly those positions, under a turned, scaled and moved root too.
    SceneObject* root = MakeWall("Wall", Vector3(3.3f, -1.7f, 12.9f), 0.37f, 9, brick);
    root->transform()->SetLocalEulerAngles(Vector3(13, 71, -29));
    root->transform()->SetLocalScale(Vector3(1.3f, 0.7f, 2.1f));
    for (Transform* c : root->transform()->Children())
        c->SetLocalPosition(c->localPosition() + Vector3(0.013f, -0.21f, 0.0007f));
    PlateIndex index(*root->transform());
    const auto& children = root->transform()->Children();
    ASSERT_EQ(index.size(), children.size());
    for (uint32_t i = 0; i < children.size(); ++i) {
        const Vector3 expected = children[i]->position(), got = index.CentreAt(i);
        EXPECT_TRUE(expected.x == got.x && expected.y == got.y && expected.z == got.z) << "plate " << i;
    }
}

TEST_F(PlateIndexTest, UniqueQueriesReturnEachPlateOnceAcrossPointsAndPlainQueriesRepeat) {
    SceneObject* root = MakeWall("Wall", Vector3::zero, 1.0f, 4, brick);
    PlateIndex index(*root->transform());
    std::vector<SceneObject*> out;
    // Centres at z = -1.5, -0.5, 0.5, 1.5; each point reaches its own plate and both neighbours.
    index.Query(Vector3(0, 0, -0.5f), 0.2f, out, true);  // plates 0, 1, 2
    index.Query(Vector3(0, 0, 0.5f), 0.2f, out, true);   // 1, 2 again, and 3
    index.Query(Vector3(0, 0, 0.5f), 0.2f, out, true);
    const auto& c = root->transform()->Children();
    EXPECT_EQ(out, (std::vector<SceneObject*>{c[0]->gameObject(), c[1]->gameObject(), c[2]->gameObject(),
                                              c[3]->gameObject()}));
    std::vector<SceneObject*> plain;
    index.Query(Vector3(0, 0, 0.5f), 0.2f, plain);
    index.Query(Vector3(0, 0, 0.5f), 0.2f, plain);
    EXPECT_EQ(plain.size(), 6u);
}

TEST_F(PlateIndexTest, OneWalkForSeveralPointsAnswersAsUniqueQueriesOneAfterAnother) {
    // Long enough that the points of a round, close together, are far from most plates.
    SceneObject* root = MakeWall("Wall", Vector3::zero, 0.25f, 40, brick);
    PlateIndex index(*root->transform());
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> along(-1.6f, 1.6f), radius(0.0f, 0.6f), where(-5.5f, 5.5f);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (int round = 0; round < 60; ++round) {
        std::vector<Vector3> points(1 + round % 7);
        const float centre = where(rng);
        for (Vector3& p : points) p = Vector3(along(rng) * 0.05f, along(rng) * 0.3f, centre + along(rng) * 0.4f);
        // A point that reaches nothing must not keep the others from their plates.
        if (round % 5 == 4) points[round % points.size()].z = odd[round / 5 % 2];
        // Which points take part: all, every other one, none.
        const uint64_t which = round % 3 == 0 ? ~uint64_t{0} : round % 3 == 1 ? 0b0101010 : 0;
        const float r = radius(rng);
        std::vector<std::vector<uint32_t>> each;
        index.QueryEach(points, which, r, each);
        index.ClearTaken();
        for (size_t k = 0; k < points.size(); ++k) {
            std::vector<SceneObject*> expected, got;
            std::vector<uint32_t> slots;
            if ((which >> k) & 1u) index.Query(points[k], r, expected, true, &slots);
            for (uint32_t e : each[k]) got.push_back(index.PlateAt(e));
            EXPECT_EQ(got, expected) << "round " << round << ", point " << k;
            EXPECT_EQ(each[k], slots) << "round " << round << ", point " << k;
        }
    }
}

TEST_F(PlateIndexTest, ASeveralPointRequestFindsItsPlatesInPointThenObjectOrder) {
    // Two walls crossing near the points, so that points find both, in the orders their queries give.
    SceneObject* a = MakeWall("A", Vector3(0, 1, 0), 0.25f, 12, brick);
    SceneObject* b = MakeWall("B", Vector3(0, 1, 0.4f), 0.25f, 12, wood);
    b->transform()->SetLocalEulerAngles(Vector3(0, 90, 0));
    DestructionManager* m = MakeManager();
    env.Frame(0.02f);
    const std::vector<Vector3> points = {{0, 1, 0.3f}, {0.05f, 1.1f, -0.6f}, {0.3f, 1, 0.45f}, {0, 1, 0.3f}};
    DamageRequest request;
    request.damageRadius = 0.35f;
    for (const Vector3& p : points) request.infos.push_back(HitAt(p));
    request.info = request.infos.front();
    std::vector<SceneObject*> got;
    for (const auto& r : request.getHits(*m)) got.push_back(r.get());

    // What one unique query per point and object, one after the other, gives.
    std::vector<std::pair<SceneObject*, PlateIndex>> indexes;
    std::vector<SceneObject*> expected;
    for (const Vector3& p : points) {
        std::vector<SceneObject*> parents;
        m->PlateParents(p, request.damageRadius, false, parents);
        for (SceneObject* o : parents) {
            auto it = std::find_if(indexes.begin(), indexes.end(), [o](const auto& e) { return e.first == o; });
            if (it == indexes.end()) it = indexes.insert(indexes.end(), {o, PlateIndex(*o->transform())});
            it->second.Query(p, request.damageRadius, expected, true);
        }
    }
    ASSERT_EQ(indexes.size(), 2u) << "both walls are near the points";
    EXPECT_EQ(got, expected);
    EXPECT_GT(got.size(), 4u);
    (void)a;
}

TEST_F(PlateIndexTest, AStructureHitAgainSeesWhatChangedSinceItsLastHit) {
    // A request starts from the index the last request on the structure kept; edits made by others in between
    // must still be seen: a plate added by other code, and the root moved.
    SceneObject* root = MakeWall("Wall", Vector3(0, 1, 5), 0.5f, 6, brick);
    DestructionManager* m = MakeManager();
    env.Frame(0.02f);
    auto found = [&](const Vector3& at) {
        DamageRequest request;
        request.info = HitAt(at);
        request.damageRadius = 0.05f;
        std::vector<SceneObject*> out;
        for (const auto& r : request.getHits(*m)) out.push_back(r.get());
        return out;
    };
    ASSERT_FALSE(found(Vector3(0, 1, 5.25f)).empty());
    SceneObject* added = CreateObject("plate", root->transform());
    added->tag = "QuadTreePlate";
    added->transform()->SetLocalPosition(Vector3(0, 0.25f, 0.25f));  // half over the wall, where its collider is
    added->transform()->SetLocalScale(Vector3(0.1f, 0.5f, 0.5f));
    const auto withAdded = found(Vector3(0, 1.25f, 5.25f));
    EXPECT_NE(std::find(withAdded.begin(), withAdded.end(), added), withAdded.end());

    root->transform()->SetPosition(Vector3(0, 1, 8));
    const auto moved = found(Vector3(0, 1, 8.25f));
    ASSERT_FALSE(moved.empty()) << "the plates where the root is now";
    for (SceneObject* p : moved) EXPECT_LT(Vector3::Distance(p->transform()->position(), Vector3(0, 1, 8.25f)), 0.6f);
}

TEST_F(PlateIndexTest, AnIndexThatFollowsEditsAnswersAsAFreshOne) {
    // Each step removes the plate at a slot and adds new last children, as a split or a deletion does.
    struct Edit {
        int removeSlot;  // -1: none
        int add;         // plates added as last children
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
    };
    const Case cases[] = {
        {"split the first plate", {{0, 4}}},
        {"delete the last, then split a new one", {{5, 0}, {6, 4}}},
        {"many deletions, enough to compact", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 4}, {6, 0}, {7, 0}}},
        {"additions only", {{-1, 3}, {-1, 1}}},
    };
    const Vector3 probes[] = {{0, 0, 0}, {0, 0.4f, -2.1f}, {0.1f, -0.3f, 1.2f}, {0, 0, 2.6f}, {0, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessEngine local;
        SceneObject* root = MakeWall("Wall", Vector3(1, 2, 3), 1.0f, 6, brick);
        root->transform()->SetLocalEulerAngles(Vector3(0, 30, 0));
        PlateIndex followed(*root->transform());
        std::vector<Transform*> slots;  // what each slot of the followed index holds
        for (Transform* t : root->transform()->Children()) slots.push_back(t);
        int made = 0;
        for (const Edit& e : c.edits) {
            followed.ClearTaken();
            ASSERT_TRUE(followed.InStep(*root->transform()));
            for (int k = 0; k < e.add; ++k) {
                SceneObject* p = CreateObject("piece", root->transform());
                p->tag = "QuadTreePlate";
                p->transform()->SetLocalPosition(Vector3(0, 0.1f * (made % 7), 0.37f * (made % 11) - 2));
                p->transform()->SetLocalScale(Vector3(0.1f, 0.25f + 0.05f * (made % 3), 0.25f));
                ++made;
                followed.Add(*p->transform());
                slots.push_back(p->transform());
            }
            if (e.removeSlot >= 0) {
                Destroy(slots[size_t(e.removeSlot)]->gameObject());
                followed.Remove(uint32_t(e.removeSlot));
            }
            followed.Followed(*root->transform());
            local.engine().StepPhysicsOnly();  // releases what was destroyed
        }
        followed.ClearTaken();
        ASSERT_TRUE(followed.InStep(*root->transform()));
        PlateIndex fresh(*root->transform());
        EXPECT_EQ(followed.size(), fresh.size());
        for (const Vector3& probe : probes)
            for (float radius : {0.0f, 0.6f, 3.0f}) {
                std::vector<SceneObject*> a, b;
                followed.Query(root->transform()->TransformPoint(probe), radius, a);
                fresh.Query(root->transform()->TransformPoint(probe), radius, b);
                EXPECT_EQ(a, b) << "radius " << radius;
            }
    }
}

TEST_F(PlateIndexTest, EditsItWasNotToldAboutPutItOutOfStep) {
    struct Case {
        const char* name;
        void (*edit)(SceneObject* root);
    };
    const Case cases[] = {
        {"a plate added", [](SceneObject* root) { CreateObject("plate", root->transform()); }},
        {"a plate removed", [](SceneObject* root) { Destroy(root->transform()->GetChild(1)->gameObject()); }},
        {"a plate moved among its siblings", [](SceneObject* root) { root->transform()->GetChild(0)->SetAsLastSibling(); }},
        {"a plate taken elsewhere",
         [](SceneObject* root) { root->transform()->GetChild(2)->SetParent(CreateObject("other")->transform()); }},
        {"the root moved", [](SceneObject* root) { root->transform()->SetPosition(Vector3(0, 1, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessEngine local;
        SceneObject* root = MakeWall("Wall", Vector3::zero, 1.0f, 3, brick);
        PlateIndex index(*root->transform());
        ASSERT_TRUE(index.InStep(*root->transform()));
        c.edit(root);
        EXPECT_FALSE(index.InStep(*root->transform()));
    }
}

}  // namespace

namespace {
// Large structures are searched by cells around the points: whatever the plate sizes, radii and places, the
// answers must be those of a walk over every plate.
TEST_F(PlateIndexTest, ASearchNearThePointsFindsWhatAWalkOverEveryPlateFinds) {
    SceneObject* root = MakeWall("Wall", Vector3(2, 1, -3), 0.25f, 1, brick);
    root->transform()->SetLocalEulerAngles(Vector3(0, 30, 0));
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(0, 1);
    auto addPlate = [&](const Vector3& at, float size) {
        SceneObject* p = CreateObject("plate", root->transform());
        p->tag = "QuadTreePlate";
        p->transform()->SetLocalPosition(at);
        p->transform()->SetLocalScale(Vector3(0.1f, size, size));
    };
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) addPlate(Vector3(0, 0.25f * j, 0.25f * i), 0.25f);
    for (int k = 0; k < 12; ++k) addPlate(Vector3(u(rng) * 4, u(rng) * 15, u(rng) * 15), 2.0f);  // big ones
    addPlate(Vector3(0, 0, 5000), 0.25f);  // far off
    PlateIndex index(*root->transform());
    std::vector<Transform*> plates;
    for (Transform* c : root->transform()->Children()) plates.push_back(c);

    auto walk = [&](const Vector3& p, float radius) {
        std::vector<SceneObject*> out;
        for (Transform* t : plates)
            if (Vector3::Distance(p, t->position()) < PlateGeometry::GetVoxelSize(t->lossyScale()) + radius)
                out.push_back(t->gameObject());
        return out;
    };
    const Transform& frame = *root->transform();
    for (int q = 0; q < 300; ++q) {
        const Vector3 local(u(rng) * 3 - 1.5f, u(rng) * 18 - 1.5f, u(rng) * 18 - 1.5f);
        const Vector3 p = q == 7 ? frame.TransformPoint(Vector3(0, 0, 5000.1f)) : frame.TransformPoint(local);
        const float radius = q % 5 == 0 ? u(rng) * 6 : u(rng) * 0.4f;
        std::vector<SceneObject*> got;
        index.Query(p, radius, got);
        ASSERT_EQ(got, walk(p, radius)) << "query " << q;

        // Several points in one walk, each plate for the first point that reaches it.
        std::vector<Vector3> points = {p, p + Vector3(0.3f, 0.2f, -0.4f), frame.TransformPoint(local * 0.5f)};
        std::vector<std::vector<uint32_t>> perPoint;
        index.QueryEach(points, 0b111, radius, perPoint);
        std::vector<SceneObject*> seen;
        for (size_t k = 0; k < points.size(); ++k) {
            std::vector<SceneObject*> expected;
            for (SceneObject* o : walk(points[k], radius))
                if (std::find(seen.begin(), seen.end(), o) == seen.end()) expected.push_back(o);
            std::vector<SceneObject*> each;
            for (uint32_t e : perPoint[k]) each.push_back(index.PlateAt(e));
            std::vector<SceneObject*> inOrder = expected;
            ASSERT_EQ(each, inOrder) << "query " << q << ", point " << k;
            seen.insert(seen.end(), expected.begin(), expected.end());
        }
    }
}
}  // namespace
