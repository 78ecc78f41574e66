/*
 * Runs the first-person weapon: the shoot buttons only set flags, and Update turns them into a hit
 * animation, a shot and recoil once the hands are ready. OnHit then spends the round, plays the
 * sound and sends the damage to DestructionManager, or spawns a projectile. Reload only starts the
 * animation; Update credits the rounds through OnReloaded when the animation is far enough along.
 * In a network game sounds and projectiles go through the server, which checks a client's
 * projectile request against its body, held weapon and a count of its shots. Weapons travel as
 * indices into the weapons list, so that list must have the same order on every peer.
 */
#include "player/WeaponController.h"

#include <algorithm>
#include <cmath>

#include "multiplayer/Networking.h"
#include "platform/anim/Animator.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Random.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/ui/UiActions.h"
#include "player/Building.h"
#include "player/ClientBody.h"
#include "player/InventoryItem.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerController.h"
#include "player/PlayerInventory.h"
#include "player/UiButtons.h"
#include "player/Vehicle.h"
#include "structures/DestructionManager.h"

// Each thread has its own instance, set by Awake and cleared by OnDestroy.
thread_local Ref<WeaponController> WeaponController::instance;

namespace {
const auto reg = ComponentType<WeaponController>("WeaponController")
                     .Field("HandAnim", &WeaponController::HandAnim)
                     .Field("weapons", &WeaponController::weapons)
                     .Field("MuzzleFlash", &WeaponController::MuzzleFlash)
                     .Field("audioSource", &WeaponController::audioSource)
                     .Field("TestAiPoint", &WeaponController::TestAiPoint);
// Content buttons may be wired to the controller directly.
const bool actions = UiActions::Define<WeaponController>("WeaponController", "OnShootButtonDown",
                                                         &WeaponController::OnShootButtonDown) &&
                     UiActions::Define<WeaponController>("WeaponController", "OnShootButtonUp",
                                                         &WeaponController::OnShootButtonUp) &&
                     UiActions::Define<WeaponController>("WeaponController", "Reload", &WeaponController::Reload);

// Share of the "Take" state that must have played before the hands can shoot or reload.
constexpr float kReadyTime = 0.9f;
// Share of a "Reload" state after which the rounds are credited, so a reload broken off earlier
// adds nothing.
constexpr float kReloadCreditTime = 0.8f;
constexpr float kMeleeReach = 1.75f;
constexpr float kRangedReach = 100;
constexpr float kPelletReach = 7;
constexpr float kInteractionReach = 3;
const char* const kBuildingHammer = "BuildingHammer";

PlayerInventory* Inventory() { return PlayerInventory::instance.get(); }
UiButtons* Hud() { return UiButtons::instance.get(); }

// Null without an inventory or with nothing held; callers test for it.
InventoryItem* HeldItem() {
    PlayerInventory* inv = Inventory();
    return inv ? inv->WeaponInHands : nullptr;
}

void RefreshAmmoText() {
    if (PlayerInventory* inv = Inventory()) inv->UpdateAmmoText();
}

// Rejects NaN and infinity, which a client's message could carry into the spawned object's
// transform.
bool FiniteVector(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool InfiniteSupply() {
    PlayerInventory* inv = Inventory();
    return inv && inv->InfiniteSupply;
}
}  // namespace

void WeaponController::Awake() {
    // The player object may not exist yet at this point; Update repeats the search until nply is
    // set.
    if (!Networking::RunningSingleplayer) FindLocalPlayer();
    instance = this;
}

void WeaponController::Start() {
    if (PlayerInventory* inv = Inventory()) UpdateViewmodel(inv->GetWeaponInHands());
}

void WeaponController::OnDestroy() {
    // A controller created later may already have taken the slot, and destroying this one must not
    // clear it.
    if (instance == this) instance = nullptr;
}

// Takes the registered client player if there is one, otherwise searches the spawned objects for
// the local player's own. When neither is found, nply stays as it was.
void WeaponController::FindLocalPlayer() {
    if (NetworkPlayer* own = NetworkPlayer::ClientPlayer.get()) {
        nply = own;
        return;
    }
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm) return;
    for (const auto& [id, handle] : nm->SpawnedObjects()) {
        NetworkObject* o = handle.get();
        if (!o || !o->IsPlayerObject() || !o->IsLocalPlayer()) continue;
        if (auto* p = o->gameObject()->GetComponent<NetworkPlayer>()) {
            nply = p;
            return;
        }
    }
}

