// One point of a contact between two colliders, as seen from the collider receiving the report.
#pragma once

#include "platform/core/Vector3.h"

class Collider;

struct ContactPoint {
    Vector3 point;                     // world position, midway between the two surfaces
    Vector3 normal;                    // unit, pointing from the other collider towards this one
    float separation = 0;              // negative while penetrating, metres
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    int thisPartIndex = -1;            // box part of a structure collider touched, else -1
    int otherPartIndex = -1;
};
