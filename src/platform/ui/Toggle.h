// An on/off UI control: a click flips it; its check graphic shows while on.
#pragma once

#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiCall.h"

class Toggle final : public Component, public PointerHandler {
public:
    bool isOn = true;
    bool interactable = true;
    Ref<Graphic> graphic;  // the check mark
    Event<bool> onValueChanged;
    std::vector<UiCall> onValueChangedCalls;

    // Sets the value; the change event fires only when it changes and `notify` is set.
    void SetIsOn(bool value, bool notify = true);

    void OnPointerClick(const PointerEventData& e) override;

protected:
    void OnEnable() override { UpdateGraphic(); }

private:
    void UpdateGraphic();
};
