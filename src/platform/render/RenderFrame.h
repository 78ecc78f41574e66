// Plain data for one frame handed from the render service to a backend: view, lights, sky, fog, draws, post effects.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Matrix4x4.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"

class Mesh;
class Material;
class Texture;

struct DrawItem {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    Matrix4x4 model;
    int subMesh = -1;                             // -1: all sub-meshes with one material
    int subMeshSpan = 1;                          // with subMesh >= 0: this many neighbouring sub-meshes in one call
    const std::vector<Matrix4x4>* bones = nullptr;  // rigid skinning: per-bone world matrices, model unused
    bool castShadows = true;
    bool receiveShadows = true;
    float viewDistance = 0;                       // for back-to-front order of transparent draws
    // Part of the view itself (held by the camera that draws it): drawn in front of the whole world, so a weapon
    // held against a wall never sinks into it.
    bool firstPerson = false;
};

// One particle as a camera-facing square.
struct Billboard {
    Vector3 position;
    float size = 1;  // metres across
    Color color = Color::white;
    float rotation = 0;  // degrees about the view axis
};

// All particles of one system: drawn in one call with one material (null: soft white squares).
struct BillboardBatch {
    const Material* material = nullptr;
    bool additive = false;
    std::vector<Billboard> particles;
};

struct RenderFrame {
    int width = 1;
    int height = 1;
    Matrix4x4 view;
    Matrix4x4 projection;
    Vector3 cameraPosition;
    float fieldOfView = 60;
    float nearClip = 0.3f;
    float farClip = 1000;
    bool clearToSky = true;
    Color clearColor;
    const Material* sky = nullptr;  // null: the default gradient

    Color ambient;
    bool hasSun = false;
    Vector3 sunDirection{0, -1, 0};  // the way the light travels
    Color sunColor = Color::white;   // colour times intensity
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1;
    // The sun's shadow map: what it covers (see ShadowVolume). Draws outside it have castShadows cleared.
    Matrix4x4 shadowViewProjection;

    bool fog = false;
    Color fogColor;
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;
    float fogStart = 0;
    float fogEnd = 300;

    std::vector<DrawItem> opaque;       // front to back
    std::vector<DrawItem> transparent;  // back to front
    std::vector<BillboardBatch> billboards;

    bool colorAdjust = false;
    float saturation = 0;  // -100..100
    float contrast = 0;
    float postExposure = 0;
    Color colorFilter = Color::white;
    bool bloom = false;
    float bloomIntensity = 1;
    float bloomThreshold = 0.8f;
    AntiAliasing antialiasing = AntiAliasing::None;
};

// Interface overlay for one frame, in pixels from the top left (as Dear ImGui lays it out).
struct UiVertex {
    Vector2 position;
    Vector2 uv;
    uint32_t color = 0xffffffffu;  // RGBA8, red in the low byte
};

struct UiDrawCommand {
    const Texture* texture = nullptr;  // null: the font atlas handed over with SetUiFontAtlas
    float clipMinX = 0, clipMinY = 0, clipMaxX = 0, clipMaxY = 0;
    uint32_t indexOffset = 0;
    uint32_t indexCount = 0;  // indices are absolute into the vertex list
};

// Each vertex belongs to one command: the backend may regroup commands that share a texture sheet.
struct UiDrawList {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;
};
