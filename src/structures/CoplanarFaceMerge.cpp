#include "structures/CoplanarFaceMerge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/render/Mesh.h"

namespace {
// Corners closer than this (in the mesh's units) are one corner: plates are written one by one in floats, so the
// corner two neighbours share differs in its last bits between them.
constexpr float kSame = 1e-4f;
// Grids for sorting candidates into planes and lines; a value that falls on the other side of a grid line from
// its neighbour only loses that join.
constexpr float kOffsetGrid = 4096.0f;
constexpr float kDirectionGrid = 1024.0f;

// Plane (normal, side direction, offset) and facing of a face: only faces with equal keys are joined.
using Key = std::array<int32_t, 8>;

int32_t Snap(float v, float grid) { return static_cast<int32_t>(std::lround(static_cast<double>(v) * grid)); }

bool Same(const Vector3& a, const Vector3& b) { return (a - b).sqrMagnitude() <= kSame * kSame; }

struct Face {
    Key key;
    uint32_t quad;
    Vector3 side;  // the side direction the key names; the other side is across it
};

// A rectangle of one plane: its extent along the plane's two sides and the input vertices at its corners, in the
// order (low, low), (high, low), (low, high), (high, high).
struct Rect {
    float lo[2], hi[2];  // along u, along v
    uint32_t corner[4];
    uint32_t first;  // the lowest input quad in it: faces are drawn in the order of their first quad
    bool asIs = false;  // not a rectangle: the input quad `first` drawn as it was
};

// The unit direction of `d` with its first clear component positive, and that direction on the grid.
void Canonical(Vector3 d, Vector3& unit, std::array<int32_t, 3>& grid) {
    unit = d.normalized();
    grid = {Snap(unit.x, kDirectionGrid), Snap(unit.y, kDirectionGrid), Snap(unit.z, kDirectionGrid)};
    for (int32_t g : grid) {
        if (g == 0) continue;
        if (g < 0) {
            unit = -unit;
            for (int32_t& x : grid) x = -x;
        }
        break;
    }
}

class Merge {
public:
    Merge(const Mesh& in, Mesh& out, CoplanarFaceMergeStats& stats) : in(in), out(out), stats(stats) {}

    bool Run() {
        if (!LaidOutAsQuads()) return false;
        const auto quads = static_cast<uint32_t>(in.vertices.size() / 4);
        stats.quadsIn = quads;
        ClearOutput();
        std::vector<Face> faces;
        faces.reserve(quads);
        done.clear();
        for (uint32_t q = 0; q < quads; ++q) {
            Face f;
            if (Describe(q, f)) faces.push_back(f);
            else PassThrough(q, {});
        }
        std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
            return a.key != b.key ? a.key < b.key : a.quad < b.quad;
        });
        for (size_t begin = 0; begin < faces.size();) {
            size_t end = begin + 1;
            while (end < faces.size() && faces[end].key == faces[begin].key) ++end;
            MergePlane(faces, begin, end);
            begin = end;
        }
        // See-through faces blend in the order they are drawn: keep the input's order between them.
        std::sort(done.begin(), done.end(), [](const Done& a, const Done& b) { return a.rect.first < b.rect.first; });
        for (const Done& d : done) {
            if (d.rect.asIs) Copy(d.rect.first);
            else Emit(d.rect, d.normal, d.frontAlongNormal);
        }
        FinishOutput();
        return true;
    }

