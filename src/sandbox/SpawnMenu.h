// The sandbox spawn menu: for now its panel (the first child of this object) and backdrop, opened and closed.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;

class SpawnMenu final : public Behaviour {
public:
    static thread_local Ref<SpawnMenu> instance;

    Ref<SceneObject> backGround;  // shown together with the panel

    // Whether the current menu's panel is active.
    static bool SpawnMenuOpened();
    void ToggleSpawnMenu();
    void OpenSpawnMenu() { SetOpen(true); }
    void CloseSpawnMenu() { SetOpen(false); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    SceneObject* Panel() const;
    void SetOpen(bool open);
};