bool WeaponController::Multiplayer() const { return !Networking::RunningSingleplayer; }

bool WeaponController::Host() const {
    NetworkManager* nm = NetworkManager::Singleton;
    return nm && nm->IsHost();
}

// Matches the inventory's weapon to the list by name. The result is null when the held item is not
// in the list, and callers must expect that.
WeaponData* WeaponController::SelectedWeapon() const {
    PlayerInventory* inv = Inventory();
    if (!inv) return nullptr;
    const std::string held = inv->GetWeaponInHands();
    for (const auto& w : weapons)
        if (w && w->name == held) return w.get();
    return nullptr;
}

// The index stands for the weapon in network calls. An unlisted weapon gives -1, which the
// receiving methods reject.
int WeaponController::IndexOf(const WeaponData* data) const {
    for (size_t i = 0; i < weapons.size(); ++i)
        if (weapons[i].get() == data) return static_cast<int>(i);
    return -1;
}

bool WeaponController::HandsReady() const {
    if (!HandAnim) return false;
    AnimatorStateInfo s = HandAnim->GetCurrentAnimatorStateInfo(0);
    return s.IsTag("Take") && s.normalizedTime >= kReadyTime;
}

// Needs the button to be down now; a tap already released does not count here.
bool WeaponController::CanShoot() const {
    InventoryItem* item = HeldItem();
    return item && item->Ammo > 0 && Shooting && HandsReady();
}

// On a miss the result is still usable as a place: its point lies at the full distance ahead and
// no collider is set. Without a main camera the hit is left at its defaults.
RaycastHit WeaponController::GetCameraHit(float distance) const {
    RaycastHit hit;
    Camera* cam = Camera::main();
    if (!cam) return hit;
    Transform* t = cam->transform();
    if (Physics::Raycast(t->position(), t->forward(), hit, distance)) return hit;
    hit = RaycastHit{};
    hit.point = t->position() + t->forward() * distance;
    return hit;
}

void WeaponController::OnShootButtonDown() {
    // Shooting means the button is held, shotSemi that a press still has its shot to come. Release
    // clears only the first.
    Shooting = true;
    shotSemi = true;
}

void WeaponController::OnShootButtonUp() { Shooting = false; }

