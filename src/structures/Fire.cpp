/*
 * Runs fires that damage flammable structures, spread to others and go out. Create turns down
 * points that are not finite, already burning or beyond the cap; Awake then removes the component
 * on a network client, or enters the fire in both lists and starts LifeCycle. Each Tick gathers
 * flammable roots in reach, which renews the lifetime, and may damage them or light new fires at
 * their centres. Update counts the lifetime down; when it runs out, or a Tick finds no fuel,
 * DestroyFire ends the fire.
 */
#include "structures/Fire.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/Session.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Random.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "structures/DestructionManager.h"
#include "structures/NetworkedRemoval.h"

thread_local std::vector<Ref<Transform>> Fire::fireBalls;

namespace {
const auto reg = ComponentType<Fire>("Fire").Field("LifeTimeLeft", &Fire::LifeTimeLeft);

const char* const kTemplate = "Effects/Fire";
constexpr float kVoxelSize = 0.4f;

// Fires whose life cycle runs on this peer: what the cap counts (fireBalls is emptied whenever one goes out).
thread_local std::vector<Ref<Fire>> burning;
// Limits the warning to one each time the cap is reached; PruneBurning rearms it once the count is
// below the cap.
thread_local bool capWarned = false;

bool Multiplayer() { return !Session::RunningSingleplayer; }
bool Host() { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }

struct Settings {
    float lifeMin = 10, lifeMax = 20, tickMin = 5, tickMax = 10;
    int damageRarity = 10, spreadRarity = 3;
};

Settings Current() {
    Settings s;
    if (const DestructionManager* dm = DestructionManager::instance.get()) {
        // Filled by position, so this order must follow the member order of Settings. Without a
        // manager the defaults there apply.
        s = {dm->FireLifeTimeMin, dm->FireLifeTimeMax, dm->FireTickMin, dm->FireTickMax, dm->FireDamageRarity,
             dm->FireSpreadRarity};
    }
    return s;
}

// A chance of 1 in `rarity`; a rarity below 1 in the map's data counts as 1.
bool OneIn(int rarity) { return Random::Range(0, std::max(1, rarity)) == 0; }

void PruneBurning() {
    std::erase_if(burning, [](const Ref<Fire>& f) { return !f; });
    if (static_cast<int>(burning.size()) < Fire::kMaxFires) capWarned = false;
}

// A fire asked for on top of one that burns would only stack a second copy in the same spot: the flames of one
// weapon hitting one place, or every structure's fires spreading to the same centre of a neighbour.
bool BurningNear(const Vector3& point) {
    for (const Ref<Fire>& f : burning)
        if (f && Vector3::Distance(f->transform()->position(), point) < Fire::FireRadius() / 3) return true;
    return false;
}

bool CapReached() {
    PruneBurning();
    if (static_cast<int>(burning.size()) < Fire::kMaxFires) return false;
    if (!capWarned)
        Log::Warning("Fire cap of " + std::to_string(Fire::kMaxFires) +
                     " reached: no new fire is lit until one goes out");
    capWarned = true;
    return true;
}
}  // namespace

int Fire::Burning() {
    PruneBurning();
    return static_cast<int>(burning.size());
}

// False does not prove that nothing burns here, since `fireBalls` is emptied whenever a fire is
// destroyed. Create therefore checks `burning` as well.
bool Fire::HasFireNearby(const Transform* point) {
    if (!point) return false;
    const Vector3 p = point->position();
    const float near = FireRadius() / 3;
    for (const Ref<Transform>& f : fireBalls)
        if (f && Vector3::Distance(f->position(), p) < near) return true;
    return false;
}

SceneObject* Fire::Create(const Vector3& point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        Log::Warning("A fire at a point that is not finite was not lit");
        return nullptr;
    }
    if (BurningNear(point)) return nullptr;
    // Tested after BurningNear, so a duplicate request at the cap is dropped without a warning
    // about the cap.
    if (CapReached()) return nullptr;
    std::shared_ptr<Template> tpl = Resources::Load(kTemplate);
    if (!tpl || !tpl->Root()) return nullptr;
    return Instantiate(*tpl, point, Quaternion::identity);
}

