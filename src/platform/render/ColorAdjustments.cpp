/*
 * Limits saturation to its working range and keeps the component listed with the current
 * RenderService while enabled, using the registered flag to avoid a double Add or Remove.
 */
#include "platform/render/ColorAdjustments.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/render/RenderService.h"
#include "platform/core/Mathf.h"

static const auto reg = ComponentType<ColorAdjustments>("ColorAdjustments")
                            .Field("saturation", &ColorAdjustments::saturation)
                            .Field("contrast", &ColorAdjustments::contrast)
                            .Field("postExposure", &ColorAdjustments::postExposure)
                            .Field("colorFilter", &ColorAdjustments::colorFilter);

// The stored field is left as set and only the result is limited: 150 yields 100, and -130 yields
// -100.
float ColorAdjustments::effectiveSaturation() const { return Mathf::Clamp(saturation, -100.0f, 100.0f); }

void ColorAdjustments::OnEnable() {
    if (auto* s = RenderService::Current(); s && !registered) {
        s->Add(this);
        registered = true;
    }
}

void ColorAdjustments::OnDisable() {
    if (auto* s = RenderService::Current(); s && registered) s->Remove(this);
    registered = false;
}

void ColorAdjustments::OnKilled() { OnDisable(); }
