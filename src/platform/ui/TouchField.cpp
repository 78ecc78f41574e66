/*
 * Follows one pointer by its id and exposes its latest movement. A new press takes over, after
 * which the earlier pointer's events no longer match.
 */
#include "platform/ui/TouchField.h"

#include "platform/content/ComponentRegistry.h"

static const auto reg = ComponentType<TouchField>("TouchField");

void TouchField::OnPointerDown(const PointerEventData& e) {
    Pressed = true;
    PointerId = e.pointerId;
    TouchDist = Vector2::zero;
}

void TouchField::OnPointerHeld(const PointerEventData& e) {
    // Replaces the movement and does not add to it, so a frame without motion reads zero.
    if (e.pointerId == PointerId) TouchDist = e.delta;
}

void TouchField::OnPointerUp(const PointerEventData& e) {
    if (e.pointerId != PointerId) return;
    Pressed = false;
    PointerId = -1;
    TouchDist = Vector2::zero;
}

void TouchField::OnDisable() {
    Pressed = false;
    PointerId = -1;
    TouchDist = Vector2::zero;
}
