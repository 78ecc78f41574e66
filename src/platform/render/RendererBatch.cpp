/*
 * Bakes the members' meshes into one world-space mesh in which sub-mesh k belongs to members[k].
 * SetMembers claims the renderers through batchedIn and batchSlot, picks the look and calls
 * Rebuild, which lays out room for each member and fills it through Write. While drawing, Covers
 * and DrawsSubMesh ask StateOf whether a copy still matches its member. Refresh rewrites only the
 * members whose mesh changed, and falls back to Rebuild when Write refuses.
 */
#include "platform/render/RendererBatch.h"

#include <algorithm>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/scene/Transform.h"

namespace {
// Room beyond a member's present size, so that the next few edits of it (holes add faces) are written in place.
uint32_t WithRoom(size_t n, size_t minimum) { return static_cast<uint32_t>(n + n / 2 + minimum); }

// Exact, without tolerance: even the slightest move makes a member lost.
bool SameMatrix(const Matrix4x4& a, const Matrix4x4& b) { return std::equal(a.m, a.m + 16, b.m); }
}  // namespace

RendererBatch::~RendererBatch() { Release(); }

void RendererBatch::OnKilled() {
    Release();
    Renderer::OnKilled();
}

// Only claims held by this batch are undone; a member that belongs to another batch keeps its
// link. The member list itself stays, but its entries then count as lost.
void RendererBatch::Release() {
    for (Member& m : members)
        if (Renderer* r = m.renderer.get(); r && r->batchedIn == this) {
            r->batchedIn = nullptr;
            r->batchSlot = -1;
        }
}

std::vector<Ref<Renderer>> RendererBatch::Members() const {
    std::vector<Ref<Renderer>> out;
    out.reserve(members.size());
    for (const Member& m : members) out.push_back(m.renderer);
    return out;
}

void RendererBatch::SetMembers(const std::vector<Renderer*>& list) {
    Release();
    members.clear();
    // Emptied so that the look is chosen anew from the new list. If no member qualifies it stays
    // empty, and Copyable then refuses them all.
    sharedMaterials.clear();
    for (Renderer* r : list) {
        if (!r || r == this) continue;
        Member m;
        m.renderer = r;
        if (!r->batchedIn) {
            r->batchedIn = this;
            // The index this member is about to get; skipped entries take no slot.
            r->batchSlot = static_cast<int>(members.size());
            // The first member that can be drawn by a batch gives the look.
            if (sharedMaterials.empty() && r->MaterialFor(0) && r->isActiveAndEnabled() &&
                !dynamic_cast<SkinnedMeshRenderer*>(r)) {
                sharedMaterials = {r->MaterialFor(0)};
                castShadows = r->castShadows;
                receiveShadows = r->receiveShadows;
            }
        }
        members.push_back(m);
    }
    Rebuild();
}

bool RendererBatch::Copyable(const Renderer& r, const Mesh* drawn) const {
    if (r.batchedIn != this || !r.isActiveAndEnabled() || !drawn || sharedMaterials.empty()) return false;
    if (dynamic_cast<const SkinnedMeshRenderer*>(&r)) return false;
    if (r.MaterialFor(0) != sharedMaterials[0] || r.castShadows != castShadows || r.receiveShadows != receiveShadows)
        return false;
    // Write reads one normal per vertex and fills a single sub-mesh per member, and the batch's
    // mesh has no place for colours or bones.
    if (drawn->subMeshCount() != 1 || drawn->normals.size() != drawn->vertices.size() || !drawn->colors.empty() ||
        !drawn->boneIndices.empty())
        return false;
    // Last, because it passes over every index.
    return drawn->IsValid();
}

// Lost is tested before MeshChanged, so a member that both moved and changed its mesh is not
// refreshed. Current only says that nothing changed since the last Write: a member that could not
// be copied is Current too, so callers must also look at `copied`.
RendererBatch::State RendererBatch::StateOf(const Member& m) const {
    const Renderer* r = m.renderer.get();
    if (!r || r->batchedIn != this || !r->isActiveAndEnabled()) return State::Lost;
    // Asked several times a frame for every member: no shared pointer copies.
    if (sharedMaterials.empty() || r->sharedMaterials.empty() || r->sharedMaterials[0] != sharedMaterials[0] ||
        r->castShadows != castShadows || r->receiveShadows != receiveShadows)
        return State::Lost;
    if (const Transform* t = r->transform(); t->worldVersion() != m.worldVersion) {
        if (!SameMatrix(t->localToWorldMatrix(), m.model)) return State::Lost;
        // Taking up the new version spares the matrix comparison until the pose is set again.
        m.worldVersion = t->worldVersion();
    }
    const Mesh* drawn = r->DrawnMesh();
    if (drawn != m.mesh || (drawn && drawn->version() != m.meshVersion)) return State::MeshChanged;
    return State::Current;
}

