// This peer's scene-wide look: sky, ambient light, fog and the sun; reset when a scene unloads.
#pragma once

#include <memory>

#include "platform/core/Color.h"
#include "platform/scene/Ref.h"

class Material;
class Light;

enum class FogMode { Linear, Exponential, ExponentialSquared };

class RenderSettings {
public:
    static thread_local std::shared_ptr<Material> skybox;  // null: the default gradient
    static thread_local Color ambientLight;
    static thread_local bool fog;
    static thread_local Color fogColor;
    static thread_local FogMode fogMode;
    static thread_local float fogDensity;        // exponential modes
    static thread_local float fogStartDistance;  // linear mode, metres
    static thread_local float fogEndDistance;
    static thread_local Ref<Light> sun;          // null: the brightest directional light

    static void Reset();
};
