#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"

namespace {
constexpr size_t kMaxMeshFileBytes = 64u << 20;

// Built-in primitives by path, then JSON mesh files under content/.
std::shared_ptr<Mesh> LoadMesh(const std::string& path, std::string& error) {
    std::shared_ptr<Mesh> m;
    if (path == "Primitives/Cube") m = Mesh::CreateBox();
    else if (path == "Primitives/Quad") m = Mesh::CreateQuad();
    else if (path == "Primitives/Plane") m = Mesh::CreatePlane();
    else if (path == "Primitives/Sphere") m = Mesh::CreateSphere();
    if (m) {
        m->name = path.substr(path.find('/') + 1);
        return m;
    }
    std::string file = ContentPaths::Resolve(path + ".json");
    nlohmann::json j;
    if (!SceneLoader::ReadJson(file, j, error, kMaxMeshFileBytes)) return nullptr;
    if (!j.is_object()) {
        error = file + ": not a JSON object";
        return nullptr;
    }
    m = std::make_shared<Mesh>();
    auto floats = [&](const char* key, size_t n, auto push) -> bool {
        if (!j.contains(key)) return true;
        const auto& arr = j[key];
        if (!arr.is_array()) return false;
        for (const auto& e : arr) {
            if (!e.is_array() || e.size() != n) return false;
            float f[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < n; ++i) {
                if (!e[i].is_number()) return false;
                f[i] = e[i].get<float>();
                if (!std::isfinite(f[i])) return false;
            }
            push(f);
        }
        return true;
    };
    bool ok = floats("vertices", 3, [&](float* f) { m->vertices.emplace_back(f[0], f[1], f[2]); }) &&
              floats("normals", 3, [&](float* f) { m->normals.emplace_back(f[0], f[1], f[2]); }) &&
              floats("uv", 2, [&](float* f) { m->uv.emplace_back(f[0], f[1]); }) &&
              floats("colors", 4, [&](float* f) { m->colors.push_back(Color(f[0], f[1], f[2], f[3])); });
    if (ok && j.contains("indices")) {
        if (!j["indices"].is_array()) ok = false;
        else
            for (const auto& e : j["indices"]) {
                if (!e.is_number_unsigned()) { ok = false; break; }
                m->indices.push_back(e.get<uint32_t>());
            }
    }
    if (ok && j.contains("subMeshes")) {
        if (!j["subMeshes"].is_array()) ok = false;
        else
            for (const auto& e : j["subMeshes"]) {
                if (!e.is_array() || e.size() != 2 || !e[0].is_number_unsigned() || !e[1].is_number_unsigned()) {
                    ok = false;
                    break;
                }
                m->subMeshes.push_back({e[0].get<uint32_t>(), e[1].get<uint32_t>()});
            }
    }
    if (ok && j.contains("boneIndices")) {
        // One bone per vertex (rigid skinning); the renderer holds at most a few dozen bones.
        if (!j["boneIndices"].is_array()) ok = false;
        else
            for (const auto& e : j["boneIndices"]) {
                if (!e.is_number_unsigned() || e.get<uint64_t>() > 255) { ok = false; break; }
                m->boneIndices.push_back(static_cast<uint8_t>(e.get<uint64_t>()));
            }
    }
    if (ok && j.contains("isBox") && j["isBox"].is_boolean()) m->isBox = j["isBox"].get<bool>();
    std::string why;
    if (!ok) why = "malformed vertices, normals, uv, colors, indices, subMeshes or boneIndices";
    else if (!m->IsValid(&why)) {}
    if (!why.empty()) {
        error = file + ": " + why;
        return nullptr;
    }
    if (m->normals.empty()) m->RecalculateNormals();
    m->RecalculateBounds();
    m->name = path;
    return m;
}

const bool registered = (Assets::RegisterLoader<Mesh>(LoadMesh), true);

Vector3 Column(const Matrix4x4& m, int c) { return {m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]}; }

