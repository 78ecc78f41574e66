// A benchmark's engine with a real window and OpenGL, and an empty scene to build in. Without OpenGL (no
// display, no driver) the benchmark has nothing to measure: it says why and exits successfully.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/app/Window.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace bench {

inline void OpenDrawnEngine(Engine& engine, const char* benchName) {
    Time::Reset();
    Engine::SetCurrent(&engine);
    engine.SetHeadless(false);
    std::string error;
    auto window = Window::Create(engine, "bench", error);
    if (!window) {
        std::fprintf(stderr, "%s: no OpenGL (%s)\n", benchName, error.c_str());
        std::exit(0);
    }
    engine.AddService(std::move(window));
    engine.InstallServices();
    engine.Scenes().CreateEmptyScene("Bench");
}

}  // namespace bench
