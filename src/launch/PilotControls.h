// The player's controls as the self-playing runs (the demo pilot, the sandbox tour) work them: keys, the view's
// turn and the fire button, through the same input and HUD a player uses.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Vector3.h"
#include "platform/input/KeyCode.h"
#include "platform/scene/Coroutine.h"

class PlayerCameraControl;

namespace PilotControls {
// The player's view; null while there is no player rig.
PlayerCameraControl* Look();
// A key going down or up, as if pressed on the keyboard (the `--dev` stand-ins for the touch controls).
void Key(KeyCode key, bool down);
// The yaw, in the engine's convention, that turns the body's forward axis towards `direction`.
float YawTowards(const Vector3& direction);
// Turns the view to `yaw` and `pitch` (degrees) in `seconds`, easing in and out; ends early if the rig goes.
Coroutine TurnTo(float yaw, float pitch, float seconds);
// Holds FIRE for `seconds`: the HUD's button where there is one, else the weapon's own.
Coroutine HoldFire(float seconds);
// A run waiting for its map: whether it still waits, and its subscription to scene loads. Each kind of run keeps
// its own, so that each waits for its map on its own.
struct MapWait {
    bool armed = false;
    uint64_t subscription = 0;
};
// Calls `start` once, when the next map scene (never the menu) has loaded.
void StartOnNextMap(MapWait& wait, std::function<void()> start);
}  // namespace PilotControls
