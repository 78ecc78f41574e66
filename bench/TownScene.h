// What the Town benchmarks share: reading the map, loading it into a fresh engine (headless, or with a window and
// the OpenGL renderer) and a camera of their own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app/SystemServices.h"
#include "platform/app/Window.h"
#include "platform/content/ContentPaths.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "structures/DestructionManager.h"

namespace bench {
// The town as written under `content`, or null (said on stderr) when it is missing.
inline nlohmann::json ReadTown(const std::string& content, const char* benchName) {
    ContentPaths::SetRoot(content);
    std::ifstream in(ContentPaths::Resolve("scenes/Town.json"));
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("objects")) {
        std::fprintf(stderr, "%s: no scenes/Town.json under %s\n", benchName, content.c_str());
        return nullptr;
    }
    return doc;
}

// Windows are drawn off-screen unless a display is there, and frames are not held back for the screen.
inline void DrawOffScreen() {
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SystemServices::vSyncCount = 0;
}

// Makes `engine` current and loads Town into it, with a window when `window` is set. False (with `error` when
// there was no OpenGL) when it could not.
inline bool LoadTown(Engine& engine, const nlohmann::json& doc, bool window, std::string& error,
                     const char* title = "bench") {
    Time::Reset();
    Engine::SetCurrent(&engine);
    engine.SetHeadless(!window);
    if (window) {
        auto w = Window::Create(engine, title, error);
        if (!w) return false;
        engine.AddService(std::move(w));
    }
    engine.InstallServices();
    DestructionManager::DestructionThreadBusy = false;
    return engine.Scenes().LoadSceneFromJson(doc, "Town");
}

// A camera drawn over whatever camera the scene has.
inline SceneObject* BenchCamera() {
    SceneObject* cam = CreateObject("Bench Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->fieldOfView = 65;
    camera->depth = 100;
    return cam;
}
}  // namespace bench
