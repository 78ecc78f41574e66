/*
 * Loads the settings screen from its template and checks it as a player meets it: which rows
 * appear, what they say, and what their controls do. A row's control goes through SettingsManager,
 * which stores the index and applies it, so the tests compare the shown text, the store and the
 * static values. Values are stored before the screen loads, because the rows take their first
 * state from them. Rows can be replaced while a test runs, as on a change of language, so they are
 * looked up again by key instead of being kept.
 */
#include "frontend/UiSettingInstance.h"

#include "frontend/FrontendTestSupport.h"
#include "frontend/PlayerNameField.h"
#include "frontend/PreferenceKeys.h"
#include "platform/core/Utf.h"
#include "platform/ui/InputField.h"

#include <algorithm>
#include <cctype>

namespace {

// Fixture that loads the screen and reads its rows. LoadScreen has to run first, since the helpers
// for rows go through the manager that it finds.
class UiSettingInstanceTest : public FrontendTest {
protected:
    // Null until LoadScreen has run, and set again by each load, because the new scene brings its
    // own manager.
    SettingsManager* settings = nullptr;

    // The settings screen as the menus place it, in a scene of the given build index.
    void LoadScreen(int buildIndex) {
        const nlohmann::json doc = {{"objects", {{{"name", "SettingsScreen"}, {"template", "Ui/SettingsScreen"}}}}};
        ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Screen", buildIndex));
        settings = SettingsManager::instance.get();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->SettingsParent);
    }
    // Collects the children in screen order, including labels and the name row. The list is built
    // afresh on each call, so it reflects the rows that exist at that moment.
    std::vector<SceneObject*> RowObjects() {
        std::vector<SceneObject*> rows;
        Transform* parent = settings->SettingsParent.get();
        for (int i = 0; i < parent->childCount(); ++i) rows.push_back(parent->GetChild(i)->gameObject());
        return rows;
    }
    // Finds a row by the key it saves under, passing over objects without a UiSettingInstance,
    // such as labels. A missing key fails the test and returns null, so callers that go on to use
    // the row check it first or rely on a key that is in the table.
    UiSettingInstance* Row(const std::string& key) {
        for (SceneObject* o : RowObjects())
            if (auto* r = o->GetComponent<UiSettingInstance>(); r && r->saveId == key) return r;
        ADD_FAILURE() << "no row " << key;
        return nullptr;
    }
    // The placeholder turns an unset reference into a readable mismatch instead of a null access.
    static std::string Shown(const Ref<Text>& t) { return t ? t->text : "<none>"; }
};

TEST_F(UiSettingInstanceTest, RowsFollowTheTableWithTheNameRowOnlyInTheMenu) {
    struct Case {
        int buildIndex;
        bool development;
        bool nameRow;
    };
    // The name row depends on the build index and the memory row on the environment, so the three
    // cases give 20, 19 and 21 rows.
    for (const Case& c : {Case{0, false, true}, Case{1, false, false}, Case{0, true, true}}) {
        engine().SetDevelopment(c.development);
        LoadScreen(c.buildIndex);
        std::vector<SceneObject*> rows = RowObjects();
        const auto table = SettingsManager::Rows();
        ASSERT_EQ(rows.size(), table.size() + (c.nameRow ? 1 : 0)) << c.buildIndex << c.development;
        EXPECT_EQ(rows.front()->GetComponent<PlayerNameField>() != nullptr, c.nameRow);
        // With a name row in front, table row i is child i + 1.
        const size_t first = c.nameRow ? 1 : 0;
        for (size_t i = 0; i < table.size(); ++i) {
            const SettingRow& expected = *table[i];
            auto* setting = rows[first + i]->GetComponent<UiSettingInstance>();
            // A label is a plain text with no setting component, and there is nothing further to
            // compare for it.
            if (expected.kind == SettingKind::Label) {
                EXPECT_EQ(setting, nullptr) << i;
                EXPECT_EQ(rows[first + i]->GetComponent<Text>()->text, expected.label) << i;
                continue;
            }
            ASSERT_NE(setting, nullptr) << i;
            EXPECT_EQ(setting->saveId, expected.key);
            EXPECT_EQ(Shown(setting->OptionName), expected.label);
            // A setting row carries both controls and shows only the one that fits its kind.
            EXPECT_EQ(setting->Checkbox->activeSelf(), expected.kind == SettingKind::CheckBox) << expected.key;
            EXPECT_EQ(setting->OptionList->activeSelf(), expected.kind == SettingKind::List) << expected.key;
            // Nothing is stored in this test, so each row must start on its default.
            EXPECT_EQ(setting->selectedOption, expected.defaultOption) << expected.key;
            if (expected.kind == SettingKind::List)
                EXPECT_EQ(Shown(setting->SelectedOptionLabel), expected.options[expected.defaultOption]) << expected.key;
            else
                EXPECT_EQ(setting->Tick->activeSelf(), expected.defaultOption != 0) << expected.key;
        }
    }
}

