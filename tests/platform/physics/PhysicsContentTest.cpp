/*
 * Loads a small scene from JSON and checks through queries and component fields that the colliders
 * and the body arrived with their settings. It then runs the simulation to see the crate land.
 */
#include <gtest/gtest.h>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "support/EngineFixture.h"

namespace {
using nlohmann::json;

class PhysicsContentTest : public EngineTest {};

TEST_F(PhysicsContentTest, CollidersAndBodiesFromAScene) {
    json doc = {{"objects",
                 {{{"name", "Ground"},
                   {"position", {0, -0.5, 0}},
                   {"components", {{{"type", "BoxCollider"}, {"size", {50, 1, 50}}}}}},
                  {{"name", "Crate"},
                   {"position", {0, 3, 0}},
                   {"layer", "Player"},
                   {"components",
                    {{{"type", "BoxCollider"}, {"center", {0, 0.5, 0}}, {"isTrigger", false}},
                     {{"type", "Rigidbody"}, {"mass", 20}, {"angularDrag", 0.5}, {"constraints", 112}}}}},
                  {{"name", "Zone"},
                   {"position", {5, 0, 0}},
                   {"components", {{{"type", "SphereCollider"}, {"radius", 2}, {"isTrigger", true}}}}},
                  {{"name", "Pill"},
                   {"position", {-5, 0, 0}},
                   {"components", {{{"type", "CapsuleCollider"}, {"height", 3}, {"radius", 0.25}, {"direction", 2}}}}},
                  {{"name", "Wheel"},
                   {"components", {{{"type", "WheelCollider"}, {"radius", 0.35}, {"suspensionDistance", 0.2}}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(doc));
    RaycastHit hit;
    // The ray meets the crate before the ground: 3 for the object, 0.5 for the raised centre and
    // 0.5 for half the box make 4. Layers::Everything keeps the crate's layer from hiding it.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down, hit, 20.0f, Layers::Everything));
    EXPECT_EQ(hit.collider->name(), "Crate");
    EXPECT_NEAR(hit.point.y, 4.0f, 1e-3f) << "the box's centre is raised by half a metre";
    auto* rb = engine().Find("Crate")->GetComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(rb->mass, 20);
    EXPECT_TRUE(rb->freezeRotation());
    // The zone has radius 2, so its surface is just above the probe at y = 1.9. The same probe
    // with triggers ignored must find nothing, which shows that the flag was loaded.
    EXPECT_TRUE(Physics::CheckSphere({5, 1.9f, 0}, 0.05f));
    EXPECT_FALSE(Physics::CheckSphere({5, 1.9f, 0}, 0.05f, Layers::Everything, QueryTriggerInteraction::Ignore));
    EXPECT_TRUE(Physics::CheckSphere({-5, 0, 1.4f}, 0.05f)) << "the capsule lies along z";
    EXPECT_FLOAT_EQ(engine().Find("Wheel")->GetComponent<WheelCollider>()->radius, 0.35f);
    env.RunFor(2.0f);
    // With its centre raised by 0.5, the box has its underside at the object's own origin. At rest
    // on ground whose top is y = 0, the object therefore sits at 0 and not at 0.5.
    EXPECT_NEAR(rb->transform()->position().y, 0, 0.02f) << "the crate fell onto the ground";
}
}  // namespace
