// Received damage points become requests one group at a time: points of different requests never share a cut.
#pragma once

#include <cstdint>
#include <vector>

#include "structures/NetRayHit.h"

// Two points belong to one request when they carry the same voxel size, radius and only-flammable flag.
bool SameRequest(const NetRayHit& a, const NetRayHit& b);

// Moves every queued point of the first point's request, in order, from `hits` (and `senders`, kept beside it) into
// `groupHits`/`groupSenders`, which are replaced; the other points stay queued in their order.
void TakeFirstGroup(std::vector<NetRayHit>& hits, std::vector<uint64_t>& senders, std::vector<NetRayHit>& groupHits,
                    std::vector<uint64_t>& groupSenders);
