/*
 * Keeps one player body in step across the peers. On the owner's peer the body copies the pose of
 * the local PlayerController each frame, and three network variables carry weapon, speed and pitch
 * to the others, where WeaponChanged, Update and LateUpdate turn them into models and animation.
 * Shots and flames travel from the owner to the host, which passes them on through a rate limit. A
 * hit arrives as a Damagable event; the host forwards its force to the owner, because health is
 * kept in the owner's PlayerController.
 */
#include "player/NetworkPlayer.h"

#include <algorithm>
#include <cmath>

#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/core/Random.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"
#include "structures/Damagable.h"

thread_local Ref<NetworkPlayer> NetworkPlayer::ClientPlayer;

namespace {
// The lobby sits below the player's body and names it through this.
[[maybe_unused]] const bool namedByLobby = ServerLobbyUi::NameBody.Bind([](SceneObject* o, const PlayerData& record) {
    if (NetworkPlayer* body = o->GetComponent<NetworkPlayer>()) body->SetData(record);
});

const auto reg = ComponentType<NetworkPlayer>("NetworkPlayer")
                     .Field("weapons", &NetworkPlayer::weapons)
                     .Field("spine", &NetworkPlayer::spine)
                     .Field("RotationOffset", &NetworkPlayer::RotationOffset)
                     .Field("Flames", &NetworkPlayer::Flames)
                     .Field("MuzzleFlash", &NetworkPlayer::MuzzleFlash)
                     .Field("Blood", &NetworkPlayer::Blood)
                     .Field("NicknamePlate", &NetworkPlayer::NicknamePlate)
                     .Field("DamageSound", &NetworkPlayer::DamageSound);
}

void NetworkPlayer::Awake() {
    Anim = GetComponent<Animator>();
    // The animator may sit on a child model, and the search includes inactive children.
    if (!Anim) Anim = GetComponentInChildren<Animator>(true);
    netObj = GetNetworkObject();
    auSource = GetComponent<AudioSource>();
    if (NicknamePlate) nickText = NicknamePlate->gameObject()->GetComponentInChildren<Text>(true);
    if (nickText) nickText->SetText("");
    if (Damagable* d = GetComponent<Damagable>())
        damagedHandler = d->onDamaged.Add([this](const RaycastHit& hit, float radius, float force, Collider* c) {
            Damaged(hit, radius, force, c);
        });
}

void NetworkPlayer::OnDestroy() {
    // Both handlers capture this, so they must be removed before the body goes. An id of zero
    // means that nothing was subscribed.
    if (damagedHandler)
        if (Damagable* d = GetComponent<Damagable>()) d->onDamaged.Remove(damagedHandler);
    if (weaponHandler) holdingWeapon.OnValueChanged.Remove(weaponHandler);
    // Another body may have taken the slot since, so it is cleared only while it still names this
    // one.
    if (ClientPlayer.get() == this) ClientPlayer = nullptr;
}

void NetworkPlayer::OnNetworkSpawn() {
    // The stored id keeps a second spawn of the same body from subscribing twice.
    if (!weaponHandler)
        weaponHandler = holdingWeapon.OnValueChanged.Add(
            [this](const std::string& previous, const std::string& current) { WeaponChanged(previous, current); });
    // A body that arrives late shows the weapon its owner already holds.
    WeaponChanged(holdingWeapon.Value(), holdingWeapon.Value());
}

void NetworkPlayer::SetMotion(const Vector3& velocity, float pitch) {
    // Each change is a message to every other player, 20 times a second while a thumb rests on the stick. Others
    // see only the speed, smoothed over a third of a second, and the pitch on the spine: smaller changes than
    // these are not sent (a stop always is).
    constexpr float kSpeedStep = 0.2f;   // metres a second
    constexpr float kPitchStep = 0.5f;   // degrees
    const Vector3& sent = Velocity.Value();
    bool stopped = velocity == Vector3::zero;
    // Compares with the last value sent, not the last one offered, so slow changes add up: after
    // 3.0 was sent, 3.1 is held back and 3.25 goes out. Only magnitudes count, so a turn from
    // forward to sideways at equal speed sends nothing.
    if (stopped ? sent != Vector3::zero : std::fabs(velocity.magnitude() - sent.magnitude()) >= kSpeedStep)
        Velocity.SetValue(velocity);
    // DeltaAngle measures across the wrap: 359.8 and 0.2 are 0.4 degrees apart, so nothing is
    // sent. The negated test also sends when the difference is not a number.
    if (!(std::fabs(Mathf::DeltaAngle(SpineRotation.Value(), pitch)) < kPitchStep)) SpineRotation.SetValue(pitch);
}

void NetworkPlayer::SetData(const PlayerData& record) {
    data = record;
    if (nickText) nickText->SetText(record.Name);
}

// Walks the whole list, so models left over from the former weapon are hidden as well. A name that
// matches no model hides them all and leaves HoldingType at 0.
void NetworkPlayer::WeaponChanged(const std::string&, const std::string& current) {
    if (Anim) Anim->SetInteger("HoldingType", 0);
    for (const NetPlayerWeapon& w : weapons) {
        if (w.WeaponName != current) {
            if (w.WeaponInHands) w.WeaponInHands->SetActive(false);
            continue;
        }
        selectedWeapon = w;
        if (w.WeaponInHands) w.WeaponInHands->SetActive(true);
        if (Anim) Anim->SetInteger("HoldingType", w.HoldTypeAnimId);
    }
}

