#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CollisionListener.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Behaviour.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "support/EngineFixture.h"

namespace {
// Unit cubes at the given centres, as the structure code combines them: box parts, or only their triangles.
std::shared_ptr<CollisionMesh> Cubes(const std::vector<Vector3>& centres, bool asParts) {
    auto m = std::make_shared<CollisionMesh>();
    for (const Vector3& c : centres) {
        if (asParts) {
            m->boxParts.push_back({c, {0.5f, 0.5f, 0.5f}, Quaternion::identity});
            continue;
        }
        uint32_t base = uint32_t(m->vertices.size());
        for (int i = 0; i < 8; ++i)
            m->vertices.push_back(c + Vector3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        const uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                       {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (auto& f : faces)
            for (uint32_t v : f) m->indices.push_back(base + v);
    }
    m->RecalculateBounds();
    return m;
}

class StructureColliderTest : public EngineTest {};

class FirstContact final : public Behaviour, public CollisionListener {
public:
    int part = -2;
    Collider* other = nullptr;
    void OnCollisionEnter(const Collision& c) override {
        if (other) return;
        other = c.collider;
        part = c.GetContact(0).otherPartIndex;
    }
};

TEST_F(StructureColliderTest, ContactsNameTheBoxPartTouched) {
    SceneObject* root = CreateObject("structure");
    auto* mc = root->AddComponent<MeshCollider>();
    mc->SetMesh(Cubes({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, true));
    SceneObject* ball = CreateObject("ball");
    ball->transform()->SetPosition({2, 2, 0});
    ball->AddComponent<SphereCollider>()->radius = 0.3f;
    ball->AddComponent<Rigidbody>();
    auto* seen = ball->AddComponent<FirstContact>();
    env.RunFor(1.0f);
    EXPECT_EQ(seen->other, mc);
    EXPECT_EQ(seen->part, 1);
}

TEST_F(StructureColliderTest, CombinedCubesAreSolidWhereTheCubesAreAndNotBetween) {
    const std::vector<Vector3> centres = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}};
    for (bool parts : {true, false}) {
        SCOPED_TRACE(parts ? "box parts" : "triangles");
        SceneObject* root = CreateObject("structure");
        // The root stands turned, moved and scaled: the collider takes all of it.
        root->transform()->SetPositionAndRotation({10, 0, 10}, Quaternion::Euler(0, 90, 0));
        root->transform()->SetLocalScale({2, 2, 2});
        auto* mc = root->AddComponent<MeshCollider>();
        mc->SetMesh(Cubes(centres, parts));
        // Local x runs along world -z after the turn; cube k spans local x in [2k - 0.5, 2k + 0.5], doubled.
        struct Probe {
            float localX, localY;
            bool solid;
            int part;
        } probes[] = {{0, 0, true, 0}, {0.45f, 0.3f, true, 0}, {0.55f, 0, false, -1}, {1, 0, false, -1},
                      {2, 0, true, 1}, {4.4f, 0, true, 2},    {4, 2, true, 3},      {2, 2, false, -1}};
        for (const Probe& p : probes) {
            SCOPED_TRACE(testing::Message() << "local x " << p.localX << " y " << p.localY);
            Vector3 target = root->transform()->TransformPoint({p.localX, p.localY, 0});
            RaycastHit hit;
            bool got = Physics::Raycast(target + Vector3(-20, 0, 0), Vector3::right, hit, 100.0f);
            ASSERT_EQ(got, p.solid);
            if (!got) continue;
            EXPECT_NEAR(hit.point.x, 10 - 1.0f, 1e-3f) << "the cube's face at local z = -0.5, scaled by 2";
            EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
            EXPECT_EQ(hit.collider, mc);
            EXPECT_EQ(hit.partIndex, parts ? p.part : -1);
        }
        EXPECT_EQ(Physics::OverlapSphere(root->transform()->TransformPoint({1, 0, 0}), 0.9f).size(), 0u);
        EXPECT_EQ(Physics::OverlapSphere(root->transform()->TransformPoint({1, 0, 0}), 1.1f).size(), 1u);
        Destroy(root);
        env.Frame();
    }
}

TEST_F(StructureColliderTest, AssigningANewMeshTakesTheNewShapeAtOnce) {
    SceneObject* root = CreateObject("structure");
    auto* mc = root->AddComponent<MeshCollider>();
    mc->SetMesh(Cubes({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true));
    EXPECT_TRUE(Physics::Raycast({1, 5, 0}, Vector3::down, 10.0f));
    mc->SetMesh(Cubes({{0, 0, 0}, {2, 0, 0}}, true));  // the middle plate was destroyed
    EXPECT_FALSE(Physics::Raycast({1, 5, 0}, Vector3::down, 10.0f));
    EXPECT_TRUE(Physics::Raycast({2, 5, 0}, Vector3::down, 10.0f));
    mc->SetMesh(nullptr);
    EXPECT_FALSE(Physics::Raycast({2, 5, 0}, Vector3::down, 10.0f));
}

TEST_F(StructureColliderTest, AMovingStructureCollidesAsItsBoxes) {
    SceneObject* ground = CreateObject("ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};

    // An L of three cubes: its hull would stand on the missing corner too.
    SceneObject* root = CreateObject("debris");
    root->transform()->SetPosition({0, 3, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    auto* mc = root->AddComponent<MeshCollider>();
    mc->convex = true;
    mc->SetMesh(Cubes({{0, 0.5f, 0}, {1, 0.5f, 0}, {0, 1.5f, 0}}, true));
    EXPECT_NEAR(rb->centerOfMass().x, 1.0f / 3, 1e-3f) << "the centre of mass comes from the boxes";
    EXPECT_NEAR(rb->centerOfMass().y, 2.5f / 3, 1e-3f);
    env.RunFor(3.0f);
    EXPECT_NEAR(root->transform()->position().y, 0, 0.05f) << "rests on the ground with its bottom boxes";
    EXPECT_TRUE(Physics::Raycast({1, 5, 0}, Vector3::down, 4.5f)) << "the lower right cube is there";
    EXPECT_TRUE(Physics::Raycast({0, 1.5f, -5}, Vector3::forward, 10.0f)) << "the upper cube";
    EXPECT_FALSE(Physics::Raycast({1, 1.5f, -5}, Vector3::forward, 10.0f)) << "nothing where the L has no cube";
}
}  // namespace

namespace {

class StructureColliderUpdateTest : public EngineTest {};

// After damage a structure's new mesh keeps most of its boxes; the collider keeps those and swaps the rest.
TEST_F(StructureColliderUpdateTest, ANewMeshWithSomeBoxesGoneAndSomeAddedCollidesExactlyAsTheNewBoxes) {
    SceneObject* root = CreateObject("structure");
    auto* mc = root->AddComponent<MeshCollider>();
    mc->SetMesh(Cubes({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}}, true));
    env.Frame();
    auto partAt = [&](float x) {
        RaycastHit hit;
        if (!Physics::Raycast(Vector3(x, 0, -10), Vector3::forward, hit, 100.0f)) return -1;
        return hit.partIndex;
    };
    ASSERT_EQ(partAt(2), 1);
    // The cube at x = 2 goes; two come at the end, one of them where nothing was.
    for (int round = 0; round < 2; ++round) {
        mc->SetMesh(Cubes({{0, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}, {2, 5, 0}}, true));
        env.Frame();
        EXPECT_EQ(partAt(0), 0);
        EXPECT_EQ(partAt(2), -1) << "the removed box is gone";
        EXPECT_EQ(partAt(4), 1);
        EXPECT_EQ(partAt(6), 2);
        EXPECT_EQ(partAt(8), 3) << "an added box collides at once";
        EXPECT_EQ(Physics::OverlapSphere(Vector3(2, 5, 0), 0.2f).size(), 1u);
        EXPECT_EQ(Physics::OverlapSphere(Vector3(2, 0, 0), 0.2f).size(), 0u);
    }
    mc->SetMesh(Cubes({{10, 0, 0}}, true));  // nothing in common: every box replaced
    env.Frame();
    EXPECT_EQ(partAt(0), -1);
    EXPECT_EQ(partAt(10), 0);
}

// A hit wakes the bodies resting on the boxes it changed, so that they fall; bodies asleep elsewhere on the
// structure sleep on (a large wall has many, and waking them all costs every step).
TEST_F(StructureColliderUpdateTest, AHitWakesTheBodiesOnTheBoxesItChangedAndNoOthers) {
    std::vector<Vector3> floor;
    for (int k = 0; k < 12; ++k) floor.push_back({float(k), 0, 0});
    SceneObject* root = CreateObject("structure");
    auto* mc = root->AddComponent<MeshCollider>();
    mc->SetMesh(Cubes(floor, true));
    auto ball = [&](float x) {
        SceneObject* b = CreateObject("ball");
        b->transform()->SetPosition({x, 0.8f, 0});
        b->AddComponent<SphereCollider>()->radius = 0.3f;
        return b->AddComponent<Rigidbody>();
    };
    Rigidbody* near = ball(0);
    Rigidbody* far = ball(10);
    env.RunFor(4.0f);
    ASSERT_TRUE(near->IsSleeping());
    ASSERT_TRUE(far->IsSleeping());

    floor.erase(floor.begin());  // the box under `near` goes
    mc->SetMesh(Cubes(floor, true));
    env.RunFor(0.5f);
    EXPECT_LT(near->transform()->position().y, 0.0f) << "the body on the box that went falls";
    EXPECT_TRUE(far->IsSleeping()) << "a body far from the change sleeps on";
    EXPECT_NEAR(far->transform()->position().y, 0.8f, 0.05f);
}

// Rebuilds shuffle the collider's children (removals swap the last one in); every later update must still
// match each box to its part and drop exactly the boxes that went.
TEST_F(StructureColliderUpdateTest, SuccessiveEditsKeepEveryPartIndexRight) {
    struct Box {
        float x;
        float half;
    };
    using Edit = std::function<void(std::vector<Box>&)>;
    const struct {
        const char* name;
        Edit edit;
    } edits[] = {
        {"two from the middle", [](auto& b) { b.erase(b.begin() + 3), b.erase(b.begin() + 1); }},
        {"two appended", [](auto& b) { b.push_back({40, 0.5f}), b.push_back({42, 0.25f}); }},
        {"the first", [](auto& b) { b.erase(b.begin()); }},
        {"the last", [](auto& b) { b.pop_back(); }},
        {"one resized", [](auto& b) { b[2].half = 0.7f; }},
        {"order reversed", [](auto& b) { std::reverse(b.begin(), b.end()); }},
        {"all but one", [](auto& b) { b.resize(1); }},
        {"grown again", [](auto& b) {
             for (int k = 0; k < 6; ++k) b.push_back({50.0f + 2 * k, 0.3f});
         }},
    };
    std::vector<Box> boxes;
    for (int k = 0; k < 12; ++k) boxes.push_back({2.0f * k, k % 3 ? 0.5f : 0.4f});
    auto meshOf = [](const std::vector<Box>& b) {
        auto m = std::make_shared<CollisionMesh>();
        for (const Box& box : b) m->boxParts.push_back({{box.x, 0, 0}, {box.half, box.half, box.half}, Quaternion::identity});
        m->RecalculateBounds();
        return m;
    };
    SceneObject* root = CreateObject("structure");
    auto* mc = root->AddComponent<MeshCollider>();
    mc->SetMesh(meshOf(boxes));
    env.Frame();
    std::vector<float> gone;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        std::vector<Box> before = boxes;
        e.edit(boxes);
        for (const Box& b : before)
            if (std::none_of(boxes.begin(), boxes.end(), [&](const Box& n) { return n.x == b.x; })) gone.push_back(b.x);
        mc->SetMesh(meshOf(boxes));
        env.Frame();
        for (size_t k = 0; k < boxes.size(); ++k) {
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(Vector3(boxes[k].x, 10, 0), Vector3::down, hit, 20.0f)) << boxes[k].x;
            EXPECT_EQ(hit.partIndex, int(k)) << boxes[k].x;
            EXPECT_NEAR(hit.point.y, boxes[k].half, 1e-3f) << "the box has its new size";
        }
        for (float x : gone) {
            if (std::any_of(boxes.begin(), boxes.end(), [&](const Box& n) { return n.x == x; })) continue;
            EXPECT_FALSE(Physics::Raycast(Vector3(x, 10, 0), Vector3::down, 20.0f)) << "removed box at " << x;
        }
    }
}

}  // namespace

namespace {

// The same parts twice, on two layers in the same place: `updated` takes each new part list as a structure's
// rebuild hands it over, `fresh` is built anew from it. Queries must not tell them apart.
class StructureColliderTwinTest : public EngineTest {
protected:
    static constexpr int kUpdatedLayer = 8, kFreshLayer = 9;
    MeshCollider* updated = nullptr;
    MeshCollider* fresh = nullptr;

    void SetUp() override { MakeTwins(Vector3::one); }
    void MakeTwins(const Vector3& scale) {
        for (MeshCollider* c : {updated, fresh})
            if (c) Destroy(c->gameObject());
        updated = Make("updated", kUpdatedLayer, scale);
        fresh = Make("fresh", kFreshLayer, scale);
    }
    MeshCollider* Make(const char* name, int layer, const Vector3& scale) {
        SceneObject* root = CreateObject(name);
        root->layer = layer;
        root->transform()->SetPositionAndRotation({1.5f, -2, 3}, Quaternion::Euler(0, 20, 0));
        root->transform()->SetLocalScale(scale);
        return root->AddComponent<MeshCollider>();
    }
    void Take(const std::vector<BoxPart>& parts) {
        auto mesh = std::make_shared<CollisionMesh>();
        mesh->boxParts = parts;
        mesh->RecalculateBounds();
        Take(mesh);
    }
    void Take(const std::shared_ptr<const CollisionMesh>& mesh) {
        updated->SetMesh(mesh);
        fresh->SetMesh(nullptr);
        Physics::SyncTransforms();
        fresh->SetMesh(mesh);
        env.Frame();
    }
    // Rays from three sides and spheres over a box around the parts, in the structures' frame.
    void ExpectSameAsFresh(const Bounds& where) {
        Transform* frame = updated->transform();
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0, 1);
        auto inside = [&] {
            Vector3 lo = where.min(), hi = where.max();
            return Vector3(lo.x + u(rng) * (hi.x - lo.x), lo.y + u(rng) * (hi.y - lo.y), lo.z + u(rng) * (hi.z - lo.z));
        };
        const Vector3 sides[] = {{0, 0, 1}, {1, 0, 0}, Vector3(0.3f, -1, 0.2f).normalized()};
        for (int i = 0; i < 300; ++i) {
            const Vector3 dir = frame->TransformDirection(sides[i % 3]);
            const Vector3 origin = frame->TransformPoint(inside()) - dir * 40.0f;
            auto a = Physics::RaycastAll(origin, dir, 100.0f, 1u << kUpdatedLayer);
            auto b = Physics::RaycastAll(origin, dir, 100.0f, 1u << kFreshLayer);
            ASSERT_EQ(a.size(), b.size()) << "ray " << i;
            for (size_t k = 0; k < a.size(); ++k) {
                EXPECT_EQ(a[k].partIndex, b[k].partIndex) << "ray " << i;
                EXPECT_EQ(a[k].distance, b[k].distance) << "ray " << i;
                EXPECT_EQ(a[k].normal, b[k].normal) << "ray " << i;
            }
            const Vector3 centre = frame->TransformPoint(inside());
            const float radius = i % 2 ? 0.2f : 0.9f;
            EXPECT_EQ(Physics::OverlapSphere(centre, radius, 1u << kUpdatedLayer).size(),
                      Physics::OverlapSphere(centre, radius, 1u << kFreshLayer).size())
                << "sphere " << i;
        }
    }
};

BoxPart Plate(float x, float y, float half = 0.45f) { return {{x, y, 0}, {half, half, 0.1f}, Quaternion::identity}; }

// Parts kept as a structure's mesh writer keeps them: a part that goes takes the last one into its slot, new ones
// are appended, and each mesh names the slots changed since the one before and the slot a moved part came from.
class SlotParts {
public:
    std::vector<BoxPart> parts;

    void Remove(uint32_t slot) {
        const auto last = uint32_t(parts.size() - 1);
        if (slot != last) {
            parts[slot] = parts[last];
            origin[slot] = OriginOf(last);
            edited.push_back(slot);
        }
        origin.erase(last);
        parts.pop_back();
    }
    void Add(const BoxPart& p) {
        origin[uint32_t(parts.size())] = UINT32_MAX;
        edited.push_back(uint32_t(parts.size()));
        parts.push_back(p);
    }
    std::shared_ptr<CollisionMesh> HandOver() {
        auto m = std::make_shared<CollisionMesh>();
        m->boxParts = parts;
        m->RecalculateBounds();
        m->serial = CollisionMesh::NewSerial();
        m->editedFrom = lastSerial;
        std::sort(edited.begin(), edited.end());
        edited.erase(std::unique(edited.begin(), edited.end()), edited.end());
        for (uint32_t slot : edited)
            if (slot < parts.size()) {
                m->editedParts.push_back(slot);
                m->editedOrigins.push_back(OriginOf(slot));
            }
        lastSerial = m->serial;
        handed = parts.size();
        edited.clear();
        origin.clear();
        return m;
    }

private:
    uint32_t OriginOf(uint32_t slot) const {
        auto it = origin.find(slot);
        return it != origin.end() ? it->second : slot < handed ? slot : UINT32_MAX;
    }
    std::vector<uint32_t> edited;
    std::map<uint32_t, uint32_t> origin;
    uint64_t lastSerial = 0;
    size_t handed = 0;
};

TEST_F(StructureColliderTwinTest, EveryKindOfEditCollidesAsAFreshBuildOfTheSameParts) {
    std::vector<BoxPart> start;
    for (int k = 0; k < 40; ++k) start.push_back(Plate(float(k % 8), float(k / 8), k % 3 ? 0.45f : 0.3f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using Edit = std::function<void(std::vector<BoxPart>&)>;
    const struct {
        const char* name;
        Edit edit;
    } edits[] = {
        {"two gone from the middle", [](auto& p) { p.erase(p.begin() + 20), p.erase(p.begin() + 9); }},
        {"four plates split into quarters at the end",
         [](auto& p) {
             for (int q = 0; q < 4; ++q) p.push_back(Plate(4 + (q & 1 ? 0.25f : -0.25f), 1 + (q & 2 ? 0.25f : -0.25f), 0.2f));
         }},
        {"one resized in place", [](auto& p) { p[5].halfExtents = {0.45f, 0.45f, 0.3f}; }},
        {"one moved in place", [](auto& p) { p[6].center += Vector3(0.1f, 0, 0.5f); }},
        {"one turned", [](auto& p) { p[7].rotation = Quaternion::Euler(0, 35, 10); }},
        {"two neighbours swapped", [](auto& p) { std::swap(p[12], p[13]); }},
        {"a size never seen before", [](auto& p) { p.push_back(Plate(3, 7, 0.123f)); }},
        {"a part that is not finite", [nan](auto& p) { p.insert(p.begin() + 3, Plate(nan, 1)); }},
        {"the part that was not finite gone", [](auto& p) { p.erase(p.begin() + 3); }},
        {"the same part twice", [](auto& p) { p.push_back(p[2]); }},
        {"the first and the last gone", [](auto& p) { p.erase(p.begin()), p.pop_back(); }},
        {"a third gone and as many added", [](auto& p) {
             for (int k = 0; k < 12; ++k) p.erase(p.begin() + 2 * k);
             for (int k = 0; k < 12; ++k) p.push_back(Plate(k * 0.7f, -2, 0.33f));
         }},
        {"order reversed", [](auto& p) { std::reverse(p.begin(), p.end()); }},
        {"all gone", [](auto& p) { p.clear(); }},
        {"built up again", [](auto& p) {
             for (int k = 0; k < 20; ++k) p.push_back(Plate(float(k % 5), float(k / 5)));
         }},
        {"one gone after that", [](auto& p) { p.erase(p.begin() + 7); }},
    };
    Bounds where;
    where.SetMinMax({-2, -3, -1}, {9, 9, 1});
    // Mirrored and stretched structures bake their scale into the boxes: updates must bake it the same way.
    for (const Vector3& scale : {Vector3::one, Vector3(-1.25f, 1.25f, 1.25f), Vector3(1, 2, 0.5f)}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale.x << " " << scale.y << " " << scale.z);
        MakeTwins(scale);
        std::vector<BoxPart> parts = start;
        Take(parts);
        ExpectSameAsFresh(where);
        for (const auto& e : edits) {
            SCOPED_TRACE(e.name);
            e.edit(parts);
            Take(parts);
            ExpectSameAsFresh(where);
            if (HasFailure()) return;
        }
    }
}

// The collider's bounds after an update come from its own tree: a box far outside them must still be seen by
// the broadphase, by rays, overlaps and falling bodies, and leave them again when it goes.
TEST_F(StructureColliderTwinTest, ABoxAddedFarOutsideTheOldBoundsIsSolidAtOnce) {
    std::vector<BoxPart> parts;
    for (int k = 0; k < 30; ++k) parts.push_back(Plate(float(k % 6), float(k / 6)));
    Take(parts);
    Transform* frame = updated->transform();
    const Vector3 far = frame->TransformPoint({60, 25, 0});
    const Vector3 across = frame->TransformDirection(Vector3::forward);
    const uint32_t mask = 1u << kUpdatedLayer;
    ASSERT_FALSE(Physics::Raycast(far - across * 5, across, 10.0f, mask));

    // A plate goes and a ledge comes: the ledge may take over the plate's child.
    parts.erase(parts.begin() + 4);
    parts.push_back({{60, 25, 0}, {3, 0.5f, 3}, Quaternion::identity});
    Take(parts);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(far - across * 5, across, hit, 10.0f, mask));
    EXPECT_EQ(hit.collider, updated);
    EXPECT_EQ(hit.partIndex, 29);
    EXPECT_EQ(Physics::OverlapSphere(far + Vector3(0, 0.6f, 0), 0.2f, mask).size(), 1u);

    SceneObject* ball = CreateObject("ball");
    ball->layer = kUpdatedLayer;
    ball->transform()->SetPosition(far + Vector3(0, 3, 0));
    ball->AddComponent<SphereCollider>()->radius = 0.25f;
    ball->AddComponent<Rigidbody>();
    env.RunFor(1.5f);
    EXPECT_NEAR(ball->transform()->position().y, far.y + 0.75f, 0.05f) << "the ball rests on the ledge";

    parts.pop_back();
    Take(parts);
    EXPECT_FALSE(Physics::Raycast(far - across * 5, across, 10.0f, mask));
    EXPECT_EQ(Physics::OverlapSphere(far, 0.2f, mask).size(), 0u);
    env.RunFor(1.0f);
    EXPECT_LT(ball->transform()->position().y, far.y - 1) << "with the ledge gone the ball falls";
}

// Hit after hit on one wall, each mesh naming only the parts it changed: holes whose rims split into quarters and
// sixteenths, holes that join, the edge columns shot away (the bounds shrink) and a part far out. The compound,
// changed in place every time, must answer rays and spheres exactly as one built afresh, through the holes, at
// the edges and beside the quarters that took the place of the plates they came from.
TEST_F(StructureColliderTwinTest, HitAfterHitNamedAsEditsCollidesAsAFreshBuild) {
    SlotParts wall;
    for (int k = 0; k < 20 * 12; ++k) wall.parts.push_back(Plate(0.5f * float(k % 20), 0.5f * float(k / 20), 0.25f));
    Take(wall.HandOver());
    auto hole = [&](float x, float y, float radius) {
        // Plates well inside go; those on the rim leave their four quarters.
        std::vector<BoxPart> quarters;
        for (uint32_t slot = uint32_t(wall.parts.size()); slot-- > 0;) {
            const BoxPart p = wall.parts[slot];
            const float d = Vector3::Distance(p.center, Vector3(x, y, 0));
            if (d > radius + p.halfExtents.x) continue;
            wall.Remove(slot);
            if (d < radius - p.halfExtents.x || p.halfExtents.x < 0.05f) continue;
            const float h = p.halfExtents.x / 2;
            for (int q = 0; q < 4; ++q)
                quarters.push_back(Plate(p.center.x + (q & 1 ? h : -h), p.center.y + (q & 2 ? h : -h), h));
        }
        for (const BoxPart& q : quarters) wall.Add(q);
    };
    auto column = [&](float x) {
        for (uint32_t slot = uint32_t(wall.parts.size()); slot-- > 0;)
            if (std::fabs(wall.parts[slot].center.x - x) < 0.3f) wall.Remove(slot);
    };
    const struct {
        const char* name;
        std::function<void()> edit;
    } hits[] = {
        {"a hole", [&] { hole(3, 3, 0.8f); }},
        {"a hole beside it", [&] { hole(4.1f, 3.2f, 0.8f); }},
        {"the same spot again", [&] { hole(3.1f, 2.9f, 1.0f); }},
        {"a small hole among quarters", [&] { hole(3.9f, 2.4f, 0.3f); }},
        {"a corner", [&] { hole(0, 0, 1.2f); }},
        {"the last column", [&] { column(9.5f); }},
        {"the column before it", [&] { column(9.0f); }},
        {"a ledge far out", [&] { wall.Add({{30, 20, 0}, {2, 0.5f, 2}, Quaternion::identity}); }},
        {"the top edge", [&] { hole(6, 5.9f, 1.1f); }},
        {"a large hole", [&] { hole(5, 3, 1.8f); }},
        {"the ledge gone", [&] {
             for (uint32_t slot = 0; slot < wall.parts.size(); ++slot)
                 if (wall.parts[slot].center.x > 20) wall.Remove(slot);
         }},
        {"a column, and a small hole far from it", [&] {
             column(8.5f);
             hole(2.1f, 4.4f, 0.3f);
         }},
        {"holes all over", [&] {
             for (int k = 0; k < 6; ++k) hole(1.0f + 1.5f * float(k), k % 2 ? 1.2f : 4.6f, 0.5f);
         }},
    };
    Bounds where;
    where.SetMinMax({-1, -1, -0.5f}, {11, 7, 0.5f});
    const uint32_t updatedMask = 1u << kUpdatedLayer, freshMask = 1u << kFreshLayer;
    Transform* frame = updated->transform();
    const Vector3 across = frame->TransformDirection(Vector3::forward);
    for (const auto& h : hits) {
        SCOPED_TRACE(h.name);
        h.edit();
        Take(wall.HandOver());
        ExpectSameAsFresh(where);
        // Straight through the wall on a grid finer than the quarters, past its edges.
        for (float y = -0.6f; y < 6.6f; y += 0.2f)
            for (float x = -0.6f; x < 10.6f; x += 0.2f) {
                const Vector3 origin = frame->TransformPoint(Vector3(x + 0.01f, y + 0.03f, -3));
                RaycastHit a, b;
                const bool hitA = Physics::Raycast(origin, across, a, 6.0f, updatedMask);
                const bool hitB = Physics::Raycast(origin, across, b, 6.0f, freshMask);
                ASSERT_EQ(hitA, hitB) << "ray at x " << x << ", y " << y;
                if (hitA) {
                    ASSERT_EQ(a.partIndex, b.partIndex) << "ray at x " << x << ", y " << y;
                }
            }
        if (HasFailure()) return;
    }
}

// Parts of one size share one Bullet box. Sizes that nobody uses any more are let go once many pile up; a box
// still used by a kept part must stay exactly as it was, also when new boxes take the memory of freed ones.
TEST_F(StructureColliderTwinTest, KeptPartsKeepTheirSizeWhileUnusedSizesAreLetGo) {
    auto distinct = [](int round, int count) {
        std::vector<BoxPart> out;
        for (int k = 0; k < count; ++k)
            out.push_back(Plate(float(k % 20), 12.0f + 6.0f * float(round) + float(k / 20),
                                0.3f + 0.0011f * float(k) + 0.0003f * float(round)));
        return out;
    };
    std::vector<BoxPart> parts;
    for (int k = 0; k < 200; ++k) parts.push_back(Plate(float(k % 20), float(k / 20), 0.3f));
    std::vector<BoxPart> last = distinct(0, 100);
    parts.insert(parts.end(), last.begin(), last.end());
    Take(parts);
    Bounds where;
    where.SetMinMax({-1, -1, -1}, {21, 12, 1});
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The last round's sizes go but for two of them; eighty new ones come.
        std::erase_if(parts, [&](const BoxPart& p) {
            for (size_t k = 2; k < last.size(); ++k)
                if (p.center == last[k].center && p.halfExtents == last[k].halfExtents) return true;
            return false;
        });
        last = distinct(round, 80);
        parts.insert(parts.end(), last.begin(), last.end());
        Take(parts);
        Transform* frame = updated->transform();
        const Vector3 across = frame->TransformDirection(Vector3::forward), down = frame->TransformDirection(Vector3::down);
        for (size_t k = 0; k < parts.size(); ++k) {
            const Vector3 centre = frame->TransformPoint(parts[k].center);
            RaycastHit front, top;
            ASSERT_TRUE(Physics::Raycast(centre - across * 5, across, front, 10.0f, 1u << kUpdatedLayer));
            EXPECT_EQ(front.partIndex, int(k));
            EXPECT_NEAR(front.distance, 5 - parts[k].halfExtents.z, 1e-4f) << "part " << k;
            ASSERT_TRUE(Physics::Raycast(centre - down * 0.5f, down, top, 0.5f, 1u << kUpdatedLayer));
            EXPECT_NEAR(top.distance, 0.5f - parts[k].halfExtents.y, 1e-4f) << "part " << k;
        }
        where.Encapsulate(Vector3(21, 12.0f + 6.0f * float(round + 1), 1));
        ExpectSameAsFresh(where);
    }
}

}  // namespace

