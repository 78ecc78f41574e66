/*
 * Turns a structure's plates into one mesh of visible box faces and a matching list of collider
 * boxes, and edits both in place while calls follow on from each other. Write goes through every
 * plate, WriteEdits only through the ids the face record names; both pass through DrawFaces,
 * HandOverParts and Finish, which notes the mesh version and generation that FollowsOn tests next
 * time. Quads and parts are packed arrays in which the last element fills a hole, so quadOf with
 * owners, and slotOf with idAt, are pairs of opposite maps that must change together.
 */
#include "structures/PlateMeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Mathf.h"
#include "platform/physics/CollisionMesh.h"
#include "platform/render/Mesh.h"
#include "structures/BoxFaceVariants.h"
#include "structures/GrowthRoom.h"

namespace {
// Which of the eight corners a unit-box vertex is, or -1.
int CornerOf(const Vector3& v) {
    // Bit a is set when the vertex is on the positive side of axis a: (0.5, -0.5, 0.5) gives 1 + 4
    // = 5. The comparison is exact, so a box of another size or centre yields -1.
    int c = 0;
    for (int a = 0; a < 3; ++a) {
        if (v[a] == 0.5f) c |= 1 << a;
        else if (v[a] != -0.5f) return -1;
    }
    return c;
}

}  // namespace

// A throwaway writer runs the same analysis that Write relies on, so the answer cannot differ from
// what Write will accept.
bool PlateMeshWriter::CanWrite(const Mesh& box) {
    PlateMeshWriter probe;
    return probe.Analyse(box);
}

