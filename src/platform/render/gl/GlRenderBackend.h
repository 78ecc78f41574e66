// The OpenGL 3.3 backend (ES 3.0 feature set): meshes, sky, sun shadows, particles, post effects, interface.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/RenderBackend.h"

class Engine;
class Window;

class GlRenderBackend final : public RenderBackend {
public:
    // Null with `error` set when the engine has no window or its context lacks OpenGL 3.3.
    static std::unique_ptr<GlRenderBackend> Create(Engine& engine, std::string& error);
    ~GlRenderBackend() override;

    bool IsNull() const override { return false; }
    int DrawFrame(const RenderFrame& frame) override;
    int DrawUi(const UiDrawList& list, int width, int height) override;
    void SetUiFontAtlas(int width, int height, const std::vector<uint8_t>& alpha) override;
    void Present() override;
    bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) override;
    int TargetWidth() const override;
    int TargetHeight() const override;

private:
    GlRenderBackend() = default;
    struct Impl;
    std::unique_ptr<Impl> impl;
    Window* window = nullptr;
    std::shared_ptr<const bool> contextAlive;
};
