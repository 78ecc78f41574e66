// A map's siege look: night sky and sun, fog and no foliage while a siege is played.
#pragma once

#include <memory>

#include "platform/core/Color.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Material;

class LevelSettings final : public Behaviour {
public:
    static thread_local Ref<LevelSettings> Instance;

    std::shared_ptr<Material> NightSkybox;
    bool NightDuringSiege = true;           // also switches the operators' flashlights on
    bool DisableFoliageDuringSiege = true;
    bool EnableFogDuringSiege = true;
    float NightLightingIntensity = 1;
    Color NightlightinColor = Color::white;

    void UpdateEnvironment();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
