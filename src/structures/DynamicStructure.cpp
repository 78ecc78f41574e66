/*
 * Keeps a structure's navigation tiles in step with its collider and hands roots tagged
 * QuadTreeParent to the manager. Awake registers such a root, at once or a frame later, and Start
 * records the first bounds. OnMeshChange rebuilds the union of the recorded and the current
 * bounds, then records the current ones for the next call. FixedUpdate reopens that path for the
 * next physics step.
 */
#include "structures/DynamicStructure.h"

#include "game/MatchMode.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/physics/MeshCollider.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"

namespace {
const auto reg = ComponentType<DynamicStructure>("DynamicStructure").Field("IgnoreLod", &DynamicStructure::IgnoreLod);
}

void DynamicStructure::Awake() {
    if (NavMeshSurface* own = gameObject()->GetComponent<NavMeshSurface>()) {
        surface = own;
        StartCoroutine([](DynamicStructure* self) -> Coroutine {
            co_await WaitForSeconds(1);
            self->OnMeshChange();
        }(this));
    }
    if (!gameObject()->CompareTag("QuadTreeParent")) return;
    if (DestructionManager* manager = DestructionManager::instance.get()) {
        manager->InitStructure(gameObject());
        return;
    }
    // The map's manager is created later in the same scene load; register once it exists.
    StartCoroutine([](DynamicStructure* self) -> Coroutine {
        co_await NextFrame();
        if (DestructionManager* m = DestructionManager::instance.get())
            m->InitStructure(self->gameObject());
        else
            Log::Warning("A dynamic structure was created in a scene without a DestructionManager", self->gameObject());
    }(this));
}

void DynamicStructure::Start() { hasNavBounds = ColliderBounds(navBounds); }

void DynamicStructure::FixedUpdate() { Updated = false; }

bool DynamicStructure::ColliderBounds(Bounds& out) const {
    const MeshCollider* c = gameObject()->GetComponent<MeshCollider>();
    // When the bounds are not finite, `out` has already been overwritten, so callers must go by
    // the result and not by `out`.
    if (!c || !c->IsAlive() || !c->sharedMesh()) return false;
    out = c->bounds();
    return IsFinite(out.center) && IsFinite(out.extents);
}

NavMeshSurface* DynamicStructure::Surface() {
    if (!surface) surface = NavMeshSurface::ForObject(gameObject());
    return surface.get();
}

void DynamicStructure::OnMeshChange() {
    if (Updated) return;
    Updated = true;
    if (NavMeshSurface* s = Surface()) {
        Bounds now;
        bool hasNow = ColliderBounds(now);
        // Recorded at x 0 to 4 and now at 3 to 6, a structure has 0 to 6 rebuilt. Without a usable
        // collider only the recorded bounds are.
        Bounds changed = hasNavBounds ? navBounds : now;
        if (hasNow && hasNavBounds) changed.Encapsulate(now);
        if (hasNow || hasNavBounds) s->UpdateNavMesh(changed, gameObject());
        if (hasNow) {
            navBounds = now;
            hasNavBounds = true;
        }
    }
    if (transform()->childCount() == 0) Destroy(gameObject());
}

void DynamicStructure::OnDestroy() {
    // A structure that is gone leaves its tiles; only games with AI keep navigation in step.
    if (!MatchMode::AiEnabled() || !hasNavBounds) return;
    // Uses only a surface found earlier; Surface() would start a search from an object that is
    // being destroyed.
    if (NavMeshSurface* s = surface.get()) s->UpdateNavMesh(navBounds);
}
