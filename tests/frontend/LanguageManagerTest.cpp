/*
 * Checks the Russian string table, the lookup through it, the language picked on a first start and
 * the rule that a single manager lives on across scenes. The table and the current language are
 * static, so the tests set LanguageManager::Language by hand. In the first-start test the order
 * matters: environment, preferences and language are put in place before MakeSettings, the call
 * after which the choice is read back.
 */
#include "frontend/LanguageManager.h"

#include <cstdlib>
#include <iterator>
#include <optional>

#include "frontend/PreferenceKeys.h"
#include "frontend/SettingsManager.h"
#include "frontend/FrontendTestSupport.h"
#include "platform/core/Utf.h"

namespace {

using LanguageManagerTest = FrontendTest;

TEST_F(LanguageManagerTest, TableHoldsEveryRowWithItsOddCharacters) {
    const auto& table = LanguageManager::RussianLanguage();
    // The spawn menu's item names and the game's English texts that the stored rows lack come on top; none may
    // replace a stored row.
    struct Added {
        const char* key;
        const char* value;
    };
    const Added added[] = {
        {"crate", "Ящик"},                      {"barrel", "Бочка"},
        {"car", "Машина"},                      {"wooden wall", "Деревянная стена"},
        {"ramp", "Трамплин"},
        {"sensitivity", "Чувствительность"},   {"post-processing", "Постобработка"},
        {"1 minute", "1 минута"},               {"30 seconds", "30 секунд"},
        {"15 seconds", "15 секунд"},            {"show used memory", "Показывать занятую память"},
        {"player name", "Имя игрока"},          {"website", "Сайт"},
        {"help", "Помощь"},                     {"close", "Закрыть"},
        {"advertisement", "Реклама"},           {"bring the whole street down", "Снесите всю улицу"},
        {"try every weapon on every wall", "Испытайте любое оружие на любой стене"},
        {"direct connect", "Прямое подключение"}, {"master server", "Сервер списка игр"},
        {"connecting...", "Подключение..."},
    };
    // Size and lookups back each other up: 100 stored rows and the 21 added ones give 121, so a
    // row too many or one lost to a shared key changes the total even when each listed key is
    // found.
    ASSERT_EQ(table.size(), 100u + std::size(added));
    for (const Added& a : added) {
        auto it = table.find(a.key);
        ASSERT_NE(it, table.end()) << a.key;
        EXPECT_EQ(it->second, a.value) << a.key;
    }
    // A text is lower-cased before it is looked up, so a key holding a capital could not be
    // reached.
    for (const auto& [key, value] : table) EXPECT_EQ(Utf::ToLower(key), key) << key;

    // Bytes written out so that look-alike letters cannot slip in.
    struct Row {
        const char* key;
        const char* value;
    };
    // A hex escape swallows the hex digits that follow it, so in a new row no digit or letter from
    // a to f may come straight after one; the l of "lick" ends it. The two \xE2\x80\x8B sequences
    // are zero-width spaces, invisible in an editor but counted by the comparison.
    const Row rows[] = {
        {"\xD1\x81lick to resupply", "Пополнить запас"},   // Cyrillic U+0441 first
        {"click to resupply", "Пополнить запасы"},          // all Latin
        {"1 \xE5\x88\x86\xE9\x92\x9F", "1 минута"},
        {"30 \xE7\xA7\x92", "30 секунд"},
        {"\xE7\x8E\xA9\xE5\xAE\xB6\xE5\xA7\x93\xE5\x90\x8D", "Имя игрока"},
        {"make sure you have the latest version of the game installed.",
         "Убедитесь, что у вас установлена \xE2\x80\x8B\xE2\x80\x8B"
         "последняя версия игры."},
        {"high", "Высокоее"},
        {"cleanup", "Очитска"},
        {"please enter your name in the settings tab first",
         "Пожалуйста, сперва введите свое имя во вкладке 'Настройки'"},
    };
    for (const Row& r : rows) {
        auto it = table.find(r.key);
        ASSERT_NE(it, table.end()) << r.key;
        EXPECT_EQ(it->second, r.value) << r.key;
    }
}

TEST_F(LanguageManagerTest, LookupByLowerCaseAndUntranslatedTextsStayAsWritten) {
    struct Case {
        int language;
        const char* text;
        const char* shown;
    };
    // "VERSION" becomes "version", finds its row and gives "Версия", while "English" has no row
    // and comes back with its capital. The byte \xFF occurs in no valid UTF-8, so the last case
    // wants a malformed text back byte for byte.
    const Case cases[] = {
        {0, "Version", "Version"},  // texts as written, even keys of the table
        {0, "version", "version"},
        {1, "Version", "Версия"},
        {1, "VERSION", "Версия"},
        {2, "Version", "Версия"},   // any non-zero is Russian
        {1, "English", "English"},  // no entry: not lower-cased
        {1, "", ""},
        {1, "\xD0\xA1lick to resupply", "Пополнить запас"},  // Cyrillic capital С lower-cases to row 35
        {1, "Click to resupply", "Пополнить запасы"},
        {1, "1 分钟", "1 минута"},
        {1, "The name is too short!", "Имя слишком короткое!"},
        {1, "Bad \xFF byte", "Bad \xFF byte"},
    };
    for (const Case& c : cases) {
        LanguageManager::Language = c.language;
        EXPECT_EQ(LanguageManager::GetLocalizedString(c.text), c.shown) << c.language << " " << c.text;
    }
}

// Environment variables set for one test and restored after it.
class ScopedEnv {
public:
    // Copies each value into a string, because the pointer from getenv may not survive a later
    // setenv of the same variable.
    ScopedEnv() {
        for (int i = 0; i < 4; ++i) {
            const char* v = std::getenv(kVars[i]);
            if (v) saved[i] = v;
        }
    }
    // Runs on an early return from an ASSERT too. A variable that was absent is removed again, not
    // set to an empty string, which would be a different state.
    ~ScopedEnv() {
        for (int i = 0; i < 4; ++i) {
            if (saved[i]) setenv(kVars[i], saved[i]->c_str(), 1);
            else unsetenv(kVars[i]);
        }
    }
    // Entry i belongs to kVars[i]. Null removes the variable, so neither the machine's own setting
    // nor the previous case shows through.
    void Set(const char* const values[4]) {
        for (int i = 0; i < 4; ++i) {
            if (values[i]) setenv(kVars[i], values[i], 1);
            else unsetenv(kVars[i]);
        }
    }
    static constexpr const char* kVars[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::optional<std::string> saved[4];
};

TEST_F(LanguageManagerTest, FirstStartPicksRussianForBelarusianRussianAndUkrainian) {
    ScopedEnv vars;
    struct Case {
        const char* vars[4];  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        int language;
    };
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, "ru_RU.UTF-8"}, 1},
        {{nullptr, nullptr, nullptr, "be_BY.UTF-8"}, 1},
        {{nullptr, nullptr, nullptr, "uk_UA.UTF-8"}, 1},
        {{nullptr, nullptr, nullptr, "en_US.UTF-8"}, 0},
        {{nullptr, nullptr, nullptr, "kk_KZ.UTF-8"}, 0},
        {{"uk:en", nullptr, nullptr, "en_US.UTF-8"}, 1},  // first of LANGUAGE's list wins
        {{nullptr, "C", nullptr, "ru_RU.UTF-8"}, 1},      // "C" says nothing; LANG decides
        {{nullptr, "de_DE.UTF-8", nullptr, "ru_RU.UTF-8"}, 0},
        {{nullptr, nullptr, "ru_RU.UTF-8", "en_US.UTF-8"}, 1},
        {{nullptr, nullptr, nullptr, nullptr}, 0},
    };
    for (const Case& c : cases) {
        // All three inputs are reset before MakeSettings: a preference left by a Russian case
        // would count as a stored choice and decide the next one.
        vars.Set(c.vars);
        prefs.DeleteAll();
        LanguageManager::Language = 0;
        SettingsManager* settings = MakeSettings();
        EXPECT_EQ(LanguageManager::Language, c.language) << (c.vars[3] ? c.vars[3] : "-");
        // English devices store nothing, so a later change of system language still counts as a first start.
        EXPECT_EQ(prefs.HasKey(PreferenceKeys::Language), c.language == 1);
        Destroy(settings->gameObject());
        env.Frame();
    }

    // Not a first start: a stored choice wins over the environment.
    const char* russian[4] = {nullptr, nullptr, nullptr, "ru_RU.UTF-8"};
    vars.Set(russian);
    // The first row of the table got 1 from this same environment, so a 0 here is due to the
    // stored preference.
    prefs.SetInt(PreferenceKeys::Language, 0);
    LanguageManager::Language = 0;
    MakeSettings();
    EXPECT_EQ(LanguageManager::Language, 0);
    EXPECT_EQ(prefs.GetInt(PreferenceKeys::Language, -1), 0);
}

TEST_F(LanguageManagerTest, OneManagerSurvivesSceneLoads) {
    SceneObject* first = CreateObject("Language");
    auto* manager = first->AddComponent<LanguageManager>();
    EXPECT_EQ(LanguageManager::instance.get(), manager);
    EXPECT_EQ(first->scene(), &engine().PersistentScene());

    // The second object stands for the copy that comes with a reloaded menu: it loses its
    // component and stays alive itself, and instance still points to the first.
    SceneObject* second = CreateObject("Language (reloaded menu)");
    second->AddComponent<LanguageManager>();
    env.Frame();
    EXPECT_EQ(LanguageManager::instance.get(), manager);
    EXPECT_EQ(second->GetComponent<LanguageManager>(), nullptr);
    EXPECT_TRUE(second->IsAlive());
}

}  // namespace
