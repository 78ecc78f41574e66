/*
 * Keeps a tiled Detour navigation mesh in step with the scene's colliders, carving obstacles and
 * links. Changes first land in two sets of dirty tiles; Flush turns these into one batch of jobs
 * with a snapshot of the shapes, the worker builds them, and SwapReady exchanges finished tiles
 * batch by batch in queue order. PhysicsStep runs that path and then updates the crowd, which
 * learns through meshChangedThisStep that paths must be replanned. The first surface added fixes
 * the configuration and creates the mesh; before that nothing is built. Queries read the mesh as
 * last swapped.
 */
#include "platform/navigation/recast/RecastNavigation.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/core/Log.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshLink.h"
#include "platform/navigation/NavMeshObstacle.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/navigation/NullNavigation.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Engine.h"

namespace {
constexpr int kMaxTiles = 4096;        // 64 x 64 tiles: 819 m square with the default voxel size
// Detour uses the other 10 bits as a salt that makes stale references detectable, and refuses to
// initialise with fewer. Doubling one of the two limits therefore means halving the other.
constexpr int kMaxPolysPerTile = 1024;  // together with the tiles, 22 bits of a 32-bit polygon reference
// 64 x 64 is exactly kMaxTiles, so one marked area can at most fill the mesh.
constexpr int kMaxSideTiles = 64;
constexpr int kMaxPathPolys = 2048;
constexpr int kMaxCorners = 256;
constexpr unsigned short kWalkFlag = 1;
constexpr unsigned char kDefaultLinkArea = 1;

// Runs during static initialisation; the comma expression exists just to give the constant a
// value. The environment variable is read when the installer is called, and any value but exactly
// "null" selects Recast.
const bool reg = (Engine::RegisterServiceInstaller(350, "navigation",
                                                   [](Engine& e) {
                                                       const char* choice = std::getenv("SHATTERBOX_NAVIGATION");
                                                       if (choice && std::string(choice) == "null")
                                                           e.AddService(std::make_unique<NullNavigation>());
                                                       else
                                                           e.AddService(std::make_unique<RecastNavigation>());
                                                   }),
                  true);

// Relies on x, y and z lying next to each other in Vector3, since Detour reads three floats from
// the pointer.
const float* F(const Vector3& v) { return &v.x; }
Vector3 V(const float* f) { return Vector3(f[0], f[1], f[2]); }

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The finite test comes first because std::clamp hands a NaN straight through.
float Sane(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

// The tolerance of a millimetre keeps rounding noise in a link's world ends from rebuilding its
// tile at each poll. The area is compared too, so a changed cost counts as a changed link; userId
// is left out because it stays with the entry.
bool SameShape(const NavLinkShape& a, const NavLinkShape& b) {
    return (a.start - b.start).magnitude() < 1e-3f && (a.end - b.end).magnitude() < 1e-3f &&
           std::fabs(a.radius - b.radius) < 1e-3f && a.bidirectional == b.bidirectional && a.area == b.area;
}

template <class E, class T>
void EraseRaw(std::vector<E>& list, T* item) {
    list.erase(std::remove_if(list.begin(), list.end(), [item](const E& e) { return e.raw == item; }), list.end());
}
}  // namespace

RecastNavigation::RecastNavigation() : filter(std::make_unique<dtQueryFilter>()) {
    // Detour passes over polygons that lack this flag, so walkable ground and links must both
    // carry it.
    filter->setIncludeFlags(kWalkFlag);
    filter->setExcludeFlags(0);
}

RecastNavigation::~RecastNavigation() {
    // The worker goes first (member order would free it last): it must not outlive what it reports to.
    dtFreeNavMeshQuery(query);
    query = nullptr;
    // Results not swapped yet still own their tile data. Data already in the mesh was added with
    // DT_TILE_FREE_DATA and is released along with the mesh.
    for (Batch& b : batches)
        for (NavTileResult& r : b.results) dtFree(r.data);
    dtFreeNavMesh(mesh);
}

// ---- configuration and mesh ---------------------------------------------------------------------------------

bool RecastNavigation::EnsureMesh(const NavMeshSurface& s) {
    // Surface settings are forced into usable ranges before anything is derived from them: a voxel
    // size of 0 becomes 0.05, a NaN becomes 0.2.
    NavBuildConfig c;
    c.cellSize = Sane(s.voxelSize, 0.05f, 2, 0.2f);
    c.cellHeight = c.cellSize / 2;
    c.agentRadius = Sane(s.agentRadius, 0, 5, 0.35f);
    c.agentHeight = Sane(s.agentHeight, 0.2f, 10, 1.8f);
    c.agentClimb = Sane(s.agentClimb, 0, 5, 0.4f);
    c.agentSlope = Sane(s.agentSlope, 0, 89, 45);
    c.tileSize = std::clamp(s.tileSize, 16, 256);
    // All surfaces share one mesh, so the first configuration stays for good. After a failed
    // creation this branch returns false without trying again.
    if (haveConfig) {
        if (!(c == config))
            Log::Warning("A second navigation surface has other agent or voxel settings; it is built with the first one's",
                         s.gameObject());
        return mesh != nullptr;
    }
    config = c;
    haveConfig = true;
    mesh = dtAllocNavMesh();
    dtNavMeshParams p{};
    // The origin has to stay at zero: TileOf divides world positions by the tile size and must
    // arrive at the same tile coordinates as Detour.
    p.orig[0] = p.orig[1] = p.orig[2] = 0;
    p.tileWidth = p.tileHeight = config.TileWorldSize();
    p.maxTiles = kMaxTiles;
    p.maxPolys = kMaxPolysPerTile;
    query = dtAllocNavMeshQuery();
    if (!mesh || dtStatusFailed(mesh->init(&p)) || !query || dtStatusFailed(query->init(mesh, 8192))) {
        Log::Error("Navigation: the navigation mesh could not be made; agents will not move");
        // Both free functions accept null, so this covers a failure at any of the steps. The null
        // pointers left behind are what the other methods test to do nothing.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
        return false;
    }
    UpdateFilter();
    // Half extents of the box in which an agent looks for ground. A radius of 0.35 and a height of
    // 1.8 give (1, 1.8, 1): the radius term 0.7 is raised to 1, the height is above its minimum of
    // 1.5.
    Vector3 place(std::max(1.0f, config.agentRadius * 2), std::max(1.5f, config.agentHeight), std::max(1.0f, config.agentRadius * 2));
    crowd.Init(mesh, query, *filter, std::max(1.0f, config.agentRadius * 2), place);
    return true;
}

void RecastNavigation::UpdateFilter() {
    // Start from 1 everywhere, then put the link costs on top. Both the path queries here and the
    // crowd have to see the same costs, hence the call at the end.
    for (int i = 0; i < DT_MAX_AREAS; ++i) filter->setAreaCost(i, 1);
    for (auto& [cost, area] : linkAreas) filter->setAreaCost(area, cost);
    crowd.SetFilter(*filter);
}

// Detour knows costs per area id, not per link, so each distinct cost gets an id of its own and
// links of equal cost share it. Ids begin at 2, after the default link area 1; with Detour's 64
// areas that leaves 62 different costs.
unsigned char RecastNavigation::LinkArea(float cost) {
    // Written as a negated comparison so that NaN lands here as well as zero and negative costs.
    if (!(cost > 0) || !std::isfinite(cost)) return kDefaultLinkArea;
    auto it = linkAreas.find(cost);
    if (it != linkAreas.end()) return it->second;
    if (linkAreas.size() + 2 >= DT_MAX_AREAS) {
        // Out of area ids: the nearest cost already in use stands in.
        auto best = std::min_element(linkAreas.begin(), linkAreas.end(), [cost](const auto& a, const auto& b) {
            return std::fabs(a.first - cost) < std::fabs(b.first - cost);
        });
        return best->second;
    }
    unsigned char area = static_cast<unsigned char>(linkAreas.size() + 2);
    linkAreas[cost] = area;
    // A new id has no cost in the filters until they are refreshed.
    UpdateFilter();
    return area;
}

// ---- sources ------------------------------------------------------------------------------------------------

bool RecastNavigation::Usable(const Collider& c) {
    // Bodies moved by the physics simulation are left out, as the mesh would have to follow them;
    // static colliders and kinematic bodies count as ground or walls.
    if (!c.IsAlive() || !c.isActiveAndEnabled() || c.isTrigger) return false;
    const Rigidbody* rb = c.attachedRigidbody();
    return !rb || rb->isKinematic;
}

bool RecastNavigation::Qualifies(const Collider& c, const NavMeshSurface& s) const {
    if (!Usable(c)) return false;
    int layer = c.layer();
    // The range test guards the shift, which is undefined for 32 and above. Layer 3, for example,
    // tests bit 8 of the mask.
    if (layer < 0 || layer >= 32 || !(s.layerMask & (1u << layer))) return false;
    // A collider on an agent or below one must not cut a hole where that agent stands.
    return !c.GetComponentInParent<NavMeshAgent>();
}

void RecastNavigation::AddSources(SurfaceEntry& e, SceneObject* object, bool withChildren) {
    if (!object || !object->IsAlive()) return;
    // The full test is made once, here; a snapshot checks only what changes in play (enabled, moving bodies).
    for (auto& comp : object->Components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && Qualifies(*c, *e.raw)) {
            // The known set keeps a collider from being listed twice, and makes the linear search
            // below necessary only for repeats.
            if (e.known.insert(c).second) e.sources.push_back({c, c->bounds()});
            else
                for (Source& src : e.sources)
                    if (src.collider.get() == c) src.bounds = c->bounds();  // the object changed: where it is now
        }
    if (withChildren)
        for (Transform* t : object->transform()->Children()) AddSources(e, t->gameObject(), true);
}

// Starts over, so colliders that no longer qualify drop out here; AddSources by itself only adds
// or refreshes. The scene-wide list is taken object by object and needs no descent into children.
void RecastNavigation::Collect(SurfaceEntry& e) {
    e.sources.clear();
    e.known.clear();
    if (e.raw->collectObjects == CollectObjects::Children) {
        AddSources(e, e.raw->gameObject(), true);
        return;
    }
    if (Engine* engine = Engine::current())
        for (SceneObject* o : engine->AllObjects(false)) AddSources(e, o, false);
}

Bounds RecastNavigation::SourceBounds(const SurfaceEntry& e) const {
    Bounds b;
    bool any = false;
    for (const Source& src : e.sources) {
        const Collider* c = src.collider.get();
        // Colliders that were destroyed or switched off since the collection stay in the list and
        // are passed over.
        if (!c || !Usable(*c)) continue;
        const Bounds& cb = src.bounds;
        if (!IsFinite(cb.center) || !IsFinite(cb.extents)) continue;
        // The first box replaces the default one; encapsulating it would drag the world origin
        // into the result. With no usable source the default box comes back, so callers check for
        // an empty list first.
        if (!any) b = cb;
        else b.Encapsulate(cb);
        any = true;
    }
    return b;
}

// ---- tiles --------------------------------------------------------------------------------------------------

RecastNavigation::TileKey RecastNavigation::TileOf(const Vector3& p) const {
    float w = config.TileWorldSize();
    // floor instead of a plain cast, which rounds toward zero and would merge the tiles on both
    // sides of the origin. With tiles 12.8 m wide, x = -1 is in tile -1 and x = 13 in tile 1. The
    // second number of a key counts along z.
    return {static_cast<int>(std::floor(p.x / w)), static_cast<int>(std::floor(p.z / w))};
}

void RecastNavigation::MarkTiles(const Bounds& changed, std::set<TileKey>& into) const {
    // Without a configuration there is no tile size to divide by, and a non-finite box cannot be
    // converted to whole tile numbers.
    if (!haveConfig || !IsFinite(changed.center) || !IsFinite(changed.extents)) return;
    // A tile sees geometry within its border, so a change reaches the neighbours within that distance.
    float reach = (config.BorderCells() + 1) * config.cellSize;
    TileKey lo = TileOf(changed.min() - Vector3(reach, 0, reach));
    TileKey hi = TileOf(changed.max() + Vector3(reach, 0, reach));
    // Keeps a window of 64 tiles around the centre. For tiles 0 to 99 with the centre in tile 50,
    // lo becomes 50 - 32 = 18 and hi becomes 18 + 63 = 81. An axis that already fits keeps its
    // range.
    if (hi.first - lo.first + 1 > kMaxSideTiles || hi.second - lo.second + 1 > kMaxSideTiles) {
        Log::Warning("The navigation surface is larger than " + std::to_string(kMaxSideTiles) +
                     " tiles a side; only the middle of it is walkable");
        TileKey mid = TileOf(changed.center);
        lo = {std::max(lo.first, mid.first - kMaxSideTiles / 2), std::max(lo.second, mid.second - kMaxSideTiles / 2)};
        hi = {std::min(hi.first, lo.first + kMaxSideTiles - 1), std::min(hi.second, lo.second + kMaxSideTiles - 1)};
    }
    for (int x = lo.first; x <= hi.first; ++x)
        for (int y = lo.second; y <= hi.second; ++y) into.insert({x, y});
}

// Compares each component with the shape last placed and marks the tiles that differ. Components
// therefore need not report movement; being registered is enough.
void RecastNavigation::PollLinksAndObstacles() {
    for (LinkEntry& l : links) {
        NavMeshLink* link = l.link.get();
        if (!link || !link->isActiveAndEnabled()) continue;
        NavLinkShape s;
        s.start = link->WorldStart();
        s.end = link->WorldEnd();
        // Half the width, but never narrower than the agent the mesh is built for.
        s.radius = std::max(std::isfinite(link->width) ? link->width / 2 : 0.0f, config.agentRadius);
        s.bidirectional = link->bidirectional;
        s.area = LinkArea(link->costModifier);
        s.userId = l.id;
        // Tested before TileOf sees the new start. The old start is still finite, and its tile has
        // to be rebuilt to lose the link.
        if (!IsFinite(s.start) || !IsFinite(s.end)) {
            if (l.placed) dirtyLinks.insert(TileOf(l.shape.start));
            if (l.placed) Log::Warning("A navigation link has non-finite ends; it is taken out", link->gameObject());
            l.placed = false;
            continue;
        }
        if (l.placed && SameShape(s, l.shape)) continue;
        // A link is stored in the tile that holds its start. When the start moves from one tile to
        // another, the old tile must drop it and the new one take it, so both are marked.
        if (l.placed) dirtyLinks.insert(TileOf(l.shape.start));
        l.shape = s;
        l.placed = true;
        dirtyLinks.insert(TileOf(s.start));
    }
    for (ObstacleEntry& o : obstacles) {
        NavMeshObstacle* ob = o.obstacle.get();
        bool carve = ob && ob->isActiveAndEnabled() && ob->carving;
        if (!carve) {
            // The hole closes only if the tiles under the last carved shape are rebuilt.
            if (o.placed) MarkTiles(o.shape.worldBounds, dirtyGeometry);
            o.placed = false;
            continue;
        }
        NavObstacleShape s;
        ob->WorldCorners(s.corners);
        bool finite = true;
        // Begins as a point on the first corner, so that the origin does not become part of the
        // box.
        s.worldBounds = Bounds(s.corners[0], Vector3::zero);
        for (const Vector3& c : s.corners) {
            finite = finite && IsFinite(c);
            s.worldBounds.Encapsulate(c);
        }
        // An obstacle with broken corners keeps the hole it had.
        if (!finite) continue;
        float threshold = std::max(0.0f, ob->carvingMoveThreshold);
        if (o.placed) {
            float moved = 0;
            // The largest shift of a single corner also catches turning and scaling about a fixed
            // centre. It is measured from the shape last carved, not from the last step, so slow
            // drift adds up: with a threshold of 0.1 and 0.04 per step, the third step (0.12)
            // carves again.
            for (int i = 0; i < 8; ++i) moved = std::max(moved, (s.corners[i] - o.shape.corners[i]).magnitude());
            if (moved <= threshold) continue;
            // The place left behind is marked here, the new place below; both need rebuilding.
            MarkTiles(o.shape.worldBounds, dirtyGeometry);
        }
        o.shape = s;
        o.placed = true;
        MarkTiles(s.worldBounds, dirtyGeometry);
    }
}

// Turns all the marked tiles into one batch. Everything the jobs need is gathered here on the
// calling thread, because scene objects can change while the worker is busy.
void RecastNavigation::Flush() {
    if (dirtyGeometry.empty() && dirtyLinks.empty()) return;
    if (!mesh) {
        dirtyGeometry.clear();
        dirtyLinks.clear();
        return;
    }
    auto t0 = std::chrono::steady_clock::now();
    // Tiles that exist or are on their way: only they have polygons to put new links in.
    auto known = [&](const TileKey& k) {
        if (tilesInUse.count(k) || pendingGeometry.count(k)) return true;
        for (const Batch& b : batches)
            for (const NavTileResult& r : b.results)
                if (r.tx == k.first && r.ty == k.second) return true;
        return false;
    };

    Bounds region;
    bool any = false;
    float border = (config.BorderCells() + 1) * config.cellSize;
    // One region around all the dirty tiles decides which sources go into the snapshot. It is
    // widened by the border because a tile's build also looks at geometry just outside it.
    for (const TileKey& k : dirtyGeometry) {
        Bounds tb = NavTileBounds(config, k.first, k.second);
        tb.Expand(Vector3(2 * border, 0, 2 * border));
        if (!any) region = tb;
        else region.Encapsulate(tb);
        any = true;
    }
    // Shared by all geometry jobs of the batch, so the shapes are gathered and stored once however
    // many tiles there are.
    auto sources = std::make_shared<std::vector<NavSourceShape>>();
    if (any)
        for (SurfaceEntry& e : surfaces)
            for (Source& src : e.sources) {
                // Collected colliders stay where they were unless their object is passed to UpdateSurface: the
                // test on the remembered box keeps this loop off the colliders themselves (a hit's step budget).
                if (!src.bounds.Intersects(region)) continue;
                const Collider* c = src.collider.get();
                if (!c || !Usable(*c)) continue;
                Bounds wb = c->bounds();
                // Refreshes the remembered box while the collider is at hand; the second
                // intersection test then drops one that has moved out of the region.
                src.bounds = wb;
                if (!IsFinite(wb.center) || !IsFinite(wb.extents) || !wb.Intersects(region)) continue;
                NavSourceShape s;
                s.worldBounds = wb;
                s.toWorld = c->transform()->localToWorldMatrix();
                if (auto* mc = dynamic_cast<const MeshCollider*>(c)) {
                    if (!mc->sharedMesh()) continue;
                    s.kind = NavSourceShape::Kind::Mesh;
                    s.mesh = mc->sharedMesh();
                } else if (auto* bc = dynamic_cast<const BoxCollider*>(c)) {
                    s.center = bc->center;
                    s.halfExtents = bc->size * 0.5f;
                } else {
                    // Other collider types are built as their local bounding box, so a sphere, for
                    // instance, blocks as a box.
                    Bounds lb = c->LocalBounds();
                    s.center = lb.center;
                    s.halfExtents = lb.extents;
                }
                sources->push_back(std::move(s));
            }
    auto obstacleShapes = std::make_shared<std::vector<NavObstacleShape>>();
    for (const ObstacleEntry& o : obstacles)
        if (o.placed) obstacleShapes->push_back(o.shape);
    // Holds all placed links, not just the changed ones, because a rebuilt tile replaces the old
    // one whole and must get its links back.
    std::map<TileKey, std::vector<NavLinkShape>> linksByTile;
    for (const LinkEntry& l : links)
        if (l.placed && l.link) linksByTile[TileOf(l.shape.start)].push_back(l.shape);

    Batch batch;
    batch.id = nextBatch++;
    // Small changes may be waited for once they are kMaxLatencySteps old; a full build may take as
    // long as it needs and does not stall the physics step.
    batch.deadline = !fullBuildAsked;
    std::vector<NavTileJob> jobs;
    auto job = [&](const TileKey& k, bool geometry) {
        NavTileJob j;
        j.tx = k.first;
        j.ty = k.second;
        j.batch = batch.id;
        j.geometry = geometry;
        j.config = config;
        if (geometry) {
            j.sources = sources;
            j.obstacles = obstacleShapes;
            batch.geometryTiles.push_back(k);
        }
        if (auto it = linksByTile.find(k); it != linksByTile.end()) j.links = it->second;
        jobs.push_back(std::move(j));
    };
    for (const TileKey& k : dirtyGeometry) job(k, true);
    // A geometry job already brings the tile's links, so a tile is not queued twice. A link in a
    // tile that does not exist is dropped here without loss: linksByTile supplies it when geometry
    // is built there.
    for (const TileKey& k : dirtyLinks)
        if (!dirtyGeometry.count(k) && known(k)) job(k, false);
    dirtyGeometry.clear();
    dirtyLinks.clear();
    fullBuildAsked = false;
    stats.lastCollectMs = Ms(t0);
    stats.lastSnapshotShapes = static_cast<int>(sources->size());
    if (jobs.empty()) return;
    batch.jobs = static_cast<int>(jobs.size());
    for (const TileKey& k : batch.geometryTiles) pendingGeometry.insert(k);
    stats.tilesQueued += jobs.size();
    batches.push_back(std::move(batch));
    worker.Push(std::move(jobs));
}

// Moves what the worker has finished into the batch that asked for it. Nothing reaches the mesh
// yet; that happens in SwapReady, when the batch is complete.
void RecastNavigation::CollectResults() {
    std::vector<NavTileResult> done;
    worker.TakeResults(done);
    for (NavTileResult& r : done) {
        ++stats.tilesBuilt;
        auto it = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) { return b.id == r.batch; });
        if (it == batches.end()) {
            // With no batch to take it, the result's tile data has no other owner.
            dtFree(r.data);
            continue;
        }
        it->results.push_back(std::move(r));
    }
}

