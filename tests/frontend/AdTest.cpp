#include "frontend/Ad.h"

#include "frontend/FrontendTestSupport.h"
#include "platform/scene/Time.h"

namespace {

using AdTest = FrontendTest;

TEST_F(AdTest, EveryFewPauseRequestsAskForAnInterstitial) {
    // Without one, the first request only creates the component.
    Ad::ShowAdWithDelay();
    ASSERT_TRUE(Ad::instance);
    Ad* ad = Ad::instance.get();
    EXPECT_EQ(ad->shownCount(), 0);

    // Counts 0, 1 and 2 are skipped; the request that finds 3 shows.
    for (int i = 0; i < 3; ++i) Ad::ShowAdWithDelay();
    EXPECT_EQ(ad->shownCount(), 0);
    Time::timeScale = 0.25f;
    Ad::ShowAdWithDelay();
    EXPECT_EQ(ad->shownCount(), 1);
    EXPECT_EQ(ad->delayElapsed, 0);
    EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);

    // Alone, the gaps that follow are 2 to 4 skipped requests.
    for (int round = 0; round < 20; ++round) {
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
    const nlohmann::json doc = {{"objects", {{{"name", "Ad"}, {"components", {{{"type", "Ad"}}}}}}}};
    ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Menu", 0));
    Ad* ad = Ad::instance.get();
    ASSERT_NE(ad, nullptr);
    EXPECT_FALSE(ad->bannerVisible());
    const int shown = ad->shownCount();

    struct Step {
        int index;
        bool banner;
    };
    for (const Step& s : {Step{1, true}, Step{0, false}, Step{1, true}}) {
        ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Scene", s.index));
        EXPECT_EQ(Ad::instance.get(), ad);
        EXPECT_EQ(ad->bannerVisible(), s.banner) << s.index;
    }
    EXPECT_EQ(engine().FindObjectsOfType<Ad>(true).size(), 1u);
    EXPECT_EQ(ad->shownCount(), shown + 3);  // one interstitial is asked for at every scene change
}

}  // namespace
