// Checks the runs a mesh's edits name against what really changed, as a GPU copy of the older mesh relies on.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/render/Mesh.h"

inline bool InsideRuns(const std::vector<MeshRange>& runs, size_t i) {
    for (const MeshRange& r : runs)
        if (i >= r.begin && i < r.end) return true;
    return false;
}

// Every vertex (position, normal, uv) and index of `after` that `before` does not hold alike lies in the runs.
inline void ExpectRunsCover(const Mesh& before, const Mesh& after, const MeshChanges& changes) {
    for (size_t i = 0; i < after.vertices.size(); ++i) {
        const bool same = i < before.vertices.size() && i < before.normals.size() && i < before.uv.size() &&
                          after.vertices[i] == before.vertices[i] && after.normals[i] == before.normals[i] &&
                          after.uv[i] == before.uv[i];
        if (!same) {
            EXPECT_TRUE(InsideRuns(changes.vertices, i)) << "vertex " << i << " changed unnamed";
        }
    }
    for (size_t i = 0; i < after.indices.size(); ++i) {
        const bool same = i < before.indices.size() && after.indices[i] == before.indices[i];
        if (!same) {
            EXPECT_TRUE(InsideRuns(changes.indices, i)) << "index " << i << " changed unnamed";
        }
    }
}

inline size_t CoveredByRuns(const std::vector<MeshRange>& runs) {
    size_t n = 0;
    for (const MeshRange& r : runs) n += r.end - r.begin;
    return n;
}
