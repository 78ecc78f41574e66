/*
 * Carries a rocket from launch to explosion, with the authority on one peer. Awake freezes the
 * body and prepares layers and exhaust, then Start sets its kinematic state and gives the impulse.
 * Update's fuse and OnCollisionEnter both lead to Explode, which damages structures, pushes bodies
 * and removes the object. On a multiplayer client, Awake instead hands the smoke trail to a
 * TrailFollower and removes this component, so the rest runs for a single player or the host.
 */
#include "player/Rocket.h"

#include <vector>

#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Random.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Layers.h"
#include "platform/scene/Time.h"
#include "structures/DestroyTimer.h"
#include "structures/DestructionManager.h"
#include "player/TrailFollower.h"
#include "structures/NetworkedRemoval.h"

namespace {
// The quoted names are lookup keys, separate from the C++ identifiers. body, elapsed and exploded
// are left out because they are run-time state.
const auto reg = ComponentType<Rocket>("Rocket")
                     .Field("thruster", &Rocket::thruster)
                     .Field("CenterOfMass", &Rocket::CenterOfMass)
                     .Field("Velocity", &Rocket::Velocity)
                     .Field("Fuse", &Rocket::Fuse)
                     .Field("explosionForce", &Rocket::explosionForce)
                     .Field("ExplosionRadius", &Rocket::ExplosionRadius)
                     .Field("VoxelSize", &Rocket::VoxelSize)
                     .Field("ExplodeOnlyWithFuse", &Rocket::ExplodeOnlyWithFuse)
                     .Field("StaticFromStart", &Rocket::StaticFromStart);

constexpr float kThrusterDelay = 0.1f;
constexpr float kTrailSeconds = 5;

bool Multiplayer() { return !Networking::RunningSingleplayer; }
// False as well when there is no network manager at all.
bool Host() { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }
}  // namespace

void Rocket::Awake() {
    body = GetComponent<Rigidbody>();
    if (Multiplayer()) {
        if (!Host()) {
            // Only an image of the host's rocket, moved by the network: it neither flies nor explodes here.
            if (body) body->SetKinematic(true);
            // Needed before this component goes: the trail must be detached while the thruster can
            // still be reached.
            KeepTrailOnImage();
            Destroy(this);
            return;
        }
        // Spawning here puts the rocket on the network before Start launches it; one that is
        // already spawned is left alone.
        auto* identity = GetComponent<NetworkObject>();
        if (!identity) Log::Warning("A rocket without a network object is seen by the host alone", gameObject());
        else if (!identity->IsSpawned()) identity->Spawn();
    }
    if (!body) Log::Warning("A rocket without a rigid body cannot fly", gameObject());
    // Fired from inside the shooter's own capsule: a rocket on a layer of its own never touches the player's rig.
    int own = gameObject()->layer, player = Layers::NameToLayer("Player");
    // The call switches off contact between two whole layers, not two objects. Hence the tests:
    // layer 0 is left alone, an unknown "Player" layer (negative) is skipped, and a rocket on the
    // player's own layer must not stop players colliding with each other.
    if (own != 0 && player >= 0 && own != player) Physics::IgnoreLayerCollision(own, player);
    if (body && CenterOfMass) body->SetCenterOfMass(CenterOfMass->localPosition());
    // Held still until Start, which decides by StaticFromStart whether physics takes over.
    if (body) body->SetKinematic(true);
    if (thruster) {
        thruster->gameObject()->SetActive(false);
        StartCoroutine(ShowThruster());
    }
}

Coroutine Rocket::ShowThruster() {
    co_await WaitForSeconds(kThrusterDelay);
    // Tested again because the thruster may have been destroyed during the wait.
    if (thruster) thruster->gameObject()->SetActive(true);
}

void Rocket::Start() {
    // Has to come before the impulse: a kinematic body does not respond to forces, which is also
    // why StaticFromStart keeps the rocket in place.
    if (body) body->SetKinematic(StaticFromStart);
    StartRocket();
}

void Rocket::StartRocket() {
    // The model flies towards its negative forward axis. As an impulse the value is divided by
    // mass: Velocity 30 on a body of mass 2 adds a speed of 15.
    if (body) body->AddForce(-transform()->forward() * Velocity, ForceMode::Impulse);
}

