/*
 * Turns touch movement into a small opposite tilt and moves the local rotation part of the way
 * there each frame; without movement the target is no rotation, so the hands settle back.
 */
#include "player/HandSway.h"

#include <algorithm>

#include "frontend/SettingsManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Quaternion.h"
#include "player/TouchLook.h"

namespace {
const auto reg = ComponentType<HandSway>("HandSway").Field("lerp", &HandSway::lerp).Field("limit", &HandSway::limit);
}

void HandSway::Update() {
    const float m = SettingsManager::SensetivityMultip;
    float a = std::clamp(-TouchLook::TouchDist.y * m, -limit, limit);
    // With a limit of 4, a scaled x of 10 gives b = 4 and a yaw of -4 degrees.
    float b = std::clamp(TouchLook::TouchDist.x * m, -limit, limit);
    Quaternion target = Quaternion::Euler(-a, -b, 0);
    transform()->SetLocalRotation(Quaternion::Lerp(transform()->localRotation(), target, lerp));
}
