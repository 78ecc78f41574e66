// The launcher's view model: shows the rocket in the tube exactly while the magazine is loaded.
#pragma once

#include <cstdint>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;
class WeaponController;

class RocketLauncher final : public Behaviour {
public:
    Ref<SceneObject> Rocket;  // the rocket model in the tube

    void UpdateRocket();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    Ref<WeaponController> controller;
    uint64_t shotHandler = 0;
    uint64_t reloadHandler = 0;
};
