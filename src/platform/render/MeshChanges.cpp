#include "platform/render/MeshChanges.h"

#include <algorithm>

void MeshChanges::Add(std::vector<MeshRange>& ranges, MeshRange r) {
    if (r.end <= r.begin) return;
    // Writers mostly go forwards: the common case touches the last range.
    if (!ranges.empty() && r.begin >= ranges.back().begin) {
        MeshRange& last = ranges.back();
        if (r.begin <= last.end) {
            last.end = std::max(last.end, r.end);
            return;
        }
        ranges.push_back(r);
    } else {
        auto at = std::lower_bound(ranges.begin(), ranges.end(), r.begin,
                                   [](const MeshRange& a, uint32_t begin) { return a.begin < begin; });
        // Join the neighbours it touches or overlaps.
        if (at != ranges.begin() && std::prev(at)->end >= r.begin) --at;
        auto past = at;
        while (past != ranges.end() && past->begin <= r.end) {
            r.begin = std::min(r.begin, past->begin);
            r.end = std::max(r.end, past->end);
            ++past;
        }
        at = ranges.erase(at, past);
        ranges.insert(at, r);
    }
    if (ranges.size() <= kMaxRanges) return;
    size_t closest = 0;
    for (size_t i = 1; i + 1 < ranges.size(); ++i)
        if (ranges[i + 1].begin - ranges[i].end < ranges[closest + 1].begin - ranges[closest].end) closest = i;
    ranges[closest].end = ranges[closest + 1].end;
    ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(closest) + 1);
}

void MeshChanges::Append(const MeshChanges& later) {
    for (const MeshRange& r : later.vertices) Add(vertices, r);
    for (const MeshRange& r : later.indices) Add(indices, r);
    to = later.to;
}
