/*
 * Holds the settings that derived physics worlds share, the layer matrix and gravity, and finds
 * the world for the calling thread's engine. The setters check their input, store it and then call
 * a virtual hook, so a derived world reads the new value when it reacts.
 */
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace {
// Components ask for the world often; the lookup through the engine's services is remembered per thread.
struct WorldCache {
    Engine* engine = nullptr;
    PhysicsWorld* world = nullptr;
};
thread_local WorldCache cache;
}  // namespace

PhysicsWorld::PhysicsWorld() { layerMasks.fill(0xFFFFFFFFu); }

PhysicsWorld::~PhysicsWorld() {
    // Without this, Get() on this thread could return a destroyed world while the same engine is
    // still current.
    if (cache.world == this) cache = {};
}

PhysicsWorld* PhysicsWorld::Get() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (cache.engine == e && cache.world) return cache.world;
    PhysicsWorld* w = e->GetService<PhysicsWorld>();
    // A missing service is not remembered, so a later call looks again.
    if (w) cache = {e, w};
    return w;
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) {
        Log::Warning("IgnoreLayerCollision: layers must be between 0 and 31");
        return;
    }
    // Both rows are written to keep the matrix symmetric: ignoring 3 and 5 clears bit 5 in row 3
    // and bit 3 in row 5.
    uint32_t bitA = 1u << a, bitB = 1u << b;
    if (ignore) {
        layerMasks[a] &= ~bitB;
        layerMasks[b] &= ~bitA;
    } else {
        layerMasks[a] |= bitB;
        layerMasks[b] |= bitA;
    }
    LayerMatrixChanged();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return (layerMasks[a] & (1u << b)) == 0;
}

void PhysicsWorld::SetGravity(const Vector3& g) {
    if (!IsFinite(g)) {
        Log::Warning("Physics gravity must be finite; the value is ignored");
        return;
    }
    gravityValue = g;
    GravityChanged();
}
