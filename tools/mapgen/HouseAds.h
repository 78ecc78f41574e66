// The game's own advertising: card pictures promoting its modes and maps, the card lists the house ads
// provider reads, and the desktop icon of an installed game.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "Common.h"
#include "Textures.h"

namespace mapgen {

namespace house {

// A small deterministic generator for scattered debris.
struct Scatter {
    uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    }
};

inline void Sky(Image& m, float r, float g, float b) {
    // Darker at the top: bands are cheap and read as a gradient at card size.
    for (int band = 0; band < 8; ++band) {
        const float k = 0.75f + 0.035f * band;
        m.Rect(m.w / 2.0, (band + 0.5) * m.h / 8.0, m.w + 2, m.h / 8.0 + 1, 0, r * k, g * k, b * k);
    }
}

// A brick wall from x0 to x1, rows of `bh` pixels from y0 down to y1, with a round hole.
inline void BrickWall(Image& m, double x0, double x1, double y0, double y1, double bw, double bh, double holeX, double holeY,
               double holeR, float r, float g, float b) {
    m.Fill([=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }, r * 0.55f, g * 0.55f, b * 0.55f);
    m.Fill(
        [=](double x, double y) {
            if (x < x0 || x > x1 || y < y0 || y > y1) return false;
            const int row = static_cast<int>((y - y0) / bh);
            const double shift = row % 2 ? bw / 2 : 0;
            const double u = std::fmod(x - x0 + shift, bw), v = std::fmod(y - y0, bh);
            const double dx = x - holeX, dy = y - holeY;
            return u > 1.5 && v > 1.5 && dx * dx + dy * dy > holeR * holeR;
        },
        r, g, b);
    // The hole's rim shows the wall's thickness.
    m.Fill([=](double x, double y) {
               const double dx = x - holeX, dy = y - holeY, d2 = dx * dx + dy * dy;
               return d2 <= holeR * holeR && d2 >= (holeR - 3) * (holeR - 3) && x >= x0 && x <= x1 && y >= y0 && y <= y1;
           },
           r * 0.4f, g * 0.4f, b * 0.4f);
}

inline void Debris(Image& m, double cx, double cy, double spread, int count, uint32_t seed, float r, float g, float b) {
    Scatter s{seed};
    for (int i = 0; i < count; ++i) {
        const double a = s.Next() * 6.2831853, d = spread * (0.3 + 0.7 * s.Next()), size = 3 + 5 * s.Next();
        m.Rect(cx + std::cos(a) * d, cy + std::sin(a) * d * 0.7, size, size, s.Next() * 90, r, g, b);
    }
}

// A house front: plaster, a roof, windows and a door.
inline void House(Image& m, double x, double ground, double w, double h, float r, float g, float b) {
    m.Rect(x + w / 2, ground - h / 2, w, h, 0, r, g, b);
    m.Fill([=](double px, double py) {
               const double top = ground - h - h * 0.35;
               return py >= top && py <= ground - h && std::fabs(px - (x + w / 2)) <= (py - top) / (h * 0.35) * (w / 2 + 4);
           },
           0.55f, 0.22f, 0.16f);
    for (int i = 0; i < 2; ++i)
        m.Rect(x + w * (0.28 + 0.44 * i), ground - h * 0.68, w * 0.2, h * 0.2, 0, 0.62f, 0.78f, 0.9f);
    m.Rect(x + w / 2, ground - h * 0.17, w * 0.18, h * 0.34, 0, 0.32f, 0.2f, 0.12f);
}

inline Image Demolition() {
    Image m(256, 128);
    Sky(m, 0.56f, 0.71f, 0.85f);
    m.Rect(128, 120, 258, 18, 0, 0.36f, 0.42f, 0.3f);
    BrickWall(m, 40, 216, 22, 112, 22, 10, 132, 62, 26, 0.72f, 0.3f, 0.22f);
    Debris(m, 132, 62, 58, 26, 7, 0.62f, 0.26f, 0.19f);
    m.Disc(132, 62, 8, 1, 0.86f, 0.45f, 0.9f);  // the blast
    return m;
}

inline Image Siege() {
    Image m(256, 128);
    Sky(m, 0.22f, 0.26f, 0.34f);
    m.Rect(128, 120, 258, 18, 0, 0.3f, 0.3f, 0.28f);
    // The supply crate, planked, in the middle.
    m.Rect(128, 88, 48, 48, 0, 0.55f, 0.38f, 0.2f);
    m.Rect(128, 88, 60, 6, 45, 0.42f, 0.28f, 0.14f);
    m.Rect(128, 88, 60, 6, -45, 0.42f, 0.28f, 0.14f);
    // Walls on both sides, the right one breached.
    BrickWall(m, 8, 56, 40, 112, 16, 8, -100, 0, 1, 0.6f, 0.6f, 0.58f);
    BrickWall(m, 200, 248, 40, 112, 16, 8, 214, 84, 18, 0.6f, 0.6f, 0.58f);
    Debris(m, 214, 84, 30, 14, 19, 0.5f, 0.5f, 0.48f);
    // Operators coming through the breach.
    for (int i = 0; i < 3; ++i) {
        const double x = 178 - i * 16, y = 96 + (i % 2) * 4;
        m.Rect(x, y, 7, 18, 0, 0.82f, 0.22f, 0.18f);
        m.Disc(x, y - 13, 4.5, 0.82f, 0.22f, 0.18f);
    }
    return m;
}

inline Image Town() {
    Image m(256, 128);
    Sky(m, 0.6f, 0.76f, 0.9f);
    m.Rect(128, 122, 258, 14, 0, 0.24f, 0.25f, 0.26f);
    m.Rect(128, 116, 258, 3, 0, 0.9f, 0.88f, 0.78f);
    House(m, 8, 114, 54, 50, 0.9f, 0.82f, 0.7f);
    House(m, 70, 114, 60, 62, 0.62f, 0.72f, 0.84f);
    House(m, 140, 114, 52, 46, 0.93f, 0.93f, 0.9f);
    House(m, 200, 114, 48, 56, 0.78f, 0.4f, 0.3f);
    // The blue house lost a corner.
    m.Disc(118, 70, 16, 0.6f, 0.76f, 0.9f);
    Debris(m, 118, 70, 34, 18, 31, 0.5f, 0.6f, 0.7f);
    return m;
}

inline Image ProvingGround() {
    Image m(256, 128);
    Sky(m, 0.56f, 0.7f, 0.85f);
    m.Rect(128, 120, 258, 18, 0, 0.55f, 0.55f, 0.52f);
    // Five walls of five materials, each with a hole of another size.
    const float colours[5][3] = {{0.72f, 0.3f, 0.22f}, {0.62f, 0.62f, 0.6f}, {0.6f, 0.42f, 0.24f},
                                 {0.7f, 0.86f, 0.95f}, {0.38f, 0.42f, 0.46f}};
    for (int i = 0; i < 5; ++i) {
        const double x0 = 10 + i * 48, holeR = 6 + 3 * i;
        BrickWall(m, x0, x0 + 40, 36, 112, i == 0 ? 14 : 40, i == 0 ? 7 : 76, x0 + 20, 70, holeR, colours[i][0],
                  colours[i][1], colours[i][2]);
    }
    return m;
}

inline Image Banner() {
    Image m(128, 64);
    Sky(m, 0.56f, 0.71f, 0.85f);
    BrickWall(m, 10, 118, 8, 60, 16, 8, 64, 32, 14, 0.72f, 0.3f, 0.22f);
    Debris(m, 64, 32, 30, 12, 3, 0.62f, 0.26f, 0.19f);
    return m;
}

// The desktop icon: a brick wall with a hole blown in it, on a rounded tile.
inline std::string IconSvg() {
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        " <defs><clipPath id=\"tile\"><rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"40\"/></clipPath></defs>\n"
        " <g clip-path=\"url(#tile)\">\n"
        "  <rect x=\"0\" y=\"0\" width=\"256\" height=\"256\" fill=\"#8FB5D9\"/>\n"
        "  <rect x=\"0\" y=\"200\" width=\"256\" height=\"56\" fill=\"#5F8A46\"/>\n";
    for (int row = 0; row < 8; ++row)
        for (int col = -1; col < 6; ++col) {
            const int x = col * 48 + (row % 2 ? 24 : 0) + 12, y = 24 + row * 24;
            const int dx = x + 21 - 128, dy = y + 10 - 112;
            if (dx * dx + dy * dy < 56 * 56) continue;  // the hole
            s += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                 "\" width=\"44\" height=\"20\" fill=\"#B84D38\"/>\n";
        }
    Scatter scatter{11};
    for (int i = 0; i < 10; ++i) {
        const double a = scatter.Next() * 6.2831853, d = 60 + 30 * scatter.Next();
        const int x = static_cast<int>(128 + std::cos(a) * d), y = static_cast<int>(112 + std::sin(a) * d * 0.8);
        s += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"12\" height=\"9\" fill=\"#9E3F2D\" transform=\"rotate(" +
             std::to_string(static_cast<int>(scatter.Next() * 90)) + " " + std::to_string(x + 6) + " " + std::to_string(y + 4) + ")\"/>\n";
    }
    s += "  <circle cx=\"128\" cy=\"112\" r=\"18\" fill=\"#FFE08A\" opacity=\"0.9\"/>\n"
         " </g>\n"
         "</svg>\n";
    return s;
}

}  // namespace house