private:
    const Mesh& in;
    Mesh& out;
    CoplanarFaceMergeStats& stats;
    std::vector<Rect> rects, joined;
    struct Done {
        Rect rect;
        Vector3 normal;
        bool frontAlongNormal;
    };
    std::vector<Done> done;

    bool LaidOutAsQuads() const {
        const size_t v = in.vertices.size();
        if (v == 0 || v % 4 != 0 || in.indices.size() != v / 4 * 6 || in.normals.size() != v) return false;
        if (!in.uv.empty() && in.uv.size() != v) return false;
        if (!in.colors.empty() || !in.boneIndices.empty() || in.subMeshCount() != 1) return false;
        const SubMesh s = in.GetSubMesh(0);
        return s.indexStart == 0 && s.indexCount == in.indices.size();
    }

    // The face's plane and facing, when it is a rectangle drawn as two triangles over its four vertices with one
    // normal; false otherwise.
    bool Describe(uint32_t q, Face& f) const {
        const uint32_t base = q * 4;
        const uint32_t* idx = &in.indices[size_t(q) * 6];
        bool used[4] = {};
        for (int k = 0; k < 6; ++k) {
            if (idx[k] < base || idx[k] >= base + 4) return false;
            used[idx[k] - base] = true;
        }
        if (!used[0] || !used[1] || !used[2] || !used[3]) return false;
        const Vector3 n = in.normals[base];
        if (std::fabs(n.sqrMagnitude() - 1) > 1e-3f) return false;
        for (int k = 1; k < 4; ++k)
            if (!Same(in.normals[base + k], n)) return false;
        // Two triangles facing the same way along the normal.
        auto facing = [&](const uint32_t* t) {
            const Vector3 &a = in.vertices[t[0]], &b = in.vertices[t[1]], &c = in.vertices[t[2]];
            return Vector3::Dot(Vector3::Cross(b - a, c - a), n);
        };
        const float f0 = facing(idx), f1 = facing(idx + 3);
        if (f0 == 0 || f1 == 0 || (f0 > 0) != (f1 > 0)) return false;
        // From corner 0 the other three are two sides and the diagonal, the longest.
        const Vector3 p = in.vertices[base];
        Vector3 e[3] = {in.vertices[base + 1] - p, in.vertices[base + 2] - p, in.vertices[base + 3] - p};
        int diagonal = 0;
        for (int k = 1; k < 3; ++k)
            if (e[k].sqrMagnitude() > e[diagonal].sqrMagnitude()) diagonal = k;
        const Vector3 s1 = e[(diagonal + 1) % 3], s2 = e[(diagonal + 2) % 3];
        const float l1 = s1.magnitude(), l2 = s2.magnitude();
        if (l1 <= kSame || l2 <= kSame || !std::isfinite(l1) || !std::isfinite(l2)) return false;
        if (std::fabs(Vector3::Dot(s1, s2)) > 1e-4f * l1 * l2) return false;
        if (!Same(e[diagonal], s1 + s2)) return false;
        if (std::fabs(Vector3::Dot(Vector3::Cross(s1, s2), n)) < 0.9999f * l1 * l2) return false;
        Vector3 d1, d2;
        std::array<int32_t, 3> g1, g2;
        Canonical(s1, d1, g1);
        Canonical(s2, d2, g2);
        if (g2 < g1) {
            std::swap(g1, g2);
            std::swap(d1, d2);
        }
        const Vector3 centre = p + (s1 + s2) * 0.5f;
        f.key = {Snap(n.x, kDirectionGrid), Snap(n.y, kDirectionGrid), Snap(n.z, kDirectionGrid), g1[0], g1[1],
                 g1[2],      Snap(Vector3::Dot(centre, n), kOffsetGrid), f0 > 0 ? 1 : 0};
        f.quad = q;
        f.side = d1;
        return true;
    }

    // Joins the faces of one plane: along its first side into strips, then strips of equal extent across it.
    void MergePlane(const std::vector<Face>& faces, size_t begin, size_t end) {
        const Vector3 n = in.normals[size_t(faces[begin].quad) * 4];
        const Vector3 u = faces[begin].side, v = Vector3::Cross(n, u).normalized();
        rects.clear();
        for (size_t i = begin; i < end; ++i) {
            Rect r;
            if (Place(faces[i].quad, u, v, r)) rects.push_back(r);
            else PassThrough(faces[i].quad, n);
        }
        // Strips along the first side, then strips of the same extent stacked across it.
        JoinAlong(0, rects, joined);
        JoinAlong(1, joined, rects);
        const bool frontAlongNormal = faces[begin].key[7] == 1;
        for (const Rect& r : rects) done.push_back({r, n, frontAlongNormal});
    }

    // Each rectangle joins the one before it when it starts where that one ends along `side` (0: u, 1: v) and both
    // have the same extent across.
    void JoinAlong(int side, std::vector<Rect>& from, std::vector<Rect>& to) const {
        const int across = 1 - side;
        auto order = [&](const Rect& r) {
            return std::make_tuple(Snap(r.lo[across], kOffsetGrid), Snap(r.hi[across], kOffsetGrid), r.lo[side], r.first);
        };
        std::sort(from.begin(), from.end(), [&](const Rect& a, const Rect& b) { return order(a) < order(b); });
        to.clear();
        const int high = 1 << side;  // corner bit of the far end along `side`
        for (const Rect& r : from) {
            if (!to.empty()) {
                Rect& last = to.back();
                bool meets = true;
                for (int c = 0; c < 4; ++c)
                    if (c & high) meets = meets && Same(in.vertices[last.corner[c]], in.vertices[r.corner[c & ~high]]);
                if (meets) {
                    last.hi[side] = r.hi[side];
                    for (int c = 0; c < 4; ++c)
                        if (c & high) last.corner[c] = r.corner[c];
                    last.first = std::min(last.first, r.first);
                    continue;
                }
            }
            to.push_back(r);
        }
    }

    // The face as a rectangle of the plane's sides `u` and `v`; false when its sides do not run along them.
    bool Place(uint32_t q, const Vector3& u, const Vector3& v, Rect& r) const {
        float pu[4], pv[4], cu = 0, cv = 0;
        for (int k = 0; k < 4; ++k) {
            const Vector3& p = in.vertices[size_t(q) * 4 + size_t(k)];
            pu[k] = Vector3::Dot(p, u);
            pv[k] = Vector3::Dot(p, v);
            cu += pu[k] * 0.25f;
            cv += pv[k] * 0.25f;
        }
        int filled = 0;
        for (int k = 0; k < 4; ++k) {
            const int c = (pu[k] > cu ? 1 : 0) + (pv[k] > cv ? 2 : 0);
            if (filled & (1 << c)) return false;
            filled |= 1 << c;
            r.corner[c] = q * 4 + static_cast<uint32_t>(k);
        }
        auto at = [&](int c, const float* coord) { return coord[r.corner[c] - q * 4]; };
        if (std::fabs(at(0, pu) - at(2, pu)) > kSame || std::fabs(at(1, pu) - at(3, pu)) > kSame ||
            std::fabs(at(0, pv) - at(1, pv)) > kSame || std::fabs(at(2, pv) - at(3, pv)) > kSame)
            return false;
        r.lo[0] = at(0, pu);
        r.hi[0] = at(1, pu);
        r.lo[1] = at(0, pv);
        r.hi[1] = at(2, pv);
        r.first = q;
        return true;
    }

    void ClearOutput() {
        out.vertices.clear();
        out.normals.clear();
        out.uv.clear();
        out.colors.clear();
        out.boneIndices.clear();
        out.boxParts.clear();
        out.indices.clear();
    }

    void CopyVertex(uint32_t vertex) {
        out.vertices.push_back(in.vertices[vertex]);
        out.normals.push_back(in.normals[vertex]);
        if (!in.uv.empty()) out.uv.push_back(in.uv[vertex]);
    }

    void PassThrough(uint32_t q, const Vector3& n) {
        Rect r{};
        r.first = q;
        r.asIs = true;
        done.push_back({r, n, false});
        ++stats.passedThrough;
    }

    void Copy(uint32_t q) {
        const auto base = static_cast<uint32_t>(out.vertices.size());
        for (uint32_t k = 0; k < 4; ++k) CopyVertex(q * 4 + k);
        for (int k = 0; k < 6; ++k) out.indices.push_back(base + in.indices[size_t(q) * 6 + size_t(k)] - q * 4);
        ++stats.quadsOut;
    }

    void Emit(const Rect& r, const Vector3& n, bool frontAlongNormal) {
        const auto base = static_cast<uint32_t>(out.vertices.size());
        // Round the rectangle: (low, low), (high, low), (high, high), (low, high).
        for (int c : {0, 1, 3, 2}) CopyVertex(r.corner[c]);
        const Vector3 &a = out.vertices[base], &b = out.vertices[base + 1], &c = out.vertices[base + 2];
        const bool along = Vector3::Dot(Vector3::Cross(b - a, c - a), n) > 0;
        static constexpr uint32_t kSameWay[6] = {0, 1, 2, 0, 2, 3}, kTurned[6] = {0, 2, 1, 0, 3, 2};
        for (uint32_t i : along == frontAlongNormal ? kSameWay : kTurned) out.indices.push_back(base + i);
        ++stats.quadsOut;
    }

    void FinishOutput() {
        out.subMeshes = {{0, static_cast<uint32_t>(out.indices.size())}};
        out.isBox = false;
        out.SetBounds(in.bounds());
        out.MarkChanged();
    }
};
}  // namespace

bool MergeCoplanarFaces(const Mesh& in, Mesh& out, CoplanarFaceMergeStats* stats) {
    CoplanarFaceMergeStats local;
    Merge merge(in, out, stats ? *stats : local);
    if (stats) *stats = {};
    return merge.Run();
}
