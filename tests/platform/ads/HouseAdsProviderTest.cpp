/*
 * Takes the house ads provider through loading, showing and closing in a running engine, with its
 * effect on input, sound, texts and damaged content. HouseAdsTest installs a provider in
 * AdsService and records its events, and DamagedCardsTest adds a content folder of its own. An
 * interstitial has to be created, loaded and given a frame before it can be shown, because a load
 * finishes in the provider's frame. Elapsed time comes from the frames the tests run, so the three
 * seconds before closing pass without real waiting.
 */
#include "platform/ads/house/HouseAdsProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/ads/AdsService.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiService.h"
#include "platform/ui/UiTestSupport.h"
#include "support/EngineFixture.h"

namespace {

// Every event the provider raised, in order.
struct Events {
    // A failure is entered in both lists: seen keeps its place among the other events, failures
    // keeps its message.
    std::vector<std::string> seen;
    std::vector<std::string> failures;
    void Watch(AdsProvider& p) {
        // The handlers capture this object's address, so it must stay in place once it watches a
        // provider.
        p.InterstitialLoaded.Add([this] { seen.push_back("loaded"); });
        p.InterstitialOpened.Add([this] { seen.push_back("opened"); });
        p.InterstitialClosed.Add([this] { seen.push_back("closed"); });
        p.InterstitialFailedToLoad.Add([this](const std::string& m) {
            seen.push_back("failed");
            failures.push_back(m);
        });
        p.BannerFailedToLoad.Add([this](const std::string& m) {
            seen.push_back("banner failed");
            failures.push_back(m);
        });
    }
};

class HouseAdsTest : public EngineTest {
protected:
    HouseAdsProvider* house = nullptr;
    Events events;

    void SetUp() override {
        auto provider = std::make_unique<HouseAdsProvider>();
        // The plain pointer is taken before the move, because AdsService owns the provider
        // afterwards and the unique_ptr is empty.
        house = provider.get();
        AdsService::Current()->UseProvider(std::move(provider));
        events.Watch(*house);
    }

