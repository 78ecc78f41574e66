#include "frontend/Rotator.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"

namespace {
const auto reg = ComponentType<Rotator>("Rotator").Field("RotationSpeed", &Rotator::RotationSpeed);
}  // namespace

void Rotator::Update() {
    // Euler angles of minus the world forward: an object facing world z spins about z at RotationSpeed.
    transform()->Rotate(-transform()->forward() * RotationSpeed * Time::deltaTime);
}