// Splits the unit box into six face patterns of corners, uvs and local triangle indices, from
// which AddQuad later stamps quads. layoutOf is cleared first, so a return halfway leaves the
// partly filled layout marked unusable.
bool PlateMeshWriter::Analyse(const Mesh& box) {
    layoutOf = nullptr;
    if (!box.isBox || box.subMeshCount() != 1 || !box.boneIndices.empty() || !box.colors.empty()) return false;
    if (box.vertices.size() != 24 || box.normals.size() != 24 || box.indices.size() != 36) return false;
    if (!box.uv.empty() && box.uv.size() != 24) return false;
    // With 24 vertices and a fifth one on a face refused, getting through the loop means exactly
    // four on each of the six faces.
    int count[6] = {};
    int8_t local[24];
    for (size_t v = 0; v < 24; ++v) {
        const int f = BoxFaceVariants::FaceOf(box.normals[v]), c = CornerOf(box.vertices[v]);
        if (f < 0 || c < 0 || count[f] == 4) return false;
        // The corner must lie on that face.
        if (((c >> (f / 2)) & 1) == (f & 1)) return false;
        FaceLayout& l = layout[f];
        const int k = count[f]++;
        // The vertex's place within its own face, 0 to 3, kept to translate the mesh-wide triangle
        // indices below into face-local ones.
        local[v] = static_cast<int8_t>(k);
        l.corner[k] = static_cast<uint8_t>(c);
        l.u[k] = box.uv.empty() ? 0 : box.uv[v].x;
        l.v[k] = box.uv.empty() ? 0 : box.uv[v].y;
    }
    // The same counting for triangles: twelve of them and at most two per face leave exactly two
    // each.
    int triangles[6] = {};
    for (size_t t = 0; t < 36; t += 3) {
        const uint32_t a = box.indices[t], b = box.indices[t + 1], c = box.indices[t + 2];
        if (a >= 24 || b >= 24 || c >= 24) return false;
        const int f = BoxFaceVariants::FaceOf(box.normals[a]);
        // A triangle that spans two faces is refused, since faces are drawn and dropped one by
        // one.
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

// Works out all eight corners and six normals of a plate at once, so that the quads added for it
// share them.
void PlateMeshWriter::Place(const PlatePose& p, Placed& out) {
    const Quaternion q = Quaternion::Normalize(p.rotation);
    const Vector3 axes[3] = {q * Vector3::right, q * Vector3::up, q * Vector3::forward};
    // These are the plate's full edges; a corner is the position plus or minus half of each.
    // Unrotated at the origin with scale (2, 4, 6), corner 5 (+x, -y, +z) lands at (1, -2, 3).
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

// Appends one face at the end of the mesh. A quad's slot fixes its place in every buffer: slot 3
// owns vertices 12 to 15 and indices 18 to 23. This holds only while owners and the buffers grow
// and shrink in step. The caller sets the bit in drawn.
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
    // Finish publishes only noted ranges, so each write to the buffers has to be named here.
    out.NoteChanged(base, base + 4, size_t(slot) * 6, size_t(slot) * 6 + 6);
}

// The face must be drawn: a kNoQuad entry would turn into a huge slot. Callers test the bit in
// drawn first and clear it afterwards.
void PlateMeshWriter::RemoveQuad(Mesh& out, uint32_t id, int face) {
    int32_t& at = quadOf[size_t(id) * 6 + size_t(face)];
    const auto slot = static_cast<size_t>(at);
    // `at` refers into quadOf, so the slot has to be read out before this overwrites it.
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
        // Indices are absolute vertex numbers and cannot be copied with the quad; they are rebuilt
        // from the face's pattern. For a quad moving from slot 9 to slot 2, 36 + k becomes 8 + k.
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

// Drops everything known about plates, quads and parts; with `wrote` null the next call cannot
// follow on. The box layout stays, because it depends on the box alone.
void PlateMeshWriter::Forget() {
    quadOf.clear();
    drawn.clear();
    owners.clear();
    partList.clear();
    partBox.clear();
    ClearOrigins();
    handedSize = 0;
    slotOf.clear();
    idAt.clear();
    editedNow.clear();
    lastEdited.clear();
    // Zero matches no target: HandOverParts does not accept a serial of 0 as one to bring up to
    // date.
    lastSerial = olderSerial = 0;
    wrote = nullptr;
}

// The address alone is not enough, since the same box mesh may have been edited; a new version
// makes it be analysed again.
bool PlateMeshWriter::LayoutFor(const Mesh& box) {
    return (layoutOf == &box && layoutVersion == box.version()) || Analyse(box);
}

bool PlateMeshWriter::FollowsOn(const Mesh& out, uint64_t generation) const {
    // Anything else that touched the mesh, or ids that started again, void what was written.
    return wrote == &out && out.version() == wroteVersion && generation == wroteGeneration + 1 &&
           out.vertices.size() == owners.size() * 4 && out.normals.size() == owners.size() * 4 &&
           out.uv.size() == owners.size() * 4 && out.indices.size() == owners.size() * 6;
}

void PlateMeshWriter::StartAfresh(Mesh& out) {
    Forget();
    out.vertices.clear();
    out.normals.clear();
    out.uv.clear();
    out.indices.clear();
}

void PlateMeshWriter::FitIds(uint32_t limit) {
    if (drawn.size() >= limit) return;
    // `limit` is one past the highest id. The 256 spare ids keep a slowly rising limit from
    // resizing on each call: a limit of 1000 gives 1256 ids and 7536 quad entries.
    const size_t size = size_t(limit) + 256;
    GrowRoom(drawn, size);
    GrowRoom(quadOf, size * 6);
    GrowRoom(slotOf, size);
    drawn.resize(size, 0);
    quadOf.resize(size * 6, kNoQuad);
    slotOf.resize(size, kNoSlot);
}

// Ids past the end of the arrays were never drawn, so there is nothing to take out. Zeroing drawn
// matters because the id may be given to a new plate, which must start without faces.
void PlateMeshWriter::DropQuads(Mesh& out, uint32_t id) {
    if (id >= drawn.size()) return;
    for (int f = 0; f < 6; ++f)
        if (drawn[id] & (1u << f)) RemoveQuad(out, id, f);
    drawn[id] = 0;
}

void PlateMeshWriter::MakeRoomForQuads(Mesh& out, size_t newPlates) {
    // New plates bring up to six quads each, and a hit can multiply a small structure's quads: one allocation for
    // them all instead of a doubling or two while they are written.
    const size_t quads = owners.size() + 6 * newPlates;
    GrowRoom(out.vertices, quads * 4);
    GrowRoom(out.normals, quads * 4);
    GrowRoom(out.uv, quads * 4);
    GrowRoom(out.indices, quads * 6);
    GrowRoom(owners, quads);
}

// Brings a plate from the faces it has to those it wants, touching only the difference: have 7 and
// want 13 removes face 1 and adds face 3. Faces drawn before are not rewritten, so a plate must
// keep its pose for as long as it keeps its id.
void PlateMeshWriter::DrawFaces(Mesh& out, uint32_t id, uint8_t want, const PlatePose& pose) {
    const uint8_t have = drawn[id];
    if (want == have) return;
    for (int f = 0; f < 6; ++f)
        if ((have & ~want) & (1u << f)) RemoveQuad(out, id, f);
    // The placement is worked out only when a face is added; removals do not need the pose.
    if (want & ~have) {
        Placed placed;
        Place(pose, placed);
        for (int f = 0; f < 6; ++f)
            if ((want & ~have) & (1u << f)) AddQuad(out, id, f, placed);
    }
    drawn[id] = want;
}

// Fills the collider's box for one plate and returns its axis-aligned bounds, which are kept so
// that the overall bounds can be counted again without the poses.
PlateMeshWriter::PartBox PlateMeshWriter::PartOf(const PlatePose& p, BoxPart& part) {
    // The plates of a structure repeat a few sizes and one turn: work those out once while they repeat.
    if (!haveShape || std::memcmp(&p.rotation, &shapeRotation, sizeof shapeRotation) != 0 ||
        std::memcmp(&p.scale, &shapeScale, sizeof shapeScale) != 0) {
        // The shape is compared byte by byte, so even a NaN shape matches itself and is not worked
        // out again for each plate. 0 against -0 merely costs one more calculation.
        shapeRotation = p.rotation;
        shapeScale = p.scale;
        shapeUnit = Quaternion::Normalize(p.rotation);
        const Vector3 ax = shapeUnit * Vector3(p.scale.x * 0.5f, 0, 0),
                      ay = shapeUnit * Vector3(0, p.scale.y * 0.5f, 0),
                      az = shapeUnit * Vector3(0, 0, p.scale.z * 0.5f);
        // Summing the absolute parts of the three turned half edges gives the reach along each
        // world axis. A cube of scale 2 turned 45 degrees about y reaches about 0.707 + 0.707 =
        // 1.414 in x and z, and 1 in y.
        shapeExtent = Vector3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                              std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                              std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
        haveShape = true;
    }
    part.center = p.position;
    // A mirrored plate fills the same space, so the collider gets the absolute size.
    part.halfExtents = Vector3(std::fabs(p.scale.x), std::fabs(p.scale.y), std::fabs(p.scale.z)) * 0.5f;
    part.rotation = shapeUnit;
    PartBox box;
    // A part that is not finite is never drawn right and must not spoil the bounds.
    box.finite = IsFinite(p.position) && IsFinite(shapeExtent);
    box.lo = p.position - shapeExtent;
    box.hi = p.position + shapeExtent;
    return box;
}

// Grows the bounds and counts how many parts touch each side: low x values of 0, 0, -1, -1 leave
// the side at -1 with a count of 2. Exact equality is enough, because the sides are copies of the
// parts' own values.
void PlateMeshWriter::Widen(const PartBox& box) {
    if (!box.finite) return;
    for (int a = 0; a < 3; ++a) {
        if (box.lo[a] < lo[a]) {
            lo[a] = box.lo[a];
            atEdge[a] = 1;
        } else if (box.lo[a] == lo[a]) {
            ++atEdge[a];
        }
        if (box.hi[a] > hi[a]) {
            hi[a] = box.hi[a];
            atEdge[3 + a] = 1;
        } else if (box.hi[a] == hi[a]) {
            ++atEdge[3 + a];
        }
    }
    anyFinite = true;
}

void PlateMeshWriter::ClearBounds() {
    // Inverted infinite bounds let the first finite part replace all six sides and set each count
    // to 1.
    lo = Vector3(Mathf::Infinity, Mathf::Infinity, Mathf::Infinity);
    hi = -lo;
    anyFinite = false;
    std::fill(std::begin(atEdge), std::end(atEdge), 0u);
    boundsShrink = false;
}

void PlateMeshWriter::RecountBounds() {
    ClearBounds();
    for (const PartBox& b : partBox) Widen(b);
}

// Rebuilds the part list with slot i holding plate i. slotOf must already cover each id, which
// FitIds sees to beforehand.
void PlateMeshWriter::WriteAllParts(const std::vector<PlatePose>& plates, const std::vector<uint32_t>& ids) {
    const size_t n = plates.size();
    GrowRoom(partList, n);
    GrowRoom(partBox, n);
    partList.resize(n);
    partBox.resize(n);
    // Ids of the former call may be absent from this one and must not keep pointing at a slot.
    std::fill(slotOf.begin(), slotOf.end(), kNoSlot);
    idAt.assign(ids.begin(), ids.end());
    RoomAhead(idAt);
    ClearBounds();
    haveShape = false;
    for (size_t i = 0; i < n; ++i) {
        partBox[i] = PartOf(plates[i], partList[i]);
        slotOf[ids[i]] = static_cast<uint32_t>(i);
        Widen(partBox[i]);
    }
}

void PlateMeshWriter::AddPart(uint32_t id, const PlatePose& pose) {
    const auto slot = static_cast<uint32_t>(partList.size());
    BoxPart part;
    const PartBox box = PartOf(pose, part);
    partList.push_back(part);
    partBox.push_back(box);
    idAt.push_back(id);
    slotOf[id] = slot;
    // Marks the part as new even in a slot that existed before. With 10 parts handed over and one
    // removed, a new part takes slot 9; without the mark Origin would report it as the old part 9.
    SetOrigin(slot, kNoSlot);
    editedNow.push_back(slot);
    Widen(box);
}

// Takes one part out and notes what moved. An id without a part is ignored.
void PlateMeshWriter::RemovePart(uint32_t id) {
    if (id >= slotOf.size() || slotOf[id] == kNoSlot) return;
    const uint32_t slot = slotOf[id];
    slotOf[id] = kNoSlot;
    const PartBox& gone = partBox[slot];
    // The bounds shrink only when the last part on one of their sides goes. Every plate of a wall reaches both of
    // its faces, so most removals leave a side with others on it.
    if (gone.finite)
        for (int a = 0; a < 3; ++a) {
            // A count already at zero is not decremented, as it would wrap; it asks for a recount
            // instead. Finish does the recount once, after all edits of the call.
            if (gone.lo[a] == lo[a] && (atEdge[a] == 0 || --atEdge[a] == 0)) boundsShrink = true;
            if (gone.hi[a] == hi[a] && (atEdge[3 + a] == 0 || --atEdge[3 + a] == 0)) boundsShrink = true;
        }
    // The last part moves into the hole: the collider's parts are a set, and one move is one changed part.
    const auto last = static_cast<uint32_t>(partList.size() - 1);
    if (slot != last) {
        partList[slot] = partList[last];
        partBox[slot] = partBox[last];
        idAt[slot] = idAt[last];
        // Later removals in the same call look slots up by id, so the moved part's entry has to
        // follow at once.
        slotOf[idAt[slot]] = slot;
        // The last part may itself have moved or been added in this call, so its origin is passed
        // on, not its slot. Of parts 0 to 3, removing slot 2 moves part 3 there; removing slot 0
        // then moves it again, and its origin is still 3.
        SetOrigin(slot, Origin(last));
        editedNow.push_back(slot);
    }
    // The slot ceases to exist, so its origin entry must not outlive it.
    SetOrigin(last, kUnmoved);
    partList.pop_back();
    partBox.pop_back();
    idAt.pop_back();
}

// A recorded origin wins. Otherwise a slot that existed at the last hand-over still holds its own
// part, and one beyond that is new.
uint32_t PlateMeshWriter::Origin(uint32_t slot) const {
    if (slot < originOf.size() && originOf[slot] != kUnmoved) return originOf[slot];
    return slot < handedSize ? slot : kNoSlot;
}

// Entries are stored only for slots that differ from the default, and the first such change puts
// the slot in originSet, so that clearing costs as much as the edits and not as the whole
// structure.
void PlateMeshWriter::SetOrigin(uint32_t slot, uint32_t origin) {
    if (originOf.size() <= slot) {
        if (origin == kUnmoved) return;
        GrowRoom(originOf, size_t(slot) + 1);
        originOf.resize(size_t(slot) + 1, kUnmoved);
    }
    if (originOf[slot] == kUnmoved && origin != kUnmoved) originSet.push_back(slot);
    originOf[slot] = origin;
}

void PlateMeshWriter::ClearOrigins() {
    for (uint32_t slot : originSet)
        if (slot < originOf.size()) originOf[slot] = kUnmoved;
    originSet.clear();
}

void PlateMeshWriter::HandOverParts(CollisionMesh& parts, bool edited) {
    const size_t n = partList.size();
    // A slot can be noted several times in one call, and can be cut off by a later removal.
    // Sorting puts both the duplicates side by side and the slots past the end last, where they
    // are popped.
    std::sort(editedNow.begin(), editedNow.end());
    editedNow.erase(std::unique(editedNow.begin(), editedNow.end()), editedNow.end());
    while (!editedNow.empty() && editedNow.back() >= n) editedNow.pop_back();
    // The target holds the parts of the last write or of the one before (the two meshes the collider takes by
    // turns): bringing it up to date costs only the parts those writes changed.
    const bool fromLast = edited && parts.serial != 0 && parts.serial == lastSerial;
    const bool fromOlder = edited && parts.serial != 0 && parts.serial == olderSerial;
    GrowRoom(parts.boxParts, n);
    if (fromLast || fromOlder) {
        parts.boxParts.resize(n);
        for (uint32_t slot : editedNow) parts.boxParts[slot] = partList[slot];
        // A target two hand-overs old lacks both lists of changes: if the last call changed slot 3
        // and this one slot 7, both are copied. The list may have become shorter since, hence the
        // bound.
        if (fromOlder)
            for (uint32_t slot : lastEdited)
                if (slot < n) parts.boxParts[slot] = partList[slot];
    } else {
        parts.boxParts.assign(partList.begin(), partList.end());
    }
    parts.vertices.clear();
    parts.indices.clear();
    // Names the hand-over that the edited slots and origins are relative to, or 0 after a full
    // write. It has to be read before lastSerial is replaced below.
    parts.editedFrom = edited ? lastSerial : 0;
    parts.editedParts.assign(editedNow.begin(), editedNow.end());
    // A part that only moved keeps its box: the collider can move its child instead of building it again.
    parts.editedOrigins.clear();
    if (edited)
        for (uint32_t slot : editedNow) parts.editedOrigins.push_back(Origin(slot));
    else
        parts.editedOrigins.assign(editedNow.size(), kNoSlot);
    // The origins have just been read out; from here on each slot counts as its own origin again,
    // up to the new size.
    ClearOrigins();
    handedSize = n;
    parts.serial = CollisionMesh::NewSerial();
    // After a full write, a mesh of the one before holds nothing the lists of changes can bring up to date.
    olderSerial = edited ? lastSerial : 0;
    lastSerial = parts.serial;
    // This call's changes become the previous ones, which a target of the older serial needs next
    // time.
    lastEdited.swap(editedNow);
    editedNow.clear();
}

void PlateMeshWriter::Finish(Mesh& out, CollisionMesh& parts, uint64_t generation, bool fresh) {
    // Must come before the bounds are used, and after all parts have been added and removed.
    if (boundsShrink) RecountBounds();
    out.subMeshes = {{0, static_cast<uint32_t>(out.indices.size())}};
    out.isBox = false;
    Bounds bounds;
    // Without a finite part lo and hi are still the inverted infinities, so the default bounds are
    // kept.
    if (anyFinite) bounds.SetMinMax(lo, hi);
    out.SetBounds(bounds);
    parts.SetBounds(bounds);
    if (fresh) {
        RoomAhead(out.vertices);
        RoomAhead(out.normals);
        RoomAhead(out.uv);
        RoomAhead(out.indices);
        RoomAhead(owners);
    }
    out.MarkNotedChanged();  // every quad written or moved was named
    wrote = &out;
    // Read after the last change made here: a version taken earlier would make the next call
    // believe that someone else had edited the mesh.
    wroteVersion = out.version();
    wroteGeneration = generation;
    wroteCount = partList.size();
}

bool PlateMeshWriter::Write(const Mesh& box, const std::vector<PlatePose>& plates, const std::vector<uint8_t>& masks,
                            const std::vector<uint32_t>& ids, const std::vector<uint32_t>& removed,
                            uint64_t generation, Mesh& out, CollisionMesh& parts) {
    const size_t n = plates.size();
    // The limit assumes all six faces of each plate, 24 vertices, whatever the masks hide: 1000
    // plates count as 24000. Refusing happens before `out` or `parts` is touched, and Forget makes
    // the next call start afresh.
    if (!LayoutFor(box) || masks.size() != n || ids.size() != n || n * 24 > Mesh::kMaxVertices) {
        Forget();
        return false;
    }
    const bool fresh = !FollowsOn(out, generation);
    if (fresh) StartAfresh(out);
    out.colors.clear();
    out.boneIndices.clear();

    uint32_t maxId = 0;
    for (uint32_t id : ids) maxId = std::max(maxId, id);
    FitIds(maxId + 1);
    // Plates gone since the last call take their faces with them; their ids may name new plates now.
    if (!fresh)
        for (uint32_t id : removed) DropQuads(out, id);
    // Plates now plus those gone, less those of the last call, are the new ones: 100 before, 3
    // removed and 102 now means 5 new.
    if (!fresh && n + removed.size() > wroteCount) MakeRoomForQuads(out, n + removed.size() - wroteCount);
    // A mask names hidden faces, so its complement within six bits is what to draw: mask 5 gives
    // 58.
    for (size_t i = 0; i < n; ++i) DrawFaces(out, ids[i], static_cast<uint8_t>(~masks[i] & 63u), plates[i]);

    // One box part per plate, in plate order, for the collider, and the bounds of them all.
    out.boxParts.clear();
    editedNow.clear();
    WriteAllParts(plates, ids);
    HandOverParts(parts, false);
    Finish(out, parts, generation, fresh);
    return true;
}

bool PlateMeshWriter::WriteEdits(const Mesh& box, const PlateFaceCulling& faces, Mesh& out, CollisionMesh& parts) {
    if (!LayoutFor(box) || !FollowsOn(out, faces.Generation()) || idAt.size() != wroteCount) return false;
    // slotOf is indexed by the changed ids right below, so it has to cover them first.
    FitIds(faces.IdLimit());
    size_t newPlates = 0;
    for (uint32_t id : faces.ChangedIds()) newPlates += faces.IsPlate(id) && slotOf[id] == kNoSlot;
    // Checked before any quad changes, so the refusal leaves the mesh whole. Removed plates are
    // not subtracted, which can only overstate the need.
    if ((wroteCount + newPlates) * 24 > Mesh::kMaxVertices) return false;
    editedNow.clear();
    // Removals come first, so that an id given to a new plate has lost its old faces and part
    // before AddPart looks at it.
    for (uint32_t id : faces.RemovedIds()) {
        DropQuads(out, id);
        RemovePart(id);
    }
    if (newPlates) {
        MakeRoomForQuads(out, newPlates);
        GrowRoom(partList, partList.size() + newPlates);
        GrowRoom(partBox, partBox.size() + newPlates);
        GrowRoom(idAt, idAt.size() + newPlates);
    }
    for (uint32_t id : faces.ChangedIds()) {
        if (!faces.IsPlate(id)) continue;  // went: done above
        // Only a plate without a slot gets a part; one whose neighbours changed keeps its box and
        // has just its faces redrawn.
        if (slotOf[id] == kNoSlot) AddPart(id, faces.PoseOf(id));
        DrawFaces(out, id, static_cast<uint8_t>(~faces.MaskOf(id) & 63u), faces.PoseOf(id));
    }
    HandOverParts(parts, true);
    Finish(out, parts, faces.Generation(), false);
    return true;
}
