/*
 * Points the object's transform at the main camera's current position on each Update; with no main
 * camera, the rotation is left alone.
 */
#include "frontend/CameraFacer.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/render/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

namespace {
const auto reg = ComponentType<CameraFacer>("CameraFacer");
}  // namespace

void CameraFacer::Update() {
    Camera* camera = Camera::main();
    if (!camera) return;
    transform()->LookAt(camera->transform()->position());
}
