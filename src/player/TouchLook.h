// The HUD's look field as one per-peer value: the drag of this frame in pixels, zero while not pressed.
#pragma once

#include "platform/core/Vector2.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class TouchField;

class TouchLook final : public Behaviour {
public:
    // Refreshed at the start of every frame, after the UI has routed the pointers.
    static thread_local Vector2 TouchDist;
    static thread_local Ref<TouchLook> instance;

    Ref<TouchField> field;  // null: the TouchField on this object

    // Copies the field's movement into TouchDist (zero without a field or while it is not pressed).
    // Without any TouchLook the first TouchField under the HUD (UiButtons) is read.
    static void Refresh();

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
};
