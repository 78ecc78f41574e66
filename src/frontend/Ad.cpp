#include "frontend/Ad.h"

#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Random.h"
#include "platform/net/NetworkManager.h"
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

void Ad::Awake() {
    if (Ad* existing = instance.get(); existing && existing != this) {
        Destroy(gameObject());
        return;
    }
    instance = this;
    DontDestroyOnLoad(gameObject());
    sceneLoadedHandler = Engine::current()->Scenes().sceneLoaded.Add([this](Scene& s) { OnSceneLoaded(s); });
    subscribed = true;
    HideBanner();
}

void Ad::OnDestroy() {
    if (subscribed) Engine::current()->Scenes().sceneLoaded.Remove(sceneLoadedHandler);
    subscribed = false;
    if (instance.get() == this) instance = nullptr;
}

void Ad::ShowAdWithDelay() {
    Ad* ad = instance.get();
    if (!ad) {
        CreateObject("Ad")->AddComponent<Ad>();
        return;
    }
    if (ad->delayElapsed != ad->maxDelay) {
        ++ad->delayElapsed;
        return;
    }
    ad->delayElapsed = 0;
    ad->maxDelay = Random::Range(2, 5);
    // Hosts of games with others in them are interrupted less often.
    NetworkManager* net = NetworkManager::Singleton;
    if (!Networking::RunningSingleplayer && net && net->IsServer() && net->ConnectedClientsIds().size() > 1)
        ad->maxDelay = Random::Range(5, 8);
    ad->ShowAd();
}

void Ad::ShowAd() {
    // No advertising service exists yet: the request is counted and nothing appears.
    ++shown;
    Time::timeScale = 1;
}

void Ad::ShowBanner() { banner = true; }
void Ad::HideBanner() { banner = false; }

void Ad::OnSceneLoaded(Scene& scene) {
    ShowAd();
    if (scene.buildIndex != 0) ShowBanner();
    else HideBanner();
}
