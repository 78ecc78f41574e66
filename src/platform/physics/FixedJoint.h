// Welds this object's body to another body (or to the world).
#pragma once

#include "platform/physics/Joint.h"

class FixedJoint final : public Joint {
public:
    JointKind kind() const override { return JointKind::Fixed; }
};
