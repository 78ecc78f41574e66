/*
 * Adds the component to the current RenderService on enable and takes it out on disable; the
 * registered flag makes a repeated call, such as OnKilled after OnDisable, do nothing.
 */
#include "platform/render/Bloom.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/render/RenderService.h"

static const auto reg =
    ComponentType<Bloom>("Bloom").Field("intensity", &Bloom::intensity).Field("threshold", &Bloom::threshold);

void Bloom::OnEnable() {
    if (auto* s = RenderService::Current(); s && !registered) {
        s->Add(this);
        registered = true;
    }
}

void Bloom::OnDisable() {
    if (auto* s = RenderService::Current(); s && registered) s->Remove(this);
    registered = false;
}

void Bloom::OnKilled() { OnDisable(); }
