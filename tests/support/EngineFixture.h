// A headless engine on a virtual clock for tests: build objects or load scenes, step frames, read the log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

class HeadlessEngine {
public:
    explicit HeadlessEngine(uint32_t seed = 12345);
    ~HeadlessEngine();

    Engine& engine() { return *owned; }
    LogCapture& log() { return capture; }

    // One frame of `dt` seconds (default: exactly three physics steps, 0.06 s).
    void Frame(float dt = 0.06f) { owned->Step(dt); }
    void Frames(int n, float dt = 0.06f) {
        for (int i = 0; i < n; ++i) owned->Step(dt);
    }
    // Frames of `dt` until `seconds` of scaled time have passed.
    void RunFor(float seconds, float dt = 0.02f);

    // Loads scene JSON as if it were content/scenes/<name>.json; false when refused.
    bool LoadSceneJson(const nlohmann::json& doc, const std::string& name = "TestScene");

private:
    LogCapture capture;  // declared first: it outlives the engine so teardown lines are captured too
    std::unique_ptr<Engine> owned;
    Engine* previous = nullptr;
};

class EngineTest : public ::testing::Test {
protected:
    HeadlessEngine env;
    Engine& engine() { return env.engine(); }
    LogCapture& log() { return env.log(); }
};
