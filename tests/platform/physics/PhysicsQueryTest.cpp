/*
 * Places simple shapes in a scene and checks what rays and overlap probes report about them: hit
 * point, normal, distance, order, filtering by layer and trigger, and the refusal of bad numbers.
 * The two table tests create one shape per case and destroy it before the next, so they also need
 * destroyed colliders to vanish at once. Most tests run no frame at all, so the queries themselves
 * have to notice moved, rescaled or disabled objects. Expected values come from simple geometry,
 * with many probes set just inside or just outside a surface.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "support/EngineFixture.h"

namespace {
class PhysicsQueryTest : public EngineTest {
protected:
    // The collider size and the object's scale multiply. With the defaults this is a unit cube,
    // whose faces lie 0.5 from pos; the distances in the tests build on that.
    SceneObject* Box(const Vector3& pos, const Vector3& size = Vector3::one, const Quaternion& rot = Quaternion::identity,
                     const Vector3& scale = Vector3::one) {
        SceneObject* o = CreateObject("box");
        o->transform()->SetPositionAndRotation(pos, rot);
        o->transform()->SetLocalScale(scale);
        o->AddComponent<BoxCollider>()->size = size;
        return o;
    }
};

// point and normal are read only when hits is true, so a miss can leave them empty. The angles in
// euler are in degrees.
struct RayCase {
    const char* name;
    int shape;  // 0 box, 1 sphere, 2 capsule
    Vector3 position;
    Vector3 euler;
    Vector3 scale;
    Vector3 origin;
    Vector3 direction;
    bool hits;
    Vector3 point;
    Vector3 normal;
};

TEST_F(PhysicsQueryTest, RaysHitRotatedAndScaledShapesWhereTheyAre) {
    const float s2 = std::sqrt(2.0f);
    // The shapes keep their default sizes: a unit box, a sphere of radius 0.5, and a capsule 2
    // tall with radius 0.5. The box turned by 45 degrees has its nearest edge at z = 5 - 0.707.
    // The ray runs 0.1 beside that edge, because on the edge itself the normal could be that of
    // either face, and so it hits 0.1 deeper, at about 4.393. The sphere scaled by 3 on one axis
    // grows to radius 1.5 all round, which puts its front at 3.5.
    const RayCase cases[] = {
        {"box front face", 0, {0, 0, 5}, {}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, true, {0, 0, 4.5f}, {0, 0, -1}},
        {"box scaled along z", 0, {0, 0, 5}, {}, {1, 1, 4}, {0, 0, 0}, {0, 0, 1}, true, {0, 0, 3}, {0, 0, -1}},
        {"box turned 45 degrees", 0, {0, 0, 5}, {0, 45, 0}, {1, 1, 1}, {-0.1f, 0, 0}, {0, 0, 1}, true,
         {-0.1f, 0, 5.1f - s2 / 2}, {-s2 / 2, 0, -s2 / 2}},
        {"box from above", 0, {2, 0, 0}, {}, {2, 2, 2}, {2, 10, 0}, {0, -1, 0}, true, {2, 1, 0}, {0, 1, 0}},
        {"ray passes beside the box", 0, {0, 0, 5}, {}, {1, 1, 1}, {0.6f, 0, 0}, {0, 0, 1}, false, {}, {}},
        {"sphere", 1, {0, 0, 5}, {}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, true, {0, 0, 4.5f}, {0, 0, -1}},
        {"sphere scaled takes the largest axis", 1, {0, 0, 5}, {}, {1, 3, 1}, {0, 0, 0}, {0, 0, 1}, true, {0, 0, 3.5f},
         {0, 0, -1}},
        {"upright capsule top cap", 2, {0, 0, 0}, {}, {1, 1, 1}, {0, 10, 0}, {0, -1, 0}, true, {0, 1, 0}, {0, 1, 0}},
        {"upright capsule side", 2, {0, 0, 0}, {}, {1, 1, 1}, {-5, 0.4f, 0}, {1, 0, 0}, true, {-0.5f, 0.4f, 0}, {-1, 0, 0}},
        {"capsule lying along x", 2, {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {-10, 0, 0}, {1, 0, 0}, true, {-1, 0, 0}, {-1, 0, 0}},
        {"capsule scaled in height", 2, {0, 0, 0}, {}, {1, 2, 1}, {0, 10, 0}, {0, -1, 0}, true, {0, 2, 0}, {0, 1, 0}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* o = CreateObject(c.name);
        o->transform()->SetPositionAndRotation(c.position, Quaternion::Euler(c.euler));
        o->transform()->SetLocalScale(c.scale);
        if (c.shape == 0) o->AddComponent<BoxCollider>();
        if (c.shape == 1) o->AddComponent<SphereCollider>();
        if (c.shape == 2) o->AddComponent<CapsuleCollider>();
        RaycastHit hit;
        bool got = Physics::Raycast(c.origin, c.direction, hit, 100.0f);
        // Stops on a wrong answer, since the hit is worth comparing only when both sides agree
        // that there is one.
        ASSERT_EQ(got, c.hits);
        if (got) {
            EXPECT_NEAR(hit.point.x, c.point.x, 2e-3f);
            EXPECT_NEAR(hit.point.y, c.point.y, 2e-3f);
            EXPECT_NEAR(hit.point.z, c.point.z, 2e-3f);
            // Normals get ten times the tolerance of points.
            EXPECT_NEAR(hit.normal.x, c.normal.x, 2e-2f);
            EXPECT_NEAR(hit.normal.y, c.normal.y, 2e-2f);
            EXPECT_NEAR(hit.normal.z, c.normal.z, 2e-2f);
            // Holds as a distance because the directions in the table are of unit length or, for a
            // longer one, because distance is measured in metres.
            EXPECT_NEAR(hit.distance, Vector3::Distance(c.origin, c.point), 2e-3f);
            EXPECT_EQ(hit.collider, o->GetComponent<Collider>());
        }
        // Without this the shape would stand in the way of the next case's ray.
        Destroy(o);
    }
}

// The shape stands at the origin; only its turn and scale vary.
struct OverlapCase {
    const char* name;
    int shape;  // 0 box, 1 sphere, 2 capsule
    Vector3 euler;
    Vector3 scale;
    Vector3 probe;  // centre of a 0.1 m probe sphere
    bool touches;
};

TEST_F(PhysicsQueryTest, OverlapsSeeRotatedAndScaledShapes) {
    // Probes sit close to the surface on either side. A box scaled to 4 ends at x = 2: a 0.1 probe
    // at 1.9 touches it, while one at 2.2 reaches back only to 2.1. The sphere of radius 1 is
    // touched from 1.05 (down to 0.95) but not from 1.2 (down to 1.1).
    const OverlapCase cases[] = {
        {"box long along x after scale", 0, {}, {4, 1, 1}, {1.9f, 0, 0}, true},
        {"box beyond its scaled end", 0, {}, {4, 1, 1}, {2.2f, 0, 0}, false},
        {"box turned to lie along z", 0, {0, 90, 0}, {4, 1, 1}, {0, 0, 1.9f}, true},
        {"turned box no longer along x", 0, {0, 90, 0}, {4, 1, 1}, {1.9f, 0, 0}, false},
        {"sphere scaled to radius 1", 1, {}, {2, 2, 2}, {0, 1.05f, 0}, true},
        {"outside the scaled sphere", 1, {}, {2, 2, 2}, {0, 1.2f, 0}, false},
        {"capsule end", 2, {}, {1, 1, 1}, {0, 1.05f, 0}, true},
        {"capsule rolled onto x", 2, {0, 0, 90}, {1, 1, 1}, {1.05f, 0, 0}, true},
        {"rolled capsule is low", 2, {0, 0, 90}, {1, 1, 1}, {0, 0.7f, 0}, false},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* o = CreateObject(c.name);
        o->transform()->SetPositionAndRotation({0, 0, 0}, Quaternion::Euler(c.euler));
        o->transform()->SetLocalScale(c.scale);
        if (c.shape == 0) o->AddComponent<BoxCollider>();
        if (c.shape == 1) o->AddComponent<SphereCollider>();
        if (c.shape == 2) o->AddComponent<CapsuleCollider>();
        EXPECT_EQ(Physics::OverlapSphere(c.probe, 0.1f).size(), c.touches ? 1u : 0u);
        // Repeats the check with a capsule 2 long between its end centres, laid at right angles to
        // the line from the shape to the probe. It passes the shape at the same distance as the
        // sphere did, so both probes must agree.
        Vector3 side = Vector3::Cross(c.probe.normalized(), Vector3::up).normalized();
        // A probe straight above the origin is parallel to up, which makes the cross product zero.
        // Any level direction will do then; a zero side would shrink the capsule to a sphere.
        if (side == Vector3::zero) side = Vector3::right;
        EXPECT_EQ(Physics::OverlapCapsule(c.probe - side, c.probe + side, 0.1f).size(), c.touches ? 1u : 0u);
        Destroy(o);
    }
}

TEST_F(PhysicsQueryTest, MaximumDistanceAndRaysStartingInside) {
    Box({0, 0, 5});
    // The front face is at 5 - 0.5 = 4.5, so the two limits fall 0.1 short of it and 0.1 past it.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.4f));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.6f));
    // A ray from inside a collider does not report it.
    EXPECT_FALSE(Physics::Raycast({0, 0, 5}, {0, 0, 1}, 10.0f));
    // A direction need not be unit length.
    RaycastHit hit;
    // If the length of 7 were not divided out, the distance would come back as 4.5 / 7, about
    // 0.64.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 7}, hit, 10.0f));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST_F(PhysicsQueryTest, RaycastAllIsOrderedByDistanceThenCreation) {
    // The farthest box is created first, so results merely in creation order would fail.
    Box({0, 0, 9});
    SceneObject* near = Box({0, 0, 3});
    // Two boxes with the same front face: the one created first comes first.
    SceneObject* twinA = Box({0, 0.2f, 6});
    // Shifted 0.2 up and 0.2 down, both boxes still cover y = 0, and the ray meets both at z =
    // 5.5.
    SceneObject* twinB = Box({0, -0.2f, 6});
    auto hits = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 100.0f);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].collider->gameObject(), near);
    EXPECT_EQ(hits[1].collider->gameObject(), twinA);
    EXPECT_EQ(hits[2].collider->gameObject(), twinB);
    EXPECT_NEAR(hits[3].distance, 8.5f, 1e-3f);
    RaycastHit first;
    // Starts beyond the near box, which ends at 3.5. The single-hit query has to settle the tie in
    // the same way as the full list.
    ASSERT_TRUE(Physics::Raycast({0, 0, 4}, {0, 0, 1}, first, 100.0f));
    EXPECT_EQ(first.collider->gameObject(), twinA);
}

TEST_F(PhysicsQueryTest, LayerMasksAndTriggers) {
    SceneObject* player = Box({0, 0, 3});
    player->layer = Layers::NameToLayer("Player");
    SceneObject* wall = Box({0, 0, 6});
    SceneObject* trigger = Box({0, 0, 1.5f});
    trigger->GetComponent<BoxCollider>()->isTrigger = true;
    // Along the ray the front faces now come at 1.0 (trigger), 2.1 (ignored), 2.5 (player) and 5.5
    // (wall). Each query below passes over the nearer ones for a different reason.
    SceneObject* ignored = Box({0, 0, 2.2f}, {1, 1, 0.2f});
    ignored->layer = Layers::NameToLayer("Ignore Raycast");

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, Layers::DefaultRaycastLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject(), player);
    // Inverting the mask lets in every other layer, including the one the ignored box is on. The
    // ray below therefore also needs DefaultRaycastLayers to get past that box.
    uint32_t notPlayers = ~Layers::GetMask({"Player", "NetPlayer"});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, notPlayers & Layers::DefaultRaycastLayers, hit,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject(), wall);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f));
    EXPECT_EQ(hit.collider->gameObject(), trigger) << "queries see triggers by default";

    // Here the inverted mask is used alone, so the ignored box counts. The sphere reaches z = 6
    // and so touches the wall's face at 5.5. The wall comes first because it was created first,
    // although the other box is nearer.
    auto found = Physics::OverlapSphere({0, 0, 3}, 3.0f, notPlayers, QueryTriggerInteraction::Ignore);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->gameObject(), wall);
    EXPECT_EQ(found[1]->gameObject(), ignored);
}

TEST_F(PhysicsQueryTest, OverlapsFindTouchingShapesInCreationOrder) {
    // Created first but out of reach, so it must not turn up in the results at the origin.
    SceneObject* far = Box({10, 0, 0});
    SceneObject* b = Box({0, 0, 2});
    SceneObject* a = CreateObject("sphere");
    a->transform()->SetPosition({0, 0, -2.5f});
    a->AddComponent<SphereCollider>()->radius = 1;
    SceneObject* c = CreateObject("capsule");
    c->transform()->SetPosition({2.5f, 0, 0});
    c->AddComponent<CapsuleCollider>();

    // Reaches the two surfaces at 1.5 but not the capsule, whose side begins at x = 2.0.
    auto hits = Physics::OverlapSphere(Vector3::zero, 1.6f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]->gameObject(), b);
    EXPECT_EQ(hits[1]->gameObject(), a);
    EXPECT_TRUE(Physics::OverlapSphere(Vector3::zero, 1.4f).empty()) << "the box face and the sphere's surface are 1.5 away";
    // A capsule probe from (0,0,0) to (2,0,0) of radius 0.2 reaches the capsule standing at x = 2.5 (radius 0.5).
    auto capsule = Physics::OverlapCapsule({0, 0, 0}, {2, 0, 0}, 0.2f);
    ASSERT_EQ(capsule.size(), 1u);
    EXPECT_EQ(capsule[0]->gameObject(), c);
    // The rounded end reaches only 1.7 + 0.2 = 1.9, short of the capsule's side at 2.0.
    EXPECT_TRUE(Physics::OverlapCapsule({0, 0, 0}, {1.7f, 0, 0}, 0.2f).empty());
    // at() throws on an empty result, so a missing box fails the test instead of reading past the
    // end.
    EXPECT_EQ(Physics::OverlapSphere({10, 0, 0}, 0.1f).at(0)->gameObject(), far);
}

TEST_F(PhysicsQueryTest, CollidersFollowTheirObjectsAndLeaveAtOnce) {
    SceneObject* o = Box({0, 0, 5});
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f));
    // No frame runs anywhere in this test: each change has to reach the very next query.
    o->transform()->SetPosition({0, 10, 5});
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f)) << "moved transform is seen by the next query";
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, 0, 1}, 100.0f));
    o->transform()->SetLocalScale({1, 1, 3});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, 0, 1}, hit, 100.0f));
    // Scaled by 3, the box reaches 1.5 from its centre at z = 5, so its front is at 3.5. The new
    // scale is seen as promptly as the new position.
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);

    o->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 1}, 100.0f));
    o->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, 0, 1}, 100.0f));
    // Switches off the component alone while its object stays active; either switch has to hide
    // the collider.
    o->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 1}, 100.0f));
    o->GetComponent<BoxCollider>()->SetEnabled(true);
    Destroy(o);
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 1}, 100.0f)) << "destroyed colliders leave before the step ends";
    EXPECT_TRUE(Physics::OverlapSphere({0, 10, 5}, 2.0f).empty());
}

TEST_F(PhysicsQueryTest, BadInputIsRefused) {
    Box({0, 0, 5});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, 100.0f)) << "zero direction";
    // A zero direction is a plain miss and stays quiet. This must be checked before the calls
    // below, which do write the message.
    EXPECT_FALSE(log().Contains("non-finite"));
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, {0, 0, 1}, 100.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, inf, 1}, 100.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, nan));
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, {nan, 0, 1}).empty());
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 5}, nan).empty());
    EXPECT_TRUE(Physics::OverlapCapsule({0, 0, 5}, {inf, 0, 0}, 1).empty());
    // One message for each of the six refused calls above; the zero direction adds none.
    EXPECT_EQ(log().Count("non-finite"), 6u);
    RaycastHit far;
    // Infinity is accepted as a limit, though not as a position or direction.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, far, inf)) << "an infinite distance reaches the box";
    EXPECT_NEAR(far.distance, 4.5f, 1e-4f) << "exact also for the longest rays";

    SceneObject* o = CreateObject("bad");
    auto* box = o->AddComponent<BoxCollider>();
    box->SetSize({nan, 1, 1});
    // The setter drops the whole size, not just the bad component, and the default remains.
    EXPECT_EQ(box->size, Vector3::one);
    box->size = Vector3(inf, 1, 1);  // a direct edit is caught when the shape is built
    // Makes the world take in the edited box now. The ray after it shows that one refused shape
    // does not spoil queries for the others.
    Physics::SyncTransforms();
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f));
    EXPECT_TRUE(log().Contains("Collider refused"));
    auto* rb = o->AddComponent<Rigidbody>();
    rb->AddForce({nan, 0, 0});
    rb->SetVelocity({0, inf, 0});
    rb->AddExplosionForce(10, {nan, 0, 0}, 5);
    // Read before any frame runs, so gravity has not acted yet and only the refused calls could
    // have changed it.
    EXPECT_EQ(rb->velocity(), Vector3::zero);
    // Lets the body go through real steps, where a bad value that had been stored would spread to
    // the position.
    env.Frames(2);
    EXPECT_TRUE(IsFinite(o->transform()->position()));

    // Meshes filled in code with bad data are refused whole.
    SceneObject* meshObject = CreateObject("bad mesh");
    auto bad = std::make_shared<CollisionMesh>();
    bad->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Index 7 points past the three vertices. The ray below would go through the first triangle's
    // area, at (0.2, 0.2), if the mesh had been accepted.
    bad->indices = {0, 1, 7};
    meshObject->AddComponent<MeshCollider>()->SetMesh(bad);
    EXPECT_FALSE(Physics::Raycast({0.2f, 0.2f, -1}, {0, 0, 1}, 5.0f));
    EXPECT_TRUE(log().Contains("indices out of range"));
    // The eight indices make triangle 0 1 2, which is good, then 0 1 3, which uses the NaN vertex,
    // and a leftover pair. Unlike the mesh filled by hand, this one keeps its good part, and the
    // same ray now hits.
    auto clean = CollisionMesh::FromTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}}, {0, 1, 2, 0, 1, 3, 0, 1});
    EXPECT_EQ(clean->indices.size(), 3u) << "the triangle with a NaN corner and the partial one are dropped";
    meshObject->GetComponent<MeshCollider>()->SetMesh(clean);
    EXPECT_TRUE(Physics::Raycast({0.2f, 0.2f, -1}, {0, 0, 1}, 5.0f));
    Destroy(meshObject);

    // A body or a static collider moved to a non-finite place stays where it was.
    o->transform()->SetPosition({0, nan, 0});
    // The body's transform is restored during the frame, so the check has to come after it.
    env.Frame();
    EXPECT_TRUE(IsFinite(o->transform()->position())) << "the body's transform is put back";
    SceneObject* wall = Box({0, 0, 20});
    wall->transform()->SetPosition({inf, 0, 0});
    RaycastHit hit;
    // The ray covers z = 15 to 25, where the wall stood before the move. Its collider must still
    // be found there.
    ASSERT_TRUE(Physics::Raycast({0, 0, 15}, {0, 0, 1}, hit, 10.0f));
    EXPECT_EQ(hit.collider->gameObject(), wall);
    EXPECT_TRUE(log().Contains("non-finite position"));
}
}  // namespace
