#include "platform/render/RenderService.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/render/ParticleSystemRenderer.h"
#include "platform/fx/ParticleService.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/render/Bloom.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorAdjustments.h"
#include "platform/render/LODGroup.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/NullRenderBackend.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/RendererBatch.h"
#include "platform/render/ShadowVolume.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/gl/GlRenderBackend.h"
#include "platform/scene/Engine.h"

static const bool registered = (Engine::RegisterServiceInstaller(800, "renderer", [](Engine& e) {
                                    std::unique_ptr<RenderBackend> backend;
                                    if (!e.IsHeadless()) {
                                        std::string error;
                                        backend = GlRenderBackend::Create(e, error);
                                        if (!backend) Log::Error("Renderer: " + error + "; drawing nothing");
                                    }
                                    if (!backend) backend = std::make_unique<NullRenderBackend>();
                                    e.AddService(std::make_unique<RenderService>(std::move(backend)));
                                    // Each scene brings its own sky and fog; a scene without them gets the defaults.
                                    e.Scenes().sceneUnloaded.Add([](Scene&) { RenderSettings::Reset(); });
                                }),
                                true);

void RenderService::SetNullScreenSize(int width, int height) {
    if (auto* null = dynamic_cast<NullRenderBackend*>(backendImpl.get())) null->SetTargetSize(width, height);
}

namespace {
template <class T>
void AddUnique(std::vector<T*>& v, T* x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}
template <class T>
void RemoveOne(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}

struct Plane {
    float a, b, c, d;
};

// Planes of the clip volume -w <= x, y, z <= w, pointing inwards.
void FrustumPlanes(const Matrix4x4& vp, Plane out[6]) {
    for (int i = 0; i < 6; ++i) {
        int r = i / 2;
        float sign = i % 2 == 0 ? 1.0f : -1.0f;
        out[i] = {vp(3, 0) + sign * vp(r, 0), vp(3, 1) + sign * vp(r, 1), vp(3, 2) + sign * vp(r, 2),
                  vp(3, 3) + sign * vp(r, 3)};
    }
}

// Indices of `span` neighbouring sub-meshes from `first`, drawn as one range.
size_t DrawnIndexCount(const Mesh& mesh, int first, int span) {
    const SubMesh a = mesh.GetSubMesh(first), z = mesh.GetSubMesh(first + span - 1);
    return z.indexStart >= a.indexStart ? z.indexStart + z.indexCount - a.indexStart : a.indexCount;
}

bool BoxOutside(const Plane planes[6], const Bounds& b) {
    for (int i = 0; i < 6; ++i) {
        const Plane& p = planes[i];
        float r = b.extents.x * std::fabs(p.a) + b.extents.y * std::fabs(p.b) + b.extents.z * std::fabs(p.c);
        float s = p.a * b.center.x + p.b * b.center.y + p.c * b.center.z + p.d;
        if (s + r < 0) return true;
    }
    return false;
}
}  // namespace

RenderService::RenderService(std::unique_ptr<RenderBackend> backend) : backendImpl(std::move(backend)) {}
RenderService::~RenderService() = default;

RenderService* RenderService::Current() {
    Engine* e = Engine::current();
    return e ? e->GetService<RenderService>() : nullptr;
}

void RenderService::Add(Renderer* r) { renderers.Add(r); }
void RenderService::Remove(Renderer* r) { renderers.Remove(r); }
void RenderService::Add(Camera* c) { AddUnique(cameras, c); }
void RenderService::Remove(Camera* c) { RemoveOne(cameras, c); }
void RenderService::Add(Light* l) { AddUnique(lights, l); }
void RenderService::Remove(Light* l) { RemoveOne(lights, l); }
void RenderService::Add(LODGroup* g) { lodGroups.Add(g); }
void RenderService::Remove(LODGroup* g) { lodGroups.Remove(g); }
void RenderService::Add(ColorAdjustments* c) { AddUnique(colorAdjustments, c); }
void RenderService::Remove(ColorAdjustments* c) { RemoveOne(colorAdjustments, c); }
void RenderService::Add(Bloom* b) { AddUnique(blooms, b); }
void RenderService::Remove(Bloom* b) { RemoveOne(blooms, b); }

