// The headless renderer: accepts frames and counts what would have been drawn.
#pragma once

#include "platform/render/RenderBackend.h"

class NullRenderBackend final : public RenderBackend {
public:
    NullRenderBackend(int width = 1920, int height = 1080) : w(width), h(height) {}
    bool IsNull() const override { return true; }
    int DrawFrame(const RenderFrame& frame) override;
    int DrawUi(const UiDrawList& list, int, int) override { return static_cast<int>(list.commands.size()); }
    void SetUiFontAtlas(int, int, const std::vector<uint8_t>&) override {}
    void Present() override {}
    bool ReadPixels(int&, int&, std::vector<uint8_t>&) override { return false; }
    int TargetWidth() const override { return w; }
    int TargetHeight() const override { return h; }
    void SetTargetSize(int width, int height) {
        w = width;
        h = height;
    }

private:
    int w, h;
};
