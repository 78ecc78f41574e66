/*
 * Holds one copy per thread of the scene-wide look, with defaults that apply until a scene sets
 * its own.
 */
#include "platform/render/RenderSettings.h"

#include "platform/render/Light.h"
#include "platform/render/Material.h"

thread_local std::shared_ptr<Material> RenderSettings::skybox;
thread_local Color RenderSettings::ambientLight{0.35f, 0.37f, 0.42f, 1};
thread_local bool RenderSettings::fog = false;
thread_local Color RenderSettings::fogColor{0.5f, 0.5f, 0.5f, 1};
thread_local FogMode RenderSettings::fogMode = FogMode::ExponentialSquared;
thread_local float RenderSettings::fogDensity = 0.01f;
thread_local float RenderSettings::fogStartDistance = 0;
thread_local float RenderSettings::fogEndDistance = 300;
thread_local Ref<Light> RenderSettings::sun;

// Repeats the starting values above by hand: a default changed in one place only would make the
// look after a reset differ from the look at start.
void RenderSettings::Reset() {
    skybox.reset();
    ambientLight = Color(0.35f, 0.37f, 0.42f, 1);
    fog = false;
    fogColor = Color(0.5f, 0.5f, 0.5f, 1);
    fogMode = FogMode::ExponentialSquared;
    fogDensity = 0.01f;
    fogStartDistance = 0;
    fogEndDistance = 300;
    sun = nullptr;
}
