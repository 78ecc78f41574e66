/*
 * Drives one siege operator: each frame Think picks a single course of action, and the first that
 * applies wins. A visible target comes first, then a breach in progress, then a remembered point
 * of interest, then the crate or a search for it. PointOfInterestPriority is 1 for a place where a
 * target was seen and 2 for searching and breaching, and it decides whether a breach may continue.
 * Operators share the discovered crate through SiegeAiManager, and the static Operators list keeps
 * them to one breach at a time. Shots are resolved where the decisions run; their effects are sent
 * to the peers.
 */
#include "modes/SiegeOperatorAi.h"

#include <algorithm>
#include <cmath>

#include "modes/AiBase.h"
#include "modes/AiAuthority.h"
#include "modes/AiTarget.h"
#include "modes/AiWall.h"
#include "modes/LevelSettings.h"
#include "modes/SiegeAiManager.h"
#include "modes/SiegeSupply.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/core/Random.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Layers.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerController.h"
#include "structures/Damagable.h"

thread_local std::vector<Ref<SiegeOperatorAi>> SiegeOperatorAi::Operators;

namespace {
const auto weaponReg = RecordType<AiWeapon>("AiWeapon")
                           .Field("WeaponInHands", &AiWeapon::WeaponInHands)
                           .Field("ShootSound", &AiWeapon::ShootSound)
                           .Field("damage", &AiWeapon::damage)
                           .Field("Interval", &AiWeapon::Interval)
                           .Field("recoil", &AiWeapon::recoil)
                           .Field("Spread", &AiWeapon::Spread)
                           .Field("HoldTypeAnimId", &AiWeapon::HoldTypeAnimId)
                           .Field("MuzzleFlash", &AiWeapon::MuzzleFlash);

const auto reg = ComponentType<SiegeOperatorAi>("SiegeOperatorAi")
                     .Field("AttackRange", &SiegeOperatorAi::AttackRange)
                     .Field("weapons", &SiegeOperatorAi::weapons)
                     .Field("UseFlashlight", &SiegeOperatorAi::UseFlashlight)
                     .Field("Flashlight", &SiegeOperatorAi::Flashlight)
                     .Field("MuzzleFlash", &SiegeOperatorAi::MuzzleFlash)
                     .Field("Tracer", &SiegeOperatorAi::Tracer);

// Height is ignored, so a point straight above or below counts as distance 0.
float Horizontal(const Vector3& a, const Vector3& b) {
    Vector3 d = a - b;
    d.y = 0;
    return d.magnitude();
}

// Turns `from` towards `to` by at most `maxRadians`, and changes its length by at most `maxLength`.
Vector3 RotateTowards(const Vector3& from, const Vector3& to, float maxRadians, float maxLength) {
    const float la = from.magnitude(), lb = to.magnitude();
    // A vector of almost no length has no direction to turn, and dividing by its length would blow
    // up, so it is only moved towards the goal.
    if (la < 1e-6f || lb < 1e-6f) return Vector3::MoveTowards(from, to, maxLength);
    const Vector3 a = from / la, b = to / lb;
    // Rounding can push the dot product of two unit vectors slightly past 1, for which acos gives
    // NaN; the clamp prevents that.
    const float angle = std::acos(std::clamp(Vector3::Dot(a, b), -1.0f, 1.0f));
    Vector3 dir = b;
    if (angle > maxRadians) {
        Vector3 axis = Vector3::Cross(a, b);
        // Parallel or opposite vectors have no cross product to turn around, so another
        // perpendicular axis is taken. Up serves unless the vector is itself nearly vertical, when
        // right is used.
        if (axis.sqrMagnitude() < 1e-12f) axis = Vector3::Cross(a, std::fabs(a.y) < 0.9f ? Vector3::up : Vector3::right);
        dir = Quaternion::AngleAxis(maxRadians * Mathf::Rad2Deg, axis.normalized()) * a;
    }
    const float length = la + std::clamp(lb - la, -maxLength, maxLength);
    return dir * length;
}
}  // namespace

void SiegeOperatorAi::Awake() {
    ai = GetComponent<AiBase>();
    audioSource = GetComponentInChildren<AudioSource>(true);
}

