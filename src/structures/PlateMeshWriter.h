// Writes a structure's combined mesh straight from its plates, one quad per visible face, and keeps it between
// rebuilds: a rebuild after a hit writes only the faces of plates that came, went or lost or gained a neighbour.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/CollisionMesh.h"
#include "structures/PlateFaceCulling.h"

class Mesh;

class PlateMeshWriter {
public:
    // Whether `box` is a unit box of six faces of four corners each with axis-aligned normals, as the writer
    // needs; other meshes are combined the general way.
    static bool CanWrite(const Mesh& box);

    // Makes `out` the plates' boxes, each without the faces in masks[i] (bits as PlateFaceCulling::FaceBit), and
    // `parts` one box part per plate in plate order, for the collider, with the bounds of them all. `ids` name the
    // plates across calls, `removed` lists the ids of plates gone since the last call, and `generation` grows by
    // one from call to call while ids keep their meaning, as the face record's do. Work of the previous call is
    // kept when `out` is the mesh it wrote, nobody changed it since and the generation follows on; otherwise
    // everything is written afresh. False, leaving both unchanged, when the box cannot be written this way or the
    // mesh would hold too many vertices.
    bool Write(const Mesh& box, const std::vector<PlatePose>& plates, const std::vector<uint8_t>& masks,
               const std::vector<uint32_t>& ids, const std::vector<uint32_t>& removed, uint64_t generation, Mesh& out,
               CollisionMesh& parts);

    // Follows the last Write or WriteEdits into `out` with the face record's last Edit: only the plates that it
    // names are written, and the box parts change by moves of one part into the place of one gone (the parts are
    // then not in plate order). `parts` is told which of its parts changed since the parts of the last call. False,
    // leaving both unchanged, when it cannot follow on (another mesh, someone else's edit of it, a missed call):
    // a Write of all the plates is needed then.
    bool WriteEdits(const Mesh& box, const PlateFaceCulling& faces, Mesh& out, CollisionMesh& parts);

private:
    struct FaceLayout {
        uint8_t corner[4];  // bit 0: +x, bit 1: +y, bit 2: +z
        float u[4], v[4];
        uint8_t index[6];  // the face's two triangles, over its four corners
    };
    struct Placed {
        Vector3 corners[8];
        Vector3 normals[6];  // by face bit
    };
    struct Owner {
        uint32_t id;
        uint8_t face;
    };
    static constexpr int32_t kNoQuad = -1;

    const Mesh* layoutOf = nullptr;
    uint64_t layoutVersion = 0;
    FaceLayout layout[6];  // by face bit: axis * 2, plus one on the negative side

    const Mesh* wrote = nullptr;  // the mesh of the last call and its version right after it
    uint64_t wroteVersion = 0;
    uint64_t wroteGeneration = 0;
    size_t wroteCount = 0;  // plates in the last call
    std::vector<int32_t> quadOf;    // six per id: where that face's quad sits, or kNoQuad
    std::vector<uint8_t> drawn;     // per id: the faces written (bits as the masks)
    std::vector<Owner> owners;  // per quad

    static constexpr uint32_t kNoSlot = UINT32_MAX;
    struct PartBox {
        Vector3 lo, hi;
        bool finite = false;
    };
    // The collider's box parts by slot, as the last call left them, with each one's bounds.
    std::vector<BoxPart> partList;
    std::vector<PartBox> partBox;
    std::vector<uint32_t> slotOf;  // per id: its part's slot, or kNoSlot
    std::vector<uint32_t> idAt;    // per slot
    std::vector<uint32_t> editedNow, lastEdited;  // slots changed by this call, by the last one
    uint64_t lastSerial = 0, olderSerial = 0;     // of the parts handed over by the last call, by the one before
    // Per slot: the slot of the parts handed over last that its part came from (kNoSlot: a new part), or kUnmoved
    // for a slot that holds what it held (below handedSize). originSet lists the slots set, to clear them.
    static constexpr uint32_t kUnmoved = UINT32_MAX - 1;
    std::vector<uint32_t> originOf;
    std::vector<uint32_t> originSet;
    size_t handedSize = 0;
    Vector3 lo, hi;
    bool anyFinite = false;
    uint32_t atEdge[6] = {};    // parts on each side of the bounds: lo x, y, z, then hi x, y, z
    bool boundsShrink = false;  // the last part on a side of the bounds went: they are counted again
    // The last plate shape worked out, while plates repeat it.
    Quaternion shapeRotation, shapeUnit;
    Vector3 shapeScale, shapeExtent;
    bool haveShape = false;

    bool Analyse(const Mesh& box);
    bool LayoutFor(const Mesh& box);
    bool FollowsOn(const Mesh& out, uint64_t generation) const;
    void StartAfresh(Mesh& out);
    void FitIds(uint32_t limit);
    void DropQuads(Mesh& out, uint32_t id);
    void MakeRoomForQuads(Mesh& out, size_t newPlates);
    void DrawFaces(Mesh& out, uint32_t id, uint8_t want, const PlatePose& pose);
    PartBox PartOf(const PlatePose& p, BoxPart& part);
    void Widen(const PartBox& box);
    void ClearBounds();
    void RecountBounds();
    void WriteAllParts(const std::vector<PlatePose>& plates, const std::vector<uint32_t>& ids);
    void AddPart(uint32_t id, const PlatePose& pose);
    void RemovePart(uint32_t id);
    uint32_t Origin(uint32_t slot) const;
    void SetOrigin(uint32_t slot, uint32_t origin);
    void ClearOrigins();
    // Brings `parts` to the part list: by the slots changed when it holds the parts of one of the last two calls.
    void HandOverParts(CollisionMesh& parts, bool edited);
    void Finish(Mesh& out, CollisionMesh& parts, uint64_t generation, bool fresh);
    static void Place(const PlatePose& p, Placed& out);
    void AddQuad(Mesh& out, uint32_t id, int face, const Placed& placed);
    void RemoveQuad(Mesh& out, uint32_t id, int face);
    void Forget();
};