void Fire::Awake() {
    if (Multiplayer() && !Host()) {
        // Only an image of the host's fire: the host runs it and removes it for everyone.
        Destroy(this);
        return;
    }
    // Whoever else made this copy, the cap holds.
    if (CapReached()) {
        Destroy(gameObject());
        return;
    }
    running = true;
    // Must follow the CapReached test: counted earlier, the fire that takes the last free place
    // would find the cap reached and destroy itself.
    burning.emplace_back(this);
    fireBalls.emplace_back(transform());
    ResetLifeTime();
    StartCoroutine(LifeCycle());
    if (Multiplayer())
        if (auto* identity = GetComponent<NetworkObject>(); identity && !identity->IsSpawned()) identity->Spawn();
}

void Fire::OnDestroy() {
    // Any fire going out forgets every fire, also those still burning.
    fireBalls.clear();
    running = false;
}

void Fire::ResetLifeTime() {
    Settings s = Current();
    LifeTimeLeft = Random::Range(s.lifeMin, s.lifeMax);
}

void Fire::Update() {
    if (!running) return;
    // A lifetime that drops below zero ends the fire at the next Update, so a Tick in between can
    // still renew it.
    if (LifeTimeLeft >= 0) LifeTimeLeft -= Time::deltaTime;
    else DestroyFire();
}

void Fire::DestroyFire() {
    std::erase_if(fireBalls, [this](const Ref<Transform>& t) { return !t || t.get() == transform(); });
    // When Tick is the caller, LifeCycle is still running beneath this call; it reads the flag on
    // return and ends.
    running = false;
    StopAllCoroutines();
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>()) ps->Stop(false);
    RemoveNetworked(gameObject());
}

Coroutine Fire::LifeCycle() {
    std::vector<Ref<SceneObject>> collected;
    {
        Settings s = Current();
        co_await WaitForSeconds(Random::Range(s.tickMin, s.tickMax));
    }
    while (running) {
        Tick(collected);
        if (!running || !gameObject()->IsAlive()) co_return;
        collected.clear();
        // Read again before each wait, so changed manager settings take effect from the next tick
        // on.
        Settings s = Current();
        co_await WaitForSeconds(Random::Range(s.tickMin, s.tickMax));
    }
}

void Fire::Tick(std::vector<Ref<SceneObject>>& collected) {
    const float radius = FireRadius();
    const Vector3 position = transform()->position();
    // Raised by half a radius, the sphere reaches further up than down: with a radius of 3 it
    // spans 1.5 below the fire to 4.5 above.
    const Vector3 centre = position + Vector3::up * (radius / 2);
    std::vector<Collider*> found = Physics::OverlapSphere(centre, radius);
    if (found.empty()) return DestroyFire();

    static const std::string kRootTag = "QuadTreeParent";
    for (Collider* c : found) {
        SceneObject* o = c->gameObject();
        if (!o->CompareTag(kRootTag)) continue;
        const structureData* data = DestructionManager::FindStructure(o);
        const StructureMaterial* material = data ? data->GetStructureMaterial() : nullptr;
        if (!material || !material->IsFlamable) continue;
        // A root found through several colliders is collected once, so it gets one chance to
        // spread per tick.
        if (std::any_of(collected.begin(), collected.end(), [o](const Ref<SceneObject>& s) { return s.get() == o; }))
            continue;
        if (HasFireNearby(o->transform())) continue;
        collected.emplace_back(o);
        // Replaces the time left instead of adding to it. With the defaults a renewed fire has 10
        // to 20 seconds and ticks again within 5 to 10, so it lasts while fuel is found.
        ResetLifeTime();
    }
    if (collected.empty()) return DestroyFire();

    Settings s = Current();
    // At the default rarity of 10, about one tick in ten does damage, and only to flammable
    // structures.
    if (OneIn(s.damageRarity))
        if (DestructionManager* dm = DestructionManager::instance.get()) {
            RaycastHit at;
            at.point = centre;
            dm->DoDamage(at, kVoxelSize, radius, nullptr, true, false);
        }

    for (const Ref<SceneObject>& structure : collected) {
        if (!structure) continue;  // burnt away by this tick's damage
        Transform* root = structure->transform();
        // Measured directly because this fire may be missing from `fireBalls` after another one
        // was destroyed, and HasFireNearby would then not see it.
        if (Vector3::Distance(position, root->position()) < radius / 3) continue;
        if (HasFireNearby(root)) continue;
        if (!OneIn(s.spreadRarity)) continue;
        const structureData* data = DestructionManager::FindStructure(structure.get());
        MeshRenderer* renderer = data ? data->meshRenderer.get() : nullptr;
        if (!renderer) continue;
        // The new fire goes to the centre of the bounds, not to the root position tested above, so
        // Create's own nearness check covers a different point.
        Create(renderer->bounds().center);
    }
}
