/*
 * Checks the path a setting takes: a row of the table gives its key, kind and default, ReadSetting
 * turns the stored index into a usable one, and ApplySetting carries it to a static field, a bound
 * hook or an object in the scene. ChangeSetting, Toggle and the two step methods also store the
 * index. Because the applied values are static, they outlive the manager, so tests that build
 * several managers in turn destroy each one and clear the store or the statics in between. The
 * closing test builds the manager from scene data instead of through the fixture.
 */
#include "frontend/SettingsManager.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "frontend/FrontendTestSupport.h"
#include "frontend/PreferenceKeys.h"
#include "platform/render/Bloom.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorAdjustments.h"
#include "platform/render/Light.h"
#include "platform/render/Terrain.h"
#include "platform/render/Texture.h"

namespace {

using SettingsManagerTest = FrontendTest;

// The expected array repeats the table row by row, so adding, removing or moving a row must be
// matched here, as must a changed default or number of options.
TEST_F(SettingsManagerTest, RowsDefaultsAndBounds) {
    struct Expect {
        const char* key;
        SettingKind kind;
        // An index into the options for a list, 0 or 1 for a check box, and 0 for a label.
        int defaultOption;
        // Only lists have options, so labels and check boxes expect none.
        size_t options;
    };
    const Expect expected[] = {
        {"", SettingKind::Label, 0, 0},         {"language", SettingKind::List, 0, 2},
        {"gore", SettingKind::CheckBox, 1, 0},  {"bodyDespawn", SettingKind::List, 1, 4},
        {"", SettingKind::Label, 0, 0},         {"sens", SettingKind::List, 3, 9},
        {"lsb", SettingKind::CheckBox, 1, 0},   {"jstick", SettingKind::CheckBox, 1, 0},
        {"", SettingKind::Label, 0, 0},         {"TextureQ", SettingKind::List, 2, 6},
        {"ShadowQ", SettingKind::List, 0, 3},   {"DebrisQ", SettingKind::List, 1, 3},
        {"FoliageQ", SettingKind::List, 1, 5},  {"", SettingKind::Label, 0, 0},
        {"AntiAl", SettingKind::List, 0, 3},    {"ColorGrd", SettingKind::CheckBox, 0, 0},
        {"bloom", SettingKind::CheckBox, 0, 0}, {"", SettingKind::Label, 0, 0},
        {"fpsCount", SettingKind::CheckBox, 0, 0}, {"memDisp", SettingKind::CheckBox, 0, 0},
    };
    const auto& table = SettingsManager::Table();
    // Stops the test here on a mismatch, since the loop indexes both arrays with the same i.
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].key, expected[i].key) << i;
        EXPECT_EQ(table[i].kind, expected[i].kind) << i;
        EXPECT_EQ(table[i].defaultOption, expected[i].defaultOption) << i;
        EXPECT_EQ(table[i].options.size(), expected[i].options) << i;
        // Labels hold no value to read. For the other rows nothing is stored yet, so the read has
        // to fall back to the default.
        if (table[i].kind != SettingKind::Label) {
            EXPECT_EQ(SettingsManager::ReadSetting(table[i]), expected[i].defaultOption) << i;
        }
    }
    // Every row's key is one of the game's preference keys, and an integer one.
    for (const SettingRow& row : table) {
        if (row.kind == SettingKind::Label) continue;
        auto it = std::find_if(PreferenceKeys::All.begin(), PreferenceKeys::All.end(),
                               [&](const PreferenceKeys::KeyInfo& k) { return k.key == row.key; });
        // Fatal, because the iterator is dereferenced in the next check.
        ASSERT_NE(it, PreferenceKeys::All.end()) << row.key;
        EXPECT_FALSE(it->isString) << row.key;
    }
    EXPECT_EQ(table[0].label, "General");
    EXPECT_EQ(table[3].options[1], "1 minute");
    // Index 3 is also the default of "sens", so a new player starts at 70%.
    EXPECT_EQ(table[5].options[3], "70%");
    EXPECT_EQ(table[19].label, "Show used memory");

    // The memory row exists only in the development environment.
    EXPECT_EQ(SettingsManager::Rows().size(), 19u);
    // Lookup by key follows the same filter as Rows(), while Table() gave all 20 rows above before
    // development was switched on.
    EXPECT_EQ(SettingsManager::FindRow("memDisp"), nullptr);
    engine().SetDevelopment(true);
    EXPECT_EQ(SettingsManager::Rows().size(), 20u);
    EXPECT_NE(SettingsManager::FindRow("memDisp"), nullptr);
}

