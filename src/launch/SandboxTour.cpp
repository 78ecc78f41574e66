/*
 * Runs a scripted playthrough as one coroutine that pauses between actions and judges them mostly
 * by counts of named objects or deleted plates taken before and after. Arm waits for a map scene
 * and creates the object there; Start launches Tour, which hands the ramming to DriveAt and ends
 * in Finish. The result fields begin as failures and are set along the way, so a skipped step
 * counts against the run. Order matters at the end: the car is spawned before the crate, so undo
 * has to give back the crate first.
 */
#include "launch/SandboxTour.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "launch/PilotControls.h"
#include "platform/app/SystemServices.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerController.h"
#include "player/PlayerInventory.h"
#include "player/UiButtons.h"
#include "player/Vehicle.h"
#include "player/WeaponController.h"
#include "sandbox/SpawnMenu.h"
#include "structures/DestructionManager.h"

namespace {
using namespace PilotControls;

// Outlives any single tour, as the scene-load callback keeps a reference to it.
thread_local MapWait mapWait;

int CountNamed(const std::string& name) {
    int n = 0;
    for (SceneObject* o : Engine::current()->AllObjects(false)) n += o->name == name;
    return n;
}

// The car nearest to `p` that has a wooden structure straight ahead within 30 m, and the point it would hit.
SceneObject* CarFacingWood(const Vector3& p, Vector3& target) {
    SceneObject* best = nullptr;
    float d = std::numeric_limits<float>::max();
    for (Vehicle* v : Engine::current()->FindObjectsOfType<Vehicle>()) {
        Transform* t = v->transform();
        Vector3 f = t->forward();
        f.y = 0;
        // A car standing on its nose or tail has almost no horizontal heading to cast along, so it
        // is passed over.
        if (f.sqrMagnitude() < 1e-4f) continue;
        f = f.normalized();
        RaycastHit hit;
        // The ray starts 1 m above and 2.5 m ahead of the car's position, so a wall 10 m from that
        // position is hit after 7.5 m, and the reach from it is 32.5 m.
        if (!Physics::Raycast(t->position() + Vector3(0, 1, 0) + f * 2.5f, f, hit, 30) || !hit.collider) continue;
        // A structure's collider sits on its root.
        structureData* data = DestructionManager::FindStructure(hit.collider->gameObject());
        if (!data || !data->Flamable()) continue;
        float dv = Vector3::Distance(t->position(), p);
        if (dv < d) {
            d = dv;
            best = v->gameObject();
            target = hit.point;
        }
    }
    // When this is null, `target` has not been written and must not be used.
    return best;
}
}  // namespace

void SandboxTour::Arm() {
    StartOnNextMap(mapWait, [] { CreateObject("SandboxTour")->AddComponent<SandboxTour>(); });
}

void SandboxTour::Start() {
    Log::Info("Sandbox tour started");
    StartCoroutine(Tour());
}

bool SandboxTour::Spawn(const std::string& item) {
    SpawnMenu* menu = SpawnMenu::instance.get();
    if (!menu || !menu->itemsData) return false;
    for (const SpawnMenuItem& i : menu->itemsData->Items)
        if (i.Name == item) {
            uint64_t client = 0;
            // The id stays 0 on a server or without a network manager; only a client passes its
            // own.
            if (NetworkManager* nm = NetworkManager::Singleton; nm && !nm->IsServer()) client = nm->LocalClientId();
            menu->SpawnItem(i, std::nullopt, client);
            return true;
        }
    return false;
}

