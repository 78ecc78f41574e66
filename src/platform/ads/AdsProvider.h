// What the game asks of an advertising service: one banner and one full-screen interstitial at a time.
// Providers raise their events on the main thread, from the ads service's frame hook or inside a call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"

enum class AdPosition { TopLeft, Top, TopRight, BottomLeft, Bottom, BottomRight };

// What one load asks for; test devices get test advertisements from a real network.
struct AdRequest {
    std::vector<std::string> testDeviceIds;
};

class AdsProvider {
public:
    virtual ~AdsProvider() = default;
    virtual const char* Name() const = 0;

    // Called first: the devices every request treats as test devices, then the service's start.
    virtual void SetRequestConfiguration(const std::vector<std::string>& testDeviceIds) = 0;
    virtual void Initialize() = 0;

    // A standard-size banner for `adUnitId` at `position`; a second call replaces the first banner.
    virtual void CreateBanner(const std::string& adUnitId, AdPosition position) = 0;
    virtual void LoadBanner(const AdRequest& request) = 0;
    // Without a created banner both do nothing; a banner shows once it has loaded and was asked to show.
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    virtual bool IsBannerShowing() const = 0;

    virtual void CreateInterstitial(const std::string& adUnitId) = 0;
    // Asks for the next interstitial: InterstitialLoaded or InterstitialFailedToLoad follows, in a later frame
    // or at once. Loading while one is shown prepares the next one behind it.
    virtual void LoadInterstitial(const AdRequest& request) = 0;
    virtual bool IsInterstitialLoaded() const = 0;
    // Shows the loaded interstitial over everything; nothing when none is loaded or one is already shown.
    virtual void ShowInterstitial() = 0;
    virtual bool IsInterstitialShowing() const = 0;

    // Every frame with the real (unscaled) seconds that passed.
    virtual void Update(float /*seconds*/) {}

    // Texts the provider writes itself (a close button, a house card's lines) are shown through this.
    void SetTextLocalizer(std::function<std::string(const std::string&)> localizer) { localize = std::move(localizer); }
    // The localizer now answers in another language: texts on screen are written again.
    virtual void TextsChanged() {}

    Event<> InterstitialLoaded;
    Event<const std::string&> InterstitialFailedToLoad;  // the reason, in words
    Event<> InterstitialOpened;
    Event<> InterstitialClosed;
    Event<const std::string&> BannerFailedToLoad;

protected:
    std::string Localized(const std::string& text) const { return localize ? localize(text) : text; }

private:
    std::function<std::string(const std::string&)> localize;
};
