/*
 * Derives the canvas scale from the screen size and keeps the canvas listed with the UI service
 * while it is enabled.
 */
#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/content/ComponentRegistry.h"
#include "platform/ui/UiService.h"

static const auto reg = ComponentType<Canvas>("Canvas")
                            .Field("referenceResolution", &Canvas::referenceResolution)
                            .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
                            .Field("sortingOrder", &Canvas::sortingOrder);

float Canvas::scaleFactor() const {
    Vector2 screen = UiService::ScreenSize();
    // Without a usable reference size the scale is 1, which also avoids dividing by zero.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    float m = Mathf::Clamp01(matchWidthOrHeight);
    // Blend in log space so that a screen twice as wide and half as tall keeps the scale at 1.
    float lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
    float s = std::exp2(lw + (lh - lw) * m);
    // A screen side of zero gives an infinite logarithm; falling back to 1 keeps the scale
    // positive, so canvasRect can divide by it.
    return std::isfinite(s) && s > 0 ? s : 1;
}

Rect Canvas::canvasRect() const {
    Vector2 screen = UiService::ScreenSize();
    float s = scaleFactor();
    // A 3840x1080 screen with the default settings has scale 2^0.5, about 1.41, so the canvas
    // measures about 2715 by 764 units.
    return {0, 0, screen.x / s, screen.y / s};
}

void Canvas::OnEnable() {
    if (auto* s = UiService::Current(); s && !registered) {
        s->Add(this);
        registered = true;
    }
}

// The flag makes a repeated call harmless, as when OnKilled follows an earlier disable.
void Canvas::OnDisable() {
    if (auto* s = UiService::Current(); s && registered) s->Remove(this);
    registered = false;
}

void Canvas::OnKilled() { OnDisable(); }
