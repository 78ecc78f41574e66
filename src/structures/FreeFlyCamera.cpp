/*
 * Flies a camera from mouse and keyboard while the engine runs in development mode. Yaw and pitch
 * are kept as plain degrees and the rotation is rebuilt from them with zero roll, so roll cannot
 * build up. They are seeded either by Start from the scene's pose or by TakePose, which sets posed
 * so that a later Start leaves its angles alone.
 */
#include "structures/FreeFlyCamera.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Mathf.h"
#include "platform/input/Input.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
const auto reg = ComponentType<FreeFlyCamera>("FreeFlyCamera")
                     .Field("speed", &FreeFlyCamera::speed)
                     .Field("lookSensitivity", &FreeFlyCamera::lookSensitivity);
}

void FreeFlyCamera::Start() {
    if (posed) return;
    Vector3 e = transform()->eulerAngles();
    yaw = e.y;
    // Euler angles above 180 become negative, so the pitch limits work: 350 turns into -10 instead
    // of being clamped to 89.
    pitch = e.x > 180 ? e.x - 360 : e.x;
}

void FreeFlyCamera::TakePose(const Vector3& position, const Quaternion& rotation) {
    Vector3 e = rotation.eulerAngles();
    yaw = e.y;
    pitch = Mathf::Clamp(e.x > 180 ? e.x - 360 : e.x, -89.0f, 89.0f);
    posed = true;
    transform()->SetPositionAndRotation(position, Quaternion::Euler(pitch, yaw, 0));
}

void FreeFlyCamera::Update() {
    // Only in the development environment: a phone build has the touch controls instead.
    if (!Engine::current()->IsDevelopment()) return;
    if (Input::GetMouseButton(1)) {
        yaw += Input::GetAxis("Mouse X") * lookSensitivity;
        pitch = Mathf::Clamp(pitch - Input::GetAxis("Mouse Y") * lookSensitivity, -89.0f, 89.0f);
        transform()->SetRotation(Quaternion::Euler(pitch, yaw, 0));
    }
    Vector3 move = transform()->forward() * Input::GetAxisRaw("Vertical") + transform()->right() * Input::GetAxisRaw("Horizontal");
    if (Input::GetKey(KeyCode::E)) move += Vector3::up;
    if (Input::GetKey(KeyCode::Q)) move += Vector3::down;
    float s = speed * (Input::GetKey(KeyCode::LeftShift) ? 2.0f : 1.0f);
    // Normalized so that two keys together fly no faster than one.
    if (move.sqrMagnitude() > 0) transform()->SetPosition(transform()->position() + move.normalized() * s * Time::deltaTime);
}
