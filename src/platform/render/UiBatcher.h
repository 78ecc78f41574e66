// Reorders an interface draw list into fewer draws: commands on one texture sheet and clip join when nothing between them overlaps.
#pragma once

#include <functional>

#include "platform/render/RenderFrame.h"

class UiBatcher {
public:
    // Which textures can be drawn in one call (a backend packs them together); by default each texture alone.
    using SheetOf = std::function<const void*(const Texture*)>;

    // Each command is moved back into the earliest draw with the same sheet and clip rectangle that it can reach
    // without jumping over a draw that meets the area it covers: the picture stays the same, pixel for
    // pixel, with fewer texture switches. A joined draw keeps the texture of its first command. Vertices are
    // left as they are; indices are regrouped by draw. A list with indices out of range is left alone.
    static void Merge(UiDrawList& list, const SheetOf& sheetOf = nullptr);
};
