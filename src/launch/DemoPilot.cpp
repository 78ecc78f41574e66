#include "launch/DemoPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/app/SystemServices.h"
#include "platform/core/Bounds.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/input/Input.h"
#include "platform/input/InputService.h"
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
thread_local bool armed = false;
thread_local uint64_t loadedSubscription = 0;

PlayerCameraControl* Look() {
    if (!PlayerController::instance || !PlayerController::instance->Camera) return nullptr;
    return PlayerController::instance->Camera->gameObject()->GetComponent<PlayerCameraControl>();
}

// Yaw in the engine's convention that turns the body's forward axis towards `direction`.
float YawTowards(const Vector3& direction) {
    float yaw = std::atan2(direction.x, direction.z) * Mathf::Rad2Deg;
    Vector3 f = Quaternion::Euler(0, yaw, 0) * Vector3::forward;
    return f.x * direction.x >= 0 ? yaw : -yaw;
}

Vector3 Centre(const structureData& s) {
    if (s.meshRenderer) return s.meshRenderer->bounds().center;
    return s.structure ? s.structure->transform()->position() : Vector3{};
}

// The point of the structure's box nearest to the eye, kept near eye height so that shots land where a player
// would aim rather than at the middle of a tall wall.
Vector3 AimPoint(const structureData& s, const Vector3& eye) {
    if (!s.meshRenderer) return Centre(s);
    Bounds b = s.meshRenderer->bounds();
    Vector3 lo = b.min(), hi = b.max();
    float y = std::clamp(eye.y, lo.y + 0.2f, std::max(lo.y + 0.2f, hi.y - 0.2f));
    y = std::clamp(y, eye.y - 0.8f, eye.y + 0.8f);
    return Vector3(std::clamp(eye.x, lo.x, hi.x), y, std::clamp(eye.z, lo.z, hi.z));
}

Vector3 Eye() {
    auto* p = PlayerController::instance.get();
    if (!p) return {};
    return p->Camera ? p->Camera->transform()->position() : p->transform()->position();
}

bool Melee() {
    auto* w = WeaponController::instance.get();
    WeaponData* d = w ? w->SelectedWeapon() : nullptr;
    return d && d->melee;
}
}  // namespace

void DemoPilot::Arm() {
    armed = true;
    Engine* engine = Engine::current();
    if (!engine || loadedSubscription) return;
    loadedSubscription = engine->Scenes().sceneLoaded.Add([](Scene& scene) {
        if (!armed || scene.buildIndex <= 0) return;  // the pilot plays maps, never the menu
        armed = false;
        CreateObject("DemoPilot")->AddComponent<DemoPilot>();
    });
}

void DemoPilot::Start() {
    startCreated = DestructionManager::platesCreated;
    startDeleted = DestructionManager::platesDeleted;
    Log::Info("Demo started: playing for " + std::to_string(static_cast<int>(duration)) + " seconds");
    StartCoroutine(Route());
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
    if (played >= duration) Finish();
}

void DemoPilot::Key(KeyCode key, bool down) {
    if (InputService* in = Input::Service()) in->QueueKey(key, down);
}

SceneObject* DemoPilot::NextTarget() const {
    if (!PlayerController::instance) return nullptr;
    Vector3 me = PlayerController::instance->transform()->position();
    SceneObject* best = nullptr;
    float bestScore = 0;
    for (auto& [token, s] : DestructionManager::structures()) {
        SceneObject* root = s.structure.get();
        if (!root || std::find(visited.begin(), visited.end(), root) != visited.end()) continue;
        if (s.meshRenderer && s.meshRenderer->bounds().min().y > me.y + 2.5f) continue;  // upper floors, roofs
        Vector3 c = AimPoint(s, me);
        float d = Vector3::Distance(Vector3(c.x, me.y, c.z), me);
        // Prefer what lies ahead along the street (+x), then the nearest.
        float score = d + (c.x < me.x - 2 ? 40.0f : 0.0f);
        if (!best || score < bestScore) {
            best = root;
            bestScore = score;
        }
    }
    return best;
}

