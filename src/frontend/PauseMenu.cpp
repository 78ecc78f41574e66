/*
 * Shows and hides a map's pause panel and carries out its settings, restart and quit buttons. The
 * panel's own active flag is the only pause state: IsPaused reads it and ResumeOrPauseButton flips
 * it, for Escape and the button alike. Restart and quit both put the time scale back to 1 before
 * they ask for a scene.
 */
#include "frontend/PauseMenu.h"

#include "frontend/Ad.h"
#include "frontend/NetGameHooks.h"
#include "frontend/SettingsManager.h"
#include "game/Session.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "platform/ui/UiActions.h"

thread_local Ref<PauseMenu> PauseMenu::instance;

namespace {
const auto reg = ComponentType<PauseMenu>("PauseMenu").Field("restartButton", &PauseMenu::restartButton);
const bool actions = (UiActions::Define<PauseMenu>("PauseMenu", "ResumeOrPauseButton", &PauseMenu::ResumeOrPauseButton),
                      UiActions::Define<PauseMenu>("PauseMenu", "SettingsButton", &PauseMenu::SettingsButton),
                      UiActions::Define<PauseMenu>("PauseMenu", "RestartButton", &PauseMenu::RestartButton),
                      UiActions::Define<PauseMenu>("PauseMenu", "QuitButton", &PauseMenu::QuitButton), true);
}  // namespace

void PauseMenu::Awake() {
    instance = this;
    SetPanelVisible(false);
    // The button's visibility is decided once, here; RestartButton tests the flag again when
    // pressed.
    if (SceneObject* restart = restartButton.get()) restart->SetActive(Session::RunningSingleplayer);
}

void PauseMenu::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void PauseMenu::SetPanelVisible(bool visible) {
    Transform* t = transform();
    if (t && t->childCount() > 0) t->GetChild(0)->gameObject()->SetActive(visible);
}

// An object without a child counts as not paused.
bool PauseMenu::IsPaused() const {
    Transform* t = transform();
    return t && t->childCount() > 0 && t->GetChild(0)->gameObject()->activeSelf();
}

void PauseMenu::Update() {
    if (!Input::GetKeyDown(KeyCode::Escape)) return;
    SettingsManager* settings = SettingsManager::instance.get();
    // One press does one thing: with the settings open it closes them and leaves the panel toggle
    // alone.
    if (settings && settings->IsOpen()) settings->CloseSettings();
    else ResumeOrPauseButton();
}

void PauseMenu::ResumeOrPauseButton() {
    Ad::ShowAdWithDelay();
    // Opening the panel is where a collector would run; memory here is released as objects go.
    SetPanelVisible(!IsPaused());
}

void PauseMenu::SettingsButton() {
    // Pressed from the open panel, this toggle closes it before the settings appear.
    ResumeOrPauseButton();
    Ad::ShowAdWithDelay();
    SettingsManager* settings = SettingsManager::instance.get();
    if (!settings) return Log::Warning("This map has no settings screen", gameObject());
    settings->OpenSettings();
}

void PauseMenu::RestartButton() {
    if (!Session::RunningSingleplayer) return Log::Warning("Restart is only offered in single player", gameObject());
    Engine* engine = Engine::current();
    // The name is copied because the load replaces the active scene it comes from.
    const std::string scene = engine->Scenes().GetActiveScene().name;
    Time::timeScale = 1;
    NetworkManager* net = NetworkManager::Singleton;
    // A server goes through the hook so that its peers reload with it; a plain LoadScene would
    // change this peer alone.
    if (net && net->IsServer()) NetGameHooks::LoadMapForAll(scene);
    else engine->Scenes().LoadScene(scene);  // a map opened on its own, outside any network game
}

void PauseMenu::QuitButton() {
    // The network game ends before scene 0 loads; a map opened without a NetworkManager skips this
    // step.
    if (NetworkManager::Singleton) NetGameHooks::StopNet();
    Time::timeScale = 1;
    Engine::current()->Scenes().LoadScene(0);
}
