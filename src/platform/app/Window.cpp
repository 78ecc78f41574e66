#include "platform/app/Window.h"

#include <SDL.h>

#include "platform/app/SystemServices.h"
#include "platform/core/Log.h"
#include "platform/input/InputService.h"
#include "platform/input/sdl/SdlInput.h"
#include "platform/scene/Engine.h"

namespace {
struct GlSurface {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool gles = false;
    std::string error;  // SDL's reason when the context could not be made
};

// A window with a context of the asked-for API; without a context the window is closed again, since the API
// decides how SDL sets the window up (EGL or GLX).
GlSurface OpenGlSurface(const std::string& title, int width, int height, bool gles) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    GlSurface s;
    s.gles = gles;
    s.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s.window) return s;
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) s.error = SDL_GetError();
    if (!s.context && gles) {
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
    }
    return s;
}
}  // namespace

Window::~Window() {
    *alive = false;
    if (glContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext));
    if (sdlWindow) SDL_DestroyWindow(static_cast<SDL_Window*>(sdlWindow));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Window> Window::Create(Engine& engine, const std::string& title, std::string& error,
                                       bool offscreenWithoutDisplay, bool preferGles, int width, int height) {
    if (offscreenWithoutDisplay && !SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") &&
        !SDL_getenv("WAYLAND_DISPLAY"))
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Fingers arrive as finger events; synthesised mouse events would route every touch twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display available (") + SDL_GetError() +
                "); set DISPLAY to a running X server, or start with --headless";
        return nullptr;
    }
    // SDL falls back to its off-screen driver when nothing else works; that is only wanted when asked for
    // (screenshots on machines without a display), otherwise the player would get an invisible game.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(requested && SDL_strcasecmp(requested, driver) == 0)) {
        error = "no display available; set DISPLAY to a running X server, or start with --headless";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    w->engine = &engine;
    w->width = width;
    w->height = height;
    // Phones give OpenGL ES 3.0; desktops OpenGL 3.3 core. The renderer speaks both, so an ES context that cannot
    // be had is not fatal: the desktop one is tried next.
    GlSurface surface;
    if (preferGles) {
        surface = OpenGlSurface(title, w->width, w->height, true);
        if (!surface.context)
            Log::Warning("OpenGL ES 3.0 is not available (" + surface.error + "); using desktop OpenGL");
    }
    if (!surface.context) surface = OpenGlSurface(title, w->width, w->height, false);
    if (!surface.window) {
        error = std::string("could not open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    w->sdlWindow = surface.window;
    if (!surface.context) {
        error = "OpenGL 3.3 is not available: " + surface.error;
        return nullptr;
    }
    SDL_Window* win = surface.window;
    SDL_GLContext ctx = surface.context;
    w->gles = surface.gles;
    w->glContext = ctx;
    w->appliedVSync = SystemServices::vSyncCount;
    SDL_GL_SetSwapInterval(w->appliedVSync > 0 ? 1 : 0);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(win, &dw, &dh);
    w->width = dw;
    w->height = dh;
    SDL_StopTextInput();  // text fields switch it on while they are edited
    if (auto* input = engine.GetService<InputService>()) input->SetScreenSize(dw, dh);
    return w;
}

bool Window::PumpEvents() {
    SDL_Event e;
    bool open = true;
    InputService* input = engine->GetService<InputService>();
    if (input) input->SetScreenSize(width, height);
    while (SDL_PollEvent(&e)) {
        if (input) SdlInput::Feed(&e, *input, sdlWindow);
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullscreen();
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(sdlWindow), &width, &height);
    }
    return open;
}

void Window::ToggleFullscreen() {
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(static_cast<SDL_Window*>(sdlWindow), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::SwapBuffers() {
    // The setting may change at any time (the settings screen turns it off); apply it before the swap.
    if (SystemServices::vSyncCount != appliedVSync) {
        appliedVSync = SystemServices::vSyncCount;
        SDL_GL_SetSwapInterval(appliedVSync > 0 ? 1 : 0);
    }
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(sdlWindow));
}

void Window::SetTextInput(bool on) {
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
}
