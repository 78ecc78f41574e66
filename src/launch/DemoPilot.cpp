#include "launch/DemoPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "launch/PilotControls.h"
#include "modes/GamemodeManager.h"
#include "modes/SiegeAiManager.h"
#include "modes/SiegeOperatorAi.h"
#include "modes/SiegeSupply.h"
#include "platform/app/SystemServices.h"
#include "platform/navigation/NavigationService.h"
#include "platform/core/Bounds.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerController.h"
#include "player/PlayerInventory.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"
#include "structures/DestructionManager.h"

namespace {
using namespace PilotControls;

thread_local MapWait mapWait;

// True when a structure stands within 25 m of the camera, level, in the direction of `yaw`.
bool StructureAhead(float yaw) {
    if (!PlayerController::instance || !PlayerController::instance->Camera) return false;
    Vector3 from = PlayerController::instance->Camera->transform()->position();
    RaycastHit hit;
    if (!Physics::Raycast(from, Quaternion::Euler(0, yaw, 0) * Vector3::forward, hit, 25.0f)) return false;
    if (!hit.collider) return false;
    SceneObject* o = hit.collider->gameObject();
    return o->CompareTag("QuadTreeParent") || DestructionManager::FindStructureRoot(o) != nullptr;
}

// True when nothing of a structure stands between the camera and `point` (the pilot hits operators, not walls).
bool ClearLineTo(const Vector3& point) {
    if (!PlayerController::instance || !PlayerController::instance->Camera) return false;
    const Vector3 from = PlayerController::instance->Camera->transform()->position();
    RaycastHit hit;
    if (!Physics::Linecast(from, point, hit) || !hit.collider) return true;
    SceneObject* o = hit.collider->gameObject();
    return !o->CompareTag("QuadTreeParent") && DestructionManager::FindStructureRoot(o) == nullptr;
}

// The yaw that faces the nearest plate of any structure within 30 m, if there is one.
std::optional<float> YawToNearestStructure();

// How close the held weapon must be to its target: hammers reach 1.75 m, pellets 7 m and flames (the weapon whose
// shots do nothing by themselves) 5 m; 0 for anything further.
float Reach() {
    auto* w = WeaponController::instance.get();
    WeaponData* d = w ? w->SelectedWeapon() : nullptr;
    if (!d) return 0;
    if (d->melee) return 1.5f;
    if (d->customDamageLogic) return 3.5f;
    return d->shotgunPellets > 0 ? 5.0f : 0.0f;
}

// The weapon of the n-th stop (0 the first): the first two of the loadout (quick hits, which a joined client's
// host sees at once), then the last two (the rocket launcher and the flamethrower), then the rest in order; so a
// minute of stops reaches every kind of damage.
int StopWeapon(int n, int count) {
    if (count <= 0) return 0;
    n %= count;
    if (count < 4 || n < 2) return n;
    if (n < 4) return count - 1 - (n - 2);
    return n - 2;
}

// Flames need a while on a wall before one of them catches.
float FiringSeconds(float reach) {
    auto* w = WeaponController::instance.get();
    WeaponData* d = w ? w->SelectedWeapon() : nullptr;
    if (d && d->customDamageLogic) return 3.0f;
    return reach > 0 && reach < 2 ? 2.2f : 1.6f;
}
std::optional<float> YawToNearestStructure() {
    if (!PlayerController::instance) return std::nullopt;
    Vector3 me = PlayerController::instance->transform()->position();
    float best = 30.0f * 30.0f;
    std::optional<Vector3> target;
    for (SceneObject* root : Engine::current()->FindGameObjectsWithTag("QuadTreeParent"))
        for (Transform* plate : root->transform()->Children()) {
            Vector3 d = plate->position() - me;
            d.y = 0;
            if (d.sqrMagnitude() < best && d.sqrMagnitude() > 1) {
                best = d.sqrMagnitude();
                target = d;
            }
        }
    if (!target) return std::nullopt;
    return YawTowards(target->normalized());
}
}  // namespace

