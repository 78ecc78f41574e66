// Joints: hinge, character and fixed constraints between bodies.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <cmath>

#include "platform/physics/CharacterJoint.h"
#include "platform/physics/HingeJoint.h"

namespace bulletworld {
void EntryKeeper::DropJoint(JointEntry& j) {
    if (j.constraint) state.world.removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.body = j.connected = nullptr;
    j.dirty = true;
}

void EntryKeeper::BuildJoint(JointEntry& j) {
    DropJoint(j);
    j.dirty = false;
    Joint& joint = *j.joint;
    if (joint.connectedBody.IsDestroyed()) return;  // its other body is gone for good: the joint lets go
    ObjectEntry* a = BodyEntry(joint.GetComponent<Rigidbody>());
    Rigidbody* other = joint.connectedBody.get();
    ObjectEntry* b = other ? BodyEntry(other) : nullptr;
    if (!a || (other && !b)) {
        j.dirty = true;  // waits until both bodies are in the world
        return;
    }
    if (a->dirty || !a->object) RebuildBody(*a);
    if (b && (b->dirty || !b->object)) RebuildBody(*b);
    j.dirty = false;
    Transform* t = joint.transform();
    if (!IsFinite(joint.anchor) || !IsFinite(joint.axis) ||
        (joint.kind() == JointKind::Character && !IsFinite(static_cast<CharacterJoint&>(joint).swingAxis))) {
        Log::Warning("Joint refused: non-finite anchor or axis", joint.gameObject());
        return;
    }
    Vector3 pivot = t->TransformPoint(joint.anchor);
    Vector3 axis = t->TransformDirection(joint.axis).normalized();
    if (axis == Vector3::zero) axis = t->right();
    Vector3 swing = t->up();
    if (joint.kind() == JointKind::Character)
        swing = t->TransformDirection(static_cast<CharacterJoint&>(joint).swingAxis).normalized();
    swing = Vector3::ProjectOnPlane(swing, axis).normalized();
    if (swing == Vector3::zero) swing = Vector3::ProjectOnPlane(Vector3::up, axis).normalized();
    if (swing == Vector3::zero) swing = Vector3::ProjectOnPlane(Vector3::right, axis).normalized();
    Vector3 third = Vector3::Cross(axis, swing);
    // World frame of the joint: x along the axis, y along the swing axis.
    btMatrix3x3 basis(axis.x, swing.x, third.x, axis.y, swing.y, third.y, axis.z, swing.z, third.z);
    btTransform world(basis, ToBt(pivot));
    auto frameIn = [&](ObjectEntry* o) {
        if (!o) return world;
        return o->body()->getWorldTransform().inverse() * world;
    };
    btTransform fa = frameIn(a), fb = frameIn(b);
    btRigidBody& ra = *a->body();
    btRigidBody& rbB = b ? *b->body() : btTypedConstraint::getFixedBody();
    std::unique_ptr<btTypedConstraint> c;
    switch (joint.kind()) {
    case JointKind::Hinge: {
        // Bullet hinges turn about the frame's z axis.
        btMatrix3x3 zAlong(swing.x, third.x, axis.x, swing.y, third.y, axis.y, swing.z, third.z, axis.z);
        btTransform hw(zAlong, ToBt(pivot));
        btTransform ha = ra.getWorldTransform().inverse() * hw;
        btTransform hb = b ? rbB.getWorldTransform().inverse() * hw : hw;
        auto hinge = std::make_unique<btHingeConstraint>(ra, rbB, ha, hb);
        auto& h = static_cast<HingeJoint&>(joint);
        if (h.useLimits) hinge->setLimit(h.minAngle * SIMD_RADS_PER_DEG, h.maxAngle * SIMD_RADS_PER_DEG);
        c = std::move(hinge);
        break;
    }
    case JointKind::Character: {
        auto& cj = static_cast<CharacterJoint&>(joint);
        auto cone = std::make_unique<btConeTwistConstraint>(ra, rbB, fa, fb);
        float twist = std::max(std::fabs(cj.lowTwistLimit), std::fabs(cj.highTwistLimit));
        cone->setLimit(cj.swing2Limit * SIMD_RADS_PER_DEG, cj.swing1Limit * SIMD_RADS_PER_DEG, twist * SIMD_RADS_PER_DEG);
        c = std::move(cone);
        break;
    }
    case JointKind::Fixed:
        c = std::make_unique<btFixedConstraint>(ra, rbB, fa, fb);
        break;
    }
    if (joint.breakForce > 0 && std::isfinite(joint.breakForce))
        c->setBreakingImpulseThreshold(joint.breakForce * 0.02f);
    state.world.addConstraint(c.get(), true);
    j.constraint = std::move(c);
    j.body = a;
    j.connected = b;
}
}  // namespace bulletworld
