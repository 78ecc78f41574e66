// One row of the settings screen: a check box or a list with previous/next arrows, bound to a preference key.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Text;

class UiSettingInstance final : public Behaviour {
public:
    Ref<Text> OptionName;
    Ref<SceneObject> Checkbox;
    Ref<SceneObject> OptionList;
    Ref<Text> SelectedOptionLabel;
    Ref<SceneObject> Tick;
    std::string saveId;
    int selectedOption = 0;
    std::vector<std::string> options;

    // Check box row: shows the stored value (or the default) with a localised label.
    void SetupSetting(const std::string& name, const std::string& identifier, int DefaultOption);
    // List row: shows the stored option (or the default) with localised label and option text.
    void SetupSetting(const std::string& name, const std::string& identifier, const std::vector<std::string>& opts,
                      int defaultOption);

    // Bound to the row's controls; each writes the key and applies it at once.
    void OnTicked();
    void SelectNextOption();
    void SelectPreviousOption();

private:
    void ShowValue();
};