// With an empty store, creating the manager is enough to apply the defaults: "sens" 3 gives 0.7,
// "bodyDespawn" 1 gives 60 and "DebrisQ" 1 gives Reduced.
TEST_F(SettingsManagerTest, CreationAppliesTheDefaults) {
    MakeSettings();
    EXPECT_TRUE(SettingsManager::Gore);
    EXPECT_FLOAT_EQ(SettingsManager::SensetivityMultip, 0.7f);
    EXPECT_FLOAT_EQ(SettingsManager::BodyDespawnTime, 60);
    EXPECT_EQ(SettingsManager::DebrisQuality, DebrisLevel::Reduced);
    EXPECT_EQ(LanguageManager::Language, 0);
    // The frame rate and vertical sync have no row in the table, yet they are expected to hold
    // these values once a manager exists.
    EXPECT_EQ(SystemServices::targetFrameRate, 300);
    EXPECT_EQ(SystemServices::vSyncCount, 0);
    // Applying reads only: nothing is written until the player changes something.
    EXPECT_FALSE(prefs.HasKey("sens"));
}

// Calls ApplySetting directly, which allows values that ChangeSetting would refuse, such as an
// index past the last option.
TEST_F(SettingsManagerTest, EachKeyAppliesItsValue) {
    SettingsManager* s = MakeSettings();
    const float sens[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.8f, 1.0f, 1.2f, 1.5f, 2.0f};
    for (int i = 0; i < 9; ++i) {
        s->ApplySetting("sens", i);
        EXPECT_FLOAT_EQ(SettingsManager::SensetivityMultip, sens[i]) << i;
    }
    // Seconds by index. The table offers indices 0 to 3 only, but index 4 still has a meaning here
    // and gives -1.
    const float despawn[] = {0, 60, 30, 15, -1};
    for (int i = 0; i < 5; ++i) {
        s->ApplySetting("bodyDespawn", i);
        EXPECT_FLOAT_EQ(SettingsManager::BodyDespawnTime, despawn[i]) << i;
    }
    // A check box value other than 0 or 1 counts as on.
    s->ApplySetting("gore", 7);
    EXPECT_TRUE(SettingsManager::Gore);
    s->ApplySetting("gore", 0);
    EXPECT_FALSE(SettingsManager::Gore);
    s->ApplySetting("DebrisQ", 2);
    EXPECT_EQ(SettingsManager::DebrisQuality, DebrisLevel::Full);

    // Starting at -1, which no option yields, makes a hook that was never called fail its check.
    int antiAliasing = -1, shadows = -1;
    float density = -1;
    // The hooks are bound after the manager was created, so what they record comes from the
    // ApplySetting calls below and not from the defaults.
    SettingsManager::MainCameraAntiAliasing.Bind(nullptr, [&](int v) { antiAliasing = v; });
    SettingsManager::SunShadows.Bind(nullptr, [&](int v) { shadows = v; });
    SettingsManager::TerrainDetailDensity.Bind(nullptr, [&](float v) { density = v; });
    // Texture quality reaches the renderer's mip limit: index 5 is full resolution, 0 drops five levels.
    for (int index = 0; index < 6; ++index) {
        s->ApplySetting("TextureQ", index);
        EXPECT_EQ(Texture::mipLimit(), 5 - index) << index;
    }
    s->ApplySetting("TextureQ", 6);  // a damaged value leaves the limit as it was
    EXPECT_EQ(Texture::mipLimit(), 0);
    s->ApplySetting("AntiAl", 2);
    EXPECT_EQ(antiAliasing, 2);
    // The three modes are 0 to 2, so 3 must not reach the hook and the recorded 2 stays.
    s->ApplySetting("AntiAl", 3);
    EXPECT_EQ(antiAliasing, 2);
    s->ApplySetting("ShadowQ", 1);
    EXPECT_EQ(shadows, 1);
    s->ApplySetting("FoliageQ", 2);
    EXPECT_FLOAT_EQ(density, 0.285f);

    SceneObject* bloom = CreateObject("Bloom");
    SceneObject* grading = CreateObject("Grading");
    // Both objects are created after the manager, so they are handed to it here rather than found
    // by it.
    s->BloomPp = bloom;
    s->ColorAdjPp = grading;
    s->ApplySetting("bloom", 0);
    s->ApplySetting("ColorGrd", 0);
    EXPECT_FALSE(bloom->activeSelf());
    EXPECT_FALSE(grading->activeSelf());
    // Switches only one of the two back on, to show that neither key touches the other's object.
    s->ApplySetting("bloom", 1);
    EXPECT_TRUE(bloom->activeSelf());
    EXPECT_FALSE(grading->activeSelf());

    // Unknown and empty keys change nothing and say nothing.
    log().Clear();
    s->ApplySetting("", 1);
    s->ApplySetting("volume", 1);
    EXPECT_TRUE(log().Lines().empty());
    // Still the -1 from index 4, the last value applied to this key above.
    EXPECT_FLOAT_EQ(SettingsManager::BodyDespawnTime, -1);
}

