/*
 * Runs one scene on two threads at once and demands identical results, then checks how components
 * behave with a physics world that does not simulate. Each run builds its own engine, makes it
 * current, steps it and clears it again, because the static Physics calls carry no engine
 * argument.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/NullPhysicsWorld.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "support/EngineFixture.h"

namespace {
// A small pile of boxes dropped on the ground; returns the final positions and a ray's hit order.
struct PileResult {
    // Plain copies, so they stay valid after the engine that produced them is gone.
    std::vector<Vector3> positions;
    std::vector<std::string> rayOrder;
};

// Everything is built from scratch, clock included, so that two calls start from the same state.
// The engine is made current before its services and scene are set up.
PileResult RunPile() {
    Time::Reset();
    Engine engine;
    Engine::SetCurrent(&engine);
    engine.SetHeadless(true);
    engine.InstallServices();
    engine.Scenes().CreateEmptyScene("Pile");
    SceneObject* ground = engine.CreateObject("ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {20, 1, 20};
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 8; ++i) {
        SceneObject* o = engine.CreateObject("box" + std::to_string(i));
        // The small offsets and growing turns keep the boxes from stacking neatly, so they knock
        // into each other and any difference between runs can grow.
        o->transform()->SetPositionAndRotation({0.3f * (i % 3), 1.0f + 1.1f * i, 0.2f * (i % 2)}, Quaternion::Euler(0, 17.0f * i, 5));
        o->AddComponent<BoxCollider>();
        bodies.push_back(o->AddComponent<Rigidbody>());
    }
    // 60 steps of 0.05 make 3 seconds.
    for (int f = 0; f < 60; ++f) engine.Step(0.05f);
    PileResult r;
    for (auto* b : bodies) r.positions.push_back(b->transform()->position());
    for (auto& h : Physics::RaycastAll({0.3f, 20, 0.1f}, Vector3::down, 40.0f)) r.rayOrder.push_back(h.collider->name());
    // The engine is destroyed on return, so the current pointer must not go on referring to it.
    Engine::SetCurrent(nullptr);
    return r;
}

TEST(PhysicsWorldTest, EachPeerThreadHasItsOwnWorldAndTheSameSceneGivesTheSameResult) {
    PileResult a, b;
    // Both threads are started before either is joined, so the runs can overlap. Each writes only
    // its own result, which is read after the joins.
    std::thread ta([&] { a = RunPile(); });
    std::thread tb([&] { b = RunPile(); });
    ta.join();
    tb.join();
    ASSERT_EQ(a.positions.size(), 8u);
    for (size_t i = 0; i < a.positions.size(); ++i) {
        // Exact equality, with no tolerance: one differing bit in a coordinate is enough to fail.
        EXPECT_EQ(a.positions[i], b.positions[i]) << i;
        // Only the last box starts above 8, at 1.0 + 1.1 * 7 = 8.7, so it is the one this limit
        // really tests.
        EXPECT_LT(a.positions[i].y, 8.0f) << "the pile fell";
    }
    EXPECT_FALSE(a.rayOrder.empty());
    EXPECT_EQ(a.rayOrder, b.rayOrder);
}

TEST(PhysicsWorldTest, TheNullWorldKeepsComponentsAndFindsNothing) {
    Time::Reset();
    LogCapture capture;
    Engine engine;
    Engine* previous = Engine::current();
    Engine::SetCurrent(&engine);
    // Added by hand in place of InstallServices, so this is the world the components find.
    engine.AddService(std::make_unique<NullPhysicsWorld>());
    engine.Scenes().CreateEmptyScene("Null");
    ASSERT_NE(PhysicsWorld::Get(), nullptr);
    EXPECT_FALSE(PhysicsWorld::Get()->IsSimulated());
    SceneObject* o = engine.CreateObject("thing");
    o->AddComponent<SphereCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetVelocity({1, 2, 3});
    rb->AddForce({0, 100, 0}, ForceMode::Impulse);
    engine.Step(0.1f);
    // The set velocity is kept as it was, but neither the impulse nor the step changes it, and the
    // object does not move.
    EXPECT_EQ(rb->velocity(), Vector3(1, 2, 3));
    EXPECT_EQ(o->transform()->position(), Vector3::zero);
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vector3::down, 10.0f));
    EXPECT_TRUE(Physics::OverlapSphere(Vector3::zero, 2).empty());
    Physics::IgnoreLayerCollision(1, 2);
    // Asked with the layers swapped: the pair has no order, and the setting is kept even without
    // simulation.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(2, 1));
    // Puts back the engine that was current before, since the local one is about to be destroyed.
    Engine::SetCurrent(previous);
}
}  // namespace
