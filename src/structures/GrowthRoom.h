// Room for the arrays that grow with a structure's plates. Room reserved and not yet written is only address space,
// so it is taken generously: a structure can grow to several times its plates before an array has to move, and
// moving one (a copy of all of it, inside the pass of a hit) stays rare. Pages are taken as the arrays fill, a few
// per hit.
#pragma once

#include <cstddef>
#include <vector>

template <class T>
void GrowRoom(std::vector<T>& v, size_t count) {
    if (v.capacity() < count) v.reserve(count * 4 + 64);
}

// After an array was filled afresh: room for it to double before it moves.
template <class T>
void RoomAhead(std::vector<T>& v) {
    if (v.capacity() < v.size() * 2) v.reserve(v.size() * 4 + 64);
}
