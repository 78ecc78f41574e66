// Builds one navigation tile on the worker thread: rasterises the job's geometry, carves its obstacles, makes
// the polygons and Detour's tile data with the links that start in the tile.
#pragma once

#include <memory>

#include "platform/navigation/recast/NavBuildData.h"

class RecastTileBuilder {
public:
    // `polys` holds the tile's previous polygons: reused when the job changes only links, replaced otherwise.
    // Never throws; a failed build is logged and gives an empty tile with `failed` set.
    static NavTileResult Build(const NavTileJob& job, std::shared_ptr<NavTilePolys>& polys);

    // Triangles of the job's geometry that can touch the box (world space, three points each) with the walkable
    // flag of each; used by Build and by tests of the geometry collection.
    static void CollectTriangles(const std::vector<NavSourceShape>& sources, const Bounds& box, float walkableSlope,
                                 std::vector<float>& verts, std::vector<unsigned char>& areas);
};
