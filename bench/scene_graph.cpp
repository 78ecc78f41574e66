// Scene graph costs that bound every destruction pass: object churn and world-transform refresh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
using Clock = std::chrono::steady_clock;

// Needs at least one sample. The callers pass 7 and 51, both odd, so the result is the true middle
// value, at index 3 or 25.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Creates `n` bare objects under one parent, then destroys the parent and releases everything.
void CreateDestroy(Engine& engine, int n, double& createNs, double& destroyNs) {
    // Created before the clock starts, so the create figure covers the children alone.
    SceneObject* parent = engine.CreateObject("Parent");
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) engine.CreateObject("Plate", parent->transform());
    auto t1 = Clock::now();
    engine.Destroy(parent);
    // The flush is inside the timed span, so the destroy figure includes releasing the objects as
    // well as the call on the parent.
    engine.FlushDestroyed();
    auto t2 = Clock::now();
    createNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    destroyNs = std::chrono::duration<double, std::nano>(t2 - t1).count() / n;
}

// Moves the parent of `n` children and reads every child's world position (what rendering and physics do).
double RefreshWorld(Engine& engine, int n, int rounds) {
    SceneObject* parent = engine.CreateObject("Parent");
    std::vector<Transform*> children;
    for (int i = 0; i < n; ++i) {
        SceneObject* c = engine.CreateObject("Plate", parent->transform());
        // Lays the children out in rows of 100: child 1234 sits at (34, 12, 0).
        c->transform()->SetLocalPosition(Vector3(static_cast<float>(i % 100), static_cast<float>(i / 100), 0));
        children.push_back(c->transform());
    }
    std::vector<double> samples;
    float sink = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        // The pose follows the round number, so from round 1 on each round gives the parent a new
        // pose and the children's earlier world positions no longer hold.
        parent->transform()->SetPosition(Vector3(static_cast<float>(r), 0, 0));
        parent->transform()->SetRotation(Quaternion::Euler(0, static_cast<float>(r), 0));
        for (Transform* t : children) sink += t->position().x;
        auto t1 = Clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
    }
    engine.Destroy(parent);
    engine.FlushDestroyed();
    // Using the sum here keeps the compiler from dropping the position reads as dead code. At
    // worst it prints an empty line.
    if (sink == 12345.f) std::puts("");
    return Median(samples);
}
}  // namespace

int main() {
    Engine engine;
    Engine::SetCurrent(&engine);
    engine.Scenes().CreateEmptyScene("Bench");

    std::vector<double> create, destroy;
    // The runs share one engine. Each destroys and flushes its own parent, so its objects do not
    // pile up for the next.
    for (int r = 0; r < 7; ++r) {
        double c = 0, d = 0;
        CreateDestroy(engine, 100000, c, d);
        create.push_back(c);
        destroy.push_back(d);
    }
    double refresh = RefreshWorld(engine, 10000, 51);

    std::printf("scene_graph (median of runs)\n");
    std::printf("  create 100,000 bare objects under one parent : %8.1f ns/object\n", Median(create));
    std::printf("  destroy them with the parent and release     : %8.1f ns/object\n", Median(destroy));
    std::printf("  move a parent, refresh 10,000 world poses    : %8.1f ns/object\n", refresh);
    return 0;
}
