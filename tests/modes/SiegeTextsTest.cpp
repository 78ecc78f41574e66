/*
 * Checks that siege titles are shown in the chosen language while the game keeps working with the
 * English text. The fixture builds a HUD and an end title by hand with Russian selected; the tests
 * then set titles through GamemodeManager or SiegeEndTitle and compare what the Text components
 * hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/LanguageManager.h"
#include "modes/GamemodeManager.h"
#include "modes/SiegeEndTitle.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"
#include "player/UiButtons.h"
#include "support/EngineFixture.h"

namespace {

class SiegeTextsTest : public EngineTest {
protected:
    void SetUp() override {
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        // Language 1 gives the Russian strings expected below.
        LanguageManager::Language = 1;
        hud = CreateObject("Hud")->AddComponent<UiButtons>();
        hud->SiegeText = CreateObject("SiegeText")->AddComponent<Text>();
        auto* end = CreateObject("End")->AddComponent<SiegeEndTitle>();
        end->Title = CreateObject("Title")->AddComponent<Text>();
        end->Hint = CreateObject("Hint")->AddComponent<Text>();
        end->Panel = CreateObject("Panel");
        // Starts hidden, so a visible panel later can only come from showing a title.
        end->Panel->SetActive(false);
    }
    void TearDown() override {
        // Language and game mode are static and outlive the test, so they are put back for the
        // tests that follow.
        LanguageManager::Language = 0;
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
    }
    UiButtons* hud = nullptr;
};

TEST_F(SiegeTextsTest, TitlesShowInRussianWithTheirNumbers) {
    struct Case {
        std::string title, shown;
    };
    // The number is carried over into the translated sentence, with one digit or two. Text without
    // a translation passes through unchanged, number included.
    const Case cases[] = {
        {"Waiting for players", "Ожидание игроков"},
        {"Get ready! Game starting in 7s", "Приготовьтесь! Игра начнётся через 7 с"},
        {"Get ready! Game starting in 10s", "Приготовьтесь! Игра начнётся через 10 с"},
        {"Not a row 12", "Not a row 12"},
    };
    for (const Case& c : cases) {
        GamemodeManager::SiegeSetTitle(c.title);
        EXPECT_EQ(hud->SiegeText->text, c.shown) << c.title;
    }
}

TEST_F(SiegeTextsTest, EndTitlesShowTranslatedAndStayUntranslatedForTheGame) {
    EXPECT_FALSE(SiegeEndTitle::instance->Panel->activeSelf());
    GamemodeManager::SiegeLost("Supplies were destroyed");
    EXPECT_TRUE(SiegeEndTitle::instance->Panel->activeSelf());
    EXPECT_EQ(SiegeEndTitle::instance->Title->text, "Припасы уничтожены");
    EXPECT_EQ(SiegeEndTitle::instance->Hint->text, "Начать заново можно в меню паузы");
    // Shown returns the English text, so code that compares titles doesn't depend on the language.
    EXPECT_EQ(SiegeEndTitle::Shown(), "Supplies were destroyed");
    SiegeEndTitle::Show("The wave was beaten!");
    EXPECT_EQ(SiegeEndTitle::instance->Title->text, "Волна отбита!");
}

}  // namespace