Coroutine DemoPilot::TurnTowards(Vector3 point, float seconds) {
    PlayerCameraControl* look = Look();
    if (!look || !PlayerController::instance) co_return;
    Vector3 eye = PlayerController::instance->Camera->transform()->position();
    Vector3 to = point - eye;
    float flat = std::sqrt(to.x * to.x + to.z * to.z);
    float yaw0 = look->y, pitch0 = look->x;
    float yaw1 = yaw0 + Mathf::DeltaAngle(yaw0, YawTowards(to));
    float pitch1 = std::clamp(-std::atan2(to.y, std::max(flat, 0.01f)) * Mathf::Rad2Deg, -60.0f, 60.0f);
    for (float t = 0; t < seconds; t += Time::deltaTime) {
        float k = Mathf::SmoothStep(0, 1, t / seconds);
        if ((look = Look()) == nullptr) co_return;
        look->y = Mathf::Lerp(yaw0, yaw1, k);
        look->x = Mathf::Lerp(pitch0, pitch1, k);
        co_await NextFrame{};
    }
    if ((look = Look())) {
        look->y = yaw1;
        look->x = pitch1;
    }
}

Coroutine DemoPilot::WalkTowards(Vector3 point, float stopDistance, float maxSeconds) {
    Key(KeyCode::W, true);
    float walked = 0;
    while (walked < maxSeconds && PlayerController::instance) {
        Vector3 me = PlayerController::instance->transform()->position();
        if (Vector3::Distance(Vector3(point.x, me.y, point.z), me) <= stopDistance) break;
        if (PlayerCameraControl* look = Look()) {
            Vector3 to = point - me;
            look->y += Mathf::DeltaAngle(look->y, YawTowards(to)) * 0.1f;  // keep heading for the target
        }
        if (static_cast<int>(walked * 2) % 7 == 6) Key(KeyCode::Space, true);  // hop now and then
        else Key(KeyCode::Space, false);
        walked += Time::deltaTime;
        co_await NextFrame{};
    }
    Key(KeyCode::W, false);
    Key(KeyCode::Space, false);
}

Coroutine DemoPilot::FireFor(float seconds) {
    WeaponController* w = WeaponController::instance.get();
    if (!w) co_return;
    if (UiButtons::instance) UiButtons::instance->ShootDown();
    else w->OnShootButtonDown();
    co_await WaitForSeconds(seconds);
    if (UiButtons::instance) UiButtons::instance->ShootUp();
    else if ((w = WeaponController::instance.get())) w->OnShootButtonUp();
}

Coroutine DemoPilot::Route() {
    co_await WaitForSeconds(1.0f);
    if (WeaponController::instance)
        shotSubscription = WeaponController::instance->onShot.Add([this] { ++shotsFired; });
    while (!finished) {
        if (!PlayerController::instance) {
            co_await WaitForSeconds(0.5f);
            continue;
        }
        SceneObject* target = NextTarget();
        if (!target) {
            visited.clear();  // every structure has had its turn: go round again
            co_await WaitForSeconds(0.5f);
            continue;
        }
        visited.push_back(target);
        const structureData* s = DestructionManager::FindStructure(target);
        if (!s) continue;
        ++legs;
        co_await TurnTowards(AimPoint(*s, Eye()), 0.6f);
        if (!(s = DestructionManager::FindStructure(target))) continue;  // it may be gone already
        co_await WalkTowards(AimPoint(*s, Eye()), Melee() ? 1.3f : 4.0f, 6.0f);
        if (!(s = DestructionManager::FindStructure(target))) continue;
        Vector3 aim = AimPoint(*s, Eye()) + Vector3(0, 0.3f * static_cast<float>(legs % 3) - 0.3f, 0);
        co_await TurnTowards(aim, 0.4f);
        co_await FireFor(Melee() ? 2.2f : 1.6f);
        if (UiButtons::instance) UiButtons::instance->Reload();
        else if (WeaponController::instance) WeaponController::instance->Reload();
        ++reloads;
        co_await WaitForSeconds(1.2f);
        if (UiButtons::instance) UiButtons::instance->SelectNextWeapon();
        else if (PlayerInventory::instance) PlayerInventory::instance->SelectNextWeapon();
        ++weaponSwitches;
        co_await WaitForSeconds(0.6f);
    }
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
                  "  structures visited: %d, shots: %d, reloads: %d, weapon switches: %d\n",
                  f.frames, f.medianMs, f.p99Ms, f.worstMs, f.medianDrawCalls, f.maxDrawCalls, f.medianUiDrawCalls, f.maxUiDrawCalls,
                  DestructionManager::structures().size(), DestructionManager::platesCreated - startCreated,
                  DestructionManager::platesDeleted - startDeleted,
                  static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0), legs, shotsFired, reloads,
                  weaponSwitches);
    return buf;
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
    bool ok = legs > 0 && shotsFired > 0;
    if (!ok) Log::Error("The demo did not get to play: no player rig or no shot in the map");
    SystemServices::Quit(ok ? 0 : 1);
}
