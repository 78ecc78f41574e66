// A light; the renderer uses the brightest enabled directional light (or RenderSettings' sun) as the sun.
#pragma once

#include "platform/core/Color.h"
#include "platform/scene/Component.h"

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light final : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::white;
    float intensity = 1;
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1;  // 0 no darkening, 1 full
    float range = 10;          // point and spot lights (not drawn yet)

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    bool registered = false;
};
