/*
 * Swaps the player's object for the map's free-fly camera and back, in development only. Both
 * directions run through Toggle, with the flying flag choosing which; the rig being left is
 * switched off before the other comes on.
 */
#include "player/DebugCameraSwitch.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "player/PlayerController.h"
#include "player/PlayerInventory.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"
#include "structures/FreeFlyCamera.h"

namespace {
const auto reg = ComponentType<DebugCameraSwitch>("DebugCameraSwitch");
}

void DebugCameraSwitch::Update() {
    if (!Engine::current()->IsDevelopment()) return;
    if (Input::GetKeyDown(KeyCode::F1)) Toggle();
}

void DebugCameraSwitch::Toggle() {
    Engine* engine = Engine::current();
    if (!engine->IsDevelopment()) return;
    PlayerController* player = PlayerController::instance.get();
    // A player is needed to take off but not to land, so a flight can still be ended after the
    // player is gone. Past this point, not flying means that body is not null.
    if (!player && !flying) return;
    if (player && player->InVehicle) return;
    // Landing switches the debug camera's object off, so the search has to find inactive objects
    // as well.
    FreeFlyCamera* fly = engine->FindObjectOfType<FreeFlyCamera>(true);
    if (!fly) {
        if (!warned) Log::Info("DebugCameraSwitch: this map has no debug camera");
        warned = true;
        return;
    }
    SceneObject* body = player ? player->gameObject() : nullptr;
    if (!flying) {
        // The flight starts at the player's eyes.
        if (Camera* eyes = player->Camera.get())
            fly->TakePose(eyes->transform()->position(), eyes->transform()->rotation());
        body->SetActive(false);
        // The touch controls would act on the switched-off player: they go while flying.
        if (UiButtons* hud = UiButtons::instance.get()) {
            // Remembered so that landing shows again just the HUD that this flight hid.
            hiddenHud = hud->gameObject();
            hud->gameObject()->SetActive(false);
        }
        fly->gameObject()->SetActive(true);
        flying = true;
        Log::Info("Debug camera on (" + std::string(kKeyName) + " returns to the player)");
        return;
    }
    fly->gameObject()->SetActive(false);
    if (SceneObject* hud = hiddenHud.get()) hud->SetActive(true);
    hiddenHud = nullptr;
    if (body) body->SetActive(true);
    // Once the body is active again, the viewmodel is set anew from the weapon held now.
    if (WeaponController* weapons = WeaponController::instance.get())
        if (PlayerInventory* inventory = PlayerInventory::instance.get())
            weapons->UpdateViewmodel(inventory->GetWeaponInHands());
    flying = false;
    Log::Info("Debug camera off");
}
