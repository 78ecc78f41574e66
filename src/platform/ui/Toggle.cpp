/*
 * Keeps an on/off value and its check graphic in step; clicks and code both change the value
 * through SetIsOn.
 */
#include "platform/ui/Toggle.h"

#include "platform/content/ComponentRegistry.h"

static const auto reg = ComponentType<Toggle>("Toggle")
                            .Field("isOn", &Toggle::isOn)
                            .Field("interactable", &Toggle::interactable)
                            .Field("graphic", &Toggle::graphic)
                            .Field("onValueChanged", &Toggle::onValueChangedCalls);

void Toggle::SetIsOn(bool value, bool notify) {
    if (value == isOn) return;
    isOn = value;
    UpdateGraphic();
    if (!notify) return;
    // Listeners run after the value and graphic are updated, so one that sets the same value again
    // returns at the first check.
    onValueChanged.Invoke(isOn);
    UiCall::InvokeAll(onValueChangedCalls);
}

void Toggle::UpdateGraphic() {
    if (graphic) graphic->SetEnabled(isOn);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (interactable) SetIsOn(!isOn);
}
