// Joins the faces of a structure's combined mesh that lie in one plane and meet edge to edge into larger
// rectangles, so a wall of many plates draws each of its sides as a few quads instead of one per plate.
#pragma once

#include <cstddef>

class Mesh;

struct CoplanarFaceMergeStats {
    size_t quadsIn = 0;
    size_t quadsOut = 0;
    size_t passedThrough = 0;  // quads that were not plain rectangles, copied as they were
};

// `in` must be written as the plate writer writes it: one sub-mesh, four vertices per face in a row and six
// indices per face over them, normals per vertex, no colours or bones. Every rectangle of `out` is the exact union
// of rectangles of `in` that share its plane, its side directions and its facing; corners keep the input's
// vertex positions. Faces that are not rectangles go through unchanged. False, leaving `out` untouched, when `in`
// is not laid out that way.
bool MergeCoplanarFaces(const Mesh& in, Mesh& out, CoplanarFaceMergeStats* stats = nullptr);
