// A hinge about `axis` through `anchor`, with optional angle limits (elbows, knees, doors).
#pragma once

#include "platform/physics/Joint.h"

class HingeJoint final : public Joint {
public:
    bool useLimits = false;
    float minAngle = 0;  // degrees
    float maxAngle = 0;  // degrees

    JointKind kind() const override { return JointKind::Hinge; }
};
