// Frame time of a rifle hit on a large structure, drawn with OpenGL at 1280x720 off-screen: the frames while the
// hit is cut and rebuilt (mesh, collider, GPU upload) against the steady frames around them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DamageBench.h"
#include "DrawnEngine.h"
#include "platform/app/SystemServices.h"
#include "platform/app/Window.h"
#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Time.h"
#include "structures/CoplanarFaceMerge.h"
#include "structures/DestructionManager.h"
#include "structures/StructureFaceMerging.h"

namespace {
using namespace bench;

// A wall of side x side plates of 0.3 m facing the camera down the x axis.
SceneObject* Wall(int side) {
    SceneObject* root = CreateObject("Wall");
    root->tag = "QuadTreeParent";
    auto mat = std::make_shared<Material>();
    mat->color = Color(0.7f, 0.6f, 0.5f, 1);
    root->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            SceneObject* p = CreateObject("plate", root->transform());
            p->tag = "QuadTreePlate";
            p->transform()->SetLocalPosition(Vector3(0, (j + 0.5f) * 0.3f, (i - side / 2.0f + 0.5f) * 0.3f));
            p->transform()->SetLocalScale(Vector3(0.2f, 0.3f, 0.3f));
        }
    return root;
}

// One frame of one physics step, drawn and read back (the read waits for the software rasteriser).
double Frame(Engine& engine, std::vector<uint8_t>& pixels) {
    int w = 0, h = 0;
    const auto t0 = Clock::now();
    engine.Step(0.02f);
    engine.GetService<RenderService>()->ReadPixels(w, h, pixels);
    return Ms(Clock::now() - t0);
}

void Measure(int side) {
    Engine engine;
    bench::OpenDrawnEngine(engine, "hit frame bench");
    const float height = side * 0.3f;
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition(Vector3(-height * 0.9f, height / 2, 0));
    cam->transform()->LookAt(Vector3(0, height / 2, 0));
    cam->AddComponent<Camera>()->farClipPlane = height * 3;
    SceneObject* sun = CreateObject("Sun");
    sun->transform()->SetRotation(Quaternion::Euler(50, 60, 0));
    sun->AddComponent<Light>()->shadows = LightShadows::Soft;
    SceneObject* root = Wall(side);
    CreateObject("DestructionManager")->AddComponent<DestructionManager>();
    std::vector<uint8_t> pixels;
    for (int f = 0; f < 5; ++f) Frame(engine, pixels);  // builds the mesh and uploads it

    const Request rifle{"rifle", 1, 0.05f, 0.1f};
    Mesh& mesh = *DestructionManager::FindStructure(root)->meshFilter->mesh();
    std::vector<double> steady, hitFrames, worst, resentWhole, resentRuns, pairDifferences;
    for (int k = 0; k < 9; ++k) {
        for (int f = 0; f < 3; ++f) steady.push_back(Frame(engine, pixels));
        RaycastHit hit;
        hit.point = Vector3(0, height / 2 + float(k % 3 - 1) * 1.5f, float(k / 3 - 1) * 1.5f);
        DestructionManager::instance->DoDamage(hit, rifle.voxel, rifle.radius, nullptr, false, false);
        // Every frame until the structure is rebuilt and drawn, plus the one after (the collider moves in then).
        double worstOfHit = 0;
        for (int f = 0; f < 400 && DestructionManager::DestructionThreadBusy; ++f) {
            const double ms = Frame(engine, pixels);
            hitFrames.push_back(ms);
            worstOfHit = std::max(worstOfHit, ms);
        }
        worst.push_back(std::max(worstOfHit, Frame(engine, pixels)));
        // The same picture with only the upload changed, in pairs: the whole mesh sent again, then a hit's worth
        // of runs (two of 64 vertices).
        for (int pair = 0; pair < 4; ++pair) {
            mesh.MarkChanged();
            const double whole = Frame(engine, pixels);
            mesh.NoteChanged(0, 64, 0, 96);
            mesh.NoteChanged(mesh.vertices.size() / 2, mesh.vertices.size() / 2 + 64, 0, 0);
            mesh.MarkNotedChanged();
            const double runs = Frame(engine, pixels);
            resentWhole.push_back(whole);
            resentRuns.push_back(runs);
            pairDifferences.push_back(whole - runs);
        }
    }
    std::printf("wall of %6d plates  steady frame median %7.2f ms  frames of a rifle hit median %7.2f ms, worst "
                "frame of a hit median %7.2f ms (max %7.2f), %d draw calls\n",
                side * side, Median(steady), Median(hitFrames), Median(worst),
                *std::max_element(worst.begin(), worst.end()),
                engine.GetService<RenderService>()->stats().drawCalls);
    std::printf("wall of %6d plates  a frame that sends the whole mesh again (%zu vertices) median %7.3f ms, one "
                "that sends a hit's runs %7.3f ms: the whole mesh costs %+7.3f ms more (median of %zu pairs)\n",
                side * side, mesh.vertices.size(), Median(resentWhole), Median(resentRuns), Median(pairDifferences),
                pairDifferences.size());
    // What joining the wall's coplanar faces costs: on the frame for small structures, on a worker for this one.
    std::vector<double> joins;
    for (int k = 0; k < 5; ++k) {
        Mesh joined;
        const auto t0 = Clock::now();
        MergeCoplanarFaces(mesh, joined);
        joins.push_back(Ms(Clock::now() - t0));
    }
    std::printf("wall of %6d plates  joining its coplanar faces %7.2f ms (median of %zu), done %s\n", side * side,
                Median(joins), joins.size(),
                mesh.vertices.size() / 4 > StructureFaceMerging::kMaxFaces ? "never (too many faces)"
                                                                           : "on a worker, away from the frame");
    Engine::SetCurrent(nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Log::SetMinimumStderrLevel(LogLevel::Error);
    ContentPaths::SetRoot(SHATTERBOX_CONTENT_DIR);
    SystemServices::vSyncCount = 0;  // measure the work, not the display's refresh
    std::printf("rifle hits drawn at 1280x720 with sun shadows, one physics step per frame\n");
    const int sides[] = {100, 317};  // 10,000 and 100,489 plates
    for (int side : sides)
        if (argc < 2 || std::atoi(argv[1]) == side) Measure(side);
    return 0;
}
