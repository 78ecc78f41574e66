// Costs of damage requests on structures: each pass of plate splitting and the final rebuild of mesh and collider.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "DamageBench.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Random.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Ref.h"
#include "player/Rocket.h"
#include "structures/DestructionManager.h"
#include "structures/Fire.h"

namespace {
using namespace bench;

SceneObject* SyntheticWall(int side, float plate) {
    SceneObject* root = CreateObject("Synthetic Wall");
    root->tag = "QuadTreeParent";
    root->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>());
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            SceneObject* p = CreateObject("plate", root->transform());
            p->tag = "QuadTreePlate";
            p->transform()->SetLocalPosition(Vector3(0, (j + 0.5f) * plate, (i - side / 2.0f + 0.5f) * plate));
            p->transform()->SetLocalScale(Vector3(0.2f, plate, plate));
        }
    return root;
}

size_t MeshBytes(const Mesh& m) {
    return m.vertices.size() * sizeof(Vector3) + m.normals.size() * sizeof(Vector3) + m.uv.size() * sizeof(Vector2) +
           m.indices.size() * sizeof(uint32_t) + m.boxParts.size() * sizeof(MeshBoxPart);
}

// Profiling runs repeat the passes and leave out the rebuild and copy measurements.
bool passesOnly = false;

void Measure(Engine& engine, const char* structureName, SceneObject* root, const Request& r, const Vector3& centre) {
    DestructionManager* m = DestructionManager::instance.get();
    const Ref<SceneObject> alive(root);
    long long created0 = DestructionManager::platesCreated, deleted0 = DestructionManager::platesDeleted;
    double start = 0;
    std::vector<double> passes = TimePasses(engine, r, centre, Vector3::up, Vector3::forward, &start);
    // The physics step after the finish takes the new collider into the physics world.
    auto tc = Clock::now();
    engine.StepPhysicsOnly();
    double colliderUpdate = Ms(Clock::now() - tc);
    if (!alive) {
        // A hit that takes every plate removes the structure itself: there is nothing left to rebuild.
        std::printf("%-22s %-7s request %6.3f ms  passes %3zu  the hit removed the whole structure\n", structureName,
                    r.name, start, passes.size());
        return;
    }
    if (passesOnly) {
        std::printf("%-7s collider %.3f each pass:", r.name, colliderUpdate);
        for (double p : passes) std::printf(" %.3f", p);
        std::printf(" ms\n");
        return;
    }
    // The hit's own rebuild is in its last pass. Beside it: a rebuild that reads every plate, as after changes to
    // the plates that no damage request reported (a plate's pose set again makes one), and a copy of the mesh's
    // bytes, timed in batches of about a millisecond so that the clock's own cost does not count.
    // A rocket may leave a small structure with no plates at all; then there is no pose to set again.
    Transform* touched = root->transform()->childCount() > 0 ? root->transform()->GetChild(0) : nullptr;
    auto fullRebuild = [&] {
        if (touched) touched->SetLocalScale(touched->localScale());
        m->OptimizeStructure(root, false);
    };
    auto t0 = Clock::now();
    fullRebuild();
    const int batch = std::clamp(static_cast<int>(1.0 / std::max(1e-6, Ms(Clock::now() - t0))), 1, 1000);
    std::vector<double> rebuilds;
    for (int k = 0; k < 9; ++k) {
        t0 = Clock::now();
        for (int b = 0; b < batch; ++b) fullRebuild();
        rebuilds.push_back(Ms(Clock::now() - t0) / batch);
    }
    auto mesh = DestructionManager::FindStructure(root)->meshFilter->mesh();
    size_t bytes = MeshBytes(*mesh);
    std::vector<char> a(bytes), b(bytes);
    std::vector<double> copies;
    for (int k = 0; k < 9; ++k) {
        t0 = Clock::now();
        for (int c = 0; c < batch; ++c) {
            std::memcpy(b.data(), a.data(), bytes);
            a[(k + c) % bytes] = b[(k * 7 + c) % bytes];
        }
        copies.push_back(Ms(Clock::now() - t0) / batch);
    }
    double worstPass = passes.empty() ? 0 : *std::max_element(passes.begin(), passes.end());
    std::printf("%-22s %-7s request %6.3f ms  passes %3zu  pass median %6.3f ms worst %6.3f ms  last pass (with the "
                "rebuild) %6.3f ms  collider update %6.3f ms  plates now %6d (+%lld, -%lld)  rebuild reading every "
                "plate %6.3f ms, memcpy/that %5.1f%%\n",
                structureName, r.name, start, passes.size(), Median(passes), worstPass,
                passes.empty() ? 0 : passes.back(), colliderUpdate,
                Plates(root),
                DestructionManager::platesCreated - created0, DestructionManager::platesDeleted - deleted0,
                Median(rebuilds), 100.0 * Median(copies) / std::max(1e-9, Median(rebuilds)));
    // The same request again beside the first hole: the structure has been hit before. The physics step first
    // takes in the collider of the timed rebuilds, as it would after a hit's own rebuild.
    engine.StepPhysicsOnly();
    double againStart = 0;
    std::vector<double> again =
        TimePasses(engine, r, centre + Vector3::up * (r.radius * 2), Vector3::up, Vector3::forward, &againStart);
    tc = Clock::now();
    engine.StepPhysicsOnly();
    const double againCollider = Ms(Clock::now() - tc);
    if (again.empty() || !alive) return;  // nothing left there to hit
    const double againWorst = *std::max_element(again.begin(), again.end());
    const double worst = std::max({worstPass, colliderUpdate, againWorst, againCollider});
    std::printf("%-22s %-7s target: every pass and the rebuild within 1.6 ms: worst pass %6.3f ms, hit again %6.3f "
                "ms, collider updates %6.3f / %6.3f ms (the last pass of each hit holds its rebuild): %s\n",
                structureName, r.name, worstPass, againWorst, colliderUpdate, againCollider,
                worst <= 1.6 ? "met" : "NOT met");
    std::printf("%-22s %-7s hit again beside it: request %6.3f ms  passes %3zu  pass median %6.3f ms worst %6.3f ms\n",
                structureName, r.name, againStart, again.size(), Median(again),
                again.empty() ? 0 : *std::max_element(again.begin(), again.end()));
}
// The arrays a hit may change (the structure's mesh and its collider's box parts), each as raw bytes.
std::vector<std::vector<uint8_t>> StructureImage(SceneObject* root) {
    const structureData* d = DestructionManager::FindStructure(root);
    auto bytes = [](const auto& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(v.data());
        return std::vector<uint8_t>(p, p + v.size() * sizeof(v[0]));
    };
    const Mesh& m = *d->meshFilter->mesh();
    std::vector<std::vector<uint8_t>> out{bytes(m.vertices), bytes(m.normals), bytes(m.uv), bytes(m.indices),
                                          bytes(m.boxParts)};
    if (const auto& parts = d->meshCollider->sharedMesh()) out.push_back(bytes(parts->boxParts));
    return out;
}

