// Three-component float vector in world space: left-handed, x right, y up, z forward.
#pragma once

#include <cassert>
#include <cmath>

#include "platform/core/Mathf.h"
#include "platform/core/Vector2.h"

// A plain value type whose operations build on a few primitives: squared length feeds magnitude
// and normalisation, Dot and Cross feed projection and angles, and the operators carry the rest.
// Only the compound assignments, Normalize and the mutable index change an object; other
// operations return a new vector. Near-zero lengths are handled where a direction is needed, by
// returning a zero vector or a zero angle, so callers get a finite result rather than a division
// by zero.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vector3(const Vector2& v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}
    constexpr explicit operator Vector2() const { return {x, y}; }

    static const Vector3 zero;
    static const Vector3 one;
    static const Vector3 up;
    static const Vector3 down;
    static const Vector3 left;
    static const Vector3 right;
    static const Vector3 forward;
    static const Vector3 back;

    float& operator[](int i)
    {
        // The assert vanishes when NDEBUG is defined, and then an index other than 0 or 1 reaches
        // z.
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }
    float operator[](int i) const
    {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }

    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    Vector3 normalized() const
    {
        float mag = magnitude();
        // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). At 1e-5 or shorter the result is the
        // zero vector, so callers cannot assume unit length.
        return mag > 1e-5f ? Vector3(x / mag, y / mag, z / mag) : Vector3();
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(float f) const { return {x * f, y * f, z * f}; }
    constexpr Vector3 operator/(float f) const { return {x / f, y / f, z / f}; }
    Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    Vector3& operator*=(float f) { return *this = *this * f; }
    Vector3& operator/=(float f) { return *this = *this / f; }
    // Exact comparison without tolerance: results of different calculations may differ in the last
    // bit, and a NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }

    static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Cross(right, up) == forward in this left-handed space.
    static Vector3 Cross(const Vector3& a, const Vector3& b)
    {
        // For right and up only a.x * b.y survives, giving (0, 0, 1). Swapping the arguments
        // negates the result.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    // t is not limited: from 0 to 10, t = 1.5 gives 15.
    static Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
    static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta)
    {
        Vector3 to = target - current;
        float sqrDist = to.sqrMagnitude();
        // The sign is tested separately because squaring would hide it: a negative delta moves
        // away from the target. From 0 towards 10, a delta of 3 gives 3, while 12 passes the test
        // (100 <= 144) and lands on the target without overshooting. Equal points return here,
        // before the division by distance.
        if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta)) return target;
        return current + to / std::sqrt(sqrDist) * maxDistanceDelta;
    }
    static Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Min(const Vector3& a, const Vector3& b)
    {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static Vector3 Max(const Vector3& a, const Vector3& b)
    {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static Vector3 Project(const Vector3& v, const Vector3& onNormal)
    {
        float sqrMag = Dot(onNormal, onNormal);
        if (sqrMag < 1e-15f) return {};
        // Dividing by the squared length lets onNormal have any length: (3, 4, 0) onto (2, 0, 0)
        // is 6 / 4 = 1.5 times the normal, or (3, 0, 0).
        return onNormal * (Dot(v, onNormal) / sqrMag);
    }
    // With a near-zero normal, Project gives zero and v comes back unchanged.
    static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) { return v - Project(v, planeNormal); }
    // Unsigned angle in degrees; 0 when either vector is (nearly) zero.
    static float Angle(const Vector3& from, const Vector3& to)
    {
        float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denominator < 1e-15f) return 0.0f;
        // Rounding can push the cosine just past 1, where acos would return NaN, hence the clamp.
        return std::acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Angle from "from" to "to", signed by the left-hand rule about axis: SignedAngle(forward, right, up) == +90.
    static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis)
    {
        return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
    }
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength)
    {
        // Comparing squares spares vectors within the limit a square root. (3, 4, 0) limited to 2
        // becomes (1.2, 1.6, 0).
        return v.sqrMagnitude() > maxLength * maxLength ? v.normalized() * maxLength : v;
    }
    static Vector3 Reflect(const Vector3& inDirection, const Vector3& inNormal)
    {
        // inNormal must have unit length, or the reflection is scaled wrongly. (1, -1, 0) off (0,
        // 1, 0) gives (1, 1, 0).
        return inDirection - inNormal * (2.0f * Dot(inNormal, inDirection));
    }
    static bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
};

constexpr Vector3 operator*(float f, const Vector3& v) { return v * f; }
inline bool IsFinite(const Vector3& v) { return Vector3::IsFinite(v); }

// Defined after the struct because the type is incomplete inside its own body; inline lets many
// translation units include them.
inline constexpr Vector3 Vector3::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::down{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::left{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::right{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::back{0.0f, 0.0f, -1.0f};
