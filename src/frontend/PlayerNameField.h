// The player-name row of the main menu's settings: shows the stored name and stores a valid new one.
#pragma once

#include <cstdint>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class InputField;
class Text;

class PlayerNameField final : public Behaviour {
public:
    Ref<InputField> field;
    Ref<Text> ErrorMsg;

    // Bound to the field's change event.
    void OnChanged();

private:
    void OnEnable() override;
    void OnDisable() override;

    uint64_t changedHandler = 0;
    Ref<InputField> subscribedTo;
};
