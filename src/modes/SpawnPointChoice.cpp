/*
 * Picks a free spawn point by trying them in order from the caller's slot, and searches around the
 * least crowded one when all are taken.
 */
#include "modes/SpawnPointChoice.h"

#include <cmath>
#include <limits>

namespace {
float Nearest(const Vector3& p, const std::vector<Vector3>& occupied) {
    // With nobody standing anywhere the result stays infinite, so the first point tried is free.
    float best = std::numeric_limits<float>::infinity();
    for (const Vector3& o : occupied) {
        // Distance on the ground: a player standing above a point still blocks it.
        float dx = p.x - o.x, dz = p.z - o.z;
        best = std::min(best, std::sqrt(dx * dx + dz * dz));
    }
    return best;
}
}  // namespace

Vector3 SpawnPointChoice::Choose(const std::vector<Vector3>& points, const std::vector<Vector3>& occupied, size_t slot) {
    if (points.empty()) return Vector3{};
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        // The modulo wraps the search: slot 5 with 3 points tries 2, 0, 1.
        const Vector3& p = points[(slot + i) % n];
        if (Nearest(p, occupied) >= kClearance) return p;
    }
    size_t farthest = slot % n;
    for (size_t i = 0; i < n; ++i)
        if (Nearest(points[i], occupied) > Nearest(points[farthest], occupied)) farthest = i;
    const Vector3 base = points[farthest];
    // Rings of eight places around it, each ring one clearance further out.
    for (int ring = 1; ring <= 4; ++ring)
        for (int k = 0; k < 8; ++k) {
            // The factor is an eighth of a turn in radians, and slot shifts the first direction
            // tried; the rings lie at 1.5, 3, 4.5 and 6 metres.
            float angle = static_cast<float>(k + slot) * 0.785398f;
            Vector3 p(base.x + std::cos(angle) * kClearance * static_cast<float>(ring), base.y,
                      base.z + std::sin(angle) * kClearance * static_cast<float>(ring));
            if (Nearest(p, occupied) >= kClearance) return p;
        }
    return base;
}
