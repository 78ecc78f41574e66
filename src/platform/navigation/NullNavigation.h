// Navigation that builds nothing: agents stay where they are with invalid paths, queries find nothing.
#pragma once

#include "platform/navigation/NavigationService.h"

// Stands in for a navigation backend where no mesh is wanted: surface, obstacle and link calls are
// accepted and dropped, while agent calls and queries answer with failure. Nothing is ever queued,
// so IsBuilding stays false and WaitForBuilds returns at once. The mesh version stays 0, so a view
// that redraws on a version change sees none. The one thing it keeps is a count of update
// requests, which Stats returns with the other counters at their defaults.
class NullNavigation final : public NavigationService {
public:
    bool IsSimulated() const override { return false; }
    void AddSurface(NavMeshSurface&) override {}
    void RemoveSurface(NavMeshSurface&) override {}
    void BuildSurface(NavMeshSurface&) override {}
    void UpdateSurface(NavMeshSurface&, const Bounds&, SceneObject*) override { ++stats.updateRequests; }
    bool IsBuilding() const override { return false; }
    void WaitForBuilds() override {}
    void AddAgent(NavMeshAgent& a) override;
    void RemoveAgent(NavMeshAgent&) override {}
    bool SetAgentDestination(NavMeshAgent& a, const Vector3& target) override;
    bool WarpAgent(NavMeshAgent& a, const Vector3& position) override;
    void ResetAgentPath(NavMeshAgent& a) override;
    float AgentRemainingDistance(const NavMeshAgent&) const override { return 0; }
    void AddObstacle(NavMeshObstacle&) override {}
    void RemoveObstacle(NavMeshObstacle&) override {}
    void AddLink(NavMeshLink&) override {}
    void RemoveLink(NavMeshLink&) override {}
    void LinkChanged(NavMeshLink&) override {}
    bool CalculatePath(const Vector3&, const Vector3&, NavMeshPath& path) override;
    bool SamplePosition(const Vector3&, float, NavMeshHit& hit) override;
    void DebugGeometry(NavDebugGeometry&) const override {}
    uint64_t MeshVersion() const override { return 0; }
    NavigationStats Stats() const override { return stats; }

private:
    NavigationStats stats;
};
