// What a ray cast hit: point, surface normal, distance, collider and body, and the box part of a structure collider.
#pragma once

#include "platform/core/Vector3.h"

class Collider;
class Rigidbody;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;              // metres from the ray origin
    Collider* collider = nullptr;    // none for records made from a bare point
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    int partIndex = -1;              // box part of a mesh collider built from box parts, else -1

    class Transform* transform() const;
};