void NetworkPlayer::Update() {
    if (IsSpawned() && IsOwner()) {
        ClientPlayer = this;
        if (PlayerController* local = PlayerController::instance.get()) {
            // The owner sees the world through its own eyes, not its body.
            if (transform()->childCount() > 0) transform()->GetChild(0)->gameObject()->SetActive(false);
            transform()->SetPositionAndRotation(local->transform()->position(), local->transform()->rotation());
        }
    }
    // A body that joined without a lobby (a game already on its map) takes its name from the player list.
    if (data.Name.empty() && IsSpawned())
        if (Networking* net = Networking::instance.get())
            if (const PlayerData* record = net->GetPlayer(OwnerClientId())) SetData(*record);
    float speed = Velocity.Value().magnitude();
    // Each frame closes 5% of the gap: from rest towards 3 the value goes 0.15, then 0.2925. A
    // value that is not finite must stay out, since once blended into accel it would never leave
    // again.
    if (std::isfinite(speed)) accel = Mathf::Lerp(accel, speed, accelLerp);
    else WarnBadValue("Velocity");
    // A steady speed of 3 settles at 1.2 here.
    if (Anim) Anim->SetFloat("Forward", accel * speedModifier);
    if (Camera* cam = Camera::main(); cam && NicknamePlate) {
        Vector3 eye = cam->transform()->position();
        NicknamePlate->LookAt(eye);
        if (nickText) {
            float d = Vector3::Distance(eye, NicknamePlate->position());
            // The distance sets the alpha, so the name fades out as the camera moves away: 0.5 at
            // 3.5 metres and 0 at 4.
            nickText->color = Color(1, 1, 1, 4 - d);
        }
    }
}

void NetworkPlayer::LateUpdate() {
    float pitch = SpineRotation.Value() + RotationOffset;
    // The sum is tested, so a bad value leaves the spine at its last rotation.
    if (!std::isfinite(pitch)) return WarnBadValue("SpineRotation");
    if (spine) spine->SetLocalRotation(Quaternion::Euler(pitch, 0, 0));
}

void NetworkPlayer::WarnBadValue(const char* variable) {
    // The owner's values come from the network: a value that is not finite is ignored, and said once.
    if (warnedBadValue) return;
    // One flag serves both variables, so the first bad one is the only one named in the log.
    warnedBadValue = true;
    Log::Warning(std::string("Ignoring a non-finite ") + variable + " of a player body", gameObject());
}

void NetworkPlayer::OnShootServer(const ServerRpcParams& params) {
    NetworkManager* nm = GetNetworkManager();
    if (!nm || !nm->IsServer()) return;
    // Measured in real time, so the game's time scale does not alter the limit.
    if (!shotRelay.Take(Time::realtimeSinceStartupAsDouble)) {
        if (!warnedShotFlood) Log::Warning("Shots of client " + std::to_string(params.SenderClientId) +
                                           " come faster than any weapon fires; the extra ones are not relayed",
                                           gameObject());
        warnedShotFlood = true;
        return;
    }
    // The list is a copy, so erasing the sender leaves the manager's own list whole. The shooter
    // gets no echo of its own shot.
    std::vector<uint64_t> targets = nm->ConnectedClientsIds();
    std::erase(targets, params.SenderClientId);
    OnShoot_ClientRpc(ClientRpcParams{targets});
}

void NetworkPlayer::OnShootClient() {
    ++shotsShown;
    if (Anim) Anim->SetTrigger("Shoot");
    // The flash needs a selected weapon whose record allows it; other weapons still play the
    // animation.
    if (selectedWeapon && selectedWeapon->MuzzleFlash && MuzzleFlash) MuzzleFlash->Play();
}

void NetworkPlayer::FlamesServer() {
    // Flames have a limit of their own, so they do not use up the allowance for shots. No targets
    // are named, so unlike with shots the sender is not left out.
    if (flameRelay.Take(Time::realtimeSinceStartupAsDouble)) FlamethrowerFlames_ClientRpc();
}

void NetworkPlayer::FlamesClient() {
    if (Flames) Flames->Play();
}

void NetworkPlayer::Damaged(const RaycastHit&, float, float force, Collider*) {
    // The host's own rig hears this same event through BindNetworkPlayer, so only a body owned by
    // another peer needs the message. Sent to the host itself, it would end in the error of
    // DamagedOnServer.
    if (IsServer() && !IsOwner())
        DamagedOnServer_ClientRpc(force, ClientRpcParams{std::vector<uint64_t>{OwnerClientId()}});
    DamageEffects_ClientRpc();
}

void NetworkPlayer::DamagedOnServer(const float& force) {
    if (IsServer()) {
        Log::Error("Called on host!", gameObject());
        return;
    }
    PlayerController* local = PlayerController::instance.get();
    if (!local) {
        Log::Warning("Damage of " + std::to_string(force) + " arrived with no local player; dropped", gameObject());
        return;
    }
    // An empty hit, a zero radius and a null collider are enough, since Damage uses only the
    // force.
    local->Damage(RaycastHit{}, 0, force, nullptr);
}

void NetworkPlayer::DamageEffects() {
    if (auSource) {
        // Drawn anew for each hit so that repeated hits sound different, and set before the clip
        // starts so that it applies to it.
        auSource->pitch = Random::Range(0.6f, 1.6f);
        if (DamageSound) auSource->PlayOneShot(DamageSound, 1);
    }
    if (Blood) Blood->Play();
}
