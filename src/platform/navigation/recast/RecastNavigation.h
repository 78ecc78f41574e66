// Navigation on Recast/Detour: one tiled Detour mesh per engine, tiles built by a worker thread from snapshots
// of the surfaces' colliders and swapped in together at a physics step boundary, a Detour crowd for agents.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/navigation/NavigationService.h"
#include "platform/navigation/recast/NavBuildData.h"
#include "platform/navigation/recast/RecastCrowd.h"
#include "platform/navigation/recast/RecastTileWorker.h"
#include "platform/scene/Ref.h"

class Collider;
class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

class RecastNavigation final : public NavigationService {
public:
    // A tile batch asked for by a change is in use at most this many physics steps after the request: the main
    // thread waits for the worker then, so a slow worker costs a pause, never a stale mesh for long.
    static constexpr int kMaxLatencySteps = 4;

    RecastNavigation();
    ~RecastNavigation() override;

    bool IsSimulated() const override { return true; }
    void PhysicsStep(float dt) override;

    void AddSurface(NavMeshSurface& s) override;
    void RemoveSurface(NavMeshSurface& s) override;
    void BuildSurface(NavMeshSurface& s) override;
    void UpdateSurface(NavMeshSurface& s, const Bounds& changed, SceneObject* source) override;
    bool IsBuilding() const override;
    void WaitForBuilds() override;

    void AddAgent(NavMeshAgent& a) override;
    void RemoveAgent(NavMeshAgent& a) override;
    bool SetAgentDestination(NavMeshAgent& a, const Vector3& target) override;
    bool WarpAgent(NavMeshAgent& a, const Vector3& position) override;
    void ResetAgentPath(NavMeshAgent& a) override;
    float AgentRemainingDistance(const NavMeshAgent& a) const override;

    void AddObstacle(NavMeshObstacle& o) override;
    void RemoveObstacle(NavMeshObstacle& o) override;
    void AddLink(NavMeshLink& l) override;
    void RemoveLink(NavMeshLink& l) override;
    void LinkChanged(NavMeshLink& l) override;

    bool CalculatePath(const Vector3& source, const Vector3& target, NavMeshPath& path) override;
    bool SamplePosition(const Vector3& position, float maxDistance, NavMeshHit& hit) override;

    void DebugGeometry(NavDebugGeometry& out) const override;
    uint64_t MeshVersion() const override { return version; }
    NavigationStats Stats() const override;

private:
    using TileKey = std::pair<int, int>;
    struct Source {
        Ref<Collider> collider;
        Bounds bounds;  // world box when collected or last snapshot
    };
    struct SurfaceEntry {
        Ref<NavMeshSurface> surface;
        NavMeshSurface* raw = nullptr;
        std::vector<Source> sources;
        std::unordered_set<const Collider*> known;
    };
    struct LinkEntry {
        Ref<NavMeshLink> link;
        NavMeshLink* raw = nullptr;
        unsigned int id = 0;
        bool placed = false;
        NavLinkShape shape;
        float cost = -1;
    };
    struct ObstacleEntry {
        Ref<NavMeshObstacle> obstacle;
        NavMeshObstacle* raw = nullptr;
        bool placed = false;
        NavObstacleShape shape;
    };
    struct Batch {
        uint64_t id = 0;
        bool deadline = true;  // full builds have none: agents wait rather than the frame
        int jobs = 0;
        int steps = 0;
        bool discard = false;  // the mesh was cleared after it was asked for
        std::vector<NavTileResult> results;
        std::vector<TileKey> geometryTiles;
    };

    bool EnsureMesh(const NavMeshSurface& s);
    void Collect(SurfaceEntry& e);
    void AddSources(SurfaceEntry& e, SceneObject* object, bool withChildren);
    static bool Usable(const Collider& c);
    bool Qualifies(const Collider& c, const NavMeshSurface& s) const;
    void MarkTiles(const Bounds& changed, std::set<TileKey>& into) const;
    TileKey TileOf(const Vector3& p) const;
    void PollLinksAndObstacles();
    void Flush();
    void CollectResults();
    bool SwapReady(bool waitAll);
    void Swap(Batch& b);
    void UpdateFilter();
    unsigned char LinkArea(float cost);
    Bounds SourceBounds(const SurfaceEntry& e) const;
    void ClearTiles();
    bool FindPoly(const Vector3& p, const Vector3& extents, unsigned int& ref, Vector3& nearest) const;

    NavBuildConfig config;
    bool haveConfig = false;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    std::unique_ptr<dtQueryFilter> filter;
    RecastCrowd crowd;
    RecastTileWorker worker;

    std::vector<SurfaceEntry> surfaces;
    std::vector<LinkEntry> links;
    std::vector<ObstacleEntry> obstacles;
    std::map<float, unsigned char> linkAreas;  // cost modifier -> area id with that cost
    unsigned int nextLinkId = 1;

    std::set<TileKey> dirtyGeometry, dirtyLinks, tilesInUse;
    std::multiset<TileKey> pendingGeometry;  // tiles of batches not yet in use
    bool fullBuildAsked = false;
    std::deque<Batch> batches;
    uint64_t nextBatch = 1;
    bool meshChangedThisStep = false;
    uint64_t version = 1;
    NavigationStats stats;
};
