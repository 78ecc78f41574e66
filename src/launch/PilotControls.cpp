/*
 * Helpers for scripted runs that press keys, turn the view and fire. The timed ones are
 * coroutines, and they look the player's objects up again after a wait because these can vanish in
 * between.
 */
#include "launch/PilotControls.h"

#include <cmath>

#include "platform/core/Mathf.h"
#include "platform/input/Input.h"
#include "platform/input/InputService.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerController.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"

namespace PilotControls {
PlayerCameraControl* Look() {
    if (!PlayerController::instance || !PlayerController::instance->Camera) return nullptr;
    return PlayerController::instance->Camera->gameObject()->GetComponent<PlayerCameraControl>();
}

void Key(KeyCode key, bool down) {
    if (InputService* in = Input::Service()) in->QueueKey(key, down);
}

float YawTowards(const Vector3& direction) {
    float yaw = std::atan2(direction.x, direction.z) * Mathf::Rad2Deg;
    Vector3 f = Quaternion::Euler(0, yaw, 0) * Vector3::forward;
    // Tries the angle on the engine's own rotation and flips it if forward lands on the wrong
    // side: for direction (1, 0, 0) yaw is 90, and if that turns forward to x = -1, -90 is
    // returned.
    return f.x * direction.x >= 0 ? yaw : -yaw;
}

Coroutine TurnTo(float yaw, float pitch, float seconds) {
    PlayerCameraControl* look = Look();
    if (!look) co_return;
    float yaw0 = look->y, pitch0 = look->x;
    // Takes the shorter way round: from 350 to 10 the difference is 20, so yaw1 is 370.
    float yaw1 = yaw0 + Mathf::DeltaAngle(yaw0, yaw);
    for (float t = 0; t < seconds; t += Time::deltaTime) {
        if ((look = Look()) == nullptr) co_return;
        float k = Mathf::SmoothStep(0, 1, t / seconds);
        look->y = Mathf::Lerp(yaw0, yaw1, k);
        look->x = Mathf::Lerp(pitch0, pitch, k);
        co_await NextFrame{};
    }
    if ((look = Look())) {
        look->y = yaw1;
        look->x = pitch;
    }
}

Coroutine HoldFire(float seconds) {
    if (UiButtons* hud = UiButtons::instance.get()) hud->ShootDown();
    else if (WeaponController* weapon = WeaponController::instance.get()) weapon->OnShootButtonDown();
    co_await WaitForSeconds(seconds);
    if (UiButtons* hud = UiButtons::instance.get()) hud->ShootUp();
    else if (WeaponController* weapon = WeaponController::instance.get()) weapon->OnShootButtonUp();
}

void StartOnNextMap(MapWait& wait, std::function<void()> start) {
    wait.armed = true;
    Engine* engine = Engine::current();
    // The subscription outlives the first map, so a later call only arms it again and the first
    // `start` stays in use. The callback refers to `wait`, which must therefore live as long as
    // the subscription.
    if (!engine || wait.subscription) return;
    wait.subscription = engine->Scenes().sceneLoaded.Add([&wait, start = std::move(start)](Scene& scene) {
        if (!wait.armed || scene.buildIndex <= 0) return;  // maps only, never the menu
        wait.armed = false;
        start();
    });
}
}  // namespace PilotControls