// The enabled test is for the batch itself: when it is switched off, its members go back to
// drawing themselves.
bool RendererBatch::Covers(const Renderer& member) const {
    if (member.batchedIn != this || member.batchSlot < 0 || static_cast<size_t>(member.batchSlot) >= members.size())
        return false;
    const Member& m = members[static_cast<size_t>(member.batchSlot)];
    // Only the member itself, never an object copied from it with its fields.
    return m.copied && m.renderer.get() == &member && !member.lodCulled && isActiveAndEnabled() && StateOf(m) == State::Current;
}

// Decides by Covers, the same test that tells whether the member draws itself, so the two sides
// agree within a frame.
bool RendererBatch::DrawsSubMesh(int subMesh) const {
    if (subMesh < 0 || static_cast<size_t>(subMesh) >= members.size()) return false;
    const Member& m = members[static_cast<size_t>(subMesh)];
    return m.copied && m.renderer && Covers(*m.renderer);
}

bool RendererBatch::HasLostMembers() const {
    return std::any_of(members.begin(), members.end(), [&](const Member& m) { return StateOf(m) == State::Lost; });
}

bool RendererBatch::Write(size_t slot) {
    Member& m = members[slot];
    Renderer* r = m.renderer.get();
    const Mesh* src = r ? r->DrawnMesh() : nullptr;
    const bool copyable = r && Copyable(*r, src);
    const SubMesh part = copyable ? src->GetSubMesh(0) : SubMesh{};
    if (copyable && src->vertices.size() > m.vertexRoom) {
        // Outgrown: it moves to new room at the end, and its old room lies unused until the next rebuild (due
        // once unused room outweighs used).
        unusedVertices += m.vertexRoom;
        // With 400 vertices in the mesh and 150 unused, leaving a room of 60 makes 210, more than
        // half, so the caller has to rebuild. Nothing but the unused count has changed by then,
        // and Rebuild sets that to zero.
        if (unusedVertices > mesh->vertices.size() / 2) return false;
        m.vertexStart = static_cast<uint32_t>(mesh->vertices.size());
        // 100 vertices get room for 100 + 50 + 16 = 166.
        m.vertexRoom = WithRoom(src->vertices.size(), 16);
        const size_t n = mesh->vertices.size() + m.vertexRoom;
        mesh->vertices.resize(n);
        mesh->normals.resize(n);
        mesh->uv.resize(n);
    }
    // Recorded even when it cannot be copied, so that it is not tried again until it changes.
    m.copied = copyable;
    m.mesh = src;
    m.meshVersion = src ? src->version() : 0;
    if (r) {
        m.worldVersion = r->transform()->worldVersion();
        // The pose the copy is made with; StateOf compares later poses with it.
        m.model = r->transform()->localToWorldMatrix();
    }
    Mesh& dst = *mesh;
    const uint32_t v0 = m.vertexStart, i0 = m.indexStart;
    const uint32_t vertices = copyable ? static_cast<uint32_t>(src->vertices.size()) : 0;
    const uint32_t indices = copyable ? part.indexCount : 0;
    // Indices are kept tight (no empty triangles to draw): a member whose count changed moves the ones after it.
    const uint32_t before = m.indexCount;
    if (indices != before) {
        const auto at = dst.indices.begin() + i0;
        // The new places hold v0 only until the copy loop below overwrites them.
        if (indices > before) dst.indices.insert(at + before, indices - before, v0);
        else dst.indices.erase(at + indices, at + before);
        m.indexCount = indices;
        // When the count shrinks, the unsigned difference wraps, and the addition wraps it back:
        // going from 36 to 30 indices moves a following start of 36 to 30.
        for (size_t k = slot + 1; k < members.size(); ++k) members[k].indexStart += indices - before;
        for (size_t k = slot; k < members.size(); ++k) dst.subMeshes[k] = {members[k].indexStart, members[k].indexCount};
    }
    if (copyable) {
        // As the lit shader turns normals: by the inverse transpose of the model matrix.
        const Matrix4x4 normal = m.model.inverse().transpose();
        const bool uvs = src->uv.size() == src->vertices.size();
        for (uint32_t v = 0; v < vertices; ++v) {
            dst.vertices[v0 + v] = m.model.MultiplyPoint3x4(src->vertices[v]);
            dst.normals[v0 + v] = normal.MultiplyVector(src->normals[v]);
            dst.uv[v0 + v] = uvs ? src->uv[v] : Vector2();
        }
        // Source indices count from the member's own first vertex: with v0 = 166, index 2 becomes
        // 168.
        for (uint32_t k = 0; k < indices; ++k) dst.indices[i0 + k] = v0 + src->indices[part.indexStart + k];
    }
    // Spare vertices repeat the member's first (else the batch's first), so they keep the bounds tight; no index
    // reaches them.
    const Vector3 rest = vertices > 0 ? dst.vertices[v0] : dst.vertices.empty() ? Vector3() : dst.vertices[0];
    for (uint32_t v = vertices; v < m.vertexRoom; ++v) {
        dst.vertices[v0 + v] = rest;
        dst.normals[v0 + v] = Vector3::up;
        dst.uv[v0 + v] = Vector2();
    }
    // A changed count has shifted every later index, so the range then runs to the end of the
    // list; otherwise it covers this member's indices alone.
    dst.NoteChanged(v0, v0 + m.vertexRoom, i0, indices != before ? dst.indices.size() : i0 + indices);
    return true;
}

