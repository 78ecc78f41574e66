/*
 * Holds the string of a one-line entry and keeps its text component and placeholder in step with
 * it. Typing and deleting build a whole new string and hand it to SetText, so filtering,
 * refreshing and change events share one path: SetText calls SetTextWithoutNotify, which runs
 * Limit and then Refresh. Which field has focus is asked of the UI service and not stored here.
 */
#include "platform/ui/InputField.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/ui/UiService.h"

static const auto reg = ComponentType<InputField>("InputField")
                            .Field("text", &InputField::text)
                            .Field("characterLimit", &InputField::characterLimit)
                            .Field("contentType", &InputField::contentType)
                            .Field("interactable", &InputField::interactable)
                            .Field("textComponent", &InputField::textComponent)
                            .Field("placeholder", &InputField::placeholder)
                            .Field("onValueChanged", &InputField::onValueChangedCalls)
                            .Field("onEndEdit", &InputField::onEndEditCalls);

namespace {
// Counts code points by skipping continuation bytes (10xxxxxx): "é" is the two bytes C3 A9 and
// counts as one, so a password shows one star for it.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

// Reads each code point's length from its lead byte, which relies on the UTF-8 check done before
// the call. Dropped characters do not use up the limit: for an integer field with limit 3,
// "1a2-34" becomes "123".
std::string InputField::Limit(const std::string& value) const {
    std::string out;
    size_t count = 0;
    for (size_t i = 0; i < value.size();) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        std::string cp = value.substr(i, len);
        i += len;
        if (cp.size() == 1 && (static_cast<unsigned char>(cp[0]) < 0x20 || cp[0] == 0x7f)) continue;  // control characters
        // A minus passes only while nothing has been kept yet, so "-" alone is a possible text and
        // readers cannot count on a parsable number.
        if (contentType == InputContentType::IntegerNumber && !(cp[0] >= '0' && cp[0] <= '9') &&
            !(cp[0] == '-' && out.empty()))
            continue;
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        out += cp;
        ++count;
    }
    return out;
}

void InputField::SetTextWithoutNotify(const std::string& value) {
    if (!Utf::IsValidUtf8(value)) {
        Log::Warning("InputField: ignored text that is not valid UTF-8", gameObject());
        return;
    }
    text = Limit(value);
    Refresh();
}

void InputField::SetText(const std::string& value) {
    // The comparison is with the limited result, so a keystroke that Limit drops raises no change
    // event.
    std::string before = text;
    SetTextWithoutNotify(value);
    if (text == before) return;
    onValueChanged.Invoke(text);
    UiCall::InvokeAll(onValueChangedCalls);
}

bool InputField::isFocused() const {
    auto* s = UiService::Current();
    return s && s->FocusedField() == this;
}

void InputField::ActivateInputField() {
    if (!interactable || !isActiveAndEnabled()) return;
    if (auto* s = UiService::Current()) s->Focus(this);
}

void InputField::DeactivateInputField() {
    auto* s = UiService::Current();
    if (!s || s->FocusedField() != this) return;
    s->ReleaseFocus(this);
    onEndEdit.Invoke(text);
    UiCall::InvokeAll(onEndEditCalls);
}

void InputField::OnDisable() {
    if (auto* s = UiService::Current()) s->ReleaseFocus(this);
}

void InputField::Type(const std::string& utf8) {
    if (!utf8.empty()) SetText(text + utf8);
}

void InputField::Backspace() {
    if (text.empty()) return;
    // Steps back to the lead byte so that a whole code point goes: in "aé" the index moves from 2
    // to 1 and "a" remains.
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    SetText(text.substr(0, i));
}

void InputField::Submit() {
    // Runs before focus is released; a handler that changes the text here also changes what
    // onEndEdit receives.
    onSubmit.Invoke(text);
    DeactivateInputField();
}

void InputField::OnPointerClick(const PointerEventData&) { ActivateInputField(); }

std::string InputField::DisplayText() const {
    if (contentType == InputContentType::Password) return std::string(CodePoints(text), '*');
    return text;
}

void InputField::Refresh() {
    if (textComponent) textComponent->text = DisplayText();
    if (placeholder) placeholder->SetEnabled(text.empty());
}