// For a unit box whose vertices sit on its 8 corners with axis-aligned face normals, which corner and which
// face each vertex uses: combining then transforms 8 corners and 3 axes per instance instead of every vertex.
struct BoxLayout {
    bool usable = false;
    std::vector<uint8_t> corner;  // bit 0: +x, bit 1: +y, bit 2: +z
    std::vector<uint8_t> face;    // axis * 2 + (negative ? 1 : 0)
};

BoxLayout AnalyseBox(const Mesh& m) {
    BoxLayout b;
    if (!m.isBox || m.normals.size() != m.vertices.size()) return b;
    b.corner.resize(m.vertices.size());
    b.face.resize(m.vertices.size());
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vector3& v = m.vertices[i];
        const Vector3& n = m.normals[i];
        uint8_t c = 0;
        for (int a = 0; a < 3; ++a) {
            if (v[a] == 0.5f) c |= static_cast<uint8_t>(1 << a);
            else if (v[a] != -0.5f) return b;
        }
        int axis = -1;
        for (int a = 0; a < 3; ++a)
            if (n[a] == 1.0f || n[a] == -1.0f) axis = a;
        if (axis < 0 || n[(axis + 1) % 3] != 0 || n[(axis + 2) % 3] != 0) return b;
        b.corner[i] = c;
        b.face[i] = static_cast<uint8_t>(axis * 2 + (n[axis] < 0 ? 1 : 0));
    }
    b.usable = true;
    return b;
}
}  // namespace

SubMesh Mesh::GetSubMesh(int index) const {
    if (subMeshes.empty()) return index == 0 ? SubMesh{0, static_cast<uint32_t>(indices.size())} : SubMesh{};
    if (index < 0 || index >= static_cast<int>(subMeshes.size())) return {};
    return subMeshes[static_cast<size_t>(index)];
}

bool Mesh::IsValid(std::string* error) const {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (vertices.size() > kMaxVertices) return fail("too many vertices");
    if (!normals.empty() && normals.size() != vertices.size()) return fail("normals do not match the vertices");
    if (!uv.empty() && uv.size() != vertices.size()) return fail("uvs do not match the vertices");
    if (!colors.empty() && colors.size() != vertices.size()) return fail("colours do not match the vertices");
    if (!boneIndices.empty() && boneIndices.size() != vertices.size()) return fail("bone indices do not match");
    if (indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
    for (uint32_t i : indices)
        if (i >= vertices.size()) return fail("index out of range");
    for (const SubMesh& s : subMeshes)
        if (static_cast<uint64_t>(s.indexStart) + s.indexCount > indices.size()) return fail("sub-mesh out of range");
    return true;
}

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    colors.clear();
    indices.clear();
    subMeshes.clear();
    boneIndices.clear();
    boxParts.clear();
    localBounds = Bounds();
    MarkChanged();
}

void Mesh::MarkChanged() {
    changeVersion.Bump();
    edits.clear();
    noted.vertices.clear();
    noted.indices.clear();
}

void Mesh::NoteChanged(size_t vertexBegin, size_t vertexEnd, size_t indexBegin, size_t indexEnd) {
    // Counts beyond 32 bits are refused long before (kMaxVertices); clamping keeps a wrong call from wrapping.
    auto narrow = [](size_t n) { return static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)); };
    MeshChanges::Add(noted.vertices, {narrow(vertexBegin), narrow(vertexEnd)});
    MeshChanges::Add(noted.indices, {narrow(indexBegin), narrow(indexEnd)});
}

void Mesh::MarkNotedChanged() {
    noted.from = version();
    changeVersion.Bump();
    noted.to = version();
    if (!edits.empty() && edits.back().to != noted.from) edits.clear();
    if (edits.size() == kKeptEdits) edits.erase(edits.begin());
    edits.push_back(std::move(noted));
    noted = MeshChanges();
}

bool Mesh::ChangesSince(uint64_t since, MeshChanges& out) const {
    out = MeshChanges();
    out.from = out.to = since;
    if (since == version()) return true;
    auto first = std::find_if(edits.begin(), edits.end(), [&](const MeshChanges& e) { return e.from == since; });
    if (first == edits.end() || edits.back().to != version()) return false;
    for (auto e = first; e != edits.end(); ++e) out.Append(*e);
    return true;
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        localBounds = Bounds();
        return;
    }
    Vector3 lo = vertices[0], hi = vertices[0];
    for (const Vector3& v : vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    localBounds.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero);
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Clockwise front faces, as seen in a left-handed space.
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) n = n.normalized();
    MarkChanged();
}

