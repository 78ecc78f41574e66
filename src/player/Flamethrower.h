// The flamethrower's view model: the jet and flames on every shot, now and then a fire where it aims, the loop sound.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Vector3.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"

class AudioClip;
class AudioSource;
class ParticleSystem;
class WeaponController;

class Flamethrower final : public NetworkBehaviour {
public:
    using Self = Flamethrower;

    Ref<ParticleSystem> Fire;          // the jet of the view model
    Ref<AudioSource> auSou;            // the looping flame sound
    std::shared_ptr<AudioClip> fadein; // the ignition, once when firing starts
    float soundLerp = 0.1f;            // share of the remaining volume difference covered each frame
    bool started = false;              // the weapon could fire on the previous frame

    // Where flames light a fire: at most this far along the view.
    static constexpr float kReach = 5;
    // How far from a client's body the host accepts a fire it asks for: the reach, from the eyes 0.6 m above the
    // body's centre, and what the body's pose lags behind its owner over the network.
    static constexpr float kClientReach = 7.5f;

    void OnShoot();
    // The loop's rule: the controller's CanShoot, or, with the button held and fuel left, the held weapon's shot
    // or its idle playing.
    bool CanFire() const;

    ServerRpc<Vector3> SpawnFire_ServerRpc{this, "SpawnFire_ServerRpc", &Self::SpawnFireOnServer, RequireOwnership::No};

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SpawnFireOnServer(const Vector3& point, const ServerRpcParams& params);

    Ref<WeaponController> controller;
    uint64_t shotHandler = 0;
};