// Stops at the first batch that has to wait, even if a later one is complete. Two batches may hold
// the same tile, and swapping out of order would put older geometry over newer.
bool RecastNavigation::SwapReady(bool waitAll) {
    bool swapped = false;
    while (!batches.empty()) {
        Batch& b = batches.front();
        if (static_cast<int>(b.results.size()) < b.jobs) {
            // Blocks for an incomplete batch in two cases: the caller wants everything finished,
            // or the batch has a deadline and has used up its steps.
            if (!waitAll && !(b.deadline && b.steps >= kMaxLatencySteps)) break;
            worker.WaitFor(b.id);
            CollectResults();
            if (static_cast<int>(b.results.size()) < b.jobs) break;  // the worker stopped
        }
        Swap(b);
        batches.pop_front();
        swapped = true;
    }
    return swapped;
}

void RecastNavigation::Swap(Batch& b) {
    double workerMs = 0;
    for (const TileKey& k : b.geometryTiles) {
        auto it = pendingGeometry.find(k);
        if (it != pendingGeometry.end()) pendingGeometry.erase(it);
    }
    for (NavTileResult& r : b.results) {
        workerMs += r.ms;
        if (!r.warning.empty()) Log::Warning(r.warning);
        // Discarded results still pass through here so that their memory is freed; the mesh stays
        // untouched.
        if (b.discard) {
            dtFree(r.data);
            continue;
        }
        // Detour refuses to add a tile where one exists, so the old one goes first. With null
        // output pointers the mesh frees that tile's data itself, as it was added with
        // DT_TILE_FREE_DATA.
        if (dtTileRef old = mesh->getTileRefAt(r.tx, r.ty, 0)) {
            mesh->removeTile(old, nullptr, nullptr);
            tilesInUse.erase({r.tx, r.ty});
        }
        // A result without data leaves the place empty, which is how a tile that lost its ground
        // disappears.
        if (r.data) {
            // The mesh owns the data only if addTile succeeds; after a failure it must be freed
            // here.
            if (dtStatusFailed(mesh->addTile(r.data, r.size, DT_TILE_FREE_DATA, 0, nullptr))) {
                dtFree(r.data);
                Log::Warning("Navigation tile " + std::to_string(r.tx) + "," + std::to_string(r.ty) +
                             " could not be put in use");
            } else {
                tilesInUse.insert({r.tx, r.ty});
            }
        }
        r.data = nullptr;
        ++stats.tilesSwapped;
    }
    if (b.discard) return;
    ++stats.batchesSwapped;
    stats.lastBatchWorkerMs = workerMs;
    stats.lastBatchSteps = b.steps;
    meshChangedThisStep = true;
    ++version;
}

