/*
 * Carries a scene's look as component data and copies it into RenderSettings when the component
 * awakes.
 */
#include "platform/render/SceneLighting.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/render/Light.h"

// Ties each field to the name it is registered under; a new setting needs a line here as well as
// in Apply.
static const auto reg = ComponentType<SceneLighting>("SceneLighting")
                            .Field("skybox", &SceneLighting::skybox)
                            .Field("ambientLight", &SceneLighting::ambientLight)
                            .Field("fog", &SceneLighting::fog)
                            .Field("fogColor", &SceneLighting::fogColor)
                            .Field("fogMode", &SceneLighting::fogMode)
                            .Field("fogDensity", &SceneLighting::fogDensity)
                            .Field("fogStartDistance", &SceneLighting::fogStartDistance)
                            .Field("fogEndDistance", &SceneLighting::fogEndDistance)
                            .Field("sun", &SceneLighting::sun);

// Overwrites all nine settings, nulls included, for the calling thread only. Fields edited later
// have no effect until this runs again, and the last component applied wins.
void SceneLighting::Apply() const {
    RenderSettings::skybox = skybox;
    RenderSettings::ambientLight = ambientLight;
    RenderSettings::fog = fog;
    RenderSettings::fogColor = fogColor;
    RenderSettings::fogMode = fogMode;
    RenderSettings::fogDensity = fogDensity;
    RenderSettings::fogStartDistance = fogStartDistance;
    RenderSettings::fogEndDistance = fogEndDistance;
    RenderSettings::sun = sun;
}
