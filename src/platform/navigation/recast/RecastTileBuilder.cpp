/*
 * Turns one tile job into Detour tile data in two stages. CollectTriangles gathers the world-space
 * triangles near the tile, and BuildPolys voxelises them, cuts out obstacles, erodes by the agent
 * radius and extracts polygons into a NavTilePolys. MakeTileData then joins those polygons with
 * the job's links in the block that Detour loads. The caller keeps the polygons between jobs, so a
 * job that changes only links can run the second stage alone. When a stage fails, the result
 * carries a warning and no tile data.
 */
#include "platform/navigation/recast/RecastTileBuilder.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <string>

#include "platform/physics/CollisionMesh.h"

namespace {

// Set on walkable polygons and on links. A polygon whose flags stay 0 passes no standard
// dtQueryFilter, because the filter needs at least one included flag bit.
constexpr unsigned short kWalkFlag = 1;

// Frees Recast's build stages however the build ends.
struct Stages {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~Stages() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// Appends nine floats and one area, with no index list, so verts.size() stays 9 * areas.size().
// Triangles that are too steep are kept with the null area, because they still block the way and
// limit headroom once rasterised.
void PushTriangle(const Vector3& a, const Vector3& b, const Vector3& c, bool walkable, std::vector<float>& verts,
                  std::vector<unsigned char>& areas) {
    for (const Vector3* p : {&a, &b, &c}) {
        verts.push_back(p->x);
        verts.push_back(p->y);
        verts.push_back(p->z);
    }
    areas.push_back(walkable ? RC_WALKABLE_AREA : RC_NULL_AREA);
}

// The six faces of a box given by its eight corners (bit 0: +x, bit 1: +y, bit 2: +z); a face is walkable when
// its outward normal is within the slope of straight up.
void PushBox(const Vector3 c[8], float cosSlope, std::vector<float>& verts, std::vector<unsigned char>& areas) {
    // The corners go round each face in order, so triangles 0-1-2 and 0-2-3 of a row cover it
    // without overlap.
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    Vector3 centre = (c[0] + c[7]) * 0.5f;
    for (const auto& f : faces) {
        Vector3 n = Vector3::Cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]);
        Vector3 faceCentre = (c[f[0]] + c[f[2]]) * 0.5f;
        // The rows do not share one winding, and a mirroring transform would reverse it anyway, so
        // the normal is turned to point away from the centre. For the top face of an upright box,
        // row {2, 3, 7, 6}, the cross product points down and is flipped here.
        if (Vector3::Dot(n, faceCentre - centre) < 0) n = -n;
        float len = n.magnitude();
        bool walkable = len > 1e-12f && n.y / len >= cosSlope;
        PushTriangle(c[f[0]], c[f[1]], c[f[2]], walkable, verts, areas);
        PushTriangle(c[f[0]], c[f[2]], c[f[3]], walkable, verts, areas);
    }
}

// The rotation turns the corner about the box's own centre, before the centre is added and the
// matrix applied. Corner 5 (binary 101) is +x, -y, +z, the numbering that PushBox relies on.
void BoxCorners(const Matrix4x4& m, const Vector3& centre, const Vector3& h, const Quaternion* rotation,
                Vector3 out[8]) {
    for (int i = 0; i < 8; ++i) {
        Vector3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        if (rotation) local = *rotation * local;
        out[i] = m.MultiplyPoint3x4(centre + local);
    }
}

// Compares the axis-aligned bounds of the corners, so a rotated box may be accepted though it only
// comes near. That costs a few extra triangles but never loses one that touches.
bool CornersTouch(const Vector3 c[8], const Bounds& box) {
    Vector3 lo = c[0], hi = c[0];
    for (int i = 1; i < 8; ++i) {
        lo = Vector3::Min(lo, c[i]);
        hi = Vector3::Max(hi, c[i]);
    }
    Vector3 bl = box.min(), bh = box.max();
    return lo.x <= bh.x && hi.x >= bl.x && lo.y <= bh.y && hi.y >= bl.y && lo.z <= bh.z && hi.z >= bl.z;
}