void RecastNavigation::ClearTiles() {
    // The batches stay queued because their jobs are already with the worker; Swap throws the
    // results away when they come in. The mesh object and its configuration remain for the next
    // surface.
    for (Batch& b : batches) b.discard = true;
    if (mesh)
        for (const TileKey& k : tilesInUse)
            if (dtTileRef ref = mesh->getTileRefAt(k.first, k.second, 0)) mesh->removeTile(ref, nullptr, nullptr);
    tilesInUse.clear();
    pendingGeometry.clear();
    dirtyGeometry.clear();
    dirtyLinks.clear();
    meshChangedThisStep = true;
    ++version;
}

// The order matters: changes are polled before the flush so they are queued in the same step, and
// tiles are swapped before the crowd moves so agents plan on the new mesh. The crowd is updated
// even when no mesh exists.
void RecastNavigation::PhysicsStep(float dt) {
    auto t0 = std::chrono::steady_clock::now();
    if (mesh) {
        PollLinksAndObstacles();
        Flush();
        CollectResults();
        // Counted before the check, so the step in which a batch is queued is part of its latency.
        for (Batch& b : batches) ++b.steps;
        SwapReady(false);
    }
    crowd.Update(dt, meshChangedThisStep);
    // Cleared only after the crowd has seen it. A swap made between steps, by WaitForBuilds for
    // example, is thus still reported at the next one.
    meshChangedThisStep = false;
    stats.lastStepMainMs = Ms(t0);
}