void SiegeOperatorAi::OnEnable() {
    // Removing this operator before adding it keeps it in the list once, however often it is
    // enabled; dead references go at the same time.
    std::erase_if(Operators, [this](const Ref<SiegeOperatorAi>& o) { return !o || o.get() == this; });
    Operators.emplace_back(this);
}

void SiegeOperatorAi::OnDestroy() {
    std::erase_if(Operators, [this](const Ref<SiegeOperatorAi>& o) { return !o || o.get() == this; });
}

void SiegeOperatorAi::Start() {
    if (weapons.empty()) Log::Warning("Operator without a weapon: it cannot shoot", gameObject());
    else SwitchWeapon(0);
    LevelSettings* level = LevelSettings::Instance.get();
    if (!level)
        if (Engine* e = Engine::current()) level = e->FindObjectOfType<LevelSettings>();
    if (level) {
        // The level's night setting replaces the operator's own UseFlashlight value, which
        // therefore counts only where no level settings exist.
        UseFlashlight = level->NightDuringSiege;
        if (Flashlight) Flashlight->SetActive(UseFlashlight);
    }
}

void SiegeOperatorAi::SwitchWeapon(size_t index) {
    for (size_t i = 0; i < weapons.size(); ++i)
        if (SceneObject* model = weapons[i].WeaponInHands.get()) model->SetActive(i == index);
    // The index must be in range, and the pointer refers into the weapons vector, so adding or
    // removing weapons afterwards would leave it dangling until the next switch.
    SelectedWeapon = &weapons[index];
    if (ai) ai->SetHoldingType(SelectedWeapon->HoldTypeAnimId);
}

void SiegeOperatorAi::Update() {
    if (!AiDecidesHere() || (IsSpawned() && !IsServer())) return;
    Think(Time::deltaTime);
}

void SiegeOperatorAi::Think(float dt) {
    AiBase* body = ai.get();
    if (!body) return;
    if (!SiegeAiManager::SuppliesFound()) LookForSupplies();
    DebugText = "Waiting";
    AiTarget* p = body->GetNearestVisibleTarget();
    const Vector3 here = transform()->position();
    if (p) {
        TargetVisibleFor += dt;
        // A target seen without a break for this long cancels the breach; losing sight resets the
        // time to zero, so brief glimpses do not add up.
        if (TargetVisibleFor >= kDropBreachAfter) BreachPoint.reset();
        const Vector3 at = p->transform()->position();
        const float d = Vector3::Distance(at, here);
        if (d <= AttackRange) {
            // With an AttackRange of 30, an operator closer than 10 stands still and fires, while
            // between 10 and 30 it keeps advancing as it fires.
            body->SetDestination(d < AttackRange / 3 ? here : at);
            AttackPlayer(p, dt);
        } else if (body->CanReachDestionation()) {
            body->SetDefaultSpeed();
            body->SetDestination(at);
        } else if (BreachingAllowed(this)) {
            StartBreaching();
        } else if (BreachPoint) {
            BreachIntoPoint(dt);
        }
        // Refreshed every frame the target is visible, so once sight is lost this holds the last
        // seen position and the full linger time.
        PointOfInterest = at;
        PointOfInterestPriority = 1;
        ForgetPointOfInterest = kLinger;
        return;
    }
    TargetVisibleFor = 0;
    // A breach goes on without a visible target, but a priority of 1 puts the place where a target
    // was last seen ahead of it.
    if (BreachPoint && PointOfInterestPriority != 1) {
        BreachIntoPoint(dt);
        return;
    }
    if (!PointOfInterest) {
        if (SiegeAiManager::SuppliesFound()) AttackSupplies(dt);
        else SearchSupplies();
        return;
    }
    if (body->CanReachDestionation()) {
        if (Horizontal(*PointOfInterest, here) < kReached) {
            DebugText = "Investigating";
            // The linger time runs down only near the point and is refilled only by seeing a
            // target. Once it is used up, a search point is dropped on arrival, and the next frame
            // chooses another.
            if (ForgetPointOfInterest > 0) {
                ForgetPointOfInterest -= dt;
                return;
            }
            PointOfInterest.reset();
            return;
        }
        if (PointOfInterestPriority == 2 && SiegeAiManager::SuppliesFound()) {
            PointOfInterest.reset();  // the crate is known: the next frame goes for it
            return;
        }
        DebugText = "Going to investigate";
        if (PointOfInterestPriority == 1) body->SetDefaultSpeed();
        else body->SetCalmSpeed();
        body->SetDestination(*PointOfInterest);
        return;
    }
    // The point cannot be reached on foot. If another operator is already breaching and this one
    // has no breach of its own, it does nothing this frame and asks again on the next.
    if (BreachingAllowed(this)) StartBreaching();
    else if (BreachPoint) BreachIntoPoint(dt);
    else return;
    // Without this a point left by a seen target would keep priority 1, and the breach check near
    // the top of Think would skip the breach on the next frame.
    PointOfInterestPriority = 2;
}