// The scene objects are made before the manager, which is expected to hold the sun and both
// volumes as soon as it has been created.
TEST_F(SettingsManagerTest, RenderingSettingsReachTheSceneTheyFind) {
    struct Case {
        const char* sunName;
        bool found;
    };
    // Two names are accepted for the sun. The "Moon" object carries a Light as well, so it is the
    // name that decides.
    for (const Case& c : {Case{"Sun", true}, Case{"Directional Light", true}, Case{"Moon", false}}) {
        // The previous case stored its changes. A leftover "ColorGrd" of 1, for example, would
        // break the check that the grading object starts switched off.
        prefs.DeleteAll();
        engine().Scenes().CreateEmptyScene("Map");
        SceneObject* sunObject = CreateObject(c.sunName);
        auto* light = sunObject->AddComponent<Light>();
        SceneObject* cameraObject = CreateObject("Main Camera");
        cameraObject->tag = "MainCamera";
        auto* camera = cameraObject->AddComponent<Camera>();
        auto* terrain = CreateObject("Terrain")->AddComponent<Terrain>();
        SceneObject* grading = CreateObject("Grading");
        grading->AddComponent<ColorAdjustments>();
        // Named differently from its component, so the manager can't be finding it by the name
        // "Bloom".
        SceneObject* bloom = CreateObject("Glow");
        bloom->AddComponent<Bloom>();
        SettingsManager* s = MakeSettings();
        EXPECT_EQ(s->sun.get() == light, c.found) << c.sunName;
        // Volumes the data does not name are found, and start as the stored setting says (off).
        EXPECT_EQ(s->ColorAdjPp.get(), grading);
        EXPECT_EQ(s->BloomPp.get(), bloom);
        EXPECT_FALSE(grading->activeSelf());
        s->ChangeSetting("ColorGrd", 1);
        EXPECT_TRUE(grading->activeSelf());

        s->ChangeSetting("ShadowQ", 2);
        // For "Moon" the setting has no sun to act on, so that light keeps None although option 2
        // means soft shadows.
        EXPECT_EQ(light->shadows, c.found ? LightShadows::Soft : LightShadows::None) << c.sunName;
        s->ChangeSetting("AntiAl", 1);
        EXPECT_EQ(camera->antialiasing, AntiAliasing::FXAA);
        s->ApplySetting("AntiAl", 7);  // no such mode: left as it was
        EXPECT_EQ(camera->antialiasing, AntiAliasing::FXAA);
        s->ChangeSetting("FoliageQ", 3);
        EXPECT_FLOAT_EQ(terrain->detailObjectDensity, 0.5f);
        // The manager is destroyed and a frame is run before the next case creates its own.
        Destroy(s->gameObject());
        env.Frame();
    }
}

