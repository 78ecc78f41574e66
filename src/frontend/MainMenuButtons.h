// Switches the main menu between its main buttons and the game-mode choice.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;

class MainMenuButtons final : public Behaviour {
public:
    Ref<SceneObject> MainButtons;
    Ref<SceneObject> GamemodeSelectionButtons;

    void OpenModeSelection();
    void ToMainButtons();

private:
    void Awake() override;
};
