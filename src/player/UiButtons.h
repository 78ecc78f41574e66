// The in-game touch HUD: button operations, health display, interaction press, car pedals and debug readouts.
#pragma once

#include <string>

#include "game/Hook.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Image;
class SceneObject;
class Text;
class Transform;

class UiButtons final : public Behaviour {
public:
    static thread_local Ref<UiButtons> instance;
    // Opens or closes the map's spawn menu; false when the map has none. The sandbox sits above the HUD and binds it.
    static inline constinit Hook<bool()> SpawnMenuToggle;

    Ref<SceneObject> LeftShootButton;   // shown only when the "lsb" setting allows it
    Ref<SceneObject> RightShootButton;
    Ref<SceneObject> Joystick;
    Ref<SceneObject> ResupplyButton;    // shown while looking at a supply crate
    Ref<Transform> weaponsUi;           // the weapon strip's container
    Ref<Image> crosshair;
    Ref<SceneObject> AmmunitionHud;
    Ref<SceneObject> JumpButton;
    Ref<SceneObject> WeaponsList;
    Ref<SceneObject> CarUi;
    Ref<SceneObject> InteractButton;    // its first text below is the label
    Ref<Text> ammotext;
    Ref<Text> fpsCounter;
    Ref<Text> memDisplay;
    Ref<SceneObject> SpawnMenuButton;
    Ref<SceneObject> SpawnMenuBackground;
    Ref<SceneObject> spawnMenu;
    Ref<SceneObject> ChatButton;
    Ref<Image> BloodScreen;
    Ref<Image> HealthFill;
    Ref<Text> SiegeText;
    int m_frameCounter = 0;
    float m_timeCounter = 0;            // seconds
    float m_lastFramerate = 0;
    float m_refreshTime = 0.5f;         // seconds between frame-rate readings
    bool Interacted = false;            // the interaction button went down during this frame
    float CarBrakes = 0;
    float Acceleration = 0;
    float Deceleration = 0;

    // Button operations.
    void ShootDown();
    void ShootUp();
    void Jump();
    void Reload();
    void SelectNextWeapon();
    void SelectPreviousWeapon();
    void OnInteract();
    void OnResupplyButtonClicked();
    void ExitVehicleButton();
    void CarBrakeDown() { CarBrakes = 1; }
    void CarBrakeUp() { CarBrakes = 0; }
    void CarAccelerateDown() { Acceleration = 1; }
    void CarAccelerateUp() { Acceleration = 0; }
    void CarDecelerateDown() { Deceleration = 1; }
    void CarDecelerateUp() { Deceleration = 0; }
    void OpenSpawnMenu();
    void Pause();

    // Called by other systems.
    void UpdateHealth(float fill);      // 1 = full health
    void EnableInteractButton(const std::string& text);
    void DisableInteractButton();
    void OnEnterVehicle();
    void OnExitVehicle();
    float GetAcceleration() const;      // throttle of the driven vehicle

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void UpdateFrameCounter();
    void ShowFrameCounter(bool on);
};
