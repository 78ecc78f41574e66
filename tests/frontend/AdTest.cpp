/*
 * Checks when the Ad component shows interstitials and the banner, and what it asks of the
 * advertising provider. The first tests count requests and scene changes on the component itself.
 * The AdServiceTest ones put a recording FakeAds into the service before any Ad exists, create the
 * Ad through its first request or from a scene, run a frame so that its Start sets the provider
 * up, and then compare the recorded calls or the banner flag. A last table checks the range from
 * which the wait between interstitials is taken.
 */
#include "frontend/Ad.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "frontend/FrontendTestSupport.h"
#include "frontend/PreferenceKeys.h"
#include "platform/ads/AdsService.h"
#include "platform/content/ContentPaths.h"
#include "platform/scene/Time.h"

namespace {

using AdTest = FrontendTest;

// The counter starts at 0 once the component exists, so with a first limit of 3 the requests that
// find 0, 1 and 2 pass and the next one shows and sets it back to 0.
TEST_F(AdTest, EveryFewPauseRequestsAskForAnInterstitial) {
    // Without one, the first request only creates the component.
    Ad::ShowAdWithDelay();
    ASSERT_TRUE(Ad::instance);
    Ad* ad = Ad::instance.get();
    EXPECT_EQ(ad->shownCount(), 0);

    // Counts 0, 1 and 2 are skipped; the request that finds 3 shows.
    for (int i = 0; i < 3; ++i) Ad::ShowAdWithDelay();
    EXPECT_EQ(ad->shownCount(), 0);
    // A slowed clock makes the reset visible: the request that shows must put the time scale back
    // to 1.
    Time::timeScale = 0.25f;
    Ad::ShowAdWithDelay();
    EXPECT_EQ(ad->shownCount(), 1);
    EXPECT_EQ(ad->delayElapsed, 0);
    EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);

    // Alone, the gaps that follow are 2 to 4 skipped requests.
    for (int round = 0; round < 20; ++round) {
        // Read before the requests of the round, because showing may set a new limit. With a gap
        // of 2, two requests are skipped and the third shows; twenty rounds test the bounds on
        // many gaps.
        const int gap = ad->maxDelay;
        EXPECT_GE(gap, 2);
        EXPECT_LE(gap, 4);
        const int shown = ad->shownCount();
        for (int i = 0; i < gap; ++i) Ad::ShowAdWithDelay();
        EXPECT_EQ(ad->shownCount(), shown);
        Ad::ShowAdWithDelay();
        EXPECT_EQ(ad->shownCount(), shown + 1);
    }
}

TEST_F(AdTest, OneAdLivesAcrossScenesWithTheBannerOnlyInMaps) {
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    // The brace levels matter: a list of pairs with string keys becomes an object, and one more
    // level makes an array. This reads {"objects":[{"name":"Ad","components":[{"type":"Ad"}]}]}.
    const nlohmann::json doc = {{"objects", {{{"name", "Ad"}, {"components", {{{"type", "Ad"}}}}}}}};
    ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Menu", 0));
    Ad* ad = Ad::instance.get();
    ASSERT_NE(ad, nullptr);
    EXPECT_FALSE(ad->bannerVisible());
    // Taken after the first load, so whatever that load asked for is left out of the count at the
    // end.
    const int shown = ad->shownCount();

    struct Step {
        int index;
        bool banner;
    };
    // Each scene brings an Ad of its own, yet the first must stay the instance and the newcomers
    // must go. Index 0 is the menu, where the banner is hidden; 1 is a map.
    for (const Step& s : {Step{1, true}, Step{0, false}, Step{1, true}}) {
        ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Scene", s.index));
        EXPECT_EQ(Ad::instance.get(), ad);
        EXPECT_EQ(ad->bannerVisible(), s.banner) << s.index;
    }
    EXPECT_EQ(engine().FindObjectsOfType<Ad>(true).size(), 1u);
    EXPECT_EQ(ad->shownCount(), shown + 3);  // one interstitial is asked for at every scene change
}

}  // namespace

namespace {

// Records what the advertising component asks of the service.
class FakeAds final : public AdsProvider {
public:
    // Calls in the order they arrive. Tests compare the whole list, so an extra or misplaced call
    // fails as well as a missing one.
    std::vector<std::string> calls;
    bool loaded = false;
    // Showing and hiding the banner change this flag and are not written to `calls`, so the exact
    // lists do not depend on banner visibility.
    bool banner = false;