TEST_F(SettingsManagerTest, HudSettingsDoNothingWithoutTheHud) {
    // "memDisp" is a row only in development, and it is one of the four keys changed below.
    engine().SetDevelopment(true);
    SettingsManager* s = MakeSettings();
    // No HUD hook is bound yet, so each change reaches the store but leaves the static flags off.
    for (const char* key : {"fpsCount", "lsb", "jstick", "memDisp"}) s->ChangeSetting(key, 1);
    EXPECT_FALSE(SettingsManager::EnableFrameCounter);
    EXPECT_FALSE(SettingsManager::LeftShootButtonEnabled);
    EXPECT_FALSE(SettingsManager::EnableMemoryDisplay);
    EXPECT_EQ(prefs.GetInt("fpsCount"), 1);  // still stored for the next scene

    SceneObject* hud = CreateObject("Hud");
    // The hooks are bound to a component of the HUD object, which ties them to its lifetime: once
    // the object is destroyed they count as unbound.
    auto* owner = hud->AddComponent<FakeTarget>();
    bool counter = false, left = false, joystick = false, memory = false;
    SettingsManager::HudFrameCounter.Bind(owner, [&](bool on) { counter = on; });
    SettingsManager::HudLeftShootButton.Bind(owner, [&](bool on) { left = on; });
    SettingsManager::HudJoystick.Bind(owner, [&](bool on) { joystick = on; });
    SettingsManager::HudMemoryDisplay.Bind(owner, [&](bool on) { memory = on; });
    // Applies the stored values again, so the four settings chosen before the HUD existed take
    // effect without another change by the player.
    s->ReloadSettings();
    EXPECT_TRUE(counter && left && joystick && memory);
    EXPECT_TRUE(SettingsManager::EnableFrameCounter);
    EXPECT_TRUE(SettingsManager::LeftShootButtonEnabled);
    EXPECT_TRUE(SettingsManager::EnableMemoryDisplay);

    // A HUD that went with its scene is absent again.
    Destroy(hud);
    counter = false;
    s->ChangeSetting("fpsCount", 0);
    EXPECT_FALSE(counter);
    // The new 0 has no HUD to reach, so the flag keeps the value from the last time it was
    // applied.
    EXPECT_TRUE(SettingsManager::EnableFrameCounter);
}

TEST_F(SettingsManagerTest, StepsStopAtTheEndsWithoutWriting) {
    SettingsManager* s = MakeSettings();
    // The step methods return the index that holds afterwards. "ShadowQ" starts at 0, so a step
    // back returns 0 and must not create the key.
    EXPECT_EQ(s->SelectPreviousOption("ShadowQ"), 0);
    EXPECT_FALSE(prefs.HasKey("ShadowQ"));
    EXPECT_EQ(s->SelectNextOption("ShadowQ"), 1);
    EXPECT_EQ(prefs.GetInt("ShadowQ"), 1);

    // From the default 3, five steps reach the last index 8 and the other three change nothing.
    for (int i = 0; i < 8; ++i) s->SelectNextOption("sens");
    log().Clear();
    EXPECT_EQ(s->SelectNextOption("sens"), 8);
    EXPECT_EQ(prefs.GetInt("sens"), 8);
    // Stopping at the end is normal use and logs nothing, unlike the refused change further down.
    EXPECT_TRUE(log().Lines().empty());
    EXPECT_FLOAT_EQ(SettingsManager::SensetivityMultip, 2.0f);

    // The offered despawn options end at 3 ("15 seconds"); the hidden 4 is never reached by stepping.
    for (int i = 0; i < 5; ++i) s->SelectNextOption("bodyDespawn");
    // From the default 1, two steps reach 3 and the remaining three have no effect.
    EXPECT_EQ(prefs.GetInt("bodyDespawn"), 3);

    // Toggle returns the new value. Gore is on by default, so the first call switches it off.
    EXPECT_EQ(s->Toggle("gore"), 0);
    EXPECT_FALSE(SettingsManager::Gore);
    EXPECT_EQ(s->Toggle("gore"), 1);
    EXPECT_TRUE(SettingsManager::Gore);

    // A direct change outside the options is refused.
    s->ChangeSetting("sens", 9);
    // Valid indices run from 0 to 8. The 9 is not clamped: the stored value stays as it was and a
    // warning names the key.
    EXPECT_EQ(prefs.GetInt("sens"), 8);
    EXPECT_TRUE(log().Contains("sens", LogLevel::Warning));
}

