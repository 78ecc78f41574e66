// Rigid bodies: their compound, centre of mass and settings.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <cmath>

namespace bulletworld {
namespace {
// The colliders' shapes, rebuilt where stale or scaled, and their poses in the body's frame.
void RefreshShapes(EntryKeeper& keeper, ObjectEntry& o, bool moving, const btTransform& inv) {
    for (ColliderEntry* e : o.colliders) {
        bool hullChoice = e->collider->kind() == ColliderKind::Mesh && e->builtForMovingBody != moving;
        if (e->stale || hullChoice || e->scale != e->collider->transform()->lossyScale())
            keeper.BuildShape(*e, moving);
        e->rel = inv * PoseOf(*e->collider->transform());
        e->version = e->collider->transform()->worldVersion();
    }
}

// Centre of mass in the body's unscaled frame: given, or the volume-weighted centre of the shapes (which the
// component then reports).
btVector3 CentreOfMass(ObjectEntry& o, const BodySettings& settings, const Vector3& bodyScale) {
    if (settings.customCom) return ToBt(Vector3::Scale(settings.com, bodyScale));
    btVector3 com(0, 0, 0);
    double total = 0;
    btVector3 sum(0, 0, 0);
    for (ColliderEntry* e : o.colliders) {
        if (!e->hasShape) continue;
        for (auto& child : e->shape.children) {
            btVector3 p = (e->rel * child.local).getOrigin();
            sum += p * child.volume;
            total += child.volume;
        }
    }
    if (total > 0) com = sum / btScalar(total);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    Vector3 c = FromBt(com);
    o.rb->StoreAutomaticCenterOfMass(Vector3(div(c.x, bodyScale.x), div(c.y, bodyScale.y), div(c.z, bodyScale.z)));
    return com;
}

struct BodyCompound {
    std::unique_ptr<btCompoundShape> shape;
    std::vector<ChildRef> children;
};

// Every shape of the body's colliders, placed around the centre of mass.
BodyCompound CompoundAround(const ObjectEntry& o, const btVector3& com) {
    btTransform shift(btQuaternion::getIdentity(), -com);
    struct Pending {
        ColliderEntry* e;
        const BuiltColliderShape::Child* child;
    };
    std::vector<Pending> pending;
    for (ColliderEntry* e : o.colliders)
        if (e->hasShape)
            for (auto& child : e->shape.children) pending.push_back({e, &child});
    BodyCompound built;
    built.shape = std::make_unique<btCompoundShape>(true, int(pending.size()));
    built.children.reserve(pending.size());
    for (size_t i : ScatterOrder(pending.size())) {
        const Pending& p = pending[i];
        built.shape->addChildShape(shift * p.e->rel * p.child->local, p.child->shape);
        built.children.push_back({p.e, p.child->part});
    }
    return built;
}
}  // namespace

void EntryKeeper::RebuildBody(ObjectEntry& o) {
    Rigidbody& rb = *o.rb;
    o.dirty = false;
    BodySettings settings = SettingsOf(rb);
    Transform* bt = rb.transform();
    btTransform bodyPose = PoseOf(*bt);
    RefreshShapes(*this, o, !settings.kinematic, bodyPose.inverse());
    const btVector3 com = CentreOfMass(o, settings, bt->lossyScale());
    o.comOffset = com;
    BodyCompound compound = CompoundAround(o, com);

    // A body without shapes keeps its Bullet object, on an empty shape.
    btTransform frame = bodyPose * btTransform(btQuaternion::getIdentity(), com);
    btCollisionShape* shape =
        compound.children.empty() ? static_cast<btCollisionShape*>(&state.empty) : compound.shape.get();
    if (!o.object) {
        o.motion = std::make_unique<btDefaultMotionState>(frame);
        btRigidBody::btRigidBodyConstructionInfo info(1, o.motion.get(), shape);
        info.m_friction = 0.6f;
        auto body = std::make_unique<btRigidBody>(info);
        body->setUserPointer(&o);
        o.object = std::move(body);
    } else {
        RemoveFromWorld(o);
        o.object->setCollisionShape(shape);
    }
    o.compound = std::move(compound.shape);
    o.children = std::move(compound.children);
    btRigidBody* body = o.body();
    body->setWorldTransform(frame);
    body->setInterpolationWorldTransform(frame);
    o.motion->setWorldTransform(frame);
    ApplySettings(o, settings);
    o.version = bt->worldVersion();
    AddToWorld(o);
    o.vehicleDirty = true;
    for (auto& j : state.joints)
        if (j->body == &o || j->connected == &o) j->dirty = true;
}

void EntryKeeper::ApplySettings(ObjectEntry& o, const BodySettings& st) {
    btRigidBody* body = o.body();
    bool solid = !o.children.empty();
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
        float mass = st.mass > 1e-7f && std::isfinite(st.mass) ? st.mass : 1e-7f;
        btVector3 inertia(0, 0, 0);
        if (solid)
            body->getCollisionShape()->calculateLocalInertia(mass, inertia);
        else
            inertia = btVector3(mass, mass, mass) * 0.1f;
        body->setMassProps(mass, inertia);
        body->updateInertiaTensor();
        body->forceActivationState(o.wheels.empty() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        body->activate(true);
    }
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(st.useGravity ? ToBt(physics.gravity()) : btVector3(0, 0, 0));
    auto damping = [](float d) { return d > 0 && std::isfinite(d) ? 1.0f - std::exp(-d) : 0.0f; };
    body->setDamping(damping(st.drag), damping(st.angularDrag));
    uint32_t c = st.constraints;
    body->setLinearFactor(btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    body->setAngularFactor(btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
    o.applied = st;
}

void EntryKeeper::Prepare(ObjectEntry& o) {
    if (o.dirty || !o.object) {
        RebuildBody(o);
        return;
    }
    BodySettings now = SettingsOf(*o.rb);
    if (!(now == o.applied)) {
        if (now.kinematic != o.applied.kinematic || now.customCom != o.applied.customCom || now.com != o.applied.com) {
            RebuildBody(o);
            return;
        }
        RemoveFromWorld(o);
        ApplySettings(o, now);
        AddToWorld(o);
    }
}
}  // namespace bulletworld
