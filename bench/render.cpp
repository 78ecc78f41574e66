// Frame time of the OpenGL renderer at 1280x720 off-screen: structures drawn as combined meshes versus one draw per plate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DrawnEngine.h"
#include "platform/app/SystemServices.h"
#include "platform/app/Window.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kPlatesPerStructure = 1000;  // a 10 x 10 x 10 block of half-metre plates

// Takes the vector by value, so sorting leaves the caller's samples in order. It needs at least
// one sample. With an even count it returns the upper of the two middle values: 10 samples give
// index 5, the sixth smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds `structures` blocks in a grid in front of the camera, either as one combined mesh each or as plates.
void Build(int structures, bool combined, const std::shared_ptr<Material>& mat) {
    // One box mesh serves every plate, both as the source of the combined parts and as the mesh of
    // each separate plate.
    auto box = Mesh::CreateBox();
    const int across = 20;
    for (int s = 0; s < structures; ++s) {
        // Rows of 20 structures, 7 apart. Structure 45 has column 5 and row 2, so it stands at x =
        // 35 - 70 = -35 and z = 14 + 20 = 34.
        Vector3 origin(static_cast<float>(s % across) * 7 - 70, 0, static_cast<float>(s / across) * 7 + 20);
        SceneObject* root = CreateObject("Structure");
        root->transform()->SetPosition(origin);
        std::vector<CombineInstance> parts;
        for (int i = 0; i < kPlatesPerStructure; ++i) {
            // The digits of i are the plate's place in the block: i = 345 gives x = 5 * 0.5 = 2.5,
            // y = 4 * 0.5 = 2 and z = 3 * 0.5 = 1.5. A larger plate count would only make the
            // block deeper.
            Vector3 p(static_cast<float>(i % 10) * 0.5f, static_cast<float>((i / 10) % 10) * 0.5f,
                      static_cast<float>(i / 100) * 0.5f);
            Matrix4x4 m = Matrix4x4::TRS(p, Quaternion::identity, Vector3(0.45f, 0.45f, 0.45f));
            if (combined) {
                // The matrix is relative to the structure, without `origin`, because the root's
                // transform places the combined mesh. The other branch gives its plates the same
                // local position and scale, so both variants show the same geometry.
                parts.push_back({box, m});
            } else {
                SceneObject* plate = CreateObject("Plate", root->transform());
                plate->transform()->SetLocalPosition(p);
                plate->transform()->SetLocalScale(Vector3(0.45f, 0.45f, 0.45f));
                plate->AddComponent<MeshFilter>()->SetMesh(box);
                plate->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
            }
        }
        if (combined) {
            auto mesh = std::make_shared<Mesh>();
            std::string error;
            // A failed combine is only reported on stderr and the run goes on, so read that run's
            // figures together with the error output.
            if (!mesh->CombineMeshes(parts, true, true, error)) std::fprintf(stderr, "combine failed: %s\n", error.c_str());
            root->AddComponent<MeshFilter>()->SetMesh(mesh);
            root->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
        }
    }
}

struct Result {
    double ms = 0;
    int drawCalls = 0;
};

