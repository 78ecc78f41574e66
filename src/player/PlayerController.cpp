/*
 * Moves the local player's rig from stick or key input and ties it to the networked body.
 * FixedUpdate turns the input into a velocity and hands the same numbers to
 * NetworkPlayer::SetMotion, while hits on that body come back through its Damagable event into
 * Damage. Start chooses the spawn position, and KeepSpawnPose restores it on a client once the
 * rig's network object has spawned. EnterVehicle switches the whole rig off, so its updates rest
 * until OnExitVehicle switches it on again.
 */
#include "player/PlayerController.h"

#include <algorithm>

#include "game/MatchMode.h"
#include "multiplayer/Networking.h"
#include "platform/anim/Animator.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/ui/Joystick.h"
#include "player/MatchRules.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerInventory.h"
#include "player/UiButtons.h"
#include "player/Vehicle.h"
#include "player/WeaponController.h"
#include "structures/Damagable.h"

thread_local Ref<PlayerController> PlayerController::instance;

static const auto reg = ComponentType<PlayerController>("PlayerController")
                            .Field("WalkingSpeed", &PlayerController::WalkingSpeed)
                            .Field("JumpForce", &PlayerController::JumpForce)
                            .Field("PlayerCollider", &PlayerController::PlayerCollider)
                            .Field("HandParent", &PlayerController::HandParent)
                            .Field("Health", &PlayerController::Health);

namespace {
constexpr float kProbeRadius = 0.25f;  // metres
constexpr float kMinExitHeight = 1.6f; // metres: never leave a vehicle below the floor of the map

bool Multiplayer() { return !Networking::RunningSingleplayer; }
bool IsHost() { return NetworkManager::Singleton && NetworkManager::Singleton->IsHost(); }
}  // namespace

void PlayerController::Awake() {
    instance = this;
    rb = GetComponent<Rigidbody>();
    Camera = GetComponentInChildren<::Camera>(true);
    if (!PlayerCollider) PlayerCollider = GetComponent<CapsuleCollider>();
}

void PlayerController::Start() {
    BindNetworkPlayer();
    MatchRules::PlayerReady();
    // Siege clients are placed when the host announces the supply crate.
    if (MatchMode::CurrentGamemode != MatchMode::Gamemode::Siege || IsHost()) {
        Vector3 spawn = MatchRules::SpawnPoint();
        // Without a spawn point the rig stays where it is, and hasSpawnPose stays false, so
        // KeepSpawnPose has nothing to restore.
        if (spawn != Vector3::zero) {
            transform()->SetPosition(spawn);
            spawnPosition = spawn;
            hasSpawnPose = true;
        }
    }
    FindJoystick();
}

void PlayerController::OnDestroy() {
    // The source is held as a plain Component and has to be cast back to reach its event. A null
    // source, as when no body was ever bound, is skipped.
    if (auto* damagable = dynamic_cast<Damagable*>(damageSource.get())) damagable->onDamaged.Remove(damageSubscription);
    if (instance.get() == this) instance = nullptr;
}

void PlayerController::BindNetworkPlayer() {
    if (!nply) nply = NetworkPlayer::ClientPlayer;
    NetworkPlayer* net = nply.get();
    // A source that is already bound ends the attempt, so the repeated calls from FixedUpdate
    // cannot subscribe twice and count one hit double. Without a body or a Damagable nothing is
    // stored, and a later call tries again.
    if (!net || damageSource) return;
    if (auto* damagable = net->GetComponent<Damagable>()) {
        damageSource = damagable;
        damageSubscription = damagable->onDamaged.Add(
            [self = Ref<PlayerController>(this)](const RaycastHit& hit, float rad, float force, Collider* c) {
                if (self) self->Damage(hit, rad, force, c);
            });
    }
}

// Tries the HUD's own joystick first and the whole scene only after that, then keeps what it
// found. The result can be null, so callers must test it.
Joystick* PlayerController::FindJoystick() {
    if (stick) return stick.get();
    // A scene-wide search is costly: at most once a second while no stick is known.
    if (Time::time < nextStickSearch) return nullptr;
    nextStickSearch = Time::time + 1;
    if (UiButtons* hud = UiButtons::instance.get())
        if (SceneObject* o = hud->Joystick.get()) stick = o->GetComponentInChildren<::Joystick>(true);
    if (!stick) stick = Engine::current()->FindObjectOfType<::Joystick>();
    return stick.get();
}

void PlayerController::KeepSpawnPose() {
    if (!hasSpawnPose || spawnPoseKept) return;
    NetworkObject* o = GetComponent<NetworkObject>();
    NetworkManager* nm = NetworkManager::Singleton;
    // Called every frame: until the network is listening and the object has spawned, it returns
    // without setting the flag, so the next frame asks again.
    if (!o || !nm || !nm->IsListening()) return;
    if (!o->IsSpawned()) return;
    spawnPoseKept = true;
    // The host is marked as done too, but its rig already stands where Start put it.
    if (!nm->IsHost()) transform()->SetPosition(spawnPosition);
}