// Works in two passes: the first hands out ranges, the second fills them. Two members of 24
// vertices and 36 indices each get vertex rooms of 52, starting at 0 and 52, and indices starting
// at 0 and 36.
void RendererBatch::Rebuild() {
    Mesh& dst = *mesh;
    dst.Clear();
    dst.name = "renderer batch";
    uint32_t vertexCount = 0, indexCount = 0;
    for (Member& m : members) {
        const Renderer* r = m.renderer.get();
        const Mesh* src = r ? r->DrawnMesh() : nullptr;
        const bool copyable = r && Copyable(*r, src);
        m.vertexStart = vertexCount;
        m.indexStart = indexCount;
        m.vertexRoom = copyable ? WithRoom(src->vertices.size(), 16) : 0;
        // Already the count Write will find, so during a rebuild it neither inserts nor shifts
        // indices.
        m.indexCount = copyable ? src->GetSubMesh(0).indexCount : 0;
        vertexCount += m.vertexRoom;
        indexCount += m.indexCount;
    }
    dst.vertices.resize(vertexCount);
    dst.normals.resize(vertexCount);
    dst.uv.resize(vertexCount);
    dst.indices.resize(indexCount);
    dst.subMeshes.resize(members.size());
    unusedVertices = 0;
    for (size_t k = 0; k < members.size(); ++k) {
        dst.subMeshes[k] = {members[k].indexStart, members[k].indexCount};
        members[k].copied = false;
        members[k].mesh = nullptr;
    }
    for (size_t k = 0; k < members.size(); ++k) Write(k);  // fits: the room was made for it
    dst.RecalculateBounds();
    dst.MarkChanged();
}

int RendererBatch::Refresh() {
    int copied = 0;
    bool wrote = false;
    // Lost members are passed over here, and their sub-meshes stay left out.
    for (size_t k = 0; k < members.size(); ++k) {
        if (StateOf(members[k]) != State::MeshChanged) continue;
        if (!Write(k)) {
            Rebuild();
            // The rebuild has dealt with the later slots as well, so the loop must not go on.
            return static_cast<int>(members.size());
        }
        // Kept apart from the count: a member whose new mesh cannot be copied adds nothing to it,
        // yet its emptied sub-mesh still has to be published.
        wrote = true;
        copied += members[k].copied;
    }
    if (wrote) {
        // Done once after all the writes, since the box is worked out over the whole mesh.
        mesh->RecalculateBounds();
        mesh->MarkNotedChanged();
    }
    return copied;
}
