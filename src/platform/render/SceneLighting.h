// Scene data for RenderSettings: a scene carries one, and its values become the scene's sky, fog and ambient light.
#pragma once

#include <memory>

#include "platform/core/Color.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSettings.h"
#include "platform/scene/Component.h"

class SceneLighting final : public Component {
public:
    std::shared_ptr<Material> skybox;
    Color ambientLight{0.35f, 0.37f, 0.42f, 1};
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    Ref<Light> sun;

    void Apply() const;

protected:
    void Awake() override { Apply(); }
};
