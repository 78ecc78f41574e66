// A contact report handed to the behaviours of a body: the other collider, contact points and relative velocity.
#pragma once

#include <vector>

#include "platform/core/Vector3.h"
#include "platform/physics/ContactPoint.h"

class Collider;
class Rigidbody;
class SceneObject;
class Transform;

struct Collision {
    Collider* collider = nullptr;       // the other collider
    Rigidbody* rigidbody = nullptr;     // the other collider's body, if any
    Collider* thisCollider = nullptr;
    // Velocity of the other body minus this body's, taken before the step that made the contact.
    Vector3 relativeVelocity;
    Vector3 impulse;                    // total impulse the solver applied to this body, newton seconds
    std::vector<ContactPoint> contacts; // at least one on enter

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int index) const { return contacts[static_cast<size_t>(index)]; }
    SceneObject* gameObject() const;
    Transform* transform() const;
};
