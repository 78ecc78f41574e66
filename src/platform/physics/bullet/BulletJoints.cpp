// Joints: hinge, character and fixed constraints between bodies.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <cmath>

#include "platform/physics/CharacterJoint.h"
#include "platform/physics/HingeJoint.h"

namespace bulletworld {
namespace {
// The joint's frame in the world: the pivot, x along the axis, y along the swing axis, z the third.
struct JointFrame {
    // The three directions are unit length and at right angles, as FrameOf makes them; the
    // matrices below are rotations only while that holds.
    Vector3 pivot, axis, swing, third;

    btTransform World() const {
        // The constructor takes its values row by row, so each direction fills a column.
        btMatrix3x3 basis(axis.x, swing.x, third.x, axis.y, swing.y, third.y, axis.z, swing.z, third.z);
        return btTransform(basis, ToBt(pivot));
    }
    // Bullet hinges turn about the frame's z axis.
    btTransform HingeWorld() const {
        // The columns are the same three directions moved round by one place, which keeps the
        // frame right-handed.
        btMatrix3x3 zAlong(swing.x, third.x, axis.x, swing.y, third.y, axis.y, swing.z, third.z, axis.z);
        return btTransform(zAlong, ToBt(pivot));
    }
};

// The two bodies a constraint holds; `connected` is Bullet's fixed body for a joint fixed to the world.
struct JointBodies {
    btRigidBody& body;
    btRigidBody& connected;
    bool toWorld;