// `lookAway` turns the camera from the structures: frustum culling leaves only the engine's own frame cost.
Result Measure(int structures, bool combined, int frames, bool lookAway = false) {
    Engine engine;
    bench::OpenDrawnEngine(engine, "render bench");
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition(Vector3(0, 30, -40));
    // The structures start at z = 20, in front of the camera at z = -40. The look-away target at z
    // = -100 turns the view level and towards negative z, which puts all of them behind it.
    cam->transform()->LookAt(lookAway ? Vector3(0, 30, -100) : Vector3(0, 0, 45));
    cam->AddComponent<Camera>()->fieldOfView = 70;
    SceneObject* sun = CreateObject("Sun");
    sun->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
    sun->AddComponent<Light>();
    auto mat = std::make_shared<Material>();
    mat->color = Color(0.7f, 0.6f, 0.5f, 1);
    Build(structures, combined, mat);
    auto* r = engine.GetService<RenderService>();
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    // This frame and its read-back run before sampling, so that first-use work stays out of the
    // median.
    engine.Step(1.0f / 60);  // uploads meshes
    r->ReadPixels(w, h, pixels);
    std::vector<double> samples;
    for (int f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        // The step is a fixed 1/60 s however long the frame really took, so a slow variant does
        // not simulate more time per frame than a fast one.
        engine.Step(1.0f / 60);
        r->ReadPixels(w, h, pixels);  // waits for the software rasteriser to finish the frame
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // The time is the median over all sampled frames, while the draw calls are what the renderer's
    // statistics hold after the last one.
    Result out{Median(samples), r->stats().drawCalls};
    // The engine is a local of this function, so the current-engine pointer is cleared before it
    // goes out of scope.
    Engine::SetCurrent(nullptr);
    return out;
}
// Renderers that come and go (debris, effects, split plates) among `standing` others: microseconds to unregister
// and register one again. The oldest go first, as when a structure's first plates are cleared.
double ChurnMicroseconds(int standing, int churn) {
    Time::Reset();
    Engine engine;
    Engine::SetCurrent(&engine);
    // No frame is stepped or drawn here, since only the SetActive calls are timed.
    engine.SetHeadless(true);
    engine.InstallServices();
    engine.Scenes().CreateEmptyScene("Churn");
    auto box = Mesh::CreateBox();
    auto mat = std::make_shared<Material>();
    // Kept in creation order, so the first `churn` entries are the oldest. `churn` must not exceed
    // `standing`, because the loops below index this vector without a check.
    std::vector<SceneObject*> objects;
    for (int i = 0; i < standing; ++i) {
        SceneObject* o = CreateObject("Piece");
        o->AddComponent<MeshFilter>()->SetMesh(box);
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
        objects.push_back(o);
    }
    std::vector<double> samples;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < churn; ++i) objects[static_cast<size_t>(i)]->SetActive(false);
        for (int i = 0; i < churn; ++i) objects[static_cast<size_t>(i)]->SetActive(true);
        // Each sample is the cost of one off-and-on pair: a round of 1000 objects that takes 2000
        // us counts as 2 us.
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / churn);
    }
    Engine::SetCurrent(nullptr);
    return Median(samples);
}
}  // namespace

int main() {
    // SDL reads this variable when its video starts, so it has to be set before the first window
    // opens. A driver or display already chosen in the environment is left alone.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SystemServices::vSyncCount = 0;  // measure the work, not the display's refresh
    // With 1000 standing every renderer is switched, with 100000 only one in a hundred. A cost
    // that depends on the number standing shows as a gap between the two lines.
    for (int standing : {1000, 100000})
        std::printf("renderer off and on again among %6d others: %8.3f us (median of 5 rounds of 1000)\n", standing,
                    ChurnMicroseconds(standing, 1000));
    std::printf("render at 1280x720, %d plates per structure, median frame time including read-back\n",
                kPlatesPerStructure);
    // This run is the divisor of the ratios printed for the next three.
    Result base = Measure(1, true, 30);
    std::printf("%-34s %9.2f ms  %7d draw calls\n", "1 structure, combined", base.ms, base.drawCalls);
    Result oneSplit = Measure(1, false, 20);
    std::printf("%-34s %9.2f ms  %7d draw calls  ratio %.1fx\n", "1 structure, draw per plate", oneSplit.ms,
                oneSplit.drawCalls, oneSplit.ms / base.ms);
    Result many = Measure(200, true, 10);
    std::printf("%-34s %9.2f ms  %7d draw calls  ratio %.1fx\n", "200 structures, combined", many.ms, many.drawCalls,
                many.ms / base.ms);
    // 200 structures of 1000 plates make 200,000 renderers, so only 3 frames are sampled and the
    // median is the middle one.
    Result manySplit = Measure(200, false, 3);
    std::printf("%-34s %9.2f ms  %7d draw calls  ratio %.1fx\n", "200 structures, draw per plate", manySplit.ms,
                manySplit.drawCalls, manySplit.ms / base.ms);
    std::printf("per plate / combined at 200 structures: %.1fx\n", manySplit.ms / many.ms);
    // Same scene as `many` but with the camera turned, so the difference between the two times is
    // roughly what drawing the structures costs.
    Result away = Measure(200, true, 10, true);
    std::printf("%-34s %9.2f ms  %7d draw calls  (the frame without the structures' triangles)\n",
                "200 combined, out of view", away.ms, away.drawCalls);
    Result awaySplit = Measure(200, false, 5, true);
    std::printf("%-34s %9.2f ms  %7d draw calls  (culling 200,000 renderers on the CPU)\n",
                "200 per plate, out of view", awaySplit.ms, awaySplit.drawCalls);
    return 0;
}
