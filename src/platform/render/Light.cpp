/*
 * Keeps the light listed with the current RenderService while it is enabled; if no service exists
 * at that moment, the light stays unlisted until OnEnable runs again.
 */
#include "platform/render/Light.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/render/RenderService.h"

static const auto reg = ComponentType<Light>("Light")
                            .Field("type", &Light::type)
                            .Field("color", &Light::color)
                            .Field("intensity", &Light::intensity)
                            .Field("shadows", &Light::shadows)
                            .Field("shadowStrength", &Light::shadowStrength)
                            .Field("range", &Light::range);

void Light::OnEnable() {
    if (auto* s = RenderService::Current(); s && !registered) {
        s->Add(this);
        registered = true;
    }
}

void Light::OnDisable() {
    if (auto* s = RenderService::Current(); s && registered) s->Remove(this);
    // Cleared even when there is no service to remove from, so a later OnEnable can add the light
    // again.
    registered = false;
}

void Light::OnKilled() { OnDisable(); }