TEST_F(SettingsManagerTest, DamagedListIndexIsClampedAndLoggedOnce) {
    struct Case {
        const char* key;
        int stored;
        // What ReadSetting must return: the stored index brought into the allowed range.
        int read;
        bool warned;
    };
    // Too large an index becomes the last one, 42 to 8 for nine options, and a negative one
    // becomes 0. For "bodyDespawn" the upper limit is the hidden 4 rather than the last offered 3,
    // so 4 passes and 5 becomes 4.
    const Case cases[] = {
        {"sens", 42, 8, true},
        {"TextureQ", -3, 0, true},
        {"bodyDespawn", 4, 4, false},  // applied when stored, though not offered
        {"bodyDespawn", 5, 4, true},
        {"language", 1, 1, false},
    };
    for (const Case& c : cases) {
        SettingsManager::ResetState();
        prefs.DeleteAll();
        // Stored before the manager is made, because creation already reads and applies it.
        prefs.SetInt(c.key, c.stored);
        log().Clear();
        SettingsManager* s = MakeSettings();
        s->ReloadSettings();
        EXPECT_EQ(SettingsManager::ReadSetting(*SettingsManager::FindRow(c.key)), c.read) << c.key << c.stored;
        // By now creation, the reload and the direct read have all met the same stored value, yet
        // it may be logged only once.
        EXPECT_EQ(log().Count("Stored setting '" + std::string(c.key) + "'"), c.warned ? 1u : 0u) << c.key;
        EXPECT_EQ(prefs.GetInt(c.key), c.stored);  // the store is left as it was
        Destroy(s->gameObject());
        env.Frame();
    }
    prefs.DeleteAll();
    // If 4 were cut down to the last offered index 3, the despawn time would be 15 and not -1.
    prefs.SetInt("bodyDespawn", 4);
    MakeSettings();
    EXPECT_FLOAT_EQ(SettingsManager::BodyDespawnTime, -1);
}

TEST_F(SettingsManagerTest, HiddenSwitchNeedsTenQuickTaps) {
    SettingsManager* s = MakeSettings();
    for (int i = 0; i < 9; ++i) {
        s->Estr();
        // The fallback of -1 tells a missing key from a stored 0, so the 0 has really been
        // written.
        EXPECT_EQ(prefs.GetInt("estr", -1), 0);
        // A gap of exactly one second still counts as quick.
        env.RunFor(1.0f);
    }
    s->Estr();
    EXPECT_EQ(prefs.GetInt("estr"), 1);
    EXPECT_TRUE(log().Contains(":0", LogLevel::Info));
    // Once the ten taps are done, the next quick tap switches straight back instead of needing ten
    // more.
    s->Estr();
    EXPECT_EQ(prefs.GetInt("estr"), 0);

    // A pause longer than a second starts the count again.
    env.RunFor(1.5f);
    for (int i = 0; i < 9; ++i) s->Estr();
    env.RunFor(1.5f);
    // The second pause dropped the nine taps before it, so this one is the first of a new series
    // and not the tenth.
    s->Estr();
    EXPECT_EQ(prefs.GetInt("estr"), 0);
}