namespace {
TEST_F(StructureColliderTest, ASphereFindsAStructureExactlyWhenItTouchesOneOfItsBoxes) {
    // A scattered, turned structure: spheres near it are judged against each box's nearest point. The margin a
    // Bullet box carries grows each box a little, so only spheres clear of that are asked.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> spread(-4, 4), size(0.1f, 0.6f), angle(0, 360);
    auto mesh = std::make_shared<CollisionMesh>();
    for (int i = 0; i < 300; ++i)
        mesh->boxParts.push_back({Vector3(spread(rng), spread(rng) * 0.5f, spread(rng)),
                                  Vector3(size(rng), size(rng), size(rng)) * 0.5f,
                                  Quaternion::Euler(angle(rng), angle(rng), angle(rng))});
    mesh->RecalculateBounds();
    SceneObject* root = CreateObject("structure");
    root->transform()->SetPositionAndRotation(Vector3(3, 1, -2), Quaternion::Euler(0, 30, 0));
    root->AddComponent<MeshCollider>()->SetMesh(mesh);
    env.Frame();
    int touching = 0, clear = 0;
    for (int probe = 0; probe < 400; ++probe) {
        const Vector3 local(spread(rng) * 1.4f, spread(rng), spread(rng) * 1.4f);
        const float radius = size(rng);
        float nearest = std::numeric_limits<float>::infinity();
        for (const BoxPart& b : mesh->boxParts) {
            const Vector3 p = Quaternion::Inverse(b.rotation) * (local - b.center);
            const Vector3 q(std::clamp(p.x, -b.halfExtents.x, b.halfExtents.x),
                            std::clamp(p.y, -b.halfExtents.y, b.halfExtents.y),
                            std::clamp(p.z, -b.halfExtents.z, b.halfExtents.z));
            nearest = std::min(nearest, Vector3::Distance(p, q));
        }
        if (std::fabs(nearest - radius) < 0.02f) continue;  // within the boxes' margin of the answer
        const bool touches = nearest < radius;
        (touches ? touching : clear)++;
        EXPECT_EQ(Physics::OverlapSphere(root->transform()->TransformPoint(local), radius).size(), touches ? 1u : 0u)
            << "probe " << probe << " at " << nearest << " m from the nearest box, radius " << radius;
    }
    EXPECT_GT(touching, 40);
    EXPECT_GT(clear, 40);
}
}  // namespace