Camera* RenderService::MainCamera() const {
    Camera* best = nullptr;
    bool bestTagged = false;
    for (Camera* c : cameras) {
        if (!c->isActiveAndEnabled()) continue;
        bool tagged = c->CompareTag("MainCamera");
        if (!best || (tagged && !bestTagged) || (tagged == bestTagged && c->depth > best->depth)) {
            best = c;
            bestTagged = tagged;
        }
    }
    return best;
}

Light* RenderService::Sun() const {
    if (Light* s = RenderSettings::sun.get(); s && s->isActiveAndEnabled()) return s;
    Light* best = nullptr;
    for (Light* l : lights)
        if (l->isActiveAndEnabled() && l->type == LightType::Directional && (!best || l->intensity > best->intensity))
            best = l;
    return best;
}

uint64_t RenderService::AddBillboardSource(BillboardSource source) {
    uint64_t id = nextSourceId++;
    billboardSources.push_back({id, std::move(source)});
    return id;
}

void RenderService::RemoveBillboardSource(uint64_t id) {
    std::erase_if(billboardSources, [id](const Source& s) { return s.id == id; });
}

void RenderService::ApplyLods(const Camera& camera) {
    renderers.ForEach([](Renderer* r) { r->lodCulled = false; });
    const Vector3 eye = camera.transform()->position();
    const float tanHalf = std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
    lodGroups.ForEach([&](LODGroup* g) {
        if (!g->isActiveAndEnabled() || g->lods.empty()) return;
        const Transform* t = g->transform();
        Vector3 s = t->lossyScale();
        float scale = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
        float distance = (t->TransformPoint(g->localReferencePoint) - eye).magnitude();
        float height = distance * tanHalf * 2;
        float relative = height > 1e-6f ? g->size * scale / height : 1e9f;
        int level = g->LevelFor(relative);
        for (const LOD& l : g->lods)
            for (const auto& r : l.renderers)
                if (r) r->lodCulled = true;
        if (level >= 0)
            for (const auto& r : g->lods[static_cast<size_t>(level)].renderers)
                if (r) r->lodCulled = false;
    });
}

void RenderService::BuildFrame(Camera& camera) {
    frame.opaque.clear();
    frame.transparent.clear();
    frame.billboards.clear();
    DescribeView(camera);
    DescribeLighting();
    DescribePostEffects(camera);
    ApplyLods(camera);
    CollectDraws(camera);
    SortDraws();
    CollectBillboards();
}

void RenderService::DescribeView(const Camera& camera) {
    frame.width = backendImpl->TargetWidth();
    frame.height = backendImpl->TargetHeight();
    frame.view = camera.worldToCameraMatrix();
    frame.projection = camera.projectionMatrix();
    frame.cameraPosition = camera.transform()->position();
    frame.fieldOfView = camera.fieldOfView;
    frame.nearClip = camera.nearClipPlane;
    frame.farClip = camera.farClipPlane;
    frame.clearToSky = camera.clearFlags == CameraClearFlags::Skybox;
    frame.clearColor = camera.backgroundColor;
    frame.sky = RenderSettings::skybox.get();
    frame.antialiasing = camera.antialiasing;
}