void WeaponController::Update() {
    // Time left until the next hit of a weapon with CustomShootInterval; it stops counting once
    // below zero.
    if (elapsed >= 0) elapsed -= Time::deltaTime;
    if (Multiplayer() && !nply) FindLocalPlayer();

    WeaponData* data = SelectedWeapon();
    InventoryItem* item = HeldItem();
    // With no usable weapon the shooting and reloading steps are skipped, but supply crates and
    // vehicles must still respond.
    if (!data || !item || !HandAnim) {
        InteractionRay();
        return;
    }

    if (Transform* muzzle = data->Muzzle.get(); muzzle && MuzzleFlash)
        MuzzleFlash->transform()->SetPositionAndRotation(muzzle->position(), muzzle->rotation());

    // Development aid: E moves TestAiPoint to what the camera looks at, or 10 ahead when nothing
    // is hit.
    if (Engine::current()->IsDevelopment() && Input::GetKeyDown(KeyCode::E) && TestAiPoint)
        TestAiPoint->SetPosition(GetCameraHit(10).point);

    // The hammer places one block per press, however long the button is held.
    if (shotSemi && data->name == kBuildingHammer) {
        // The press is used up even if nothing can be built, so it cannot place a block later when
        // building becomes possible.
        shotSemi = false;
        Building* b = Building::instance.get();
        if (b && b->canbuild && item->Ammo > 0) {
            b->Build(Vector3::zero, Vector3::zero);
            if (!InfiniteSupply()) {
                item->Ammo -= 1;
                RefreshAmmoText();
            }
        }
    }

    // A press that went down and up between two frames still owes its shot (shotSemi), so quick taps fire.
    if (Shooting || shotSemi) {
        // Read after the hammer step and before Play, since the tests below depend on what the
        // hands are doing now.
        AnimatorStateInfo s = HandAnim->GetCurrentAnimatorStateInfo(0);
        // A shell-by-shell reload can be cut short by a shot.
        bool ready = (s.IsTag("Take") && s.normalizedTime >= kReadyTime) ||
                     (s.IsTag("Reload") && data->shotgunPellets > 0);
        // Melee weapons need no rounds, so an item with Ammo 0 can still strike.
        bool ammo = data->melee || item->Ammo > 0;
        // Ties the weapon's name to the animator: a weapon named "Axe" needs a state called
        // "AxeHit". Renaming one without the other stops its shot animation.
        const std::string hitState = data->name + "Hit";
        // A released tap waits through the running shot, but not through a reload or a draw, nor for ammunition.
        if (!Shooting && !(ammo && (ready || s.IsTag("Take") || s.IsName(hitState)))) shotSemi = false;
        else if (ready && ammo && !s.IsName(hitState)) {
            // Cleared as the shot starts, so one tap gives one shot. A held button fires again
            // through Shooting whenever the hands are ready.
            shotSemi = false;
            HandAnim->Play(hitState, 0, 0);
            AnnounceShot();
            if (!data->melee) {
                // An interval of 0 lets every animation start cause a hit. With 0.5, a start only
                // 0.3 s after the last hit plays the animation and recoil but calls no OnHit.
                // Melee weapons skip this block, so their OnHit is not called from here.
                if (data->CustomShootInterval == 0 || elapsed <= 0) {
                    OnHit();
                    elapsed = data->CustomShootInterval;
                }
                // The x part is the same for each shot and the y part random to either side: a
                // Recoil of (2, 0.5) adds 2 and something between -0.5 and 0.5.
                PlayerCameraControl::Recoil += Vector2(data->Recoil.x, Random::Range(-data->Recoil.y, data->Recoil.y));
            }
            if (data->Muzzle && MuzzleFlash) MuzzleFlash->Play();
        }
    }

    // Fetched again, because Play above may have changed the state.
    AnimatorStateInfo s = HandAnim->GetCurrentAnimatorStateInfo(0);
    if (s.IsTag("Reload") && s.normalizedTime >= kReloadCreditTime) {
        // Clears a trigger left pending, which could otherwise start another reload after this
        // one.
        HandAnim->ResetTrigger("Reload");
        // The state stays past the credit time for several frames; this flag makes the credit
        // happen once. OnReloaded may lower it again to ask for the next shell.
        if (!reloaded) {
            reloaded = true;
            OnReloaded();
        }
    }

    InteractionRay();
}

void WeaponController::AnnounceShot() {
    // The host can address the clients directly, while a client has to go through the server.
    // Without a player object the shot stays unannounced.
    if (!Multiplayer() || !nply) return;
    if (Host()) nply->OnShoot_ClientRpc();
    else nply->OnShoot_ServerRpc();
}

