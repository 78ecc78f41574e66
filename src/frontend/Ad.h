// Advertising: counts pause-menu requests between interstitials. No advertising service exists on this
// platform yet, so nothing is ever shown; the counting and the time-scale reset are real.
#pragma once

#include <string>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Scene;

class Ad final : public Behaviour {
public:
    static thread_local Ref<Ad> instance;

    std::string testDevice;
    std::string appId;
    std::string bannerId;
    std::string defaultAdId;
    int maxDelay = 3;      // requests to skip before the next interstitial
    int delayElapsed = 0;  // requests skipped so far

    // Called by the pause menu: every (maxDelay + 1)th request shows an interstitial.
    static void ShowAdWithDelay();
    // Shows the interstitial if one is loaded, restores the time scale and asks for the next.
    void ShowAd();
    void ShowBanner();
    void HideBanner();

    int shownCount() const { return shown; }     // interstitials asked for (none can appear yet)
    bool bannerVisible() const { return banner; }

private:
    void Awake() override;
    void OnDestroy() override;
    void OnSceneLoaded(Scene& scene);

    int shown = 0;
    bool banner = false;
    bool subscribed = false;
    uint64_t sceneLoadedHandler = 0;
};
