#include "modes/LevelSettings.h"

#include "modes/GamemodeManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Terrain.h"
#include "platform/scene/Engine.h"

thread_local Ref<LevelSettings> LevelSettings::Instance;

namespace {
const auto reg = ComponentType<LevelSettings>("LevelSettings")
                     .Field("NightSkybox", &LevelSettings::NightSkybox)
                     .Field("NightDuringSiege", &LevelSettings::NightDuringSiege)
                     .Field("DisableFoliageDuringSiege", &LevelSettings::DisableFoliageDuringSiege)
                     .Field("EnableFogDuringSiege", &LevelSettings::EnableFogDuringSiege)
                     .Field("NightLightingIntensity", &LevelSettings::NightLightingIntensity)
                     .Field("NightlightinColor", &LevelSettings::NightlightinColor);

// The sun the night settings change: the render settings' sun, else the first directional light of the scene.
Light* Sun() {
    if (Light* l = RenderSettings::sun.get()) return l;
    Engine* e = Engine::current();
    if (!e) return nullptr;
    for (Light* l : e->FindObjectsOfType<Light>())
        if (l->type == LightType::Directional) return l;
    return nullptr;
}
}  // namespace

void LevelSettings::Awake() {
    Instance = this;
    UpdateEnvironment();
}

void LevelSettings::Start() {
    // The scene's own lighting component may have applied its fog after our creation; apply again.
    UpdateEnvironment();
}

void LevelSettings::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

void LevelSettings::UpdateEnvironment() {
    bool siege = GamemodeManager::CurrentGamemode == GamemodeManager::Gamemode::Siege;
    if (NightDuringSiege && siege) {
        RenderSettings::skybox = NightSkybox;
        // The settings manager keeps no sun of its own yet: the render settings' or the scene's one is used.
        if (Light* sun = Sun()) {
            sun->shadows = LightShadows::None;
            sun->color = NightlightinColor;
            sun->intensity = NightLightingIntensity;
        }
    }
    RenderSettings::fog = siege && EnableFogDuringSiege;
    if (DisableFoliageDuringSiege && siege) {
        if (Terrain* t = Terrain::activeTerrain()) {
            t->detailObjectDensity = 0;
            Log::Info("Siege: terrain foliage off (the renderer draws no terrain trees to switch off)");
        }
    }
}
