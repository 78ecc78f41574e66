#include "frontend/LoadingScreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"
#include "platform/core/Log.h"
#include "structures/StructureSync.h"

thread_local Ref<LoadingScreen> LoadingScreen::instance;

namespace {
const auto reg = ComponentType<LoadingScreen>("LoadingScreen")
                     .Field("ProgressBar", &LoadingScreen::ProgressBar)
                     .Field("ProgressText", &LoadingScreen::ProgressText);
const bool actions = UiActions::Define<LoadingScreen>("LoadingScreen", "StartLoading", &LoadingScreen::StartLoading);

// The switch itself takes one frame, so the bar eases towards 90% and jumps to full once the scene is in.
constexpr float kEaseSeconds = 0.5f;
constexpr float kWaitingShare = 0.9f;
}  // namespace

void LoadingScreen::Awake() {
    // One loading screen lives for the whole run; the copy in a reloaded main menu steps aside.
    if (LoadingScreen* existing = instance.get(); existing && existing != this) {
        Destroy(gameObject());
        return;
    }
    instance = this;
    DontDestroyOnLoad(gameObject());
    sceneLoadedHandler = Engine::current()->Scenes().sceneLoaded.Add([this](Scene& s) { OnSceneLoaded(s); });
    subscribed = true;
    // Content cannot name an image's fill kind (its "type" is the component's), so the bar is made a fill here.
    if (Image* bar = ProgressBar.get()) {
        bar->type = ImageType::Filled;
        bar->fillMethod = FillMethod::Horizontal;
    }
    SetPanelVisible(false);
}

void LoadingScreen::OnDestroy() {
    if (subscribed) Engine::current()->Scenes().sceneLoaded.Remove(sceneLoadedHandler);
    subscribed = false;
    if (instance.get() == this) instance = nullptr;
}

void LoadingScreen::SetPanelVisible(bool visible) {
    Transform* t = transform();
    if (t && t->childCount() > 0) t->GetChild(0)->gameObject()->SetActive(visible);
}

bool LoadingScreen::IsShowing() const {
    Transform* t = transform();
    return t && t->childCount() > 0 && t->GetChild(0)->gameObject()->activeSelf();
}

void LoadingScreen::StartLoading() {
    shownFor = 0;
    sceneIn = false;
    waitedForWorld = 0;
    SetProgress(0);
    SetPanelVisible(true);
}

void LoadingScreen::SetProgress(float value) {
    progress = std::clamp(value, 0.0f, 1.0f);
    if (Image* bar = ProgressBar.get()) bar->SetFillAmount(progress);
    if (Text* text = ProgressText.get()) text->SetText(std::to_string(static_cast<int>(progress * 100)) + "%");
}

void LoadingScreen::Update() {
    if (!IsShowing()) return;
    shownFor += Time::unscaledDeltaTime;
    if (!sceneIn) {
        SetProgress(kWaitingShare * (1 - std::exp(-shownFor / kEaseSeconds)));
        return;
    }
    // The last tenth of the bar is the host's structures reaching a player who joined a running map.
    StructureSync* sync = StructureSync::instance.get();
    waitedForWorld += Time::unscaledDeltaTime;
    if (sync && sync->WaitingForHost() && waitedForWorld < kWorldPatience) {
        SetProgress(kWaitingShare + (1 - kWaitingShare) * 0.99f * sync->CatchUpProgress());
        return;
    }
    if (sync && sync->WaitingForHost()) Log::Warning("The host's structures did not all arrive in time; showing the map");
    sceneIn = false;
    SetProgress(1);
    SetPanelVisible(false);
}

void LoadingScreen::OnSceneLoaded(Scene&) {
    if (!IsShowing()) return;
    StructureSync* sync = StructureSync::instance.get();
    if (sync && sync->WaitingForHost()) {
        sceneIn = true;
        waitedForWorld = 0;
        SetProgress(kWaitingShare);
        return;
    }
    SetProgress(1);
    SetPanelVisible(false);
}