// Steers with the keyboard stand-ins (A/D, W) towards `target` until the car is 4 m past it.
Coroutine SandboxTour::DriveAt(SceneObject* car, Vector3 target) {
    // The car can be destroyed while the coroutine is suspended, so the loops test this reference
    // before each use instead of relying on the raw pointer.
    Ref<SceneObject> ref = car;
    Vector3 start = car->transform()->position();
    Vector3 axis = target - start;
    axis.y = 0;
    // The flat line from start to target is fixed here and measures progress: the dot product with
    // it is negative before the wall and positive beyond. With the start at z = 0 and the target
    // at z = 20, a car at z = 24.5 scores 4.5 and is through.
    axis = axis.normalized();
    long long deleted0 = DestructionManager::platesDeleted;
    Key(KeyCode::W, true);
    // The 9 seconds bound the drive for a car that gets stuck; carThrough then stays false.
    for (float t = 0; t < 9 && ref; t += Time::deltaTime) {
        Vector3 p = ref->transform()->position();
        if (Vector3::Dot(p - target, axis) > 4) {
            carThrough = true;
            break;
        }
        Vector3 to = target - p;
        to.y = 0;
        Vector3 fwd = ref->transform()->forward();
        fwd.y = 0;
        // Steering stops from 2 m before the target, where the direction to it would swing round
        // quickly as the car passes. In the example above, at z = 19 the product is -1, so the
        // angle is 0 and both steering keys are released.
        float angle = Vector3::Dot(p - target, axis) < -2 ? Vector3::SignedAngle(fwd, to, Vector3::up) : 0;
        // Within 4 degrees either way neither key is held, which keeps the car from weaving around
        // the exact heading.
        Key(KeyCode::D, angle > 4);
        Key(KeyCode::A, angle < -4);
        co_await NextFrame{};
    }
    // Released however the loop ended, since a queued key press would otherwise stay down for the
    // rest of the tour.
    Key(KeyCode::W, false);
    Key(KeyCode::A, false);
    Key(KeyCode::D, false);
    // The counter is a running total, so only its growth since the start of the drive belongs to
    // the ramming.
    platesRammed = DestructionManager::platesDeleted - deleted0;
    if (UiButtons* hud = UiButtons::instance.get()) hud->CarBrakeDown();
    co_await WaitForSeconds(1.0f);
    if (UiButtons* hud = UiButtons::instance.get()) hud->CarBrakeUp();
    // Back out through the hole, to leave the car where the hole can be seen.
    Key(KeyCode::S, true);
    // Reverses until the car is more than 6 m on the near side of the target, for at most 5
    // seconds.
    for (float t = 0; t < 5 && ref && Vector3::Dot(ref->transform()->position() - target, axis) > -6; t += Time::deltaTime)
        co_await NextFrame{};
    Key(KeyCode::S, false);
    if (UiButtons* hud = UiButtons::instance.get()) hud->CarBrakeDown();
    co_await WaitForSeconds(1.0f);
    if (UiButtons* hud = UiButtons::instance.get()) hud->CarBrakeUp();
}

