#include "structures/PlateMeshWriter.h"

#include <cmath>
#include <cstring>

#include "platform/core/Mathf.h"
#include "platform/physics/CollisionMesh.h"
#include "platform/render/Mesh.h"
#include "structures/BoxFaceVariants.h"

namespace {
// Which of the eight corners a unit-box vertex is, or -1.
int CornerOf(const Vector3& v) {
    int c = 0;
    for (int a = 0; a < 3; ++a) {
        if (v[a] == 0.5f) c |= 1 << a;
        else if (v[a] != -0.5f) return -1;
    }
    return c;
}

// Room for `count` and a quarter more, touched now, so the rebuilds after later hits take no page faults in it.
template <class T>
void KeepRoom(std::vector<T>& v, size_t count) {
    const size_t n = v.size(), want = count + count / 4 + 64;
    if (v.capacity() >= want) return;
    v.reserve(want);
    v.resize(v.capacity());
    v.resize(n);
}
}  // namespace

bool PlateMeshWriter::CanWrite(const Mesh& box) {
    PlateMeshWriter probe;
    return probe.Analyse(box);
}

bool PlateMeshWriter::Analyse(const Mesh& box) {
    layoutOf = nullptr;
    if (!box.isBox || box.subMeshCount() != 1 || !box.boneIndices.empty() || !box.colors.empty()) return false;
    if (box.vertices.size() != 24 || box.normals.size() != 24 || box.indices.size() != 36) return false;
    if (!box.uv.empty() && box.uv.size() != 24) return false;
    int count[6] = {};
    int8_t local[24];
    for (size_t v = 0; v < 24; ++v) {
        const int f = BoxFaceVariants::FaceOf(box.normals[v]), c = CornerOf(box.vertices[v]);
        if (f < 0 || c < 0 || count[f] == 4) return false;
        // The corner must lie on that face.
        if (((c >> (f / 2)) & 1) == (f & 1)) return false;
        FaceLayout& l = layout[f];
        const int k = count[f]++;
        local[v] = static_cast<int8_t>(k);
        l.corner[k] = static_cast<uint8_t>(c);
        l.u[k] = box.uv.empty() ? 0 : box.uv[v].x;
        l.v[k] = box.uv.empty() ? 0 : box.uv[v].y;
    }
    int triangles[6] = {};
    for (size_t t = 0; t < 36; t += 3) {
        const uint32_t a = box.indices[t], b = box.indices[t + 1], c = box.indices[t + 2];
        if (a >= 24 || b >= 24 || c >= 24) return false;
        const int f = BoxFaceVariants::FaceOf(box.normals[a]);
        if (BoxFaceVariants::FaceOf(box.normals[b]) != f || BoxFaceVariants::FaceOf(box.normals[c]) != f ||
            triangles[f] == 2)
            return false;
        uint8_t* out = layout[f].index + 3 * triangles[f]++;
        out[0] = static_cast<uint8_t>(local[a]);
        out[1] = static_cast<uint8_t>(local[b]);
        out[2] = static_cast<uint8_t>(local[c]);
    }
    layoutOf = &box;
    layoutVersion = box.version();
    return true;
}

void PlateMeshWriter::Place(const PlatePose& p, Placed& out) {
    const Quaternion q = Quaternion::Normalize(p.rotation);
    const Vector3 axes[3] = {q * Vector3::right, q * Vector3::up, q * Vector3::forward};
    const Vector3 c0 = axes[0] * p.scale.x, c1 = axes[1] * p.scale.y, c2 = axes[2] * p.scale.z;
    for (int c = 0; c < 8; ++c)
        out.corners[c] = p.position + c0 * ((c & 1) ? 0.5f : -0.5f) + c1 * ((c & 2) ? 0.5f : -0.5f) +
                         c2 * ((c & 4) ? 0.5f : -0.5f);
    // A mirrored axis turns its faces round, as the combined box's would.
    for (int a = 0; a < 3; ++a) {
        const Vector3 n = p.scale[a] < 0 ? -axes[a] : axes[a];
        out.normals[a * 2] = n;
        out.normals[a * 2 + 1] = -n;
    }
}