bool RecastNavigation::IsBuilding() const {
    // Marked tiles that are not queued yet count as well, otherwise a destination set right after
    // a change would be judged as if the mesh were final.
    return !batches.empty() || !dirtyGeometry.empty() || !dirtyLinks.empty();
}

// Blocks the caller until the queued batches are in the mesh. Agents replan at the next
// PhysicsStep, not here.
void RecastNavigation::WaitForBuilds() {
    if (!mesh) return;
    PollLinksAndObstacles();
    Flush();
    SwapReady(true);
}

// ---- surfaces -----------------------------------------------------------------------------------------------

void RecastNavigation::AddSurface(NavMeshSurface& s) {
    for (const SurfaceEntry& e : surfaces)
        if (e.raw == &s) return;
    SurfaceEntry e;
    e.surface = &s;
    e.raw = &s;
    surfaces.push_back(std::move(e));
    EnsureMesh(s);
}

void RecastNavigation::RemoveSurface(NavMeshSurface& s) {
    auto it = std::find_if(surfaces.begin(), surfaces.end(), [&](const SurfaceEntry& e) { return e.raw == &s; });
    if (it == surfaces.end()) return;
    // Taken before the erase, which destroys the source list.
    Bounds b = SourceBounds(*it);
    bool hadSources = !it->sources.empty();
    surfaces.erase(it);
    // With other surfaces left, the tiles are rebuilt from their sources alone, which removes what
    // this surface contributed. Without sources there is nothing to remove, and the default box
    // would mark tiles at the origin.
    if (surfaces.empty()) ClearTiles();
    else if (hadSources) MarkTiles(b, dirtyGeometry);
}

