/*
 * Keeps the game's settings in one table and moves their values between the preference store, the
 * systems they affect and the settings screen. A change goes through ChangeSetting, which checks
 * it against its row, stores it and hands it to ApplySetting; that sets a shared game value, a
 * scene object or a hook another system has bound. Awake finds the sun and the volumes, sets the
 * language and then runs ReloadSettings, which rebuilds the rows and applies the stored values.
 * The instance, the hooks and the record of warnings are thread-local, so a hook bound on one
 * thread is unbound on the others.
 */
#include "frontend/SettingsManager.h"

#include <array>
#include <set>

#include "frontend/LanguageManager.h"
#include "frontend/MainMenu.h"
#include "frontend/PauseMenu.h"
#include "frontend/PreferenceKeys.h"
#include "frontend/UiSettingInstance.h"
#include "platform/app/SystemServices.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/prefs/Preferences.h"
#include "platform/render/Bloom.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorAdjustments.h"
#include "platform/render/Light.h"
#include "platform/render/Terrain.h"
#include "platform/render/Texture.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

thread_local Ref<SettingsManager> SettingsManager::instance;

thread_local SettingHook<bool> SettingsManager::HudFrameCounter;
thread_local SettingHook<bool> SettingsManager::HudLeftShootButton;
thread_local SettingHook<bool> SettingsManager::HudJoystick;
thread_local SettingHook<bool> SettingsManager::HudMemoryDisplay;
thread_local SettingHook<int> SettingsManager::MainCameraAntiAliasing;
thread_local SettingHook<float> SettingsManager::TerrainDetailDensity;
thread_local SettingHook<int> SettingsManager::SunShadows;

namespace {

// Labels and options are shown through the translation lookup: written in English, each one a key of the
// Russian table, so that either language reads its own texts. Keys, option order and defaults are what
// stored preferences rely on.
const std::vector<SettingRow> kTable = {
    {SettingKind::Label, "General", "", {}, 0},
    {SettingKind::List, "Language", "language", {"English", "Russian"}, 0},
    {SettingKind::CheckBox, "Gore", "gore", {}, 1},
    {SettingKind::List, "Body despawn time", "bodyDespawn", {"Never", "1 minute", "30 seconds", "15 seconds"}, 1, 1},
    {SettingKind::Label, "Controls", "", {}, 0},
    {SettingKind::List, "Sensitivity", "sens", {"10%", "30%", "50%", "70%", "80%", "100%", "120%", "150%", "200%"}, 3},
    {SettingKind::CheckBox, "Left shoot button", "lsb", {}, 1},
    {SettingKind::CheckBox, "Joystick visible", "jstick", {}, 1},
    {SettingKind::Label, "Graphics", "", {}, 0},
    {SettingKind::List, "Texture quality", "TextureQ", {"Ultra low", "Very low", "Low", "Medium", "High", "Ultra"}, 2},
    {SettingKind::List, "Shadow quality", "ShadowQ", {"Disabled", "Hard", "Soft"}, 0},
    {SettingKind::List, "Debris quality", "DebrisQ", {"Disabled", "Reduced", "Ultra"}, 1},
    {SettingKind::List, "Foliage quality", "FoliageQ", {"Disabled", "Low", "Medium", "High", "Ultra"}, 1},
    {SettingKind::Label, "Post-processing", "", {}, 0},
    {SettingKind::List, "Anti-aliasing", "AntiAl", {"Disabled", "FXAA", "SMAA"}, 0},
    {SettingKind::CheckBox, "Color adjustments", "ColorGrd", {}, 0},
    {SettingKind::CheckBox, "Bloom", "bloom", {}, 0},
    {SettingKind::Label, "Debug", "", {}, 0},
    {SettingKind::CheckBox, "FPS counter", "fpsCount", {}, 0},
    {SettingKind::CheckBox, "Show used memory", "memDisp", {}, 0, 0, true},
};

// These arrays are indexed by the stored option index, so their order must follow the option lists
// in kTable: "sens" 3 is the option "70%" and gives 0.7.
constexpr std::array<float, 9> kSensitivity = {0.1f, 0.3f, 0.5f, 0.7f, 0.8f, 1.0f, 1.2f, 1.5f, 2.0f};
// Index 4 is never offered but is honoured when stored: like 0 it keeps bodies.
constexpr std::array<float, 5> kBodyDespawn = {0, 60, 30, 15, -1};
// One entry per "FoliageQ" option; the default index 1, "Low", gives 0.06.
constexpr std::array<float, 5> kFoliageDensity = {0, 0.06f, 0.285f, 0.5f, 1};

// Keys whose damaged stored index was already reported in this run.
thread_local std::set<std::string> clampedKeys;

// The upper bound is exclusive, so an option count or array size is passed as it is.
bool InRange(int value, int count) { return value >= 0 && value < count; }

// Returns void so that ApplySetting can warn and leave in one statement; the stored value is not
// touched.
void OutOfRange(const std::string& key, int value) {
    Log::Warning("Setting '" + key + "' has no value " + std::to_string(value) + "; ignored");
}

const auto reg = ComponentType<SettingsManager>("SettingsManager")
                     .Field("ColorAdjPp", &SettingsManager::ColorAdjPp)
                     .Field("BloomPp", &SettingsManager::BloomPp)
                     .Field("SettingsParent", &SettingsManager::SettingsParent)
                     .Field("sun", &SettingsManager::sun);

// The comma expression runs the three Define calls during static initialisation, and its last
// operand gives the constant its value.
const bool actions = (UiActions::Define<SettingsManager>("SettingsManager", "OpenSettings", &SettingsManager::OpenSettings),
                      UiActions::Define<SettingsManager>("SettingsManager", "CloseSettings", &SettingsManager::CloseSettings),
                      UiActions::Define<SettingsManager>("SettingsManager", "Estr", &SettingsManager::Estr), true);

// A row object made from a template under `parent`; null (logged by Resources) when the template is missing.
SceneObject* MakeRow(const char* path, Transform* parent) {
    auto tpl = Resources::Load(path);
    if (!tpl || !tpl->Root()) return nullptr;
    return Instantiate(*tpl, parent);
}

}  // namespace

