// The renderer service: tracks cameras, lights, renderers and LOD groups, culls, and hands frames to its backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/OrderedPointerSet.h"
#include "platform/render/RenderBackend.h"
#include "platform/scene/EngineService.h"

class Renderer;
class Camera;
class Light;
class LODGroup;
class ColorAdjustments;
class Bloom;
class Mesh;

struct RenderStats {
    int drawCalls = 0;        // scene and interface, last frame
    int uiDrawCalls = 0;
    int renderersDrawn = 0;
    int culledByFrustum = 0;
    int culledByLod = 0;
    int billboards = 0;
    long long triangles = 0;        // in the scene's draws
    long long shadowTriangles = 0;  // of those, drawn again into the sun's shadow map
};

class RenderService final : public EngineService {
public:
    explicit RenderService(std::unique_ptr<RenderBackend> backend);
    ~RenderService() override;

    // The service of the current engine, or null.
    static RenderService* Current();

    void Add(Renderer* r);
    void Remove(Renderer* r);
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(LODGroup* g);
    void Remove(LODGroup* g);
    void Add(ColorAdjustments* c);
    void Remove(ColorAdjustments* c);
    void Add(Bloom* b);
    void Remove(Bloom* b);

    Camera* MainCamera() const;
    // RenderSettings' sun when set and enabled, else the brightest enabled directional light.
    Light* Sun() const;
    int screenWidth() const { return backendImpl->TargetWidth(); }
    int screenHeight() const { return backendImpl->TargetHeight(); }
    bool IsNull() const { return backendImpl->IsNull(); }
    // The screen size the null backend reports (layouts checked headless on a phone's screen); a real one keeps
    // its window's.
    void SetNullScreenSize(int width, int height);

    // Particle systems add a source that fills billboard batches each frame; the id removes it.
    using BillboardSource = std::function<void(std::vector<BillboardBatch>&)>;
    uint64_t AddBillboardSource(BillboardSource source);
    void RemoveBillboardSource(uint64_t id);

    // The interface (UI service) draws its overlay after the scene, within the same frame.
    void DrawUi(const UiDrawList& list);
    void SetUiFontAtlas(int width, int height, const std::vector<uint8_t>& alpha);

    // The last finished frame, RGBA8 bottom row first; false on the null backend.
    bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba);

    const RenderStats& stats() const { return lastStats; }
    // The frame as built last time (tests and tools look at what would be drawn).
    const RenderFrame& lastFrame() const { return frame; }

    void Render() override;
    void EndFrame() override;

private:
    std::unique_ptr<RenderBackend> backendImpl;
    // Many come and go (plates, debris, effects): each in constant time, drawn in the order they came.
    OrderedPointerSet<Renderer> renderers;
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    OrderedPointerSet<LODGroup> lodGroups;
    std::vector<ColorAdjustments*> colorAdjustments;
    std::vector<Bloom*> blooms;
    struct Source {
        uint64_t id;
        BillboardSource fill;
    };
    std::vector<Source> billboardSources;
    uint64_t nextSourceId = 1;
    RenderFrame frame;
    RenderStats current, lastStats;
    std::vector<std::vector<Matrix4x4>> boneScratch;
    bool frameDrawn = false;
    bool shadowsDrawn = false;  // this frame has a shadowing sun

    // The steps of one frame's description, in order.
    void BuildFrame(Camera& camera);
    void DescribeView(const Camera& camera);
    void DescribeLighting();
    void DescribePostEffects(const Camera& camera);
    void ApplyLods(const Camera& camera);
    void CollectDraws(const Camera& camera);
    void AddDraws(const Renderer& r, const Mesh& mesh, DrawItem& item);
    void SortDraws();
    void CollectBillboards();
};
