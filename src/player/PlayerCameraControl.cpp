#include "player/PlayerCameraControl.h"

#include "frontend/SettingsManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Mathf.h"
#include "platform/core/Quaternion.h"
#include "platform/input/Input.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "player/TouchLook.h"

thread_local Vector2 PlayerCameraControl::Recoil;

namespace {
constexpr float kMouseLookScale = 0.3f;
}

static const auto reg = ComponentType<PlayerCameraControl>("PlayerCameraControl")
                            .Field("sensitivity", &PlayerCameraControl::sensitivity)
                            .Field("x", &PlayerCameraControl::x)
                            .Field("y", &PlayerCameraControl::y)
                            .Field("RecoilCompensation", &PlayerCameraControl::RecoilCompensation);

void PlayerCameraControl::Update() {
    // Recoil is an offset on top of the aim, worn off here, so the view settles back where the player aimed.
    const float wear = Mathf::Clamp(RecoilCompensation * Time::deltaTime, 0.0f, 1.0f);
    Recoil = Recoil * (1.0f - wear);

    const float multiplier = SettingsManager::SensetivityMultip;
    if (Input::GetKey(KeyCode::LeftShift)) {
        // The mouse axes are pixels x 0.1; unscaled, 180 px turned the player round. With this scale the
        // default "sens" of 70% turns 90 degrees for about 430 px of mouse.
        const float degrees = sensitivity * kMouseLookScale * multiplier;
        x -= Input::GetAxis("Mouse Y") * degrees;
        y += Input::GetAxis("Mouse X") * degrees;
    }
    x += TouchLook::TouchDist.y * -0.5f * multiplier;
    y += TouchLook::TouchDist.x * 0.5f * multiplier;
    x = Mathf::Clamp(x, -90.0f, 90.0f);

    transform()->SetLocalRotation(Quaternion::Euler(Mathf::Clamp(x - Recoil.x, -90.0f, 90.0f), 0, 0));
    if (Transform* body = transform()->parent()) body->SetLocalRotation(Quaternion::Euler(0, y - Recoil.y, 0));
}
