// A peer's player body: mirrors its owner's weapon, speed and aim to the others; the host judges hits on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "multiplayer/PlayerData.h"
#include "platform/core/Vector3.h"
#include "platform/core/ReceivedRateLimit.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkVariable.h"
#include "platform/net/ServerRpc.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Ref.h"
#include "player/NetPlayerWeapon.h"

class Animator;
class AudioClip;
class AudioSource;
class Collider;
class NetworkObject;
class ParticleSystem;
class Text;
class Transform;

class NetworkPlayer final : public NetworkBehaviour {
public:
    using Self = NetworkPlayer;

    // The body this peer owns; refreshed every frame by that body.
    static thread_local Ref<NetworkPlayer> ClientPlayer;

    NetworkVariable<std::string> holdingWeapon{this, "", NetworkVariableReadPermission::Everyone,
                                               NetworkVariableWritePermission::Owner};
    NetworkVariable<Vector3> Velocity{this, Vector3{}, NetworkVariableReadPermission::Everyone,
                                      NetworkVariableWritePermission::Owner};
    NetworkVariable<float> SpineRotation{this, 0.0f, NetworkVariableReadPermission::Everyone,
                                         NetworkVariableWritePermission::Owner};  // degrees, 0..360

    // Content fields.
    std::vector<NetPlayerWeapon> weapons;
    Ref<Transform> spine;
    float RotationOffset = 0;  // degrees added to the pitch
    Ref<ParticleSystem> Flames;
    Ref<ParticleSystem> MuzzleFlash;
    Ref<ParticleSystem> Blood;
    Ref<Transform> NicknamePlate;
    std::shared_ptr<AudioClip> DamageSound;

    ServerRpc<> OnShoot_ServerRpc{this, "OnShoot_ServerRpc", &Self::OnShootServer, RequireOwnership::Yes};
    ClientRpc<> OnShoot_ClientRpc{this, "OnShoot_ClientRpc", &Self::OnShootClient};
    ServerRpc<> FlamethrowerFlames_ServerRpc{this, "FlamethrowerFlames_ServerRpc", &Self::FlamesServer,
                                             RequireOwnership::Yes};
    ClientRpc<> FlamethrowerFlames_ClientRpc{this, "FlamethrowerFlames_ClientRpc", &Self::FlamesClient};
    ClientRpc<float> DamagedOnServer_ClientRpc{this, "DamagedOnServer_ClientRpc", &Self::DamagedOnServer};
    ClientRpc<> DamageEffects_ClientRpc{this, "DamageEffects_ClientRpc", &Self::DamageEffects};

    // The owner's walk input (body-local metres a second) and camera pitch (degrees, 0..360), written by the local
    // player every physics step.
    void SetMotion(const Vector3& velocity, float pitch);
    // Attaches the player's record and shows its name on the plate.
    void SetData(const PlayerData& record);
    // The body's own damage event.
    void Damaged(const RaycastHit& hit, float radius, float force, Collider* collider);
    void WeaponChanged(const std::string& previous, const std::string& current);

    // Read-only views for the HUD and tests.
    const PlayerData& Data() const { return data; }
    const std::optional<NetPlayerWeapon>& SelectedWeapon() const { return selectedWeapon; }
    float Accel() const { return accel; }
    Text* NickText() const { return nickText.get(); }

    // Shots of this body shown on this peer so far (statistics).
    int ShotsShown() const { return shotsShown; }

    // The host relays a body's shots and flames no faster than a player can make them: the fastest gun fires every
    // 0.1 s, so 15 a second; the rest are dropped. The burst covers a second of shots the network held back and
    // delivers at once (a resent datagram holds the ones after it); the host's own long frames are covered by the
    // limit itself.
    static constexpr double kShotRelayRate = 15;
    static constexpr double kShotRelayBurst = 15;

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;
    void OnNetworkSpawn() override;

private:
    void OnShootServer(const ServerRpcParams& params);
    void OnShootClient();
    void FlamesServer();
    void FlamesClient();
    void DamagedOnServer(const float& force);
    void DamageEffects();
    void WarnBadValue(const char* variable);

    Ref<NetworkObject> netObj;
    Ref<Animator> Anim;
    Ref<AudioSource> auSource;
    Ref<Text> nickText;
    PlayerData data;
    std::optional<NetPlayerWeapon> selectedWeapon;
    float accel = 0;
    float accelLerp = 0.05f;
    float speedModifier = 0.4f;
    uint64_t damagedHandler = 0;
    uint64_t weaponHandler = 0;
    bool warnedBadValue = false;
    ReceivedRateLimit shotRelay{kShotRelayRate, kShotRelayBurst};
    ReceivedRateLimit flameRelay{kShotRelayRate, kShotRelayBurst};
    bool warnedShotFlood = false;
    int shotsShown = 0;
};
