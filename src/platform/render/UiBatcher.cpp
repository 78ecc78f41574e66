/*
 * Regroups the commands of a draw list so that fewer draws give the same picture. Merge checks
 * each command, works out the area it covers and either adds it to an earlier batch or opens a new
 * one. The index and command lists are then rebuilt batch by batch. The caller's list is replaced
 * only at the very end, so the early returns leave it untouched.
 */
#include "platform/render/UiBatcher.h"

#include <algorithm>
#include <cfloat>

namespace {
struct Area {
    // Starts inside out, so the first point sets all four sides and an area without points
    // overlaps nothing.
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    // Strict comparisons let areas that merely share an edge pass each other.
    bool Overlaps(const Area& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

bool SameClip(const UiDrawCommand& a, const UiDrawCommand& b) {
    return a.clipMinX == b.clipMinX && a.clipMinY == b.clipMinY &&
           a.clipMaxX == b.clipMaxX && a.clipMaxY == b.clipMaxY;
}

// The pixels a command can touch: its triangles' box cut by its clip rectangle.
Area Covered(const UiDrawList& list, const UiDrawCommand& c) {
    Area a;
    for (uint32_t k = c.indexOffset; k < c.indexOffset + c.indexCount; ++k) {
        const Vector2& p = list.vertices[list.indices[k]].position;
        a.x0 = std::min(a.x0, p.x);
        a.y0 = std::min(a.y0, p.y);
        a.x1 = std::max(a.x1, p.x);
        a.y1 = std::max(a.y1, p.y);
    }
    a.x0 = std::max(a.x0, c.clipMinX);
    a.y0 = std::max(a.y0, c.clipMinY);
    a.x1 = std::min(a.x1, c.clipMaxX);
    a.y1 = std::min(a.y1, c.clipMaxY);
    return a;
}

// Areas are kept one per command instead of as one big box, so the gap between two distant
// commands of a batch does not block others.
struct Batch {
    UiDrawCommand state;
    const void* sheet;
    std::vector<size_t> commands;
    std::vector<Area> areas;
};
}  // namespace

void UiBatcher::Merge(UiDrawList& list, const SheetOf& sheetOf) {
    if (list.commands.size() < 2) return;
    std::vector<Batch> batches;
    for (size_t i = 0; i < list.commands.size(); ++i) {
        const UiDrawCommand& c = list.commands[i];
        // A command reaching past the list leaves the whole list as it is.
        bool valid = static_cast<size_t>(c.indexOffset) + c.indexCount <= list.indices.size();
        // Has to run before Covered, which reads indices and vertices without checking them.
        for (uint32_t k = c.indexOffset; valid && k < c.indexOffset + c.indexCount; ++k)
            valid = list.indices[k] < list.vertices.size();
        if (!valid) return;
        const Area area = Covered(list, c);
        const void* sheet = sheetOf ? sheetOf(c.texture) : c.texture;
        // The earliest draw it can reach: joining it may still let later commands of the other draws join theirs
        // (backdrops, then icons, then labels), where the latest one would interleave them again.
        Batch* into = nullptr;
        // Walks from the newest batch back, and an earlier match replaces a later one. With icon,
        // label, icon, the second icon joins the first if it is clear of the label, else it opens
        // a third batch. The match is tested before the overlap because a command may join a batch
        // it overlaps: it is appended and still drawn after it.
        for (size_t b = batches.size(); b-- > 0;) {
            if (batches[b].sheet == sheet && SameClip(batches[b].state, c)) into = &batches[b];
            if (std::any_of(batches[b].areas.begin(), batches[b].areas.end(),
                            [&](const Area& a) { return a.Overlaps(area); }))
                break;
        }
        if (!into) {
            batches.push_back({c, sheet, {}, {}});
            into = &batches.back();
        }
        into->commands.push_back(i);
        into->areas.push_back(area);
    }
    // Nothing joined, so each batch holds one command in the old order and a rebuild would change
    // nothing.
    if (batches.size() == list.commands.size()) return;
    std::vector<uint32_t> indices;
    indices.reserve(list.indices.size());
    std::vector<UiDrawCommand> commands;
    commands.reserve(batches.size());
    for (const Batch& b : batches) {
        UiDrawCommand out = b.state;
        out.indexOffset = static_cast<uint32_t>(indices.size());
        // Commands are appended in their original order, which keeps overlapping ones within a
        // batch stacked correctly.
        for (size_t i : b.commands) {
            const UiDrawCommand& c = list.commands[i];
            indices.insert(indices.end(), list.indices.begin() + c.indexOffset,
                           list.indices.begin() + c.indexOffset + c.indexCount);
        }
        out.indexCount = static_cast<uint32_t>(indices.size()) - out.indexOffset;
        commands.push_back(out);
    }
    list.indices = std::move(indices);
    list.commands = std::move(commands);
}
