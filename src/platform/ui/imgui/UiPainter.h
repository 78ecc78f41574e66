// Draws UI rectangles, images and text into Dear ImGui draw lists and hands them over as plain draw data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Rect.h"
#include "platform/render/RenderFrame.h"

class Texture;

class UiPainter {
public:
    // Builds the font atlas (Latin, Cyrillic, common Chinese); null with `error` set when the font cannot be read.
    static std::unique_ptr<UiPainter> Create(const std::string& fontPath, std::string& error);
    ~UiPainter();

    void FontAtlas(int& width, int& height, std::vector<uint8_t>& alpha) const;

    // Rectangles below are in pixels from the top left; colours are RGBA8 with red in the low byte.
    void Begin(int width, int height);
    void PushClip(const Rect& r);
    void PopClip();
    // fillMethod: 0 horizontal, 1 vertical, 2 radial; see Image for origins.
    void Image(const Rect& r, uint32_t color, const Texture* sprite, bool filled, int fillMethod, float fill,
               int fillOrigin, bool clockwise);
    // alignment: TextAnchor order (upper, middle, lower rows of left, centre, right).
    void Text(const std::string& utf8, const Rect& r, float sizePx, uint32_t color, int alignment, bool wrap);
    float LineHeight(float sizePx) const;
    // The width of `utf8` set on one line, in the unit of `sizePx` (what a label needs not to wrap).
    float TextWidth(const std::string& utf8, float sizePx) const;
    void End(UiDrawList& out);

private:
    UiPainter() = default;
    void NextWidget();
    struct Impl;
    std::unique_ptr<Impl> impl;
};
