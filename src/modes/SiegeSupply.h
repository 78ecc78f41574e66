// A supply crate the players defend in a siege: the host picks one of the map's crates, every peer keeps the
// same one, and each damage event on it takes one point of health everywhere. The crate itself is not
// networked: the choice and the health travel through the wave manager.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Ref.h"

class Collider;
class Image;
class SceneObject;

class SiegeSupply final : public Behaviour {
public:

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
    // A client: the host's crate took a point (the wave manager's UpdateHealth_ClientRpc).
    void OnHealthFromHost();
    // Host: the choice among the loaded map's crates, made once per map. `now` false: crates not chosen go
    // at their next frame (for callers inside the network's spawn pass).
    static void ChooseOnHost(bool now);
    // Every peer: tell the wave manager (host) or apply its announcement (client).
    void Announce();

    float Health() const { return health; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Drop(bool now);
    void LeaveNavigation();
    void TakeOnePoint();
    void BecomeMain();

    float health = 0;
    uint64_t damageHandler = 0;
    bool dropped = false;
};