    const char* Name() const override { return "fake"; }
    // Records only the first identifier, or "-" when there is none.
    void SetRequestConfiguration(const std::vector<std::string>& ids) override {
        calls.push_back("configure " + (ids.empty() ? std::string("-") : ids[0]));
    }
    void Initialize() override { calls.push_back("initialize"); }
    void CreateBanner(const std::string& id, AdPosition p) override {
        calls.push_back("banner " + id + (p == AdPosition::TopLeft ? " top left" : " elsewhere"));
    }
    void LoadBanner(const AdRequest& r) override {
        calls.push_back("load banner for " + (r.testDeviceIds.empty() ? std::string("-") : r.testDeviceIds[0]));
    }
    void ShowBanner() override { banner = true; }
    void HideBanner() override { banner = false; }
    bool IsBannerShowing() const override { return banner; }
    void CreateInterstitial(const std::string& id) override { calls.push_back("interstitial " + id); }
    // Loading succeeds at once, so an interstitial is ready as soon as it was asked for and no
    // test has to wait for it.
    void LoadInterstitial(const AdRequest&) override {
        calls.push_back("load interstitial");
        loaded = true;
    }
    bool IsInterstitialLoaded() const override { return loaded; }
    // Showing uses the loaded interstitial up; another needs a new LoadInterstitial.
    void ShowInterstitial() override {
        calls.push_back("show");
        loaded = false;
    }
    // An interstitial here never stays on screen, so nothing closes by itself: tests invoke
    // InterstitialClosed when they want a close.
    bool IsInterstitialShowing() const override { return false; }
    void TextsChanged() override { calls.push_back("texts changed"); }
};

class AdServiceTest : public FrontendTest {
protected:
    // Not owned: the service holds the provider, and this pointer is taken before the move, which
    // leaves the unique_ptr empty.
    FakeAds* fake = nullptr;
    void SetUp() override {
        FrontendTest::SetUp();
        auto provider = std::make_unique<FakeAds>();
        fake = provider.get();
        AdsService::Current()->UseProvider(std::move(provider));
    }
    // Counts on there being no Ad yet, since only then does the request create one without using
    // up a skip. Preferences the Ad should pick up have to be stored before this call.
    Ad* MakeAd() {
        Ad::ShowAdWithDelay();
        env.Frame();  // its Start sets the service up
        return Ad::instance.get();
    }
    // Matches whole entries, so "load interstitial" is not counted as a show.
    size_t Shows() const { return static_cast<size_t>(std::count(fake->calls.begin(), fake->calls.end(), "show")); }
};

// The application id ends up on the component but in none of the provider's calls. The banner is
// created and loaded yet stays hidden, as no map has been loaded.
TEST_F(AdServiceTest, SetUpFollowsTheLibraryOrderWithTheStoredIdentifiers) {
    prefs.SetString(PreferenceKeys::AdTestDevice, "phone-7");
    prefs.SetString(PreferenceKeys::AdBannerId, "unit/banner");
    prefs.SetString(PreferenceKeys::AdInterstitialId, "unit/full");
    prefs.SetString(PreferenceKeys::AdAppId, "app-3");
    Ad* ad = MakeAd();
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"configure phone-7", "initialize", "banner unit/banner top left",
                                                     "load banner for phone-7", "interstitial unit/full",
                                                     "load interstitial"}));
    EXPECT_EQ(ad->appId, "app-3");
    EXPECT_FALSE(fake->banner);
}

// A map started without the menus gets its Ad from the first pause or spawn-menu request: it must name the same
// ad units as the menu's, not empty ones the provider refuses with an error.
TEST_F(AdServiceTest, AnAdMadeByTheFirstRequestUsesTheMenusAdUnits) {
    std::ifstream in(ContentPaths::Resolve("scenes/MainMenu.json"));
    ASSERT_TRUE(in) << "the main menu scene is missing";
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object, so
    // the assertion below stops the test with a failure rather than a throw.
    const nlohmann::json menu = nlohmann::json::parse(in, nullptr, false);
    const nlohmann::json* menuAd = nullptr;
    ASSERT_TRUE(menu.is_object() && menu.contains("objects"));
    // The pointer leads into `menu`, which must therefore outlive its use below. If there were
    // several Ad components the last would be taken.
    for (const nlohmann::json& o : menu["objects"])
        if (o.is_object() && o.contains("components") && o["components"].is_array())
            for (const nlohmann::json& c : o["components"])
                if (c.is_object() && c.value("type", "") == "Ad") menuAd = &c;
    ASSERT_NE(menuAd, nullptr) << "the main menu has no Ad";
    Ad* ad = MakeAd();
    ASSERT_NE(ad, nullptr);
    const std::string banner = menuAd->value("bannerId", ""), full = menuAd->value("defaultAdId", "");
    EXPECT_FALSE(banner.empty());
    EXPECT_EQ(ad->appId, menuAd->value("appId", ""));
    EXPECT_NE(std::find(fake->calls.begin(), fake->calls.end(), "banner " + banner + " top left"), fake->calls.end());
    EXPECT_NE(std::find(fake->calls.begin(), fake->calls.end(), "interstitial " + full), fake->calls.end());
}