namespace {
// What a combine will write, found while its instances are checked.
struct CombineTotals {
    size_t vertices = 0, indices = 0;
    bool allBoxes = false, anyBones = false, anyColors = false;
};

// Checks every instance before anything is written: false, with `error` naming the first bad one.
bool MeasureInstances(const Mesh& target, const std::vector<CombineInstance>& instances, CombineTotals& totals,
                      std::string& error) {
    totals.allBoxes = !instances.empty();
    const Mesh* lastValid = nullptr;  // structures combine one cube thousands of times: check each mesh once
    for (size_t i = 0; i < instances.size(); ++i) {
        const auto& inst = instances[i];
        if (!inst.mesh) {
            error = "Combine instance " + std::to_string(i) + " has no mesh";
            return false;
        }
        if (inst.mesh.get() == &target) {
            error = "Combine instance " + std::to_string(i) + " is the mesh being combined into";
            return false;
        }
        if (inst.mesh.get() != lastValid) {
            std::string why;
            if (!inst.mesh->IsValid(&why)) {
                error = "Combine instance " + std::to_string(i) + ": " + why;
                return false;
            }
            lastValid = inst.mesh.get();
        }
        if (inst.subMeshIndex >= inst.mesh->subMeshCount()) {
            error = "Combine instance " + std::to_string(i) + " names a sub-mesh it does not have";
            return false;
        }
        totals.vertices += inst.mesh->vertices.size();
        totals.indices +=
            inst.subMeshIndex < 0 ? inst.mesh->indices.size() : inst.mesh->GetSubMesh(inst.subMeshIndex).indexCount;
        totals.allBoxes = totals.allBoxes && (inst.mesh->isBox || !inst.mesh->boxParts.empty());
        totals.anyBones = totals.anyBones || !inst.mesh->boneIndices.empty();
        totals.anyColors = totals.anyColors || !inst.mesh->colors.empty();
    }
    if (totals.vertices > Mesh::kMaxVertices) {
        error = "Mesh would have " + std::to_string(totals.vertices) + " vertices, more than the " +
                std::to_string(Mesh::kMaxVertices) + " a mesh may hold";
        return false;
    }
    return true;
}

// A place in the output buffers: vertices, indices and box parts before it.
struct OutputAt {
    size_t vertex = 0, index = 0, box = 0;
};
}  // namespace

// One combine into a mesh whose instances are checked. Instances equal to those of the last combine keep what
// they wrote then: a common prefix stays in place, and later equal instances are moved down over the output of
// instances that went. Everything else is written straight into the mesh's buffers, reusing their memory
// between rebuilds; old output stays readable until the end, where the buffers are cut to the new size.
struct Mesh::CombineRun {
    Mesh& mesh;
    const std::vector<CombineInstance>& instances;
    const bool mergeSubMeshes, useMatrices;
    const CombineTotals totals;

    size_t oldCount = 0;  // records of the last combine that may be reused
    bool reuseOld = false;
    OutputAt at;            // where the next instance writes
    size_t next = 0;        // the first old instance not yet used or passed
    OutputAt nextAt;        // where its old output starts
    OutputAt keptAt;        // where the common prefix ends: nothing before it is written
    size_t scanBudget = 0;  // keeps a combine with little in common linear
    Vector3 lastUp, lastForward;
    Quaternion lastRotation;
    // Bounds are gathered while writing: a box's corners are enough, so the vertices need no second pass.
    Vector3 lo{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity}, hi = -lo;
    const Mesh* layoutOf = nullptr;
    BoxLayout layout;

    CombineRun(Mesh& target, const std::vector<CombineInstance>& from, bool merge, bool matrices,
               const CombineTotals& measured)
        : mesh(target), instances(from), mergeSubMeshes(merge), useMatrices(matrices), totals(measured) {}

