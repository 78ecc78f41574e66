// Town map costs: damage passes and rebuilds on its biggest structures, and the frame with the whole street in view.
// Usage: town [CONTENT_DIR] [--no-render | --render-only] [--shots DIR]. Figures are medians over fresh loads of the map; with
// --shots each view (and a close look at the posed figure and a ragdoll) is also written to DIR as a PNG, to
// compare the picture of two builds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DamageBench.h"
#include "platform/app/SystemServices.h"
#include "platform/app/Window.h"
#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderService.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "structures/DestructionManager.h"

namespace {
using namespace bench;
using nlohmann::json;

// The town as written, less the objects whose templates or component types this build does not have.
json TownDoc() {
    std::ifstream in(ContentPaths::Resolve("scenes/Town.json"));
    json doc = json::parse(in, nullptr, false);
    return doc.is_discarded() || !doc.contains("objects") ? json() : doc;
}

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

bool LoadTown(Engine& engine, const json& doc) { return engine.Scenes().LoadSceneFromJson(doc, "Town"); }

SceneObject* Target(Engine& engine, Pick pick) {
    SceneObject* best = nullptr;
    for (SceneObject* o : engine.FindGameObjectsWithTag("QuadTreeParent"))
        if (Matches(o->name, pick) && (!best || Plates(o) > Plates(best))) best = o;
    return best;
}

Sample Run(const json& doc, Pick pick, const Request& r, std::string& name) {
    Sample s;
    Time::Reset();
    Engine engine;
    Engine::SetCurrent(&engine);
    engine.SetHeadless(true);
    engine.InstallServices();
    DestructionManager::DestructionThreadBusy = false;
    if (!LoadTown(engine, doc)) return s;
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

// Frame time and draw calls from a few places on the street, against the number of structures.
void Render(const json& doc, const std::string& shots) {
    Time::Reset();
    Engine engine;
    Engine::SetCurrent(&engine);
    engine.SetHeadless(false);
    std::string error;
    auto window = Window::Create(engine, "town bench", error);
    if (!window) {
        std::printf("render: no OpenGL (%s)\n", error.c_str());
        return;
    }
    engine.AddService(std::move(window));
    engine.InstallServices();
    DestructionManager::DestructionThreadBusy = false;
    if (!LoadTown(engine, doc)) return;
    int structures = static_cast<int>(engine.FindGameObjectsWithTag("QuadTreeParent").size());
    auto* r = engine.GetService<RenderService>();
    SceneObject* cam = CreateObject("Bench Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->fieldOfView = 65;
    camera->depth = 100;  // drawn over whatever camera the scene has
    const struct {
        const char* label;
        Vector3 pos, look;
    } views[] = {{"street start, looking along", {0, 1.7f, -4}, {0, 1.7f, 80}},
                 {"street middle, looking along", {0, 1.7f, 80}, {0, 1.7f, 168}},
                 {"above, whole street", {25, 30, -20}, {0, 0, 70}}};
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    for (const auto& v : views) {
        cam->transform()->SetPosition(v.pos);
        cam->transform()->LookAt(v.look);
        engine.Step(1.0f / 60);
        r->ReadPixels(w, h, pixels);
        std::vector<double> samples;
        for (int f = 0; f < 15; ++f) {
            auto t0 = Clock::now();
            engine.Step(1.0f / 60);
            r->ReadPixels(w, h, pixels);
            samples.push_back(Ms(Clock::now() - t0));
        }
        const RenderStats& st = r->stats();
        std::printf(
            "%-30s frame %7.2f ms  draw calls %4d (interface %d)  renderers drawn %d, culled %d by frustum, "
            "%d by LOD  (structures %d, limit %d)\n",
            v.label, Median(samples), st.drawCalls, st.uiDrawCalls, st.renderersDrawn, st.culledByFrustum,
            st.culledByLod, structures, structures + 50);
        // What else is drawn, by object name: where the draw calls beyond the structures go.
        std::map<std::string, int> others;
        for (Renderer* rr : engine.FindObjectsOfType<Renderer>())
            if (rr->isVisible() && !rr->CompareTag("QuadTreeParent")) ++others[rr->name()];
        std::string line;
        for (const auto& [name, count] : others) line += "  " + name + (count > 1 ? " x" + std::to_string(count) : "");
        std::printf("    others:%s\n", line.c_str());
        if (!shots.empty()) Screenshot::Save(shots + "/" + std::string(v.label).substr(0, std::string(v.label).find(',')) + ".png");
    }
    if (!shots.empty())
        for (const char* name : {"Figure 1", "Ragdoll 1", "Ragdoll 2"})
            if (SceneObject* o = engine.Find(name)) {
                // Bodies fall as the frames go by: the same number of fixed steps gives the same pose.
                const Vector3 at = o->transform()->position() + Vector3(0, 0.8f, 0);
                cam->transform()->SetPosition(at + Vector3(1.8f, 0.6f, -1.8f));
                cam->transform()->LookAt(at);
                engine.Step(1.0f / 60);
                engine.Step(1.0f / 60);
                Screenshot::Save(shots + "/" + name + ".png");
            }
    Engine::SetCurrent(nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    bool render = true, destruction = true;
    std::string shots;
    std::string content = SHATTERBOX_CONTENT_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-render")
            render = false;
        else if (a == "--render-only")
            destruction = false;
        else if (a == "--shots" && i + 1 < argc)
            shots = argv[++i];
        else
            content = a;
    }
    ContentPaths::SetRoot(content);
    json doc = TownDoc();
    if (doc.is_null()) {
        std::fprintf(stderr, "town bench: no scenes/Town.json under %s\n", content.c_str());
        return 1;
    }
    if (destruction) Destruction(doc);
    if (render) {
        if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        SystemServices::vSyncCount = 0;
        Render(doc, shots);
    }
    return 0;
}