TEST_F(SettingsManagerTest, PlayerNameLengthRules) {
    struct Case {
        std::string name;
        const char* error;
    };
    // Lengths 3 to 20 pass, counted in UTF-16 units and not in bytes or visible characters. In the
    // last case one letter plus an emoji of two units makes 3, which is enough.
    const Case cases[] = {
        {"ab", "The name is too short!"},
        {"", "The name is too short!"},
        {"abc", ""},
        {std::string(20, 'x'), ""},
        {std::string(21, 'x'), "The name is too long!"},
        {"Жжжжжжжжжжжжжжжжжжжж", ""},  // 20 letters in 40 bytes
        {"\xF0\x9F\x98\x80", "The name is too short!"},  // one emoji: two UTF-16 units
        {"a\xF0\x9F\x98\x80", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingsManager::PlayerNameError(c.name), c.error) << c.name;
    // The message follows the static language, and no manager is needed for it.
    LanguageManager::Language = 1;
    EXPECT_EQ(SettingsManager::PlayerNameError("ab"), "Имя слишком короткое!");
}

TEST_F(SettingsManagerTest, SettingsPersistAcrossAReopenOfTheStore) {
    namespace fs = std::filesystem;
    std::random_device rd;
    // The process id and a random number keep test runs at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() /
                         ("shatterbox-settings-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    const std::string path = (dir / "prefs.json").string();
    {
        // Lives only in this block, so the first store is gone before the same path is opened
        // again.
        Preferences file;
        ASSERT_TRUE(file.Open(path));
        Preferences::SetCurrent(&file);
        SettingsManager* s = MakeSettings();
        s->ChangeSetting("sens", 5);
        s->Toggle("gore");
        s->ChangeSetting("language", 1);
        // From the default 1 this stores 2, which is read back as Full below.
        s->SelectNextOption("DebrisQ");
        Destroy(s->gameObject());
        env.Frame();
        // SetCurrent takes a pointer to a local here, so the fixture's store has to be put back
        // before that local is destroyed.
        Preferences::SetCurrent(&prefs);
    }
    // Clears what the first manager left in the statics, so the values checked below can only come
    // from the file. The language is a static of another class and is reset separately.
    SettingsManager::ResetState();
    LanguageManager::Language = 0;
    Preferences reopened;
    ASSERT_TRUE(reopened.Open(path));
    Preferences::SetCurrent(&reopened);
    MakeSettings();
    EXPECT_FLOAT_EQ(SettingsManager::SensetivityMultip, 1.0f);
    EXPECT_FALSE(SettingsManager::Gore);
    EXPECT_EQ(SettingsManager::DebrisQuality, DebrisLevel::Full);
    EXPECT_EQ(LanguageManager::Language, 1);
    Preferences::SetCurrent(&prefs);
    fs::remove_all(dir);
}

}  // namespace

namespace {

using SettingsContentTest = FrontendTest;

TEST_F(SettingsContentTest, SceneDataBuildsTheManagerAndTranslatedTexts) {
    // Both values are stored before the scene loads, since its components read them while they
    // start.
    prefs.SetInt(PreferenceKeys::Language, 1);
    prefs.SetInt(PreferenceKeys::Bloom, 1);
    // References come in two forms: the volumes are named by id, and the parent of the rows by its
    // path through the hierarchy.
    const nlohmann::json doc = {
        {"objects",
         {{{"name", "Bloom"}, {"id", "bloom"}},
          {{"name", "Grading"}, {"id", "grading"}},
          {{"name", "Title"},
           {"components", {{{"type", "Text"}, {"text", "Settings"}}, {{"type", "LocalizedText"}}}}},
          {{"name", "Settings"},
           {"components",
            {{{"type", "SettingsManager"},
              {"BloomPp", {{"ref", "bloom"}}},
              {"ColorAdjPp", {{"ref", "grading"}}},
              {"SettingsParent", {{"ref", "Settings/Panel/Rows"}}}}}},
           {"children", {{{"name", "Panel"}, {"children", {{{"name", "Rows"}}}}}}}},
          {{"name", "Language"}, {"components", {{{"type", "LanguageManager"}}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(doc));

    SettingsManager* s = SettingsManager::instance.get();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->SettingsParent);
    EXPECT_EQ(s->SettingsParent->gameObject()->name, "Rows");
    EXPECT_EQ(LanguageManager::Language, 1);
    SceneObject* title = engine().Find("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetComponent<Text>()->text, "Настройки");
    EXPECT_TRUE(engine().Find("Bloom")->activeSelf());
    // The object is in the scene data, and Find passes over inactive objects, so null here means
    // that it was switched off.
    EXPECT_EQ(engine().Find("Grading"), nullptr);  // colour adjustment defaults to off
    EXPECT_FALSE(s->transform()->GetChild(0)->gameObject()->activeSelf());  // panel hidden until opened
    s->OpenSettings();
    EXPECT_TRUE(s->transform()->GetChild(0)->gameObject()->activeSelf());
    int closed = 0;
    // Added after opening, so the count covers the close alone, which must raise the event once.
    s->Closed.Add([&] { ++closed; });
    s->CloseSettings();
    EXPECT_FALSE(s->transform()->GetChild(0)->gameObject()->activeSelf());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(LanguageManager::instance);
}

}  // namespace