const std::vector<SettingRow>& SettingsManager::Table() { return kTable; }

// The pointers lead into the constant table, so they stay valid after the vector is gone. Without
// a current engine the development rows are left out.
std::vector<const SettingRow*> SettingsManager::Rows() {
    const Engine* engine = Engine::current();
    const bool development = engine && engine->IsDevelopment();
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : kTable)
        if (!row.developmentOnly || development) rows.push_back(&row);
    return rows;
}

const SettingRow* SettingsManager::FindRow(const std::string& key) {
    // Label rows have empty keys, so without this check an empty key would find the first label.
    if (key.empty()) return nullptr;
    // Searching the shown rows rather than the table means "memDisp" is unknown, and so cannot be
    // changed, outside a development run.
    for (const SettingRow* row : Rows())
        if (row->key == key) return row;
    return nullptr;
}

// A check box value is returned as stored, and its callers treat any non-zero as on; only list
// values are limited to a range.
int SettingsManager::ReadSetting(const SettingRow& row) {
    if (row.kind == SettingKind::Label) return 0;
    const int value = Preferences::Current().GetInt(row.key, row.defaultOption);
    if (row.kind != SettingKind::List) return value;
    // For "bodyDespawn" this is 4 - 1 + 1 = 4, so the hidden index passes; for "TextureQ" it is 5,
    // and a stored 9 reads as 5.
    const int maxIndex = row.MaxStoredIndex();
    if (value >= 0 && value <= maxIndex) return value;
    // Only a damaged store holds such an index; show the nearest option and keep the store as it is.
    const int clamped = value < 0 ? 0 : maxIndex;
    // The insert succeeds only the first time for a key, which keeps repeated reads from repeating
    // the warning.
    if (clampedKeys.insert(row.key).second)
        Log::Warning("Stored setting '" + row.key + "' = " + std::to_string(value) + " is outside its " +
                     std::to_string(row.options.size()) + " options; using " + std::to_string(clamped));
    return clamped;
}

// Refused values reach neither the store nor ApplySetting. FindRow never returns a label here,
// since labels have no key, so what is not a check box is a list.
void SettingsManager::ChangeSetting(const std::string& key, int value) {
    const SettingRow* row = FindRow(key);
    if (!row) {
        Log::Warning("No setting '" + key + "' to change");
        return;
    }
    // The limit is the number of offered options, not MaxStoredIndex: "bodyDespawn" 4 is honoured
    // when read from the store but cannot be chosen here.
    if (row->kind == SettingKind::CheckBox) value = value != 0 ? 1 : 0;
    else if (!InRange(value, static_cast<int>(row->options.size()))) {
        OutOfRange(key, value);
        return;
    }
    // Stored before it is applied, because applying a language can rebuild the rows, and those
    // read their values back from the store.
    Preferences::Current().SetInt(key, value);
    ApplySetting(key, value);
}

