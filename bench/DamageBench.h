// What the destruction benchmarks share: timing helpers, the requests they send and the loop that times each pass.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/physics/Physics.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"

namespace bench {
using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline int Plates(SceneObject* root) {
    int n = 0;
    for (auto* c : root->transform()->Children()) n += c->gameObject()->CompareTag("QuadTreePlate");
    return n;
}

struct Request {
    const char* name;
    int points;
    float voxel, radius;
};

// Sends `r` at `centre`, its points spread over the plane of `u` and `v` as a salvo lands, and times each physics
// step until the iteration has finished (at most 400).
// `start`, when given, gets the time of the request itself (finding the plates, before the first pass).
inline std::vector<double> TimePasses(Engine& engine, const Request& r, const Vector3& centre, const Vector3& u,
                                      const Vector3& v, double* start = nullptr) {
    std::vector<RaycastHit> hits;
    for (int k = 0; k < r.points; ++k) {
        RaycastHit h;
        h.point = centre + u * ((k % 3 - 1) * r.radius * 0.3f) + v * ((k / 3 - 0.5f) * r.radius * 0.3f);
        hits.push_back(h);
    }
    const auto t = Clock::now();
    DestructionManager::instance->DoDamage(hits[0], r.voxel, r.radius, r.points > 1 ? &hits : nullptr, false, false);
    if (start) *start = Ms(Clock::now() - t);
    std::vector<double> passes;
    while (DestructionManager::DestructionThreadBusy && passes.size() < 400) {
        auto t0 = Clock::now();
        engine.StepPhysicsOnly();
        passes.push_back(Ms(Clock::now() - t0));
    }
    return passes;
}
}  // namespace bench