void RecastNavigation::BuildSurface(NavMeshSurface& s) {
    AddSurface(s);
    if (!mesh) return;
    auto it = std::find_if(surfaces.begin(), surfaces.end(), [&](const SurfaceEntry& e) { return e.raw == &s; });
    Collect(*it);
    if (!it->sources.empty()) MarkTiles(SourceBounds(*it), dirtyGeometry);
    // Tiles in use are rebuilt too, so ground whose colliders have gone since the last build
    // vanishes. This includes tiles that belong to other surfaces.
    for (const TileKey& k : tilesInUse) dirtyGeometry.insert(k);
    fullBuildAsked = true;
    Flush();
}

// Only marks tiles; the flush in the next PhysicsStep gathers many calls into one batch. Passing
// the object adds its new colliders or refreshes their remembered boxes, without which Flush could
// miss a collider that moved.
void RecastNavigation::UpdateSurface(NavMeshSurface& s, const Bounds& changed, SceneObject* source) {
    ++stats.updateRequests;
    auto it = std::find_if(surfaces.begin(), surfaces.end(), [&](const SurfaceEntry& e) { return e.raw == &s; });
    if (it == surfaces.end() || !mesh) return;
    if (source) AddSources(*it, source, false);
    MarkTiles(changed, dirtyGeometry);
}

