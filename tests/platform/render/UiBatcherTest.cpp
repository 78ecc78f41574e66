/*
 * Checks that UiBatcher::Merge joins interface draws that share a texture, or a sheet, and a clip,
 * without changing what any pixel receives. Build turns short lists of boxes into a draw list, and
 * Paint plays such a list onto a small grid and logs what lands on each pixel, in order. The main
 * test paints a list, merges it in place, paints it again and compares the logs, along with the
 * number of draws and the layout of the indices. The other one feeds in an index that points past
 * the vertices and expects the list to stay as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/render/UiBatcher.h"

namespace {

constexpr int kGrid = 64;  // the test screen, in pixels

// Used for quads and clips alike, with x0, y0 as the lower corner and x1, y1 as the upper one.
// Paint reads the corners in that order, so a box given the other way round would cover nothing.
struct Box {
    float x0, y0, x1, y1;
};

// One interface command: axis-aligned quads with one texture and clip.
struct Cmd {
    const Texture* texture;
    Box clip;
    std::vector<Box> quads;
};

UiDrawList Build(const std::vector<Cmd>& cmds) {
    UiDrawList list;
    uint32_t colour = 1;  // every quad gets its own colour, so the paint log can tell them apart
    for (const Cmd& c : cmds) {
        UiDrawCommand d;
        d.texture = c.texture;
        d.clipMinX = c.clip.x0, d.clipMinY = c.clip.y0, d.clipMaxX = c.clip.x1, d.clipMaxY = c.clip.y1;
        d.indexOffset = static_cast<uint32_t>(list.indices.size());
        for (const Box& q : c.quads) {
            const uint32_t base = static_cast<uint32_t>(list.vertices.size());
            for (Vector2 p : {Vector2(q.x0, q.y0), Vector2(q.x1, q.y0), Vector2(q.x1, q.y1), Vector2(q.x0, q.y1)})
                list.vertices.push_back({p, Vector2::zero, colour});
            ++colour;
            // Two triangles along the diagonal from corner 0 to corner 2. Paint depends on this
            // order: the first index of the six is one corner and the third is the one opposite.
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + i);
        }
        d.indexCount = static_cast<uint32_t>(list.indices.size()) - d.indexOffset;
        list.commands.push_back(d);
    }
    return list;
}

// What each pixel receives, in order: the sheet and colour of every quad covering its centre inside the clip (the
// colour names the quad). Two lists that paint the same log draw the same picture, whatever the blending.
std::vector<std::vector<std::pair<const void*, uint32_t>>> Paint(const UiDrawList& list,
                                                                 const UiBatcher::SheetOf& sheets) {
    std::vector<std::vector<std::pair<const void*, uint32_t>>> log(kGrid * kGrid);
    for (const UiDrawCommand& c : list.commands)
        for (uint32_t k = c.indexOffset; k + 6 <= c.indexOffset + c.indexCount; k += 6) {
            // Works only while the six indices of a quad stay together and in order, so merging
            // may move whole quads but not split them.
            const UiVertex& a = list.vertices[list.indices[k]];
            const UiVertex& b = list.vertices[list.indices[k + 2]];  // the opposite corner of the quad
            for (int y = 0; y < kGrid; ++y)
                for (int x = 0; x < kGrid; ++x) {
                    // Pixels are tested at their centres. A quad ending at x = 10 last covers the
                    // pixel at 9.5 and one starting there first covers 10.5, so quads that merely
                    // touch share no pixel.
                    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                    const bool inQuad = px >= a.position.x && px < b.position.x && py >= a.position.y && py < b.position.y;
                    const bool inClip = px >= c.clipMinX && px < c.clipMaxX && py >= c.clipMinY && py < c.clipMaxY;
                    // With sheets given, the sheet is logged instead of the texture, so joining
                    // two textures of one sheet does not count as a change.
                    if (inQuad && inClip)
                        log[static_cast<size_t>(y * kGrid + x)].push_back({sheets ? sheets(c.texture) : c.texture, a.color});
                }
        }
    return log;
}

// A small random source that gives the same numbers for the same seed, so a failure can be
// repeated. The state wraps at 32 bits; its upper 24 bits, which a float holds exactly, become a
// value from 0 up to but not including range.
struct Lcg {
    uint32_t state;
    float Next(float range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * range;
    }
};

}  // namespace

TEST(UiBatcher, JoinsDrawsThatShareATextureWithoutChangingThePicture) {
    // b and c have the same colour but are separate textures, and without a sheet they must not be
    // joined.
    const auto a = Texture::Solid(Color::white), b = Texture::Solid(Color::black), c = Texture::Solid(Color::black);
    // A command without a texture, which has to group like any other texture.
    const Texture* font = nullptr;
    const Box all{0, 0, kGrid, kGrid}, top{0, 0, kGrid, 20};
    struct Case {
        const char* name;
        std::vector<Cmd> cmds;
        size_t draws;  // 0: any number fewer than the commands
        UiBatcher::SheetOf sheets = nullptr;
    };
    // In the first case the frames at x 20 and 40 overlap no earlier label, so they can move ahead
    // of the labels and six commands become two. In the second the last quad covers 10 to 30 and
    // the one before it 8 to 16, so it cannot pass and all three draws remain.
    std::vector<Case> cases = {
        {"buttons: frame then label, three times apart",
         {{a.get(), all, {{2, 2, 12, 8}}}, {font, all, {{3, 3, 11, 7}}}, {a.get(), all, {{20, 2, 30, 8}}},
          {font, all, {{21, 3, 29, 7}}}, {a.get(), all, {{40, 2, 50, 8}}}, {font, all, {{41, 3, 49, 7}}}},
         2},
        {"stacked on one spot: nothing moves", {{a.get(), all, {{5, 5, 20, 20}}}, {font, all, {{8, 8, 16, 16}}},
                                                {a.get(), all, {{10, 10, 30, 30}}}},
         3},
        {"an overlap only holds back what it covers",
         {{a.get(), all, {{0, 0, 10, 10}}}, {font, all, {{2, 2, 8, 8}}}, {a.get(), all, {{30, 30, 40, 40}}}},
         2},
        {"edges that touch do not overlap",
         {{a.get(), all, {{0, 0, 10, 10}}}, {font, all, {{10, 0, 20, 10}}}, {a.get(), all, {{20, 0, 30, 10}}}},
         2},
        {"another clip is another draw",
         {{a.get(), all, {{0, 0, 10, 10}}}, {a.get(), top, {{20, 0, 30, 10}}}, {a.get(), all, {{40, 0, 50, 10}}}},
         2},
        {"a clip keeps a big quad from blocking",
         {{a.get(), all, {{0, 30, 10, 40}}}, {font, top, {{0, 0, kGrid, kGrid}}}, {a.get(), all, {{20, 30, 30, 40}}}},
         2},
        {"jumps back over several textures",
         {{a.get(), all, {{0, 0, 8, 8}}}, {b.get(), all, {{10, 0, 18, 8}}}, {c.get(), all, {{20, 0, 28, 8}}},
          {a.get(), all, {{0, 20, 8, 28}}}, {b.get(), all, {{10, 20, 18, 28}}}, {c.get(), all, {{20, 20, 28, 28}}}},
         3},
        {"a later draw over a joined one stays on top",
         {{a.get(), all, {{0, 0, 10, 10}}}, {font, all, {{20, 0, 30, 10}}}, {a.get(), all, {{20, 20, 30, 30}}},
          {font, all, {{22, 22, 28, 28}}}},
         2},
        {"textures packed on one sheet join like one texture",
         {{b.get(), all, {{0, 0, 8, 8}}}, {font, all, {{1, 1, 7, 7}}}, {c.get(), all, {{20, 0, 28, 8}}},
          {font, all, {{21, 1, 27, 7}}}},
         2,
         [&](const Texture* t) -> const void* { return t == c.get() ? b.get() : t; }},
    };
    // Many small quads thrown about: the picture must survive whatever the joins are.
    Lcg rng{12345};
    Case scattered{"scattered", {}, 0, nullptr};
    const Texture* textures[4] = {a.get(), b.get(), c.get(), font};
    for (int i = 0; i < 150; ++i) {
        // A corner is below 58 and a side below 6, so each quad stays inside the 64 pixel screen.
        const float x = rng.Next(kGrid - 6), y = rng.Next(kGrid - 6), w = 1 + rng.Next(5), h = 1 + rng.Next(5);
        const Texture* t = textures[static_cast<int>(rng.Next(4)) % 4];
        const Box clip = rng.Next(1) < 0.2f ? top : all;
        scattered.cmds.push_back({t, clip, {{x, y, x + w, y + h}}});
    }
    cases.push_back(scattered);

    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UiDrawList list = Build(k.cmds);
        // Painted first because Merge changes the list in place.
        const auto before = Paint(list, k.sheets);
        const auto vertices = list.vertices.size();
        UiBatcher::Merge(list, k.sheets);
        // Merging rearranges indices and commands; the vertex count must not change.
        EXPECT_EQ(list.vertices.size(), vertices);
        if (k.draws) EXPECT_EQ(list.commands.size(), k.draws);
        else EXPECT_LT(list.commands.size(), k.cmds.size());
        uint32_t total = 0;
        for (const UiDrawCommand& d : list.commands) {
            EXPECT_EQ(d.indexOffset, total);  // every index belongs to exactly one draw
            total += d.indexCount;
        }
        EXPECT_EQ(total, list.indices.size());
        // The order within each pixel counts, so two overlapping quads that swapped places would
        // fail here even with the same number of draws.
        EXPECT_TRUE(Paint(list, k.sheets) == before);
    }
}

TEST(UiBatcher, LeavesAListWithBrokenIndicesAsItIs) {
    const auto a = Texture::Solid(Color::white);
    const Box all{0, 0, kGrid, kGrid};
    UiDrawList list = Build({{a.get(), all, {{0, 0, 4, 4}}}, {nullptr, all, {{8, 8, 12, 12}}}, {a.get(), all, {{20, 0, 24, 4}}}});
    // Index 7 belongs to the second command, and the three quads have only vertices 0 to 11. With
    // valid indices the first and third command could be joined, since nothing overlaps, so three
    // remaining commands show that the list was left alone.
    list.indices[7] = 999;  // past the vertices
    const UiDrawList copy = list;
    UiBatcher::Merge(list);
    ASSERT_EQ(list.commands.size(), copy.commands.size());
    EXPECT_EQ(list.indices, copy.indices);
}