void DemoPilot::Arm() {
    StartOnNextMap(mapWait, [] { CreateObject("DemoPilot")->AddComponent<DemoPilot>(); });
}

void DemoPilot::Start() {
    startCreated = DestructionManager::platesCreated;
    startDeleted = DestructionManager::platesDeleted;
    siege = GamemodeManager::CurrentGamemode == GamemodeManager::Gamemode::Siege;
    if (siege && duration == kDuration) duration = kSiegeDuration;
    Log::Info("Demo started: playing for " + std::to_string(static_cast<int>(duration)) + " seconds");
    StartCoroutine(siege ? Defend() : Route());
    if (siege) StartCoroutine(ReportOperators());
}

void DemoPilot::OnDestroy() {
    if (shotSubscription && WeaponController::instance) WeaponController::instance->onShot.Remove(shotSubscription);
    // Ended early (--seconds, the window closed, the map left): the figures so far still tell something.
    if (!finished && stats.Summarise().frames > 0) std::fputs(("(ended early) " + Summary()).c_str(), stdout);
}

void DemoPilot::Update() {
    if (finished) return;
    const RenderService* render = RenderService::Current();
    stats.Add(Time::unscaledDeltaTime, render ? render->stats().drawCalls : 0, render ? render->stats().uiDrawCalls : 0);
    played += Time::unscaledDeltaTime;
    if (siege) mostOperators = std::max(mostOperators, static_cast<int>(SiegeOperatorAi::Operators.size()));
    if (played >= duration) Finish();
}

void DemoPilot::ChooseRouteAxis() {
    Engine* engine = Engine::current();
    if (!engine || !PlayerController::instance) return;
    Vector3 me = PlayerController::instance->transform()->position();
    float farthest = 0;
    for (SceneObject* s : engine->FindGameObjectsWithTag("Spawnpoint")) {
        Vector3 to = s->transform()->position() - me;
        to.y = 0;
        if (to.magnitude() > farthest) {
            farthest = to.magnitude();
            routeAxis = to.normalized();
        }
    }
}

Coroutine DemoPilot::Walk(KeyCode key, float seconds) {
    Key(key, true);
    for (float t = 0; t < seconds; t += Time::deltaTime) {
        // A hop now and then, as players do.
        Key(KeyCode::Space, static_cast<int>(t * 2) % 5 == 4);
        co_await NextFrame{};
    }
    Key(key, false);
    Key(KeyCode::Space, false);
}

// Walks towards the wall ahead until the held weapon reaches it; returns after at most `maxSeconds`.
Coroutine DemoPilot::CloseIn(float reach, float maxSeconds) {
    Key(KeyCode::W, true);
    walkedIn = 0;
    for (; walkedIn < maxSeconds; walkedIn += Time::deltaTime) {
        WeaponController* w = WeaponController::instance.get();
        if (!w || w->GetCameraHit(reach).collider) break;
        co_await NextFrame{};
    }
    Key(KeyCode::W, false);
}

