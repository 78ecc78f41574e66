/*
 * Converts points between world, viewport (0..1) and screen pixels, and enrols the camera with the
 * current RenderService while it is enabled. World points go through the view matrix, then the
 * projection, then the divide by w; rays take the reverse path from field of view and aspect
 * without inverting a matrix. Both directions read the screen size from the service on each call,
 * so results follow a resize.
 */
#include "platform/render/Camera.h"

#include <cmath>

#include "platform/content/ComponentRegistry.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Engine.h"

static const auto reg = ComponentType<Camera>("Camera")
                            .Field("fieldOfView", &Camera::fieldOfView)
                            .Field("nearClipPlane", &Camera::nearClipPlane)
                            .Field("farClipPlane", &Camera::farClipPlane)
                            .Field("clearFlags", &Camera::clearFlags)
                            .Field("backgroundColor", &Camera::backgroundColor)
                            .Field("depth", &Camera::depth)
                            .Field("antialiasing", &Camera::antialiasing)
                            .Field("postProcessing", &Camera::postProcessing);

Camera* Camera::main() {
    auto* s = RenderService::Current();
    return s ? s->MainCamera() : nullptr;
}

int Camera::pixelWidth() const {
    auto* s = RenderService::Current();
    return s ? s->screenWidth() : 1920;
}

int Camera::pixelHeight() const {
    auto* s = RenderService::Current();
    return s ? s->screenHeight() : 1080;
}

// The height is raised to at least 1 so that a zero-height view cannot divide by zero.
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(std::max(1, pixelHeight())); }

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // Scale is fixed at one, so scaling the camera's object does not distort the view.
    return Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vector4 clip = projectionMatrix() * Vector4(v.x, v.y, v.z, 1);
    // Near the eye plane w approaches zero; a tiny positive value replaces it to keep the divide
    // finite.
    float w = std::fabs(clip.w) > 1e-6f ? clip.w : 1e-6f;
    // Maps -1..1 to 0..1, so the view centre gives 0.5. The z returned is view-space depth, not
    // clip depth.
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, v.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 p = WorldToViewportPoint(world);
    return {p.x * static_cast<float>(pixelWidth()), p.y * static_cast<float>(pixelHeight()), p.z};
}

void Camera::ViewportPointToRay(const Vector2& vp, Vector3& origin, Vector3& direction) const {
    float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // A point on the plane one unit ahead: at 60 degrees tanHalf is about 0.577, so viewport (1,
    // 0.5) at aspect 1.5 gives about (0.866, 0, 1).
    Vector3 local((vp.x * 2 - 1) * tanHalf * aspect(), (vp.y * 2 - 1) * tanHalf, 1);
    const Transform* t = transform();
    direction = (t->rotation() * local).normalized();
    // Starts the ray on the near plane, not at the eye. Dividing by the cosine lengthens slanted
    // rays: near 0.3 at cosine 0.8 moves 0.375 along the ray.
    origin = t->position() + direction * (nearClipPlane / Vector3::Dot(direction, t->forward()));
}

void Camera::ScreenPointToRay(const Vector2& s, Vector3& origin, Vector3& direction) const {
    ViewportPointToRay(Vector2(s.x / static_cast<float>(pixelWidth()), s.y / static_cast<float>(pixelHeight())), origin,
                       direction);
}

void Camera::OnEnable() {
    if (auto* s = RenderService::Current(); s && !registered) {
        s->Add(this);
        registered = true;
    }
}

void Camera::OnDisable() {
    if (auto* s = RenderService::Current(); s && registered) s->Remove(this);
    registered = false;
}

void Camera::OnKilled() { OnDisable(); }
