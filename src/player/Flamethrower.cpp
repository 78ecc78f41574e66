#include "player/Flamethrower.h"

#include <cmath>
#include <string>

#include "multiplayer/Networking.h"
#include "platform/audio/AudioClip.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "player/ClientBody.h"
#include "player/InventoryItem.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerInventory.h"
#include "player/WeaponController.h"
#include "structures/Fire.h"

namespace {
const auto reg = ComponentType<Flamethrower>("Flamethrower")
                     .Field("Fire", &Flamethrower::Fire)
                     .Field("auSou", &Flamethrower::auSou)
                     .Field("fadein", &Flamethrower::fadein)
                     .Field("soundLerp", &Flamethrower::soundLerp);

constexpr int kIgnitionRarity = 5;  // one shot in five lights a fire
constexpr float kSilentVolume = 0.001f;

bool Multiplayer() { return !Networking::RunningSingleplayer; }
bool Host() { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void Flamethrower::Awake() {
    if (auSou) auSou->SetEnabled(false);
    // Kept for the life of the map: shots of the other weapons reach it too and are filtered out.
    controller = GetComponentInParent<WeaponController>();
    if (!controller) controller = WeaponController::instance;
    if (controller) shotHandler = controller->onShot.Add([this] { OnShoot(); });
}

void Flamethrower::OnDestroy() {
    if (controller) controller->onShot.Remove(shotHandler);
}

void Flamethrower::OnShoot() {
    if (!gameObject()->activeInHierarchy()) return;
    if (Fire) Fire->Play();
    if (NetworkPlayer* own = NetworkPlayer::ClientPlayer.get(); own && Multiplayer()) own->FlamethrowerFlames_ServerRpc();
    if (Random::Range(0, kIgnitionRarity) != 0) return;
    if (!controller) return;
    RaycastHit hit = controller->GetCameraHit(kReach);
    if (!hit.collider) return;
    if (!Multiplayer() || Host()) ::Fire::Create(hit.point);
    else SpawnFire_ServerRpc(hit.point);
}

void Flamethrower::SpawnFireOnServer(const Vector3& point, const ServerRpcParams& params) {
    if (!Finite(point)) {
        Log::Warning("Fire request from client " + std::to_string(params.SenderClientId) + " refused: not a finite point");
        if (NetworkManager* nm = NetworkManager::Singleton) nm->Strike(params.SenderClientId, "fire request not finite");
        return;
    }
    if (params.SenderClientId != NetworkManager::ServerClientId) {
        NetworkPlayer* body = FindClientBody(params.SenderClientId);
        if (!body) {
            Log::Warning("Fire request from client " + std::to_string(params.SenderClientId) +
                         " refused: it has no player body");
            return;
        }
        float distance = Vector3::Distance(point, body->transform()->position());
        if (distance > kClientReach) {
            Log::Warning("Fire request from client " + std::to_string(params.SenderClientId) + " refused: " +
                         std::to_string(distance) + " m from its body, beyond the flamethrower's reach");
            return;
        }
    }
    ::Fire::Create(point);
}

bool Flamethrower::CanFire() const {
    if (!controller) return false;
    if (controller->CanShoot()) return true;
    // The hands are not "ready" while the shot itself plays, nor early in the idle between two shots, which is
    // nearly all the time the button is held: firing on counts as able to fire, or the loop would stutter and the
    // ignition replay at every shot. Drawing and reloading still silence it.
    const WeaponData* held = controller->SelectedWeapon();
    const InventoryItem* item = PlayerInventory::instance ? PlayerInventory::instance->WeaponInHands : nullptr;
    if (!held || !item || !controller->HandAnim || !controller->Shooting || item->Ammo <= 0) return false;
    AnimatorStateInfo state = controller->HandAnim->GetCurrentAnimatorStateInfo(0);
    return state.IsName(held->name + "Hit") || state.IsTag("Take");
}

void Flamethrower::Update() {
    if (auSou) {
        if (started) {
            auSou->volume += (1 - auSou->volume) * soundLerp;
        } else {
            auSou->volume += (0 - auSou->volume) * soundLerp;
            // Approaching zero by a share of what is left never gets there in floating point: below hearing, it is.
            if (auSou->volume <= kSilentVolume) {
                auSou->volume = 0;
                auSou->SetEnabled(false);
            }
        }
    }
    if (CanFire()) {
        if (auSou) auSou->SetEnabled(true);
        if (!started && auSou && fadein) auSou->PlayOneShot(fadein, 1);
        started = true;
    } else {
        started = false;
    }
}
