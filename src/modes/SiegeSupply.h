// A supply crate the players defend in a siege: the host picks one of the map's crates, every peer keeps the
// same one, and each damage event on it takes one point of health everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Ref.h"

class Collider;
class Image;
class SceneObject;

class SiegeSupply final : public NetworkBehaviour {
public:
    using Self = SiegeSupply;

    static thread_local Ref<SiegeSupply> MainSupplies;  // the crate defended on this peer
    static thread_local std::vector<Ref<SiegeSupply>> Supplies;  // every candidate of the map, on the host

    Ref<Image> HealthBar;              // fill = health / maximum
    Ref<SceneObject> HealthBarRoot;    // shown only on the defended crate
    float MaxHealth = 400;
    int32_t id = 0;

    // X xor ((Z + Z) << 1) xor (X << 1) of the rounded world x and z, in 32-bit two's complement.
    static int32_t IdFromPosition(const Vector3& worldPosition);

    // A client applies the host's announced choice.
    void UpdateSupply();
    void SuppliesDamaged(const RaycastHit& hit, float radius, float force, Collider* collider);
    ClientRpc<float> UpdateHealth_ClientRpc{this, "UpdateHealth_ClientRpc", &Self::OnHealthFromHost};

    float Health() const { return health; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnNetworkSpawn() override;

private:
    // Host: the choice among the loaded map's crates, made once per map.
    // `now` false: inside the network's spawn pass, crates not chosen go at their next frame instead.
    void ChooseOnHost(bool now);
    void Drop(bool now);
    void Announce();
    void TakeOnePoint();
    void BecomeMain();
    void OnHealthFromHost(const float& dmg);

    float health = 0;
    uint64_t damageHandler = 0;
    bool dropped = false;
};
