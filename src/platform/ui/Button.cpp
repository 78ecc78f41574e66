/*
 * Turns pointer events into button events, each raised first for code listeners and then for the
 * calls written in content. pressCount links press and release, so a release without a counted
 * press is ignored.
 */
#include "platform/ui/Button.h"

#include "platform/content/ComponentRegistry.h"

// The content key "onClick" fills onClickCalls, not the Event of that name; press and release work
// alike.
static const auto reg = ComponentType<Button>("Button")
                            .Field("interactable", &Button::interactable)
                            .Field("pressedColor", &Button::pressedColor)
                            .Field("disabledColor", &Button::disabledColor)
                            .Field("onClick", &Button::onClickCalls)
                            .Field("onPress", &Button::onPressCalls)
                            .Field("onRelease", &Button::onReleaseCalls);

void Button::OnPointerDown(const PointerEventData&) {
    if (!interactable) return;
    // Counted before the listeners run, so they already see isPressed() as true.
    ++pressCount;
    onPress.Invoke();
    UiCall::InvokeAll(onPressCalls);
}

void Button::OnPointerUp(const PointerEventData&) {
    // Does not test interactable, so a press begun before the button was switched off still gets
    // its release.
    if (pressCount == 0) return;
    --pressCount;
    onRelease.Invoke();
    UiCall::InvokeAll(onReleaseCalls);
}

void Button::OnPointerClick(const PointerEventData&) {
    if (!interactable) return;
    onClick.Invoke();
    UiCall::InvokeAll(onClickCalls);
}