int SettingsManager::Toggle(const std::string& key) {
    const SettingRow* row = FindRow(key);
    if (!row || row->kind != SettingKind::CheckBox) {
        Log::Warning("No check box setting '" + key + "'");
        return 0;
    }
    // Flips the value as read, so any stored non-zero becomes 0 and a missing one starts from the
    // row's default.
    const int value = ReadSetting(*row) != 0 ? 0 : 1;
    ChangeSetting(key, value);
    // Returns the local value, so nothing of this object is touched if a handler destroyed it
    // during the change.
    return value;
}

int SettingsManager::StepOption(const std::string& key, int delta) {
    const SettingRow* row = FindRow(key);
    if (!row || row->kind != SettingKind::List) {
        Log::Warning("No list setting '" + key + "'");
        return 0;
    }
    const int current = ReadSetting(*row);
    // From the hidden "bodyDespawn" index 4, a step back gives 3, which is offered and accepted; a
    // step forward gives 5, so 4 is kept.
    const int next = current + delta;
    // No wrap-around: at either end the value and the store stay as they are.
    if (!InRange(next, static_cast<int>(row->options.size()))) return current;
    ChangeSetting(key, next);
    return next;
}

// Picks the effect by key and never writes the store. Range checks come before the array lookups
// and enum casts, since callers may pass values that did not go through ChangeSetting.
void SettingsManager::ApplySetting(const std::string& settingId, int setting) {
    const bool on = setting != 0;
    const std::string& id = settingId;
    if (id == "TextureQ") {
        if (!InRange(setting, 6)) return OutOfRange(id, setting);
        // Index 5 is full resolution; each step down drops one more mip level of every material texture.
        Texture::SetMipLimit(5 - setting);
    } else if (id == "gore") {
        Gore = on;
    } else if (id == "fpsCount") {
        // The flag changes only when a bound handler took the value; with no HUD it keeps its last
        // state until the setting is applied again.
        if (HudFrameCounter.Invoke(on)) EnableFrameCounter = on;
    } else if (id == "lsb") {
        if (HudLeftShootButton.Invoke(on)) LeftShootButtonEnabled = on;
    } else if (id == "AntiAl") {
        // Values other than the three modes change nothing.
        if (!InRange(setting, 3)) return;
        // The main camera is set directly only when no handler is bound; a bound hook takes over
        // the whole job.
        if (!MainCameraAntiAliasing.Invoke(setting))
            if (Camera* camera = Camera::main()) camera->antialiasing = static_cast<AntiAliasing>(setting);
    } else if (id == "FoliageQ") {
        if (!InRange(setting, static_cast<int>(kFoliageDensity.size()))) return OutOfRange(id, setting);
        // Same order as for anti-aliasing: the bound hook first, the active terrain only as a
        // fallback.
        if (!TerrainDetailDensity.Invoke(kFoliageDensity[setting]))
            if (Terrain* terrain = Terrain::activeTerrain()) terrain->detailObjectDensity = kFoliageDensity[setting];
    } else if (id == "sens") {
        if (!InRange(setting, static_cast<int>(kSensitivity.size()))) return OutOfRange(id, setting);
        SensetivityMultip = kSensitivity[setting];
    } else if (id == "DebrisQ") {
        if (!InRange(setting, 3)) return OutOfRange(id, setting);
        DebrisQuality = static_cast<DebrisLevel>(setting);
    } else if (id == "jstick") {
        // The result is ignored because no flag is kept for the joystick; an unbound hook simply
        // drops the value.
        HudJoystick.Invoke(on);
    } else if (id == "language") {
        LanguageManager::ChangeLanguage(setting);
    } else if (id == "ShadowQ") {
        if (!InRange(setting, 3)) return OutOfRange(id, setting);
        // Unlike anti-aliasing and foliage, the light and the hook both receive the value, so a
        // bound handler does not replace the change to the light.
        if (Light* light = sun.get()) light->shadows = static_cast<LightShadows>(setting);
        SunShadows.Invoke(setting);
    } else if (id == "bodyDespawn") {
        if (!InRange(setting, static_cast<int>(kBodyDespawn.size()))) return OutOfRange(id, setting);
        BodyDespawnTime = kBodyDespawn[setting];
    } else if (id == "memDisp") {
        if (HudMemoryDisplay.Invoke(on)) EnableMemoryDisplay = on;
    } else if (id == "bloom") {
        // Switches the whole volume object on or off; a scene without one leaves only the stored
        // value changed.
        if (SceneObject* volume = BloomPp.get()) volume->SetActive(on);
    } else if (id == "ColorGrd") {
        if (SceneObject* volume = ColorAdjPp.get()) volume->SetActive(on);
    }
}