void PlayerController::Update() {
    KeepSpawnPose();
    if (Input::GetKeyDown(KeyCode::Space)) Jump();
}

bool PlayerController::isGrounded() const {
    // Moves the probe from the middle of the capsule to its lower end. With a height of 2 and the
    // rig at y = 5, the sphere is centred on y = 4 and reaches down to 3.75.
    Vector3 probe = transform()->position();
    if (PlayerCollider) probe.y -= 0.5f * PlayerCollider->height;
    // Colliders on the two player layers never count as ground.
    const uint32_t mask = ~Layers::GetMask({"Player", "NetPlayer"});
    return !Physics::OverlapSphere(probe, kProbeRadius, mask).empty();
}

void PlayerController::Jump() {
    if (!rb || !isGrounded()) return;
    Vector3 v = rb->velocity();
    // The upward speed is set, not added, so each jump starts equally fast whatever the vertical
    // speed was. The sideways speed is kept.
    rb->SetVelocity({v.x, JumpForce, v.z});
}

void PlayerController::FixedUpdate() {
    float h = 0, v = 0;
    Joystick* j = FindJoystick();
    if (j && j->Direction() != Vector2::zero) {
        h = j->Horizontal();
        v = j->Vertical();
    } else if (Engine::current()->IsDevelopment()) {
        // The keys stand in for the stick only while the stick is not held, so the mouse can drag it too.
        h = Input::GetAxisRaw("Horizontal");
        v = Input::GetAxisRaw("Vertical");
    }
    h *= WalkingSpeed;
    v *= WalkingSpeed;

    // The networked body may appear after this rig started (it is spawned by the network game).
    if (!damageSource) BindNetworkPlayer();
    if (Multiplayer())
        if (NetworkPlayer* net = nply.get()) {
            // The network gets the speed in body-local axes, before it is turned into world space
            // below. Without a camera the last sent pitch is offered again, which SetMotion sees
            // as no change.
            net->SetMotion({h, 0, v}, Camera ? Camera->transform()->localEulerAngles().x : net->SpineRotation.Value());
        }

    if (HandParent) HandParent->SetBool("Walking", h != 0 || v != 0);

    // Only the movement needs a rigid body; the network and the hand animation have been served by
    // now.
    if (!rb) return;
    // No acceleration: the body follows the stick at once, in the air as well.
    Vector3 move = transform()->right() * h + transform()->forward() * v;
    // The vertical speed is passed through, or each physics step would cancel a jump or a fall.
    rb->SetVelocity({move.x, rb->velocity().y, move.z});
}

void PlayerController::Damage(const RaycastHit&, float, float force, Collider*) {
    Health -= force;
    // The HUD takes a fraction: a force of 25 on full health leaves 75 and shows 0.75.
    if (UiButtons* hud = UiButtons::instance.get()) hud->UpdateHealth(Health / 100);
}

void PlayerController::EnterVehicle(Vehicle* vehicle) {
    // A second call while already riding is ignored, so vehicleIn keeps naming the vehicle that
    // OnExitVehicle must release.
    if (InVehicle || !vehicle) return;
    vehicleIn = vehicle;
    InVehicle = true;
    if (vehicle->Camera) {
        // The view starts at the player's eyes and then glides to the vehicle's orbit.
        ::Camera* eyes = Camera ? Camera.get() : ::Camera::main();
        if (eyes)
            vehicle->Camera->transform()->SetPositionAndRotation(eyes->transform()->position(),
                                                                 eyes->transform()->rotation());
    }
    // The player's camera is a child of the rig and goes off with it, before the vehicle's camera
    // comes on. The pose of the eyes therefore has to be read first.
    gameObject()->SetActive(false);
    if (vehicle->Camera) vehicle->Camera->gameObject()->SetActive(true);
    if (UiButtons* hud = UiButtons::instance.get()) hud->OnEnterVehicle();
}

void PlayerController::OnExitVehicle() {
    InVehicle = false;
    gameObject()->SetActive(true);
    // Without a vehicle there is no camera to switch off and no exit to move to, so the rig comes
    // back at its present position.
    Vehicle* vehicle = vehicleIn.get();
    if (vehicle && vehicle->Camera) vehicle->Camera->gameObject()->SetActive(false);
    if (WeaponController* weapons = WeaponController::instance.get())
        if (PlayerInventory* inventory = PlayerInventory::instance.get())
            weapons->UpdateViewmodel(inventory->GetWeaponInHands());
    if (vehicle && vehicle->ExitPos) {
        Vector3 exit = vehicle->ExitPos->position();
        // An exit at y = 0.4 is raised to 1.6, while one at 3 stays at 3.
        exit.y = std::max(exit.y, kMinExitHeight);
        transform()->SetPosition(exit);
    }
    vehicleIn = nullptr;
}