// Bytes that differ, counting what one array has beyond the other's end.
size_t ChangedBytes(const std::vector<std::vector<uint8_t>>& a, const std::vector<std::vector<uint8_t>>& b) {
    size_t n = 0;
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
        const std::vector<uint8_t> none;
        const auto& x = k < a.size() ? a[k] : none;
        const auto& y = k < b.size() ? b[k] : none;
        const size_t common = std::min(x.size(), y.size());
        for (size_t i = 0; i < common; ++i) n += x[i] != y[i];
        n += std::max(x.size(), y.size()) - common;
    }
    return n;
}

// A rifle hit from the request to the collider the physics world takes in, beside the bytes it really changed and
// a copy of that many bytes: how far the cost is from what the hit has to touch. The GPU upload is not in it
// (no GL here; bench/render measures drawing).
void MeasureHitTotal(Engine& engine, const char* structureName, SceneObject* root, const Request& r,
                     const Vector3& centre) {
    std::vector<double> totals, copies;
    std::vector<size_t> changed;
    for (int k = 0; k < 9; ++k) {
        const Vector3 at = centre + Vector3::forward * (float(k - 4) * 1.5f) - Vector3::up * 6.0f;
        auto before = StructureImage(root);
        double start = 0;
        auto t0 = Clock::now();
        std::vector<double> passes = TimePasses(engine, r, at, Vector3::up, Vector3::forward, &start);
        engine.StepPhysicsOnly();
        totals.push_back(Ms(Clock::now() - t0));
        const size_t bytes = ChangedBytes(before, StructureImage(root));
        changed.push_back(bytes);
        std::vector<char> a(std::max<size_t>(1, bytes)), b(a.size());
        const int batch = 200;
        auto tc = Clock::now();
        for (int c = 0; c < batch; ++c) {
            std::memcpy(b.data(), a.data(), a.size());
            a[static_cast<size_t>(c) % a.size()] = b[static_cast<size_t>(c * 7) % b.size()];
        }
        copies.push_back(Ms(Clock::now() - tc) / batch);
    }
    std::sort(changed.begin(), changed.end());
    const double total = Median(totals), copy = Median(copies);
    std::printf("%-22s %-7s whole hit (request, passes, rebuild, collider) median %6.3f ms; it changed %zu bytes, a "
                "memcpy of them %6.4f ms: %.0fx (aim: within 20x)\n",
                structureName, r.name, total, changed[changed.size() / 2], copy, total / std::max(1e-9, copy));
}

