// Which parts of a mesh an edit changed, so that a copy kept elsewhere (a GPU buffer) can take only those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Elements [begin, end) of a mesh's arrays.
struct MeshRange {
    uint32_t begin = 0, end = 0;
};

// Everything that differs between version `from` and version `to` of a mesh lies in these ranges: `vertices`
// for any per-vertex array, `indices` for the index list. Ranges are sorted and disjoint, and may reach past the
// arrays' present ends where the mesh shrank; beyond kMaxRanges the nearest ones are joined, gap and all.
struct MeshChanges {
    static constexpr size_t kMaxRanges = 16;
    uint64_t from = 0, to = 0;
    std::vector<MeshRange> vertices, indices;

    // Adds a range to a list kept as described above.
    static void Add(std::vector<MeshRange>& ranges, MeshRange r);
    // Adds all of `later`'s ranges; `to` becomes later's.
    void Append(const MeshChanges& later);
};