// ---- agents, obstacles, links ---------------------------------------------------------------------------------

void RecastNavigation::AddAgent(NavMeshAgent& a) { crowd.Add(a); }
void RecastNavigation::RemoveAgent(NavMeshAgent& a) { crowd.Remove(a); }
bool RecastNavigation::SetAgentDestination(NavMeshAgent& a, const Vector3& target) {
    return crowd.SetDestination(a, target, IsBuilding());
}
bool RecastNavigation::WarpAgent(NavMeshAgent& a, const Vector3& position) { return crowd.Warp(a, position); }
void RecastNavigation::ResetAgentPath(NavMeshAgent& a) { crowd.Reset(a); }
float RecastNavigation::AgentRemainingDistance(const NavMeshAgent& a) const { return crowd.RemainingDistance(a); }

// Registering does not carve yet: the next poll finds the obstacle unplaced and marks its tiles.
void RecastNavigation::AddObstacle(NavMeshObstacle& o) {
    for (const ObstacleEntry& e : obstacles)
        if (e.raw == &o) return;
    ObstacleEntry e;
    e.obstacle = &o;
    e.raw = &o;
    obstacles.push_back(e);
}

void RecastNavigation::RemoveObstacle(NavMeshObstacle& o) {
    // Must come before the erase, since the carved shape is stored in the entry.
    for (const ObstacleEntry& e : obstacles)
        if (e.raw == &o && e.placed) MarkTiles(e.shape.worldBounds, dirtyGeometry);
    EraseRaw(obstacles, &o);
}