void RenderService::DescribeLighting() {
    frame.ambient = RenderSettings::ambientLight;
    Light* sun = Sun();
    frame.hasSun = sun != nullptr;
    if (sun) {
        frame.sunDirection = sun->transform()->forward();
        frame.sunColor = sun->color * sun->intensity;
        frame.shadows = sun->shadows;
        frame.shadowStrength = Mathf::Clamp01(sun->shadowStrength);
    }
    shadowsDrawn = sun && frame.shadows != LightShadows::None;
    if (shadowsDrawn) {
        const Vector3 forward(frame.view(2, 0), frame.view(2, 1), frame.view(2, 2));
        frame.shadowViewProjection =
            ShadowVolume::LightViewProjection(frame.cameraPosition, forward, frame.sunDirection);
    }
    frame.fog = RenderSettings::fog;
    frame.fogColor = RenderSettings::fogColor;
    frame.fogMode = RenderSettings::fogMode;
    frame.fogDensity = RenderSettings::fogDensity;
    frame.fogStart = RenderSettings::fogStartDistance;
    frame.fogEnd = RenderSettings::fogEndDistance;
}

void RenderService::DescribePostEffects(const Camera& camera) {
    frame.colorAdjust = false;
    frame.bloom = false;
    if (!camera.postProcessing) return;
    auto firstActive = [](auto& list) -> std::remove_reference_t<decltype(list.front())> {
        for (auto* x : list)
            if (x->isActiveAndEnabled()) return x;
        return nullptr;
    };
    if (auto* ca = firstActive(colorAdjustments)) {
        frame.colorAdjust = true;
        frame.saturation = ca->effectiveSaturation();
        frame.contrast = Mathf::Clamp(ca->contrast, -100.0f, 100.0f);
        frame.postExposure = ca->postExposure;
        frame.colorFilter = ca->colorFilter;
    }
    if (auto* b = firstActive(blooms); b && b->intensity > 0) {
        frame.bloom = true;
        frame.bloomIntensity = b->intensity;
        frame.bloomThreshold = b->threshold;
    }
}

void RenderService::CollectDraws(const Camera& camera) {
    Plane planes[6], shadowPlanes[6];
    FrustumPlanes(frame.projection * frame.view, planes);
    FrustumPlanes(frame.shadowViewProjection, shadowPlanes);
    const Vector3 eye = frame.cameraPosition;
    boneScratch.clear();
    boneScratch.reserve(renderers.size());
    renderers.ForEach([&](Renderer* r) {
        r->visibleLastFrame = false;
        if (!r->isActiveAndEnabled()) return;
        // A batch draws it (or, when it changed this frame, leaves it out and it draws itself below).
        if (r->batchedIn && r->batchedIn->Covers(*r)) return;
        const Mesh* mesh = r->DrawnMesh();
        if (!r->Drawable(mesh)) return;
        auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(r);
        if (r->lodCulled) {
            ++current.culledByLod;
            return;
        }
        // Bones may carry a skinned mesh far from its object, so skinned renderers skip the frustum test.
        Bounds b = r->bounds();
        if (!skinned && BoxOutside(planes, b)) {
            ++current.culledByFrustum;
            return;
        }
        r->visibleLastFrame = true;
        ++current.renderersDrawn;
        DrawItem item;
        item.mesh = mesh;
        item.model = r->transform()->localToWorldMatrix();
        // What lies outside the shadow map's box would be clipped there anyway.
        item.castShadows = r->castShadows && shadowsDrawn && (skinned || !BoxOutside(shadowPlanes, b));
        item.receiveShadows = r->receiveShadows;
        item.viewDistance = (b.center - eye).sqrMagnitude();
        item.firstPerson = r->transform()->IsChildOf(camera.transform());
        if (skinned) {
            boneScratch.push_back(skinned->BoneMatrices());
            item.bones = &boneScratch.back();
        }
        AddDraws(*r, *mesh, item);
    });
}

