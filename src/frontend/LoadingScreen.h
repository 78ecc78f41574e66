// The loading panel shown while a map is being switched to; it lives across scene loads and hides once one loaded.
#pragma once

#include <cstdint>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Image;
class Scene;
class Text;

class LoadingScreen final : public Behaviour {
public:
    static thread_local Ref<LoadingScreen> instance;
    // A joining player is shown the map only once its structures match the host's, but never waits longer than this.
    static constexpr float kWorldPatience = 15;

    Ref<Image> ProgressBar;   // filled image; grows while waiting, full when the scene has loaded
    Ref<Text> ProgressText;   // "NN%"

    // Shows the loading panel (the first child of this object).
    void StartLoading();
    bool IsShowing() const;
    float Progress() const { return progress; }

private:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void SetPanelVisible(bool visible);
    void SetProgress(float value);
    void OnSceneLoaded(Scene& scene);

    float progress = 0;
    bool sceneIn = false;     // the scene has loaded; the panel waits for the host's structures, if any
    float waitedForWorld = 0; // unscaled seconds of that wait
    float shownFor = 0;       // unscaled seconds since StartLoading
    uint64_t sceneLoadedHandler = 0;
    bool subscribed = false;
};
