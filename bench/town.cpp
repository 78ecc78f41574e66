// Town map costs: damage passes and rebuilds on its biggest structures, and the frame from fixed places on the street.
// Usage: town [CONTENT_DIR] [--no-render | --render-only] [--plate-faces] [--no-batching] [--breakdown]
//             [--shots DIR] [--no-thread-run]
// Figures are medians over fresh loads of the map, or over frames. Each view is printed beside the frame-time target
// (16.7 ms at 1280x720 on the software renderer), with the triangles drawn and where they come from; the views are
// then measured again in a second process with llvmpipe limited to 2 threads (LP_NUM_THREADS=2), unless
// --no-thread-run or LP_NUM_THREADS is set already. --plate-faces draws every structure's own mesh (one quad per
// plate face) instead of its joined faces, to compare; --no-batching draws each structure's joined faces on its
// own instead of in batches of a street cell; --breakdown also times each view without shadows and without
// structures. With --shots each view (and a close look at the posed figure and a ragdoll) is written to DIR as a
// PNG, to compare the picture of two builds, and each view again without the interface, drawn in one frame from
// the batches ("batched"), from each structure's joined faces ("joined") and from its plates ("plates").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "DamageBench.h"
#include "TownScene.h"
#include "platform/core/Log.h"
#include "platform/navigation/NavigationService.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderService.h"
#include "platform/render/Renderer.h"
#include "platform/render/RendererBatch.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "structures/DestructionManager.h"
#include "structures/StructureFaceMerging.h"

namespace {
using namespace bench;
using nlohmann::json;

struct Sample {
    double idle = 0, passMedian = 0, passWorst = 0, rebuild = 0;  // idle: a physics step without damage
    int passes = 0, platesAfter = 0;
};

// What kind of structure to aim at: the biggest of all, of walls, or of floors and roofs.
enum class Pick { Largest, Wall, Floor };

bool Matches(const std::string& name, Pick pick) {
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    switch (pick) {
        case Pick::Largest: return true;
        case Pick::Wall:
            return !has(" Roof") &&
                   (has(" Front") || has(" Back") || has(" Left") || has(" Right") || has("Inner Wall"));
        case Pick::Floor: return has(" Floor") || has(" Roof");
    }
    return false;
}

SceneObject* Target(Engine& engine, Pick pick) {
    SceneObject* best = nullptr;
    for (SceneObject* o : engine.FindGameObjectsWithTag("QuadTreeParent"))
        if (Matches(o->name, pick) && (!best || Plates(o) > Plates(best))) best = o;
    return best;
}

Sample Run(const json& doc, Pick pick, const Request& r, std::string& name) {
    Sample s;
    Engine engine;
    std::string error;
    if (!LoadTown(engine, doc, false, error)) return s;
    engine.StepPhysicsOnly();
    SceneObject* root = Target(engine, pick);
    DestructionManager* m = DestructionManager::instance.get();
    if (!root || !m) return s;
    name = root->name + " (" + std::to_string(Plates(root)) + " plates)";
    std::vector<double> idle;
    for (int k = 0; k < 9; ++k) {
        auto t0 = Clock::now();
        engine.StepPhysicsOnly();
        idle.push_back(Ms(Clock::now() - t0));
    }
    s.idle = Median(idle);
    // Aim at the middle plate; spread the points over its face as a salvo would land.
    Transform* mid = root->transform()->GetChild(root->transform()->childCount() / 2);
    std::vector<double> passes = TimePasses(engine, r, mid->position(), mid->up(), mid->forward());
    s.passes = static_cast<int>(passes.size());
    s.passMedian = Median(passes);
    s.passWorst = passes.empty() ? 0 : *std::max_element(passes.begin(), passes.end());
    if (root->transform()) {
        std::vector<double> rebuilds;
        for (int k = 0; k < 9; ++k) {
            auto t0 = Clock::now();
            m->OptimizeStructure(root, false);
            rebuilds.push_back(Ms(Clock::now() - t0));
        }
        s.rebuild = Median(rebuilds);
        s.platesAfter = Plates(root);
    }
    Engine::SetCurrent(nullptr);
    return s;
}

void Destruction(const json& doc) {
    const Request rocket{"rocket", 6, 0.2f, 5.0f}, rifle{"rifle", 1, 0.05f, 0.1f};
    const struct {
        Pick pick;
        const char* label;
    } picks[] = {{Pick::Largest, "largest"}, {Pick::Wall, "largest wall"}, {Pick::Floor, "largest floor/roof"}};
    const int runs = 5;
    for (const auto& p : picks)
        for (const Request& r : {rocket, rifle}) {
            std::vector<double> idle, med, worst, rebuild;
            std::string name;
            Sample last;
            for (int i = 0; i < runs; ++i) {
                last = Run(doc, p.pick, r, name);
                idle.push_back(last.idle);
                med.push_back(last.passMedian);
                worst.push_back(last.passWorst);
                rebuild.push_back(last.rebuild);
            }
            std::printf(
                "%-18s %-34s %-6s idle step %6.3f ms  passes %3d  pass median %6.3f ms  worst %6.3f ms  "
                "rebuild %6.3f ms  plates after %4d\n",
                p.label, name.c_str(), r.name, Median(idle), last.passes, Median(med), Median(worst), Median(rebuild),
                last.platesAfter);
        }
}

constexpr double kTargetMs = 16.7;

struct RenderOptions {
    std::string shots;
    bool plateFaces = false, noBatching = false, breakdown = false;
};

struct FrameFigures {
    double frame = 0;  // drawn and read back, as the screen would show it
    // Of that: the engine's step (game, drawing, and the swap at its end, which waits for the renderer's
    // threads) and reading the finished pixels back.
    double step = 0, readBack = 0;
    // Processor time of the whole process (all of llvmpipe's threads too) per frame, on average: what a machine
    // with nothing else to do must spend, so it moves far less with the load of a shared machine than `frame`.
    double cpu = 0;
};

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Medians over `frames` frames.
FrameFigures FrameTime(Engine& engine, RenderService& r, int frames) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    engine.Step(1.0f / 60);
    r.ReadPixels(w, h, pixels);
    std::vector<double> whole, step, readBack;
    const double cpu0 = ProcessCpuMs();
    for (int f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        engine.Step(1.0f / 60);
        auto t1 = Clock::now();
        r.ReadPixels(w, h, pixels);
        auto t2 = Clock::now();
        whole.push_back(Ms(t2 - t0));
        step.push_back(Ms(t1 - t0));
        readBack.push_back(Ms(t2 - t1));
    }
    return {Median(whole), Median(step), Median(readBack), (ProcessCpuMs() - cpu0) / frames};
}

