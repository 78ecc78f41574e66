/*
 * Shares one box shape among users of the same size. Acquire looks at the last slot used, then in
 * the size map, and creates a shape only if both fail. Release finds the slot through the shape's
 * user index, and shapes without users wait there for reuse until DropUnused or Clear.
 */
#include "platform/physics/bullet/BulletBoxPool.h"

#include <cstring>

#include "platform/physics/bullet/BulletShapeBuilder.h"

BulletBoxPool::Key BulletBoxPool::KeyOf(const btVector3& v) {
    Key k;
    // Sizes are compared by their float bits, so the smallest difference makes a separate shape.
    const float f[3] = {float(v.x()), float(v.y()), float(v.z())};
    std::memcpy(&k.x, &f[0], 4);
    std::memcpy(&k.y, &f[1], 4);
    std::memcpy(&k.z, &f[2], 4);
    return k;
}

btBoxShape* BulletBoxPool::Acquire(const btVector3& halfExtents) {
    const Key key = KeyOf(halfExtents);
    int at = last >= 0 && slots[size_t(last)].key == key ? last : -1;
    if (at < 0) {
        auto it = bySize.find(key);
        if (it != bySize.end()) {
            at = it->second;
        } else {
            at = int(slots.size());
            Slot s;
            s.shape = std::make_unique<btBoxShape>(halfExtents);
            BulletShapeBuilder::FitBoxMargin(*s.shape, halfExtents);
            s.shape->setUserIndex(at);
            s.key = key;
            slots.push_back(std::move(s));
            bySize.emplace(key, at);
            // A new slot starts as unused, so the shared step below can count its first user like
            // any other.
            ++unused;
        }
        last = at;
    }
    Slot& s = slots[size_t(at)];
    if (s.users++ == 0) --unused;
    return s.shape.get();
}

void BulletBoxPool::Release(const btCollisionShape* shape) {
    int at = shape ? shape->getUserIndex() : -1;
    // The pointer check turns away shapes from elsewhere whose user index happens to fit a slot.
    if (at < 0 || size_t(at) >= slots.size() || slots[size_t(at)].shape.get() != shape) return;
    Slot& s = slots[size_t(at)];
    if (s.users > 0 && --s.users == 0) ++unused;
}

void BulletBoxPool::ForgetUsers() {
    for (Slot& s : slots) s.users = 0;
    unused = slots.size();
}

void BulletBoxPool::DropUnused() {
    // A handful of spare sizes cost nothing; damage that keeps making new sizes must not grow the pool forever.
    if (unused <= 64 || unused * 2 <= slots.size()) return;
    // With 200 slots, 120 unused ones are swept; with 100 slots, 60 are kept.
    std::erase_if(slots, [](const Slot& s) { return s.users == 0; });
    bySize.clear();
    // Erasing shifts the slots, so indices and map are renewed; the shapes themselves stay at
    // their addresses.
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].shape->setUserIndex(int(i));
        bySize.emplace(slots[i].key, int(i));
    }
    last = -1;
    unused = 0;
}

void BulletBoxPool::Clear() {
    slots.clear();
    bySize.clear();
    last = -1;
    unused = 0;
}