// Looks a short way ahead each frame and sets the HUD's resupply and interact buttons to match, so
// they vanish as soon as the player looks away.
void WeaponController::InteractionRay() {
    Camera* cam = Camera::main();
    UiButtons* hud = Hud();
    if (!cam || !hud) return;
    Transform* t = cam->transform();
    RaycastHit hit;
    Collider* c = Physics::Raycast(t->position(), t->forward(), hit, kInteractionReach) ? hit.collider : nullptr;

    if (SceneObject* resupply = hud->ResupplyButton.get()) resupply->SetActive(c && c->CompareTag("SupplyCrate"));

    if (c && c->CompareTag("Vehicle")) {
        hud->EnableInteractButton("Enter vehicle");
        // Interacted is true only during the frame of the press, so holding the button does not
        // enter again.
        if (hud->Interacted) {
            // The collider hit may belong to a part of the vehicle, so the component is searched
            // upwards from it.
            Vehicle* v = c->GetComponentInParent<Vehicle>();
            PlayerController* pc = PlayerController::instance.get();
            if (v && pc) pc->EnterVehicle(v);
        }
    } else {
        hud->DisableInteractButton();
    }
}

// Starts a reload without moving any rounds. It is refused with an empty reserve, a full magazine
// or hands that are not ready, which also stops a second press from restarting a running reload.
void WeaponController::Reload() {
    InventoryItem* item = HeldItem();
    WeaponData* data = SelectedWeapon();
    if (!item || !data || !HandAnim) return;
    if (item->ReserveAmmo == 0) return;
    if (!HandsReady()) return;
    if (item->Ammo == data->MaxAmmo) return;
    onReload.Invoke();
    // Must be lowered here, or Update would treat the coming animation as already credited.
    reloaded = false;
    HandAnim->SetTrigger("Reload");
}

// Moves rounds from the reserve to the magazine: all at once for ordinary weapons, one shell per
// call when shotgunPellets is set. With InfiniteSupply the reserve is read but not reduced.
void WeaponController::OnReloaded() {
    InventoryItem* item = HeldItem();
    WeaponData* data = SelectedWeapon();
    if (!item || !data) return;
    const bool infinite = InfiniteSupply();
    if (data->shotgunPellets == 0) {
        // With MaxAmmo 30, 10 loaded and 50 in reserve make 60, leaving 30 and 30. With only 15 in
        // reserve the total is 25, so all of it is loaded and the reserve drops to 0.
        int total = item->Ammo + item->ReserveAmmo;
        if (total < data->MaxAmmo) {
            item->Ammo = total;
            if (!infinite) item->ReserveAmmo = 0;
        } else {
            if (!infinite) item->ReserveAmmo = total - data->MaxAmmo;
            item->Ammo = data->MaxAmmo;
        }
        RefreshAmmoText();
        return;
    }
    item->Ammo += 1;
    if (!infinite) item->ReserveAmmo -= 1;
    RefreshAmmoText();
    // With MaxAmmo 6, 4 loaded and 5 in reserve, the first call gives 5 and 4 and carries on; the
    // second gives 6 and 3 and ends. An emptied reserve ends it early.
    bool full = item->Ammo == data->MaxAmmo || item->ReserveAmmo == 0;
    // While false, this lets Update credit another shell on the replayed animation.
    reloaded = full;
    if (HandAnim) {
        HandAnim->SetBool("FullyReloaded", full);
        // Replaying from 0.1 crosses the credit time again and loads the next shell.
        if (!full) HandAnim->Play("ShotGunReload", 0, 0.1f);
    }
}