TEST_F(AdServiceTest, TheFourthRequestShowsAndEveryCloseLoadsTheNext) {
    Ad* ad = MakeAd();
    ASSERT_NE(ad, nullptr);
    // Creating the Ad used up no skip, so these three requests find 0, 1 and 2, and the fourth
    // shows.
    for (int i = 0; i < 3; ++i) Ad::ShowAdWithDelay();
    EXPECT_EQ(Shows(), 0u);
    Ad::ShowAdWithDelay();
    EXPECT_EQ(Shows(), 1u);
    EXPECT_EQ(fake->calls.back(), "load interstitial");  // asked for again right after showing

    // Cleared so that the comparison sees only what the close causes: one load, and no second
    // set-up or show.
    fake->calls.clear();
    fake->InterstitialClosed.Invoke();
    EXPECT_EQ(fake->calls, std::vector<std::string>{"load interstitial"});

    log().Clear();
    fake->InterstitialFailedToLoad.Invoke("no fill");
    EXPECT_TRUE(log().Contains("no fill", LogLevel::Error));
    fake->BannerFailedToLoad.Invoke("banner gone");
    EXPECT_TRUE(log().Contains("banner gone", LogLevel::Error));

    // A change of language has the texts on screen written again.
    fake->calls.clear();
    // The fixture starts in language 0, so 1 is a real change.
    LanguageManager::ChangeLanguage(1);
    EXPECT_EQ(fake->calls, std::vector<std::string>{"texts changed"});

    // Gone with its component, the handlers no longer run.
    Destroy(ad->gameObject());
    // A frame passes so that the destruction has taken effect before the events are raised again.
    env.Frame();
    fake->calls.clear();
    fake->InterstitialClosed.Invoke();
    // Back from 1 to 0, again a real change, so silence here means the handler is gone and not
    // that nothing happened.
    LanguageManager::ChangeLanguage(0);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(AdServiceTest, TheMenuHidesTheBannerAndMapsShowIt) {
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    const nlohmann::json doc = {{"objects", {{{"name", "Ad"}, {"components", {{{"type", "Ad"}}}}}}}};
    ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Menu", 0));
    // The Ad comes from the scene here, not from MakeAd, and its Start needs this frame. Without
    // it the provider would not be set up yet and the hidden banner would prove little.
    env.Frame();
    EXPECT_FALSE(fake->banner);
    for (const auto& [index, banner] : {std::pair{1, true}, std::pair{0, false}, std::pair{2, true}}) {
        ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Scene", index));
        env.Frame();
        EXPECT_EQ(fake->banner, banner) << index;
    }
}

// Needs no engine or fixture, as the range depends on the three arguments alone. The count
// includes the host itself, so 1 means alone and 2 is the first value that lengthens the wait,
// from 2 to 4 up to 5 to 7.
TEST(AdDelay, HostsWithOtherPlayersWaitLonger) {
    struct Case {
        bool singlePlayer;
        bool host;
        size_t connected;
        int min, max;
    };
    const Case cases[] = {
        {true, true, 1, 2, 4},   // single player: nobody else
        {true, true, 3, 2, 4},   // the flag decides, whatever the count says
        {false, true, 1, 2, 4},  // a host alone in its lobby
        {false, true, 2, 5, 7},  // one other player
        {false, true, 8, 5, 7},
        {false, false, 4, 2, 4},  // a client
    };
    for (const Case& c : cases) {
        const Ad::DelayRange r = Ad::NextDelayRange(c.singlePlayer, c.host, c.connected);
        EXPECT_EQ(r.min, c.min) << c.singlePlayer << c.host << c.connected;
        EXPECT_EQ(r.max, c.max) << c.singlePlayer << c.host << c.connected;
    }
}

}  // namespace
