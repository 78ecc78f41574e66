// Generated images: the weapon icons of the HUD strip and the HUD's round buttons, stick, crosshair and blood overlay.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Common.h"

namespace mapgen {

// RGBA pixels, row 0 at the top.
struct Image {
    int w = 0, h = 0;
    std::vector<float> px;  // straight alpha, 0..1
    Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height * 4), 0.0f) {}

    // Paints where `inside(x, y)` holds (pixel units, y down), 4x4 supersampled so edges stay smooth at phone size.
    void Fill(const std::function<bool(double, double)>& inside, float r, float g, float b, float a = 1) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
                if (!hits) continue;
                float cover = a * static_cast<float>(hits) / 16.0f;
                float* p = &px[static_cast<size_t>((y * w + x) * 4)];
                float outA = cover + p[3] * (1 - cover);
                for (int c = 0; c < 3; ++c) {
                    float src = c == 0 ? r : (c == 1 ? g : b);
                    p[c] = outA > 0 ? (src * cover + p[c] * p[3] * (1 - cover)) / outA : 0;
                }
                p[3] = outA;
            }
    }
    // A rectangle centred at (cx, cy), turned by `deg` degrees (clockwise on screen).
    void Rect(double cx, double cy, double rw, double rh, double deg, float r = 1, float g = 1, float b = 1, float a = 1) {
        const double rad = deg * 3.14159265358979 / 180, c = std::cos(rad), s = std::sin(rad);
        Fill([=](double x, double y) {
                 double dx = x - cx, dy = y - cy;
                 double u = dx * c + dy * s, v = -dx * s + dy * c;
                 return std::fabs(u) <= rw / 2 && std::fabs(v) <= rh / 2;
             },
             r, g, b, a);
    }
    void Disc(double cx, double cy, double radius, float r = 1, float g = 1, float b = 1, float a = 1) {
        Fill([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; }, r, g, b, a);
    }
    void Ring(double cx, double cy, double outer, double inner, float a = 1) {
        Fill([=](double x, double y) {
                 double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                 return d2 <= outer * outer && d2 >= inner * inner;
             },
             1, 1, 1, a);
    }
};

// Uncompressed 32-bit TGA, top-left origin: the texture loader reads it without any codec of ours.
inline std::vector<uint8_t> EncodeTga(const Image& img) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = static_cast<uint8_t>(img.w & 0xFF);
    out[13] = static_cast<uint8_t>(img.w >> 8);
    out[14] = static_cast<uint8_t>(img.h & 0xFF);
    out[15] = static_cast<uint8_t>(img.h >> 8);
    out[16] = 32;
    out[17] = 0x28;
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (size_t i = 0; i < img.px.size(); i += 4) {
        out.push_back(byte(img.px[i + 2]));
        out.push_back(byte(img.px[i + 1]));
        out.push_back(byte(img.px[i]));
        out.push_back(byte(img.px[i + 3]));
    }
    return out;
}

inline void WriteImage(const std::string& path, const Image& img) { WriteBytes(path + ".tga", EncodeTga(img)); }

// Side views pointing right, white on transparent so the HUD can tint and fade them.
inline Image WeaponIcon(const std::string& weapon) {
    Image m(128, 64);
    if (weapon == "Pistol") {
        m.Rect(70, 22, 62, 12, 0);         // slide
        m.Rect(66, 31, 52, 8, 0);          // frame
        m.Rect(52, 45, 14, 28, 14);        // grip
        m.Rect(72, 38, 10, 5, 0);          // trigger guard
    } else if (weapon == "Rifle") {
        m.Rect(58, 26, 50, 14, 0);         // receiver
        m.Rect(98, 25, 36, 8, 0);          // handguard
        m.Rect(121, 24, 12, 3, 0);         // barrel
        m.Rect(20, 30, 30, 12, -6);        // stock
        m.Rect(62, 42, 10, 22, -12);       // magazine
        m.Rect(44, 40, 8, 14, 14);         // grip
        m.Rect(60, 16, 18, 5, 0);          // sight rail
    } else if (weapon == "Shotgun") {
        m.Rect(76, 24, 96, 6, 0);          // barrel
        m.Rect(84, 32, 28, 8, 0);          // pump
        m.Rect(38, 28, 28, 14, 0);         // receiver
        m.Rect(14, 34, 26, 14, -12);       // stock
        m.Rect(40, 40, 8, 12, 14);         // grip
    } else if (weapon == "SledgeHammer") {
        m.Rect(56, 34, 96, 7, -10);        // handle
        m.Rect(106, 24, 20, 40, -10);      // head
    } else if (weapon == "BuildingHammer") {
        m.Rect(50, 38, 70, 7, -8);         // handle
        m.Rect(88, 30, 12, 26, -8);        // head
        m.Rect(98, 22, 18, 6, 20);         // claw
        m.Rect(22, 20, 20, 20, 0, 1, 1, 1, 0.8f);  // a block, what it builds
    }
    return m;
}

inline void WriteTextures() {
    for (const char* w : {"Pistol", "Rifle", "Shotgun", "SledgeHammer", "BuildingHammer"})
        WriteImage(std::string("Textures/Hud/") + w, WeaponIcon(w));

    Image circle(128, 128);
    circle.Disc(64, 64, 62);
    WriteImage("Textures/Hud/Circle", circle);

    Image ring(128, 128);
    ring.Ring(64, 64, 62, 54);
    ring.Disc(64, 64, 54, 1, 1, 1, 0.25f);
    WriteImage("Textures/Hud/Ring", ring);

    Image cross(32, 32);
    cross.Rect(16, 7, 2, 8, 0);
    cross.Rect(16, 25, 2, 8, 0);
    cross.Rect(7, 16, 8, 2, 0);
    cross.Rect(25, 16, 8, 2, 0);
    cross.Disc(16, 16, 1.2);
    WriteImage("Textures/Hud/Crosshair", cross);

    // Red towards the edges, clear in the middle: drawn at the alpha that lost health gives it.
    Image blood(128, 72);
    for (int y = 0; y < blood.h; ++y)
        for (int x = 0; x < blood.w; ++x) {
            double u = (x + 0.5) / blood.w * 2 - 1, v = (y + 0.5) / blood.h * 2 - 1;
            double d = std::sqrt(u * u * 0.8 + v * v);
            float a = static_cast<float>(std::clamp((d - 0.55) / 0.6, 0.0, 1.0));
            float* p = &blood.px[static_cast<size_t>((y * blood.w + x) * 4)];
            p[0] = 0.55f;
            p[1] = 0.02f;
            p[2] = 0.02f;
            p[3] = a * a * (3 - 2 * a) * 0.9f;
        }
    WriteImage("Textures/Hud/BloodScreen", blood);
}

}  // namespace mapgen
