// Axis-aligned bounding box stored as centre and half-size.
#pragma once

#include "platform/core/Vector3.h"

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size

    constexpr Bounds() = default;
    constexpr Bounds(const Vector3& center_, const Vector3& size) : center(center_), extents(size * 0.5f) {}

    Vector3 size() const { return extents * 2.0f; }
    void SetSize(const Vector3& size) { extents = size * 0.5f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(const Vector3& min, const Vector3& max)
    {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }

    void Encapsulate(const Vector3& point) { SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point)); }
    void Encapsulate(const Bounds& other)
    {
        Encapsulate(other.min());
        Encapsulate(other.max());
    }
    // Grows the size by amount along each axis (half of it on each side).
    void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
    void Expand(const Vector3& amount) { extents += amount * 0.5f; }

    // Surface points count as inside.
    bool Contains(const Vector3& point) const;
    bool Intersects(const Bounds& other) const;
    // The point itself when inside, else the nearest point on the surface.
    Vector3 ClosestPoint(const Vector3& point) const { return Vector3::Max(min(), Vector3::Min(max(), point)); }
    float SqrDistance(const Vector3& point) const { return (ClosestPoint(point) - point).sqrMagnitude(); }
    // Distance along the normalised direction to the first hit; 0 when the origin is inside. False on a miss
    // or a zero direction from outside.
    bool IntersectRay(const Vector3& origin, const Vector3& direction, float& distance) const;

    bool operator==(const Bounds& o) const { return center == o.center && extents == o.extents; }
    bool operator!=(const Bounds& o) const { return !(*this == o); }
};
