// A one-line text entry: a click (or ActivateInputField) starts editing with the platform's text input.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiCall.h"

enum class InputContentType { Standard, Password, IntegerNumber };

class InputField final : public Component, public PointerHandler {
public:
    std::string text;
    int characterLimit = 0;  // code points; 0 no limit
    InputContentType contentType = InputContentType::Standard;
    bool interactable = true;
    Ref<Text> textComponent;  // shows the text (or stars for passwords)
    Ref<Text> placeholder;    // shown while the text is empty
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;  // editing ended by Return, a click elsewhere or deactivation
    Event<const std::string&> onSubmit;   // Return pressed
    std::vector<UiCall> onValueChangedCalls;
    std::vector<UiCall> onEndEditCalls;

    // Sets the text (limited, UTF-8 checked) and raises the change event when it changed.
    void SetText(const std::string& value);
    // Sets the text without the change event.
    void SetTextWithoutNotify(const std::string& value);
    bool isFocused() const;
    void Select() { ActivateInputField(); }
    void ActivateInputField();
    void DeactivateInputField();

    // Typing, as delivered by the UI service while this field is focused.
    void Type(const std::string& utf8);
    void Backspace();
    void Submit();

    void OnPointerClick(const PointerEventData& e) override;
    // What the text component shows: the text, stars for a password.
    std::string DisplayText() const;

protected:
    void OnEnable() override { Refresh(); }
    void OnDisable() override;

private:
    std::string Limit(const std::string& value) const;
    void Refresh();
};
