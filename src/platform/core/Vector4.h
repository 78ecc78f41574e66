// Four-component float vector, mainly for matrix rows and columns and homogeneous points.
#pragma once

#include <cassert>

#include "platform/core/Vector3.h"

// Holds four floats with named and indexed access, exact comparison and explicit conversions to
// and from Vector3, so that w is never added or lost silently.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The default w of 0 suits a direction; pass 1 for a point that a matrix should translate.
    constexpr explicit Vector4(const Vector3& v, float w_ = 0.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // Drops w without dividing by it.
    constexpr explicit operator Vector3() const { return {x, y, z}; }

    float& operator[](int i)
    {
        assert(i >= 0 && i < 4);
        return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
    }
    float operator[](int i) const
    {
        assert(i >= 0 && i < 4);
        return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
    }

    constexpr bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    constexpr bool operator!=(const Vector4& o) const { return !(*this == o); }
};
