// A ball joint with a twist range about `axis` and a swing cone (shoulders, hips, neck of ragdolls).
#pragma once

#include "platform/physics/Joint.h"

class CharacterJoint final : public Joint {
public:
    Vector3 swingAxis{0, 1, 0};   // in this object's local space
    float lowTwistLimit = -20;    // degrees
    float highTwistLimit = 70;    // degrees
    float swing1Limit = 40;       // degrees about swingAxis
    float swing2Limit = 40;       // degrees about the third axis

    JointKind kind() const override { return JointKind::Character; }
};