void PlateMeshWriter::AddQuad(Mesh& out, uint32_t id, int face, const Placed& placed) {
    const FaceLayout& l = layout[face];
    const auto slot = static_cast<uint32_t>(owners.size());
    owners.push_back({id, static_cast<uint8_t>(face)});
    quadOf[size_t(id) * 6 + size_t(face)] = static_cast<int32_t>(slot);
    const uint32_t base = slot * 4;
    for (int k = 0; k < 4; ++k) {
        out.vertices.push_back(placed.corners[l.corner[k]]);
        out.normals.push_back(placed.normals[face]);
        out.uv.emplace_back(l.u[k], l.v[k]);
    }
    for (uint8_t i : l.index) out.indices.push_back(base + i);
    out.NoteChanged(base, base + 4, size_t(slot) * 6, size_t(slot) * 6 + 6);
}

void PlateMeshWriter::RemoveQuad(Mesh& out, uint32_t id, int face) {
    int32_t& at = quadOf[size_t(id) * 6 + size_t(face)];
    const auto slot = static_cast<size_t>(at);
    at = kNoQuad;
    const size_t last = owners.size() - 1;
    // The last quad moves into the hole: order means nothing to a draw of one material.
    if (slot != last) {
        const Owner moved = owners[last];
        owners[slot] = moved;
        quadOf[size_t(moved.id) * 6 + moved.face] = static_cast<int32_t>(slot);
        std::memcpy(&out.vertices[slot * 4], &out.vertices[last * 4], 4 * sizeof(Vector3));
        std::memcpy(&out.normals[slot * 4], &out.normals[last * 4], 4 * sizeof(Vector3));
        std::memcpy(&out.uv[slot * 4], &out.uv[last * 4], 4 * sizeof(Vector2));
        const uint8_t* pattern = layout[moved.face].index;
        for (int k = 0; k < 6; ++k) out.indices[slot * 6 + size_t(k)] = static_cast<uint32_t>(slot * 4) + pattern[k];
        out.NoteChanged(slot * 4, slot * 4 + 4, slot * 6, slot * 6 + 6);
    }
    owners.pop_back();
    out.vertices.resize(last * 4);
    out.normals.resize(last * 4);
    out.uv.resize(last * 4);
    out.indices.resize(last * 6);
}

void PlateMeshWriter::Forget() {
    quadOf.clear();
    drawn.clear();
    owners.clear();
    wrote = nullptr;
}

