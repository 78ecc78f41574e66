// Plate lists built in code for the rebuild tests: walls, splits as damage makes them, and the reference mesh of
// boxes combined the general way.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/Mesh.h"
#include "structures/BoxFaceVariants.h"
#include "structures/PlateFaceCulling.h"

namespace platetest {
using Poses = std::vector<PlatePose>;

inline PlatePose Plate(Vector3 position, Vector3 scale, Quaternion rotation = Quaternion::identity) {
    return {position, rotation, scale};
}

// A wall of n x n plates of `size`, thickness along x.
inline Poses Wall(int n, float size, float thickness = 0.2f) {
    Poses p;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            p.push_back(Plate(Vector3(0, (j + 0.5f) * size, (i + 0.5f) * size), Vector3(thickness, size, size)));
    return p;
}

// Replaces plate k by its four quarters appended at the end, as a split does (thickness kept).
inline void Split(Poses& p, size_t k) {
    PlatePose parent = p[k];
    p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
    const Vector3 s = parent.scale;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            Vector3 offset(0, (a - 0.5f) * s.y * 0.5f, (b - 0.5f) * s.z * 0.5f);
            p.push_back(Plate(parent.position + parent.rotation * offset, Vector3(s.x, s.y * 0.5f, s.z * 0.5f),
                              parent.rotation));
        }
}

// The edits a structure's plate list goes through: a hit splits plates and removes pieces; content may hold two
// plates in one place, and code may reorder children (taken as the rest gone and new again).
enum class Edit { Split, Remove, Duplicate, Reorder };

inline void Apply(Poses& p, size_t k, Edit e) {
    switch (e) {
        case Edit::Split: Split(p, k); break;
        case Edit::Remove: p.erase(p.begin() + static_cast<std::ptrdiff_t>(k)); break;
        case Edit::Duplicate: p.push_back(p[k]); break;
        case Edit::Reorder: {
            PlatePose moved = p[k];
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
            p.insert(p.begin() + static_cast<std::ptrdiff_t>(k / 2), moved);
            break;
        }
    }
}

// The plates' unit boxes combined the general way, each without the faces in its mask when masks are given.
inline std::shared_ptr<Mesh> Combined(const Poses& poses, const std::vector<uint8_t>* masks) {
    thread_local BoxFaceVariants variants;
    auto box = Mesh::CreateBox();
    std::vector<CombineInstance> parts;
    for (size_t i = 0; i < poses.size(); ++i)
        parts.push_back({masks ? variants.Get(box, (*masks)[i]) : box,
                         Matrix4x4::TRS(poses[i].position, poses[i].rotation, poses[i].scale), -1});
    auto m = std::make_shared<Mesh>();
    std::string error;
    EXPECT_TRUE(m->CombineMeshes(parts, true, true, error)) << error;
    return m;
}
// Distance to the nearest triangle along the ray, either side facing.
inline std::optional<float> FirstHit(const Mesh& m, const Vector3& o, const Vector3& d) {
    std::optional<float> best;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vector3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
        const Vector3 e1 = b - a, e2 = c - a, p = Vector3::Cross(d, e2);
        const float det = Vector3::Dot(e1, p);
        if (std::fabs(det) < 1e-9f) continue;
        const Vector3 s = o - a;
        const float u = Vector3::Dot(s, p) / det;
        if (u < 0 || u > 1) continue;
        const Vector3 q = Vector3::Cross(s, e1);
        const float v = Vector3::Dot(d, q) / det;
        if (v < 0 || u + v > 1) continue;
        const float dist = Vector3::Dot(e2, q) / det;
        if (dist > 0 && (!best || dist < *best)) best = dist;
    }
    return best;
}
}  // namespace platetest
