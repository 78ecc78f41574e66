// The pause menu of a map: resume, settings, restart (single player only) and quit to the main menu.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;

class PauseMenu final : public Behaviour {
public:
    static thread_local Ref<PauseMenu> instance;

    Ref<SceneObject> restartButton;

    // Toggles the pause panel (the first child of this object); the game keeps running meanwhile.
    void ResumeOrPauseButton();
    void SettingsButton();
    // Switches every peer to the current scene again.
    void RestartButton();
    // Ends the network game if there is one and returns to scene 0.
    void QuitButton();

    bool IsPaused() const;

private:
    void Awake() override;
    void OnDestroy() override;
    // Escape stands in for the pause button on a keyboard: it closes the settings first, then toggles the panel.
    void Update() override;
    void SetPanelVisible(bool visible);
};
