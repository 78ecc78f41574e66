/*
 * Sets up the renderer for a window, draws each frame into an offscreen image and hands that image
 * on. DrawFrame prepares the targets, then runs the shadow, scene and post steps, with shadows and
 * post only when the frame calls for them. Present copies the finished image to the window and
 * ReadPixels copies it to memory; both need an earlier completed DrawFrame, which haveFrame
 * records. The shared contextAlive flag is checked before OpenGL is used for any of this, because
 * the window may lose its context first.
 */
#include "platform/render/gl/GlRenderBackend.h"

// The backend's entry points and the steps of a frame. Files by job: GlResources (targets, textures, eviction),
// GlPrograms, GlMeshUpload, GlShadowPass, GlScenePass, GlParticles, GlPostPass, GlInterface; the state they share
// is GlBackendState.h.

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/app/Window.h"
#include "platform/core/Log.h"
#include "platform/render/gl/GlBackendState.h"
#include "platform/scene/Engine.h"

using namespace glbackend;

std::unique_ptr<GlRenderBackend> GlRenderBackend::Create(Engine& engine, std::string& error) {
    Window* w = engine.GetService<Window>();
    if (!w) {
        error = "no window to draw in";
        return nullptr;
    }
    bool desktop = epoxy_is_desktop_gl();
    // The version is ten times the major number plus the minor, so 33 means 3.3.
    if (epoxy_gl_version() < (desktop ? 33 : 30)) {
        error = desktop ? "OpenGL 3.3 is not available" : "OpenGL ES 3.0 is not available";
        return nullptr;
    }
    Log::Info(std::string("Renderer: ") + (desktop ? "desktop OpenGL" : "OpenGL ES") + " context, " +
              reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::unique_ptr<GlRenderBackend> b(new GlRenderBackend());
    b->window = w;
    b->contextAlive = w->ContextAlive();
    b->impl = std::make_unique<Impl>();
    // Returning here destroys b, so Release also has to cope with an Impl whose Init stopped
    // partway.
    if (!b->impl->Init()) {
        error = "the shaders could not be built";
        return nullptr;
    }
    return b;
}

GlRenderBackend::~GlRenderBackend() {
    if (impl && contextAlive && *contextAlive) impl->Release();
}

// The window is not touched once the context is gone. The minimum of 1 keeps callers from dividing
// by a zero size.
int GlRenderBackend::TargetWidth() const { return *contextAlive ? std::max(1, window->Width()) : 1; }
int GlRenderBackend::TargetHeight() const { return *contextAlive ? std::max(1, window->Height()) : 1; }

int GlRenderBackend::DrawFrame(const RenderFrame& f) {
    if (!*contextAlive) return 0;
    Impl& g = *impl;
    g.drawCalls = 0;
    // Must advance before any drawing, as Upload stamps meshes with this number.
    ++g.frameNo;
    Impl::FrameTargets targets;
    if (!g.PrepareTargets(f, targets)) return 0;
    const Matrix4x4 viewProj = f.projection * f.view;
    const bool shadowsOn = f.hasSun && f.shadows != LightShadows::None && g.shadowFbo;
    const Matrix4x4 lightViewProj = shadowsOn ? g.ShadowPass(f) : Matrix4x4::identity;
    g.ScenePass(f, targets, viewProj, lightViewProj, shadowsOn);
    if (targets.post) g.PostPass(f, targets);
    g.FinishFrame();
    return g.drawCalls;
}

// Chooses where the scene is drawn: straight into frame without post effects, into scene with
// them, or into sceneMsaa when multisampling. A target that cannot be made ends the frame.
bool GlRenderBackend::Impl::PrepareTargets(const RenderFrame& f, FrameTargets& out) {
    out.w = std::max(1, f.width);
    out.h = std::max(1, f.height);
    out.post = f.colorAdjust || f.bloom || f.antialiasing != AntiAliasing::None;
    out.msaa = f.antialiasing == AntiAliasing::SMAA;
    if (!EnsureTarget(frame, out.w, out.h, true, 0)) return false;
    out.scene = &frame;
    if (out.post) {
        if (!EnsureTarget(scene, out.w, out.h, !out.msaa, 0)) return false;
        out.scene = &scene;
        if (out.msaa) {
            if (!EnsureTarget(sceneMsaa, out.w, out.h, true, 4)) return false;
            out.scene = &sceneMsaa;
        }
    }
    return true;
}

void GlRenderBackend::Impl::FinishFrame() {
    glBindVertexArray(0);
    if (frameNo % 60 == 0) Evict();
    haveFrame = true;
    // A driver error means a wrong picture, not a crash: say so a few times, then stay quiet.
    if (GLenum err = glGetError(); err != GL_NO_ERROR && errorsReported < 5) {
        // One error is taken per frame, and after five warnings errors are still fetched but no
        // longer logged.
        ++errorsReported;
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", err);
        Log::Warning(std::string("Renderer: OpenGL error ") + code + " while drawing a frame");
    }
}

// Can be called again without a new frame; it copies the same image at its own size, unscaled.
void GlRenderBackend::Present() {
    if (!*contextAlive || !impl->haveFrame) return;
    Impl& g = *impl;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.frame.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, g.frame.w, g.frame.h, 0, 0, g.frame.w, g.frame.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    window->SwapBuffers();
}

// On false the outputs are left as they were. Rows come bottom first, as OpenGL stores them.
bool GlRenderBackend::ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!*contextAlive || !impl->haveFrame) return false;
    Impl& g = *impl;
    width = g.frame.w;
    height = g.frame.h;
    // Widened before multiplying so that a large image cannot overflow an int; 800 by 600 takes
    // 1,920,000 bytes.
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.frame.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}
