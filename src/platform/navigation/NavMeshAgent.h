// A character that walks on the navigation mesh: give it a destination and it finds the way, avoids other agents
// and crosses off-mesh links; game code reads how far the path gets and how fast it moves.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/navigation/NavAgentState.h"
#include "platform/navigation/NavMeshPath.h"
#include "platform/scene/Behaviour.h"

struct NavAgentProxy;

// Moves its object's transform (at the feet, plus `baseOffset`) once per physics step while enabled; a disabled
// agent leaves the transform alone and answers with what it last knew. Requests take effect at the next physics
// step: pathPending() is true from SetDestination until the path has been found.
class NavMeshAgent final : public Behaviour {
public:
    float speed = 3.5f;            // metres per second, the top speed, also while crossing an off-mesh link
    float angularSpeed = 120;      // degrees per second of turning towards the way it walks
    float acceleration = 8;        // metres per second squared
    float stoppingDistance = 0;    // metres: stops this far from the destination
    float radius = 0.35f;          // metres, for avoiding other agents
    float height = 1.8f;           // metres
    float baseOffset = 0;          // metres from the mesh up to the object's origin
    int avoidancePriority = 50;    // 0..99; lower numbers are avoided by higher ones more
    bool updatePosition = true;    // write the position to the transform
    bool updateRotation = true;    // turn the transform towards the way it walks

    // False when the agent is not on the mesh (its path status is then invalid).
    bool SetDestination(const Vector3& target);
    // Puts the agent at the mesh point nearest `position` (within about a metre); false, off the mesh and with
    // an invalid path when there is none. Ends any off-mesh link crossing.
    bool Warp(const Vector3& position);
    // Forgets the destination and stops.
    void ResetPath();
    // A path from the agent's position to `target`, as NavMesh::CalculatePath.
    bool CalculatePath(const Vector3& target, NavMeshPath& path) const;

    Vector3 destination() const;
    bool hasPath() const;
    bool pathPending() const;
    NavMeshPathStatus pathStatus() const;
    // Metres along the path to the destination; 0 with no path, infinity while pending.
    float remainingDistance() const;
    Vector3 velocity() const;
    bool isOnNavMesh() const;
    bool isOnOffMeshLink() const;
    bool isStopped() const;
    void SetStopped(bool stopped);

    // Written by the navigation service once per physics step and on requests; kept when disabled.
    NavAgentState state;
    // Backend bookkeeping: the agent's place in the navigation service.
    NavAgentProxy* navProxy = nullptr;

protected:
    void OnEnable() override;
    void OnDisable() override;
};
