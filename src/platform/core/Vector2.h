// Two-component float vector for screen, UI and texture coordinates.
#pragma once

#include <cassert>
#include <cmath>

#include "platform/core/Mathf.h"

// Holds two floats and does its arithmetic by value: operators return new vectors, and the
// compound forms assign that result back. Length-based helpers build on sqrMagnitude, taking a
// square root only where a true length is needed, and guard against dividing by a zero length. The
// interpolating, moving and angle functions are static and leave their arguments unchanged.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static const Vector2 zero;
    static const Vector2 one;
    static const Vector2 up;
    static const Vector2 down;
    static const Vector2 left;
    static const Vector2 right;

    // Returns a reference, so v[1] = 3 writes y. The range is checked only by the assert; where
    // asserts are compiled out, every index but 0 means y.
    float& operator[](int i)
    {
        assert(i >= 0 && i < 2);
        return i == 0 ? x : y;
    }
    float operator[](int i) const
    {
        assert(i >= 0 && i < 2);
        return i == 0 ? x : y;
    }

    float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    Vector2 normalized() const
    {
        float mag = magnitude();
        // Vectors of length 1e-5 or less give zero instead of a direction made of rounding noise
        // or a division by zero. (3, 4) has length 5 and gives (0.6, 0.8).
        return mag > 1e-5f ? Vector2(x / mag, y / mag) : Vector2();
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float f) const { return {x * f, y * f}; }
    constexpr Vector2 operator/(float f) const { return {x / f, y / f}; }
    Vector2& operator+=(const Vector2& o) { return *this = *this + o; }
    Vector2& operator-=(const Vector2& o) { return *this = *this - o; }
    Vector2& operator*=(float f) { return *this = *this * f; }
    Vector2& operator/=(float f) { return *this = *this / f; }
    // Exact comparison without tolerance, so results that differ by rounding are unequal, and a
    // vector holding NaN is unequal even to itself.
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

    static float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
    // A t outside [0, 1] extrapolates: from (0, 0) to (10, 0), t = 1.5 gives (15, 0).
    static Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * t; }
    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2 Min(const Vector2& a, const Vector2& b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
    static Vector2 Max(const Vector2& a, const Vector2& b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
    // Rotated 90 degrees counter-clockwise.
    static Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta)
    {
        Vector2 to = target - current;
        float sqrDist = to.sqrMagnitude();
        // The zero test prevents a division by zero below. The sign test is needed because
        // squaring would hide a negative delta, which moves away from the target: from (0, 0)
        // towards (3, 4), a delta of 2 gives (1.2, 1.6) and -5 gives (-3, -4).
        if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta)) return target;
        return current + to / std::sqrt(sqrDist) * maxDistanceDelta;
    }
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength)
    {
        // Comparing squares avoids a root for vectors already short enough. (3, 4) with a limit of
        // 2 has 25 > 4 and becomes (1.2, 1.6).
        return v.sqrMagnitude() > maxLength * maxLength ? v.normalized() * maxLength : v;
    }
    // Unsigned angle in degrees; 0 when either vector is (nearly) zero.
    static float Angle(const Vector2& from, const Vector2& to)
    {
        float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denominator < 1e-15f) return 0.0f;
        // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN; the
        // clamp prevents that.
        return std::acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Positive when turning counter-clockwise from "from" to "to".
    static float SignedAngle(const Vector2& from, const Vector2& to)
    {
        // The sign comes from the 2D cross product: from (1, 0) to (0, 1) it is 1, giving about
        // +90; swapped, it is -1.
        return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
    }
    static bool IsFinite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
};

constexpr Vector2 operator*(float f, const Vector2& v) { return v * f; }
inline bool IsFinite(const Vector2& v) { return Vector2::IsFinite(v); }

// The constants are defined after the struct because a constexpr object needs a complete type.
// Being inline, they can sit in a header included by many source files.
inline constexpr Vector2 Vector2::zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::one{1.0f, 1.0f};
inline constexpr Vector2 Vector2::up{0.0f, 1.0f};
inline constexpr Vector2 Vector2::down{0.0f, -1.0f};
inline constexpr Vector2 Vector2::left{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::right{1.0f, 0.0f};
