/*
 * Requests for ads arrive by two routes and meet in ShowAd: scene loads call it directly, while
 * ShowAdWithDelay first counts off skipped requests. Awake claims the shared instance and
 * subscribes to scene loads. Start then configures the provider and sets ready; until then,
 * showing and hiding only update counters, flags and the time scale. OnDestroy undoes what those
 * two steps managed to set up, guided by subscribed and ready.
 */
#include "frontend/Ad.h"

#include "frontend/LanguageManager.h"
#include "frontend/PreferenceKeys.h"
#include "game/Session.h"
#include "platform/ads/AdsService.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

thread_local Ref<Ad> Ad::instance;

namespace {
const auto reg = ComponentType<Ad>("Ad")
                     .Field("testDevice", &Ad::testDevice)
                     .Field("appId", &Ad::appId)
                     .Field("bannerId", &Ad::bannerId)
                     .Field("defaultAdId", &Ad::defaultAdId)
                     .Field("maxDelay", &Ad::maxDelay);
}  // namespace

// A host alone has a count of 1 and gets {2, 4}; with one other player the count is 2 and it gets
// {5, 7}. A joined client gets {2, 4} whatever the count.
Ad::DelayRange Ad::NextDelayRange(bool singlePlayer, bool isHost, size_t connectedClients) {
    // The host counts as one of the connected clients.
    if (!singlePlayer && isHost && connectedClients > 1) return {5, 7};
    return {2, 4};
}

// Null when no service is current, so each caller checks the result.
AdsProvider* Ad::Provider() const {
    AdsService* service = AdsService::Current();
    return service ? &service->Provider() : nullptr;
}

void Ad::Awake() {
    if (Ad* existing = instance.get(); existing && existing != this) {
        // A duplicate leaves before subscribed is set, so its OnDestroy removes no handler and
        // leaves the first Ad's instance alone.
        Destroy(gameObject());
        return;
    }
    instance = this;
    DontDestroyOnLoad(gameObject());
    sceneLoadedHandler = Engine::current()->Scenes().sceneLoaded.Add([this](Scene& s) { OnSceneLoaded(s); });
    subscribed = true;
}

void Ad::ReadIdentifiers() {
    const Preferences& prefs = Preferences::Current();
    // Each field is passed as its own fallback, so a key that is not stored keeps the value
    // already there.
    testDevice = prefs.GetString(PreferenceKeys::AdTestDevice, testDevice);
    appId = prefs.GetString(PreferenceKeys::AdAppId, appId);
    bannerId = prefs.GetString(PreferenceKeys::AdBannerId, bannerId);
    defaultAdId = prefs.GetString(PreferenceKeys::AdInterstitialId, defaultAdId);
}

void Ad::Start() {
    if (instance.get() != this) return;
    AdsProvider* ads = Provider();
    // Without a provider, ready stays false, and ShowAd still counts and restores the time scale.
    if (!ads) return;
    ReadIdentifiers();
    ads->SetTextLocalizer(&LanguageManager::GetLocalizedString);
    std::vector<std::string> testDevices;
    if (!testDevice.empty()) testDevices.push_back(testDevice);
    ads->SetRequestConfiguration(testDevices);
    ads->Initialize();
    ads->CreateBanner(bannerId, AdPosition::TopLeft);
    ads->LoadBanner(AdRequest{testDevices});
    ads->CreateInterstitial(defaultAdId);
    failedHandler = ads->InterstitialFailedToLoad.Add([](const std::string& message) { Log::Error(message); });
    // Closing an interstitial requests another, besides the request ShowAd makes straight after
    // showing.
    closedHandler = ads->InterstitialClosed.Add([ads] { ads->LoadInterstitial(AdRequest{}); });
    bannerFailedHandler = ads->BannerFailedToLoad.Add([](const std::string& message) { Log::Error(message); });
    languageHandler = LanguageManager::LanguageChanged.Add([ads] { ads->TextsChanged(); });
    // Must precede HideBanner, which reaches the provider only when ready is set.
    ready = true;
    ads->LoadInterstitial(AdRequest{});
    HideBanner();
}

void Ad::OnDestroy() {
    if (subscribed) Engine::current()->Scenes().sceneLoaded.Remove(sceneLoadedHandler);
    subscribed = false;
    // Kept apart from the provider's handlers so that it is removed even if the provider is
    // already gone; the handler holds a raw provider pointer.
    if (ready) LanguageManager::LanguageChanged.Remove(languageHandler);
    if (ready)
        if (AdsProvider* ads = Provider()) {
            ads->InterstitialFailedToLoad.Remove(failedHandler);
            ads->InterstitialClosed.Remove(closedHandler);
            ads->BannerFailedToLoad.Remove(bannerFailedHandler);
            ads->HideBanner();
        }
    ready = false;
    if (instance.get() == this) instance = nullptr;
}

void Ad::ShowAdWithDelay() {
    Ad* ad = instance.get();
    if (!ad) {
        // This request only creates the Ad; it is not counted as skipped.
        CreateObject("Ad")->AddComponent<Ad>();
        return;
    }
    // With maxDelay 3, three calls raise delayElapsed to 3 and the fourth shows. The test is for
    // equality, so delayElapsed must not get ahead of maxDelay; resetting it before each new draw
    // keeps that.
    if (ad->delayElapsed != ad->maxDelay) {
        ++ad->delayElapsed;
        return;
    }
    ad->delayElapsed = 0;
    NetworkManager* net = NetworkManager::Singleton;
    const bool host = net && net->IsServer();
    const DelayRange range = NextDelayRange(Session::RunningSingleplayer, host, host ? net->ConnectedClientsIds().size() : 0);
    // The + 1 makes max itself drawable: {2, 4} gives 2, 3 or 4.
    ad->maxDelay = Random::Range(range.min, range.max + 1);
    ad->ShowAd();
}

void Ad::ShowAd() {
    ++shown;
    AdsProvider* ads = ready ? Provider() : nullptr;
    if (ads && ads->IsInterstitialLoaded()) ads->ShowInterstitial();
    // Runs whether or not an interstitial was shown, so a paused game resumes either way.
    Time::timeScale = 1;
    // Also asked when none was loaded, so a failed load is tried again at the next call.
    if (ads) ads->LoadInterstitial(AdRequest{});
}

void Ad::ShowBanner() {
    banner = true;
    if (AdsProvider* ads = ready ? Provider() : nullptr) ads->ShowBanner();
}

void Ad::HideBanner() {
    banner = false;
    if (AdsProvider* ads = ready ? Provider() : nullptr) ads->HideBanner();
}

void Ad::OnSceneLoaded(Scene& scene) {
    // Scene loads bypass the skip count and leave delayElapsed as it was.
    ShowAd();
    if (scene.buildIndex != 0) ShowBanner();
    else HideBanner();
}
