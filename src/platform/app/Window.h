// The game window: SDL2 with an OpenGL 3.3 core or OpenGL ES 3.0 context; its events feed the input service.
#pragma once

#include <memory>
#include <string>

#include "platform/scene/EngineService.h"

class Engine;

class Window final : public EngineService {
public:
    ~Window() override;

    // Null with `error` set when there is no display or no suitable OpenGL. With `offscreenWithoutDisplay`
    // (screenshots, benchmarks) a machine with no display renders through SDL's off-screen driver instead.
    // With `preferGles` an OpenGL ES 3.0 context is asked for first; where there is none, desktop OpenGL is used
    // (with a warning). `width` x `height` is the window's size in screen units.
    static std::unique_ptr<Window> Create(Engine& engine, const std::string& title, std::string& error,
                                          bool offscreenWithoutDisplay = false, bool preferGles = false, int width = 1280,
                                          int height = 720);
    // True when the context is OpenGL ES.
    bool IsGles() const { return gles; }

    // Handles window events and hands input to the input service; false once the player closes the window.
    bool PumpEvents();
    void ToggleFullscreen();
    // Drawable size in pixels (differs from the window size on high-DPI screens).
    int Width() const { return width; }
    int Height() const { return height; }
    // Shows the frame drawn since the last swap; the renderer calls it at the end of the frame.
    void SwapBuffers();
    // The platform's text input (on-screen keyboard on phones) while a text field is being edited.
    void SetTextInput(bool on);
    // False once the window and its OpenGL context are gone (services may outlive the window at shutdown).
    std::shared_ptr<const bool> ContextAlive() const { return alive; }

private:
    Window() = default;
    Engine* engine = nullptr;
    void* sdlWindow = nullptr;  // SDL_Window*, kept out of this header so game code never sees SDL
    void* glContext = nullptr;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool gles = false;
    int appliedVSync = -1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
