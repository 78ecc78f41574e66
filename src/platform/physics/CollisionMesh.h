// Geometry a mesh collider is built from: triangles, and the box parts of a mesh combined from unit boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Bounds.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

struct BoxPart {
    Vector3 center;       // in the mesh's space
    Vector3 halfExtents;  // metres, all positive
    Quaternion rotation;
};

class CollisionMesh {
public:
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;  // triangles
    // When not empty the collider is the compound of these boxes and the triangles are not used: a structure's
    // collider rebuilds about twenty times faster this way than as a triangle tree.
    std::vector<BoxPart> boxParts;
    // Set by a writer that keeps its parts between meshes: a number no other mesh's contents have (0: none), and
    // the number of the mesh that these parts differ from only at editedParts (sorted) and in their count, so
    // that a collider built from that mesh can change only those. 0: no such mesh.
    uint64_t serial = 0;
    uint64_t editedFrom = 0;
    std::vector<uint32_t> editedParts;
    // Beside editedParts: the index the part had in that mesh when it only moved (UINT32_MAX: a new part).
    std::vector<uint32_t> editedOrigins;
    static uint64_t NewSerial();

    // Copies any part type with center, halfExtents and rotation members (such as a render mesh's box parts).
    // A `previous` mesh that nobody else holds is refilled instead, keeping its memory.
    template <class Part>
    static std::shared_ptr<CollisionMesh> FromBoxParts(const std::vector<Part>& parts,
                                                       const std::shared_ptr<const CollisionMesh>& previous = nullptr) {
        std::shared_ptr<CollisionMesh> m = Refill(previous);
        m->boxParts.resize(parts.size());
        BoxPart* out = m->boxParts.data();
        for (const Part& p : parts) *out++ = BoxPart{p.center, p.halfExtents, p.rotation};
        m->RecalculateBounds();
        return m;
    }
    static std::shared_ptr<CollisionMesh> FromTriangles(std::vector<Vector3> vertices, std::vector<uint32_t> indices);
    // `previous` emptied for refilling when nobody else holds it (its memory is kept), else a new empty mesh.
    static std::shared_ptr<CollisionMesh> Refill(const std::shared_ptr<const CollisionMesh>& previous);
    // `previous` as it is when nobody else holds it, else a new empty mesh.
    static std::shared_ptr<CollisionMesh> Reuse(const std::shared_ptr<const CollisionMesh>& previous);

    const Bounds& bounds() const { return localBounds; }
    void RecalculateBounds();
    // For code that fills the parts itself and knows their bounds already (as RecalculateBounds would give them).
    void SetBounds(const Bounds& b) { localBounds = b; }
    // Drops triangles with out-of-range indices and non-finite data; false (with a warning) when something was dropped.
    bool Sanitize();

private:
    Bounds localBounds;
};
