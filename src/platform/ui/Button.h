// A pressable UI control: press and release as the pointer goes down and up, click when released over it.
#pragma once

#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiCall.h"

class Button final : public Component, public PointerHandler {
public:
    bool interactable = true;
    // Multiply the colour of the image on the button's object while it is held, or while it is not interactable.
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Event<> onClick;
    Event<> onPress;
    Event<> onRelease;
    // The same events as written in content.
    std::vector<UiCall> onClickCalls;
    std::vector<UiCall> onPressCalls;
    std::vector<UiCall> onReleaseCalls;

    bool isPressed() const { return pressCount > 0; }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;

protected:
    void OnDisable() override { pressCount = 0; }

private:
    int pressCount = 0;  // several fingers may hold one button
};
