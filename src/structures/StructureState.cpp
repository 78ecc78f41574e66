/*
 * Turns a structure's plates into records, digests and byte parts, and back into scene objects. A
 * sender reads the plates from the root's children, digests them and encodes them; a receiver
 * decodes part by part, joins the records, compares their digest with the one carried in the
 * header, and replaces its own plates. Encode and DecodePart have to agree on the order and type
 * of every value, and both digest functions on which children count as plates.
 */
#include "structures/StructureState.h"

#include <cmath>
#include <map>
#include <tuple>

#include "platform/net/ByteReader.h"
#include "platform/net/ByteWriter.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

namespace StructureState {
namespace {
const std::string kPlateTag = "QuadTreePlate";

// The running hash goes into the step with the new value, so order counts within a plate: 1 as x
// and 2 as y hash differently from 2 as x and 1 as y.
uint64_t Mix(uint64_t h, int64_t v) {
    h ^= static_cast<uint64_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    // splitmix64 finaliser
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

// Rounds to the nearest step, so 1.0 and 1.00004 both become 10000 and tiny float differences
// mostly vanish. Two values on either side of a rounding border still differ.
int64_t Quantise(float v) { return static_cast<int64_t>(std::llround(static_cast<double>(v) * 10000.0)); }

// Rotations of equal plates may come out as q or -q; both are the same pose.
Quaternion Canonical(Quaternion q) {
    // Makes the first non-zero component in the order w, x, y, z positive. A rotation with w and x
    // zero and y = -1 is turned into y = 1.
    if (q.w < 0 || (q.w == 0 && (q.x < 0 || (q.x == 0 && (q.y < 0 || (q.y == 0 && q.z < 0)))))) return {-q.x, -q.y, -q.z, -q.w};
    return q;
}

using PaletteKey = std::tuple<float, float, float, float, float, float, float, int>;
// Compares the floats exactly, without the hash's rounding, so a palette entry gives back the very
// rotation and scale that went in.
PaletteKey KeyOf(const PlateRecord& p) {
    return {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w, p.scale.x, p.scale.y, p.scale.z, p.layer};
}

// A NaN fails every <= test and so counts as out of range.
bool InRange(const Vector3& v, float limit) {
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}
}  // namespace

uint64_t PlateHash(const PlateRecord& p) {
    Quaternion q = Canonical(p.rotation);
    uint64_t h = 0x5bd1e995u;
    for (float v : {p.position.x, p.position.y, p.position.z, q.x, q.y, q.z, q.w, p.scale.x, p.scale.y, p.scale.z})
        h = Mix(h, Quantise(v));
    return Mix(h, p.layer);
}

// Unsigned addition wraps, which makes the sum the same in any order of plates. Two identical
// plates add their hash twice and do not cancel out as they would with xor. No plates at all give
// 0.
uint64_t Digest(const std::vector<PlateRecord>& plates) {
    uint64_t sum = 0;
    for (const PlateRecord& p : plates) sum += PlateHash(p);
    return sum;
}

std::vector<PlateRecord> ReadPlates(const Transform& root) {
    std::vector<PlateRecord> out;
    out.reserve(root.Children().size());
    for (Transform* c : root.Children())
        if (c->IsAlive() && c->gameObject()->CompareTag(kPlateTag))
            out.push_back({c->localPosition(), c->localRotation(), c->localScale(), c->gameObject()->layer});
    return out;
}

// Gives the same value as Digest(ReadPlates(root)) without building the list; the filter and the
// fields have to stay the same in both.
uint64_t DigestOf(const Transform& root) {
    uint64_t sum = 0;
    for (Transform* c : root.Children())
        if (c->IsAlive() && c->gameObject()->CompareTag(kPlateTag))
            sum += PlateHash({c->localPosition(), c->localRotation(), c->localScale(), c->gameObject()->layer});
    return sum;
}

std::vector<std::vector<uint8_t>> Encode(uint64_t id, uint64_t digest, const std::vector<PlateRecord>& plates,
                                         uint32_t platesPerPart) {
    std::vector<std::vector<uint8_t>> parts;
    const uint32_t total = static_cast<uint32_t>(plates.size());
    // Rounds up: 3,200 plates at 1,500 a part give 4,699 / 1,500 = 3 parts. An empty structure
    // still gets one part, so the receiver learns that no plates are left. platesPerPart must not
    // be 0.
    const uint32_t count = total == 0 ? 1 : (total + platesPerPart - 1) / platesPerPart;
    for (uint32_t k = 0; k < count; ++k) {
        size_t begin = static_cast<size_t>(k) * platesPerPart;
        size_t end = std::min(plates.size(), begin + platesPerPart);
        std::map<PaletteKey, uint32_t> index;
        std::vector<const PlateRecord*> palette;
        // emplace succeeds only for a combination new to this part, and the palette's size before
        // the push is the index that the new entry gets.
        for (size_t i = begin; i < end; ++i)
            if (index.emplace(KeyOf(plates[i]), static_cast<uint32_t>(palette.size())).second) palette.push_back(&plates[i]);
        ByteWriter w;
        w.WriteU64(id);
        w.WriteU64(digest);
        w.WriteVarU64(total);
        w.WriteVarU64(k);
        w.WriteVarU64(count);
        w.WriteVarU64(palette.size());
        for (const PlateRecord* p : palette) {
            w.WriteQuaternion(p->rotation);
            w.WriteVector3(p->scale);
            w.WriteVarU64(static_cast<uint64_t>(p->layer));
        }
        w.WriteVarU64(end - begin);
        for (size_t i = begin; i < end; ++i) {
            w.WriteVector3(plates[i].position);
            w.WriteVarU64(index[KeyOf(plates[i])]);
        }
        parts.push_back(std::move(w.Data()));
    }
    return parts;
}

bool DecodePart(const std::vector<uint8_t>& bytes, StructureStatePart& out, std::string& why) {
    ByteReader r(bytes);
    uint64_t total, index, count;
    size_t paletteSize, plateCount;
    if (!r.ReadU64(out.id) || !r.ReadU64(out.digest) || !r.ReadVarU64(total) || !r.ReadVarU64(index) ||
        !r.ReadVarU64(count)) {
        why = "truncated header";
        return false;
    }
    // The + 1 lets an empty structure through with its single part. Bounding total here also
    // bounds index and count, so the narrowing to 32 bits at the end loses nothing.
    if (total > kMaxPlates || count == 0 || index >= count || count > total + 1) {
        why = "plate or part counts out of range";
        return false;
    }
    if (!r.ReadCount(paletteSize, kPlatesPerPart, 29)) {
        why = "bad palette";
        return false;
    }
    std::vector<PlateRecord> palette(paletteSize);
    for (PlateRecord& p : palette) {
        uint64_t layer;
        if (!r.ReadQuaternion(p.rotation) || !r.ReadVector3(p.scale) || !r.ReadVarU64(layer) || layer > 31) {
            why = "bad palette entry";
            return false;
        }
        float norm = std::sqrt(p.rotation.x * p.rotation.x + p.rotation.y * p.rotation.y + p.rotation.z * p.rotation.z +
                               p.rotation.w * p.rotation.w);
        // Written as a negated "greater than zero" so that a NaN scale is refused along with zero
        // and negative ones.
        if (std::fabs(norm - 1) > 0.01f || !(p.scale.x > 0 && p.scale.y > 0 && p.scale.z > 0) || !InRange(p.scale, kMaxScale)) {
            why = "palette entry out of range";
            return false;
        }
        p.layer = static_cast<int>(layer);
    }
    if (!r.ReadCount(plateCount, kPlatesPerPart, 13) || plateCount > total) {
        why = "bad plate count";
        return false;
    }
    out.plates.clear();
    out.plates.reserve(plateCount);
    for (size_t i = 0; i < plateCount; ++i) {
        Vector3 position;
        uint64_t entry;
        // The entry is checked against the palette before it is used as an index; with an empty
        // palette, a part that holds plates fails here.
        if (!r.ReadVector3(position) || !r.ReadVarU64(entry) || entry >= palette.size()) {
            why = "bad plate";
            return false;
        }
        if (!InRange(position, kMaxCoordinate)) {
            why = "plate out of range";
            return false;
        }
        PlateRecord p = palette[entry];
        p.position = position;
        out.plates.push_back(p);
    }
    if (!r.AtEnd()) {
        why = "trailing bytes";
        return false;
    }
    out.total = static_cast<uint32_t>(total);
    out.index = static_cast<uint32_t>(index);
    out.count = static_cast<uint32_t>(count);
    return true;
}

void ReplacePlates(Transform& root, const std::vector<PlateRecord>& plates) {
    // Collected first, so the child list is not walked while its objects are being destroyed.
    std::vector<SceneObject*> old;
    for (Transform* c : root.Children())
        if (c->IsAlive() && c->gameObject()->CompareTag(kPlateTag)) old.push_back(c->gameObject());
    for (SceneObject* o : old) Destroy(o);
    for (const PlateRecord& p : plates) {
        SceneObject* plate = CreateObject("plate", &root);
        // Without the tag, ReadPlates and DigestOf would pass over the new plate, and the
        // structure would go on differing from the state just applied.
        plate->tag = kPlateTag;
        plate->layer = p.layer;
        plate->transform()->SetLocalPositionAndRotation(p.position, p.rotation);
        plate->transform()->SetLocalScale(p.scale);
    }
}
}  // namespace StructureState