// Hits one after another over the whole structure, each beside the last hole, as a fight goes: kept records meet
// many removals in a row, so work that piles up between rebuilds would show here.
void MeasureSeries(Engine& engine, const char* structureName, const Request& r, const Vector3& centre, int across,
                   float spacing) {
    std::vector<double> all;
    std::vector<std::string> slow;
    double worst = 0;
    int hits = 0;
    for (int a = 0; a < across; ++a)
        for (int b = 0; b < across; ++b) {
            const Vector3 at = centre + Vector3::up * (float(a - across / 2) * spacing) +
                               Vector3::forward * (float(b - across / 2) * spacing);
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            const long long made = DestructionManager::platesCreated, gone = DestructionManager::platesDeleted;
            std::vector<double> passes = TimePasses(engine, r, at, Vector3::up, Vector3::forward);
            getrusage(RUSAGE_SELF, &after);
            // What a pass over the target did, to tell growing memory from the hit's own work.
            for (size_t q = 0; q < passes.size(); ++q)
                if (passes[q] > 1.6)
                    slow.push_back("hit " + std::to_string(hits) + " pass " + std::to_string(q + 1) + " of " +
                                   std::to_string(passes.size()) + ": " + std::to_string(passes[q]) + " ms, hit +" +
                                   std::to_string(DestructionManager::platesCreated - made) + " -" +
                                   std::to_string(DestructionManager::platesDeleted - gone) + " plates, " +
                                   std::to_string(after.ru_minflt - before.ru_minflt) + " page faults");
            engine.StepPhysicsOnly();
            if (passes.empty()) continue;
            ++hits;
            all.insert(all.end(), passes.begin(), passes.end());
            worst = std::max(worst, *std::max_element(passes.begin(), passes.end()));
        }
    const auto over = std::count_if(all.begin(), all.end(), [](double p) { return p > 1.6; });
    std::printf("%-22s %-7s %d hits one after another: pass median %6.3f ms worst %6.3f ms, %td of %zu passes "
                "over 1.6 ms (target 0: %s)\n",
                structureName, r.name, hits, Median(all), worst, over, all.size(), over == 0 ? "met" : "NOT met");
    for (size_t k = 0; k < slow.size() && k < 5; ++k) std::printf("%-22s %-7s   over: %s\n", structureName, r.name, slow[k].c_str());
}

