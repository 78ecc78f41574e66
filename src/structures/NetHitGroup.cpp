/*
 * Splits a mixed queue of damage points into one request's points and the rest, keeping each
 * sender at the same index as its point.
 */
#include "structures/NetHitGroup.h"

bool SameRequest(const NetRayHit& a, const NetRayHit& b) {
    return a.voxelSize == b.voxelSize && a.damageRadius == b.damageRadius && a.onlyflamable == b.onlyflamable;
}

void TakeFirstGroup(std::vector<NetRayHit>& hits, std::vector<uint64_t>& senders, std::vector<NetRayHit>& groupHits,
                    std::vector<uint64_t>& groupSenders) {
    groupHits.clear();
    groupSenders.clear();
    senders.resize(hits.size());  // a missing sender counts as the host's
    if (hits.empty()) return;
    // A copy, because the compaction below may overwrite the front element.
    const NetRayHit first = hits.front();
    size_t kept = 0;
    for (size_t k = 0; k < hits.size(); ++k) {
        if (SameRequest(hits[k], first)) {
            groupHits.push_back(hits[k]);
            groupSenders.push_back(senders[k]);
        } else {
            // kept never passes k, so no unread point is overwritten.
            hits[kept] = hits[k];
            senders[kept++] = senders[k];
        }
    }
    hits.resize(kept);
    senders.resize(kept);
}
