// The triangles a frame draws, in world space, as a sorted list that two ways of drawing the same picture share:
// each triangle starts at its smallest corner (winding kept), corners rounded to a tenth of a millimetre, empty
// triangles left out.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "platform/render/Mesh.h"
#include "platform/render/RenderFrame.h"

namespace drawn {
using Corner = std::tuple<long, long, long>;
using Triangle = std::array<Corner, 3>;

inline Corner Round(const Vector3& v) {
    return {std::lround(v.x * 1e4f), std::lround(v.y * 1e4f), std::lround(v.z * 1e4f)};
}

// Adds the triangles of `mesh`'s indices [begin, end) placed by `model`.
inline void Add(const Mesh& mesh, const Matrix4x4& model, size_t begin, size_t end, std::vector<Triangle>& out) {
    for (size_t t = begin; t + 2 < end && t + 2 < mesh.indices.size(); t += 3) {
        Triangle tri;
        for (int k = 0; k < 3; ++k) tri[k] = Round(model.MultiplyPoint3x4(mesh.vertices[mesh.indices[t + k]]));
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        out.push_back(tri);
    }
}

inline void AddWhole(const Mesh& mesh, const Matrix4x4& model, std::vector<Triangle>& out) {
    Add(mesh, model, 0, mesh.indices.size(), out);
}

// The frame's draws (opaque and transparent) that `keep` accepts.
inline std::vector<Triangle> OfFrame(const RenderFrame& frame, const std::function<bool(const DrawItem&)>& keep) {
    std::vector<Triangle> out;
    for (const auto* list : {&frame.opaque, &frame.transparent})
        for (const DrawItem& item : *list) {
            if (!item.mesh || !keep(item)) continue;
            const Mesh& m = *item.mesh;
            if (item.subMesh < 0) {
                AddWhole(m, item.model, out);
                continue;
            }
            const SubMesh first = m.GetSubMesh(item.subMesh), last = m.GetSubMesh(item.subMesh + item.subMeshSpan - 1);
            Add(m, item.model, first.indexStart, last.indexStart + last.indexCount, out);
        }
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace drawn
