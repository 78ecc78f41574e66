// Advertising that needs no network: the game's own cards, read from content, promote its modes and maps.
// An ad unit id names a card list, "Ads/Interstitial" being content/resources/Ads/Interstitial.json:
//   {"cards": [{"title": "Siege", "text": "Defend supply against enemies", "picture": "Textures/Ads/Siege"}]}
// Each load takes the list's next card; a missing list, a card without a title or a picture that does not
// load fails that load. The interstitial covers the whole screen, holds the game's sound and input, and
// offers its close button (and Escape) after kCloseDelay seconds; the banner sits in its corner.
#pragma once

#include <memory>
#include <string>

#include "platform/ads/AdsProvider.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Texture;

class HouseAdsProvider final : public AdsProvider {
public:
    static constexpr float kCloseDelay = 3;  // seconds before the interstitial can be closed

    struct Card {
        std::string title;
        std::string text;
        std::shared_ptr<Texture> picture;
    };

    ~HouseAdsProvider() override;

    const char* Name() const override { return "house"; }
    void SetRequestConfiguration(const std::vector<std::string>&) override {}
    void Initialize() override {}
    void CreateBanner(const std::string& adUnitId, AdPosition position) override;
    void LoadBanner(const AdRequest& request) override;
    void ShowBanner() override;
    void HideBanner() override;
    bool IsBannerShowing() const override;
    void CreateInterstitial(const std::string& adUnitId) override;
    void LoadInterstitial(const AdRequest& request) override;
    bool IsInterstitialLoaded() const override { return interstitial.loaded; }
    void ShowInterstitial() override;
    bool IsInterstitialShowing() const override { return showing; }
    void Update(float seconds) override;
    void TextsChanged() override;

    // The close button's action; before kCloseDelay has passed it does nothing.
    void Close();
    bool CanClose() const { return showing && shownFor >= kCloseDelay; }

    // Card `index` (wrapping) of the list `adUnitId`; false with `error` saying why it cannot be shown.
    static bool ReadCard(const std::string& adUnitId, size_t index, Card& card, std::string& error);

    // What is drawn, for tests and screenshots: null until first needed.
    SceneObject* Root() const { return root.get(); }
    SceneObject* InterstitialView() const { return interstitialView.get(); }
    SceneObject* BannerView() const { return bannerView.get(); }
    SceneObject* CloseButton() const { return closeButton.get(); }

private:
    struct Slot {
        std::string unit;
        bool created = false;
        bool pending = false;  // a load waits for the next frame
        bool loaded = false;
        size_t nextCard = 0;
        Card card;
    };
    // Takes the slot's next card; false with the reason.
    static bool LoadNext(Slot& slot, std::string& error);
    void BuildViews();
    void ShowCard(SceneObject* view, const Card& card);
    void PlaceBanner();
    void HoldGame(bool hold);

    Slot banner;
    Slot interstitial;
    Card shownCard;  // the interstitial on screen (the slot may hold the next one already)
    AdPosition bannerPosition = AdPosition::TopLeft;
    bool bannerWanted = false;
    bool showing = false;
    float shownFor = 0;
    bool soundWasPaused = false;

    Ref<SceneObject> root;
    Ref<SceneObject> bannerView;
    Ref<SceneObject> interstitialView;
    Ref<SceneObject> closeButton;
    Ref<SceneObject> countdown;
};