    bool SameAs(const CombinedInstance& was, const CombineInstance& inst) const {
        const Matrix4x4& m = useMatrices ? inst.transform : Matrix4x4::identity;
        return was.mesh == inst.mesh.get() && was.meshVersion == inst.mesh->version() &&
               was.subMeshIndex == inst.subMeshIndex && std::memcmp(was.transform.m, m.m, sizeof m.m) == 0;
    }

    // Whether the last combine's output may be reused; returns where that output ends.
    OutputAt PlanReuse() {
        const bool canReuse = mesh.combinedVersion == mesh.version() && mesh.combinedMerge == mergeSubMeshes &&
                              mesh.combinedUseMatrices == useMatrices && mesh.combinedBoxes == totals.allBoxes &&
                              !totals.anyBones && mesh.boneIndices.empty() && !totals.anyColors && mesh.colors.empty();
        oldCount = canReuse ? mesh.combinedFrom.size() : 0;
        OutputAt old;
        for (size_t k = 0; k < oldCount; ++k) {
            old.vertex += mesh.combinedFrom[k].vertexCount;
            old.index += mesh.combinedFrom[k].indexCount;
            old.box += mesh.combinedFrom[k].boxCount;
        }
        // Buffers edited behind the mesh's back would not hold what the record says.
        reuseOld = oldCount > 0 && old.vertex <= mesh.vertices.size() && old.vertex <= mesh.normals.size() &&
                   old.vertex <= mesh.uv.size() && old.index <= mesh.indices.size() && old.box <= mesh.boxParts.size();
        scanBudget = 2 * oldCount + 64;
        return old;
    }

    void SizeBuffers(const OutputAt& old) {
        const size_t keepVerts = reuseOld ? old.vertex : 0, keepBoxes = reuseOld ? old.box : 0;
        mesh.vertices.resize(std::max(totals.vertices, keepVerts));
        mesh.normals.resize(std::max(totals.vertices, keepVerts));
        mesh.uv.resize(std::max(totals.vertices, keepVerts));
        mesh.indices.resize(totals.indices);
        mesh.subMeshes.clear();
        if (totals.anyBones) mesh.boneIndices.assign(totals.vertices, 0);
        else mesh.boneIndices.clear();
        // Meshes without colours (structures) write none, so their rebuilds cost what they did.
        if (totals.anyColors) mesh.colors.assign(totals.vertices, Color::white);
        else mesh.colors.clear();
        if (totals.allBoxes) mesh.boxParts.resize(std::max(mesh.boxParts.size(), keepBoxes));
        // Damage keeps adding instances: headroom spares moving this record on every rebuild.
        const size_t records = std::max(instances.size(), reuseOld ? oldCount : 0);
        if (mesh.combinedFrom.capacity() < records) mesh.combinedFrom.reserve(records + records / 4);
        mesh.combinedFrom.resize(records);
    }

    // The common prefix is left exactly as it is; returns the first instance after it.
    size_t KeepCommonPrefix() {
        size_t start = 0;
        while (reuseOld && start < std::min(oldCount, instances.size()) &&
               SameAs(mesh.combinedFrom[start], instances[start])) {
            const CombinedInstance& was = mesh.combinedFrom[start];
            const CombineInstance& inst = instances[start];
            if (!mergeSubMeshes) {
                int first = inst.subMeshIndex < 0 ? 0 : inst.subMeshIndex;
                int last = inst.subMeshIndex < 0 ? inst.mesh->subMeshCount() - 1 : inst.subMeshIndex;
                size_t from = at.index;
                for (int sm = first; sm <= last; ++sm) {
                    const uint32_t count = inst.mesh->GetSubMesh(sm).indexCount;
                    mesh.subMeshes.push_back({static_cast<uint32_t>(from), count});
                    from += count;
                }
            }
            at.vertex += was.vertexCount;
            at.index += was.indexCount;
            at.box += totals.allBoxes ? was.boxCount : 0;
            lo = Vector3::Min(lo, was.lo);
            hi = Vector3::Max(hi, was.hi);
            ++start;
        }
        next = start;
        nextAt = at;
        keptAt = at;
        return start;
    }