// A headless engine on the map of the build list named `map`; false when it cannot be loaded.
bool LoadMap(Engine& engine, const char* map) {
    Engine::SetCurrent(&engine);
    engine.SetHeadless(true);
    engine.InstallServices();
    if (!engine.Scenes().LoadBuildList()) return false;
    int index = engine.Scenes().IndexFromName(map);
    return index >= 0 && engine.Scenes().LoadSceneNow(index);
}

// The game's own rocket, put just in front of `centre` on the side `outwards` points to, exploding there: its six
// scattered points, the pushes, the effect, and each pass of the iteration timed.
void MeasureRocket(Engine& engine, const char* structureName, const Vector3& centre, const Vector3& outwards) {
    std::shared_ptr<Template> tpl = Resources::Load("Weapons/Rocket");
    if (!tpl || !tpl->Root()) return;
    SceneObject* o = Instantiate(*tpl, centre + outwards * 0.4f, Quaternion::LookRotation(outwards));
    Rocket* rocket = o ? o->GetComponent<Rocket>() : nullptr;
    if (!rocket) return;
    long long created0 = DestructionManager::platesCreated, deleted0 = DestructionManager::platesDeleted;
    auto t = Clock::now();
    rocket->Explode();
    double start = Ms(Clock::now() - t);
    std::vector<double> passes;
    while (DestructionManager::DestructionThreadBusy && passes.size() < 400) {
        auto t0 = Clock::now();
        engine.StepPhysicsOnly();
        passes.push_back(Ms(Clock::now() - t0));
    }
    auto tc = Clock::now();
    engine.StepPhysicsOnly();
    double collider = Ms(Clock::now() - tc);
    const auto over = std::count_if(passes.begin(), passes.end(), [](double p) { return p > 1.6; });
    std::printf("%-22s a rocket: explosion %6.3f ms  passes %3zu  pass median %6.3f ms worst %6.3f ms (%td over 1.6 ms)"
                "  collider update %6.3f ms  plates +%lld -%lld\n",
                structureName, start, passes.size(), Median(passes),
                passes.empty() ? 0 : *std::max_element(passes.begin(), passes.end()), over, collider,
                DestructionManager::platesCreated - created0, DestructionManager::platesDeleted - deleted0);
}

// Town with as many fires as the host keeps, lit on its wooden structures: the median cost of a frame of one
// physics step against the same town without fires, over 20 s of play (every fire ticks two to four times).
void MeasureFireCap() {
    double median[2] = {0, 0};
    int lit = 0;
    for (int withFires = 0; withFires < 2; ++withFires) {
        Engine engine;
        Random::InitState(7);
        if (!LoadMap(engine, "Town")) return;
        engine.Step(0.02f);
        if (withFires) {
            std::vector<Vector3> spots;
            for (SceneObject* o : engine.FindGameObjectsWithTag("QuadTreeParent"))
                if (const structureData* d = DestructionManager::FindStructure(o); d && d->Flamable() && d->meshRenderer)
                    spots.push_back(d->meshRenderer->bounds().center);
            for (size_t k = 0; k < spots.size() && Fire::Burning() < Fire::kMaxFires; ++k) Fire::Create(spots[k]);
            lit = Fire::Burning();
        }
        std::vector<double> frames;
        for (int f = 0; f < 1000; ++f) {
            auto t0 = Clock::now();
            engine.Step(0.02f);
            frames.push_back(Ms(Clock::now() - t0));
        }
        median[withFires] = Median(frames);
    }
    std::printf("Town, %d fires (the cap): frame of one physics step median %6.3f ms, without fires %6.3f ms: "
                "%+6.3f ms per step for the fires\n",
                lit, median[1], median[0], median[1] - median[0]);
}
}  // namespace