TEST_F(UiSettingInstanceTest, ControlsWriteAndStopAtTheEnds) {
    // Puts the row on the last of its nine options before it is built, so the first step forward
    // already meets the end.
    prefs.SetInt(PreferenceKeys::Sensitivity, 8);
    LoadScreen(1);
    UiSettingInstance* sens = Row("sens");
    ASSERT_TRUE(sens);
    EXPECT_EQ(Shown(sens->SelectedOptionLabel), "200%");
    sens->SelectNextOption();
    EXPECT_EQ(sens->selectedOption, 8);
    EXPECT_EQ(prefs.GetInt("sens"), 8);
    // Goes through a click on the button, not a direct call, so the wiring in the template is
    // tested too. Index 8 becomes 7, which must show as 150%, be stored and be applied as 1.5 at
    // once.
    ASSERT_TRUE(Click(sens->OptionList->transform()->Find("Previous")->gameObject()));
    EXPECT_EQ(Shown(sens->SelectedOptionLabel), "150%");
    EXPECT_EQ(prefs.GetInt("sens"), 7);
    EXPECT_FLOAT_EQ(SettingsManager::SensetivityMultip, 1.5f);

    UiSettingInstance* shadows = Row("ShadowQ");
    // The default is already the first option, so a step back must not write the key.
    shadows->SelectPreviousOption();
    EXPECT_FALSE(prefs.HasKey("ShadowQ"));

    UiSettingInstance* gore = Row("gore");
    // Gore starts on, so one click clears the tick, stores 0 and switches the static flag off.
    ASSERT_TRUE(Click(gore->Checkbox.get()));
    EXPECT_FALSE(gore->Tick->activeSelf());
    EXPECT_EQ(prefs.GetInt("gore"), 0);
    EXPECT_FALSE(SettingsManager::Gore);
    EXPECT_FALSE(log().Contains("no operation"));
}

TEST_F(UiSettingInstanceTest, ChangingLanguageRebuildsTheRowsOnce) {
    LoadScreen(0);
    // Loading has already built the rows, so only the difference from this count matters.
    const int builds = settings->rowBuilds();
    // Held by Ref, which turns false once its object is destroyed. A plain pointer could not be
    // tested after the rebuild.
    Ref<UiSettingInstance> language = Row("language");
    Ref<UiSettingInstance> despawn = Row("bodyDespawn");
    // The rebuild happens within this call, so the row that was pressed is gone when it returns.
    language->SelectNextOption();
    EXPECT_EQ(settings->rowBuilds(), builds + 1);
    EXPECT_FALSE(language);  // the pressed row went with the others
    EXPECT_FALSE(despawn);
    // Looked up again, since these are new row objects, and their texts must already be in the new
    // language.
    EXPECT_EQ(Shown(Row("language")->SelectedOptionLabel), "Русский");
    EXPECT_EQ(Shown(Row("bodyDespawn")->SelectedOptionLabel), "1 минута");
    // One more than the table, for the name row that build index 0 adds.
    EXPECT_EQ(RowObjects().size(), SettingsManager::Rows().size() + 1);

    // At the last option nothing changes, so nothing is rebuilt.
    Row("language")->SelectNextOption();
    EXPECT_EQ(settings->rowBuilds(), builds + 1);
}

TEST_F(UiSettingInstanceTest, StoredIndexOutsideTheOptionsShowsTheNearestOne) {
    // There are six options, so 99 falls back to index 5, "Ultra".
    prefs.SetInt(PreferenceKeys::TextureQuality, 99);
    prefs.SetInt(PreferenceKeys::BodyDespawn, 4);  // stored on purpose, not offered
    LoadScreen(1);
    EXPECT_EQ(Shown(Row("TextureQ")->SelectedOptionLabel), "Ultra");
    // The game and the screen treat the 4 differently: it is applied as -1, while the row can only
    // show the nearest offered option, index 3.
    EXPECT_EQ(Shown(Row("bodyDespawn")->SelectedOptionLabel), "15 seconds");
    EXPECT_FLOAT_EQ(SettingsManager::BodyDespawnTime, -1);
    EXPECT_EQ(log().Count("Stored setting 'TextureQ'"), 1u);
}

