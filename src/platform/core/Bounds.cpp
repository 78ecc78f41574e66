/*
 * Tests boxes against points, boxes and rays using their min and max corners. Comparisons are
 * inclusive, so touching counts.
 */
#include "platform/core/Bounds.h"

#include <utility>

bool Bounds::Contains(const Vector3& point) const {
    Vector3 lo = min(), hi = max();
    return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y && point.z >= lo.z && point.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& other) const {
    Vector3 lo = min(), hi = max(), olo = other.min(), ohi = other.max();
    return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z && hi.z >= olo.z;
}

// Narrows the range [tNear, tFar] axis by axis. For a box from -1 to 1 on each axis and a ray from
// (-5, 0, 0) along +x, the x planes give 4 and 6, y and z are parallel and pass, and distance
// becomes 4.
bool Bounds::IntersectRay(const Vector3& origin, const Vector3& direction, float& distance) const {
    distance = 0.0f;
    if (Contains(origin)) return true;
    Vector3 dir = direction.normalized();
    if (dir == Vector3::zero) return false;
    Vector3 lo = min(), hi = max();
    float tNear = -Mathf::Infinity, tFar = Mathf::Infinity;
    for (int axis = 0; axis < 3; ++axis) {
        float o = origin[axis], d = dir[axis];
        if (Mathf::Abs(d) < 1e-12f) {
            // Parallel to this slab: a miss unless the origin lies between its planes.
            if (o < lo[axis] || o > hi[axis]) return false;
            continue;
        }
        float t1 = (lo[axis] - o) / d;
        float t2 = (hi[axis] - o) / d;
        // A negative direction reaches the high plane first.
        if (t1 > t2) std::swap(t1, t2);
        tNear = Mathf::Max(tNear, t1);
        tFar = Mathf::Min(tFar, t2);
        // Stops when the axis ranges don't overlap or the box lies behind the origin.
        if (tNear > tFar || tFar < 0.0f) return false;
    }
    distance = Mathf::Max(tNear, 0.0f);
    return true;
}
