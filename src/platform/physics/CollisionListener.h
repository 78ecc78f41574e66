// Implemented by behaviours that want contact reports of the body or collider on their object.
#pragma once

#include "platform/physics/Collision.h"

class Collider;

// Behaviours multiply-inherit this; reports reach every enabled component of the body's object (and of the
// collider's own object when that differs) right after the physics step that found them.
class CollisionListener {
public:
    virtual ~CollisionListener() = default;
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
};
