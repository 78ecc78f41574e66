// The game window: SDL2 with an OpenGL 3.3 core context (ES 3.0-compatible use), cleared to the scene colour.
#pragma once

#include <memory>
#include <string>

#include "platform/scene/EngineService.h"

class Engine;

class Window final : public EngineService {
public:
    ~Window() override;

    // Null with `error` set when there is no display or no suitable OpenGL.
    static std::unique_ptr<Window> Create(Engine& engine, const std::string& title, std::string& error);

    // Handles window events; false once the player closes the window.
    bool PumpEvents();
    void ToggleFullscreen();
    int Width() const { return width; }
    int Height() const { return height; }

    void Render() override;
    void EndFrame() override;

private:
    Window() = default;
    Engine* engine = nullptr;
    void* sdlWindow = nullptr;  // SDL_Window*, kept out of this header so game code never sees SDL
    void* glContext = nullptr;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
};
