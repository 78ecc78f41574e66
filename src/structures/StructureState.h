// The plates of one structure as plain data: a digest that equal plate sets share on every peer, and a compact,
// checked encoding in parts, so that a peer can be sent a structure's shape instead of the hits that made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

class Transform;

struct PlateRecord {
    Vector3 position;  // local to the structure root
    Quaternion rotation;
    Vector3 scale;
    int layer = 0;
};

// One part of a structure's state as it travels: parts share the id, digest and total, and each carries its own
// palette of (rotation, scale, layer), which plates of one structure share by the thousand.
struct StructureStatePart {
    uint64_t id = 0;
    uint64_t digest = 0;
    uint32_t total = 0;      // plates in all parts together
    uint32_t index = 0;      // this part, from 0
    uint32_t count = 1;      // parts in all
    std::vector<PlateRecord> plates;
};

namespace StructureState {
constexpr uint32_t kMaxPlates = 200000;     // more than any structure of a map after any damage allowed
constexpr uint32_t kPlatesPerPart = 1500;   // about 21 KB a part
constexpr float kMaxCoordinate = 10000;     // metres from the root
constexpr float kMaxScale = 1000;

// Order-independent: the sum of one mixed hash per plate, from its pose quantised to a tenth of a millimetre.
uint64_t PlateHash(const PlateRecord& plate);
uint64_t Digest(const std::vector<PlateRecord>& plates);
// The root's direct children tagged "QuadTreePlate", in child order.
std::vector<PlateRecord> ReadPlates(const Transform& root);
uint64_t DigestOf(const Transform& root);

std::vector<std::vector<uint8_t>> Encode(uint64_t id, uint64_t digest, const std::vector<PlateRecord>& plates,
                                         uint32_t platesPerPart = kPlatesPerPart);
// False with `why` set on anything malformed or out of range; `out` is then unspecified.
bool DecodePart(const std::vector<uint8_t>& bytes, StructureStatePart& out, std::string& why);

// Replaces the root's plates with `plates` (plates made by splitting carry no components, so neither do these).
void ReplacePlates(Transform& root, const std::vector<PlateRecord>& plates);
}  // namespace StructureState