// Convex hull of points in the xz plane (monotone chain); y of the output is unused.
int HullXZ(const Vector3* pts, int n, float* out) {
    std::vector<Vector3> p(pts, pts + n);
    std::sort(p.begin(), p.end(), [](const Vector3& a, const Vector3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    // Positive for a left turn in (x, z). The loops below pop on zero as well, which drops
    // collinear and coincident points: the eight corners of an upright box give a hull of four.
    auto cross = [](const Vector3& o, const Vector3& a, const Vector3& b) {
        return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
    };
    std::vector<Vector3> h(2 * p.size());
    int k = 0;
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The second pass walks back for the other side of the hull. The limit t stops it from popping
    // points that the first pass settled.
    for (int i = n - 2, t = k + 1; i >= 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The walk ends on its starting point, so the last entry is a duplicate and is left out.
    // Points that all lie on one line give fewer than three, which the caller must check.
    int m = std::max(0, k - 1);
    for (int i = 0; i < m; ++i) {
        out[i * 3] = h[i].x;
        out[i * 3 + 1] = 0;
        out[i * 3 + 2] = h[i].z;
    }
    return m;
}

template <class T>
void CopyArray(std::vector<T>& dst, const T* src, size_t n) {
    dst.assign(src, src + n);
}

bool MakeTileData(const NavTileJob& job, const NavTilePolys& p, NavTileResult& out) {
    // Links are dropped too in this case: without polygons there is nothing for them to attach to.
    if (p.npolys == 0) return true;  // an empty tile: no data
    const NavBuildConfig& c = job.config;
    std::vector<float> conVerts, conRad;
    std::vector<unsigned short> conFlags;
    std::vector<unsigned char> conAreas, conDir;
    std::vector<unsigned int> conIds;
    for (const NavLinkShape& l : job.links) {
        // Detour expects six floats per link, start then end, while the other link arrays hold one
        // entry each in the same order.
        for (const Vector3& v : {l.start, l.end}) {
            conVerts.push_back(v.x);
            conVerts.push_back(v.y);
            conVerts.push_back(v.z);
        }
        conRad.push_back(l.radius);
        conFlags.push_back(kWalkFlag);
        conAreas.push_back(l.area);
        conDir.push_back(l.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
        conIds.push_back(l.userId);
    }
    dtNavMeshCreateParams params;
    // Zeroing matters because only some of the fields are set below.
    std::memset(&params, 0, sizeof(params));
    params.verts = p.verts.data();
    params.vertCount = p.nverts;
    params.polys = p.polys.data();
    params.polyAreas = p.areas.data();
    params.polyFlags = p.flags.data();
    params.polyCount = p.npolys;
    params.nvp = p.nvp;
    params.detailMeshes = p.detailMeshes.data();
    params.detailVerts = p.detailVerts.data();
    params.detailVertsCount = p.ndetailVerts;
    params.detailTris = p.detailTris.data();
    params.detailTriCount = p.ndetailTris;
    params.offMeshConVerts = conVerts.data();
    params.offMeshConRad = conRad.data();
    params.offMeshConFlags = conFlags.data();
    params.offMeshConAreas = conAreas.data();
    params.offMeshConDir = conDir.data();
    params.offMeshConUserID = conIds.data();
    params.offMeshConCount = static_cast<int>(job.links.size());
    // These three are in world units, unlike the cell counts that BuildPolys passes to Recast.
    params.walkableHeight = c.agentHeight;
    params.walkableRadius = c.agentRadius;
    params.walkableClimb = c.agentClimb;
    params.tileX = job.tx;
    params.tileY = job.ty;
    params.tileLayer = 0;
    std::copy(p.bmin, p.bmin + 3, params.bmin);
    std::copy(p.bmax, p.bmax + 3, params.bmax);
    params.cs = c.cellSize;
    params.ch = c.cellHeight;
    params.buildBvTree = true;
    // On success Detour allocates the block, and whoever ends up with the result must release it
    // with dtFree or hand it to a mesh that owns it.
    if (!dtCreateNavMeshData(&params, &out.data, &out.size)) {
        out.data = nullptr;
        out.size = 0;
        return false;
    }
    return true;
}

// The Recast pipeline for one tile; false with `why` set on failure.
bool BuildPolys(const NavTileJob& job, NavTilePolys& out, const char*& why) {
    const NavBuildConfig& c = job.config;
    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = c.cellSize;
    cfg.ch = c.cellHeight;
    cfg.walkableSlopeAngle = c.agentSlope;
    // Height and radius round up and climb rounds down, so the voxel agent is never smaller or
    // more able than the real one. With cells 0.25 high, a height of 1.9 gives 8 cells and a climb
    // of 0.4 gives 1; with cells 0.2 wide, a radius of 0.5 gives 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(c.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(c.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(c.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region sizes are counted in cells, so their real area changes with the cell size.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = c.tileSize;
    cfg.borderSize = c.BorderCells();
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.width;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;

    Bounds tile = NavTileBounds(c, job.tx, job.ty);
    float border = cfg.borderSize * cfg.cs;
    Bounds box = tile;
    // Expand adds to the whole size, so each side grows by one border, matching cfg.width.
    // Neighbouring geometry must be present there for erosion and regions to come out right at the
    // tile's edge.
    box.Expand(Vector3(2 * border, 0, 2 * border));

    static const std::vector<NavSourceShape> none;
    std::vector<float> verts;
    std::vector<unsigned char> areas;
    RecastTileBuilder::CollectTriangles(job.sources ? *job.sources : none, box, c.agentSlope, verts, areas);
    out = NavTilePolys{};
    // No geometry is a valid empty tile, not a failure. It also makes the read of verts[1] below
    // valid.
    if (areas.empty()) return true;

    float ymin = verts[1], ymax = verts[1];
    for (size_t i = 1; i < verts.size(); i += 3) {
        ymin = std::min(ymin, verts[i]);
        ymax = std::max(ymax, verts[i]);
    }
    // Only the height range follows the geometry; x and z must stay on the tile grid. The padding
    // keeps a perfectly flat floor from giving a field of zero height.
    Vector3 lo = box.min(), hi = box.max();
    cfg.bmin[0] = lo.x;
    cfg.bmin[1] = ymin - 1;
    cfg.bmin[2] = lo.z;
    cfg.bmax[0] = hi.x;
    cfg.bmax[1] = ymax + 1;
    cfg.bmax[2] = hi.z;

    rcContext ctx(false);
    Stages s;
    s.solid = rcAllocHeightfield();
    if (!s.solid || !rcCreateHeightfield(&ctx, *s.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return why = "heightfield", false;
    if (!rcRasterizeTriangles(&ctx, verts.data(), areas.data(), static_cast<int>(areas.size()), *s.solid,
                              cfg.walkableClimb))
        return why = "rasterisation", false;
    // This filter can make spans walkable again, so it has to run before the two that clear them;
    // run later, it could undo their work.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *s.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *s.solid);
    s.chf = rcAllocCompactHeightfield();
    if (!s.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.solid, *s.chf))
        return why = "compact heightfield", false;
    // The compact field replaces the solid one, so its memory is released early. The pointer is
    // cleared because Stages would otherwise free it a second time.
    rcFreeHeightField(s.solid);
    s.solid = nullptr;
    // Obstacles are cut before the erosion, so the agent radius is kept clear around them as around walls.
    if (job.obstacles)
        for (const NavObstacleShape& o : *job.obstacles) {
            if (!o.worldBounds.Intersects(box)) continue;
            float hull[8 * 3];
            // The obstacle is cut as its footprint seen from above, over its whole height range,
            // so a tilted box clears more than its exact volume. The range starts one cell lower
            // to catch the floor it stands on despite voxel rounding.
            int n = HullXZ(o.corners, 8, hull);
            if (n >= 3)
                rcMarkConvexPolyArea(&ctx, hull, n, o.worldBounds.min().y - cfg.ch, o.worldBounds.max().y, RC_NULL_AREA,
                                     *s.chf);
        }
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *s.chf)) return why = "erosion", false;
    if (!rcBuildDistanceField(&ctx, *s.chf)) return why = "distance field", false;
    if (!rcBuildRegions(&ctx, *s.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
        return why = "regions", false;
    s.cset = rcAllocContourSet();
    if (!s.cset || !rcBuildContours(&ctx, *s.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *s.cset))
        return why = "contours", false;
    // Everything may have been eroded or cut away; the tile is then empty and the build still
    // counts as a success.
    if (s.cset->nconts == 0) return true;
    s.pmesh = rcAllocPolyMesh();
    if (!s.pmesh || !rcBuildPolyMesh(&ctx, *s.cset, cfg.maxVertsPerPoly, *s.pmesh)) return why = "polygons", false;
    s.dmesh = rcAllocPolyMeshDetail();
    if (!s.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *s.pmesh, *s.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *s.dmesh))
        return why = "detail mesh", false;
    const rcPolyMesh& pm = *s.pmesh;
    // Detour's vertex indices are 16 bits wide, so a larger tile could not be stored.
    if (pm.nverts >= 0xffff) return why = "too many vertices", false;
    if (pm.npolys > 1024) return why = "too many polygons", false;
    out.nverts = pm.nverts;
    out.npolys = pm.npolys;
    out.nvp = pm.nvp;
    CopyArray(out.verts, pm.verts, static_cast<size_t>(pm.nverts) * 3);
    // Each polygon takes 2 * nvp entries: its vertex indices, then its neighbour data.
    CopyArray(out.polys, pm.polys, static_cast<size_t>(pm.npolys) * pm.nvp * 2);
    CopyArray(out.areas, pm.areas, static_cast<size_t>(pm.npolys));
    out.flags.assign(pm.npolys, 0);
    for (int i = 0; i < pm.npolys; ++i)
        if (pm.areas[i] == RC_WALKABLE_AREA) {
            // Recast's walkable area becomes area 0, the ordinary ground cost, leaving other ids
            // for links. Polygons of another area keep their id but get no flag.
            out.areas[i] = 0;
            out.flags[i] = kWalkFlag;
        }
    const rcPolyMeshDetail& dm = *s.dmesh;
    CopyArray(out.detailMeshes, dm.meshes, static_cast<size_t>(dm.nmeshes) * 4);
    CopyArray(out.detailVerts, dm.verts, static_cast<size_t>(dm.nverts) * 3);
    CopyArray(out.detailTris, dm.tris, static_cast<size_t>(dm.ntris) * 4);
    out.ndetailVerts = dm.nverts;
    out.ndetailTris = dm.ntris;
    // Recast has already taken the border off these bounds, so they describe the tile itself and
    // not the enlarged box.
    std::copy(pm.bmin, pm.bmin + 3, out.bmin);
    std::copy(pm.bmax, pm.bmax + 3, out.bmax);
    return true;
}

}  // namespace

// The radius in cells plus three spare: 0.5 with cells of 0.2 gives 3 + 3 = 6. Erosion eats
// inwards from the field's outer edge, and the margin keeps that outside the tile.
int NavBuildConfig::BorderCells() const { return static_cast<int>(std::ceil(agentRadius / cellSize)) + 3; }

Bounds NavTileBounds(const NavBuildConfig& c, int tx, int ty) {
    float w = c.TileWorldSize();
    Bounds b;
    // Tile (0, 0) starts at the world origin and neighbours share an edge: with a width of 16, tx
    // = -1 covers x from -16 to 0. The height range is simply large enough not to exclude
    // geometry.
    b.SetMinMax(Vector3(tx * w, -1e5f, ty * w), Vector3((tx + 1) * w, 1e5f, (ty + 1) * w));
    return b;
}

void RecastTileBuilder::CollectTriangles(const std::vector<NavSourceShape>& sources, const Bounds& box,
                                         float walkableSlope, std::vector<float>& verts,
                                         std::vector<unsigned char>& areas) {
    // Comparing a unit normal's y with this cosine tests the slope without an arccosine: at 45
    // degrees, y must be at least about 0.707.
    const float cosSlope = std::cos(walkableSlope * 3.14159265f / 180);
    Vector3 corners[8];
    for (const NavSourceShape& s : sources) {
        if (!s.worldBounds.Intersects(box)) continue;
        if (s.kind == NavSourceShape::Kind::Box) {
            BoxCorners(s.toWorld, s.center, s.halfExtents, nullptr, corners);
            PushBox(corners, cosSlope, verts, areas);
            continue;
        }
        if (!s.mesh) continue;
        // When a mesh has box parts, they stand in for its triangles, which are then not read.
        if (!s.mesh->boxParts.empty()) {
            for (const BoxPart& p : s.mesh->boxParts) {
                BoxCorners(s.toWorld, p.center, p.halfExtents, &p.rotation, corners);
                if (CornersTouch(corners, box)) PushBox(corners, cosSlope, verts, areas);
            }
            continue;
        }
        const auto& v = s.mesh->vertices;
        const auto& idx = s.mesh->indices;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            // A triangle with an index past the vertex array is skipped, and the rest of the mesh
            // is still used.
            if (idx[i] >= v.size() || idx[i + 1] >= v.size() || idx[i + 2] >= v.size()) continue;
            Vector3 a = s.toWorld.MultiplyPoint3x4(v[idx[i]]), b = s.toWorld.MultiplyPoint3x4(v[idx[i + 1]]),
                    c = s.toWorld.MultiplyPoint3x4(v[idx[i + 2]]);
            Bounds tb(a, Vector3::zero);
            tb.Encapsulate(b);
            tb.Encapsulate(c);
            if (!tb.Intersects(box)) continue;
            Vector3 n = Vector3::Cross(b - a, c - a);
            float len = n.magnitude();
            // Winding is not known for arbitrary meshes: a face counts as walkable from either side.
            PushTriangle(a, b, c, len > 1e-12f && std::fabs(n.y) / len >= cosSlope, verts, areas);
        }
    }
}

NavTileResult RecastTileBuilder::Build(const NavTileJob& job, std::shared_ptr<NavTilePolys>& polys) {
    auto t0 = std::chrono::steady_clock::now();
    NavTileResult r;
    r.tx = job.tx;
    r.ty = job.ty;
    r.batch = job.batch;
    // The first job for a tile has no polygons to reuse, so it builds them even when only links
    // changed.
    if (job.geometry || !polys) {
        auto fresh = std::make_shared<NavTilePolys>();
        const char* why = "";
        if (!BuildPolys(job, *fresh, why)) {
            r.warning = std::string("Navigation tile ") + std::to_string(job.tx) + "," + std::to_string(job.ty) +
                        " could not be built (" + why + "); it is left empty";
            r.failed = true;
            // Empty polygons replace the old ones, so a later job for links alone does not bring
            // back outdated ground.
            fresh = std::make_shared<NavTilePolys>();
        }
        polys = std::move(fresh);
    }
    if (!MakeTileData(job, *polys, r)) {
        r.warning = "Navigation tile " + std::to_string(job.tx) + "," + std::to_string(job.ty) +
                    " data could not be made; it is left empty";
        r.failed = true;
    }
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}
