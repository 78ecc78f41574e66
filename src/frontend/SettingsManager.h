// The game's settings: the table of rows, their stored values and what applying each one changes.
#pragma once

#include <string>
#include <vector>

#include "frontend/SettingHook.h"
#include "frontend/SettingRow.h"
#include "game/GameSettings.h"
#include "platform/core/Event.h"
#include "platform/render/Light.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Transform;
class UiSettingInstance;

class SettingsManager final : public Behaviour, public GameSettings {
public:
    static thread_local Ref<SettingsManager> instance;

    // The last applied values (Gore, DebrisQuality, SensetivityMultip and the rest) are GameSettings', which
    // every game folder may read; SettingsManager::Gore names the same value.

    // Targets other systems own. Each binds while it exists; without one its settings change nothing.
    static thread_local SettingHook<bool> HudFrameCounter;     // the touch HUD's frame counter
    static thread_local SettingHook<bool> HudLeftShootButton;  // the touch HUD's left shoot button
    static thread_local SettingHook<bool> HudJoystick;         // the joystick's images (it keeps working)
    static thread_local SettingHook<bool> HudMemoryDisplay;    // the touch HUD's memory readout
    static thread_local SettingHook<int> MainCameraAntiAliasing;  // 0 none, 1 FXAA, 2 SMAA
    static thread_local SettingHook<float> TerrainDetailDensity;  // 0 to 1
    static thread_local SettingHook<int> SunShadows;           // 0 none, 1 hard, 2 soft

    Ref<SceneObject> ColorAdjPp;      // colour-adjustment volume (a ColorAdjustments), switched on and off
    Ref<SceneObject> BloomPp;         // bloom volume, switched on and off
    Ref<Transform> SettingsParent;    // where the screen puts its rows
    Ref<Light> sun;                   // the directional light whose shadows "ShadowQ" sets
    int estr = 0;                     // quick taps on the hidden switch
    float del = 0;                    // seconds before the tap count resets

    // Fired by ReloadSettings after every row was applied, for the screen to rebuild its rows.
    Event<> RowsReloaded;
    // Fired by CloseSettings, for the pause menu or the main menu to come back.
    Event<> Closed;

    // Every row in screen order, including the development-only one.
    static const std::vector<SettingRow>& Table();
    // The rows this run shows: the table without development-only rows unless the engine runs with --dev.
    static std::vector<const SettingRow*> Rows();
    // The shown row with this key, or null.
    static const SettingRow* FindRow(const std::string& key);

    // The stored value or the row's default; a list index outside the row is clamped (logged once per key).
    static int ReadSetting(const SettingRow& row);
    // Writes the value at once and applies it. A list index outside the offered options is refused.
    void ChangeSetting(const std::string& key, int value);
    // A check box row flipped; returns the new value.
    int Toggle(const std::string& key);
    // A list row moved by `delta` options, stopping at the ends; returns the index now held.
    int StepOption(const std::string& key, int delta);
    int SelectNextOption(const std::string& key) { return StepOption(key, 1); }
    int SelectPreviousOption(const std::string& key) { return StepOption(key, -1); }

    // Applies one value; unknown and empty keys do nothing. Toggles read any non-zero as on.
    void ApplySetting(const std::string& settingId, int setting);
    // Applies a shown row's stored value (for targets that appear after the rows were built).
    void ApplyStored(const std::string& key);
    // Re-creates the rows under SettingsParent (when set) and applies every shown row from the store.
    void ReloadSettings();

    // One row each under SettingsParent, from the templates "Ui/Label", "Ui/Setting" and "Ui/PlayerNameField".
    // They show values only; ReloadSettings applies them. Null when there is no parent or template.
    SceneObject* PlaceLabel(const std::string& text);
    UiSettingInstance* CreateSetting(const std::string& name, const std::string& key, int defaultOption);
    UiSettingInstance* CreateSetting(const std::string& name, const std::string& key,
                                     const std::vector<std::string>& options, int defaultOption);
    SceneObject* CreateNicknameField();
    // How many times the rows were built (a change of language builds them once).
    int rowBuilds() const { return builds; }

    // Shows or hides the settings panel, the first child of this object.
    void OpenSettings();
    void CloseSettings();
    bool IsOpen() const;

    // The hidden switch: ten taps, each within a second of the last, set "estr" to 1; other taps set 0.
    void Estr();

    // The error line for a name being typed: the localised "too long" past 20 characters, "too short"
    // under 3 (counted in UTF-16 units, as the lobby counts them), empty when the name may be stored.
    static std::string PlayerNameError(const std::string& name);

    // Restores the statics to their starting values (a fresh peer, tests).
    static void ResetState();

private:
    void Awake() override;
    void OnDestroy() override;
    void FixedUpdate() override;
    void SetPanelVisible(bool visible);
    void FindSun();
    // Volumes the scene data did not name are looked up, so the HUD and the rows find them in every map.
    void FindVolumes();
    void BuildRows();

    int builds = 0;
};
