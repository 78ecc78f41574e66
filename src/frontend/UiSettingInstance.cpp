/*
 * Drives one row of the settings screen, either a check box or a list with next and previous
 * buttons. SetupSetting chooses the form and reads the current value; later clicks go to the
 * SettingsManager instance, which stores and applies the change and returns the value now held.
 * The row then redraws itself from that value, provided it still exists, because a change can
 * rebuild the screen.
 */
#include "frontend/UiSettingInstance.h"

#include "frontend/LanguageManager.h"
#include "frontend/SettingsManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<UiSettingInstance>("UiSettingInstance")
                     .Field("OptionName", &UiSettingInstance::OptionName)
                     .Field("Checkbox", &UiSettingInstance::Checkbox)
                     .Field("OptionList", &UiSettingInstance::OptionList)
                     .Field("SelectedOptionLabel", &UiSettingInstance::SelectedOptionLabel)
                     .Field("Tick", &UiSettingInstance::Tick);

// Registers the button handlers by name during static initialisation; the final true only gives
// the constant a value.
const bool actions =
    (UiActions::Define<UiSettingInstance>("UiSettingInstance", "OnTicked", &UiSettingInstance::OnTicked),
     UiActions::Define<UiSettingInstance>("UiSettingInstance", "SelectNextOption", &UiSettingInstance::SelectNextOption),
     UiActions::Define<UiSettingInstance>("UiSettingInstance", "SelectPreviousOption",
                                          &UiSettingInstance::SelectPreviousOption),
     true);

// The table's row for this key; the stored value is read through it so damaged indices are clamped alike.
const SettingRow* RowFor(const std::string& key) { return SettingsManager::FindRow(key); }
}  // namespace

void UiSettingInstance::SetupSetting(const std::string& name, const std::string& identifier, int DefaultOption) {
    saveId = identifier;
    // An empty option list is what marks the row as a check box in ShowValue, so options from an
    // earlier setup must go.
    options.clear();
    if (Checkbox) Checkbox->SetActive(true);
    if (OptionList) OptionList->SetActive(false);
    if (Text* label = OptionName.get()) label->SetText(LanguageManager::GetLocalizedString(name));
    const SettingRow* row = RowFor(identifier);
    // The passed default counts only when no shown row has this key; otherwise ReadSetting applies
    // the row's own default.
    selectedOption = row ? SettingsManager::ReadSetting(*row) : DefaultOption;
    ShowValue();
}

void UiSettingInstance::SetupSetting(const std::string& name, const std::string& identifier,
                                     const std::vector<std::string>& opts, int defaultOption) {
    saveId = identifier;
    options = opts;
    if (Checkbox) Checkbox->SetActive(false);
    if (OptionList) OptionList->SetActive(true);
    if (Text* label = OptionName.get()) label->SetText(LanguageManager::GetLocalizedString(name));
    const SettingRow* row = RowFor(identifier);
    // May be a hidden index beyond opts, which is kept here as it is and limited only for display.
    selectedOption = row ? SettingsManager::ReadSetting(*row) : defaultOption;
    ShowValue();
}

void UiSettingInstance::ShowValue() {
    // Any non-zero value shows the tick, matching how the settings read check boxes.
    if (options.empty()) {
        if (Tick) Tick->SetActive(selectedOption != 0);
        return;
    }
    if (Text* label = SelectedOptionLabel.get()) {
        // A stored hidden option ("bodyDespawn" 4) has no text of its own; show the last offered one.
        const size_t shown = std::min(static_cast<size_t>(std::max(selectedOption, 0)), options.size() - 1);
        label->SetText(LanguageManager::GetLocalizedString(options[shown]));
    }
}

void UiSettingInstance::OnTicked() {
    SettingsManager* settings = SettingsManager::instance.get();
    if (!settings) return Log::Warning("No settings manager for setting '" + saveId + "'", gameObject());
    // Toggle runs handlers of other systems, so the row's fields are written only if it outlived
    // the call.
    Ref<UiSettingInstance> self(this);
    const int value = settings->Toggle(saveId);
    if (self) {
        selectedOption = value;
        ShowValue();
    }
}

void UiSettingInstance::SelectNextOption() {
    SettingsManager* settings = SettingsManager::instance.get();
    if (!settings) return Log::Warning("No settings manager for setting '" + saveId + "'", gameObject());
    // A change of language rebuilds every row, this one included: touch nothing of ours afterwards.
    Ref<UiSettingInstance> self(this);
    // At the last option the manager returns the index unchanged, and the row redraws the same
    // text.
    const int value = settings->SelectNextOption(saveId);
    if (self) {
        selectedOption = value;
        ShowValue();
    }
}

void UiSettingInstance::SelectPreviousOption() {
    SettingsManager* settings = SettingsManager::instance.get();
    if (!settings) return Log::Warning("No settings manager for setting '" + saveId + "'", gameObject());
    Ref<UiSettingInstance> self(this);
    // Stops at index 0 in the same way; the result is held in a local until the row is known to
    // exist.
    const int value = settings->SelectPreviousOption(saveId);
    if (self) {
        selectedOption = value;
        ShowValue();
    }
}