void SiegeOperatorAi::LookForSupplies() {
    SiegeSupply* crate = SiegeSupply::MainSupplies.get();
    SiegeAiManager* m = SiegeAiManager::instance.get();
    if (!crate || !m || !ai) return;
    const Vector3 c = crate->transform()->position();
    const Vector3 e = transform()->position() + Vector3(0, 0.33f, 0);
    // Close to the crate the facing does not matter. Farther away the angle from straight ahead
    // must stay within FieldOfView, so a value of 60 covers 60 degrees to either side.
    if (Vector3::Distance(transform()->position(), c) > kCrateNear &&
        Vector3::Angle(c - e, transform()->forward()) > ai->FieldOfView)
        return;
    RaycastHit hit;
    // The ray goes towards the crate but reports what it hits, so a wall in between hides the
    // crate.
    if (!Physics::Raycast(e, c - e, hit, kCrateSight, ai->TargetLoS, QueryTriggerInteraction::Ignore)) return;
    if (!hit.collider) return;
    if (SiegeSupply* seen = hit.collider->gameObject()->GetComponentInParent<SiegeSupply>()) {
        // The find is stored in the manager, so every operator that asks SuppliesFound knows of it
        // from then on.
        m->SetFoundSupply(seen->transform());
        Log::Info("Supplies found!");
    }
}

void SiegeOperatorAi::SearchSupplies() {
    DebugText = "Searching Supplies";
    PointOfInterestPriority = 2;
    if (SiegeAiManager* m = SiegeAiManager::instance.get())
        if (!SiegeAiManager::PossibleSupplyPoints.empty()) PointOfInterest = m->GetRandomSupplyPoint();
}

void SiegeOperatorAi::AttackSupplies(float dt) {
    DebugText = "Attacking Supplies";
    SiegeSupply* crate = SiegeSupply::MainSupplies.get();
    AiBase* body = ai.get();
    if (!crate || !body) return;
    Collider* c = crate->GetComponent<Collider>();
    // With a clear line to the crate the operator stops where it stands and shoots; otherwise it
    // walks on towards the crate.
    if (body->HasLineOfSight(c, kShootCrateFrom)) {
        body->SetDestination(transform()->position());
        AiTarget* target = crate->GetComponent<AiTarget>();
        if (target) {
            LookAt(target->GetPoint(), dt);
            // The multiplier of 2 doubles the pause between shots, so the crate is fired at half
            // as often as a player.
            TryShoot(target, 2, dt);
        }
        return;
    }
    body->SetDestination(crate->transform()->position());
}

void SiegeOperatorAi::AttackPlayer(AiTarget* p, float dt) {
    DebugText = "Attacking Player";
    ai->UsedSpeed = ai->AgentDefaultSpeed / 3;
    LookAt(p->transform()->position(), dt);
    TryShoot(p, 1, dt);
}