void RecastNavigation::AddLink(NavMeshLink& l) {
    for (const LinkEntry& e : links)
        if (e.raw == &l) return;
    LinkEntry e;
    e.link = &l;
    e.raw = &l;
    e.id = nextLinkId++;
    links.push_back(e);
}

void RecastNavigation::RemoveLink(NavMeshLink& l) {
    // TileOf needs the tile size, hence the test for a configuration.
    for (const LinkEntry& e : links)
        if (e.raw == &l && e.placed && haveConfig) dirtyLinks.insert(TileOf(e.shape.start));
    EraseRaw(links, &l);
}

// It is enough that the link is registered, as the next poll compares its shape and cost with what
// was placed.
void RecastNavigation::LinkChanged(NavMeshLink& l) { AddLink(l); }

// ---- queries ------------------------------------------------------------------------------------------------

bool RecastNavigation::FindPoly(const Vector3& p, const Vector3& extents, unsigned int& ref, Vector3& nearest) const {
    ref = 0;
    if (!query || tilesInUse.empty()) return false;
    dtPolyRef r = 0;
    float n[3];
    // Detour reports success even when the box holds no polygon, and then the reference is 0; both
    // must be tested.
    if (dtStatusFailed(query->findNearestPoly(F(p), F(extents), filter.get(), &r, n)) || !r) return false;
    ref = r;
    nearest = V(n);
    return true;
}

bool RecastNavigation::CalculatePath(const Vector3& source, const Vector3& target, NavMeshPath& path) {
    path.ClearCorners();
    // A start or target may lie somewhat off the mesh. Each is moved to the nearest point within
    // this box, and the path runs between those points.
    float across = std::max(1.0f, config.agentRadius * 2);
    Vector3 ext(across, std::max(1.0f, config.agentHeight), across);
    dtPolyRef startRef = 0, endRef = 0;
    Vector3 start, end;
    if (!FindPoly(source, ext, startRef, start) || !FindPoly(target, ext, endRef, end)) return false;
    thread_local std::vector<dtPolyRef> polys(kMaxPathPolys);
    int n = 0;
    dtStatus st = query->findPath(startRef, endRef, F(start), F(end), filter.get(), polys.data(), &n, kMaxPathPolys);
    if (dtStatusFailed(st) || n == 0) return false;
    // If the target cannot be reached, Detour returns the way to the polygon nearest to it. The
    // last polygon then differs from the target's, which marks the path as partial.
    bool complete = polys[n - 1] == endRef;
    Vector3 goal = end;
    if (!complete) {
        float c[3];
        // The corners must end inside the last polygon reached, so the goal becomes the point
        // there that is closest to the target.
        if (dtStatusFailed(query->closestPointOnPoly(polys[n - 1], F(end), c, nullptr))) return false;
        goal = V(c);
    }
    float straight[kMaxCorners * 3];
    int ns = 0;
    if (dtStatusFailed(query->findStraightPath(F(start), F(goal), polys.data(), n, straight, nullptr, nullptr, &ns,
                                               kMaxCorners)))
        return false;
    for (int i = 0; i < ns; ++i) path.corners.push_back(V(straight + i * 3));
    path.status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    return true;
}