// A rifle hit on a batched wall, seen by the camera: what its batch sends to the GPU for it, against the whole
// batch, and whether the wall is back in its batch in the frame its hole first shows.
void HitUpload(Engine& engine) {
    for (SceneObject* root : engine.FindGameObjectsWithTag("QuadTreeParent")) {
        structureData* d = DestructionManager::FindStructure(root);
        if (!d || !d->meshRenderer || !d->meshRenderer->batch() || !d->meshRenderer->isActiveAndEnabled() ||
            root->transform()->childCount() < 8)
            continue;
        const RendererBatch& batch = *d->meshRenderer->batch();
        const Mesh& mesh = *batch.DrawnMesh();
        const Mesh* own = d->meshFilter->sharedMesh.get();
        const uint64_t before = mesh.version(), ownBefore = own->version();
        RaycastHit hit;
        hit.point = root->transform()->GetChild(root->transform()->childCount() / 2)->position();
        DestructionManager::instance->DoDamage(hit, 0.05f, 0.1f, nullptr, false, false);
        bool inBatchWhenShown = false;
        for (int f = 0; f < 200 && own->version() == ownBefore; ++f) {
            engine.Step(1.0f / 60);
            if (own->version() != ownBefore) inBatchWhenShown = batch.Covers(*d->meshRenderer);
        }
        MeshChanges runs;
        const bool known = mesh.ChangesSince(before, runs);
        size_t vertices = 0, indices = 0;
        for (const MeshRange& v : runs.vertices) vertices += v.end - v.begin;
        for (const MeshRange& i : runs.indices) indices += i.end - i.begin;
        // Interleaved as the GL backend sends them: position, normal and uv, then 4-byte indices.
        const size_t sent = vertices * 32 + indices * 4, whole = mesh.vertices.size() * 32 + mesh.indices.size() * 4;
        std::printf("rifle hit on %s (in a batch of %zu): ", root->name.c_str(), batch.memberCount());
        if (known)
            std::printf("batch sends %zu vertices and %zu indices, %zu bytes of its %zu (%.1f%%)", vertices, indices,
                        sent, whole, 100.0 * sent / whole);
        else
            std::printf("batch sent whole (%zu bytes): the wall outgrew its room", whole);
        std::printf("; hit wall back in its batch in the frame the hole shows: %s\n", inBatchWhenShown ? "yes" : "no");
        return;
    }
}