TEST_F(UiSettingInstanceTest, NameFieldStoresOnlyNamesOfThreeToTwentyCharacters) {
    prefs.SetString(PreferenceKeys::PlayerName, "Builder");
    LoadScreen(0);
    settings->OpenSettings();  // the rows wake with the panel
    // The name row comes first on the screen, and build index 0 is needed for it to exist.
    auto* row = RowObjects().front()->GetComponent<PlayerNameField>();
    ASSERT_TRUE(row && row->field && row->ErrorMsg);
    EXPECT_EQ(row->field->text, "Builder");
    EXPECT_EQ(row->ErrorMsg->text, "");

    struct Case {
        std::string typed;
        std::string error;
        std::string stored;
    };
    // The cases run in order on one field, so a refused name must leave the last accepted one in
    // the store. "Builder" therefore survives the first two.
    const Case cases[] = {
        {"ab", "The name is too short!", "Builder"},
        {std::string(21, 'x'), "The name is too long!", "Builder"},
        {"Ivan", "", "Ivan"},
        {std::string(20, 'y'), "", std::string(20, 'y')},
    };
    for (const Case& c : cases) {
        row->field->SetText(c.typed);
        EXPECT_EQ(row->ErrorMsg->text, c.error) << c.typed;
        EXPECT_EQ(prefs.GetString(PreferenceKeys::PlayerName), c.stored) << c.typed;
        // Stays empty while the store still holds the initial name, because only an accepted edit
        // sets it.
        EXPECT_EQ(MainMenu::PlayerName, c.stored == "Builder" ? "" : c.stored) << c.typed;
    }
}

// What a player reads on the settings screen of the main menu, in English and in Russian.
struct ScreenTexts {
    const char* key;  // empty for a label row
    const char* english;
    const char* russian;
    // Empty for labels and check boxes. For lists, both languages have the same number of entries,
    // and the same index means the same option.
    std::vector<const char*> englishOptions;
    std::vector<const char*> russianOptions;
};

// Lists the rows in screen order, including the memory row, so entry i belongs to child i + 1
// behind the name row. The wording is written out here and not taken from the table, so a changed
// text or translation has to be changed here too.
const std::vector<ScreenTexts>& ExpectedScreen() {
    static const std::vector<ScreenTexts> rows = {
        {"", "General", "Основное", {}, {}},
        {"language", "Language", "Язык", {"English", "Russian"}, {"English", "Русский"}},
        {"gore", "Gore", "Насилие", {}, {}},
        {"bodyDespawn", "Body despawn time", "Очистка тел", {"Never", "1 minute", "30 seconds", "15 seconds"},
         {"Никогда", "1 минута", "30 секунд", "15 секунд"}},
        {"", "Controls", "Управление", {}, {}},
        {"sens", "Sensitivity", "Чувствительность", {"10%", "30%", "50%", "70%", "80%", "100%", "120%", "150%", "200%"},
         {"10%", "30%", "50%", "70%", "80%", "100%", "120%", "150%", "200%"}},
        {"lsb", "Left shoot button", "Кнопка выстрела слева", {}, {}},
        {"jstick", "Joystick visible", "Показывать джойстик", {}, {}},
        {"", "Graphics", "Графика", {}, {}},
        {"TextureQ", "Texture quality", "Качество текстур", {"Ultra low", "Very low", "Low", "Medium", "High", "Ultra"},
         {"Ультра низкое", "Очень низкое", "Низкое", "Среднее", "Высокоее", "Ультра"}},
        {"ShadowQ", "Shadow quality", "Качество теней", {"Disabled", "Hard", "Soft"}, {"Выключено", "Жесткие", "Мягкие"}},
        {"DebrisQ", "Debris quality", "Качество осколков", {"Disabled", "Reduced", "Ultra"},
         {"Выключено", "Уменьшено", "Ультра"}},
        {"FoliageQ", "Foliage quality", "Качество растительности", {"Disabled", "Low", "Medium", "High", "Ultra"},
         {"Выключено", "Низкое", "Среднее", "Высокоее", "Ультра"}},
        {"", "Post-processing", "Постобработка", {}, {}},
        {"AntiAl", "Anti-aliasing", "Сглаживание", {"Disabled", "FXAA", "SMAA"}, {"Выключено", "FXAA", "SMAA"}},
        {"ColorGrd", "Color adjustments", "Регулировка цвета", {}, {}},
        {"bloom", "Bloom", "Свечение", {}, {}},
        {"", "Debug", "Отладка", {}, {}},
        {"fpsCount", "FPS counter", "Счетчик кадров", {}, {}},
        {"memDisp", "Show used memory", "Показывать занятую память", {}, {}},
    };
    return rows;
}

// Whether a text holds a letter of a script: Chinese ideographs or Cyrillic.
bool HasCodePointIn(const std::string& text, char32_t from, char32_t to) {
    // Compares single UTF-16 units, so a range has to end at or below 0xFFFF, as the ones used
    // here do.
    for (char16_t c : Utf::ToUtf16(text))
        if (c >= from && c <= to) return true;
    return false;
}
// Covers punctuation and full-width forms as well as ideographs, so a lone full-width comma is
// enough to count.
bool HasChinese(const std::string& t) { return HasCodePointIn(t, 0x3000, 0x9FFF) || HasCodePointIn(t, 0xFF00, 0xFFEF); }
bool HasCyrillic(const std::string& t) { return HasCodePointIn(t, 0x0400, 0x04FF); }

