// Vehicles: wheel colliders on a body drive one raycast vehicle.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <algorithm>
#include <cmath>

namespace bulletworld {
// Builds the vehicle anew from the current wheels. The order of entry.wheels becomes Bullet's
// wheel index, which DriveWheels and ReadWheels rely on.
void EntryKeeper::RebuildVehicle(ObjectEntry& entry) {
    entry.vehicleDirty = false;
    if (entry.vehicle) {
        // The world holds a plain pointer to the action, so it must let go before the vehicle is
        // destroyed.
        state.world.removeAction(entry.vehicle.get());
        entry.vehicle.reset();
    }
    entry.wheelSpin.assign(entry.wheels.size(), 0.0f);
    if (entry.wheels.empty() || !entry.object) return;
    btRigidBody* body = entry.body();
    // The old vehicle, which pointed to the previous raycaster, is already gone, so replacing it
    // leaves no dangling pointer.
    entry.raycaster = std::make_unique<VehicleRaycaster>();
    entry.raycaster->world = &state.world;
    entry.raycaster->chassis = body;
    entry.raycaster->mask = physics.CollisionMaskOf(OwnerObject(entry)->layer);
    btRaycastVehicle::btVehicleTuning tuning;
    entry.vehicle = std::make_unique<btRaycastVehicle>(tuning, body, entry.raycaster.get());
    // Right is x, up is y and forward is z.
    entry.vehicle->setCoordinateSystem(0, 1, 2);
    // Bullet places wheels relative to the chassis' centre of mass, so the frame includes
    // comOffset and each wheel is brought into it through the inverse.
    btTransform frame = PoseOf(*entry.rb->transform()) * btTransform(btQuaternion::getIdentity(), entry.comOffset);
    btTransform inv = frame.inverse();
    float mass = std::max(1e-3f, entry.rb->mass);
    for (WheelCollider* w : entry.wheels) {
        // Records the fields this wheel is built from; SyncBody compares against this key to
        // decide on the next rebuild.
        if (auto* wheelEntry = static_cast<ColliderEntry*>(w->physicsProxy)) wheelEntry->shapeKey = w->ShapeKey();
        Transform* t = w->transform();
        Vector3 centre = w->center;
        if (!IsFinite(centre)) {
            Log::Warning("WheelCollider: non-finite centre taken as zero", w->gameObject());
            centre = Vector3::zero;
        }
        btVector3 connection = inv * ToBt(t->TransformPoint(centre));
        btVector3 down = inv.getBasis() * ToBt(-t->up());
        // Bullet takes up cross axle as the rolling direction: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1),
        // so minus right makes forward +z.
        btVector3 axle = inv.getBasis() * ToBt(-t->right());
        // NaN, zero and negative radii end up at 0.01, which keeps the divisions by radius in
        // DriveWheels finite.
        float radius = std::isfinite(w->radius) && w->radius > 0.01f ? w->radius : 0.01f;
        float travel = std::isfinite(w->suspensionDistance) && w->suspensionDistance > 0 ? w->suspensionDistance : 0.0f;
        btWheelInfo& info = entry.vehicle->addWheel(connection, down, axle, travel, radius, tuning, false);
        // Bullet multiplies suspension forces by the chassis mass, so it is divided out here: a
        // spring of 35000 on 1400 kg gives 25.
        info.m_suspensionStiffness = std::max(0.0f, w->suspensionSpring) / mass;
        info.m_wheelsDampingCompression = std::max(0.0f, w->suspensionDamper) / mass;
        info.m_wheelsDampingRelaxation = std::max(0.0f, w->suspensionDamper) / mass;
        info.m_frictionSlip = std::max(0.0f, w->friction);
        info.m_maxSuspensionTravelCm = travel * 100;
        info.m_maxSuspensionForce = 1e7f;
        info.m_rollInfluence = 0.1f;
    }
    // A sleeping chassis would not respond to engine force or steering.
    body->forceActivationState(DISABLE_DEACTIVATION);
    state.world.addAction(entry.vehicle.get());
}

// Hands the wheels' inputs to Bullet before a step; non-finite ones count as zero.
void EntryKeeper::DriveWheels(ObjectEntry& entry, float dt) {
    if (!entry.vehicle) return;
    for (size_t i = 0; i < entry.wheels.size(); ++i) {
        WheelCollider* w = entry.wheels[i];
        float motor = std::isfinite(w->motorTorque) ? w->motorTorque : 0.0f;
        float brake = std::isfinite(w->brakeTorque) ? std::max(0.0f, w->brakeTorque) : 0.0f;
        float steer = std::isfinite(w->steerAngle) ? w->steerAngle : 0.0f;
        // NaN is unequal even to itself, so this comparison also catches it.
        if (motor != w->motorTorque || brake != w->brakeTorque || steer != w->steerAngle)
            Log::Warning("WheelCollider: non-finite torque or steering ignored", w->gameObject());
        float radius = float(entry.vehicle->getWheelInfo(int(i)).m_wheelsRadius);
        // Torque over radius is force at the rim: 300 on a 0.5 m wheel gives 600.
        entry.vehicle->applyEngineForce(motor / radius, int(i));
        // Bullet expects the brake as an impulse per step, hence dt: 1000 / 0.5 * 0.02 = 40.
        entry.vehicle->setBrake(brake / radius * dt, int(i));
        entry.vehicle->setSteeringValue(steer * 3.14159265f / 180.0f, int(i));
    }
}

// Reports the step's outcome to each wheel. The body's rotation comes from its transform, so that
// must already hold the simulated pose.
void EntryKeeper::ReadWheels(ObjectEntry& entry, float dt) {
    if (!entry.vehicle) return;
    Quaternion bodyRot = entry.rb->transform()->rotation();
    for (size_t i = 0; i < entry.wheels.size(); ++i) {
        WheelCollider* w = entry.wheels[i];
        // Updating the wheel's transform clears its contact flag, so the flag is read first.
        bool grounded = entry.vehicle->getWheelInfo(int(i)).m_raycastInfo.m_isInContact;
        entry.vehicle->updateWheelTransform(int(i), false);
        const btWheelInfo& info = entry.vehicle->getWheelInfo(int(i));
        float delta = float(info.m_deltaRotation);
        // Wraps the angle so it keeps its precision over long drives: 350 + 20 becomes 10.
        entry.wheelSpin[i] = std::fmod(entry.wheelSpin[i] + delta * 180.0f / 3.14159265f, 360.0f);
        // A turn of 0.2 rad in 0.02 s is 10 rad/s, about 95.5 rpm; a zero dt gives 0 instead of
        // dividing.
        float rpm = dt > 0 ? delta / dt * 60.0f / (2 * 3.14159265f) : 0.0f;
        Vector3 pos = FromBt(info.m_worldTransform.getOrigin());
        Quaternion rot = bodyRot * Quaternion::AngleAxis(w->steerAngle, Vector3::up) *
                         Quaternion::AngleAxis(entry.wheelSpin[i], Vector3::right);
        w->SetSimulatedState(grounded, rpm, pos, rot);
    }
}

// Finds the nearest solid object under a wheel; a null result tells the vehicle that the wheel is
// in the air.
void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
    struct Callback final : btCollisionWorld::ClosestRayResultCallback {
        const btCollisionObject* chassis;
        uint32_t mask;
        Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // The ray can start inside the chassis, which would otherwise be its own ground;
            // objects without contact response cannot carry a wheel.
            if (obj == chassis || !obj->hasContactResponse()) return false;
            return (uint32_t(proxy->m_collisionFilterGroup) & mask) != 0;
        }
    } cb(from, to);
    // The constructor leaves both fields unset, so they must be filled before rayTest calls
    // needsCollision.
    cb.chassis = chassis;
    cb.mask = mask;
    world->rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
}
}  // namespace bulletworld
