/*
 * Lets the host pick one crate at random for a siege and drop the others, then keeps its health in
 * step on the peers. On the host, Start runs ChooseOnHost before Announce, which puts the picked
 * crate's id into the wave manager's NetworkSupply. A client's crate compares its own id, worked
 * out from its position, with that value and either becomes the defended one or destroys itself.
 * Damage is counted on the host and passed on through the wave manager, so both sides end in
 * TakeOnePoint.
 */
#include "modes/SiegeSupply.h"

#include <algorithm>

#include "modes/GamemodeManager.h"
#include "modes/SiegeAiManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/core/Random.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "player/PlayerController.h"
#include "structures/Damagable.h"

thread_local Ref<SiegeSupply> SiegeSupply::MainSupplies;
thread_local std::vector<Ref<SiegeSupply>> SiegeSupply::Supplies;

namespace {
const auto reg = ComponentType<SiegeSupply>("SiegeSupply")
                     .Field("HealthBar", &SiegeSupply::HealthBar)
                     .Field("HealthBarRoot", &SiegeSupply::HealthBarRoot)
                     .Field("MaxHealth", &SiegeSupply::MaxHealth);

bool PeerIsHost() { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }
}  // namespace

// Only the rounded x and z count, so peers with a crate at the same place work out the same id on
// their own. For x 3 and z 5, 3 xor 20 xor 6 gives 17; for x -1 and z 0 the high bits cancel and
// the result is 1.
int32_t SiegeSupply::IdFromPosition(const Vector3& p) {
    // Unsigned arithmetic gives the two's-complement result without shifting negative values.
    const uint32_t x = static_cast<uint32_t>(Mathf::RoundToInt(p.x));
    const uint32_t z = static_cast<uint32_t>(Mathf::RoundToInt(p.z));
    return static_cast<int32_t>(x ^ ((z + z) << 1) ^ (x << 1));
}

void SiegeSupply::Awake() {
    id = IdFromPosition(transform()->position());
    if (HealthBarRoot) HealthBarRoot->SetActive(false);
}

void SiegeSupply::Start() {
    // With true, crates not picked are destroyed inside this call, and this crate can be one of
    // them, so the next line checks before announcing.
    if (PeerIsHost()) ChooseOnHost(true);
    if (!dropped && IsAlive()) Announce();
}

void SiegeSupply::Update() {
    if (dropped) ::Destroy(gameObject());
}

void SiegeSupply::Drop(bool now) {
    LeaveNavigation();
    if (now) ::Destroy(gameObject());
    else dropped = true;
}

// A crate that goes leaves no hole in the navigation mesh: searching operators walk to where it stood, and
// count as there only within a stride of its centre. Its colliders are off at once (a surface that collects
// in this frame leaves them out) and the tiles under it are rebuilt.
void SiegeSupply::LeaveNavigation() {
    Bounds area;
    bool any = false;
    for (Collider* c : gameObject()->GetComponentsInChildren<Collider>()) {
        if (!c->enabled()) continue;
        // The first enabled collider sets the box and later ones grow it, so the starting value of
        // area does not count.
        if (any) area.Encapsulate(c->bounds());
        else area = c->bounds();
        any = true;
        c->SetEnabled(false);
    }
    Engine* e = Engine::current();
    if (!any || !e) return;
    for (NavMeshSurface* s : e->FindObjectsOfType<NavMeshSurface>()) s->UpdateNavMesh(area);
}

void SiegeSupply::OnDestroy() {
    // The handler holds a bare pointer to this crate, so it must leave the event before the crate
    // is gone.
    if (damageHandler)
        if (Damagable* d = GetComponent<Damagable>()) d->onDamaged.Remove(damageHandler);
    if (MainSupplies.get() == this) MainSupplies = nullptr;
}

