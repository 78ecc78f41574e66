#include "player/TouchLook.h"

#include <memory>

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/EngineService.h"
#include "platform/ui/TouchField.h"
#include "player/UiButtons.h"

thread_local Vector2 TouchLook::TouchDist;
thread_local Ref<TouchLook> TouchLook::instance;

namespace {
// Samples the field once per frame right after the UI has routed pointers (UI is order 900), so every
// reader of the frame sees the same drag whatever the order of behaviours.
class TouchLookFeed final : public EngineService {
public:
    void BeginFrame() override { TouchLook::Refresh(); }
};
}  // namespace

static const auto reg = ComponentType<TouchLook>("TouchLook").Field("field", &TouchLook::field);
static const bool feedReg = (Engine::RegisterServiceInstaller(
                                 950, "touchlook", [](Engine& e) { e.AddService(std::make_unique<TouchLookFeed>()); }),
                             true);

namespace {
// A HUD whose look field carries no TouchLook still turns the view: its first TouchField is used.
thread_local Ref<UiButtons> fallbackHud;
thread_local Ref<TouchField> fallbackField;

TouchField* HudField() {
    UiButtons* hud = UiButtons::instance.get();
    if (!hud) return nullptr;
    if (fallbackHud.get() != hud) {
        fallbackHud = hud;
        fallbackField = hud->gameObject()->GetComponentInChildren<TouchField>(true);
    }
    return fallbackField.get();
}
}  // namespace

void TouchLook::Refresh() {
    TouchField* f = nullptr;
    if (TouchLook* look = instance.get()) {
        if (look->isActiveAndEnabled()) f = look->field ? look->field.get() : look->GetComponent<TouchField>();
    } else {
        f = HudField();
    }
    TouchDist = (f && f->Pressed && f->isActiveAndEnabled()) ? f->TouchDist : Vector2::zero;
}

void TouchLook::Awake() { instance = this; }

void TouchLook::OnDisable() {
    if (instance.get() == this) TouchDist = Vector2::zero;
}

void TouchLook::OnDestroy() {
    if (instance.get() == this) {
        instance = nullptr;
        TouchDist = Vector2::zero;
    }
}
