// Navigation costs on Town: the full build of the map's mesh, the rebuild after a rocket-like hit on the largest
// wall (tiles touched, worker time, main-thread time per physics step, steps until the new tiles are in use),
// path queries between random street points, and sixteen agents walking with crowd avoidance.
// Usage: navigation [CONTENT_DIR] [--shots DIR]. Figures are medians over fresh loads of the map. With --shots the
// debug view of the mesh is drawn over the Red House's front, before and after a hole is blown through it, into
// DIR/nav-before.png and DIR/nav-after.png.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "DamageBench.h"
#include "TownScene.h"
#include "modes/GamemodeManager.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshDebugView.h"
#include "platform/render/Camera.h"
#include "platform/render/Screenshot.h"
#include "platform/navigation/NavigationService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "structures/DestructionManager.h"

namespace {
using namespace bench;
using nlohmann::json;

// A fresh engine with Town loaded, in Siege so that structures keep navigation in step.
struct Town {
    // Owns the scene and the services; `nav` is only borrowed from it and must not be used after
    // this struct is gone.
    Engine engine;
    NavigationService* nav = nullptr;
    double buildMs = 0;

    // Returns false if the map does not load or if no tile is in use after the build, so callers
    // can rely on a working mesh. The game mode is a static and is set before the map loads.
    bool Load(const json& doc) {
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        std::string error;
        if (!LoadTown(engine, doc, false, error)) return false;
        nav = NavigationService::Get();
        // The clock starts after the map has loaded, so buildMs holds one physics step and the
        // wait for the workers, not the reading of the scene.
        auto t0 = Clock::now();
        engine.StepPhysicsOnly();  // the surface starts its build
        nav->WaitForBuilds();
        buildMs = Ms(Clock::now() - t0);
        return nav->Stats().tilesInUse > 0;
    }
    // The destructor body runs before the members are destroyed, so the engine stops being the
    // current one while it still exists.
    ~Town() { Engine::SetCurrent(nullptr); }
};

// Picks by name the fronts, backs and sides that are not roofs, then the one with the most plates.
// Among equals the first found stays, and the result is null if no name matches.
SceneObject* LargestWall(Engine& engine) {
    SceneObject* best = nullptr;
    for (SceneObject* o : engine.FindGameObjectsWithTag("QuadTreeParent")) {
        const std::string& n = o->name;
        bool wall = n.find(" Roof") == std::string::npos &&
                    (n.find(" Front") != std::string::npos || n.find(" Back") != std::string::npos ||
                     n.find(" Left") != std::string::npos || n.find(" Right") != std::string::npos);
        if (wall && (!best || Plates(o) > Plates(best))) best = o;
    }
    return best;
}

// Loads the map three times and prints the medians of elapsed and worker time. If a load fails it
// returns without printing.
void FullBuild(const json& doc) {
    std::vector<double> wall, worker;
    int tiles = 0;
    for (int run = 0; run < 3; ++run) {
        Town t;
        if (!t.Load(doc)) return;
        wall.push_back(t.buildMs);
        worker.push_back(t.nav->Stats().lastBatchWorkerMs);
        tiles = t.nav->Stats().tilesInUse;
    }
    // The tile count is that of the last run. The max keeps the division valid if the count were
    // zero.
    std::printf("full build        %4d tiles  wall %8.1f ms  worker %8.1f ms (%.2f ms a tile)\n", tiles, Median(wall),
                Median(worker), Median(worker) / std::max(1, tiles));
}

// Each of the five runs hits a freshly loaded map, because a hole left by one run would change the
// work of the next.
void RocketHit(const json& doc) {
    const Request rocket{"rocket", 6, 0.2f, 5.0f};
    std::vector<double> tiles, worker, mainWorst, mainMedian, stepsAfterRequest, stepsAfterHit, collect;
    std::string name;
    int shapes = 0, sourceCount = 0;
    for (int run = 0; run < 5; ++run) {
        Town t;
        if (!t.Load(doc)) return;
        SceneObject* root = LargestWall(t.engine);
        if (!root) return;
        name = root->name + " (" + std::to_string(Plates(root)) + " plates)";
        // The counters already include the full build. Subtracting this copy later leaves only
        // what the hit caused.
        const NavigationStats before = t.nav->Stats();
        // Aims at the child halfway through the root's list and passes its position and axes on as
        // the place of the hit.
        Transform* mid = root->transform()->GetChild(root->transform()->childCount() / 2);
        std::vector<double> navMain;
        int steps = 0, requestStep = -1, usedStep = -1;
        TimePasses(t.engine, rocket, mid->position(), mid->up(), mid->forward());
        // TimePasses stepped through the iteration; keep stepping until the rebuild is in use.
        steps = 0;
        uint64_t requests = t.nav->Stats().updateRequests;
        if (requests > before.updateRequests) requestStep = 0;
        // Gives up after 50 steps, about one second at this pace. usedStep then stays -1 if no new
        // batch was swapped in.
        for (; steps < 50; ++steps) {
            // Steps paced as the game runs them, 20 ms apart, so the worker has the time it has in play.
            auto due = Clock::now() + std::chrono::milliseconds(20);
            t.engine.StepPhysicsOnly();
            // Sleeps until a fixed moment rather than for a fixed time, so the step's own duration
            // counts towards the 20 ms.
            std::this_thread::sleep_until(due);
            NavigationStats s = t.nav->Stats();
            navMain.push_back(s.lastStepMainMs);
            // Records the first step at which a swap is seen. A swap that happened inside
            // TimePasses shows up here as step 1.
            if (s.batchesSwapped > before.batchesSwapped && usedStep < 0) usedStep = steps + 1;
            // Seeing one swap is not enough: a further build may still be running, and the figures
            // read after the loop describe the last batch.
            if (usedStep >= 0 && !t.nav->IsBuilding()) break;
        }
        NavigationStats after = t.nav->Stats();
        shapes = after.lastSnapshotShapes;
        sourceCount = after.sources;
        tiles.push_back(static_cast<double>(after.tilesQueued - before.tilesQueued));
        worker.push_back(after.lastBatchWorkerMs);
        collect.push_back(after.lastCollectMs);
        mainWorst.push_back(navMain.empty() ? 0 : *std::max_element(navMain.begin(), navMain.end()));
        mainMedian.push_back(Median(navMain));
        stepsAfterRequest.push_back(after.lastBatchSteps);
        stepsAfterHit.push_back(usedStep);
        (void)requestStep;
    }
    // The time in seconds is the median step count times the physics step: at 0.02 s, 10 steps
    // would print as 0.20 s.
    std::printf(
        "rocket hit        %s: tiles %.0f  worker %.2f ms  snapshot %.3f ms (%d of %d colliders)  nav main per step median %.3f ms, "
        "worst %.3f ms  in use %.0f steps (%.2f s) after the rebuild request\n",
        name.c_str(), Median(tiles), Median(worker), Median(collect), shapes, sourceCount, Median(mainMedian), Median(mainWorst),
        Median(stepsAfterRequest), Median(stepsAfterRequest) * Time::fixedDeltaTime);
}

// A point at height 0 in a strip 7 m wide and 164 m long along z. It draws from the shared random
// state, so callers seed that first.
Vector3 StreetPoint() { return Vector3(Random::Range(-3.5f, 3.5f), 0, Random::Range(2.0f, 166.0f)); }

void PathQueries(const json& doc) {
    Town t;
    if (!t.Load(doc)) return;
    // Seeded after the load, so random numbers drawn while loading cannot shift the points, and
    // repeated runs ask for the same paths.
    Random::InitState(7);
    const int n = 2000;
    std::vector<std::pair<Vector3, Vector3>> pairs;
    // The pairs are drawn before the clock starts, which leaves only the queries in the measured
    // time.
    for (int i = 0; i < n; ++i) pairs.push_back({StreetPoint(), StreetPoint()});
    NavMeshPath p;
    int complete = 0;
    auto t0 = Clock::now();
    for (const auto& [a, b] : pairs) {
        NavMesh::CalculatePath(a, b, p);
        // Adds 1 for a complete path and 0 for any other status, so queries that found only part
        // of a way show up as the gap to 2,000.
        complete += p.status == NavMeshPathStatus::PathComplete;
    }
    double ms = Ms(Clock::now() - t0);
    // For example, 100 ms for the 2,000 queries prints as 20,000 a second and 50 us each.
    std::printf("path queries      %d between random street points: %.0f a second (%.1f us each), %d complete\n", n,
                n / (ms / 1000), ms * 1000 / n, complete);
}

void Agents(const json& doc) {
    Town t;
    if (!t.Load(doc)) return;
    // Fifty steps on the same map before any agent exists give the cost that the figure with
    // agents is compared with.
    std::vector<double> idle;
    for (int k = 0; k < 50; ++k) {
        t.engine.StepPhysicsOnly();
        idle.push_back(t.nav->Stats().lastStepMainMs);
    }
    Random::InitState(11);
    std::vector<NavMeshAgent*> agents;
    // Odd agents start at z 60 to 64 and head for 92, even ones start at 86 to 90 and head for 58,
    // so the groups must cross.
    for (int i = 0; i < 16; ++i) {
        SceneObject* o = CreateObject("Bench Agent " + std::to_string(i));
        // Two groups at the two ends of a 30 m stretch, walking through each other.
        o->transform()->SetPosition(Vector3(Random::Range(-3.0f, 3.0f), 0, i % 2 ? 60.0f + Random::Range(0.0f, 4.0f) : 90.0f - Random::Range(0.0f, 4.0f)));
        agents.push_back(o->AddComponent<NavMeshAgent>());
    }
    // One unmeasured step runs between adding the agents and giving them their goals.
    t.engine.StepPhysicsOnly();
    for (size_t i = 0; i < agents.size(); ++i)
        agents[i]->SetDestination(Vector3(Random::Range(-3.0f, 3.0f), 0, i % 2 ? 92.0f : 58.0f));
    std::vector<double> nav, whole;
    // A thousand steps of 20 ms are the 20 seconds named in the output. They run back to back
    // without pacing, so workers get less real time than in play.
    for (int k = 0; k < 1000; ++k) {
        auto t0 = Clock::now();
        t.engine.StepPhysicsOnly();
        whole.push_back(Ms(Clock::now() - t0));
        nav.push_back(t.nav->Stats().lastStepMainMs);
    }
    int arrived = 0;
    // At the goal they jostle: eight agents share each end of the stretch.
    for (NavMeshAgent* a : agents) arrived += a->remainingDistance() < 1.5f;
    std::printf("16 agents         nav per step median %.3f ms (without agents %.3f ms), whole step %.3f ms, %d of 16 "
                "within 1.5 m of their goal after 20 s\n",
                Median(nav), Median(idle), Median(whole), arrived);
}
// Draws the mesh before and after the hole and compares one path across the same wall. Its engine
// is a plain local, so each way out has to clear the current engine itself.
void Shots(const json& doc, const std::string& dir) {
    Engine engine;
    engine.SetDevelopment(true);
    GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
    std::string error;
    if (!LoadTown(engine, doc, true, error, "navigation bench")) {
        // An empty error means that the map failed to load; otherwise the text says why there is
        // no OpenGL.
        std::printf("shots: %s\n", error.empty() ? "the map did not load" : ("no OpenGL (" + error + ")").c_str());
        Engine::SetCurrent(nullptr);
        return;
    }
    NavigationService* nav = NavigationService::Get();
    engine.StepPhysicsOnly();
    nav->WaitForBuilds();
    NavMeshDebugView::shown = true;
    SceneObject* cam = BenchCamera();
    cam->transform()->SetPosition(Vector3(-1.5f, 3.2f, 5));
    cam->transform()->LookAt(Vector3(-8.5f, 0.3f, 10.5f));
    for (int i = 0; i < 3; ++i) engine.Step(1.0f / 60);
    Screenshot::Save(dir + "/nav-before.png");
    NavMeshPath before;
    // The two ends lie on either side of the wall at x -8, level with the coming hit. A straight
    // way is 6 m, so a longer path shows the detour.
    NavMesh::CalculatePath(Vector3(-4, 0, 10.4f), Vector3(-10, 0, 10.4f), before);
    RaycastHit hit;
    hit.point = Vector3(-8, 1.0f, 10.4f);  // the front wall of the ground floor, right of the door
    DestructionManager::instance->DoDamage(hit, 0.2f, 1.4f, nullptr, false, false);
    // Waits for the cutting and for the navigation build, since the path and picture need both
    // finished. The cap of 400 frames is under 7 seconds of game time.
    for (int i = 0; i < 400 && (DestructionManager::DestructionThreadBusy || nav->IsBuilding()); ++i)
        engine.Step(1.0f / 60);
    for (int i = 0; i < 3; ++i) engine.Step(1.0f / 60);
    Screenshot::Save(dir + "/nav-after.png");
    NavMeshPath p;
    NavMesh::CalculatePath(Vector3(-4, 0, 10.4f), Vector3(-10, 0, 10.4f), p);
    std::printf("shots: %s/nav-before.png, nav-after.png; street to the front room before the hole: %s, %.1f m "
                "(through the door), after: %s, %.1f m\n",
                dir.c_str(), NavMeshPathStatusName(before.status), before.Length(), NavMeshPathStatusName(p.status),
                p.Length());
    // The switch is static and would outlive this engine, so it is put back.
    NavMeshDebugView::shown = false;
    Engine::SetCurrent(nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    std::string content = SHATTERBOX_CONTENT_DIR, shots;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--shots" && i + 1 < argc) shots = argv[++i];
        else content = a;
    }
    // Parsed once and shared; each measurement builds its own engine from the same document.
    json doc = ReadTown(content, "navigation bench");
    if (doc.is_null()) return 1;
    // Taking the pictures replaces the measurements. Off-screen drawing is chosen before Shots
    // creates its engine.
    if (!shots.empty()) {
        DrawOffScreen();
        Shots(doc, shots);
        return 0;
    }
    FullBuild(doc);
    RocketHit(doc);
    PathQueries(doc);
    Agents(doc);
    return 0;
}
