/*
 * Keeps the rocket model in the tube in step with the held weapon's ammunition. Shots and enabling
 * read the count through UpdateRocket, while a reload shows the model directly. Both events come
 * from the WeaponController found in Awake.
 */
#include "player/RocketLauncher.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "player/InventoryItem.h"
#include "player/PlayerInventory.h"
#include "player/WeaponController.h"

namespace {
const auto reg = ComponentType<RocketLauncher>("RocketLauncher").Field("Rocket", &RocketLauncher::Rocket);
}

void RocketLauncher::Awake() {
    // The view model sits below the rig's controller, which may wake after it.
    controller = GetComponentInParent<WeaponController>();
    if (!controller) controller = WeaponController::instance;
    if (!controller) return;
    shotHandler = controller->onShot.Add([this] { UpdateRocket(); });
    reloadHandler = controller->onReload.Add([this] {
        if (gameObject()->activeInHierarchy() && Rocket) Rocket->SetActive(true);
    });
}

// Events that arrive while the launcher is inactive are ignored, so the model catches up here.
void RocketLauncher::OnEnable() { UpdateRocket(); }

void RocketLauncher::OnDestroy() {
    if (!controller) return;
    // The handlers capture this, so they must not outlive the launcher.
    controller->onShot.Remove(shotHandler);
    controller->onReload.Remove(reloadHandler);
}

void RocketLauncher::UpdateRocket() {
    if (!gameObject()->activeInHierarchy() || !Rocket) return;
    PlayerInventory* inventory = PlayerInventory::instance.get();
    InventoryItem* held = inventory ? inventory->WeaponInHands : nullptr;
    // With no held item the model stays as it was.
    if (held) Rocket->SetActive(held->Ammo != 0);
}
