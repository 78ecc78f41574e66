/*
 * Turns each press of mouse button 0 into one raycast and, on a hit, one damage request.
 */
#include "structures/DebugCamera.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "structures/DestructionManager.h"

namespace {
const auto reg = ComponentType<DebugCamera>("DebugCamera");
}

void DebugCamera::Update() {
    if (Input::GetMouseButtonDown(0)) Shoot();
}

void DebugCamera::Shoot() {
    RaycastHit hit;
    if (!Physics::Raycast(transform()->position(), transform()->forward(), hit)) return;
    // Null infos means a single point; NetHit false lets a client send it to the server.
    if (DestructionManager* m = DestructionManager::instance.get()) m->DoDamage(hit, 0.1f, 0.3f, nullptr, false, false);
}
