// The box shapes of one structure collider: one per exact size, kept across rebuilds and counted by their users.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

class BulletBoxPool {
public:
    // The box of these half extents (margin fitted to its size), made on first use; counts one more user.
    btBoxShape* Acquire(const btVector3& halfExtents);
    // One user of a shape this pool made fewer.
    void Release(const btCollisionShape* shape);
    // Every user is gone (the compound was dropped); the shapes stay for the next build.
    void ForgetUsers();
    // Frees shapes nobody uses once they are many; kept ones do not move.
    void DropUnused();
    // Frees every shape: only when no compound child points at any.
    void Clear();

    size_t size() const { return slots.size(); }

private:
    struct Key {
        uint32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return size_t((uint64_t(k.x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full) ^
                          (uint64_t(k.z) * 0x165667B19E3779F9ull));
        }
    };
    struct Slot {
        std::unique_ptr<btBoxShape> shape;
        Key key;
        uint32_t users = 0;
    };
    static Key KeyOf(const btVector3& v);

    std::vector<Slot> slots;  // a shape's user index is its slot
    std::unordered_map<Key, int, KeyHash> bySize;
    int last = -1;  // parts come in runs of one size
    size_t unused = 0;
};
