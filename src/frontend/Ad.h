// Advertising: the banner inside maps and an interstitial at scene changes and every few pause-menu
// requests, through the platform's advertising service. One lives for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class AdsProvider;
class Scene;

class Ad final : public Behaviour {
public:
    static thread_local Ref<Ad> instance;

    // The advertising account's identifiers. These are the defaults, the game's own house units as the main menu
    // names them (an Ad made by the first request in a map started without the menus has only these); the
    // preference store's "AdTestDevice", "AdAppId", "AdBannerId" and "AdInterstitialId" override them when present.
    std::string testDevice;
    std::string appId = "house";                    // held, not passed anywhere
    std::string bannerId = "Ads/Banner";            // ad unit of the banner
    std::string defaultAdId = "Ads/Interstitial";  // ad unit of the interstitial
    int maxDelay = 3;      // requests to skip before the next interstitial
    int delayElapsed = 0;  // requests skipped so far

    // Called by the pause menu: the request that finds maxDelay skipped shows an interstitial.
    static void ShowAdWithDelay();
    // Shows the interstitial if one is loaded, restores the time scale and asks for the next.
    void ShowAd();
    void ShowBanner();
    void HideBanner();

    // The gap drawn after an interstitial: [min, max] requests to skip. A host with other players in its
    // game is interrupted less often.
    struct DelayRange {
        int min;
        int max;
    };
    static DelayRange NextDelayRange(bool singlePlayer, bool isHost, size_t connectedClients);

    int shownCount() const { return shown; }      // ShowAd calls so far
    bool bannerVisible() const { return banner; }  // asked to show (a provider shows it once loaded)

private:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnSceneLoaded(Scene& scene);
    void ReadIdentifiers();
    AdsProvider* Provider() const;

    int shown = 0;
    bool banner = false;
    bool subscribed = false;
    bool ready = false;  // the provider was set up
    uint64_t sceneLoadedHandler = 0;
    uint64_t failedHandler = 0, closedHandler = 0, bannerFailedHandler = 0, languageHandler = 0;
};