Coroutine DemoPilot::Route() {
    co_await WaitForSeconds(1.0f);
    ChooseRouteAxis();
    if (WeaponController::instance)
        shotSubscription = WeaponController::instance->onShot.Add([this] { ++shotsFired; });
    const float streetYaw = YawTowards(routeAxis);
    float along = 0;  // metres walked down the street since the last turn round
    float heading = streetYaw;
    while (!finished) {
        if (!PlayerController::instance || !Look()) {
            co_await WaitForSeconds(0.5f);
            continue;
        }
        // Down the street, then to one side: left and right in turn, a little above eye level.
        co_await TurnTo(heading, 0, 0.5f);
        Vector3 before = PlayerController::instance->transform()->position();
        co_await Walk(KeyCode::W, 2.2f);
        if (!PlayerController::instance) continue;
        Vector3 after = PlayerController::instance->transform()->position();
        along += Vector3::Distance(before, after);
        if (along > 60) {  // the far end: come back up the street
            heading += 180;
            along = 0;
        }
        ++legs;
        float side = (legs % 2 == 0) ? 90.0f : -90.0f;
        // Left and right in turn, unless only the other side has a wall in reach (an open field on one side).
        if (!StructureAhead(heading + side) && StructureAhead(heading - side)) side = -side;
        float aim = heading + side;
        // Neither side: face the nearest structure instead of firing into the field.
        if (!StructureAhead(aim))
            if (auto toward = YawToNearestStructure()) aim = *toward;
        co_await TurnTo(aim, -4.0f + static_cast<float>(legs % 3) * 3.0f, 0.6f);
        float reach = Reach();
        walkedIn = 0;
        if (reach > 0) co_await CloseIn(reach, 3.0f);
        co_await HoldFire(FiringSeconds(reach));
        if (walkedIn > 0) co_await Walk(KeyCode::S, walkedIn);  // back to the middle of the street
        if (UiButtons::instance) UiButtons::instance->Reload();
        else if (WeaponController::instance) WeaponController::instance->Reload();
        ++reloads;
        // Short pauses, so that a minute reaches the last weapons (the launcher and the flamethrower).
        co_await WaitForSeconds(0.6f);
        if (PlayerInventory* inventory = PlayerInventory::instance.get())
            inventory->SelectWeapon(StopWeapon(weaponSwitches + 1, static_cast<int>(inventory->items.size())), true);
        ++weaponSwitches;
        co_await WaitForSeconds(0.4f);
    }
}

Coroutine DemoPilot::Defend() {
    co_await WaitForSeconds(1.0f);
    if (WeaponController::instance)
        shotSubscription = WeaponController::instance->onShot.Add([this] { ++shotsFired; });
    while (!finished) {
        PlayerController* me = PlayerController::instance.get();
        if (!me || !Look()) {
            co_await WaitForSeconds(0.5f);
            continue;
        }
        const Vector3 here = me->transform()->position();
        SiegeOperatorAi* nearest = nullptr;
        float best = 25;  // metres: farther ones are left to come
        // Along the ground: the rig stands a metre above an operator's feet.
        auto along = [&](const Vector3& p) { return Vector3(p.x - here.x, 0, p.z - here.z).magnitude(); };
        for (const Ref<SiegeOperatorAi>& o : SiegeOperatorAi::Operators)
            if (o && along(o->transform()->position()) < best) {
                best = along(o->transform()->position());
                nearest = o.get();
            }
        if (!nearest) {
            // Watch the crate's yard while the operators search.
            ++legs;
            co_await TurnTo(static_cast<float>((legs * 70) % 360), 0, 0.8f);
            co_await WaitForSeconds(0.6f);
            continue;
        }
        Vector3 to = nearest->transform()->position() + Vector3(0, 1.2f, 0) - (here + Vector3(0, 0.6f, 0));
        const float flat = std::sqrt(to.x * to.x + to.z * to.z);
        const float pitch = -std::atan2(to.y, std::max(flat, 0.1f)) * Mathf::Rad2Deg;
        co_await TurnTo(YawTowards(Vector3(to.x, 0, to.z)), pitch, 0.25f);
        // Close in with the hammer, but not far from the crate (the others may come for it meanwhile), and never
        // through a wall: behind the yard's walls the pilot waits for the operators to blow their way in.
        SiegeSupply* crate = SiegeSupply::MainSupplies.get();
        const bool farFromCrate = crate && Vector3::Distance(crate->transform()->position(), here) > 8;
        // An operator that is attacking the pilot sees it (the host knows); otherwise look for a wall between.
        const bool clear = nearest->DebugText == "Attacking Player" ||
                           ClearLineTo(nearest->transform()->position() + Vector3(0, 1.2f, 0));
        if (best <= 2.0f && clear) co_await HoldFire(1.2f);
        else if (best > 1.4f && clear && !farFromCrate) co_await Walk(KeyCode::W, std::min(0.5f, best / 5));
        else co_await WaitForSeconds(0.3f);
    }
}

