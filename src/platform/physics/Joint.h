// Base of joints that tie this object's rigid body to another body (or to the world when none is given).
#pragma once

#include "platform/core/Vector3.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

class PhysicsWorld;
class Rigidbody;
struct PhysicsProxy;

enum class JointKind { Hinge, Character, Fixed };

class Joint : public Component {
public:
    Ref<Rigidbody> connectedBody;     // empty: fixed to the world
    Vector3 anchor;                   // in this object's local space
    Vector3 axis{1, 0, 0};            // in this object's local space
    float breakForce = 0;             // newtons; 0 never breaks

    virtual JointKind kind() const = 0;
    bool broken() const { return isBroken; }

    PhysicsProxy* physicsProxy = nullptr;  // backend bookkeeping
    void MarkBroken() { isBroken = true; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    PhysicsWorld* world = nullptr;
    bool isBroken = false;
};