// Frame time, draw calls and triangles from a few places on the street, against the number of structures.
void Render(const json& doc, const RenderOptions& o) {
    Engine engine;
    std::string error;
    if (!LoadTown(engine, doc, true, error, "town bench")) {
        std::printf("render: no OpenGL (%s)\n", error.empty() ? "the map did not load" : error.c_str());
        Engine::SetCurrent(nullptr);
        return;
    }
    for (StructureFaceMerging* m : engine.FindObjectsOfType<StructureFaceMerging>()) {
        if (o.plateFaces) m->SetEnabled(false);
        if (o.noBatching) m->Batching = false;
    }
    int structures = static_cast<int>(engine.FindGameObjectsWithTag("QuadTreeParent").size());
    auto* r = engine.GetService<RenderService>();
    // Structures are merged and batched a few at a time after the load, and the navigation worker builds the map's
    // tiles: the views are timed once all of that is done, so they measure drawing, not the load.
    size_t batches = 0;
    auto* navigation = engine.GetService<NavigationService>();
    for (int k = 0; k < 600; ++k) {
        engine.Step(1.0f / 60);
        int due = navigation ? navigation->Stats().pendingBatches : 0;
        batches = 0;
        for (StructureFaceMerging* m : engine.FindObjectsOfType<StructureFaceMerging>())
            if (m->enabled()) {
                due += m->MergeDue() + m->BatchDue();
                batches += m->batchCount();
            }
        if (due == 0) break;
    }
    std::printf("structure batches: %zu (of one material in a street cell each)\n", batches);
    SceneObject* cam = BenchCamera();
    const struct {
        const char* label;
        Vector3 pos, look;
    } views[] = {{"street start, looking along", {0, 1.7f, -4}, {0, 1.7f, 80}},
                 {"street middle, looking along", {0, 1.7f, 80}, {0, 1.7f, 168}},
                 {"above, whole street", {25, 30, -20}, {0, 0, 70}}};
    int met = 0;
    for (const auto& v : views) {
        cam->transform()->SetPosition(v.pos);
        cam->transform()->LookAt(v.look);
        const FrameFigures figures = FrameTime(engine, *r, 15);
        const double frame = figures.frame;
        met += frame <= kTargetMs;
        const RenderStats& st = r->stats();
        std::printf("%-30s frame %7.2f ms  target %.1f ms: %-7s  draw calls %4d (interface %d, limit %d)  "
                    "renderers drawn %d, culled %d by frustum, %d by LOD  (structures %d)\n",
                    v.label, frame, kTargetMs, frame <= kTargetMs ? "met" : "NOT met", st.drawCalls, st.uiDrawCalls,
                    structures + 50, st.renderersDrawn, st.culledByFrustum, st.culledByLod, structures);
        // Where the triangles come from: the structures' plate faces, the merged static batches (street, props)
        // and the other renderers (bodies, vehicles, loose props).
        std::map<std::string, long long> drawn;
        std::map<std::string, int> others;
        for (Renderer* rr : engine.FindObjectsOfType<Renderer>()) {
            if (!rr->isVisible()) continue;
            const Mesh* mesh = rr->DrawnMesh();
            const bool structure = rr->CompareTag("QuadTreeParent");
            const bool structureBatch = dynamic_cast<RendererBatch*>(rr) != nullptr;
            const bool batch = rr->name().find("batch") != std::string::npos;
            // A batch's triangles include the empty ones that pad each member's room.
            drawn[structure        ? "structures"
                  : structureBatch ? "structure batches"
                  : batch          ? "static batches"
                                   : "others"] += mesh ? static_cast<long long>(mesh->indices.size() / 3) : 0;
            if (!structure && !structureBatch) ++others[rr->name()];
        }
        std::printf("    step %.2f ms, reading back %.2f ms, processor time %.2f ms a frame; triangles %lld drawn, %lld into the shadow map;", figures.step,
                    figures.readBack, figures.cpu, st.triangles, st.shadowTriangles);
        for (const auto& [kind, count] : drawn) std::printf("  %s %lld", kind.c_str(), count);
        std::printf("\n");
        // What else is drawn, by object name: where the draw calls beyond the structures go.
        std::string line;
        for (const auto& [name, count] : others) line += "  " + name + (count > 1 ? " x" + std::to_string(count) : "");
        std::printf("    others:%s\n", line.c_str());
        if (o.breakdown) {
            Light* sun = r->Sun();
            const LightShadows was = sun ? sun->shadows : LightShadows::None;
            if (sun) sun->shadows = LightShadows::None;
            const double noShadows = FrameTime(engine, *r, 9).frame;
            if (sun) sun->shadows = was;
            std::vector<Renderer*> hidden;
            for (Renderer* rr : engine.FindObjectsOfType<Renderer>())
                if (rr->CompareTag("QuadTreeParent") && rr->enabled()) {
                    rr->SetEnabled(false);
                    hidden.push_back(rr);
                }
            const double noStructures = FrameTime(engine, *r, 9).frame;
            for (Renderer* rr : hidden) rr->SetEnabled(true);
            std::printf("    without shadows %.2f ms, without structures %.2f ms\n", noShadows, noStructures);
        }
        if (!o.shots.empty()) {
            const std::string name = o.shots + "/" + std::string(v.label).substr(0, std::string(v.label).find(','));
            Screenshot::Save(name + ".png");
            // The same frame, without the interface, drawn from the batches, from each structure's joined faces and
            // from the plates' own, with nothing moving in between.
            auto draw = [&](const char* what) {
                r->Render();
                r->EndFrame();
                Screenshot::Save(name + " " + what + ".png");
            };
            draw("batched");
            for (StructureFaceMerging* m : engine.FindObjectsOfType<StructureFaceMerging>()) {
                if (!m->enabled()) continue;
                const bool batching = m->Batching;
                m->Batching = false;
                m->BatchDue();
                draw("joined");
                m->SetEnabled(false);
                draw("plates");
                m->SetEnabled(true);
                m->Batching = batching;
                const float budget = m->BudgetMs;
                m->BudgetMs = 1e9f;
                m->MergeDue();
                m->BatchDue();
                m->BudgetMs = budget;
            }
        }
    }
    std::printf("views within %.1f ms: %d of %zu\n", kTargetMs, met, std::size(views));
    // What the merging and batching stage costs a frame when nothing changed (it checks every structure).
    for (StructureFaceMerging* m : engine.FindObjectsOfType<StructureFaceMerging>()) {
        if (!m->enabled()) continue;
        const int calls = 200;
        auto t0 = Clock::now();
        for (int k = 0; k < calls; ++k) m->MergeDue();
        auto t1 = Clock::now();
        for (int k = 0; k < calls; ++k) m->BatchDue();
        auto t2 = Clock::now();
        std::printf("stage with nothing to do: merging %.1f us, batching %.1f us a frame\n",
                    Ms(t1 - t0) * 1000 / calls, Ms(t2 - t1) * 1000 / calls);
    }
    if (!o.plateFaces && !o.noBatching) HitUpload(engine);
    if (!o.shots.empty())
        for (const char* name : {"Figure 1", "Ragdoll 1", "Ragdoll 2"})
            if (SceneObject* obj = engine.Find(name)) {
                // Bodies fall as the frames go by: the same number of fixed steps gives the same pose.
                const Vector3 at = obj->transform()->position() + Vector3(0, 0.8f, 0);
                cam->transform()->SetPosition(at + Vector3(1.8f, 0.6f, -1.8f));
                cam->transform()->LookAt(at);
                engine.Step(1.0f / 60);
                engine.Step(1.0f / 60);
                Screenshot::Save(o.shots + "/" + name + ".png");
            }
    Engine::SetCurrent(nullptr);
}