Coroutine DemoPilot::ReportOperators() {
    while (!finished) {
        co_await WaitForSeconds(10);
        int n = 0;
        for (const Ref<SiegeOperatorAi>& o : SiegeOperatorAi::Operators) {
            if (!o) continue;
            const Vector3 at = o->transform()->position();
            const float away =
                PlayerController::instance ? Vector3::Distance(at, PlayerController::instance->transform()->position()) : -1;
            char line[200];
            std::snprintf(line, sizeof line, "Demo: operator %d at (%.1f, %.1f), %.1f m from the pilot: %s%s", ++n, at.x,
                          at.z, away, o->DebugText.c_str(), o->PointOfInterest ? "" : ", no point of interest");
            Log::Info(line);
        }
    }
}

std::string DemoPilot::SiegeSummary() const {
    if (!siege) return "";
    SiegeAiManager* m = SiegeAiManager::instance.get();
    SiegeSupply* crate = SiegeSupply::MainSupplies.get();
    char buf[640];
    NavigationService* nav = NavigationService::Get();
    NavigationStats n = nav ? nav->Stats() : NavigationStats{};
    std::snprintf(buf, sizeof buf,
                  "  siege: operators spawned %d (at most %d here at once), killed %d, breaches made %d, crate health %.0f of %.0f\n"
                  "  navigation: tiles in use %d, tiles built %llu, rebuild requests %llu, agents %d, last batch %.2f ms on the worker, "
                  "last step %.2f ms\n",
                  m ? m->operatorsSpawned : 0, mostOperators, m ? m->operatorsKilled : 0, m ? m->breachesMade : 0,
                  crate ? crate->Health() : 0.0, crate ? crate->MaxHealth : 0.0, n.tilesInUse,
                  static_cast<unsigned long long>(n.tilesBuilt), static_cast<unsigned long long>(n.updateRequests), n.agents,
                  n.lastBatchWorkerMs, n.lastStepMainMs);
    return buf;
}

std::string DemoPilot::Summary() const {
    FrameSummary f = stats.Summarise();
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "Demo summary\n"
                  "  frames: %lld\n"
                  "  frame time: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n"
                  "  draw calls per frame: median %d, most %d, of which the interface median %d, most %d (structures: %zu)\n"
                  "  plates created: %lld, deleted: %lld\n"
                  "  peak memory: %.1f MB\n"
                  "  stops: %d, shots: %d, reloads: %d, weapon switches: %d\n",
                  f.frames, f.medianMs, f.p99Ms, f.worstMs, f.medianDrawCalls, f.maxDrawCalls, f.medianUiDrawCalls, f.maxUiDrawCalls,
                  DestructionManager::structures().size(), DestructionManager::platesCreated - startCreated,
                  DestructionManager::platesDeleted - startDeleted,
                  static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0), legs, shotsFired, reloads,
                  weaponSwitches);
    return buf + SiegeSummary();
}

void DemoPilot::Finish() {
    finished = true;
    Key(KeyCode::W, false);
    if (UiButtons::instance) UiButtons::instance->ShootUp();
    std::string summary = Summary();
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
    FrameSummary f = stats.Summarise();
    Log::Info("Demo finished: " + std::to_string(f.frames) + " frames, median " + std::to_string(f.medianMs) +
              " ms, " + std::to_string(shotsFired) + " shots");
    bool ok = siege ? mostOperators > 0 : legs > 0 && shotsFired > 0;
    if (!ok) Log::Error(siege ? "The siege demo saw no operators" : "The demo did not get to play: no player rig or no shot in the map");
    SystemServices::Quit(ok ? 0 : 1);
}
