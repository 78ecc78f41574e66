/*
 * Stores a requested velocity directly in the body, without any simulation.
 */
#include "platform/physics/NullPhysicsWorld.h"

#include "platform/physics/Rigidbody.h"

void NullPhysicsWorld::SetVelocity(Rigidbody& rb, const Vector3& linear, const Vector3& angular) {
    rb.StoreSimulatedVelocity(linear, angular);
}
