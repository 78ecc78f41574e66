// Structure collider cost: a compound of plate boxes (what the game builds) against a triangle tree of the same
// cubes, for building the collider and for ray casts against it; then the update of the compound after a hit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// A wall of plates 0.5 x 0.5 x 0.2 m, side by side, as a structure's plates lie.
std::vector<BoxPart> Plates(int n) {
    int side = int(std::ceil(std::sqrt(double(n))));
    std::vector<BoxPart> parts;
    parts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        parts.push_back({Vector3((i % side) * 0.5f, (i / side) * 0.5f, 0), Vector3(0.25f, 0.25f, 0.1f), Quaternion::identity});
    return parts;
}

// The same plates as the combined render mesh has them: 24 vertices and 12 triangles per cube.
std::shared_ptr<CollisionMesh> Triangles(const std::vector<BoxPart>& parts) {
    auto m = std::make_shared<CollisionMesh>();
    m->vertices.reserve(parts.size() * 24);
    m->indices.reserve(parts.size() * 36);
    const int faceAxis[6] = {0, 0, 1, 1, 2, 2};
    for (const BoxPart& p : parts) {
        for (int f = 0; f < 6; ++f) {
            int a = faceAxis[f], u = (a + 1) % 3, v = (a + 2) % 3;
            float sign = f % 2 ? 1.0f : -1.0f;
            uint32_t base = uint32_t(m->vertices.size());
            for (int k = 0; k < 4; ++k) {
                Vector3 c;
                c[a] = sign;
                c[u] = (k & 1) ? 1.0f : -1.0f;
                c[v] = (k & 2) ? 1.0f : -1.0f;
                m->vertices.push_back(p.center + Vector3::Scale(c, p.halfExtents));
            }
            for (uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u}) m->indices.push_back(base + i);
        }
    }
    m->RecalculateBounds();
    return m;
}

struct Figures {
    double buildMs;
    double raysMs;
    int hits;
};