void RenderService::AddDraws(const Renderer& r, const Mesh& mesh, DrawItem& item) {
    int subs = mesh.subMeshCount();
    for (int s = 0; s < subs;) {
        if (!r.DrawsSubMesh(s)) {
            ++s;
            continue;
        }
        auto m = r.MaterialFor(s);
        // Neighbouring sub-meshes drawn alike whose index ranges adjoin go in one call.
        int span = 1;
        while (s + span < subs && r.MaterialFor(s + span) == m && r.DrawsSubMesh(s + span)) {
            const SubMesh before = mesh.GetSubMesh(s + span - 1), next = mesh.GetSubMesh(s + span);
            if (before.indexStart + before.indexCount != next.indexStart) break;
            ++span;
        }
        item.material = m.get();
        item.subMesh = subs == 1 ? -1 : s;
        item.subMeshSpan = span;
        const auto triangles = static_cast<long long>(
            (item.subMesh < 0 ? mesh.indices.size() : DrawnIndexCount(mesh, s, span)) / 3);
        current.triangles += triangles;
        if (m && m->transparent()) {
            frame.transparent.push_back(item);
        } else {
            frame.opaque.push_back(item);
            if (item.castShadows) current.shadowTriangles += triangles;
        }
        s += span;
    }
}

void RenderService::SortDraws() {
    std::sort(frame.opaque.begin(), frame.opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        int qa = a.material ? a.material->renderQueue : 0, qb = b.material ? b.material->renderQueue : 0;
        return qa != qb ? qa < qb : a.viewDistance < b.viewDistance;
    });
    std::sort(frame.transparent.begin(), frame.transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        int qa = a.material ? a.material->renderQueue : 0, qb = b.material ? b.material->renderQueue : 0;
        return qa != qb ? qa < qb : a.viewDistance > b.viewDistance;
    });
}

void RenderService::CollectBillboards() {
    // Particle systems: one batch (one draw call) per system with live particles.
    if (Engine* e = Engine::current())
        if (auto* ps = e->GetService<ParticleService>())
            for (ParticleSystem* sys : ps->Systems()) {
                if (!sys || !sys->isActiveAndEnabled() || sys->Particles().empty()) continue;
                BillboardBatch batch;
                Color tint = Color::white;
                if (auto* r = sys->GetComponent<ParticleSystemRenderer>()) {
                    batch.material = r->sharedMaterial.get();
                    batch.additive = r->additive;
                    if (r->sharedMaterial) tint = r->sharedMaterial->color;
                }
                batch.particles.reserve(sys->Particles().size());
                for (const Particle& p : sys->Particles())
                    batch.particles.push_back({p.position, p.size, p.color * tint, 0});
                frame.billboards.push_back(std::move(batch));
            }
    for (auto& s : billboardSources) s.fill(frame.billboards);
    for (auto& b : frame.billboards) current.billboards += static_cast<int>(b.particles.size());
}

void RenderService::Render() {
    current = RenderStats();
    frameDrawn = false;
    Camera* camera = MainCamera();
    if (!camera) {
        // No camera: the frame shows the scene's clear colour only.
        frame.opaque.clear();
        frame.transparent.clear();
        frame.billboards.clear();
        frame.width = backendImpl->TargetWidth();
        frame.height = backendImpl->TargetHeight();
        Engine* e = Engine::current();
        frame.clearToSky = false;
        frame.clearColor = e ? e->Scenes().GetActiveScene().clearColor : Color::black;
        frame.colorAdjust = frame.bloom = false;
        frame.antialiasing = AntiAliasing::None;
        current.drawCalls = backendImpl->DrawFrame(frame);
        frameDrawn = true;
        return;
    }
    BuildFrame(*camera);
    current.drawCalls = backendImpl->DrawFrame(frame);
    frameDrawn = true;
}

void RenderService::DrawUi(const UiDrawList& list) {
    if (!frameDrawn) return;
    int calls = backendImpl->DrawUi(list, backendImpl->TargetWidth(), backendImpl->TargetHeight());
    current.uiDrawCalls += calls;
    current.drawCalls += calls;
}

void RenderService::SetUiFontAtlas(int width, int height, const std::vector<uint8_t>& alpha) {
    backendImpl->SetUiFontAtlas(width, height, alpha);
}

bool RenderService::ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
    return backendImpl->ReadPixels(width, height, rgba);
}

void RenderService::EndFrame() {
    lastStats = current;
    if (frameDrawn) backendImpl->Present();
}