    // The game's interstitial list, loaded and shown.
    void ShowFirstCard() {
        house->CreateInterstitial("Ads/Interstitial");
        house->LoadInterstitial({});
        env.Frame();
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_TRUE(house->IsInterstitialLoaded());
        house->ShowInterstitial();
        ASSERT_TRUE(house->IsInterstitialShowing());
    }
    // Takes a path such as "Close/Label" to reach deeper children. A missing child or text gives a
    // readable "<no ...>" string, so the comparison fails with a message and not with a null
    // access.
    std::string Shown(const char* child) {
        Transform* t = house->InterstitialView()->transform()->Find(child);
        Text* text = t ? t->gameObject()->GetComponent<Text>() : nullptr;
        return text ? text->text : "<no " + std::string(child) + ">";
    }
    // Clicks at a screen point through the UI routing, as a finger would.
    void Tap(Vector2 at) {
        // Press and release go into separate frames, so the UI sees a full click. A tap therefore
        // costs two frames of time.
        Pointers().QueueMouseMove(at);
        Pointers().QueueMouseButton(0, true);
        env.Frame();
        Pointers().QueueMouseButton(0, false);
        env.Frame();
    }
    static Vector2 CentreOf(SceneObject* o) { return o->GetComponent<RectTransform>()->screenRect().center(); }
};

TEST_F(HouseAdsTest, CardsLoadInTurnAndCloseOnlyAfterThreeSeconds) {
    house->CreateInterstitial("Ads/Interstitial");
    house->LoadInterstitial({});
    // Loading finishes in the provider's frame, as a network's answer would.
    EXPECT_FALSE(house->IsInterstitialLoaded());
    env.Frame();
    ASSERT_TRUE(house->IsInterstitialLoaded()) << ::testing::PrintToString(events.failures);
    house->ShowInterstitial();
    ASSERT_TRUE(house->IsInterstitialShowing());
    EXPECT_FALSE(house->IsInterstitialLoaded());  // taken by the show
    EXPECT_EQ(Shown("Title"), "Demolition");
    EXPECT_EQ(Shown("Text"), "Sandbox with infinite supply");
    EXPECT_TRUE(house->InterstitialView()->activeInHierarchy());

    // Asking again while one is up changes nothing.
    house->ShowInterstitial();
    EXPECT_EQ(std::count(events.seen.begin(), events.seen.end(), "opened"), 1);

    env.RunFor(2.9f);
    EXPECT_FALSE(house->CloseButton()->activeInHierarchy());
    // Hiding the button is not the whole rule: a direct call to Close is refused as well until the
    // three seconds are over.
    house->Close();
    EXPECT_TRUE(house->IsInterstitialShowing());
    // 2.9 s and 0.2 s make 3.1 s, so closing is offered from here on.
    env.RunFor(0.2f);
    ASSERT_TRUE(house->CloseButton()->activeInHierarchy());
    Tap(CentreOf(house->CloseButton()));
    EXPECT_FALSE(house->IsInterstitialShowing());
    EXPECT_FALSE(house->InterstitialView()->activeInHierarchy());
    EXPECT_EQ(events.seen, (std::vector<std::string>{"loaded", "opened", "closed"}));

    // The next load takes the next card of the list.
    house->LoadInterstitial({});
    env.Frame();
    house->ShowInterstitial();
    EXPECT_EQ(Shown("Title"), "Siege");
}

TEST_F(HouseAdsTest, EscapeClosesOnceClosingIsOffered) {
    ShowFirstCard();
    Pointers().QueueKey(KeyCode::Escape, true);
    env.Frame();
    // Released again so that the press after the wait counts as a new one.
    Pointers().QueueKey(KeyCode::Escape, false);
    env.Frame();
    EXPECT_TRUE(house->IsInterstitialShowing());
    env.RunFor(3.1f);
    Pointers().QueueKey(KeyCode::Escape, true);
    env.Frame();
    EXPECT_FALSE(house->IsInterstitialShowing());
}

TEST_F(HouseAdsTest, TheInterstitialTakesTheInputOfTheGameBeneath) {
    SceneObject* gameCanvas = MakeCanvas();
    int clicks = 0;
    auto* fire = MakeWidget(gameCanvas, "Fire", {1000, 500}, {300, 300})->AddComponent<Button>();
    fire->onClick.Add([&] { ++clicks; });
    // Proves that the button reacts at this point before the card covers it, so that a missing
    // click later is down to the card.
    Tap({1000, 500});
    ASSERT_EQ(clicks, 1);

    // A finger on the button and a key held as the card comes up.
    Pointers().QueueKey(KeyCode::W, true);
    Pointers().QueueMouseButton(0, true);
    env.Frame();
    ASSERT_TRUE(fire->isPressed());
    ASSERT_TRUE(Input::GetKey(KeyCode::W));
    // The helper runs a frame for loading and then shows the card; the button must lose its press
    // through the show itself, before the finger is lifted.
    ShowFirstCard();
    EXPECT_FALSE(fire->isPressed());  // let go, no click
    Pointers().QueueMouseButton(0, false);
    env.Frame();
    EXPECT_EQ(clicks, 1);
    // W has not been released, so the key is down while the game reads it as up.
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_EQ(Input::GetAxis("Vertical"), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));

    // Taps land on the card, not on the game.
    Tap({1000, 500});
    EXPECT_EQ(clicks, 1);

    env.RunFor(3.1f);
    Tap(CentreOf(house->CloseButton()));
    ASSERT_FALSE(house->IsInterstitialShowing());
    // W was held the whole time, so it reads as pressed again once the card is gone: input is held
    // back from the game, not forgotten.
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    EXPECT_EQ(Input::GetAxis("Vertical"), 1);
    Tap({1000, 500});
    EXPECT_EQ(clicks, 2);
}

TEST_F(HouseAdsTest, SoundWaitsWhileTheCardIsShown) {
    // Ten seconds of a constant sample at 22050 per second, in one channel. Together with looping,
    // the source cannot run out during the test.
    std::vector<float> samples(22050 * 10, 0.1f);
    SceneObject* speaker = CreateObject("Speaker");
    auto* source = speaker->AddComponent<AudioSource>();
    source->clip = AudioClip::Create("hum", std::move(samples), 1, 22050);
    source->loop = true;
    source->Play();
    env.RunFor(0.5f);
    const float before = source->time();
    ASSERT_GT(before, 0.3f);

    ShowFirstCard();
    EXPECT_TRUE(AudioListener::pause);
    env.RunFor(2);
    EXPECT_NEAR(source->time(), before, 0.1f);
    // With the 2 s above this makes 3.5 s, past the three seconds during which Close would be
    // refused.
    env.RunFor(1.5f);
    house->Close();
    EXPECT_FALSE(AudioListener::pause);
    env.RunFor(0.5f);
    // Playback goes on from where it stopped, so half a second later the position is past the old
    // one by a similar amount.
    EXPECT_GT(source->time(), before + 0.3f);
}

