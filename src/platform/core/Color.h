// Linear RGBA colour with float channels, named colours and "#RRGGBB[AA]" conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Mathf.h"

// Channels are not limited to 0..1: arithmetic may leave that range, and values are clamped only
// in ToHex.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    // Opaque by default, so Color() equals black and not clear.
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    // Only declared here, since Color is still incomplete inside its own body; the inline
    // constexpr definitions follow the class.
    static const Color white;
    static const Color black;
    static const Color red;
    static const Color green;
    static const Color blue;
    static const Color yellow;
    static const Color cyan;
    static const Color magenta;
    static const Color gray;
    static const Color grey;
    static const Color clear;

    // The weights add up to 1, so white gives 1 and pure green 0.587. Alpha is ignored.
    float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    // Looks at r, g and b only; the result can exceed 1.
    float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

    // Also interpolates alpha, and extrapolates when t is outside 0..1: from 0.2 to 0.6 at t = 1.5
    // gives 0.8.
    static Color LerpUnclamped(const Color& x, const Color& y, float t)
    {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    // Clamps t first, so the same call at t = 1.5 stops at 0.6.
    static Color Lerp(const Color& x, const Color& y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }

    // "#RRGGBB" (opaque) or "#RRGGBBAA", hex digits in either case; anything else gives nullopt.
    static std::optional<Color> FromHex(std::string_view text);
    // "#RRGGBBAA" (or "#RRGGBB" without alpha), channels clamped to 0..1 and rounded to 8 bits.
    std::string ToHex(bool includeAlpha = true) const;

    // The operators treat alpha like the other channels, so adding two opaque colours gives an
    // alpha of 2.
    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    // Multiplies channel by channel, which makes white the neutral element.
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    // Scales alpha too: halving an opaque colour also makes its alpha 0.5.
    constexpr Color operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
    constexpr Color operator/(float f) const { return {r / f, g / f, b / f, a / f}; }
    // Compares floats exactly, so a colour sent through ToHex and FromHex may differ from the
    // original: 0.5 has no exact 8-bit step.
    constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }
};

constexpr Color operator*(float f, const Color& c) { return c * f; }

inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::blue{0.0f, 0.0f, 1.0f, 1.0f};
// Deliberately not pure (1, 1, 0): the slightly warm yellow content colours were picked against.
inline constexpr Color Color::yellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
inline constexpr Color Color::cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1.0f};
// Black with zero alpha, so it compares unequal to black.
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};
