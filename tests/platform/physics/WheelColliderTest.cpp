#include <gtest/gtest.h>

#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "support/EngineFixture.h"

namespace {
class WheelColliderTest : public EngineTest {
protected:
    Rigidbody* car = nullptr;
    std::vector<WheelCollider*> wheels;

    void SetUp() override {
        SceneObject* ground = CreateObject("ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {400, 1, 400};
        SceneObject* body = CreateObject("car");
        body->transform()->SetPosition({0, 1.0f, 0});
        body->AddComponent<BoxCollider>()->size = {1.8f, 0.5f, 4};
        car = body->AddComponent<Rigidbody>();
        car->mass = 1000;
        for (float x : {-0.9f, 0.9f})
            for (float z : {-1.5f, 1.5f}) {
                SceneObject* w = CreateObject("wheel", body->transform());
                w->transform()->SetLocalPosition({x, -0.2f, z});
                auto* wc = w->AddComponent<WheelCollider>();
                wc->radius = 0.4f;
                wheels.push_back(wc);
            }
        env.RunFor(1.0f);  // settle on the suspension
    }
};

TEST_F(WheelColliderTest, TheCarStandsOnItsWheels) {
    for (auto* w : wheels) EXPECT_TRUE(w->isGrounded());
    float y = car->transform()->position().y;
    // The box body never touches the ground: wheels of 0.4 m hang 0.2 m below it on up to 0.3 m of travel.
    EXPECT_GT(y, 0.5f);
    EXPECT_LT(y, 1.0f);
    Vector3 pos;
    Quaternion rot;
    wheels[0]->GetWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 0.4f, 0.05f) << "the wheel centre sits one radius above the ground";
}

TEST_F(WheelColliderTest, MotorTorqueDrivesForwardsAndBrakesStopIt) {
    for (auto* w : wheels) w->motorTorque = 200;
    env.RunFor(2.0f);
    Vector3 p = car->transform()->position();
    // 4 x 200 N m on 0.4 m wheels push 1000 kg at about 2 m/s^2: some 4 m in 2 s.
    EXPECT_GT(p.z, 2.5f) << "positive torque drives along the body's forward axis";
    EXPECT_LT(p.z, 4.5f);
    EXPECT_NEAR(p.x, 0, 0.2f);
    EXPECT_GT(car->velocity().z, 1.0f);
    EXPECT_GT(wheels[0]->rpm(), 0.0f);

    for (auto* w : wheels) {
        w->motorTorque = 0;
        w->brakeTorque = 5000;
    }
    env.RunFor(2.0f);
    // Horizontal only: a resting vehicle reads the suspension's upward impulse of the step (g x 0.02 s).
    Vector3 v = car->velocity();
    EXPECT_NEAR(Vector3(v.x, 0, v.z).magnitude(), 0, 0.05f);
    Vector3 stopped = car->transform()->position();
    env.RunFor(1.0f);
    EXPECT_NEAR(Vector3::Distance(car->transform()->position(), stopped), 0, 0.05f);
}

TEST_F(WheelColliderTest, SteeringToTheRightTurnsRight) {
    for (auto* w : wheels) w->motorTorque = 200;
    for (auto* w : wheels)
        if (w->transform()->localPosition().z > 0) w->steerAngle = 25;
    env.RunFor(2.0f);
    EXPECT_GT(car->transform()->position().x, 0.5f);
    EXPECT_GT(car->transform()->eulerAngles().y, 10.0f);
    EXPECT_LT(car->transform()->eulerAngles().y, 180.0f);
}
}  // namespace
