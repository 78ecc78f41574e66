// The navigation service of one engine: owns this peer's navigation mesh, its agents, obstacles and links.
// Components report to it; game code uses the components and NavMesh queries, never the service's backend.
#pragma once

#include <vector>

#include "platform/core/Bounds.h"
#include "platform/core/Color.h"
#include "platform/core/Vector3.h"
#include "platform/navigation/NavMeshHit.h"
#include "platform/navigation/NavMeshPath.h"
#include "platform/navigation/NavigationStats.h"
#include "platform/scene/EngineService.h"

class NavMeshAgent;
class NavMeshLink;
class NavMeshObstacle;
class NavMeshSurface;
class SceneObject;

// Lines and triangles for the debug view, in world space.
struct NavDebugGeometry {
    struct Line {
        Vector3 a, b;
        Color color;
    };
    std::vector<Vector3> triangles;  // three points each: the walkable polygons
    std::vector<Color> triangleColors;  // one per triangle
    std::vector<Line> lines;         // polygon edges, links, agent paths, obstacles
};

class NavigationService : public EngineService {
public:
    ~NavigationService() override;

    // The navigation service of this thread's engine; null when there is none.
    static NavigationService* Get();

    // False for the null backend: it keeps components and answers every query with nothing.
    virtual bool IsSimulated() const = 0;

    virtual void AddSurface(NavMeshSurface& s) = 0;
    virtual void RemoveSurface(NavMeshSurface& s) = 0;  // idempotent; its tiles are rebuilt without it
    virtual void BuildSurface(NavMeshSurface& s) = 0;
    virtual void UpdateSurface(NavMeshSurface& s, const Bounds& changed, SceneObject* source) = 0;
    virtual bool IsBuilding() const = 0;
    // Blocks until every requested tile is built, then puts them in use (loading, tests, tools).
    virtual void WaitForBuilds() = 0;

    virtual void AddAgent(NavMeshAgent& a) = 0;
    virtual void RemoveAgent(NavMeshAgent& a) = 0;  // idempotent
    virtual bool SetAgentDestination(NavMeshAgent& a, const Vector3& target) = 0;
    virtual bool WarpAgent(NavMeshAgent& a, const Vector3& position) = 0;
    virtual void ResetAgentPath(NavMeshAgent& a) = 0;
    virtual float AgentRemainingDistance(const NavMeshAgent& a) const = 0;

    virtual void AddObstacle(NavMeshObstacle& o) = 0;
    virtual void RemoveObstacle(NavMeshObstacle& o) = 0;  // idempotent
    virtual void AddLink(NavMeshLink& l) = 0;
    virtual void RemoveLink(NavMeshLink& l) = 0;  // idempotent
    virtual void LinkChanged(NavMeshLink& l) = 0;

    virtual bool CalculatePath(const Vector3& source, const Vector3& target, NavMeshPath& path) = 0;
    virtual bool SamplePosition(const Vector3& position, float maxDistance, NavMeshHit& hit) = 0;

    virtual void DebugGeometry(NavDebugGeometry& out) const = 0;
    // Changes whenever the tiles in use, the links or the obstacles change (the debug view redraws then).
    virtual uint64_t MeshVersion() const = 0;
    virtual NavigationStats Stats() const = 0;
};