// The same views again in a process of its own, with llvmpipe limited to `threads` threads (it reads the limit
// when its first context is made).
void RenderWithThreads(int threads, const std::string& content, const RenderOptions& o) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
    std::string command = "LP_NUM_THREADS=" + std::to_string(threads) + " '" + self + "' --render-only --no-thread-run";
    if (o.plateFaces) command += " --plate-faces";
    if (o.noBatching) command += " --no-batching";
    if (o.breakdown) command += " --breakdown";
    command += " '" + content + "'";
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) std::printf("render with %d threads failed\n", threads);
}
}  // namespace

int main(int argc, char** argv) {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    bool render = true, destruction = true, threadRun = true;
    RenderOptions options;
    std::string content = SHATTERBOX_CONTENT_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-render")
            render = false;
        else if (a == "--render-only")
            destruction = false;
        else if (a == "--plate-faces")
            options.plateFaces = true;
        else if (a == "--no-batching")
            options.noBatching = true;
        else if (a == "--breakdown")
            options.breakdown = true;
        else if (a == "--no-thread-run")
            threadRun = false;
        else if (a == "--shots" && i + 1 < argc)
            options.shots = argv[++i];
        else
            content = a;
    }
    json doc = ReadTown(content, "town bench");
    if (doc.is_null()) return 1;
    if (destruction) Destruction(doc);
    if (render) {
        DrawOffScreen();
        const char* limit = std::getenv("LP_NUM_THREADS");
        std::printf("render, %s%s:\n", limit ? "LP_NUM_THREADS=" : "llvmpipe threads as it chooses",
                    limit ? limit : "");
        Render(doc, options);
        options.shots.clear();
        if (threadRun && !limit) RenderWithThreads(2, content, options);
    }
    return 0;
}