void SiegeOperatorAi::LookAt(const Vector3& q, float dt) {
    AiBase* body = ai.get();
    Transform* spine = body ? body->Spine.get() : nullptr;
    Transform* t = transform();
    const Vector3 from = spine ? spine->position() : t->position() + Vector3(0, AiBase::kEyeHeight, 0);
    // The spine's own forward is pitched by the rig's level pose; the body's heading with the replicated
    // pitch is what it looks along.
    const Vector3 current = Quaternion::Euler(body ? body->SpineRotation.Value() - 90 : 0, t->rotation().eulerAngles().y, 0) *
                            Vector3::forward;
    // The aim turns by at most one radian, about 57 degrees, from the current heading in each
    // call.
    const Vector3 look = RotateTowards(current, q - from, 1.0f, 1.0f);
    if (look.sqrMagnitude() < 1e-8f) return;
    const Quaternion r = Quaternion::LookRotation(look);
    const Vector3 euler = r.eulerAngles();
    // The body takes only the yaw, eased by dt * 5: a frame of 0.02 seconds covers a tenth of the
    // remaining turn. The pitch goes to the spine, so the body stays upright.
    t->SetRotation(Quaternion::Lerp(t->rotation(), Quaternion::Euler(0, euler.y, 0), Mathf::Clamp01(dt * 5)));
    if (body) body->SetSpineRotation(euler.x);
}

void SiegeOperatorAi::TryShoot(AiTarget* t, float multiplier, float dt) {
    if (!SelectedWeapon) return;
    // The first call fires at once, then later calls count down. With an interval of 0.1, a
    // multiplier of 2 and frames of 0.06, four calls use up the 0.2 and the fifth fires. The time
    // runs only while this is called, not while the operator has no target.
    if (WeaponInterval <= 0) {
        WeaponInterval = SelectedWeapon->Interval * multiplier;
        Shoot(t);
    } else {
        WeaponInterval -= dt;
    }
}

void SiegeOperatorAi::Shoot(AiTarget* t) {
    AiBase* body = ai.get();
    if (!body || !t || !SelectedWeapon) return;
    const AiWeapon& w = *SelectedWeapon;
    body->ApplyRecoil(Random::Range(0.5f * w.recoil, w.recoil));
    body->ShootAnim_ClientRpc();
    // Starting the ray at the tracer makes the drawn shot and the real one begin at the same
    // place.
    const Vector3 origin = Tracer ? Tracer->transform()->position() : body->GetRaySource();
    const Quaternion spread =
        Quaternion::Euler(Random::Range(-w.Spread, w.Spread), Random::Range(-w.Spread, w.Spread), Random::Range(-w.Spread, w.Spread));
    const Vector3 direction = spread * (t->GetPoint() - origin);
    // Never the local first-person rig: a player is hit through the body that the others see.
    const int playerLayer = Layers::NameToLayer("Player");
    uint32_t mask = Layers::DefaultRaycastLayers;
    // A negative layer number means that the layer is not defined, and shifting by it would be
    // undefined behaviour, so the mask is then left as it is.
    if (playerLayer >= 0) mask &= ~(1u << playerLayer);
    RaycastHit hit;
    if (Physics::Raycast(origin, direction, hit, kShotReach, mask, QueryTriggerInteraction::Collide) && hit.collider) {
        SceneObject* o = hit.collider->gameObject();
        NetworkPlayer* np = o->GetComponentInParent<NetworkPlayer>();
        if (np && np->IsOwner() && PlayerController::instance) {
            // The host's own body: the host's player takes the hit (its body only mirrors the rig).
            PlayerController::instance->Damage(hit, 0, w.damage, hit.collider);
        } else if (Damagable* d = o->GetComponentInParent<Damagable>()) {
            // Whatever else was struck takes the damage through a Damagable on it or on one of its
            // parents; without one the shot has no effect beyond its visuals.
            d->Damage(hit, 0, w.damage, hit.collider);
        }
    }
    if (IsSpawned()) PlayShootEffects_ClientRpc(direction);
    else OnShootEffects(direction);
}

void SiegeOperatorAi::OnShootEffects(const Vector3& direction) {
    if (!Vector3::IsFinite(direction)) return Log::Warning("Operator shot along a direction that is not finite; not shown", gameObject());
    if (SelectedWeapon && SelectedWeapon->MuzzleFlash && MuzzleFlash) MuzzleFlash->Play();
    if (audioSource && SelectedWeapon && SelectedWeapon->ShootSound) audioSource->PlayOneShot(SelectedWeapon->ShootSound, 1);
    if (ParticleSystem* tracer = Tracer.get()) {
        // Stopping first lets the tracer start afresh when shots follow one another quickly.
        tracer->Stop();
        if (direction.sqrMagnitude() > 1e-8f) tracer->transform()->SetRotation(Quaternion::LookRotation(direction));
        tracer->Play();
    }
}