Figures Measure(MeshCollider& mc, const std::shared_ptr<const CollisionMesh>& mesh, const std::vector<Vector3>& origins,
                const std::vector<Vector3>& dirs, int repeats) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        mc.SetMesh(nullptr);
        Physics::SyncTransforms();
        auto t0 = Clock::now();
        mc.SetMesh(mesh);
        Physics::SyncTransforms();
        best = std::min(best, Ms(t0, Clock::now()));
    }
    int hits = 0;
    double rays = 1e30;
    for (int r = 0; r < 3; ++r) {
        hits = 0;
        auto t0 = Clock::now();
        RaycastHit hit;
        for (size_t i = 0; i < origins.size(); ++i)
            if (Physics::Raycast(origins[i], dirs[i], hit, 100.0f)) ++hits;
        rays = std::min(rays, Ms(t0, Clock::now()));
    }
    return {best, rays, hits};
}
// The wall after a hit: the parts nearest `centre` gone (the order of the rest kept) and `added` quarter-size
// parts appended, as a structure's rebuild hands them over.
std::vector<BoxPart> Hit(const std::vector<BoxPart>& parts, Vector3 centre, size_t removed, size_t added) {
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::partial_sort(order.begin(), order.begin() + long(removed), order.end(), [&](size_t a, size_t b) {
        return (parts[a].center - centre).sqrMagnitude() < (parts[b].center - centre).sqrMagnitude();
    });
    std::vector<char> gone(parts.size(), 0);
    for (size_t k = 0; k < removed; ++k) gone[order[k]] = 1;
    std::vector<BoxPart> out;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!gone[i]) out.push_back(parts[i]);
    for (size_t k = 0; k < added; ++k) {
        const BoxPart& near = parts[order[k % removed]];
        float dx = k & 1 ? 0.125f : -0.125f, dy = k & 2 ? 0.125f : -0.125f;
        out.push_back({near.center + Vector3(dx, dy, 0), Vector3(0.125f, 0.125f, 0.1f), Quaternion::identity});
    }
    return out;
}

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The physics side of a structure's rebuild: the collider takes the mesh of the hit wall.
void MeasureUpdates(MeshCollider& mc, int repeats) {
    auto wall = Plates(10000);
    {
        // A rebuild refills the collision mesh that only its collider held.
        std::vector<double> times;
        std::shared_ptr<const CollisionMesh> mesh = CollisionMesh::FromBoxParts(wall);
        for (int r = 0; r < repeats; ++r) {
            auto t0 = Clock::now();
            mesh = CollisionMesh::FromBoxParts(wall, mesh);
            times.push_back(Ms(t0, Clock::now()));
        }
        std::printf("collision mesh refilled with 10,000 parts: median %.3f ms\n", MedianOf(times));
    }
    struct Case {
        const char* name;
        size_t removed, added;
    } cases[] = {{"rocket", 1752, 656}, {"rifle", 29, 108}};
    for (const Case& c : cases) {
        auto before = CollisionMesh::FromBoxParts(wall);
        auto after = CollisionMesh::FromBoxParts(Hit(wall, Vector3(24, 24, 0), c.removed, c.added));
        std::vector<double> times, rays;
        Bounds b = after->bounds();
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> ux(b.min().x, b.max().x), uy(b.min().y, b.max().y);
        std::vector<Vector3> targets;
        for (int i = 0; i < 2000; ++i) targets.push_back(Vector3(ux(rng), uy(rng), 0));
        for (int r = 0; r < repeats; ++r) {
            mc.SetMesh(nullptr);
            Physics::SyncTransforms();
            mc.SetMesh(before);
            Physics::SyncTransforms();
            auto t0 = Clock::now();
            mc.SetMesh(after);
            Physics::SyncTransforms();
            times.push_back(Ms(t0, Clock::now()));
            // Rays after the update: what the update leaves of the compound's tree.
            int hits = 0;
            auto t1 = Clock::now();
            for (const Vector3& t : targets)
                if (Physics::Raycast(t + Vector3(0.3f, -0.2f, -8), Vector3(-0.3f, 0.2f, 8).normalized(), 100.0f)) ++hits;
            rays.push_back(Ms(t1, Clock::now()));
            if (hits == 0) std::printf("no ray hit the wall\n");
        }
        std::printf("collider update after a %-6s hit on 10,000 plates (-%zu, +%zu): median %.3f ms, 2,000 rays then "
                    "%.3f ms\n",
                    c.name, c.removed, c.added, MedianOf(times), MedianOf(rays));
    }
}
// The parts of a large wall kept the way a structure's mesh writer keeps them between hits: a part that goes
// takes the last part into its slot, new parts are appended, and each mesh names the slots that changed since
// the one before (with the slot a moved part came from), so the collider changes only those children.
class EditedWall {
public:
    explicit EditedWall(std::vector<BoxPart> start) : parts(std::move(start)) {}