int main(int argc, char** argv) {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    ContentPaths::SetRoot(argc > 1 ? argv[1] : SHATTERBOX_CONTENT_DIR);
    const Request rocket{"rocket", 6, 0.2f, 5.0f}, rifle{"rifle", 1, 0.05f, 0.1f};

    // A second argument "wall" measures only the synthetic walls, "big" only the 100,489-plate one (for profiling).
    const bool bigOnly = argc > 2 && std::string(argv[2]) == "big";
    const bool wallOnly = bigOnly || (argc > 2 && std::string(argv[2]) == "wall");
    // A third argument N repeats the wall's requests N times, passes only.
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    passesOnly = argc > 3;
    for (int rep = 0; rep < repeats && !bigOnly; ++rep) {
        for (const Request& r : {rocket, rifle}) {
            Engine engine;
            Engine::SetCurrent(&engine);
            engine.SetHeadless(true);
            engine.InstallServices();
            engine.Scenes().CreateEmptyScene("Bench");
            SceneObject* wall = SyntheticWall(100, 0.3f);
            CreateObject("DestructionManager")->AddComponent<DestructionManager>();
            engine.StepPhysicsOnly();
            Measure(engine, "wall of 10,000 plates", wall, r, Vector3(0, 15, 0));
            if (!passesOnly && std::string(r.name) == "rocket") MeasureRocket(engine, "wall of 10,000 plates", Vector3(0, 8, -8), Vector3::left);
            if (!passesOnly && std::string(r.name) == "rifle")
                MeasureHitTotal(engine, "wall of 10,000 plates", wall, r, Vector3(0, 15, 0));
            // A 12 x 12 grid of hits over the wall: rockets half a hole apart, rifle shots half a metre apart,
            // so that every hit cuts plates no earlier one did and the structure keeps growing.
            if (!passesOnly)
                MeasureSeries(engine, "wall of 10,000 plates", r, Vector3(0, 15, 0), 12, r.radius > 1 ? 2.6f : 0.5f);
        }
    }
    // A structure ten times larger: what a hit costs should not grow with it.
    for (const Request& r : {rocket, rifle}) {
        if (passesOnly) break;
        Engine engine;
        Engine::SetCurrent(&engine);
        engine.SetHeadless(true);
        engine.InstallServices();
        engine.Scenes().CreateEmptyScene("Bench");
        constexpr int kSide = 317;  // 100,489 plates
        SceneObject* wall = SyntheticWall(kSide, 0.3f);
        CreateObject("DestructionManager")->AddComponent<DestructionManager>();
        engine.StepPhysicsOnly();
        Measure(engine, "wall of 100,489 plates", wall, r, Vector3(0, kSide * 0.3f / 2, 0));
    }
    if (!wallOnly) {
        // The largest structure of Town, hit by the game's own rocket.
        Engine engine;
        if (!LoadMap(engine, "Town")) return 1;
        SceneObject* largest = nullptr;
        for (SceneObject* o : engine.FindGameObjectsWithTag("QuadTreeParent"))
            if (!largest || Plates(o) > Plates(largest)) largest = o;
        engine.StepPhysicsOnly();
        Transform* mid = largest->transform()->GetChild(largest->transform()->childCount() / 2);
        // In front of the structure's face: along the plate's own thin axis, towards the street.
        Vector3 normal = mid->right();
        if (Vector3::Dot(normal, Vector3(-mid->position().x, 0, 0)) < 0) normal = -normal;
        MeasureRocket(engine, largest->name.c_str(), mid->position(), normal);
        MeasureFireCap();
    }
    for (const Request& r : {rocket, rifle}) {
        if (wallOnly) break;
        Engine engine;
        if (!LoadMap(engine, "ProvingGround")) return 1;
        SceneObject* largest = nullptr;
        for (SceneObject* o : engine.FindGameObjectsWithTag("QuadTreeParent"))
            if (!largest || Plates(o) > Plates(largest)) largest = o;
        engine.StepPhysicsOnly();
        Measure(engine, largest->name.c_str(), largest, r, largest->transform()->TransformPoint(
                                                             largest->transform()->GetChild(largest->transform()->childCount() / 2)->localPosition()));
    }
    return 0;
}