TEST_F(HouseAdsTest, BannerShowsInItsCornerOnceLoadedAndAskedFor) {
    house->CreateBanner("Ads/Banner", AdPosition::TopLeft);
    // The request is remembered: once the load finishes, the banner appears without a second call.
    house->ShowBanner();
    EXPECT_FALSE(house->IsBannerShowing());  // not loaded yet
    house->LoadBanner({});
    env.Frame();
    ASSERT_TRUE(house->IsBannerShowing()) << ::testing::PrintToString(events.failures);
    const Rect r = house->BannerView()->GetComponent<RectTransform>()->screenRect();
    const Vector2 screen = UiService::ScreenSize();
    EXPECT_NEAR(r.xMin(), 0, 0.5f);
    // Screen y grows upwards, so a banner at the top has its yMax at the screen height.
    EXPECT_NEAR(r.yMax(), screen.y, 0.5f);
    EXPECT_LT(r.width, screen.x / 2);
    house->HideBanner();
    EXPECT_FALSE(house->IsBannerShowing());
    // The banner alone never holds the game.
    EXPECT_FALSE(AudioListener::pause);
}

TEST_F(HouseAdsTest, TextsOnScreenFollowAChangeOfLanguage) {
    bool shouting = false;
    // The localizer reads the flag by reference, so a single function can stand for both
    // languages.
    house->SetTextLocalizer([&](const std::string& t) { return shouting ? "!" + t : t; });
    house->CreateBanner("Ads/Banner", AdPosition::TopLeft);
    house->LoadBanner({});
    house->ShowBanner();
    ShowFirstCard();
    house->LoadInterstitial({});  // the next card waits behind the one shown
    env.Frame();
    auto bannerTitle = [&] { return house->BannerView()->transform()->Find("Title")->gameObject()->GetComponent<Text>()->text; };
    EXPECT_EQ(bannerTitle(), "Siege");
    EXPECT_EQ(Shown("Title"), "Demolition");
    shouting = true;
    // Makes the provider fetch its texts again for views that are already up, without a new load
    // or show.
    house->TextsChanged();
    EXPECT_EQ(bannerTitle(), "!Siege");
    EXPECT_EQ(Shown("Title"), "!Demolition");  // still the card on screen, not the one loaded behind it
    // The fixed labels go through the localizer too, not just the texts of the card.
    EXPECT_EQ(Shown("Tag"), "!Advertisement");
    EXPECT_EQ(Shown("Close/Label"), "!Close");
}

// A content folder of its own, holding card lists written by the test.
class DamagedCardsTest : public HouseAdsTest {
protected:
    std::filesystem::path dir;
    std::string savedRoot;