// Carries out one shot in a fixed order: sound, round, onShot, then damage. The damage takes one
// of four routes: projectile, pellets, scattered melee points or a single ray.
void WeaponController::OnHit() {
    if (HandAnim) HandAnim->ResetTrigger("Hit");
    WeaponData* data = SelectedWeapon();
    if (!data) return;
    // Chosen once and passed on, so the other players hear the shot at the same pitch.
    float pitch = Random::Range(0.9f, 1.1f);
    if (audioSource) audioSource->pitch = pitch;
    ShotSound(*data, pitch);

    if (!data->melee) {
        // No check for an empty magazine here; Update tests the ammunition before it calls.
        if (InventoryItem* item = HeldItem()) item->Ammo -= 1;
        RefreshAmmoText();
    }
    onShot.Invoke();
    // By now the sound has played, the round is spent and onShot has been raised; only the
    // built-in damage is left out.
    if (data->customDamageLogic) return;

    Camera* cam = Camera::main();
    if (!cam) return;
    Transform* ct = cam->transform();
    const Vector3 camPos = ct->position();
    const Vector3 camFwd = ct->forward();

    if (data->Projectile) {
        // Projectile templates fly along their negative forward axis.
        Vector3 origin = camPos + ct->up() * 0.25f;
        Vector3 direction = -camFwd;
        // Only single-player or the host creates the object itself. A client sends the weapon's
        // index and leaves the spawning to the server.
        if (!Multiplayer() || Host()) SpawnProjectile(data->Projectile, origin, direction);
        else SpawnProjectile_ServerRpc(IndexOf(data), origin, direction);
        return;
    }

    if (data->shotgunPellets != 0) {
        if (audioSource && data->ShellDropSound) audioSource->PlayOneShot(data->ShellDropSound);
        std::vector<RaycastHit> hits;
        // Each pellet is turned by whole degrees, at most 7 about each axis, and flies only
        // kPelletReach far. Pellets that miss are left out: if 3 of 8 hit, DoDamage gets 3 points,
        // and if none does, there is no damage.
        for (int p = 0; p < data->shotgunPellets; ++p) {
            float ax = static_cast<float>(Random::Range(-7, 7));
            float ay = static_cast<float>(Random::Range(-7, 7));
            float az = static_cast<float>(Random::Range(-7, 7));
            Vector3 dir = Quaternion::Euler(ax, ay, az) * camFwd;
            RaycastHit h;
            if (Physics::Raycast(camPos, dir, h, kPelletReach)) hits.push_back(h);
        }
        if (hits.empty()) return;
        DamageAt(hits.front(), *data, &hits);
        return;
    }

    RaycastHit hit;
    if (!Physics::Raycast(camPos, camFwd, hit, data->melee ? kMeleeReach : kRangedReach)) return;
    if (data->melee && data->HitPointsCount > 1) {
        // Spreads a melee blow over HitPointsCount random points within DestructionRadius of the
        // place struck. Only their point is filled in, so the other hit details are not available
        // to DoDamage.
        std::vector<RaycastHit> points(static_cast<size_t>(data->HitPointsCount));
        for (RaycastHit& h : points) h.point = hit.point + Random::insideUnitSphere() * data->DestructionRadius;
        DamageAt(points.front(), *data, &points);
        return;
    }
    DamageAt(hit, *data, nullptr);
}

// infos lists all points of a shot that has several, with hit being the first of them; it is null
// for a single hit.
void WeaponController::DamageAt(const RaycastHit& hit, const WeaponData& data, const std::vector<RaycastHit>* infos) {
    DestructionManager* dm = DestructionManager::instance.get();
    if (!dm) {
        Log::Warning("WeaponController: no DestructionManager in the scene, shot dropped");
        return;
    }
    dm->DoDamage(hit, data.DestructionVoxelSize, data.DestructionRadius, infos, false, false);
}

// Makes the shot heard once by everyone. A client plays its own sound at once instead of waiting
// for the server, which is why the relay leaves the sender out.
void WeaponController::ShotSound(const WeaponData& data, float pitch) {
    if (!Multiplayer()) {
        if (audioSource && data.HitSound) audioSource->PlayOneShot(data.HitSound);
        return;
    }
    int32_t index = IndexOf(&data);
    // Falls back to the controller's own position when there is no audio source.
    Vector3 position = audioSource ? audioSource->transform()->position() : transform()->position();
    if (Host()) {
        // The host hears its own shot through this call, at its own position.
        PlayWeaponShotSoundNetworked_ClientRpc(index, position, pitch);
        return;
    }
    PlayWeaponShotSoundNetworked_ServerRpc(index, position, pitch);
    if (audioSource && data.HitSound) audioSource->PlayOneShot(data.HitSound);
}