// Runs the whole screen once for each language, comparing the exact wording and then checking the
// script of everything that was read.
TEST_F(UiSettingInstanceTest, EveryLabelAndOptionReadsInTheChosenLanguage) {
    engine().SetDevelopment(true);  // every row, the development one too
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "English" : "Russian");
        // The English pass leaves the stepped lists stored on their last options, so the Russian
        // pass starts from an empty store.
        prefs.DeleteAll();
        prefs.SetInt(PreferenceKeys::Language, language);
        LoadScreen(0);
        settings->OpenSettings();  // as the player sees it: the rows' own texts localise when shown
        ASSERT_EQ(LanguageManager::Language, language);
        std::vector<std::string> shown;  // everything read, for the script check below

        std::vector<SceneObject*> rows = RowObjects();
        // The 20 expected rows plus the name row.
        ASSERT_EQ(rows.size(), ExpectedScreen().size() + 1);
        Text* nameLabel = rows[0]->GetComponentInChildren<Text>(true);
        ASSERT_NE(nameLabel, nullptr);
        EXPECT_EQ(nameLabel->text, language == 0 ? "Player name" : "Имя игрока");
        shown.push_back(nameLabel->text);

        for (size_t i = 0; i < ExpectedScreen().size(); ++i) {
            const ScreenTexts& expected = ExpectedScreen()[i];
            const char* label = language == 0 ? expected.english : expected.russian;
            const auto& options = language == 0 ? expected.englishOptions : expected.russianOptions;
            if (!*expected.key) {
                // A label has no key to search by, so it is found by position. The rows are
                // fetched again because ReloadSettings may have run for an earlier entry.
                Text* text = RowObjects()[i + 1]->GetComponentInChildren<Text>(true);
                ASSERT_NE(text, nullptr) << i;
                EXPECT_EQ(text->text, label) << i;
                shown.push_back(text->text);
                continue;
            }
            SCOPED_TRACE(expected.key);
            UiSettingInstance* row = Row(expected.key);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(Shown(row->OptionName), label);
            shown.push_back(Shown(row->OptionName));
            // A check box has no option texts, so its label is all there is to read.
            if (options.empty()) continue;
            if (std::string(expected.key) == "language") {
                // Stepping it would switch the language under the test; read both options as the row shows them.
                EXPECT_EQ(Shown(row->SelectedOptionLabel), options[static_cast<size_t>(language)]);
                for (size_t k = 0; k < options.size(); ++k)
                    EXPECT_EQ(LanguageManager::GetLocalizedString(row->options[k]), options[k]);
                // Adds the wording of both options, which the loop above has just matched against
                // the row.
                shown.insert(shown.end(), options.begin(), options.end());
                continue;
            }
            // From the first option to the last, as the player steps through them.
            prefs.SetInt(expected.key, 0);
            // Moves the row to its first option whatever the default is; "sens", for one, would
            // otherwise begin at index 3. The row is then looked up again instead of using the
            // pointer from before the reload.
            settings->ReloadSettings();
            row = Row(expected.key);
            ASSERT_NE(row, nullptr);
            for (size_t k = 0; k < options.size(); ++k) {
                // The first option is read as it stands, so nine options take eight steps and the
                // row never has to go past its end.
                if (k > 0) row->SelectNextOption();
                EXPECT_EQ(Shown(row->SelectedOptionLabel), options[k]) << k;
                shown.push_back(Shown(row->SelectedOptionLabel));
            }
        }
        // Nothing Chinese for either player; nothing Cyrillic for the English one; for the Russian one every
        // worded text is Cyrillic but the names of languages and of anti-aliasing methods.
        for (const std::string& text : shown) {
            EXPECT_FALSE(HasChinese(text)) << text;
            if (language == 0) {
                EXPECT_FALSE(HasCyrillic(text)) << text;
            }
            // Texts without letters, such as "70%", are the same in both languages and are left
            // out. The cast is needed because isalpha must not be given a negative char, which
            // bytes of Cyrillic text can be, and HasCyrillic adds the texts whose letters isalpha
            // doesn't recognise.
            const bool worded = std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) || HasCyrillic(text);
            const bool name = text == "English" || text == "FXAA" || text == "SMAA";
            if (language == 1 && worded && !name) {
                // One Cyrillic letter is enough, so mixed texts such as "1 минута" pass.
                EXPECT_TRUE(HasCyrillic(text)) << text;
            }
        }
    }
}

}  // namespace
