#include "platform/render/StaticMeshBatch.h"

#include <cstdint>
#include <string>

#include "platform/anim/Animator.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/LODGroup.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/scene/Engine.h"

static const auto reg = ComponentType<StaticMeshBatch>("StaticMeshBatch");

namespace {

// A child that moves, hides or batches on its own is left to itself, with everything below it.
bool OwnsItsSubtree(const SceneObject* o) {
    return o->GetComponent<StaticMeshBatch>() || o->GetComponent<Rigidbody>() || o->GetComponent<Animator>() ||
           o->GetComponent<SkinnedMeshRenderer>() || o->GetComponent<LODGroup>();
}

void Collect(SceneObject* o, bool isRoot, std::vector<MeshRenderer*>& parts) {
    if (!o->activeInHierarchy()) return;
    if (!isRoot && OwnsItsSubtree(o)) return;
    auto* f = o->GetComponent<MeshFilter>();
    for (auto* r : o->GetComponents<MeshRenderer>())
        if (r->enabled() && f && f->sharedMesh && !f->sharedMesh->indices.empty()) parts.push_back(r);
    for (Transform* c : o->transform()->Children())
        if (c) Collect(c->gameObject(), false, parts);
}

// One sub-mesh with only the vertices it uses: a combine copies every vertex of its source, and the unused
// ones would widen the batch's bounds.
std::shared_ptr<Mesh> ExtractSubMesh(const Mesh& src, int index) {
    auto out = std::make_shared<Mesh>();
    out->name = src.name;
    const SubMesh sm = src.GetSubMesh(index);
    std::vector<uint32_t> remap(src.vertices.size(), UINT32_MAX);
    const bool normals = src.normals.size() == src.vertices.size(), uvs = src.uv.size() == src.vertices.size();
    for (uint32_t k = sm.indexStart; k < sm.indexStart + sm.indexCount; ++k) {
        uint32_t v = src.indices[k];
        if (remap[v] == UINT32_MAX) {
            remap[v] = static_cast<uint32_t>(out->vertices.size());
            out->vertices.push_back(src.vertices[v]);
            if (normals) out->normals.push_back(src.normals[v]);
            if (uvs) out->uv.push_back(src.uv[v]);
        }
        out->indices.push_back(remap[v]);
    }
    out->RecalculateBounds();
    out->MarkChanged();
    return out;
}

bool Shown(const Ref<MeshRenderer>& part) { return part && part->gameObject()->activeInHierarchy(); }

}  // namespace

std::vector<Ref<MeshRenderer>> StaticMeshBatch::BatchRenderers() const {
    std::vector<Ref<MeshRenderer>> out;
    for (const Group& g : groups) out.push_back(g.renderer);
    return out;
}

void StaticMeshBatch::Start() { Build(); }

void StaticMeshBatch::LateUpdate() {
    for (Group& g : groups) {
        bool changed = false;
        for (Source& s : g.sources)
            if (Shown(s.part) != s.shown) {
                s.shown = !s.shown;
                changed = true;
            }
        if (changed) Combine(g);
    }
}

bool StaticMeshBatch::Combine(Group& g) {
    const Matrix4x4 toLocal = transform()->worldToLocalMatrix();
    std::vector<CombineInstance> instances;
    for (const Source& s : g.sources)
        if (s.shown && s.part) instances.push_back({s.mesh, toLocal * s.part->transform()->localToWorldMatrix(), -1});
    if (instances.empty()) {
        g.mesh->Clear();
        g.mesh->MarkChanged();
        return true;
    }
    std::string error;
    if (g.mesh->CombineMeshes(instances, true, true, error)) return true;
    Log::Warning("StaticMeshBatch: parts left unmerged: " + error, gameObject());
    return false;
}

void StaticMeshBatch::Build() {
    if (built) return;
    built = true;
    Engine* engine = Engine::current();
    if (!engine) return;
    std::vector<MeshRenderer*> parts;
    Collect(gameObject(), true, parts);

    std::vector<MeshRenderer*> merged;
    for (MeshRenderer* r : parts) {
        const std::shared_ptr<Mesh>& mesh = r->GetComponent<MeshFilter>()->sharedMesh;
        if (!mesh->IsValid()) continue;  // the part's own renderer reports it
        for (int s = 0; s < mesh->subMeshCount(); ++s) {
            std::shared_ptr<Material> mat = r->MaterialFor(s);
            Group* g = nullptr;
            for (auto& x : groups)
                if (x.material == mat && x.castShadows == r->castShadows && x.receiveShadows == r->receiveShadows &&
                    x.layer == r->gameObject()->layer)
                    g = &x;
            if (!g) {
                groups.push_back({mat, r->castShadows, r->receiveShadows, r->gameObject()->layer, {}, nullptr, nullptr});
                g = &groups.back();
            }
            g->sources.push_back({r, mesh->subMeshCount() == 1 ? mesh : ExtractSubMesh(*mesh, s), true});
        }
        merged.push_back(r);
    }

    for (Group& g : groups) {
        g.mesh = std::make_shared<Mesh>();
        g.mesh->name = gameObject()->name + " (batch)";
        if (!Combine(g)) {
            // Leave every part drawing on its own rather than drawing some of them twice.
            groups.clear();
            return;
        }
    }
    for (Group& g : groups) {
        SceneObject* o = engine->CreateObject(gameObject()->name + " batch", transform());
        o->layer = g.layer;
        o->transform()->SetLocalPositionAndRotation(Vector3::zero, Quaternion::identity);
        o->transform()->SetLocalScale(Vector3::one);
        o->AddComponent<MeshFilter>()->SetMesh(g.mesh);
        auto* r = o->AddComponent<MeshRenderer>();
        r->sharedMaterials = {g.material};
        r->castShadows = g.castShadows;
        r->receiveShadows = g.receiveShadows;
        g.renderer = r;
    }
    for (MeshRenderer* r : merged) r->SetEnabled(false);
    mergedParts = static_cast<int>(merged.size());
}