inline void WriteHouseAds() {
    WriteImage("Textures/Ads/Demolition", house::Demolition());
    WriteImage("Textures/Ads/Siege", house::Siege());
    WriteImage("Textures/Ads/Town", house::Town());
    WriteImage("Textures/Ads/ProvingGround", house::ProvingGround());
    WriteImage("Textures/Ads/Banner", house::Banner());
    // Card texts are written in English; the game shows them through its translation table.
    WriteJson("resources/Ads/Interstitial.json",
              {{"cards",
                {{{"title", "Demolition"}, {"text", "Sandbox with infinite supply"}, {"picture", "Textures/Ads/Demolition"}},
                 {{"title", "Siege"}, {"text", "Defend supply against enemies"}, {"picture", "Textures/Ads/Siege"}},
                 {{"title", "Town"}, {"text", "Bring the whole street down"}, {"picture", "Textures/Ads/Town"}},
                 {{"title", "Proving Ground"}, {"text", "Try every weapon on every wall"}, {"picture", "Textures/Ads/ProvingGround"}}}}});
    WriteJson("resources/Ads/Banner.json",
              {{"cards", {{{"title", "Siege"}, {"text", "Defend supply against enemies"}, {"picture", "Textures/Ads/Banner"}}}}});
    const fs::path icon = Root() / "icons/shatterbox.svg";
    fs::create_directories(icon.parent_path());
    std::ofstream(icon) << house::IconSvg();
}

}  // namespace mapgen
