// The body of a computer-controlled character: walks on the navigation mesh at a chosen pace, drives its
// animator from how it really moves, pitches its spine to aim (replicated), kicks back on recoil, and answers
// what it can see. Decisions and movement run on the host; every peer shows the aim.
#pragma once

#include <cstdint>

#include "platform/core/Vector3.h"
#include "platform/navigation/NavMeshPath.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkVariable.h"
#include "platform/scene/Ref.h"

class AiTarget;
class Animator;
class Collider;
class NavMeshAgent;
class Transform;

class AiBase final : public NetworkBehaviour {
public:
    using Self = AiBase;
    static constexpr float kEyeHeight = 1.5f;     // metres above the origin
    static constexpr float kNearSight = 3;        // metres within which the view cone does not apply

    Ref<Transform> Spine;
    // The spine's pitch in degrees, stored with +90; 90 is the level pose.
    NetworkVariable<float> SpineRotation{this, 90.0f};
    NetworkVariable<float> CurrentRecoil{this, 0.0f};  // degrees of extra upward pitch
    float speedModifier = 1;
    float AccelLerp = 0.5f;        // per frame
    float TurnLerp = 0.2f;         // per frame
    float AgentDefaultSpeed = 3.5f;  // metres per second
    float Range = 20;              // metres
    uint32_t TargetLoS = 0xFFFFFFFBu;  // layers that sight rays test
    float FieldOfView = 60;        // degrees, half-angle

    float UsedSpeed = 3.5f;        // the pace the agent is steered towards

    void SetDestination(const Vector3& pos);
    NavMeshPathStatus GetPathStatus() const;
    // The path to the last destination is still being found, or reaches it. Before any destination: true.
    bool CanReachDestionation() const;
    void SetDefaultSpeed() { UsedSpeed = AgentDefaultSpeed; }
    void SetCalmSpeed() { UsedSpeed = AgentDefaultSpeed / 3; }
    void SetHoldingType(int typeId);
    void SetSpineRotation(float rot);
    void ApplyRecoil(float recoil);
    ClientRpc<> ShootAnim_ClientRpc{this, "ShootAnim_ClientRpc", &Self::OnShootAnim};
    Vector3 GetRaySource() const;
    AiTarget* GetNearestVisibleTarget() const;
    bool HasLineOfSight(Collider* c, float range) const;
    // Puts the character at `pos` on the mesh (host).
    void Warp(const Vector3& pos);
    NavMeshAgent* Agent() const;

protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;

private:
    void OnShootAnim();

    Ref<NavMeshAgent> agent;
    Ref<Animator> anim;
    float smoothedSpeed = 0;
    Vector3 previousForward = Vector3::forward;
    float yawChange = 0;
    bool warnedBadValue = false;
};