    // `world` seen from each body.
    btTransform InBody(const btTransform& world) const { return body.getWorldTransform().inverse() * world; }
    // The fixed body sits at the world's origin, so a frame in the world is already a frame in
    // that body.
    btTransform InConnected(const btTransform& world) const {
        return toWorld ? world : connected.getWorldTransform().inverse() * world;
    }
};

// The swing axis is read only for character joints, since the cast is valid for no other kind.
bool FiniteSettings(Joint& joint) {
    if (IsFinite(joint.anchor) && IsFinite(joint.axis) &&
        (joint.kind() != JointKind::Character || IsFinite(static_cast<CharacterJoint&>(joint).swingAxis)))
        return true;
    Log::Warning("Joint refused: non-finite anchor or axis", joint.gameObject());
    return false;
}

// The anchor and axes in the world; an axis of zero length falls back on the object's right, a swing axis along
// the axis on the world's up, then its right.
JointFrame FrameOf(Joint& joint) {
    Transform* t = joint.transform();
    JointFrame frame;
    frame.pivot = t->TransformPoint(joint.anchor);
    // The check on the next line relies on a zero axis still being zero after normalizing.
    frame.axis = t->TransformDirection(joint.axis).normalized();
    if (frame.axis == Vector3::zero) frame.axis = t->right();
    Vector3 swing = t->up();
    if (joint.kind() == JointKind::Character)
        swing = t->TransformDirection(static_cast<CharacterJoint&>(joint).swingAxis).normalized();
    // Removes the part of the swing that runs along the axis: axis (1, 0, 0) with swing (1, 1, 0)
    // leaves (0, 1, 0).
    swing = Vector3::ProjectOnPlane(swing, frame.axis).normalized();
    if (swing == Vector3::zero) swing = Vector3::ProjectOnPlane(Vector3::up, frame.axis).normalized();
    // Up and right cannot both lie along the axis, so one of the two fallbacks gives a usable
    // direction.
    if (swing == Vector3::zero) swing = Vector3::ProjectOnPlane(Vector3::right, frame.axis).normalized();
    frame.swing = swing;
    frame.third = Vector3::Cross(frame.axis, frame.swing);
    return frame;
}

// Both bodies get the same world frame, each in its own space, so the hinge's angle is zero in the
// pose the bodies have when it is built. The limits count from that pose.
std::unique_ptr<btTypedConstraint> MakeHinge(HingeJoint& joint, const JointBodies& bodies, const JointFrame& frame) {
    const btTransform world = frame.HingeWorld();
    auto hinge = std::make_unique<btHingeConstraint>(bodies.body, bodies.connected, bodies.InBody(world),
                                                     bodies.InConnected(world));
    // Limits are given in degrees and Bullet takes radians: 90 becomes about 1.571.
    if (joint.useLimits) hinge->setLimit(joint.minAngle * SIMD_RADS_PER_DEG, joint.maxAngle * SIMD_RADS_PER_DEG);
    return hinge;
}

std::unique_ptr<btTypedConstraint> MakeCone(CharacterJoint& joint, const JointBodies& bodies, const JointFrame& frame) {
    const btTransform world = frame.World();
    auto cone = std::make_unique<btConeTwistConstraint>(bodies.body, bodies.connected, bodies.InBody(world),
                                                        bodies.InConnected(world));
    // Bullet's cone has a single twist span for both directions, so the wider limit counts: -20
    // and 70 allow 70 either way.
    float twist = std::max(std::fabs(joint.lowTwistLimit), std::fabs(joint.highTwistLimit));
    // Bullet's first swing span turns about the frame's z and its second about y, the swing axis,
    // which is why swing2Limit is passed first.
    cone->setLimit(joint.swing2Limit * SIMD_RADS_PER_DEG, joint.swing1Limit * SIMD_RADS_PER_DEG, twist * SIMD_RADS_PER_DEG);
    return cone;
}

// The bodies are held in the relative pose they have at this moment.
std::unique_ptr<btTypedConstraint> MakeFixed(const JointBodies& bodies, const JointFrame& frame) {
    const btTransform world = frame.World();
    return std::make_unique<btFixedConstraint>(bodies.body, bodies.connected, bodies.InBody(world),
                                               bodies.InConnected(world));
}

// The casts rely on kind() telling the joint's real type. An unlisted kind gives null, and
// BuildJoint then makes no constraint.
std::unique_ptr<btTypedConstraint> MakeConstraint(Joint& joint, const JointBodies& bodies, const JointFrame& frame) {
    switch (joint.kind()) {
    case JointKind::Hinge: return MakeHinge(static_cast<HingeJoint&>(joint), bodies, frame);
    case JointKind::Character: return MakeCone(static_cast<CharacterJoint&>(joint), bodies, frame);
    case JointKind::Fixed: return MakeFixed(bodies, frame);
    }
    return nullptr;
}
}  // namespace

// The constraint leaves the world before it is freed, since the world keeps only a pointer to it.
// The entry itself stays, marked for building again.
void EntryKeeper::DropJoint(JointEntry& entry) {
    if (entry.constraint) state.world.removeConstraint(entry.constraint.get());
    entry.constraint.reset();
    entry.body = entry.connected = nullptr;
    entry.dirty = true;
}

bool EntryKeeper::FindJointBodies(JointEntry& entry, ObjectEntry*& body, ObjectEntry*& connected) {
    Joint& joint = *entry.joint;
    body = BodyEntry(joint.GetComponent<Rigidbody>());
    Rigidbody* other = joint.connectedBody.get();
    connected = other ? BodyEntry(other) : nullptr;
    // A joint with no other body is fixed to the world and may go on; one whose other body has no
    // entry yet must wait.
    if (!body || (other && !connected)) return false;
    // Bodies due for a rebuild are rebuilt now, so the constraint is made against their current
    // Bullet objects and poses.
    if (body->dirty || !body->object) RebuildBody(*body);
    if (connected && (connected->dirty || !connected->object)) RebuildBody(*connected);
    return true;
}

// Drops the old constraint, then finds the bodies, checks the settings and builds a new one from
// the current pose.
void EntryKeeper::BuildJoint(JointEntry& entry) {
    DropJoint(entry);
    // Cleared up front, so a joint refused below is not tried again until something marks it
    // dirty. Only the wait for a body sets the mark back.
    entry.dirty = false;
    Joint& joint = *entry.joint;
    if (joint.connectedBody.IsDestroyed()) return;  // its other body is gone for good: the joint lets go
    ObjectEntry* body = nullptr;
    ObjectEntry* connected = nullptr;
    if (!FindJointBodies(entry, body, connected)) {
        entry.dirty = true;  // waits until both bodies are in the world
        return;
    }
    if (!FiniteSettings(joint)) return;
    const JointBodies bodies{*body->body(), connected ? *connected->body() : btTypedConstraint::getFixedBody(),
                             connected == nullptr};
    std::unique_ptr<btTypedConstraint> constraint = MakeConstraint(joint, bodies, FrameOf(joint));
    if (!constraint) return;
    // A limit that is zero, negative or infinite leaves the joint unbreakable, as Bullet's
    // constraints are by default.
    if (joint.breakForce > 0 && std::isfinite(joint.breakForce))
        constraint->setBreakingImpulseThreshold(joint.breakForce * 0.02f);
    // The flag turns off collisions between the two joined bodies.
    state.world.addConstraint(constraint.get(), true);
    entry.constraint = std::move(constraint);
    // Remembered so that RemoveBody can find and drop the joints that hold a body being removed.
    entry.body = body;
    entry.connected = connected;
}
}  // namespace bulletworld
