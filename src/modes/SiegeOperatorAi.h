// An attacker of the siege. On the host, once a frame, by priority: fight or chase a visible player; keep at a
// breach it has started; look for the supply crate among the candidates, and once any operator has seen it,
// go and shoot it. When its way is blocked, one operator at a time blows a hole in a wall. Every peer shows
// its shots.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "modes/AiWeapon.h"
#include "platform/core/Vector3.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/Ref.h"

class AiBase;
class AiTarget;
class AudioSource;
class ParticleSystem;
class SceneObject;

class SiegeOperatorAi final : public NetworkBehaviour {
public:
    using Self = SiegeOperatorAi;
    static constexpr float kReached = 0.7f;        // metres, horizontal
    static constexpr float kLinger = 5;            // seconds at a player's last position
    static constexpr float kDropBreachAfter = 1;   // seconds of a visible player
    static constexpr float kCrateSight = 5;        // metres
    static constexpr float kCrateNear = 3;         // metres inside which the view cone does not apply
    static constexpr float kShootCrateFrom = 4;    // metres
    static constexpr float kBackOff = 5;           // metres from the charge
    static constexpr float kShotReach = 100;       // metres

    static thread_local std::vector<Ref<SiegeOperatorAi>> Operators;

    Ref<AiBase> ai;
    std::optional<Vector3> PointOfInterest;
    int PointOfInterestPriority = 0;  // 0 nothing, 1 a player seen there, 2 a searched crate position or a breach
    float AttackRange = 10;
    std::vector<AiWeapon> weapons;
    bool UseFlashlight = false;
    Ref<SceneObject> Flashlight;
    const AiWeapon* SelectedWeapon = nullptr;
    Ref<ParticleSystem> MuzzleFlash, Tracer;
    float ForgetPointOfInterest = 0;
    float TargetVisibleFor = 0;
    Ref<SceneObject> BreachCharge;
    bool BreachPlaced = false;
    std::optional<Vector3> BreachPoint;
    Vector3 BreachChargePlacePos;
    Vector3 BreachHideDir;
    std::string DebugText;
    float WeaponInterval = 0;

    ClientRpc<Vector3> PlayShootEffects_ClientRpc{this, "PlayShootEffects_ClientRpc", &Self::OnShootEffects};

    // The frame's decisions (host); public so that tests can step one operator.
    void Think(float dt);
    static bool BreachingAllowed(const SiegeOperatorAi* asking);

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SwitchWeapon(size_t index);
    void LookForSupplies();
    void SearchSupplies();
    void AttackSupplies(float dt);
    void AttackPlayer(AiTarget* p, float dt);
    void LookAt(const Vector3& q, float dt);
    void TryShoot(AiTarget* t, float multiplier, float dt);
    void Shoot(AiTarget* t);
    void StartBreaching();
    void BreachIntoPoint(float dt);
    void OnShootEffects(const Vector3& direction);

    Ref<AudioSource> audioSource;
};