    // Finds the instance's output among the old instances ahead and moves it down to `at`; false when it is not
    // there (or no longer safe to reuse).
    bool MoveOldOutput(const CombineInstance& inst, size_t instIndex, size_t n, Vector3& ownLo, Vector3& ownHi,
                       bool& indicesKept) {
        size_t q = next;
        OutputAt qAt = nextAt;
        while (q < oldCount && scanBudget > 0 && !SameAs(mesh.combinedFrom[q], inst)) {
            qAt.vertex += mesh.combinedFrom[q].vertexCount;
            qAt.index += mesh.combinedFrom[q].indexCount;
            qAt.box += mesh.combinedFrom[q].boxCount;
            ++q;
            --scanBudget;
        }
        if (scanBudget == 0) reuseOld = false;
        // Output is only ever moved down, so an old instance's output is intact while nothing reached it.
        if (!(reuseOld && q < oldCount && instIndex <= q && at.vertex <= qAt.vertex && at.box <= qAt.box)) return false;
        const CombinedInstance was = mesh.combinedFrom[q];
        if (at.vertex != qAt.vertex) {
            std::memmove(&mesh.vertices[at.vertex], &mesh.vertices[qAt.vertex], n * sizeof(Vector3));
            std::memmove(&mesh.normals[at.vertex], &mesh.normals[qAt.vertex], n * sizeof(Vector3));
            std::memmove(&mesh.uv[at.vertex], &mesh.uv[qAt.vertex], n * sizeof(Vector2));
        }
        if (totals.allBoxes && at.box != qAt.box)
            std::memmove(&mesh.boxParts[at.box], &mesh.boxParts[qAt.box], was.boxCount * sizeof(MeshBoxPart));
        at.box += totals.allBoxes ? was.boxCount : 0;
        ownLo = was.lo;
        ownHi = was.hi;
        // Unmoved output keeps its indices too.
        indicesKept = at.vertex == qAt.vertex && at.index == qAt.index && at.index + was.indexCount <= mesh.indices.size();
        next = q + 1;
        nextAt = {qAt.vertex + was.vertexCount, qAt.index + was.indexCount, qAt.box + was.boxCount};
        return true;
    }