    // A rocket's hole: the `removed` plates nearest `centre` go, and the outermost `split` of them leave their four
    // quarters behind, as a quad-tree split around the hole's rim does.
    void Hit(Vector3 centre, size_t removed, size_t split) {
        std::vector<uint32_t> order(parts.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
        removed = std::min(removed, parts.size());
        std::partial_sort(order.begin(), order.begin() + long(removed), order.end(), [&](uint32_t a, uint32_t b) {
            return (parts[a].center - centre).sqrMagnitude() < (parts[b].center - centre).sqrMagnitude();
        });
        std::vector<BoxPart> quarters;
        for (size_t k = removed - std::min(split, removed); k < removed; ++k) {
            const BoxPart& p = parts[order[k]];
            const Vector3 h(p.halfExtents.x / 2, p.halfExtents.y / 2, p.halfExtents.z);
            for (int q = 0; q < 4; ++q)
                quarters.push_back({p.center + Vector3(q & 1 ? h.x : -h.x, q & 2 ? h.y : -h.y, 0), h, p.rotation});
        }
        // Slots from the back first, so that each removal's slot still holds the part it names.
        std::vector<uint32_t> gone(order.begin(), order.begin() + long(removed));
        std::sort(gone.rbegin(), gone.rend());
        for (uint32_t slot : gone) Remove(slot);
        for (const BoxPart& q : quarters) {
            origin[uint32_t(parts.size())] = UINT32_MAX;
            edited.push_back(uint32_t(parts.size()));
            parts.push_back(q);
        }
    }

    // The mesh of the parts as they are now, naming what changed since the last one handed over.
    std::shared_ptr<CollisionMesh> HandOver() {
        auto m = std::make_shared<CollisionMesh>();
        m->boxParts = parts;
        m->RecalculateBounds();
        m->serial = CollisionMesh::NewSerial();
        std::sort(edited.begin(), edited.end());
        edited.erase(std::unique(edited.begin(), edited.end()), edited.end());
        while (!edited.empty() && edited.back() >= parts.size()) edited.pop_back();
        m->editedFrom = lastSerial;
        m->editedParts = edited;
        for (uint32_t slot : edited) {
            auto it = origin.find(slot);
            m->editedOrigins.push_back(it != origin.end() ? it->second : slot < handedSize ? slot : UINT32_MAX);
        }
        lastSerial = m->serial;
        handedSize = parts.size();
        edited.clear();
        origin.clear();
        return m;
    }

private:
    void Remove(uint32_t slot) {
        const uint32_t last = uint32_t(parts.size() - 1);
        if (slot != last) {
            parts[slot] = parts[last];
            auto it = origin.find(last);
            origin[slot] = it != origin.end() ? it->second : last < handedSize ? last : UINT32_MAX;
            edited.push_back(slot);
        }
        origin.erase(last);
        parts.pop_back();
    }

    std::vector<BoxPart> parts;
    std::vector<uint32_t> edited;
    std::unordered_map<uint32_t, uint32_t> origin;  // slot -> the slot its part had in the last mesh handed over
    uint64_t lastSerial = 0;
    size_t handedSize = 0;
};

// Rocket and rifle hits one after another on a wall of 100,489 plates, each taken in by the compound in place:
// what the collider update of a structure's rebuild costs on the largest structures.
void MeasureLargeWallUpdates(MeshCollider& mc, int hits) {
    constexpr int kSide = 317;
    std::vector<BoxPart> start;
    start.reserve(size_t(kSide) * kSide);
    for (int i = 0; i < kSide * kSide; ++i)
        start.push_back({Vector3((i % kSide) * 0.3f, (i / kSide) * 0.3f, 0), Vector3(0.15f, 0.15f, 0.1f),
                         Quaternion::identity});
    struct Case {
        const char* name;
        size_t removed, split;  // a rocket removes about 1,750 plates and makes about 670
    } cases[] = {{"rocket", 1750, 168}, {"rifle", 29, 29}};
    double worstOfAll = 0;
    for (const Case& c : cases) {
        EditedWall wall(start);
        mc.SetMesh(nullptr);
        Physics::SyncTransforms();
        mc.SetMesh(wall.HandOver());
        Physics::SyncTransforms();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(8, kSide * 0.3f - 8);
        std::vector<double> times;
        for (int h = 0; h < hits; ++h) {
            wall.Hit(Vector3(u(rng), u(rng), 0), c.removed, c.split);
            auto mesh = wall.HandOver();
            // A rebuild writes into meshes it keeps: freeing the old one is not the collider's cost.
            std::shared_ptr<const CollisionMesh> previous = mc.sharedMesh();
            auto t0 = Clock::now();
            mc.SetMesh(mesh);
            Physics::SyncTransforms();
            times.push_back(Ms(t0, Clock::now()));
        }
        const double worst = *std::max_element(times.begin(), times.end());
        worstOfAll = std::max(worstOfAll, worst);
        // Rays at the wall, on the compound changed in place and on one built afresh from the same parts: what the
        // updates left of its tree.
        auto rays = [&] {
            std::vector<double> runs;
            std::mt19937 at(9);
            for (int r = 0; r < 5; ++r) {
                auto t0 = Clock::now();
                for (int i = 0; i < 1000; ++i)
                    Physics::Raycast(Vector3(u(at), u(at), -8), Vector3(0.1f, -0.05f, 1).normalized(), 100.0f);
                runs.push_back(Ms(t0, Clock::now()));
            }
            return MedianOf(runs);
        };
        const double raysUpdated = rays();
        std::shared_ptr<const CollisionMesh> last = mc.sharedMesh();
        mc.SetMesh(nullptr);
        Physics::SyncTransforms();
        mc.SetMesh(CollisionMesh::FromBoxParts(last->boxParts));
        Physics::SyncTransforms();
        const double raysFresh = rays();
        std::printf("collider update after a %-6s hit on 100,489 plates (-%zu, +%zu), %d hits in place: median %.3f ms, "
                    "worst %.3f ms; 1,000 rays then %.3f ms, on a fresh build %.3f ms\n",
                    c.name, c.removed, c.split * 4, hits, MedianOf(times), worst, raysUpdated, raysFresh);
    }
    // The pass that holds a rebuild has 1.6 ms for the mesh, the collider and the upload together.
    std::printf("target on 100,489 plates: every pass within 1.6 ms, the collider update within half of it (0.8 ms): "
                "worst update %.3f ms: %s\n",
                worstOfAll, worstOfAll <= 0.8 ? "met" : "NOT met");
}
}  // namespace

