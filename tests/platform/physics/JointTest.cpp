/*
 * Hangs box-shaped bodies from joints, pushes them, runs the simulation for a short while and
 * checks that the joined points have stayed together. One test ties a body to a fixed point in the
 * world, the other ties it to a second body that is later destroyed.
 */
#include <gtest/gtest.h>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"
#include "support/EngineFixture.h"

namespace {
class JointTest : public EngineTest {
protected:
    // The collider is 1 tall and centred on pos, so the ends of the limb lie 0.5 above and below
    // it. The joint anchors in both tests rely on that.
    Rigidbody* Limb(const char* name, const Vector3& pos) {
        SceneObject* o = CreateObject(name);
        o->transform()->SetPosition(pos);
        o->AddComponent<BoxCollider>()->size = {0.2f, 1, 0.2f};
        return o->AddComponent<Rigidbody>();
    }
};

TEST_F(JointTest, AHingeToTheWorldSwingsAboutItsAxisAndKeepsItsLength) {
    // A rod hanging from a pivot 0.5 m above its centre, pushed sideways along z.
    Rigidbody* rod = Limb("rod", {0, 2, 0});
    auto* hinge = rod->gameObject()->AddComponent<HingeJoint>();
    // The anchor is in the rod's own space: 2 + 0.5 puts the pivot at y = 2.5. No connected body
    // is set, which ties the hinge to the world.
    hinge->anchor = {0, 0.5f, 0};
    hinge->axis = {1, 0, 0};
    // VelocityChange leaves mass out, so the push is the same whatever the rod weighs.
    rod->AddForce({0, 0, 2}, ForceMode::VelocityChange);
    env.RunFor(0.3f);
    Vector3 p = rod->transform()->position();
    EXPECT_NEAR(Vector3::Distance(p, {0, 2.5f, 0}), 0.5f, 0.02f);
    EXPECT_GT(std::fabs(p.z), 0.1f) << "it swung";
    EXPECT_NEAR(p.x, 0, 0.01f) << "only about the hinge axis";
}

TEST_F(JointTest, RagdollPartsStayJoinedWhenOneIsPushed) {
    Rigidbody* upper = Limb("upper", {0, 3, 0});
    Rigidbody* lower = Limb("lower", {0, 2, 0});
    // A kinematic upper part does not give way, so the joint must stay at (0, 2.5, 0), where the
    // bottom of upper meets the top of lower.
    upper->isKinematic = true;
    auto* joint = lower->gameObject()->AddComponent<CharacterJoint>();
    joint->connectedBody = upper;
    joint->anchor = {0, 0.5f, 0};
    joint->axis = {0, 1, 0};
    joint->swingAxis = {1, 0, 0};
    // Pushing at the bottom end rather than the centre also twists the limb, which strains the
    // joint more.
    lower->AddForceAtPosition({0, 0, 20}, lower->transform()->position() + Vector3(0, -0.5f, 0), ForceMode::Impulse);
    env.RunFor(1.0f);
    Vector3 top = lower->transform()->TransformPoint({0, 0.5f, 0});
    EXPECT_NEAR(Vector3::Distance(top, {0, 2.5f, 0}), 0, 0.05f) << "the joint holds the ends together";
    // Destroying one part drops the joint without harm.
    Destroy(upper->gameObject());
    // There is no ground in this scene, so a part that is really free drops past y = 0.
    env.RunFor(1.0f);
    EXPECT_LT(lower->transform()->position().y, 0.0f) << "the free part falls";
}
}  // namespace
