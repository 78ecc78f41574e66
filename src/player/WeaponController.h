// The local player's weapons: turns the shoot button into shots, counts ammunition, runs reloads and the view-model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Event.h"
#include "platform/core/Vector3.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"
#include "platform/physics/RaycastHit.h"
#include "player/WeaponData.h"

class Animator;
class ParticleSystem;
class NetworkPlayer;
class Template;
class Transform;

class WeaponController final : public NetworkBehaviour {
public:
    using Self = WeaponController;

    // The controller of this peer's first-person rig.
    static thread_local Ref<WeaponController> instance;

    Ref<Animator> HandAnim;
    std::vector<std::shared_ptr<WeaponData>> weapons;  // an index here is the weapon number RPCs carry
    Ref<ParticleSystem> MuzzleFlash;                   // shared by every weapon
    bool Shooting = false;                             // the shoot button is held
    bool reloaded = false;                             // the current reload pass has been credited
    Event<> onShot;
    Event<> onReload;
    Ref<AudioSource> audioSource;
    bool shotSemi = false;                             // a press that no shot has consumed yet
    Ref<Transform> TestAiPoint;                        // development marker moved with key E
    Ref<NetworkPlayer> nply;                           // the local networked player, multiplayer only
    float elapsed = 0;                                 // seconds until the next damaging shot may come

    // Ammunition in the magazine, the button held and the hands ready.
    bool CanShoot() const;
    // The view ray from the main camera; without a hit, a record at the ray's end with no collider.
    RaycastHit GetCameraHit(float distance) const;

    void OnShootButtonDown();
    void OnShootButtonUp();
    void Reload();
    // Credits one reload pass to the held item.
    void OnReloaded();
    // One shot of the selected weapon.
    void OnHit();

    // Shows that weapon's model and draws it when its number differs from the one shown.
    void UpdateViewmodel(const std::string& weapon);
    void PlayTimedReloadSound();
    void PlayShellSound();
    void PlayShootSound(const WeaponData& wd, float pitch, const Vector3& position);

    // Creates the projectile at `point` with its forward axis along `forward` and spawns it on the network on
    // the host. Returns the new object, or none.
    SceneObject* SpawnProjectile(const std::shared_ptr<Template>& projectile, const Vector3& point,
                                 const Vector3& forward);

    ServerRpc<int32_t, Vector3, float> PlayWeaponShotSoundNetworked_ServerRpc{
        this, "PlayWeaponShotSoundNetworked_ServerRpc", &Self::ShotSoundOnServer, RequireOwnership::No};
    ClientRpc<int32_t, Vector3, float> PlayWeaponShotSoundNetworked_ClientRpc{
        this, "PlayWeaponShotSoundNetworked_ClientRpc", &Self::ShotSoundOnClient};
    ServerRpc<int32_t, Vector3, Vector3> SpawnProjectile_ServerRpc{
        this, "SpawnProjectile_ServerRpc", &Self::SpawnProjectileOnServer, RequireOwnership::No};

    // A client's projectile request is served only while its body holds that weapon, its origin lies this near the
    // body (the camera sits 0.85 m above the body's centre, and the body's pose lags its owner a little), and its
    // magazine can still hold a shot: after MaxAmmo shots, a reload of at least kMinReloadSeconds must pass.
    static constexpr float kMaxProjectileOriginDistance = 3;
    static constexpr float kMinReloadSeconds = 1;

    // The record in `weapons` named like the held item's weapon; none when nothing is held or it is unknown.
    WeaponData* SelectedWeapon() const;
    // Index of a record in `weapons`, or -1.
    int IndexOf(const WeaponData* data) const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool HandsReady() const;       // a "Take" state at 0.9 or later
    bool Multiplayer() const;
    bool Host() const;
    void AnnounceShot();
    void ShotSound(const WeaponData& data, float pitch);
    void DamageAt(const RaycastHit& hit, const WeaponData& data, const std::vector<RaycastHit>* infos);
    void InteractionRay();
    void ShotSoundOnServer(const int32_t& weaponDataId, const Vector3& position, const float& pitch,
                           const ServerRpcParams& params);
    void ShotSoundOnClient(const int32_t& weaponDataId, const Vector3& position, const float& pitch);
    void SpawnProjectileOnServer(const int32_t& weaponId, const Vector3& point, const Vector3& forward,
                                 const ServerRpcParams& params);
    // Why the host refuses a client's projectile request, or null when it may be served.
    const char* RefuseProjectile(uint64_t client, const WeaponData& weapon, const Vector3& point);

    // Shots of each client's projectile weapon since its magazine was last full, as the host counts them.
    struct ClientMagazine {
        uint64_t client = 0;
        int weapon = -1;
        int fired = 0;
        double lastShot = 0;
    };
    std::vector<ClientMagazine> clientMagazines;
    void FindLocalPlayer();
};
