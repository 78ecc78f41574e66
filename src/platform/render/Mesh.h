// Triangle mesh data on the CPU (positions, normals, uvs, colours, indices, sub-meshes) and combining many instances into one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/Asset.h"
#include "platform/render/MeshChanges.h"
#include "platform/render/UniqueVersion.h"
#include "platform/core/Bounds.h"
#include "platform/core/Color.h"
#include "platform/core/Matrix4x4.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"

class Mesh;

// A range of the index list drawn with one material.
struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

// One oriented box of a combined mesh, in the combined mesh's space; physics builds a compound from these.
struct MeshBoxPart {
    Vector3 center;
    Vector3 halfExtents;
    Quaternion rotation;
};

// One source mesh placed by a matrix, for CombineMeshes.
struct CombineInstance {
    std::shared_ptr<Mesh> mesh;
    Matrix4x4 transform = Matrix4x4::identity;
    int subMeshIndex = -1;  // -1: all sub-meshes
};

class Mesh final : public Asset {
public:
    static constexpr size_t kMaxVertices = 1u << 24;  // beyond this a combine is refused

    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;   // empty, or one per vertex
    std::vector<Vector2> uv;        // empty, or one per vertex
    // Empty (every vertex white), or one per vertex; multiplies the material's colour, drawn clamped to 0..1
    // with 8 bits per channel.
    std::vector<Color> colors;
    std::vector<uint32_t> indices;  // triangles
    std::vector<SubMesh> subMeshes;  // empty means one sub-mesh over all indices
    // Per vertex, the bone a rigid skinned part follows; empty for unskinned meshes.
    std::vector<uint8_t> boneIndices;

    // Set on a unit box (centre at the origin, extent 1 per axis): combines record a box part per instance.
    bool isBox = false;
    std::vector<MeshBoxPart> boxParts;

    // Merges the instances into this mesh (replacing its contents), applying their matrices. With
    // `mergeSubMeshes` all triangles end in one sub-mesh; otherwise each source sub-mesh keeps its own.
    // The result has colours when any instance has them (white for those without), else none.
    // False with `error` set and the mesh left unchanged when an instance has no mesh or bad indices,
    // or the result would exceed kMaxVertices.
    bool CombineMeshes(const std::vector<CombineInstance>& instances, bool mergeSubMeshes, bool useMatrices,
                       std::string& error);

    int subMeshCount() const { return subMeshes.empty() ? 1 : static_cast<int>(subMeshes.size()); }
    SubMesh GetSubMesh(int index) const;
    const Bounds& bounds() const { return localBounds; }
    void RecalculateBounds();
    // For code that writes the arrays itself and knows their bounds already.
    void SetBounds(const Bounds& b) { localBounds = b; }
    void RecalculateNormals();  // flat per-face normals averaged at shared vertices
    void Clear();
    // Call after editing the arrays directly so renderers upload the new data.
    void MarkChanged();
    uint64_t version() const { return changeVersion.value(); }
    // For writers that change a few elements in place: name each run of vertices and indices the edit writes
    // (growth included; what a shrink cuts off need not be named), then close the edit with MarkNotedChanged
    // instead of MarkChanged, and a copy that holds an earlier version can take only those runs.
    void NoteChanged(size_t vertexBegin, size_t vertexEnd, size_t indexBegin, size_t indexEnd);
    void MarkNotedChanged();
    // The runs that turn version `since` into the present one; false when they are not known (an edit since then
    // named none, or `since` is older than the last few edits or not a version of this mesh).
    bool ChangesSince(uint64_t since, MeshChanges& out) const;
    bool IsValid(std::string* error = nullptr) const;

    // A unit box: 24 vertices with face normals and uvs, one sub-mesh, isBox set.
    static std::shared_ptr<Mesh> CreateBox();
    // A 1x1 quad in the xy plane facing -z (towards a camera at the default position).
    static std::shared_ptr<Mesh> CreateQuad();
    // A 10x10 plane in the xz plane facing up.
    static std::shared_ptr<Mesh> CreatePlane();
    static std::shared_ptr<Mesh> CreateSphere(int segments = 16, int rings = 12);

private:
    Bounds localBounds;
    UniqueVersion changeVersion;
    static constexpr size_t kKeptEdits = 4;
    MeshChanges noted;               // the runs named for the edit in progress
    std::vector<MeshChanges> edits;  // the last noted edits, oldest first, each following on from the one before

    // What the last combine was made from: a repeat combine keeps the output of instances that did not change
    // (damage removes plates and appends new ones), so a large structure's rebuild does not recompute every vertex.
    struct CombinedInstance {
        const Mesh* mesh = nullptr;
        uint64_t meshVersion = 0;
        int subMeshIndex = -1;
        uint32_t vertexCount = 0, indexCount = 0, boxCount = 0;  // what it wrote
        Matrix4x4 transform;
        Vector3 lo, hi;  // bounds of its own vertices
    };
    std::vector<CombinedInstance> combinedFrom;
    struct CombineRun;  // the steps of one combine
    uint64_t combinedVersion = 0;  // this mesh's version right after that combine; any later edit voids it
    bool combinedMerge = false, combinedUseMatrices = false, combinedBoxes = false;
};
