/*
 * Links what the body does to what is seen. On the deciding peer, Update decays the recoil, feeds
 * the animator from the real turn and the agent's velocity, and eases the agent's speed towards
 * UsedSpeed. LateUpdate then runs on every peer and poses the spine from SpineRotation and
 * CurrentRecoil, the two values that replicate. The sight queries stand apart from this and cast
 * rays from the eye point when called. Awake fills agent and anim, and the other methods test both
 * for null.
 */
#include "modes/AiBase.h"

#include <cmath>
#include <limits>

#include "modes/AiAuthority.h"
#include "modes/AiTarget.h"
#include "modes/GamemodeManager.h"
#include "platform/anim/Animator.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Layers.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"

namespace {
// The operators' own colliders: players' shots hit them, their own sight rays can leave them out.
const bool aiLayer = Layers::Define(12, "Ai");

const auto reg = ComponentType<AiBase>("AiBase")
                     .Field("Spine", &AiBase::Spine)
                     .Field("speedModifier", &AiBase::speedModifier)
                     .Field("AccelLerp", &AiBase::AccelLerp)
                     .Field("TurnLerp", &AiBase::TurnLerp)
                     .Field("AgentDefaultSpeed", &AiBase::AgentDefaultSpeed)
                     .Field("Range", &AiBase::Range)
                     .Field("TargetLoS", &AiBase::TargetLoS)
                     .Field("FieldOfView", &AiBase::FieldOfView);
}  // namespace

void AiBase::Awake() {
    (void)aiLayer;
    if (!GamemodeManager::AiEnabled()) {
        ::Destroy(gameObject());
        return;
    }
    // UsedSpeed is not a registered field, so it takes its first value from AgentDefaultSpeed
    // here.
    UsedSpeed = AgentDefaultSpeed;
    agent = GetComponent<NavMeshAgent>();
    anim = GetComponent<Animator>();
    if (!anim) anim = GetComponentInChildren<Animator>(true);
    // Without this the first Update would measure the turn from the default forward: a body placed
    // facing 90 degrees away would show a 90 degree turn in one frame.
    previousForward = transform()->forward();
    // Clients take the character's position from the network.
    if (NavMeshAgent* a = agent.get()) a->SetEnabled(AiDecidesHere());
}

NavMeshAgent* AiBase::Agent() const { return agent.get(); }

void AiBase::SetDestination(const Vector3& pos) {
    // The agent is disabled on clients, so a destination set there is dropped.
    if (NavMeshAgent* a = agent.get(); a && a->isActiveAndEnabled()) a->SetDestination(pos);
}

NavMeshPathStatus AiBase::GetPathStatus() const {
    NavMeshAgent* a = agent.get();
    return a ? a->pathStatus() : NavMeshPathStatus::PathInvalid;
}

bool AiBase::CanReachDestionation() const {
    NavMeshAgent* a = agent.get();
    if (!a) return false;
    // A character that was never sent anywhere has nothing it cannot reach.
    if (!a->state.hasDestination) return true;
    // A pending path counts as reachable, so a caller that asks right after SetDestination is not
    // told of a failure too early. A finished path that ends short of the destination gives false.
    return a->pathPending() || a->pathStatus() == NavMeshPathStatus::PathComplete;
}

void AiBase::Warp(const Vector3& pos) {
    if (NavMeshAgent* a = agent.get(); a && a->isActiveAndEnabled()) {
        if (!a->Warp(pos)) Log::Warning("Operator placed off the navigation mesh", gameObject());
    }
    // Set in every case, so the body stands at pos even when the agent is absent, disabled or
    // could not be warped.
    transform()->SetPosition(pos);
}

void AiBase::SetHoldingType(int typeId) {
    if (Animator* a = anim.get()) a->SetInteger("HoldingType", typeId);
}

void AiBase::SetSpineRotation(float rot) { SpineRotation.SetValue(rot + 90); }

// Kicks add up: two of 4 degrees in the same frame give 8, which Update then decays.
void AiBase::ApplyRecoil(float recoil) { CurrentRecoil.SetValue(CurrentRecoil.Value() + recoil); }

void AiBase::OnShootAnim() {
    if (Animator* a = anim.get()) a->SetTrigger("Shoot");
}

Vector3 AiBase::GetRaySource() const { return transform()->position() + Vector3(0, kEyeHeight, 0); }