bool RecastNavigation::SamplePosition(const Vector3& position, float maxDistance, NavMeshHit& hit) {
    hit = {};
    dtPolyRef ref = 0;
    Vector3 nearest;
    if (!FindPoly(position, Vector3(maxDistance, maxDistance, maxDistance), ref, nearest)) return false;
    float d = (nearest - position).magnitude();
    // The search uses a box, whose corners reach beyond the distance asked for. With maxDistance
    // 1, a point at offset (0.9, 0, 0.9) is inside the box but about 1.27 away, and is refused.
    if (d > maxDistance) return false;
    hit.hit = true;
    hit.position = nearest;
    hit.distance = d;
    return true;
}

// ---- debug view ---------------------------------------------------------------------------------------------

void RecastNavigation::DebugGeometry(NavDebugGeometry& out) const {
    if (mesh) {
        // The const pointer selects Detour's public getTile; the non-const overload is private.
        const dtNavMesh* m = mesh;
        const Color edge(0.05f, 0.25f, 0.35f, 1), offMesh(1, 0.3f, 0.9f, 1);
        for (int i = 0; i < m->getMaxTiles(); ++i) {
            const dtMeshTile* tile = m->getTile(i);
            if (!tile || !tile->header) continue;
            // Colours the tiles like a chessboard so their borders show. The lowest bit also works
            // for negative coordinates: -1 + 0 is odd.
            bool odd = ((tile->header->x + tile->header->y) & 1) != 0;
            Color fill = odd ? Color(0.1f, 0.6f, 0.9f, 0.45f) : Color(0.15f, 0.7f, 0.8f, 0.45f);
            for (int p = 0; p < tile->header->polyCount; ++p) {
                const dtPoly& poly = tile->polys[p];
                auto vert = [&](int k) { return V(&tile->verts[poly.verts[k] * 3]); };
                // An off-mesh connection has two vertices and no surface, so it is drawn as a
                // line.
                if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
                    out.lines.push_back({vert(0), vert(1), offMesh});
                    continue;
                }
                const dtPolyDetail& pd = tile->detailMeshes[p];
                for (int j = 0; j < pd.triCount; ++j) {
                    const unsigned char* t = &tile->detailTris[(pd.triBase + j) * 4];
                    // Detail indices count the polygon's own vertices first and the extra height
                    // vertices after them. With 5 polygon vertices, index 3 is a corner of the
                    // polygon and index 7 is detail vertex vertBase + 2.
                    for (int k = 0; k < 3; ++k)
                        out.triangles.push_back(t[k] < poly.vertCount
                                                    ? vert(t[k])
                                                    : V(&tile->detailVerts[(pd.vertBase + t[k] - poly.vertCount) * 3]));
                    out.triangleColors.push_back(fill);
                }
                for (int k = 0; k < poly.vertCount; ++k)
                    if (poly.neis[k] == 0) out.lines.push_back({vert(k), vert((k + 1) % poly.vertCount), edge});
            }
        }
    }
    const Color link(1, 0.3f, 0.9f, 1), obstacle(0.95f, 0.2f, 0.15f, 1);
    for (const LinkEntry& l : links)
        if (l.placed) out.lines.push_back({l.shape.start, l.shape.end, link});
    for (const ObstacleEntry& o : obstacles) {
        if (!o.placed) continue;
        // Each pair differs in one bit of the corner index (0-1, 0-2, 0-4), so the corners must be
        // numbered with one bit per axis.
        static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                         {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto& e : edges) out.lines.push_back({o.shape.corners[e[0]], o.shape.corners[e[1]], obstacle});
    }
    crowd.DebugPaths(out);
}

NavigationStats RecastNavigation::Stats() const {
    // Works on a copy: the running counters come from the member, while the current totals are
    // filled in here and do not pile up from call to call.
    NavigationStats s = stats;
    s.tilesInUse = static_cast<int>(tilesInUse.size());
    s.pendingBatches = static_cast<int>(batches.size());
    s.agents = crowd.Count();
    for (const SurfaceEntry& e : surfaces) s.sources += static_cast<int>(e.sources.size());
    return s;
}