void Rocket::Update() {
    // The frame that brings elapsed up to Fuse only counts; the explosion follows in the next
    // Update. A Fuse of 0 explodes in the first one.
    if (elapsed < Fuse) elapsed += Time::deltaTime;
    else Explode();
}

void Rocket::OnCollisionEnter(const Collision&) {
    // Only the host's copy carries this component in a multiplayer game, but the rule is the host's all the same.
    if (ExplodeOnlyWithFuse || exploded) return;
    if (Multiplayer() && !Host()) return;
    Explode();
}

void Rocket::KeepTrailOnImage() {
    if (!thruster || thruster->childCount() == 0) return;
    // The host's removal takes the image with all its children: a trail of its own can outlive it and fade.
    Transform* trail = thruster->GetChild(0);
    // An empty marker takes over the trail's local pose under the thruster. It dies with the
    // rocket, and its empty reference tells the follower to start fading.
    Transform* spot = CreateObject("TrailSpot", thruster.get())->transform();
    spot->SetLocalPositionAndRotation(trail->localPosition(), trail->localRotation());
    trail->SetParent(nullptr, true);
    auto* follower = trail->gameObject()->AddComponent<TrailFollower>();
    follower->target = spot;
    follower->fadeSeconds = kTrailSeconds;
}

void Rocket::LeaveTrail() {
    // An inactive thruster means the exhaust was never shown, as in a hit within the first 0.1 s,
    // so there is no smoke to leave behind.
    if (!thruster || thruster->childCount() == 0 || !thruster->gameObject()->activeInHierarchy()) return;
    Transform* trail = thruster->GetChild(0);
    auto* timer = trail->gameObject()->AddComponent<DestroyTimer>();
    timer->seconds = kTrailSeconds;
    // No new puffs appear, while those already in the air have the timer's 5 seconds to fade.
    if (auto* smoke = trail->gameObject()->GetComponent<ParticleSystem>()) smoke->emissionEnabled = false;
    trail->SetParent(nullptr, true);
}

void Rocket::Explode() {
    // Once only: the object is gone by the next frame. (A thruster without a trail still explodes.)
    if (exploded) return;
    // Set before any effect, so a contact and the fuse, or a call made during the damage below,
    // cannot explode it twice.
    exploded = true;
    const Vector3 centre = transform()->position();

    if (std::shared_ptr<Template> effect = Resources::Load("Effects/Explosion"); effect && effect->Root()) {
        SceneObject* fx = Instantiate(*effect, centre, Quaternion::identity);
        if (fx && Multiplayer())
            if (auto* identity = fx->GetComponent<NetworkObject>(); identity && !identity->IsSpawned()) identity->Spawn();
    }
    LeaveTrail();

    // With the default ExplosionRadius of 10, the six points fall at random within 5 metres of the
    // centre, and each push below reaches the full 10.
    const float damageRadius = ExplosionRadius * 0.5f;
    std::vector<RaycastHit> points(kDamagePoints);
    for (RaycastHit& p : points) p.point = centre + Random::insideUnitSphere() * damageRadius;
    if (DestructionManager* dm = DestructionManager::instance.get())
        dm->DoDamage(points.front(), VoxelSize, damageRadius, &points, false, false);
    else
        Log::Warning("A rocket exploded with no structure manager in the scene", gameObject());

    // One push per collider in reach, as the bodies are found.
    std::vector<Ref<Collider>> inReach;
    // Held as references, since a collider may vanish before its turn; the loop skips those. A
    // body with three colliders in reach is pushed three times.
    for (Collider* c : Physics::OverlapSphere(centre, ExplosionRadius)) inReach.emplace_back(c);
    for (const Ref<Collider>& c : inReach) {
        if (!c) continue;
        Rigidbody* rb = c->attachedRigidbody();
        if (rb && rb != body.get()) rb->AddExplosionForce(explosionForce, centre, ExplosionRadius);
    }
    // Comes last: LeaveTrail must have detached the smoke, and the position and body are still
    // used above.
    RemoveNetworked(gameObject());
}