    void SetUp() override {
        HouseAdsTest::SetUp();
        // Read before the root is changed, since TearDown needs it to put the real content back.
        savedRoot = ContentPaths::Root();
        // The process id keeps test processes that run at the same time out of each other's
        // folder. A folder left over from an earlier run is removed first.
        dir = std::filesystem::path(::testing::TempDir()) / ("house_ads_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "resources/Ads");
        std::filesystem::create_directories(dir / "Textures");
        // A real picture from the game's content serves as the good one, so a card that fails here
        // fails for the reason under test.
        std::filesystem::copy_file(std::filesystem::path(savedRoot) / "Textures/Ads/Banner.tga", dir / "Textures/Good.tga");
        std::ofstream(dir / "Textures/Broken.tga") << "not a picture";
        ContentPaths::SetRoot(dir.string());
        // Assets loaded from the other root would otherwise still be found in the cache. TearDown
        // clears it again for the same reason.
        Assets::ClearCache();
    }
    void TearDown() override {
        ContentPaths::SetRoot(savedRoot);
        Assets::ClearCache();
        std::filesystem::remove_all(dir);
    }
    void Write(const std::string& unit, const std::string& text) {
        // The unit "Ads/Empty" becomes resources/Ads/Empty.json. SetUp creates just the Ads folder
        // there, and a stream does not create folders, so units have to stay inside it.
        std::ofstream(dir / "resources" / (unit + ".json")) << text;
    }
};

struct DamagedCase {
    const char* name;
    const char* unit;
    const char* file;    // written as resources/<unit>.json; null: none
    const char* reason;  // part of the failure's message
};

TEST_F(DamagedCardsTest, AMissingOrDamagedCardFailsItsLoad) {
    const DamagedCase cases[] = {
        {"no list", "Ads/Nothing", nullptr, "no house cards"},
        {"outside content", "../../etc/passwd", nullptr, "is not a house ad unit"},
        {"empty unit", "", nullptr, "is not a house ad unit"},
        {"not json", "Ads/Garbage", "{\"cards\": [", "not a list of cards"},
        {"no cards", "Ads/Empty", "{\"cards\": []}", "not a list of cards"},
        {"card not an object", "Ads/Number", "{\"cards\": [7]}", "is not a card"},
        {"no title", "Ads/Untitled", "{\"cards\": [{\"picture\": \"Textures/Good\"}]}", "has no title"},
        {"title not text", "Ads/Odd", "{\"cards\": [{\"title\": 3, \"picture\": \"Textures/Good\"}]}", "title is not a text"},
        {"no picture file", "Ads/Lost", "{\"cards\": [{\"title\": \"A\", \"picture\": \"Textures/Gone\"}]}", "does not load"},
        {"broken picture", "Ads/Broken", "{\"cards\": [{\"title\": \"A\", \"picture\": \"Textures/Broken\"}]}", "does not load"},
        {"picture outside", "Ads/Escape", "{\"cards\": [{\"title\": \"A\", \"picture\": \"../x\"}]}", "does not load"},
    };
    // All cases go through the same provider, so a failed load must not spoil the next one. The
    // events are cleared each time so that exactly one failure can be expected.
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file) Write(c.unit, c.file);
        events.seen.clear();
        events.failures.clear();
        house->CreateInterstitial(c.unit);
        house->LoadInterstitial({});
        env.Frame();
        EXPECT_FALSE(house->IsInterstitialLoaded());
        ASSERT_EQ(events.failures.size(), 1u);
        // The table holds just a part of each message, since the message may name the unit or
        // picture as well.
        EXPECT_NE(events.failures[0].find(c.reason), std::string::npos) << events.failures[0];
        // Showing after a failed load must do nothing.
        house->ShowInterstitial();
        EXPECT_FALSE(house->IsInterstitialShowing());
    }
    // A good card after damaged ones still shows; a list with a damaged card skips past it to the next.
    Write("Ads/Mixed", "{\"cards\": [{\"title\": \"A\", \"picture\": \"Textures/Broken\"},"
                       " {\"title\": \"B\", \"picture\": \"Textures/Good\"}]}");
    events.seen.clear();
    events.failures.clear();
    house->CreateInterstitial("Ads/Mixed");
    house->LoadInterstitial({});
    env.Frame();
    // The first load takes the broken card "A" and fails; it does not move on to "B" by itself.
    EXPECT_EQ(events.seen, std::vector<std::string>{"failed"});
    // The failed load still used up its card, so this one takes "B".
    house->LoadInterstitial({});
    env.Frame();
    ASSERT_TRUE(house->IsInterstitialLoaded());
    house->ShowInterstitial();
    EXPECT_EQ(Shown("Title"), "B");
    // A damaged banner says so through its own event.
    house->CreateBanner("Ads/Nothing", AdPosition::TopLeft);
    house->LoadBanner({});
    house->ShowBanner();
    env.Frame();
    EXPECT_FALSE(house->IsBannerShowing());
    EXPECT_EQ(events.seen.back(), "banner failed");
}

TEST_F(HouseAdsTest, TheGameCardsAllLoad) {
    // Every card the game ships, banner and interstitials, loads: a missing picture fails here.
    for (const char* unit : {"Ads/Interstitial", "Ads/Banner"}) {
        for (size_t i = 0; i < 8; ++i) {
            // ReadCard is called directly, without a provider, frames or events, so the reason for
            // a failure comes back in error and is printed with its unit and index.
            HouseAdsProvider::Card card;
            std::string error;
            EXPECT_TRUE(HouseAdsProvider::ReadCard(unit, i, card, error)) << unit << " " << i << ": " << error;
            EXPECT_FALSE(card.title.empty());
            // An ASSERT, because the next line reads through the pointer.
            ASSERT_NE(card.picture, nullptr);
            EXPECT_GE(card.picture->width, 128);
        }
    }
}

}  // namespace
