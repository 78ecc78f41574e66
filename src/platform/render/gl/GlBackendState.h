// The GL backend's shared state: programs, GPU copies of meshes and textures, off-screen targets and the steps of
// a frame. Only the backend's own files include this.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Matrix4x4.h"
#include "platform/render/MeshChanges.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/ShadowVolume.h"
#include "platform/render/Texture.h"
#include "platform/render/gl/GlRenderBackend.h"

class Mesh;

namespace glbackend {
constexpr int kShadowSize = ShadowVolume::kMapSize;
constexpr float kFirstPersonDepth = 0.02f;  // the nearest part of the depth range, kept for the view's own models
constexpr int kEvictAfterFrames = 120;      // GPU copies of meshes and textures unused this long are freed

// A compiled and linked program, or 0 (the error logged) when the driver refuses the sources.
GLuint Program(const char* vs, const char* fs, const char* name, const char* defines = "");

struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0, samples = 0;
};
void FreeTarget(Target& t);
// A colour target (a texture, or multisampled renderbuffers) with an optional depth buffer.
bool EnsureTarget(Target& t, int w, int h, bool depth, int samples);
}  // namespace glbackend

struct GlRenderBackend::Impl {
    using Target = glbackend::Target;

    struct Lit {
        GLuint p = 0;
        GLint model, normalMatrix, viewProj, lightViewProj, bones, uvST, color, tex, shadowMap, lit, sunDir,
            sunColor, ambient, emission, cutoff, shadows, shadowStrength, shadowTexel, fog, fogColor,
            fogParams, camPos;
    };
    struct Depth {
        GLuint p = 0;
        GLint model, lightViewProj, bones;
    };
    // By the sum of what they are built for: skinned 1, vertex colours 2, no shadow map and fog 4 (for frames
    // that have neither), cut-out 8, no texture 16.
    static constexpr int kLitVariants = 32;
    Lit litVariants[kLitVariants];
    bool leanLit = false;  // this frame uses the variants without shadow map and fog
    Depth depthVariants[2];
    const Lit* litInUse = nullptr;
    bool firstPersonDepth = false;  // the depth range is the first-person slice
    GLuint sky = 0, skyPanorama = 0, billboard = 0, extract = 0, blur = 0, composite = 0, fxaa = 0, ui = 0;
    GLuint emptyVao = 0;

    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        uint64_t version = 0;
        int64_t lastUsed = 0;
        bool colored = false;
        size_t vertexCount = 0, indexCount = 0;  // as last uploaded
        size_t vertexRoom = 0, indexRoom = 0;    // what the buffers hold
    };
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::vector<float> uploadScratch;  // interleaved vertices on their way to a buffer
    MeshChanges changeScratch;
    struct GpuTexture {
        GLuint tex = 0;
        uint64_t version = 0;
        int64_t lastUsed = 0;
        int mipLimit = -1;
    };
    std::unordered_map<const Texture*, GpuTexture> textures;
    GLuint white = 0;

    // Interface textures live in array textures, one per size, filter and wrap, a layer per texture: images of
    // one kind then draw in one call, sampled exactly as on their own. Layers fill when first drawn or changed.
    struct UiSheet {
        GLuint tex = 0;
        int width = 0, height = 0, capacity = 0;
        FilterMode filter = FilterMode::Trilinear;
        WrapMode wrap = WrapMode::Repeat;
        bool alphaOnly = false, mipsStale = false;
        struct Layer {
            const Texture* texture = nullptr;
            uint64_t version = 0;
            int64_t lastUsed = -glbackend::kEvictAfterFrames - 1;
        };
        std::vector<Layer> layers;
    };
    struct UiSlot {
        UiSheet* sheet = nullptr;
        int layer = 0;
    };
    std::vector<std::unique_ptr<UiSheet>> uiSheets;
    UiSheet fontSheet, whiteSheet;  // the font atlas (one alpha layer) and a white pixel
    GLuint uiLayerVbo = 0;

    Target scene, sceneMsaa, post, bloomA, bloomB, frame;
    GLuint shadowFbo = 0, shadowTex = 0;
    GLuint dynVao = 0, dynVbo = 0, dynIbo = 0;  // particles and interface share one streaming buffer
    int64_t frameNo = 0;
    int drawCalls = 0;
    int errorsReported = 0;
    bool haveFrame = false;

    // Where this frame's scene is drawn: the frame image itself, or with post effects an off-screen target first.
    struct FrameTargets {
        Target* scene = nullptr;
        int w = 1, h = 1;
        bool post = false, msaa = false;
    };

    // Resources (GlResources.cpp, GlPrograms.cpp, GlMeshUpload.cpp)
    bool Init();
    bool InitPrograms();
    void Release();
    GpuMesh* Upload(const Mesh& m);
    bool UploadChanges(const Mesh& m, GpuMesh& g, MeshChanges& changes);
    void UploadWhole(const Mesh& m, GpuMesh& g, bool colored);
    GLuint TextureFor(const Texture* t);
    void Evict();
    const Lit& UseLit(bool skinned, bool colored, bool cutout, bool untextured);

    // The steps of a frame (GlRenderBackend.cpp runs them in order)
    bool PrepareTargets(const RenderFrame& f, FrameTargets& out);
    Matrix4x4 ShadowPass(const RenderFrame& f);
    void ScenePass(const RenderFrame& f, const FrameTargets& targets, const Matrix4x4& viewProj,
                   const Matrix4x4& lightViewProj, bool shadowsOn);
    void PostPass(const RenderFrame& f, const FrameTargets& targets);
    void FinishFrame();

    // Scene pass (GlScenePass.cpp, GlParticles.cpp)
    void ClearScene(const RenderFrame& f, const FrameTargets& targets);
    void SetLitUniforms(const RenderFrame& f, const Matrix4x4& viewProj, const Matrix4x4& lightViewProj);
    void DrawOpaque(const RenderFrame& f, bool shadowsOn);
    void DrawTransparent(const RenderFrame& f, bool shadowsOn);
    void DrawItemLit(const DrawItem& item, const RenderFrame& f, bool shadowsOn);
    void DrawMeshRange(const DrawItem& item, GpuMesh& g);
    void Sky(const RenderFrame& f, const Matrix4x4& viewProj);
    void Billboards(const RenderFrame& f, const Matrix4x4& viewProj);

    // Post effects (GlPostPass.cpp)
    void ResolveMultisample(const FrameTargets& targets);
    GLuint Bloom(const RenderFrame& f, const FrameTargets& targets);
    const Target* Composite(const RenderFrame& f, const FrameTargets& targets, GLuint bloomTex);
    void Antialias(const FrameTargets& targets);
    void FullscreenPass(GLuint program, const Target* dst, int w, int h);

    // Interface (GlInterface.cpp)
    UiSlot UiSlotFor(const Texture* t);
    void BindUiSheet(UiSheet& sheet);
};