bool PlateMeshWriter::Write(const Mesh& box, const std::vector<PlatePose>& plates, const std::vector<uint8_t>& masks,
                            const std::vector<uint32_t>& ids, const std::vector<uint32_t>& removed,
                            uint64_t generation, Mesh& out, CollisionMesh& parts) {
    if ((layoutOf != &box || layoutVersion != box.version()) && !Analyse(box)) {
        Forget();
        return false;
    }
    const size_t n = plates.size();
    if (masks.size() != n || ids.size() != n || n * 24 > Mesh::kMaxVertices) {
        Forget();
        return false;
    }
    // Anything else that touched the mesh, or ids that started again, void what was written.
    const bool fresh = wrote != &out || out.version() != wroteVersion || generation != wroteGeneration + 1 ||
                       out.vertices.size() != owners.size() * 4 || out.normals.size() != owners.size() * 4 ||
                       out.uv.size() != owners.size() * 4 || out.indices.size() != owners.size() * 6;
    if (fresh) {
        Forget();
        out.vertices.clear();
        out.normals.clear();
        out.uv.clear();
        out.indices.clear();
    }
    out.colors.clear();
    out.boneIndices.clear();

    uint32_t maxId = 0;
    for (uint32_t id : ids) maxId = std::max(maxId, id);
    if (drawn.size() <= maxId) {
        const size_t size = size_t(maxId) + 1 + (size_t(maxId) + 1) / 4;
        drawn.resize(size, 0);
        quadOf.resize(size * 6, kNoQuad);
    }
    // Plates gone since the last call take their faces with them; their ids may name new plates now.
    if (!fresh)
        for (uint32_t id : removed) {
            if (id >= drawn.size()) continue;
            for (int f = 0; f < 6; ++f)
                if (drawn[id] & (1u << f)) RemoveQuad(out, id, f);
            drawn[id] = 0;
        }
    // New plates bring up to six quads each, and a hit can multiply a small structure's quads: one allocation for
    // them all instead of a doubling or two while they are written.
    if (!fresh && n + removed.size() > wroteCount) {
        const size_t quads = owners.size() + 6 * (n + removed.size() - wroteCount);
        // By half as much again at least, so that hit after hit on a growing structure does not move it every time.
        auto room = [](auto& v, size_t count) {
            if (v.capacity() < count) v.reserve(std::max(count, v.capacity() + v.capacity() / 2));
        };
        room(out.vertices, quads * 4);
        room(out.normals, quads * 4);
        room(out.uv, quads * 4);
        room(out.indices, quads * 6);
        room(owners, quads);
    }
    Placed placed;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t id = ids[i];
        const uint8_t want = static_cast<uint8_t>(~masks[i] & 63u), have = drawn[id];
        if (want == have) continue;
        for (int f = 0; f < 6; ++f)
            if ((have & ~want) & (1u << f)) RemoveQuad(out, id, f);
        if (want & ~have) {
            Place(plates[i], placed);
            for (int f = 0; f < 6; ++f)
                if ((want & ~have) & (1u << f)) AddQuad(out, id, f, placed);
        }
        drawn[id] = want;
    }

    // One box part per plate, for the collider, and the bounds of all of them.
    out.boxParts.clear();
    parts.vertices.clear();
    parts.indices.clear();
    // Grown only when full: most hits leave fewer plates, and one that adds some fits in the room kept.
    if (parts.boxParts.capacity() < n) KeepRoom(parts.boxParts, n);
    parts.boxParts.resize(n);
    Vector3 lo(Mathf::Infinity, Mathf::Infinity, Mathf::Infinity), hi = -lo;
    Quaternion lastRotation, unit;
    Vector3 lastScale, extent;
    bool haveLast = false, any = false;
    for (size_t i = 0; i < n; ++i) {
        const PlatePose& p = plates[i];
        // The plates of a structure repeat a few sizes and one turn: work those out once while they repeat.
        if (!haveLast || std::memcmp(&p.rotation, &lastRotation, sizeof lastRotation) != 0 ||
            std::memcmp(&p.scale, &lastScale, sizeof lastScale) != 0) {
            lastRotation = p.rotation;
            lastScale = p.scale;
            unit = Quaternion::Normalize(p.rotation);
            const Vector3 ax = unit * Vector3(p.scale.x * 0.5f, 0, 0), ay = unit * Vector3(0, p.scale.y * 0.5f, 0),
                          az = unit * Vector3(0, 0, p.scale.z * 0.5f);
            extent = Vector3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                             std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                             std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
            haveLast = true;
        }
        BoxPart& part = parts.boxParts[i];
        part.center = p.position;
        part.halfExtents = Vector3(std::fabs(p.scale.x), std::fabs(p.scale.y), std::fabs(p.scale.z)) * 0.5f;
        part.rotation = unit;
        if (!IsFinite(p.position) || !IsFinite(extent)) continue;  // never drawn right; must not spoil the bounds
        lo = Vector3::Min(lo, p.position - extent);
        hi = Vector3::Max(hi, p.position + extent);
        any = true;
    }
    out.subMeshes = {{0, static_cast<uint32_t>(out.indices.size())}};
    out.isBox = false;
    Bounds bounds;
    if (any) bounds.SetMinMax(lo, hi);
    out.SetBounds(bounds);
    parts.SetBounds(bounds);
    if (fresh) {
        KeepRoom(out.vertices, out.vertices.size());
        KeepRoom(out.normals, out.normals.size());
        KeepRoom(out.uv, out.uv.size());
        KeepRoom(out.indices, out.indices.size());
        KeepRoom(owners, owners.size());
    }
    out.MarkNotedChanged();  // every quad written or moved was named
    wrote = &out;
    wroteVersion = out.version();
    wroteGeneration = generation;
    wroteCount = n;
    return true;
}