    void WriteVertices(const Mesh& src, const Matrix4x4& m, size_t n, Vector3& ownLo, Vector3& ownHi) {
        auto grow = [&](const Vector3& p) {
            ownLo = Vector3::Min(ownLo, p);
            ownHi = Vector3::Max(ownHi, p);
        };
        if (&src != layoutOf) {
            layout = AnalyseBox(src);
            layoutOf = &src;
        }
        const size_t first = at.vertex;
        const Vector3 c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2);
        const float det = Vector3::Dot(c0, Vector3::Cross(c1, c2));
        if (layout.usable && det != 0) {
            Vector3 corners[8];
            const Vector3 origin = m.GetPosition();
            for (int c = 0; c < 8; ++c)
                corners[c] = origin + c0 * ((c & 1) ? 0.5f : -0.5f) + c1 * ((c & 2) ? 0.5f : -0.5f) +
                             c2 * ((c & 4) ? 0.5f : -0.5f);
            for (const Vector3& c : corners) grow(c);
            // A face's normal is perpendicular to the images of the other two axes; mirrored matrices flip it.
            const float flip = det < 0 ? -1.0f : 1.0f;
            const Vector3 ax[3] = {Vector3::Cross(c1, c2).normalized() * flip, Vector3::Cross(c2, c0).normalized() * flip,
                                   Vector3::Cross(c0, c1).normalized() * flip};
            for (size_t v = 0; v < n; ++v) {
                mesh.vertices[first + v] = corners[layout.corner[v]];
                uint8_t f = layout.face[v];
                mesh.normals[first + v] = (f & 1) ? -ax[f >> 1] : ax[f >> 1];
                mesh.uv[first + v] = src.uv.empty() ? Vector2::zero : src.uv[v];
            }
        } else {
            // Normals use the inverse transpose so that non-uniform scale keeps them perpendicular.
            const Matrix4x4 nm = m.inverse().transpose();
            for (size_t v = 0; v < n; ++v) {
                mesh.vertices[first + v] = m.MultiplyPoint3x4(src.vertices[v]);
                grow(mesh.vertices[first + v]);
                mesh.normals[first + v] =
                    src.normals.empty() ? Vector3::up : nm.MultiplyVector(src.normals[v]).normalized();
                mesh.uv[first + v] = src.uv.empty() ? Vector2::zero : src.uv[v];
            }
        }
        if (totals.anyBones && !src.boneIndices.empty())
            std::copy(src.boneIndices.begin(), src.boneIndices.end(),
                      mesh.boneIndices.begin() + static_cast<std::ptrdiff_t>(first));
        if (totals.anyColors && !src.colors.empty())
            std::copy(src.colors.begin(), src.colors.end(), mesh.colors.begin() + static_cast<std::ptrdiff_t>(first));
    }

    // One box part per box instance, or the source's own parts placed by the instance's matrix.
    void WriteBoxParts(const Mesh& src, const Matrix4x4& m) {
        const size_t parts = src.isBox ? 1 : src.boxParts.size();
        if (mesh.boxParts.size() < at.box + parts) mesh.boxParts.resize(at.box + parts);
        auto addPart = [&](const Matrix4x4& pm) {
            // Columns of the part's own matrix carry its axes and scale.
            Vector3 a0 = Column(pm, 0), a1 = Column(pm, 1), a2 = Column(pm, 2);
            MeshBoxPart q;
            q.center = pm.GetPosition();
            q.halfExtents = Vector3(a0.magnitude(), a1.magnitude(), a2.magnitude()) * 0.5f;
            Vector3 up = a1.normalized(), fwd = a2.normalized();
            // The plates of one wall share their orientation: convert it once.
            if (!(up == lastUp && fwd == lastForward)) {
                lastRotation = Quaternion::LookRotation(fwd, up);
                lastUp = up;
                lastForward = fwd;
            }
            q.rotation = lastRotation;
            mesh.boxParts[at.box++] = q;
        };
        if (src.isBox) addPart(m);
        else
            for (const auto& p : src.boxParts) addPart(m * Matrix4x4::TRS(p.center, p.rotation, p.halfExtents * 2.0f));
    }

    void WriteIndices(const CombineInstance& inst, const Mesh& src, uint32_t base, bool indicesKept) {
        int first = inst.subMeshIndex < 0 ? 0 : inst.subMeshIndex;
        int last = inst.subMeshIndex < 0 ? src.subMeshCount() - 1 : inst.subMeshIndex;
        for (int sm = first; sm <= last; ++sm) {
            SubMesh part = src.GetSubMesh(sm);
            if (!mergeSubMeshes) mesh.subMeshes.push_back({static_cast<uint32_t>(at.index), part.indexCount});
            if (!indicesKept) {
                const uint32_t* from = src.indices.data() + part.indexStart;
                uint32_t* to = mesh.indices.data() + at.index;
                for (uint32_t k = 0; k < part.indexCount; ++k) to[k] = base + from[k];
            }
            at.index += part.indexCount;
        }
    }

    void AddInstance(size_t instIndex) {
        const auto& inst = instances[instIndex];
        const Mesh& src = *inst.mesh;
        const Matrix4x4 m = useMatrices ? inst.transform : Matrix4x4::identity;
        const uint32_t base = static_cast<uint32_t>(at.vertex);
        const size_t n = src.vertices.size();
        const size_t startBox = at.box;
        Vector3 ownLo(Mathf::Infinity, Mathf::Infinity, Mathf::Infinity), ownHi = -ownLo;

        bool indicesKept = false;
        const bool moved = reuseOld && next < oldCount && MoveOldOutput(inst, instIndex, n, ownLo, ownHi, indicesKept);
        // A fresh write over the record of an old instance not yet passed would lose it.
        if (!moved && instIndex >= next) reuseOld = false;
        if (!moved) {
            WriteVertices(src, m, n, ownLo, ownHi);
            if (totals.allBoxes) WriteBoxParts(src, m);
        }
        at.vertex += n;
        lo = Vector3::Min(lo, ownLo);
        hi = Vector3::Max(hi, ownHi);
        const size_t startIdx = at.index;
        WriteIndices(inst, src, base, indicesKept);
        mesh.combinedFrom[instIndex] = {&src,
                                        src.version(),
                                        inst.subMeshIndex,
                                        static_cast<uint32_t>(n),
                                        static_cast<uint32_t>(at.index - startIdx),
                                        static_cast<uint32_t>(at.box - startBox),
                                        m,
                                        ownLo,
                                        ownHi};
    }

    // Cuts the buffers to the new output and records what this combine was made from.
    void Finish() {
        mesh.vertices.resize(totals.vertices);
        mesh.normals.resize(totals.vertices);
        mesh.uv.resize(totals.vertices);
        mesh.indices.resize(at.index);
        mesh.boxParts.resize(totals.allBoxes ? at.box : 0);
        mesh.combinedFrom.resize(instances.size());
        if (mergeSubMeshes) mesh.subMeshes = {{0, static_cast<uint32_t>(mesh.indices.size())}};
        mesh.isBox = false;
        if (mesh.vertices.empty())
            mesh.localBounds = Bounds();
        else
            mesh.localBounds.SetMinMax(lo, hi);
        // A copy on the GPU needs only what follows the common prefix.
        mesh.NoteChanged(keptAt.vertex, totals.vertices, keptAt.index, at.index);
        mesh.MarkNotedChanged();
        mesh.combinedVersion = mesh.version();
        mesh.combinedMerge = mergeSubMeshes;
        mesh.combinedUseMatrices = useMatrices;
        mesh.combinedBoxes = totals.allBoxes;
    }
};

