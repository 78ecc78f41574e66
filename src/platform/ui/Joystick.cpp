/*
 * Turns a pointer's screen position into a stick vector and moves the knob to match. Press and
 * hold both go through Follow, which stores the vector for the accessors to read. Release and
 * disabling both zero it and recentre the knob, so a stick disabled while held does not keep its
 * tilt.
 */
#include "platform/ui/Joystick.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

static const auto reg = ComponentType<Joystick>("Joystick")
                            .Field("handleRange", &Joystick::handleRange)
                            .Field("deadZone", &Joystick::deadZone)
                            .Field("background", &Joystick::background)
                            .Field("handle", &Joystick::handle);

RectTransform* Joystick::Background() const { return background ? background.get() : GetComponent<RectTransform>(); }

RectTransform* Joystick::Handle() const {
    if (handle) return handle.get();
    Transform* t = transform();
    return t->childCount() > 0 ? t->GetChild(0)->gameObject()->GetComponent<RectTransform>() : nullptr;
}

void Joystick::Follow(const Vector2& screen) {
    RectTransform* bg = Background();
    if (!bg) return;
    Rect r = bg->screenRect();
    Vector2 radius(r.width * 0.5f, r.height * 0.5f);
    if (radius.x <= 0 || radius.y <= 0) return;
    Vector2 d = screen - r.center();
    // Each axis is divided by its own half size: on a 200 pixel wide background, 50 pixels right
    // of the centre gives 0.5, and 300 gives 3, which is scaled back to 1.
    Vector2 v(d.x / radius.x, d.y / radius.y);
    float mag = v.magnitude();
    if (mag < deadZone) v = Vector2::zero;
    else if (mag > 1) v = v / mag;  // beyond the edge the stick stays at full tilt in that direction
    input = v;
    if (RectTransform* h = Handle()) {
        // The knob is placed in canvas units, so this takes rect() and not the screen rectangle
        // used above.
        Rect local = bg->rect();
        h->anchoredPosition = Vector2(input.x * local.width * 0.5f, input.y * local.height * 0.5f) * handleRange;
    }
}

void Joystick::OnPointerDown(const PointerEventData& e) { Follow(e.position); }
void Joystick::OnPointerHeld(const PointerEventData& e) { Follow(e.position); }

void Joystick::OnPointerUp(const PointerEventData&) {
    input = Vector2::zero;
    if (RectTransform* h = Handle()) h->anchoredPosition = Vector2::zero;
}

void Joystick::OnDisable() { OnPointerUp({}); }
