#include "sandbox/SpawnMenu.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiActions.h"

thread_local Ref<SpawnMenu> SpawnMenu::instance;

static const auto reg = ComponentType<SpawnMenu>("SpawnMenu").Field("backGround", &SpawnMenu::backGround);
static const bool actions = (UiActions::Define<SpawnMenu>("SpawnMenu", "ToggleSpawnMenu", &SpawnMenu::ToggleSpawnMenu),
                             UiActions::Define<SpawnMenu>("SpawnMenu", "OpenSpawnMenu", &SpawnMenu::OpenSpawnMenu),
                             UiActions::Define<SpawnMenu>("SpawnMenu", "CloseSpawnMenu", &SpawnMenu::CloseSpawnMenu),
                             true);

SceneObject* SpawnMenu::Panel() const {
    Transform* t = transform();
    return t->childCount() > 0 ? t->GetChild(0)->gameObject() : nullptr;
}

bool SpawnMenu::SpawnMenuOpened() {
    SpawnMenu* menu = instance.get();
    SceneObject* panel = menu ? menu->Panel() : nullptr;
    return panel && panel->activeSelf();
}

void SpawnMenu::Awake() {
    instance = this;
    if (SceneObject* panel = Panel(); panel && panel->activeSelf()) CloseSpawnMenu();
}

void SpawnMenu::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void SpawnMenu::ToggleSpawnMenu() {
    SceneObject* panel = Panel();
    // Both take the state the menu had before the call.
    SetOpen(!(panel && panel->activeSelf()));
}

void SpawnMenu::SetOpen(bool open) {
    if (SceneObject* bg = backGround.get()) bg->SetActive(open);
    if (SceneObject* panel = Panel()) panel->SetActive(open);
}
