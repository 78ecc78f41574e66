/*
 * Gives a test its own headless engine with seeded random numbers, makes it the current one and
 * restores the previous one afterwards.
 */
#include "support/EngineFixture.h"

#include "platform/app/SystemServices.h"
#include "platform/content/Assets.h"
#include "platform/content/SceneLoader.h"

HeadlessEngine::HeadlessEngine(uint32_t seed) {
    Time::Reset();
    SystemServices::ResetQuit();
    Random::InitState(seed);
    Assets::ClearCache();
    previous = Engine::current();
    owned = std::make_unique<Engine>();
    Engine::SetCurrent(owned.get());
    owned->SetHeadless(true);
    owned->InstallServices();
    owned->Scenes().CreateEmptyScene("Test");
}

HeadlessEngine::~HeadlessEngine() {
    owned.reset();
    Engine::SetCurrent(previous);
    Assets::ClearCache();
}

void HeadlessEngine::RunFor(float seconds, float dt) {
    // The 1e-7 margin keeps rounding in the summed time from adding a frame: one second at 0.02
    // takes 50 steps.
    double end = Time::timeAsDouble + seconds;
    while (Time::timeAsDouble + 1e-7 < end) owned->Step(dt);
}

bool HeadlessEngine::LoadSceneJson(const nlohmann::json& doc, const std::string& name) {
    return owned->Scenes().LoadSceneFromJson(doc, name);
}
