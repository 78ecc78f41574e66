/*
 * Waits out a delay, then blends the graphic towards transparency each frame and destroys the
 * object; without a graphic it is destroyed right after the delay.
 */
#include "frontend/UiFadeOut.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/ui/Graphic.h"

static const auto reg = ComponentType<UiFadeOut>("UiFadeOut")
                            .Field("TimeUntilFadeout", &UiFadeOut::TimeUntilFadeout)
                            .Field("LerpTime", &UiFadeOut::LerpTime);

namespace {
// Blending only approaches zero: at 0.05 alpha goes 1, 0.95, 0.9025, so a small threshold ends it.
constexpr float kGoneAlpha = 0.001f;
}

void UiFadeOut::Awake() {
    if (auto* g = GetComponent<Graphic>()) c = g->color;
}

void UiFadeOut::Update() {
    if (elapsed <= TimeUntilFadeout) {
        elapsed += Time::deltaTime;
        return;
    }
    Graphic* g = GetComponent<Graphic>();
    if (!g) {
        Destroy(gameObject());
        return;
    }
    const Color target(c.r, c.g, c.b, 0);
    g->color = Color::Lerp(g->color, target, LerpTime);
    if (g->color.a <= kGoneAlpha) Destroy(gameObject());
}
