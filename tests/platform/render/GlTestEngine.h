// An engine with a real window and the OpenGL renderer, off-screen through SDL's EGL driver; unusable without GL.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Window.h"
#include "platform/content/Assets.h"
#include "platform/core/Log.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

class GlTestEngine {
public:
    // `gles`: ask for an OpenGL ES 3.0 context, as phones have (desktop OpenGL when there is none: see `IsGles`).
    explicit GlTestEngine(bool gles = false) {
        Time::Reset();
        Assets::ClearCache();
        previous = Engine::current();
        engine = std::make_unique<Engine>();
        Engine::SetCurrent(engine.get());
        engine->SetHeadless(false);
        // The test environment asks for SDL's dummy driver, which has no GL; off-screen EGL does.
        const char* before = std::getenv("SDL_VIDEODRIVER");
        savedDriver = before ? before : "";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto w = Window::Create(*engine, "test", error, false, gles);
        if (!w) return;
        isGles = w->IsGles();
        engine->AddService(std::move(w));
        engine->InstallServices();
        engine->Scenes().CreateEmptyScene("Render");
        auto* r = engine->GetService<RenderService>();
        ok = r && !r->IsNull();
        if (!ok) error = "the renderer fell back to the null backend";
    }
    ~GlTestEngine() {
        engine.reset();
        Engine::SetCurrent(previous);
        Assets::ClearCache();
        if (savedDriver.empty()) unsetenv("SDL_VIDEODRIVER");
        else setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    }

    bool ok = false;
    bool isGles = false;
    std::string error;
    std::unique_ptr<Engine> engine;

    RenderService& renderer() { return *engine->GetService<RenderService>(); }
    // Steps one frame and reads its pixels back.
    void Frame() {
        engine->Step(1.0f / 60.0f);
        pixels.clear();
        renderer().ReadPixels(w, h, pixels);
    }
    // RGBA of the last frame at (x, y) from the bottom left.
    struct Pixel {
        int r, g, b, a;
    };
    Pixel At(int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1, -1};
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;

private:
    Engine* previous = nullptr;
    std::string savedDriver;
};

// Pixels in a square of 2 * half around the centre whose colour moved by more than `threshold` (sum of RGB
// differences) between two frames of the same size.
inline int ChangedAroundCentre(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int half,
                               int threshold) {
    int changed = 0;
    for (int y = h / 2 - half; y < h / 2 + half; ++y)
        for (int x = w / 2 - half; x < w / 2 + half; ++x) {
            size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
            if (d > threshold) ++changed;
        }
    return changed;
}
