/*
 * Runs a siege from countdown to victory. Begin arms a timer, Update counts it down and then
 * starts one coroutine that places operators at random spots in the tagged spawn areas. Kills are
 * counted against spawns, and the wave can be beaten only after spawning has ended. The chosen
 * crate travels through NetworkSupply, whose change handler makes the crates of the scene refresh
 * themselves, while SupplyPoint holds the crate that the operators have discovered.
 */
#include "modes/SiegeAiManager.h"

#include <cmath>

#include "modes/GamemodeManager.h"
#include "modes/SiegeEndTitle.h"
#include "modes/SiegeSupply.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/core/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "structures/DestructionManager.h"

thread_local Ref<SiegeAiManager> SiegeAiManager::instance;
thread_local std::vector<Vector3> SiegeAiManager::PossibleSupplyPoints;

namespace {
const auto reg = ComponentType<SiegeAiManager>("SiegeAiManager")
                     .Field("ExplosionSound", &SiegeAiManager::ExplosionSound)
                     .Field("ExplosionEffect", &SiegeAiManager::ExplosionEffect);

bool PeerIsHost() { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }
}  // namespace

void SiegeAiManager::Awake() {
    instance = this;
    supplyHandler = NetworkSupply.OnValueChanged.Add([this](int32_t a, int32_t b) { updateSupplies(a, b); });
}

void SiegeAiManager::OnNetworkSpawn() {
    // The host's scene objects spawn before any crate's first frame: the choice is made now, so that the
    // announcement goes out with this manager.
    if (IsServer()) {
        // The choice must come first, since MainSupplies is read right after it.
        SiegeSupply::ChooseOnHost(false);
        if (SiegeSupply* main = SiegeSupply::MainSupplies.get()) main->Announce();
        return;
    }
    // A joining client gets the choice with the manager itself, without a change: the crates the host removed
    // before it joined never spawn here, so they hear of the choice from this.
    if (!IsServer() && NetworkSupply.Value() != 0) updateSupplies(0, NetworkSupply.Value());
}

void SiegeAiManager::OnDestroy() {
    if (supplyHandler) NetworkSupply.OnValueChanged.Remove(supplyHandler);
    if (instance.get() == this) instance = nullptr;
}

// A repeated call puts the timer back to 10 seconds and brings the countdown title back, but
// WaveStarted stays set, so a wave already launched is not launched twice.
void SiegeAiManager::Begin() {
    StartingTimer = kCountdown;
    GameStarted = true;
    ++countdownsStarted;
    Log::Info("Siege countdown started");
}

void SiegeAiManager::SetFoundSupply(Transform* point) { SupplyPoint = point; }

bool SiegeAiManager::SuppliesFound() {
    SiegeAiManager* m = instance.get();
    return m && m->SupplyPoint;
}

Vector3 SiegeAiManager::GetRandomSupplyPoint() const {
    // With no candidates the result is the zero vector, which looks like a real position, so
    // callers must check the list first, as SearchSupplies does.
    if (PossibleSupplyPoints.empty()) return Vector3{};
    return PossibleSupplyPoints[static_cast<size_t>(Random::Range(0, static_cast<int>(PossibleSupplyPoints.size())))];
}

void SiegeAiManager::SetSupplyPoints(const std::vector<SiegeSupply*>& supplies) {
    PossibleSupplyPoints.clear();
    // Positions are copied, so they remain usable as search targets after a crate is destroyed.
    for (SiegeSupply* s : supplies)
        if (s) PossibleSupplyPoints.push_back(s->transform()->position());
}

void SiegeAiManager::updateSupplies(int32_t, int32_t) {
    Engine* e = Engine::current();
    if (!e) return;
    for (SiegeSupply* s : e->FindObjectsOfType<SiegeSupply>()) s->UpdateSupply();
}

void SiegeAiManager::Update() {
    if (!GameStarted) return;
    if (StartingTimer > 0) {
        StartingTimer -= Time::deltaTime;
        std::string text = "Get ready! Game starting in {0}s";
        // The seconds are rounded to the nearest whole number: 9.6 left shows as 10, 0.3 left
        // shows as 0.
        text.replace(text.find("{0}"), 3, std::to_string(Mathf::RoundToInt(StartingTimer)));
        GamemodeManager::SiegeSetTitle(text);
        return;
    }
    if (WaveStarted) return;
    WaveStarted = true;
    GamemodeManager::SiegeSetTitle("");
    Networking* n = Networking::instance.get();
    const int players = n ? n->Players.Count() : 1;
    // The size is fixed when the countdown ends: three players give six operators, and later joins
    // or leaves do not change it.
    waveSize = kOperatorsPerPlayer * players;
    StartCoroutine(SpawnOperators(waveSize));
}

