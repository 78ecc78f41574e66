// The agents of the Recast navigation service: a Detour crowd for steering and avoidance, plus what the crowd
// does not do itself (placing agents once the mesh exists, path status, stopping distance, crossing off-mesh
// links at the agent's own speed, following tile swaps).
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/navigation/NavigationService.h"
#include "platform/scene/Ref.h"

class NavMeshAgent;
struct NavAgentProxy;
class dtCrowd;
class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

class RecastCrowd {
public:
    RecastCrowd();
    ~RecastCrowd();

    // Binds to a mesh (once it exists); agents added before are placed at the next update.
    bool Init(dtNavMesh* mesh, dtNavMeshQuery* query, const dtQueryFilter& filter, float maxAgentRadius,
              const Vector3& placementExtents);
    void SetFilter(const dtQueryFilter& filter);

    void Add(NavMeshAgent& a);
    void Remove(NavMeshAgent& a);
    // `building`: the mesh is being built, so an agent not placed yet may still get there.
    bool SetDestination(NavMeshAgent& a, const Vector3& target, bool building);
    bool Warp(NavMeshAgent& a, const Vector3& position);
    void Reset(NavMeshAgent& a);
    float RemainingDistance(const NavMeshAgent& a) const;

    // Once per physics step, after tiles were swapped; `meshChanged` replans every agent that has a destination.
    void Update(float dt, bool meshChanged);
    // Drops every agent from the crowd (the mesh is going); they are placed again when a mesh exists.
    void Unbind();

    void DebugPaths(NavDebugGeometry& out) const;
    int Count() const { return static_cast<int>(agents.size()); }

private:
    NavAgentProxy* Find(const NavMeshAgent& a) const;
    bool Place(NavAgentProxy& e, const Vector3& position);
    void Request(NavAgentProxy& e, bool visible);
    void ReadState(NavAgentProxy& e, float dt);
    void Cross(NavAgentProxy& e, float dt);
    void WriteTransform(NavAgentProxy& e, const Vector3& feet, const Vector3& velocity, float dt);
    void PushParams(NavAgentProxy& e, bool force);

    dtCrowd* crowd = nullptr;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    const dtQueryFilter* filterRef = nullptr;
    Vector3 extents{1, 1.5f, 1};
    float maxRadius = 1;
    std::vector<std::unique_ptr<NavAgentProxy>> agents;
};
