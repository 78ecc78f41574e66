/*
 * Checks that text widgets follow the current language. A LocalizedText keeps the original wording
 * and registers itself in the static localizedTexts list; ChangeLanguage reaches the widgets
 * registered there, writes each text anew from its original, and does nothing when the language is
 * unchanged.
 */
#include "frontend/LocalizedText.h"

#include "frontend/FrontendTestSupport.h"
#include "frontend/PreferenceKeys.h"

namespace {

using LocalizedTextTest = FrontendTest;

TEST_F(LocalizedTextTest, ChangeOfLanguageTranslatesOnceAndSameLanguageDoesNothing) {
    Text* play = MakeText("Play", "Play");
    Text* english = MakeText("English", "English");
    SettingsManager* settings = MakeSettings();
    int rebuilds = 0;
    settings->RowsReloaded.Add([&] { ++rebuilds; });

    // Through the settings row, as the player does it: written first, then applied.
    settings->ChangeSetting(PreferenceKeys::Language, 1);
    EXPECT_EQ(play->text, "Играть");
    EXPECT_EQ(english->text, "English");
    EXPECT_EQ(rebuilds, 1);

    // The same language again touches neither the texts nor the rows.
    play->text = "marker";
    // Both ways in are tried, the direct call and the settings row. "marker" is nobody's
    // translation, so a rewrite of the text would show.
    LanguageManager::ChangeLanguage(1);
    settings->ChangeSetting(PreferenceKeys::Language, 1);
    EXPECT_EQ(play->text, "marker");
    EXPECT_EQ(rebuilds, 1);

    settings->ChangeSetting(PreferenceKeys::Language, 0);
    EXPECT_EQ(play->text, "Play");
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(LocalizedTextTest, TextCreatedWhileRussianIsTranslatedAndKeepsItsOriginal) {
    LanguageManager::Language = 1;
    Text* w = MakeText("Quit", "Quit");
    EXPECT_EQ(w->text, "Выйти");
    EXPECT_EQ(w->gameObject()->GetComponent<LocalizedText>()->original, "Quit");
    LanguageManager::ChangeLanguage(0);
    EXPECT_EQ(w->text, "Quit");
}

TEST_F(LocalizedTextTest, EnabledTwiceIsRegisteredOnce) {
    Text* w = MakeText("Back", "Back");
    // Two rounds off and on; a second registration would make the list longer than the one widget
    // here.
    for (int i = 0; i < 2; ++i) {
        w->gameObject()->SetActive(false);
        w->gameObject()->SetActive(true);
    }
    EXPECT_EQ(LocalizedText::localizedTexts.size(), 1u);
    LanguageManager::ChangeLanguage(1);
    EXPECT_EQ(w->text, "Назад");
}

TEST_F(LocalizedTextTest, DestroyedWidgetsAreSkippedByALaterChange) {
    Text* kept = MakeText("Kept", "Resume");
    Text* goneObject = MakeText("Gone", "Restart");
    Text* goneWidget = MakeText("Widget gone", "Settings");
    Ref<Text> goneObjectRef(goneObject);

    // Destroy empties a Ref at once, while the memory lasts until the frame ends; the raw pointers
    // may therefore be read up to env.Frame() and not after it.
    Destroy(goneObject->gameObject());
    Destroy(goneWidget);  // the text component alone; its LocalizedText stays
    LanguageManager::ChangeLanguage(1);
    EXPECT_FALSE(goneObjectRef);
    // Released only at the end of the step, so still readable here: untouched.
    EXPECT_EQ(goneObject->text, "Restart");
    EXPECT_EQ(goneWidget->text, "Settings");
    EXPECT_EQ(kept->text, "Продолжить");
    // Two stay registered: kept, and the LocalizedText whose text component alone was destroyed.
    EXPECT_EQ(LocalizedText::localizedTexts.size(), 2u);

    env.Frame();  // memory released
    LanguageManager::ChangeLanguage(0);
    EXPECT_EQ(kept->text, "Resume");
    EXPECT_EQ(LocalizedText::localizedTexts.size(), 2u);
}

}  // namespace
