/*
 * Keeps an input field and the stored player name in step while the row is enabled. OnEnable fills
 * the field and subscribes to its changes, and OnDisable unsubscribes. Each edit passes
 * SettingsManager's check, and only a name without an error reaches MainMenu::SetNickname to be
 * stored.
 */
#include "frontend/PlayerNameField.h"

#include "frontend/MainMenu.h"
#include "frontend/PreferenceKeys.h"
#include "frontend/SettingsManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<PlayerNameField>("PlayerNameField")
                     .Field("field", &PlayerNameField::field)
                     .Field("ErrorMsg", &PlayerNameField::ErrorMsg);
const bool actions = UiActions::Define<PlayerNameField>("PlayerNameField", "OnChanged", &PlayerNameField::OnChanged);
}  // namespace

void PlayerNameField::OnEnable() {
    if (ErrorMsg) ErrorMsg->SetText("");
    InputField* input = field.get();
    if (!input) return;
    // Filling the field silently keeps OnChanged from running, so an empty stored name shows no
    // error before the player types.
    input->SetTextWithoutNotify(Preferences::Current().GetString(PreferenceKeys::PlayerName, ""));
    // Subscribes once per field, so a repeated enable does not make one edit run OnChanged twice.
    if (subscribedTo.get() != input) {
        changedHandler = input->onValueChanged.Add([this](const std::string&) { OnChanged(); });
        subscribedTo = input;
    }
}

void PlayerNameField::OnDisable() {
    // Removal uses subscribedTo, not `field`, which may have been pointed at another input since.
    if (InputField* input = subscribedTo.get()) input->onValueChanged.Remove(changedHandler);
    subscribedTo = nullptr;
}

void PlayerNameField::OnChanged() {
    InputField* input = field.get();
    if (!input) return;
    const std::string error = SettingsManager::PlayerNameError(input->text);
    if (ErrorMsg) ErrorMsg->SetText(error);
    if (error.empty()) MainMenu::SetNickname(input->text);
}