// Call it after binding a hook, since a value applied earlier to the unbound hook was dropped. A
// key with no shown row does nothing.
void SettingsManager::ApplyStored(const std::string& key) {
    if (const SettingRow* row = FindRow(key)) ApplySetting(row->key, ReadSetting(*row));
}

void SettingsManager::ReloadSettings() {
    // Watches this object through the loop, because applying a value runs handlers owned by other
    // systems.
    Ref<SettingsManager> self(this);
    // The rows read the store themselves, so they can be built before the values are applied.
    BuildRows();
    for (const SettingRow* row : Rows()) {
        if (row->kind == SettingKind::Label) continue;
        ApplySetting(row->key, ReadSetting(*row));
        if (!self) return;  // a handler destroyed us
    }
    // Reached only when this object survived the whole loop, so listeners see the settings already
    // applied.
    RowsReloaded.Invoke();
}

void SettingsManager::BuildRows() {
    Transform* parent = SettingsParent.get();
    if (!parent) return;
    // Counted only when there is a parent to fill, so a manager without a settings screen stays at
    // 0.
    ++builds;
    std::vector<SceneObject*> old;
    // The children are collected first, so destroying them cannot shift the indices being walked.
    for (int i = 0; i < parent->childCount(); ++i) old.push_back(parent->GetChild(i)->gameObject());
    for (SceneObject* o : old) Destroy(o);
    // Only the scene with build index 0 gets the name field, and it is created first so that it
    // stands above the table's rows.
    if (Engine* e = Engine::current(); e && e->Scenes().GetActiveScene().buildIndex == 0) CreateNicknameField();
    for (const SettingRow* row : Rows()) {
        switch (row->kind) {
            case SettingKind::Label: PlaceLabel(row->label); break;
            case SettingKind::CheckBox: CreateSetting(row->label, row->key, row->defaultOption); break;
            case SettingKind::List: CreateSetting(row->label, row->key, row->options, row->defaultOption); break;
        }
    }
    // Laid out at once, after the last row is in place, instead of waiting for a later layout
    // pass.
    if (auto* rect = parent->gameObject()->GetComponent<RectTransform>()) LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
}

SceneObject* SettingsManager::PlaceLabel(const std::string& text) {
    SceneObject* row = MakeRow("Ui/Label", SettingsParent.get());
    if (!row) return nullptr;
    if (Text* t = row->GetComponentInChildren<Text>(true)) t->SetText(LanguageManager::GetLocalizedString(text));
    return row;
}

// Both overloads use the same template; the SetupSetting overload called decides whether the row
// acts as a check box or a list.
UiSettingInstance* SettingsManager::CreateSetting(const std::string& name, const std::string& key, int defaultOption) {
    SceneObject* row = MakeRow("Ui/Setting", SettingsParent.get());
    auto* setting = row ? row->GetComponent<UiSettingInstance>() : nullptr;
    if (!setting) {
        // A missing template was already logged by MakeRow, so this warning covers only a template
        // without the component.
        if (row) Log::Warning("Template 'Ui/Setting' has no UiSettingInstance", row);
        return nullptr;
    }
    setting->SetupSetting(name, key, defaultOption);
    return setting;
}

UiSettingInstance* SettingsManager::CreateSetting(const std::string& name, const std::string& key,
                                                  const std::vector<std::string>& options, int defaultOption) {
    SceneObject* row = MakeRow("Ui/Setting", SettingsParent.get());
    auto* setting = row ? row->GetComponent<UiSettingInstance>() : nullptr;
    if (!setting) {
        if (row) Log::Warning("Template 'Ui/Setting' has no UiSettingInstance", row);
        return nullptr;
    }
    setting->SetupSetting(name, key, options, defaultOption);
    return setting;
}

SceneObject* SettingsManager::CreateNicknameField() { return MakeRow("Ui/PlayerNameField", SettingsParent.get()); }

// Switches the first child, not this object, so hiding the panel does not deactivate the manager
// itself.
void SettingsManager::SetPanelVisible(bool visible) {
    Transform* t = transform();
    if (t && t->childCount() > 0) t->GetChild(0)->gameObject()->SetActive(visible);
}

void SettingsManager::OpenSettings() {
    SetPanelVisible(true);
    // Runs after the panel is shown, so the layout is computed with the panel active.
    LayoutRebuilder::Rebuild(transform());
}

