// Rigid bodies: their compound, centre of mass and settings.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <cmath>

namespace bulletworld {
namespace {
// The colliders' shapes, rebuilt where stale or scaled, and their poses in the body's frame.
void RefreshShapes(EntryKeeper& keeper, ObjectEntry& body, bool moving, const btTransform& inv) {
    for (ColliderEntry* entry : body.colliders) {
        // A mesh collider's shape depends on whether its body moves, so a kinematic switch
        // rebuilds it even when nothing else changed.
        bool hullChoice = entry->collider->kind() == ColliderKind::Mesh && entry->builtForMovingBody != moving;
        if (entry->stale || hullChoice || entry->scale != entry->collider->transform()->lossyScale())
            keeper.BuildShape(*entry, moving);
        // Taken for reused shapes as well, because a collider can move relative to its body
        // without its shape going stale.
        entry->rel = inv * PoseOf(*entry->collider->transform());
        entry->version = entry->collider->transform()->worldVersion();
    }
}

// Centre of mass in the body's unscaled frame: given, or the volume-weighted centre of the shapes (which the
// component then reports).
btVector3 CentreOfMass(ObjectEntry& body, const BodySettings& settings, const Vector3& bodyScale) {
    // The custom centre is in local units and is scaled into the unscaled frame. This path leaves
    // the component's automatic centre untouched.
    if (settings.customCom) return ToBt(Vector3::Scale(settings.com, bodyScale));
    btVector3 com(0, 0, 0);
    double total = 0;
    btVector3 sum(0, 0, 0);
    for (ColliderEntry* entry : body.colliders) {
        if (!entry->hasShape) continue;
        for (auto& child : entry->shape.children) {
            // Each child counts by its volume: volume 1 at x = 0 and volume 3 at x = 4 give 12 / 4
            // = 3. Without any volume the centre stays at the body's origin.
            btVector3 p = (entry->rel * child.local).getOrigin();
            sum += p * child.volume;
            total += child.volume;
        }
    }
    if (total > 0) com = sum / btScalar(total);
    // Undoes the body scale for the component, so 3 under scale 2 is stored as 1.5. An axis scaled
    // to zero gives 0 instead of a division by zero.
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    Vector3 c = FromBt(com);
    body.rb->StoreAutomaticCenterOfMass(Vector3(div(c.x, bodyScale.x), div(c.y, bodyScale.y), div(c.z, bodyScale.z)));
    return com;
}

// A compound and its lookup list: children[i] names the collider and part behind the compound's
// child i.
struct BodyCompound {
    std::unique_ptr<btCompoundShape> shape;
    std::vector<ChildRef> children;
};

// Every shape of the body's colliders, placed around the centre of mass.
BodyCompound CompoundAround(const ObjectEntry& body, const btVector3& com) {
    // Bullet takes a body's origin as its centre of mass, so the shapes are shifted the opposite
    // way.
    btTransform shift(btQuaternion::getIdentity(), -com);
    struct Pending {
        ColliderEntry* entry;
        const BuiltColliderShape::Child* child;
    };
    std::vector<Pending> pending;
    for (ColliderEntry* entry : body.colliders)
        if (entry->hasShape)
            for (auto& child : entry->shape.children) pending.push_back({entry, &child});
    BodyCompound built;
    built.shape = std::make_unique<btCompoundShape>(true, int(pending.size()));
    built.children.reserve(pending.size());
    // Both lists are filled in the same scattered order; adding to only one would break the match
    // between their indices.
    for (size_t i : ScatterOrder(pending.size())) {
        const Pending& p = pending[i];
        built.shape->addChildShape(shift * p.entry->rel * p.child->local, p.child->shape);
        built.children.push_back({p.entry, p.child->part});
    }
    return built;
}
}  // namespace

// Builds the Bullet body anew around its current colliders, reusing the existing object if there
// is one. The order matters: shapes give the centre of mass, the centre places the compound and
// the frame, and ApplySettings needs the new shape and children for the inertia.
void EntryKeeper::RebuildBody(ObjectEntry& entry) {
    Rigidbody& rb = *entry.rb;
    entry.dirty = false;
    BodySettings settings = SettingsOf(rb);
    Transform* bt = rb.transform();
    btTransform bodyPose = PoseOf(*bt);
    RefreshShapes(*this, entry, !settings.kinematic, bodyPose.inverse());
    const btVector3 com = CentreOfMass(entry, settings, bt->lossyScale());
    entry.comOffset = com;
    BodyCompound compound = CompoundAround(entry, com);

    // A body without shapes keeps its Bullet object, on an empty shape.
    btTransform frame = bodyPose * btTransform(btQuaternion::getIdentity(), com);
    btCollisionShape* shape =
        compound.children.empty() ? static_cast<btCollisionShape*>(&state.empty) : compound.shape.get();
    if (!entry.object) {
        entry.motion = std::make_unique<btDefaultMotionState>(frame);
        // The mass of 1 is provisional; ApplySettings below sets the real one.
        btRigidBody::btRigidBodyConstructionInfo info(1, entry.motion.get(), shape);
        info.m_friction = 0.6f;
        auto body = std::make_unique<btRigidBody>(info);
        body->setUserPointer(&entry);
        entry.object = std::move(body);
    } else {
        // The body leaves the world before its shape is swapped and is added again once its pose
        // and settings are in place.
        RemoveFromWorld(entry);
        entry.object->setCollisionShape(shape);
    }
    // This frees the previous compound, which is possible only now that the object points to the
    // new shape.
    entry.compound = std::move(compound.shape);
    entry.children = std::move(compound.children);
    btRigidBody* body = entry.body();
    body->setWorldTransform(frame);
    // The interpolation pose and the motion state get the same frame, or Bullet could carry on
    // from the old pose.
    body->setInterpolationWorldTransform(frame);
    entry.motion->setWorldTransform(frame);
    ApplySettings(entry, settings);
    entry.version = bt->worldVersion();
    AddToWorld(entry);
    entry.vehicleDirty = true;
    // The body's frame may have shifted with its centre of mass, so joints at either end are
    // marked dirty.
    for (auto& joint : state.joints)
        if (joint->body == &entry || joint->connected == &entry) joint->dirty = true;
}

void EntryKeeper::ApplySettings(ObjectEntry& entry, const BodySettings& st) {
    btRigidBody* body = entry.body();
    bool solid = !entry.children.empty();
    // Clearing the flags first keeps an earlier kinematic or shapeless state from lingering. The
    // static flag is included because Bullet sets it itself for a mass of 0.
    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                              btCollisionObject::CF_STATIC_OBJECT |
                                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (!solid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (st.kinematic) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setCollisionFlags(flags);
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->setActivationState(DISABLE_DEACTIVATION);
    } else {
        body->setCollisionFlags(flags);
        // Zero, negative and non-finite masses become 1e-7, since Bullet treats a mass of 0 as
        // immovable.
        float mass = st.mass > 1e-7f && std::isfinite(st.mass) ? st.mass : 1e-7f;
        btVector3 inertia(0, 0, 0);
        // Without shapes there is nothing to compute inertia from, so a tenth of the mass is used
        // per axis: mass 10 gives 1.
        if (solid)
            body->getCollisionShape()->calculateLocalInertia(mass, inertia);
        else
            inertia = btVector3(mass, mass, mass) * 0.1f;
        body->setMassProps(mass, inertia);
        body->updateInertiaTensor();
        // The forced call is needed because setActivationState does not leave
        // DISABLE_DEACTIVATION, which a kinematic body was given. Bodies with wheels stay exempt
        // from sleeping.
        body->forceActivationState(entry.wheels.empty() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        body->activate(true);
    }
    // Without this flag, adding the body to the world would overwrite its own gravity. Gravity is
    // set after the mass because Bullet stores it as a force.
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(st.useGravity ? ToBt(physics.gravity()) : btVector3(0, 0, 0));
    // Bullet scales speed by (1 - damping)^dt, so this form yields exp(-drag * dt). Drag 1 becomes
    // about 0.632 and leaves about 37% of the speed after one second.
    auto damping = [](float d) { return d > 0 && std::isfinite(d) ? 1.0f - std::exp(-d) : 0.0f; };
    body->setDamping(damping(st.drag), damping(st.angularDrag));
    uint32_t c = st.constraints;
    // A factor of 0 locks an axis: constraints of 4 give (1, 0, 1), which stops movement along y
    // only.
    body->setLinearFactor(btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    body->setAngularFactor(btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
    entry.applied = st;
}

void EntryKeeper::Prepare(ObjectEntry& entry) {
    if (entry.dirty || !entry.object) {
        RebuildBody(entry);
        return;
    }
    BodySettings now = SettingsOf(*entry.rb);
    if (!(now == entry.applied)) {
        // These changes affect the mesh shapes or the body's frame and need a full rebuild; other
        // settings are applied to the existing body.
        if (now.kinematic != entry.applied.kinematic || now.customCom != entry.applied.customCom ||
            now.com != entry.applied.com) {
            RebuildBody(entry);
            return;
        }
        RemoveFromWorld(entry);
        ApplySettings(entry, now);
        AddToWorld(entry);
    }
}
}  // namespace bulletworld