Coroutine SandboxTour::Tour() {
    co_await WaitForSeconds(2.0f);
    if (!PlayerController::instance || !SpawnMenu::instance) {
        Log::Error("Sandbox tour: no player or no spawn menu in this map");
        Finish();
        co_return;
    }
    // The spawn menu, open for a moment, then a car from it.
    SpawnMenu::instance->OpenSpawnMenu();
    co_await WaitForSeconds(1.5f);
    co_await TurnTo(Look() ? Look()->y : 0, 10, 0.3f);
    const int cars = CountNamed("Car");
    Spawn("Car");
    SpawnMenu::instance->CloseSpawnMenu();
    // Checks every 0.1 s for up to 3 s, because the new car need not exist as soon as Spawn
    // returns.
    for (float t = 0; t < 3 && CountNamed("Car") == cars; t += 0.1f) co_await WaitForSeconds(0.1f);
    carSpawned = CountNamed("Car") > cars;
    co_await WaitForSeconds(1.5f);

    // Into the nearest car that faces a wooden wall, and through it.
    Vector3 target;
    // Picks by distance and heading, so the car driven need not be the one just spawned. Without a
    // suitable car the ramming is skipped and the tour goes on, but Finish will report failure.
    SceneObject* car = PlayerController::instance ? CarFacingWood(PlayerController::instance->transform()->position(), target) : nullptr;
    if (car) {
        Log::Info("Sandbox tour: driving at the wooden wall at " + std::to_string(target.x) + ", " + std::to_string(target.z));
        PlayerController::instance->EnterVehicle(car->GetComponent<Vehicle>());
        co_await WaitForSeconds(1.0f);
        co_await DriveAt(car, target);
        if (UiButtons* hud = UiButtons::instance.get()) hud->ExitVehicleButton();
        co_await WaitForSeconds(0.5f);
        // A look at the hole, then the blocks go up on the street behind the player.
        if (PlayerController::instance) {
            Vector3 to = target - PlayerController::instance->transform()->position();
            to.y = 0;
            float yaw = YawTowards(to.normalized());
            Log::Info("Sandbox tour: looking at the hole");
            co_await TurnTo(yaw, 0, 0.6f);
            co_await WaitForSeconds(1.5f);
            co_await TurnTo(yaw + 180, 0, 0.6f);
        }
    }
    co_await WaitForSeconds(1.0f);

    // A row of blocks on the ground in front, then shot at.
    if (PlayerInventory* inv = PlayerInventory::instance.get())
        for (size_t i = 0; i < inv->items.size(); ++i)
            if (inv->items[i].WeaponData && inv->items[i].WeaponData->name == "BuildingHammer") inv->SelectWeapon(int(i), false);
    co_await WaitForSeconds(1.0f);
    // Read after the turn away from the wall and used as the centre of both sweeps below, so the
    // shots go where the blocks were placed. With yaw 180 the blocks are aimed at 159, 173, 187
    // and 201 degrees.
    const float yaw = Look() ? Look()->y : 0;
    const int blocks = CountNamed("PlayerBuild");
    Log::Info("Sandbox tour: building blocks");
    for (float dy : {-21.0f, -7.0f, 7.0f, 21.0f}) {
        co_await TurnTo(yaw + dy, 38, 0.3f);
        co_await HoldFire(0.15f);
        co_await WaitForSeconds(0.35f);
    }
    co_await WaitForSeconds(1.0f);
    blocksPlaced = CountNamed("PlayerBuild") - blocks;
    if (PlayerInventory* inv = PlayerInventory::instance.get())
        for (size_t i = 0; i < inv->items.size(); ++i)
            if (inv->items[i].WeaponData && inv->items[i].WeaponData->name == "Rifle") inv->SelectWeapon(int(i), false);
    co_await WaitForSeconds(1.0f);
    // A fresh starting value, so plates broken by the car are not credited to the shooting.
    long long deleted0 = DestructionManager::platesDeleted;
    Log::Info("Sandbox tour: shooting the blocks");
    // Short bursts, so that the recoil wears off between them and the aim stays on the blocks.
    for (float dy : {-21.0f, -14.0f, -7.0f, 0.0f, 7.0f, 14.0f, 21.0f}) {
        co_await TurnTo(yaw + dy, 36, 0.25f);
        co_await HoldFire(0.2f);
        co_await WaitForSeconds(0.3f);
    }
    co_await WaitForSeconds(1.0f);
    platesShot = DestructionManager::platesDeleted - deleted0;

    // A crate from the menu, then undo takes it back, and the car after it.
    co_await TurnTo(yaw, 5, 0.3f);
    const int crates = CountNamed("Crate");
    Log::Info("Sandbox tour: a crate, then undo");
    Spawn("Crate");
    co_await WaitForSeconds(1.5f);
    // Counted just before the undo steps rather than reusing `cars`, so the check below asks for
    // exactly one car fewer than there are now.
    const int carsBefore = CountNamed("Car");
    if (SpawnMenu::instance) SpawnMenu::instance->Undo();
    co_await WaitForSeconds(1.0f);
    crateUndone = CountNamed("Crate") == crates;
    if (SpawnMenu::instance) SpawnMenu::instance->Undo();
    co_await WaitForSeconds(1.0f);
    carUndone = CountNamed("Car") == carsBefore - 1;
    Finish();
}

std::string SandboxTour::Summary() const {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "Sandbox tour\n"
                  "  car spawned: %s, through the wooden wall: %s, plates rammed: %lld\n"
                  "  blocks placed: %d, plates shot off: %lld\n"
                  "  undo took back the crate: %s, the car: %s\n",
                  carSpawned ? "yes" : "no", carThrough ? "yes" : "no", platesRammed, blocksPlaced, platesShot,
                  crateUndone ? "yes" : "no", carUndone ? "yes" : "no");
    return buf;
}

// Reached from the normal end and from the early exit in Tour, where the untouched fields make the
// exit code 1. The summary is flushed before quitting so that it is not left in the buffer.
void SandboxTour::Finish() {
    std::string s = Summary();
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
    bool ok = carSpawned && carThrough && platesRammed > 0 && blocksPlaced > 0 && platesShot > 0 && crateUndone && carUndone;
    if (!ok) Log::Error("Sandbox tour: a step did not work");
    SystemServices::Quit(ok ? 0 : 1);
}
