// Plain data that crosses from the main thread to the tile worker and back: snapshots of geometry, obstacles
// and links for one tile, and the built tile. Nothing here points into the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Bounds.h"
#include "platform/core/Matrix4x4.h"
#include "platform/core/Vector3.h"

class CollisionMesh;

struct NavBuildConfig {
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    float agentRadius = 0.35f;
    float agentHeight = 1.8f;
    float agentClimb = 0.4f;
    float agentSlope = 45;
    int tileSize = 64;  // cells

    float TileWorldSize() const { return tileSize * cellSize; }
    int BorderCells() const;
    bool operator==(const NavBuildConfig&) const = default;
};

// One collider as the worker sees it: its world matrix and either a box or the shared, unchanging mesh it had.
struct NavSourceShape {
    enum class Kind { Box, Mesh } kind = Kind::Box;
    Matrix4x4 toWorld;
    Vector3 center;       // Box: in the collider's space, before scale
    Vector3 halfExtents;  // Box
    std::shared_ptr<const CollisionMesh> mesh;  // Mesh: box parts or triangles, in the collider's space
    Bounds worldBounds;
};

struct NavObstacleShape {
    Vector3 corners[8];  // world space
    Bounds worldBounds;
};

struct NavLinkShape {
    Vector3 start, end;  // world space
    float radius = 0.35f;
    bool bidirectional = true;
    unsigned char area = 1;
    unsigned int userId = 0;  // the link's id in the service
};

// The polygons of one built tile, kept by the worker so that a change of links rebuilds only the tile's data.
struct NavTilePolys {
    std::vector<unsigned short> verts, polys, flags;
    std::vector<unsigned char> areas;
    int nverts = 0, npolys = 0, nvp = 6;
    std::vector<unsigned int> detailMeshes;
    std::vector<float> detailVerts;
    std::vector<unsigned char> detailTris;
    int ndetailVerts = 0, ndetailTris = 0;
    float bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};
};

struct NavTileJob {
    int tx = 0, ty = 0;
    uint64_t batch = 0;
    bool geometry = true;  // false: keep the tile's polygons, only put in the new links
    NavBuildConfig config;
    std::shared_ptr<const std::vector<NavSourceShape>> sources;
    std::shared_ptr<const std::vector<NavObstacleShape>> obstacles;
    std::vector<NavLinkShape> links;  // those starting in this tile
};

struct NavTileResult {
    int tx = 0, ty = 0;
    uint64_t batch = 0;
    unsigned char* data = nullptr;  // dtAlloc'ed tile data, null for an empty tile; owned until added
    int size = 0;
    double ms = 0;  // worker time
    bool failed = false;
    std::string warning;  // logged on the main thread
};

// World bounds of tile (tx, ty) in xz; y spans everything.
Bounds NavTileBounds(const NavBuildConfig& c, int tx, int ty);