bool SettingsManager::IsOpen() const {
    Transform* t = transform();
    return t && t->childCount() > 0 && t->GetChild(0)->gameObject()->activeSelf();
}

// Control goes back to whichever menu exists; Closed fires last, when the panel is hidden and the
// menus have been called.
void SettingsManager::CloseSettings() {
    SetPanelVisible(false);
    if (PauseMenu* pause = PauseMenu::instance.get()) pause->ResumeOrPauseButton();
    if (MainMenu* menu = MainMenu::instance.get()) menu->ShowMenu();
    Closed.Invoke();
}

void SettingsManager::Estr() {
    // Takes the count before this tap: the first nine taps see 0 to 8 and store 0, the tenth sees
    // 9 and stores 1, and an eleventh in time sees 10 and stores 0 again.
    const int taken = estr++;
    // Each tap restarts the one-second wait that FixedUpdate counts down.
    del = 1;
    if (taken == 9) {
        Preferences::Current().SetInt(PreferenceKeys::Estr, 1);
        Log::Info(":0");
    } else {
        Preferences::Current().SetInt(PreferenceKeys::Estr, 0);
    }
}

void SettingsManager::FixedUpdate() {
    // The count is cleared on the step after the time runs out: with steps of 0.25, four bring del
    // from 1 to 0 and the fifth resets estr.
    if (del > 0) del -= Time::fixedDeltaTime;
    else estr = 0;
}

void SettingsManager::Awake() {
    // Comes before the language preference is read below, so that a first-start choice can take
    // effect in this same run.
    LanguageManager::ChooseFirstStartLanguage();
    FindSun();
    FindVolumes();
    // Must precede ReloadSettings, which looks up the row texts before it applies any stored
    // value. The fallback 0 is the index of English in the table.
    LanguageManager::ChangeLanguage(Preferences::Current().GetInt(PreferenceKeys::Language, 0));
    instance = this;
    SetPanelVisible(false);
    // Needs the sun and volumes found above: "ShadowQ", "bloom" and "ColorGrd" act through those
    // references.
    ReloadSettings();
    // Set here for every run; no row of the table changes the frame rate or vertical sync.
    SystemServices::targetFrameRate = 300;
    SystemServices::vSyncCount = 0;
}

// A light already assigned is kept. Otherwise the names are tried in order, and an object without
// a Light is passed over, so a bare "Sun" does not hide "Directional Light".
void SettingsManager::FindSun() {
    if (sun) return;
    for (const char* name : {"Sun", "Directional Light"}) {
        SceneObject* o = Engine::current()->Find(name);
        if (Light* light = o ? o->GetComponent<Light>() : nullptr) {
            sun = light;
            return;
        }
    }
}

// Fills only the empty references, each with the object that carries the effect component, since
// ApplySetting switches whole objects.
void SettingsManager::FindVolumes() {
    Engine* e = Engine::current();
    if (!ColorAdjPp)
        if (auto* v = e->FindObjectOfType<ColorAdjustments>(true)) ColorAdjPp = v->gameObject();
    if (!BloomPp)
        if (auto* v = e->FindObjectOfType<Bloom>(true)) BloomPp = v->gameObject();
}

void SettingsManager::OnDestroy() {
    // Clears the instance only if it is still this one, so a manager that has since taken its
    // place stays registered.
    if (instance.get() == this) instance = nullptr;
}

std::string SettingsManager::PlayerNameError(const std::string& name) {
    // Characters outside the basic plane count as two units: ten such emoji make 20 and pass,
    // eleven make 22 and are too long. Lengths 3 and 20 are both accepted.
    const size_t length = Utf::Utf16Length(name);
    if (length > 20) return LanguageManager::GetLocalizedString("The name is too long!");
    if (length < 3) return LanguageManager::GetLocalizedString("The name is too short!");
    return "";
}

// Affects only the calling thread's copies of the thread-local state.
void SettingsManager::ResetState() {
    instance = nullptr;
    ResetValues();
    // These four share one type and fit in one list; the hooks with int and float arguments are
    // unbound separately below.
    for (auto* hook : {&HudFrameCounter, &HudLeftShootButton, &HudJoystick, &HudMemoryDisplay}) hook->Unbind();
    // Drops no mip levels, the same limit that "TextureQ" 5 sets.
    Texture::SetMipLimit(0);
    MainCameraAntiAliasing.Unbind();
    TerrainDetailDensity.Unbind();
    SunShadows.Unbind();
    // Lets a damaged index be reported again after the reset.
    clampedKeys.clear();
}
