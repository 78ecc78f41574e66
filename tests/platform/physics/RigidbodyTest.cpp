/*
 * Checks rigid body behaviour through the engine: motion, forces, contact and trigger reports,
 * compound bodies and ignored layers. The fixture builds a floor and balls from scene objects, and
 * each test then steps physics and reads back transforms, velocities or what the listeners saw.
 * The listeners sit on the same objects as the colliders, so a test learns about a contact through
 * the callbacks that game code would get. Expected values rest on a fixed step of 0.02 s, on
 * gravity unless a test sets it to zero, and on balls of radius 0.5.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CollisionListener.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Behaviour.h"
#include "support/EngineFixture.h"

namespace {
class ContactRecorder final : public Behaviour, public CollisionListener {
public:
    // Reports are stored by value so that a test can inspect them after the step that delivered
    // them.
    std::vector<Collision> enters;
    int stays = 0, exits = 0, triggerEnters = 0, triggerExits = 0;
    Vector3 velocityAtEnter;
    bool restoreVelocity = false;
    Vector3 restoreTo;
    // The velocity is read before it is restored, so velocityAtEnter shows what the body had on
    // entering the callback. A later contact overwrites it. On an object without a Rigidbody, such
    // as the ground, only the report is kept.
    void OnCollisionEnter(const Collision& c) override {
        enters.push_back(c);
        if (auto* rb = GetComponent<Rigidbody>()) {
            velocityAtEnter = rb->velocity();
            if (restoreVelocity) rb->SetVelocity(restoreTo);
        }
    }
    void OnCollisionStay(const Collision&) override { ++stays; }
    void OnCollisionExit(const Collision&) override { ++exits; }
    void OnTriggerEnter(Collider&) override { ++triggerEnters; }
    void OnTriggerExit(Collider&) override { ++triggerExits; }
};

// Fails in the first collision and on leaving a trigger, as faulty game code would.
class FailingListener final : public Behaviour, public CollisionListener {
public:
    void OnCollisionEnter(const Collision&) override { throw std::runtime_error("no landing"); }
    void OnTriggerExit(Collider&) override { throw std::runtime_error("no way out"); }
};

// Slides its kinematic body along x at 2 m/s, one physics step at a time.
class Pusher final : public Behaviour {
public:
    void FixedUpdate() override {
        auto* rb = GetComponent<Rigidbody>();
        // One step moves the body 2 * 0.02 = 0.04 m. The target is built from the current
        // position, so this must run once per physics step to give 2 m/s.
        rb->MovePosition(transform()->position() + Vector3(2, 0, 0) * Time::fixedDeltaTime);
    }
};

class RigidbodyTest : public EngineTest {
protected:
    // The numbers in the tests are worked out for this step, for example 10 * 0.02 / 2 for a
    // force; another length would break them.
    void SetUp() override { Time::fixedDeltaTime = 0.02f; }
    SceneObject* Ground() {
        SceneObject* g = CreateObject("ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        // One metre thick and centred at y = -0.5, so the top face lies at y = 0 and heights in
        // the tests read as heights above the ground.
        g->AddComponent<BoxCollider>()->size = {100, 1, 100};
        return g;
    }
    // Makes a body with a sphere collider of default size. Its radius is 0.5, which is why a
    // resting ball is expected at y = 0.5.
    Rigidbody* Ball(const Vector3& pos, float mass = 1, const char* name = "ball") {
        SceneObject* o = CreateObject(name);
        o->transform()->SetPosition(pos);
        o->AddComponent<SphereCollider>();
        auto* rb = o->AddComponent<Rigidbody>();
        rb->mass = mass;
        return rb;
    }
};

TEST_F(RigidbodyTest, FallsUnderGravityAndRestsOnTheGround) {
    Ground();
    Rigidbody* rb = Ball({0, 5, 0});
    engine().StepPhysicsOnly();
    // One step of gravity gives -9.81 * 0.02 = -0.196 m/s.
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.02f, 1e-3f);
    EXPECT_LT(rb->transform()->position().y, 5.0f);
    env.RunFor(3.0f);
    EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.02f);

    // Without gravity nothing moves the body after the jump, so it must still be at 3 half a
    // second later.
    rb->useGravity = false;
    rb->transform()->SetPosition({0, 3, 0});  // moved by code: the body follows
    env.RunFor(0.5f);
    EXPECT_NEAR(rb->transform()->position().y, 3.0f, 1e-3f);
}

TEST_F(RigidbodyTest, ASleepingBodyFallsWhenTheGroundUnderItGoes) {
    SceneObject* ground = Ground();
    Rigidbody* rb = Ball({0, 0.5f, 0});
    env.RunFor(4.0f);
    // The test proves nothing about waking unless the ball really slept first, so it stops here
    // otherwise.
    ASSERT_TRUE(rb->IsSleeping());
    Destroy(ground);
    env.RunFor(0.5f);
    // Free fall for 0.5 s covers about 1.2 m, taking the ball from 0.5 to about -0.7, well past
    // where the ground held it.
    EXPECT_LT(rb->transform()->position().y, -0.5f);
}

TEST_F(RigidbodyTest, ForceModesChangeVelocityAsDocumented) {
    // With mass 2 the modes give four different answers: 0.1, 0.2, 5 and 10 m/s. Force and Impulse
    // divide by the mass, the other two ignore it; Force and Acceleration are also scaled by the
    // step.
    struct Case {
        ForceMode mode;
        float mass;
        float expectedDv;  // after one 0.02 s step, for a push of 10 along x
    } cases[] = {{ForceMode::Force, 2, 10 * 0.02f / 2}, {ForceMode::Acceleration, 2, 10 * 0.02f},
                 {ForceMode::Impulse, 2, 10.0f / 2},    {ForceMode::VelocityChange, 2, 10.0f}};
    Physics::SetGravity(Vector3::zero);
    for (const Case& c : cases) {
        Rigidbody* rb = Ball({0, 0, 0}, c.mass);
        rb->AddForce({10, 0, 0}, c.mode);
        if (c.mode == ForceMode::Impulse || c.mode == ForceMode::VelocityChange) {
            EXPECT_NEAR(rb->velocity().x, c.expectedDv, 1e-4f) << "instant modes show at once";
        }
        engine().StepPhysicsOnly();
        EXPECT_NEAR(rb->velocity().x, c.expectedDv, 1e-4f) << int(c.mode);
        // The next case puts its ball at the origin too, so this one has to go.
        Destroy(rb->gameObject());
    }
    // Off-centre pushes also turn the body.
    Rigidbody* rb = Ball({0, 0, 0});
    // The push has a lever arm of 0.5 m about the centre, so it adds spin around y, yet the full 1
    // m/s of linear velocity remains as if it had gone through the centre.
    rb->AddForceAtPosition({0, 0, 1}, {0.5f, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-4f);
    EXPECT_GT(rb->angularVelocity().magnitude(), 0.1f);
    Rigidbody* kinematic = Ball({5, 0, 0});
    kinematic->isKinematic = true;
    kinematic->AddForce({10, 0, 0}, ForceMode::Impulse);
    engine().StepPhysicsOnly();
    EXPECT_EQ(kinematic->velocity(), Vector3::zero);
    EXPECT_EQ(kinematic->transform()->position(), Vector3(5, 0, 0));
}

TEST_F(RigidbodyTest, ExplosionForceFallsOffToZeroAtTheRadius) {
    Physics::SetGravity(Vector3::zero);
    // Balls whose nearest point lies 0, 2.5, 5 and 7.5 metres from the centre, radius 10.
    std::vector<Rigidbody*> balls;
    for (float d : {0.5f, 3.0f, 5.5f, 8.0f, 10.5f}) balls.push_back(Ball({d, 0, 0}));
    // No step runs between the pushes and the checks, so the balls keep their distances and cannot
    // hit each other.
    for (auto* rb : balls) rb->AddExplosionForce(100, Vector3::zero, 10, 0, ForceMode::Impulse);
    // Linear falloff from the nearest point: the ball at 3.0 is 2.5 m away and gets 100 * (1 - 2.5
    // / 10) = 75. Mass 1 makes impulse and velocity equal.
    const float expected[] = {100, 75, 50, 25, 0};
    for (size_t i = 0; i < balls.size(); ++i) {
        EXPECT_NEAR(balls[i]->velocity().x, expected[i], 0.5f) << i;
        EXPECT_NEAR(balls[i]->velocity().y, 0, 1e-3f);
    }
}

TEST_F(RigidbodyTest, KinematicSwitchAndCentreOfMass) {
    Ground();
    Rigidbody* rb = Ball({0, 4, 0});
    rb->SetKinematic(true);
    env.RunFor(0.5f);
    EXPECT_NEAR(rb->transform()->position().y, 4.0f, 1e-4f) << "a kinematic body does not fall";
    rb->isKinematic = false;  // a plain field edit is seen by the next step
    rb->AddForce({0, 0, 0}, ForceMode::Impulse);
    env.RunFor(0.5f);
    // Half a second of fall from 4 covers about 1.2 m, which ends near 2.8.
    EXPECT_LT(rb->transform()->position().y, 3.0f);

    // A box pushed at its centre of mass moves without turning; the centre can be moved.
    Physics::SetGravity(Vector3::zero);
    SceneObject* o = CreateObject("bar");
    o->AddComponent<BoxCollider>()->size = {4, 1, 1};
    auto* bar = o->AddComponent<Rigidbody>();
    // The bar stands at the origin unturned, so this local point is also the world point (1, 0,
    // 0). A push there has no lever arm, while the later push at the origin has one of 1 m.
    bar->SetCenterOfMass({1, 0, 0});
    EXPECT_EQ(bar->worldCenterOfMass(), Vector3(1, 0, 0));
    bar->AddForceAtPosition({0, 0, 1}, {1, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(bar->angularVelocity().magnitude(), 0, 1e-4f);
    bar->AddForceAtPosition({0, 0, 1}, {0, 0, 0}, ForceMode::Impulse);
    EXPECT_GT(bar->angularVelocity().magnitude(), 0.01f);
}

TEST_F(RigidbodyTest, ContactReportsCarryTheOtherColliderPointsAndRelativeVelocity) {
    SceneObject* ground = Ground();
    Rigidbody* rb = Ball({0, 2, 0});
    auto* rec = rb->gameObject()->AddComponent<ContactRecorder>();
    auto* groundRec = ground->AddComponent<ContactRecorder>();
    rb->SetVelocity({0, -5, 0});
    env.RunFor(0.6f);
    ASSERT_EQ(rec->enters.size(), 1u);
    // This refers into the recorder's vector, so it must not be used after further steps that
    // could add a report and move the elements.
    const Collision& c = rec->enters[0];
    EXPECT_EQ(c.collider, ground->GetComponent<Collider>());
    // The ground has a collider but no Rigidbody, so the report carries none.
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.thisCollider, rb->GetComponent<Collider>());
    ASSERT_GE(c.contactCount(), 1);
    EXPECT_NEAR(c.GetContact(0).point.y, 0, 0.05f);
    EXPECT_NEAR(c.GetContact(0).normal.y, 1, 1e-3f) << "points from the ground towards the ball";
    // Relative velocity is the other side's minus one's own: 0 - (-7.4) is about 7.4 here, since
    // gravity adds to the initial 5 over the 1.5 m drop. The ground's report has the opposite
    // sign.
    EXPECT_GT(c.relativeVelocity.y, 5.0f) << "the speed before the contact, not after";
    EXPECT_GT(c.relativeVelocity.sqrMagnitude(), 25.0f);
    EXPECT_GT(rec->stays, 0);
    // The static ground hears of it too, from its side.
    ASSERT_EQ(groundRec->enters.size(), 1u);
    EXPECT_EQ(groundRec->enters[0].collider, rb->GetComponent<Collider>());
    EXPECT_NEAR(groundRec->enters[0].GetContact(0).normal.y, -1, 1e-3f);
    EXPECT_LT(groundRec->enters[0].relativeVelocity.y, -5.0f);

    rb->SetVelocity({0, 8, 0});
    // At 8 m/s upwards the ball is airborne for about 1.6 s, so it cannot land again within this
    // run and the exit count stays at one.
    env.RunFor(0.3f);
    EXPECT_EQ(rec->exits, 1);
}

TEST_F(RigidbodyTest, VelocitySetInAContactReportHolds) {
    // A ramming body restores its speed when it touches a wall; the wall does not slow it.
    Physics::SetGravity(Vector3::zero);
    SceneObject* wall = CreateObject("wall");
    wall->transform()->SetPosition({0, 0, 3});
    wall->AddComponent<BoxCollider>()->size = {4, 4, 0.2f};
    Rigidbody* rb = Ball({0, 0, 0});
    auto* rec = rb->gameObject()->AddComponent<ContactRecorder>();
    rec->restoreVelocity = true;
    rec->restoreTo = {0, 0, 4};
    rb->SetVelocity({0, 0, 4});
    // The ball's front has 2.4 m to go to the wall's face at z = 2.9, about 30 steps at 4 m/s; 60
    // is only a limit. Stopping at the first contact lets the velocity check see the value the
    // callback set, before another step can alter it.
    for (int i = 0; i < 60 && rec->enters.empty(); ++i) engine().StepPhysicsOnly();
    ASSERT_EQ(rec->enters.size(), 1u);
    EXPECT_NEAR(rec->enters[0].relativeVelocity.z, -4, 0.05f);
    EXPECT_LT(rec->velocityAtEnter.z, 3.9f) << "the solver slowed it in the step of the contact";
    EXPECT_NEAR(rb->velocity().z, 4, 1e-4f);
}

TEST_F(RigidbodyTest, AMovingKinematicBodyPushesAndReportsItsSpeed) {
    Ground();
    SceneObject* ram = CreateObject("ram");
    ram->transform()->SetPosition({-2, 0.5f, 0});
    ram->AddComponent<BoxCollider>();
    ram->AddComponent<Rigidbody>()->isKinematic = true;
    ram->AddComponent<Pusher>();
    SceneObject* crate = CreateObject("crate");
    crate->transform()->SetPosition({0, 0.5f, 0});
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<Rigidbody>();
    auto* rec = crate->AddComponent<ContactRecorder>();
    env.RunFor(2.0f);
    EXPECT_GT(crate->transform()->position().x, 1.5f) << "pushed ahead of the ram";
    EXPECT_NEAR(ram->transform()->position().x, 2, 0.05f);
    ASSERT_FALSE(rec->enters.empty());
    bool rammed = false;
    // The crate also touches the ground, so the ram's report has to be picked out by its object.
    // If the ram touched more than once, the last report decides.
    for (auto& c : rec->enters)
        if (c.collider->gameObject() == ram) rammed = std::fabs(c.relativeVelocity.x - 2) < 0.3f;
    EXPECT_TRUE(rammed) << "the ram's speed comes from its movement";
}

TEST_F(RigidbodyTest, TriggersReportWithoutPushing) {
    Physics::SetGravity(Vector3::zero);
    SceneObject* zone = CreateObject("zone");
    zone->transform()->SetPosition({0, 0, 2});
    auto* box = zone->AddComponent<BoxCollider>();
    box->isTrigger = true;
    // The zone spans z from 1.5 to 2.5. The ball touches it while its centre is between 1 and 3,
    // from about 0.2 s to 0.6 s at 5 m/s, so the run covers both entering and leaving.
    box->size = {2, 2, 1};
    auto* zoneRec = zone->AddComponent<ContactRecorder>();
    Rigidbody* rb = Ball({0, 0, 0});
    auto* rec = rb->gameObject()->AddComponent<ContactRecorder>();
    rb->SetVelocity({0, 0, 5});
    env.RunFor(1.2f);
    EXPECT_EQ(rec->triggerEnters, 1);
    EXPECT_EQ(rec->triggerExits, 1);
    EXPECT_EQ(zoneRec->triggerEnters, 1);
    EXPECT_TRUE(rec->enters.empty());
    EXPECT_NEAR(rb->velocity().z, 5, 1e-3f);
}

TEST_F(RigidbodyTest, ChildCollidersJoinTheBodyAndLayersCanIgnoreEachOther) {
    Ground();
    SceneObject* root = CreateObject("dumbbell");
    root->transform()->SetPosition({0, 3, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    // The spheres join a body that already exists on the parent. Placed evenly at -1 and 1, they
    // leave the centre of mass at x = 0.
    for (float x : {-1.0f, 1.0f}) {
        SceneObject* end = CreateObject("end", root->transform());
        end->transform()->SetLocalPosition({x, 0, 0});
        end->AddComponent<SphereCollider>();
    }
    EXPECT_NEAR(rb->centerOfMass().x, 0, 1e-4f);
    env.RunFor(2.0f);
    EXPECT_NEAR(root->transform()->position().y, 0.5f, 0.03f) << "rests on both child spheres";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 5, 0}, Vector3::down, hit, 10.0f));
    // The ray strikes a child's collider, but the body it reports is the one on the root.
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_EQ(hit.collider->gameObject()->transform()->parent(), root->transform());

    int player = Layers::NameToLayer("Player");
    Physics::IgnoreLayerCollision(0, player, true);
    // Asked with the layers the other way round, because the setting holds for the pair whatever
    // the order.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(player, 0));
    Rigidbody* ghost = Ball({5, 2, 0});
    // The layer changes after collider and body were added, so physics has to take it up before
    // the ball reaches the ground.
    ghost->gameObject()->layer = player;
    env.RunFor(1.0f);
    EXPECT_LT(ghost->transform()->position().y, -0.5f) << "falls through the ground it ignores";
}
TEST_F(RigidbodyTest, AFailingContactCallbackIsLoggedByItsNameAndTheOthersStillHear) {
    Ground();
    Rigidbody* rb = Ball({0, 2, 0});
    // This listener throws on the same landing the recorder counts, so the recorder hears of it
    // only if the exception is caught for each listener on its own.
    rb->gameObject()->AddComponent<FailingListener>();
    auto* rec = rb->gameObject()->AddComponent<ContactRecorder>();
    env.RunFor(1.5f);
    EXPECT_EQ(log().Count("OnCollisionEnter failed: no landing"), 1u);
    EXPECT_EQ(rec->enters.size(), 1u) << "the other listener on the object still hears the landing";

    Physics::SetGravity(Vector3::zero);
    SceneObject* zone = CreateObject("zone");
    // Ten metres to the side, clear of the ball that has landed. The flier starts 2 m before the
    // zone's centre and has passed through it after about 0.6 s.
    zone->transform()->SetPosition({10, 2, 2});
    auto* box = zone->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 1};
    Rigidbody* flier = Ball({10, 2, 0}, 1, "flier");
    flier->gameObject()->AddComponent<FailingListener>();
    auto* flierRec = flier->gameObject()->AddComponent<ContactRecorder>();
    flier->SetVelocity({0, 0, 5});
    env.RunFor(1.2f);
    EXPECT_EQ(log().Count("OnTriggerExit failed: no way out"), 1u);
    EXPECT_EQ(flierRec->triggerExits, 1);
    EXPECT_EQ(log().Count("Contact report failed"), 0u) << "the log says which callback failed";
}
}  // namespace