void WeaponController::ShotSoundOnServer(const int32_t& weaponDataId, const Vector3& position, const float& pitch,
                                         const ServerRpcParams& params) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm) return;
    std::vector<uint64_t> targets;
    // The sender has already played the sound locally and would hear it twice.
    for (uint64_t id : nm->ConnectedClientsIds())
        if (id != params.SenderClientId) targets.push_back(id);
    ClientRpcParams to;
    to.TargetClientIds = std::move(targets);
    PlayWeaponShotSoundNetworked_ClientRpc(weaponDataId, position, pitch, to);
}

void WeaponController::ShotSoundOnClient(const int32_t& weaponDataId, const Vector3& position, const float& pitch) {
    // The index comes over the network, so it is checked before it is used on the list.
    if (weaponDataId < 0 || weaponDataId >= static_cast<int32_t>(weapons.size()) || !weapons[weaponDataId]) return;
    PlayShootSound(*weapons[weaponDataId], pitch, position);
}

// Plays at the given position instead of through audioSource, so another player's shot is heard
// from where it was fired. Without a DestructionManager it is silent.
void WeaponController::PlayShootSound(const WeaponData& wd, float pitch, const Vector3& position) {
    if (DestructionManager* dm = DestructionManager::instance.get())
        dm->PlayClipPooled(wd.HitSound, position, 1, pitch, pitch);
}

void WeaponController::PlayTimedReloadSound() {
    WeaponData* data = SelectedWeapon();
    if (!data || !audioSource) return;
    // Replaces the pitch that the last shot left on the shared source.
    audioSource->pitch = Random::Range(0.9f, 1.1f);
    if (data->TimedReloadSound) audioSource->PlayOneShot(data->TimedReloadSound, 1);
}

void WeaponController::PlayShellSound() {
    WeaponData* data = SelectedWeapon();
    if (!data || !audioSource) return;
    audioSource->pitch = Random::Range(0.9f, 1.1f);
    if (data->ShellDropSound) audioSource->PlayOneShot(data->ShellDropSound, 1);
}

// Shows the named weapon and hides the others; a name that is not in the list hides them all.
void WeaponController::UpdateViewmodel(const std::string& weapon) {
    // A tap meant for the previous weapon must not fire the new one.
    shotSemi = false;
    if (HandAnim) HandAnim->ResetTrigger("Hit");
    for (const auto& w : weapons) {
        if (!w) continue;
        if (w->name != weapon) {
            if (w->ViewModel) w->ViewModel->SetActive(false);
            for (auto& o : w->AdditionalObjects)
                if (o) o->SetActive(false);
            continue;
        }
        for (auto& o : w->AdditionalObjects)
            if (o) o->SetActive(true);
        if (w->ViewModel) w->ViewModel->SetActive(true);
        // The draw animation starts only when the id changes, so calling this again for the same
        // weapon does not interrupt the hands.
        if (HandAnim && HandAnim->GetInteger("WeaponId") != w->Weaponid) {
            HandAnim->Play("WeaponSelection", 0, 0);
            HandAnim->SetInteger("WeaponId", w->Weaponid);
        }
    }
}

