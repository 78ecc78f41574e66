/*
 * Gathers the mesh parts below an object, sorts their sub-meshes into groups by look, shadow flags
 * and layer, and combines each group into one mesh in this object's space. Build runs once in a
 * fixed order: collect, group, tint, combine, create the drawing children, and last disable the
 * parts' renderers, so a failed combine leaves the parts drawing as before. Afterwards LateUpdate
 * compares each source's stored visibility with the present one and recombines the groups where it
 * changed.
 */
#include "platform/render/StaticMeshBatch.h"

#include <algorithm>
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

// Walks the tree depth first. An inactive object ends its branch, while a disabled renderer or a
// missing filter leaves out just that object's own drawing and its children are still visited.
void Collect(SceneObject* o, bool isRoot, std::vector<MeshRenderer*>& parts) {
    if (!o->activeInHierarchy()) return;
    // The root is exempt because it carries a StaticMeshBatch itself and would otherwise exclude
    // the whole tree.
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
    // Maps old vertex indices to new ones, with UINT32_MAX for a vertex not copied yet. Indices 7,
    // 9, 7 copy two vertices and come out as 0, 1, 0, so shared vertices stay shared.
    std::vector<uint32_t> remap(src.vertices.size(), UINT32_MAX);
    // An attribute is carried over just when it has one entry per vertex, since it is read with
    // the vertex index below.
    const bool normals = src.normals.size() == src.vertices.size(), uvs = src.uv.size() == src.vertices.size();
    const bool colors = src.colors.size() == src.vertices.size();
    for (uint32_t k = sm.indexStart; k < sm.indexStart + sm.indexCount; ++k) {
        uint32_t v = src.indices[k];
        if (remap[v] == UINT32_MAX) {
            remap[v] = static_cast<uint32_t>(out->vertices.size());
            out->vertices.push_back(src.vertices[v]);
            if (normals) out->normals.push_back(src.normals[v]);
            if (uvs) out->uv.push_back(src.uv[v]);
            if (colors) out->colors.push_back(src.colors[v]);
        }
        out->indices.push_back(remap[v]);
    }
    out->RecalculateBounds();
    out->MarkChanged();
    return out;
}

// Looks at the object's activity and not at the renderer's enabled flag, because Build itself
// disables the renderers of merged parts.
bool Shown(const Ref<MeshRenderer>& part) { return part && part->gameObject()->activeInHierarchy(); }

// Drawn alike but for the colour, which vertex colours can carry.
bool SameLookButColor(const Material* a, const Material* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // A further material property that affects drawing has to be compared here too, or parts that
    // differ in it would be drawn with the first part's value.
    return a->mainTexture == b->mainTexture && a->textureScale == b->textureScale &&
           a->textureOffset == b->textureOffset && a->renderMode == b->renderMode &&
           a->alphaCutoff == b->alphaCutoff && a->lit == b->lit && a->emission == b->emission &&
           a->renderQueue == b->renderQueue;
}

// The source with its material's colour multiplied into its vertex colours.
std::shared_ptr<Mesh> Tinted(const Mesh& src, const Color& tint) {
    // Works on a copy because the source mesh can be shared with other renderers. A red of 0.5
    // under a tint of 0.4 becomes 0.2; a mesh without vertex colours takes the tint itself.
    auto out = std::make_shared<Mesh>();
    out->name = src.name;
    out->vertices = src.vertices;
    out->normals = src.normals;
    out->uv = src.uv;
    out->indices = src.indices;
    out->subMeshes = src.subMeshes;
    out->isBox = src.isBox;
    out->boxParts = src.boxParts;
    if (src.colors.empty()) out->colors.assign(src.vertices.size(), tint);
    else
        for (const Color& c : src.colors) out->colors.push_back(c * tint);
    out->RecalculateBounds();
    out->MarkChanged();
    return out;
}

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
        // The group is rebuilt after all its sources are checked, so ten parts hidden in one frame
        // cost one rebuild.
        for (Source& s : g.sources)
            if (Shown(s.part) != s.shown) {
                s.shown = !s.shown;
                changed = true;
            }
        if (changed) Combine(g);
    }
}