void SiegeAiManager::CollectSpawnAreas() {
    OperatorSpawns.clear();
    Engine* e = Engine::current();
    if (!e) return;
    for (SceneObject* o : e->FindGameObjectsWithTag("OperatorSpawnpoint"))
        if (SphereCollider* c = o->GetComponent<SphereCollider>()) OperatorSpawns.emplace_back(c);
}

Coroutine SiegeAiManager::SpawnOperators(int count) {
    CollectSpawnAreas();
    if (OperatorSpawns.empty()) {
        Log::Warning("The map has no operator spawn areas: the wave brings no operators", gameObject());
        co_return;
    }
    std::shared_ptr<Template> tpl = Resources::Load("Ai/SiegeOperator");
    if (!tpl || !tpl->Root()) {
        Log::Error("No operator template \"Ai/SiegeOperator\": the wave brings no operators", gameObject());
        co_return;
    }
    for (int i = 0; i < count; ++i) {
        // Areas can be destroyed while the coroutine waits between operators, so dead references
        // are dropped before each pick.
        std::erase_if(OperatorSpawns, [](const Ref<SphereCollider>& c) { return !c; });
        if (OperatorSpawns.empty()) break;
        SphereCollider* area =
            OperatorSpawns[static_cast<size_t>(Random::Range(0, static_cast<int>(OperatorSpawns.size())))].get();
        Transform* at = area->transform();
        Vector2 uv = Random::insideUnitCircle();
        // The collider's radius is in local units and is scaled by x alone: radius 0.5 at scale 10
        // scatters operators up to 5 units from the centre, at the centre's height.
        const float r = area->radius * at->localScale().x;
        Vector3 c = at->position();
        Vector3 pos(c.x + uv.x * r, c.y, c.z + uv.y * r);
        SceneObject* op = Instantiate(*tpl, pos, Quaternion::identity);
        if (op) {
            if (NetworkObject* no = op->GetComponent<NetworkObject>(); no && PeerIsHost()) no->Spawn();
            ++operatorsSpawned;
            spawnTimes.push_back(Time::time);
        }
        co_await WaitForSeconds(Random::Range(kMinSpawnGap, kMaxSpawnGap));
    }
    // The loop also waits after the last operator. If every operator dies before that wait ends,
    // OperatorKilled still finds spawningDone false, so the check here has to declare the victory.
    spawningDone = true;
    if (operatorsKilled >= operatorsSpawned && operatorsSpawned > 0) WaveBeaten_ClientRpc();
}

void SiegeAiManager::OperatorKilled() {
    ++operatorsKilled;
    // While operators are still arriving, kills may equal spawns for a moment, for example 2 of 2
    // with a wave of 4; spawningDone keeps that from ending the wave.
    if (spawningDone && operatorsKilled >= operatorsSpawned && !waveBeaten) WaveBeaten_ClientRpc();
}

void SiegeAiManager::OnWaveBeaten() {
    waveBeaten = true;
    Log::Info("Siege wave beaten");
    SiegeEndTitle::Show("The wave was beaten!");
}

void SiegeAiManager::ChargeExploded(const Vector3& at) {
    ++breachesMade;
    // A spawned manager on the server tells the peers by RPC; otherwise the effect is played on
    // this peer alone.
    if (IsSpawned() && IsServer()) ChargeExploded_ClientRpc(at);
    else OnChargeExploded(at);
}

void SiegeAiManager::OnChargeExploded(const Vector3& at) {
    if (!Vector3::IsFinite(at)) return Log::Warning("Charge explosion at a point that is not finite; dropped", gameObject());
    if (ExplosionEffect && ExplosionEffect->Root()) Instantiate(*ExplosionEffect, at, Quaternion::identity);
    if (DestructionManager* dm = DestructionManager::instance.get(); dm && ExplosionSound)
        dm->PlayClipPooled(ExplosionSound, at, 1, 0.9f, 1.1f);
}

void SiegeAiManager::OnCrateHealth(const float&) {
    // The host already holds the crate's health, so only clients act on the message.
    if (IsServer()) return;
    SiegeSupply* crate = SiegeSupply::MainSupplies.get();
    if (!crate) return Log::Warning("Crate damage from the host while this peer defends no crate; dropped", gameObject());
    crate->OnHealthFromHost();
}