bool Mesh::CombineMeshes(const std::vector<CombineInstance>& instances, bool mergeSubMeshes, bool useMatrices,
                         std::string& error) {
    CombineTotals totals;
    if (!MeasureInstances(*this, instances, totals, error)) return false;
    CombineRun run{*this, instances, mergeSubMeshes, useMatrices, totals};
    run.SizeBuffers(run.PlanReuse());
    for (size_t i = run.KeepCommonPrefix(); i < instances.size(); ++i) run.AddInstance(i);
    run.Finish();
    return true;
}

std::shared_ptr<Mesh> Mesh::CreateBox() {
    auto m = std::make_shared<Mesh>();
    m->name = "Cube";
    // Each face: normal, and two axes spanning it so that (u x v) points along the normal in a left-handed sense.
    const Vector3 faces[6][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const auto& f : faces) {
        uint32_t base = static_cast<uint32_t>(m->vertices.size());
        const Vector3 n = f[0], u = f[1], v = f[2];
        const Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const Vector2& c : corners) {
            m->vertices.push_back(n * 0.5f + u * (c.x - 0.5f) + v * (c.y - 0.5f));
            m->normals.push_back(n);
            m->uv.push_back(c);
        }
        // Clockwise when looking at the face from outside.
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + i);
    }
    m->subMeshes = {{0, static_cast<uint32_t>(m->indices.size())}};
    m->isBox = true;
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateQuad() {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    m->vertices = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
    m->normals.assign(4, Vector3(0, 0, -1));
    m->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    m->indices = {0, 1, 2, 0, 2, 3};
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::CreatePlane() {
    auto m = std::make_shared<Mesh>();
    m->name = "Plane";
    m->vertices = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    m->normals.assign(4, Vector3::up);
    m->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    m->indices = {0, 1, 2, 0, 2, 3};
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateSphere(int segments, int rings) {
    segments = Mathf::Clamp(segments, 3, 256);
    rings = Mathf::Clamp(rings, 2, 256);
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    for (int r = 0; r <= rings; ++r) {
        float phi = Mathf::PI * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
            Vector3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
            m->vertices.push_back(n * 0.5f);
            m->normals.push_back(n);
            m->uv.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                               static_cast<float>(r) / static_cast<float>(rings));
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            uint32_t a = r * row + s, b = a + row;
            for (uint32_t i : {a, a + 1, b, a + 1, b + 1, b}) m->indices.push_back(i);
        }
    m->RecalculateBounds();
    return m;
}