// Refills the group's existing mesh object, so the MeshFilter that Build gave it to needs no
// update.
bool StaticMeshBatch::Combine(Group& g) {
    // Part vertices go to world space and from there into this object's space. With no rotation or
    // scale, a part at world x 12 under a batch object at x 10 lands at x 2, and the child that
    // draws the batch adds the 10 back.
    const Matrix4x4 toLocal = transform()->worldToLocalMatrix();
    std::vector<CombineInstance> instances;
    for (const Source& s : g.sources)
        if (s.shown && s.part) instances.push_back({s.mesh, toLocal * s.part->transform()->localToWorldMatrix(), -1});
    // Having every part hidden is no failure: the mesh is emptied and the group stays ready to be
    // filled again.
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
    // Set before the early returns, so a build that found no engine or could not combine is not
    // tried again.
    built = true;
    Engine* engine = Engine::current();
    if (!engine) return;
    std::vector<MeshRenderer*> parts;
    Collect(gameObject(), true, parts);

    std::vector<MeshRenderer*> merged;
    for (MeshRenderer* r : parts) {
        const std::shared_ptr<Mesh>& mesh = r->GetComponent<MeshFilter>()->sharedMesh;
        if (!mesh->IsValid()) continue;  // the part's own renderer reports it
        // A part with several sub-meshes can feed several groups, yet it enters merged once.
        for (int s = 0; s < mesh->subMeshCount(); ++s) {
            std::shared_ptr<Material> mat = r->MaterialFor(s);
            Group* g = nullptr;
            for (auto& x : groups)
                if (SameLookButColor(x.material.get(), mat.get()) && x.castShadows == r->castShadows &&
                    x.receiveShadows == r->receiveShadows && x.layer == r->gameObject()->layer)
                    g = &x;
            if (!g) {
                // The push_back can move the groups in memory, so g is looked up afresh for each
                // sub-mesh and not kept.
                groups.push_back({mat, r->castShadows, r->receiveShadows, r->gameObject()->layer, {}, nullptr, nullptr});
                g = &groups.back();
            }
            g->sources.push_back({r, mesh->subMeshCount() == 1 ? mesh : ExtractSubMesh(*mesh, s), mat, true});
        }
        merged.push_back(r);
    }

    // A group of one material draws with it as before; mixed colours go into the vertices.
    for (Group& g : groups) {
        bool mixed = false;
        // Compares material objects, not colours, so two separate materials of equal colour also
        // take the tinted path.
        for (const Source& s : g.sources) mixed = mixed || s.material != g.material;
        if (!mixed) continue;
        // Keyed by mesh and material: twenty parts sharing one mesh in two materials need two
        // tinted copies, not twenty.
        std::vector<std::pair<std::pair<const Mesh*, const Material*>, std::shared_ptr<Mesh>>> tinted;
        for (Source& s : g.sources) {
            const std::pair<const Mesh*, const Material*> key{s.mesh.get(), s.material.get()};
            auto it = std::find_if(tinted.begin(), tinted.end(), [&](const auto& e) { return e.first == key; });
            if (it == tinted.end()) {
                tinted.push_back({key, Tinted(*s.mesh, s.material ? s.material->color : Color::white)});
                it = tinted.end() - 1;
            }
            s.mesh = it->second;
        }
        // Cloned so that other users of the material keep their colour. It is made white because
        // the colours already sit in the vertices and would otherwise count twice.
        std::shared_ptr<Material> white = g.material ? g.material->Clone() : std::make_shared<Material>();
        white->name = (g.material ? g.material->name : std::string("Default")) + " (vertex colours)";
        white->color = Color::white;
        g.material = white;
    }

    // All groups are combined before a child is created or a renderer disabled, so clearing the
    // groups is enough to back out.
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
        // The combined vertices are already in this object's space, so the child must add no
        // offset, turn or scale of its own.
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