bool SiegeOperatorAi::BreachingAllowed(const SiegeOperatorAi* asking) {
    // One breach at a time is allowed among all operators. A destroyed operator's reference is
    // null, so a breach it left unfinished does not block the rest.
    if (asking && asking->BreachPoint) return false;
    for (const Ref<SiegeOperatorAi>& o : Operators)
        if (o && o->BreachPoint) return false;
    return true;
}

void SiegeOperatorAi::StartBreaching() {
    PointOfInterestPriority = 2;
    Log::Info("SearchinBreachPoint");
    // A breach needs a place to get to; without a point of interest only the priority has changed.
    if (!PointOfInterest || !ai) return;
    BreachingResult r = AiWall::GetBreachingPointFromOutside(transform()->position(), *PointOfInterest, ai->Agent());
    // The approach is where the operator walks to, and the other position is where the charge is
    // set. Holding a BreachPoint is also what makes BreachingAllowed refuse the others.
    BreachPoint = r.approach;
    BreachChargePlacePos = r.charge;
}

// Called once per frame, this walks to the approach point, places one charge, backs away while the
// charge exists, and ends the breach once it is gone.
void SiegeOperatorAi::BreachIntoPoint(float dt) {
    AiBase* body = ai.get();
    if (!body || !BreachPoint) return;
    body->SetDefaultSpeed();
    DebugText = "Breaching";
    body->SetDestination(*BreachPoint);
    if (body->GetPathStatus() == NavMeshPathStatus::PathInvalid) {
        // With no valid path the breach is given up, which also lets another operator try.
        BreachPoint.reset();
        return;
    }
    if (Horizontal(*BreachPoint, transform()->position()) < kReached && !BreachCharge && !BreachPlaced) {
        std::shared_ptr<Template> tpl = Resources::Load("C4");
        SceneObject* charge = tpl && tpl->Root() ? Instantiate(*tpl, BreachChargePlacePos, Quaternion::identity) : nullptr;
        if (!charge) {
            Log::Error("No charge template \"C4\": the breach is given up", gameObject());
            BreachPoint.reset();
            return;
        }
        // A kinematic body is not moved by gravity or collisions, so the charge stays where it is
        // put.
        if (Rigidbody* rb = charge->GetComponent<Rigidbody>()) rb->SetKinematic(true);
        // The vector runs from the charge to one unit above the approach point. The charge is
        // turned along it and moved 0.18 units that way, towards the operator.
        const Vector3 w = (*BreachPoint + Vector3::up) - BreachChargePlacePos;
        if (w.sqrMagnitude() > 1e-8f) {
            charge->transform()->SetRotation(Quaternion::LookRotation(w));
            charge->transform()->SetPosition(BreachChargePlacePos + w.normalized() * 0.18f);
        }
        BreachCharge = charge;
        BreachPlaced = true;
        // The retreat direction is fixed at placement, because LookAt turns the operator towards
        // the charge afterwards and its own backward direction would keep changing. If it faced
        // straight up or down, a fixed direction is used instead.
        Vector3 back = -transform()->forward();
        back.y = 0;
        BreachHideDir = back.sqrMagnitude() > 1e-8f ? back.normalized() : Vector3::back;
    }
    if (!BreachPlaced) return;
    // The reference turns null when the charge object is destroyed, which is the signal that the
    // waiting is over.
    if (SceneObject* charge = BreachCharge.get()) {
        const Vector3 c = charge->transform()->position();
        LookAt(c, dt);
        body->SetDefaultSpeed();
        body->SetDestination(c + BreachHideDir * kBackOff);
        return;
    }
    // Both are cleared so that this operator can place a charge again and others may start a
    // breach.
    BreachPlaced = false;
    BreachPoint.reset();
}
