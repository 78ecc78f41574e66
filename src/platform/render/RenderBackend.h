// What a renderer backend does with a built frame: the OpenGL one draws it, the null one only counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/RenderFrame.h"

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual bool IsNull() const = 0;
    // Draws the scene and its post effects into the frame image; returns the draw calls issued.
    virtual int DrawFrame(const RenderFrame& frame) = 0;
    // Draws the interface over the frame image; returns the draw calls issued.
    virtual int DrawUi(const UiDrawList& list, int width, int height) = 0;
    // The font atlas for UI commands without a texture: alpha coverage, one byte per pixel.
    virtual void SetUiFontAtlas(int width, int height, const std::vector<uint8_t>& alpha) = 0;
    // Shows the frame image in the window.
    virtual void Present() = 0;
    // The last frame image, RGBA8, bottom row first; false when there is none.
    virtual bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) = 0;
    // Drawable size of the target in pixels.
    virtual int TargetWidth() const = 0;
    virtual int TargetHeight() const = 0;
};
