/*
 * Registers the joint types with their content fields during static initialization, and adds
 * joints to or removes them from the physics world as they are enabled, disabled or killed. The
 * world found on enabling is kept, so removal goes to the same one.
 */
#include "platform/physics/Joint.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/FixedJoint.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {
const bool reg = [] {
    // The null tag only carries the joint type. The casts turn pointers to Joint members into
    // pointers to members of T, since &Joint::anchor alone has the base class's type.
    auto common = [](auto& t, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        t.Field("connectedBody", static_cast<Ref<Rigidbody> T::*>(&Joint::connectedBody))
            .Field("anchor", static_cast<Vector3 T::*>(&Joint::anchor))
            .Field("axis", static_cast<Vector3 T::*>(&Joint::axis))
            .Field("breakForce", static_cast<float T::*>(&Joint::breakForce));
    };
    ComponentType<HingeJoint> hinge("HingeJoint");
    common(hinge, static_cast<HingeJoint*>(nullptr));
    hinge.Field("useLimits", &HingeJoint::useLimits).Field("minAngle", &HingeJoint::minAngle).Field("maxAngle", &HingeJoint::maxAngle);
    ComponentType<CharacterJoint> character("CharacterJoint");
    common(character, static_cast<CharacterJoint*>(nullptr));
    character.Field("swingAxis", &CharacterJoint::swingAxis)
        .Field("lowTwistLimit", &CharacterJoint::lowTwistLimit)
        .Field("highTwistLimit", &CharacterJoint::highTwistLimit)
        .Field("swing1Limit", &CharacterJoint::swing1Limit)
        .Field("swing2Limit", &CharacterJoint::swing2Limit);
    ComponentType<FixedJoint> fixed("FixedJoint");
    common(fixed, static_cast<FixedJoint*>(nullptr));
    return true;
}();
}  // namespace

void Joint::OnEnable() {
    world = PhysicsWorld::Get();
    // A joint marked broken isn't added again, so disabling and enabling it doesn't mend it.
    if (world && !isBroken) world->AddJoint(*this);
}

void Joint::OnDisable() {
    if (world) world->RemoveJoint(*this);
}

void Joint::OnKilled() {
    if (world) world->RemoveJoint(*this);
}