int main(int argc, char** argv) {
    bool boxesOnly = argc > 1 && std::string(argv[1]) == "--boxes-only";  // for profiling
    // "--updates N" times only the collider updates after hits, N times each (for profiling).
    bool updatesOnly = argc > 1 && std::string(argv[1]) == "--updates";
    Engine engine;
    Engine::SetCurrent(&engine);
    engine.SetHeadless(true);
    engine.InstallServices();
    engine.Scenes().CreateEmptyScene("Bench");
    SceneObject* root = engine.CreateObject("structure");
    auto* mc = root->AddComponent<MeshCollider>();
    if (updatesOnly) {
        MeasureUpdates(*mc, argc > 2 ? std::max(1, std::atoi(argv[2])) : 21);
        return 0;
    }
    // "--large N" times only N hits in place on the 100,489-plate wall (for profiling).
    if (argc > 1 && std::string(argv[1]) == "--large") {
        MeasureLargeWallUpdates(*mc, argc > 2 ? std::max(1, std::atoi(argv[2])) : 15);
        return 0;
    }

    std::printf("%8s %12s %12s %8s %14s %14s %8s %6s\n", "plates", "boxes ms", "tris ms", "speedup", "boxes 1k rays",
                "tris 1k rays", "ratio", "hits");
    bool ok = true;
    for (int n : {1000, 10000, 50000}) {
        auto parts = Plates(n);
        auto boxes = CollisionMesh::FromBoxParts(parts);
        auto tris = Triangles(parts);
        Bounds b = boxes->bounds();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> ux(b.min().x, b.max().x), uy(b.min().y, b.max().y), off(-3, 3);
        std::vector<Vector3> origins, dirs;
        for (int i = 0; i < 1000; ++i) {
            Vector3 target(ux(rng), uy(rng), 0);
            Vector3 origin = target + Vector3(off(rng), off(rng), -8);
            origins.push_back(origin);
            dirs.push_back((target - origin).normalized());
        }
        Figures fb = Measure(*mc, boxes, origins, dirs, 5);
        Figures ft = boxesOnly ? fb : Measure(*mc, tris, origins, dirs, n > 10000 ? 2 : 5);
        double speedup = ft.buildMs / fb.buildMs, ratio = fb.raysMs / ft.raysMs;
        std::printf("%8d %12.2f %12.2f %7.1fx %11.3f ms %11.3f ms %7.2fx %3d/%d\n", n, fb.buildMs, ft.buildMs, speedup,
                    fb.raysMs, ft.raysMs, ratio, fb.hits, ft.hits);
        if (n == 10000 && (speedup < 10 || ratio > 2)) ok = false;
    }
    // A step of the world with a standing 10,000-plate structure and 50 balls bouncing on it.
    {
        mc->SetMesh(CollisionMesh::FromBoxParts(Plates(10000)));
        root->transform()->SetRotation(Quaternion::Euler(90, 0, 0));  // lay the wall flat as a floor
        SceneObject* last = nullptr;
        for (int i = 0; i < 50; ++i) {
            SceneObject* ball = last = engine.CreateObject("ball");
            ball->transform()->SetPosition(Vector3(5 + (i % 10) * 4.0f, 2 + (i / 10) * 1.5f, 5 + (i % 7) * 5.0f));
            ball->AddComponent<SphereCollider>()->radius = 0.3f;
            ball->AddComponent<Rigidbody>();
        }
        Physics::SyncTransforms();
        auto t0 = Clock::now();
        int steps = 200;
        for (int i = 0; i < steps; ++i) engine.StepPhysicsOnly();
        std::printf("one physics step, 10,000-plate floor and 50 balls: %.3f ms (a ball rests at y = %.2f)\n",
                    Ms(t0, Clock::now()) / steps, last->transform()->position().y);
    }
    MeasureUpdates(*mc, 21);
    MeasureLargeWallUpdates(*mc, 15);
    std::printf("targets at 10,000 plates (build at least 10x faster, rays at most 2x): %s\n", ok ? "met" : "NOT met");
    return 0;
}