// Creates the projectile and, on a host, spawns it for the clients as well. Returns null when
// there is no template or no object could be made.
SceneObject* WeaponController::SpawnProjectile(const std::shared_ptr<Template>& projectile, const Vector3& point,
                                               const Vector3& forward) {
    if (!projectile || !projectile->Root()) {
        Log::Warning("WeaponController: SpawnProjectile without a template");
        return nullptr;
    }
    // A zero vector has no direction to look along, so it gets the identity rotation.
    Quaternion rotation = forward.sqrMagnitude() > 0 ? Quaternion::LookRotation(forward) : Quaternion::identity;
    SceneObject* o = Instantiate(*projectile, point, rotation);
    if (!o) return nullptr;
    if (Multiplayer() && Host())
        if (auto* no = o->GetComponent<NetworkObject>(); no && !no->IsSpawned()) {
            // Clients make their copy from the same resource path.
            if (no->TemplatePath.empty()) no->TemplatePath = projectile->path;
            no->Spawn();
        }
    return o;
}

// Handles a client's request on the server. The index is checked first because the later checks
// read the weapon it selects. Malformed requests are dropped with a strike against the sender.
void WeaponController::SpawnProjectileOnServer(const int32_t& weaponId, const Vector3& point, const Vector3& forward,
                                               const ServerRpcParams& params) {
    // Requests no game of ours sends count against the sender like any bad input.
    auto strike = [&](const char* why) {
        if (NetworkManager* nm = NetworkManager::Singleton) nm->Strike(params.SenderClientId, why);
    };
    if (weaponId < 0 || weaponId >= static_cast<int32_t>(weapons.size()) || !weapons[weaponId]) {
        Log::Warning("WeaponController: projectile request for unknown weapon " + std::to_string(weaponId) + " dropped");
        return strike("projectile request for an unknown weapon");
    }
    const WeaponData& weapon = *weapons[weaponId];
    if (!weapon.Projectile) {
        Log::Warning("WeaponController: weapon '" + weapon.name + "' has no projectile, request dropped");
        return strike("projectile request for a weapon without one");
    }
    if (!FiniteVector(point) || !FiniteVector(forward)) {
        Log::Warning("WeaponController: projectile request with a position or direction that is not finite dropped");
        return strike("projectile request that is not finite");
    }
    // The host's own requests come from its own rig.
    if (params.SenderClientId != NetworkManager::ServerClientId)
        if (const char* why = RefuseProjectile(params.SenderClientId, weapon, point)) {
            Log::Warning("WeaponController: projectile request from client " + std::to_string(params.SenderClientId) +
                         " refused: " + why);
            // Dropped without a strike, unlike the malformed requests above.
            return;
        }
    SpawnProjectile(weapon.Projectile, point, forward);
}

// Returns the reason for a refusal, or null to accept. Accepting also counts the shot, so call it
// once per request and only when the projectile will follow.
const char* WeaponController::RefuseProjectile(uint64_t client, const WeaponData& weapon, const Vector3& point) {
    NetworkPlayer* body = FindClientBody(client);
    if (!body) return "it has no player body";
    if (body->holdingWeapon.Value() != weapon.name) return "it does not hold that weapon";
    if (Vector3::Distance(point, body->transform()->position()) > kMaxProjectileOriginDistance)
        return "the origin is too far from its body";
    const int index = IndexOf(&weapon);
    // Shots are counted separately for each client and weapon, so switching weapons does not reset
    // a count.
    auto it = std::find_if(clientMagazines.begin(), clientMagazines.end(),
                           [&](const ClientMagazine& m) { return m.client == client && m.weapon == index; });
    if (it == clientMagazines.end()) it = clientMagazines.insert(clientMagazines.end(), {client, index, 0, 0});
    const double now = Time::timeAsDouble;
    // With MaxAmmo 1, the first request brings fired to 1. The next is refused until
    // kMinReloadSeconds have passed since that shot, then the count restarts at 0. A MaxAmmo of 0
    // sets no limit.
    if (weapon.MaxAmmo > 0 && it->fired >= weapon.MaxAmmo) {
        if (now - it->lastShot < kMinReloadSeconds) return "its launcher is not loaded";
        it->fired = 0;  // long enough for a reload
    }
    it->fired += 1;
    // Set only for accepted shots, so repeated refused requests do not prolong the wait.
    it->lastShot = now;
    return nullptr;
}
