/*
 * Swaps two groups of buttons so that one is active while the other is not. Awake goes through
 * ToMainButtons, so the menu begins on the main buttons whatever state the objects were in, and
 * the two registered actions flip the pair from there.
 */
#include "frontend/MainMenuButtons.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<MainMenuButtons>("MainMenuButtons")
                     .Field("MainButtons", &MainMenuButtons::MainButtons)
                     .Field("GamemodeSelectionButtons", &MainMenuButtons::GamemodeSelectionButtons);
const bool actions =
    (UiActions::Define<MainMenuButtons>("MainMenuButtons", "OpenModeSelection", &MainMenuButtons::OpenModeSelection),
     UiActions::Define<MainMenuButtons>("MainMenuButtons", "ToMainButtons", &MainMenuButtons::ToMainButtons), true);

// Hiding comes before showing, so the swap itself has no moment with both groups active; a null
// reference is skipped.
void Show(const Ref<SceneObject>& shown, const Ref<SceneObject>& hidden) {
    if (SceneObject* o = hidden.get()) o->SetActive(false);
    if (SceneObject* o = shown.get()) o->SetActive(true);
}
}  // namespace

void MainMenuButtons::Awake() { ToMainButtons(); }
void MainMenuButtons::OpenModeSelection() { Show(GamemodeSelectionButtons, MainButtons); }
void MainMenuButtons::ToMainButtons() { Show(MainButtons, GamemodeSelectionButtons); }
