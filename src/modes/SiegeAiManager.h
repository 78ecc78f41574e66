// The siege's wave: the countdown once every player is ready, the operators brought in one by one, and what the
// operators know together (the candidate crate positions, the crate once one of them has seen it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkVariable.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"

class AudioClip;
class SceneObject;
class Template;
class SiegeSupply;
class SphereCollider;
class Transform;

class SiegeAiManager final : public NetworkBehaviour {
public:
    using Self = SiegeAiManager;
    static constexpr float kCountdown = 10;       // seconds
    static constexpr int kOperatorsPerPlayer = 2;
    static constexpr float kMinSpawnGap = 0.5f, kMaxSpawnGap = 1.2f;  // seconds between operators

    static thread_local Ref<SiegeAiManager> instance;
    static thread_local std::vector<Vector3> PossibleSupplyPoints;

    // Identifier of the chosen crate; 0 while none is chosen. Only the host writes it.
    NetworkVariable<int32_t> NetworkSupply{this, 0};
    Ref<Transform> SupplyPoint;                  // the crate as an operator found it
    std::vector<Ref<SphereCollider>> OperatorSpawns;
    float StartingTimer = 0;
    bool GameStarted = false;
    bool WaveStarted = false;

    // Counters of this peer's siege since the map loaded, for the demo's summary and tests.
    int operatorsSpawned = 0;
    int operatorsKilled = 0;
    int breachesMade = 0;
    int waveSize = 0;
    int countdownsStarted = 0;
    std::vector<float> spawnTimes;  // Time::time of each operator's arrival  // Begin calls, a repeated ready check included

    // Starts (or restarts) the countdown; the wave itself comes only once.
    void Begin();
    void SetFoundSupply(Transform* point);
    static bool SuppliesFound();
    Vector3 GetRandomSupplyPoint() const;
    static void SetSupplyPoints(const std::vector<SiegeSupply*>& supplies);
    void updateSupplies(int32_t previous, int32_t current);

    // Host: an operator of the wave died.
    void OperatorKilled();
    // Every peer shows that the wave was beaten.
    ClientRpc<> WaveBeaten_ClientRpc{this, "WaveBeaten_ClientRpc", &Self::OnWaveBeaten};
    bool WaveBeaten() const { return waveBeaten; }
    // The defended crate lost a point on the host; clients follow (the value is not used).
    ClientRpc<float> UpdateHealth_ClientRpc{this, "UpdateHealth_ClientRpc", &Self::OnCrateHealth};
    // Host: a breaching charge went off; every peer sees and hears it.
    void ChargeExploded(const Vector3& at);
    ClientRpc<Vector3> ChargeExploded_ClientRpc{this, "ChargeExploded_ClientRpc", &Self::OnChargeExploded};
    std::shared_ptr<AudioClip> ExplosionSound;
    std::shared_ptr<Template> ExplosionEffect;

protected:
    void Awake() override;
    void OnNetworkSpawn() override;
    void Update() override;
    void OnDestroy() override;

private:
    Coroutine SpawnOperators(int count);
    void CollectSpawnAreas();
    void OnWaveBeaten();
    void OnChargeExploded(const Vector3& at);
    void OnCrateHealth(const float& dmg);

    uint64_t supplyHandler = 0;
    bool spawningDone = false;
    bool waveBeaten = false;
};