void SiegeSupply::ChooseOnHost(bool now) {
    Engine* e = Engine::current();
    if (!e) return;
    std::vector<SiegeSupply*> all = e->FindObjectsOfType<SiegeSupply>();
    if (GamemodeManager::CurrentGamemode != GamemodeManager::Gamemode::Siege) {
        for (SiegeSupply* s : all) s->Drop(now);
        return;
    }
    // Once per loaded map: a defended crate of the active scene means the choice is made.
    Scene* scene = &e->Scenes().GetActiveScene();
    // A main crate left from another scene does not match, so a new map gets its own choice.
    if (SiegeSupply* main = MainSupplies.get(); main && main->gameObject()->scene() == scene) return;
    Supplies.clear();
    std::vector<SiegeSupply*> list;
    for (SiegeSupply* s : all)
        if (!s->dropped) {
            Supplies.emplace_back(s);
            list.push_back(s);
        }
    // All candidates are handed over, not just the picked one, before the loop drops the rest.
    SiegeAiManager::SetSupplyPoints(list);
    if (list.empty()) return;
    const int picked = Random::Range(0, static_cast<int>(list.size()));
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        SiegeSupply* s = list[static_cast<size_t>(i)];
        if (i != picked) {
            s->Drop(now);
            continue;
        }
        // Health is set before BecomeMain, which draws the bar from it.
        s->health = s->MaxHealth;
        s->BecomeMain();
        // The damageHandler check keeps one subscription per crate; a second would take two points
        // per hit.
        if (Damagable* d = s->GetComponent<Damagable>(); d && !s->damageHandler)
            s->damageHandler = d->onDamaged.Add(
                [s](const RaycastHit& hit, float radius, float force, Collider* c) { s->SuppliesDamaged(hit, radius, force, c); });
    }
    Log::Info("Siege supplies chosen: " + MainSupplies->gameObject()->name + " (" + std::to_string(MainSupplies->id) + ")");
}

void SiegeSupply::Announce() {
    SiegeAiManager* waves = SiegeAiManager::instance.get();
    if (!waves) return;
    if (PeerIsHost() && MainSupplies.get() == this) waves->NetworkSupply.SetValue(id);
    // Zero stands for no choice announced yet; without this test a client's crate would take it
    // for a mismatch and destroy itself.
    if (waves->NetworkSupply.Value() != 0) UpdateSupply();
}

void SiegeSupply::UpdateSupply() {
    if (PeerIsHost()) return;
    SiegeAiManager* waves = SiegeAiManager::instance.get();
    if (!waves) return;
    if (id != waves->NetworkSupply.Value()) {
        ::Destroy(gameObject());
        return;
    }
    // Going on would refill the health and move the local player to a spawn point a second time.
    if (MainSupplies.get() == this) return;  // announced twice: once by the value, once by the spawn
    health = MaxHealth;
    BecomeMain();
    if (PlayerController* local = PlayerController::instance.get())
        local->transform()->SetPosition(GamemodeManager::GetSpawnPoint());
}

void SiegeSupply::BecomeMain() {
    MainSupplies = this;
    if (HealthBarRoot) HealthBarRoot->SetActive(true);
    if (HealthBar) HealthBar->SetFillAmount(MaxHealth > 0 ? health / MaxHealth : 0);
}

void SiegeSupply::TakeOnePoint() {
    health -= 1;
    // With 400 points, 100 hits leave 300 / 400, a bar at 0.75.
    if (HealthBar) HealthBar->SetFillAmount(MaxHealth > 0 ? std::max(0.0f, health / MaxHealth) : 0);
    if (health <= 0) GamemodeManager::SiegeLost("Supplies were destroyed");
}

void SiegeSupply::SuppliesDamaged(const RaycastHit&, float, float, Collider*) {
    TakeOnePoint();
    // The host has taken its point above and OnHealthFromHost returns early there, so a hit is not
    // counted twice.
    if (PeerIsHost())
        if (SiegeAiManager* waves = SiegeAiManager::instance.get(); waves && waves->IsSpawned()) waves->UpdateHealth_ClientRpc(1.0f);
}

void SiegeSupply::OnHealthFromHost() {
    if (PeerIsHost()) return;
    TakeOnePoint();
}