// Filters from cheap to costly: player flag, view cone, then the ray. Distance is measured between
// the two origins, while the cone and the ray use the target's aim point. On equal distances the
// earlier entry in All wins.
AiTarget* AiBase::GetNearestVisibleTarget() const {
    float best = std::numeric_limits<float>::infinity();
    AiTarget* result = nullptr;
    const Vector3 e = GetRaySource();
    const Vector3 here = transform()->position(), forward = transform()->forward();
    for (const Ref<AiTarget>& ref : AiTarget::All) {
        AiTarget* t = ref.get();
        if (!t || !t->IsPlayer || !t->isActiveAndEnabled()) continue;
        const Vector3 p = t->GetPoint();
        const float d = Vector3::Distance(here, t->transform()->position());
        // FieldOfView is compared with the angle to one side, so 60 covers a cone of 120 degrees.
        // A player 2 m behind still goes on to the ray test; one 4 m behind, at about 180 degrees,
        // is skipped.
        if (d > kNearSight && Vector3::Angle(p - e, forward) > FieldOfView) continue;
        RaycastHit hit;
        // Player bodies carry trigger colliders: sight rays see them.
        if (!Physics::Raycast(e, p - e, hit, Range, TargetLoS, QueryTriggerInteraction::Collide)) continue;
        // The first collider on the ray must sit on the very object that holds the AiTarget; a
        // wall in front, or a collider on a child object, does not count as seeing it.
        if (!hit.collider || hit.collider->gameObject()->GetComponent<AiTarget>() != t) continue;
        if (d < best) {
            best = d;
            result = t;
        }
    }
    return result;
}

bool AiBase::HasLineOfSight(Collider* c, float range) const {
    if (!c) return false;
    const Vector3 e = GetRaySource();
    RaycastHit hit;
    // Aims at the collider's transform origin, not the centre of its shape. Another collider met
    // first gives false, even one on the same object.
    if (!Physics::Raycast(e, c->transform()->position() - e, hit, range, TargetLoS, QueryTriggerInteraction::Collide))
        return false;
    return hit.collider == c;
}

void AiBase::Update() {
    if (!AiDecidesHere() || (IsSpawned() && !IsServer())) return;
    const float dt = Time::deltaTime;
    // At a frame of 0.02 s the factor is 0.1, so a recoil of 4 becomes 3.6.
    CurrentRecoil.SetValue(Mathf::Lerp(CurrentRecoil.Value(), 0, dt * 5));

    const Vector3 forward = transform()->forward();
    yawChange = Vector3::SignedAngle(previousForward, forward, transform()->up());
    previousForward = forward;
    NavMeshAgent* a = agent.get();
    if (Animator* an = anim.get()) {
        // The animator's own parameter holds the smoothed value between frames: from 0, a turn of
        // 10 degrees with TurnLerp 0.2 gives 2.
        an->SetFloat("Turn", Mathf::Lerp(an->GetFloat("Turn"), yawChange, TurnLerp));
        const float moving = a ? a->velocity().magnitude() : 0;
        // smoothedSpeed feeds into its own next value, so a single non-finite velocity let in here
        // would stay for good.
        if (std::isfinite(moving)) smoothedSpeed = Mathf::Lerp(smoothedSpeed, moving, AccelLerp);
        an->SetFloat("Forward", smoothedSpeed * speedModifier);
    }
    if (a) {
        // Slower through a hole in a wall.
        const float target = a->isOnOffMeshLink() ? UsedSpeed / 3 : UsedSpeed;
        // With the defaults, entering a link moves the speed from 3.5 towards 1.17, and the first
        // frame gives about 2.33.
        a->speed = Mathf::Lerp(a->speed, target, AccelLerp);
    }
}

void AiBase::LateUpdate() {
    // Recoil is subtracted because a smaller pitch tilts up: SetSpineRotation(-10) stores 80, and
    // a recoil of 4 makes it 76.
    const float pitch = SpineRotation.Value() - CurrentRecoil.Value();
    if (!std::isfinite(pitch)) {
        // Replicated from the host: a value that is not finite is ignored, and said once.
        if (!warnedBadValue) Log::Warning("Ignoring a non-finite spine angle of an AI body", gameObject());
        warnedBadValue = true;
        return;
    }
    if (Transform* s = Spine.get()) s->SetLocalRotation(Quaternion::Euler(pitch, 0, 0));
}
