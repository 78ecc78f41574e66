/*
 * Links a surface component to the engine's navigation service and keeps a per-thread list of
 * enabled surfaces. Enabling adds the surface to both, and Start then asks for the first build if
 * buildOnStart is set. Build and update calls are only passed on while the surface is active, and
 * do nothing when the thread has no service.
 */
#include "platform/navigation/NavMeshSurface.h"

#include <algorithm>
#include <vector>

#include "platform/content/ComponentRegistry.h"
#include "platform/navigation/NavigationService.h"
#include "platform/scene/Engine.h"

namespace {
// The strings are separate from the C++ member names, so renaming a member does not rename its
// field.
const auto reg = ComponentType<NavMeshSurface>("NavMeshSurface")
                     .Field("collectObjects", &NavMeshSurface::collectObjects)
                     .Field("layerMask", &NavMeshSurface::layerMask)
                     .Field("agentRadius", &NavMeshSurface::agentRadius)
                     .Field("agentHeight", &NavMeshSurface::agentHeight)
                     .Field("agentClimb", &NavMeshSurface::agentClimb)
                     .Field("agentSlope", &NavMeshSurface::agentSlope)
                     .Field("voxelSize", &NavMeshSurface::voxelSize)
                     .Field("tileSize", &NavMeshSurface::tileSize)
                     .Field("buildOnStart", &NavMeshSurface::buildOnStart);
// The enabled surfaces of this peer, in the order they were enabled: ForObject is asked on every structure
// change, and walking the scene for it would cost more than the rebuild.
thread_local std::vector<NavMeshSurface*> enabledSurfaces;
}  // namespace

void NavMeshSurface::OnEnable() {
    enabledSurfaces.push_back(this);
    if (NavigationService* s = NavigationService::Get()) s->AddSurface(*this);
}

void NavMeshSurface::OnDisable() {
    // The list holds raw pointers, so a surface has to leave it here. One that is enabled again
    // goes to the end and loses its place in ForObject's search.
    enabledSurfaces.erase(std::remove(enabledSurfaces.begin(), enabledSurfaces.end(), this), enabledSurfaces.end());
    if (NavigationService* s = NavigationService::Get()) s->RemoveSurface(*this);
}

void NavMeshSurface::Start() {
    if (buildOnStart) BuildNavMesh();
}

void NavMeshSurface::BuildNavMesh() {
    if (!isActiveAndEnabled()) return;
    if (NavigationService* s = NavigationService::Get()) s->BuildSurface(*this);
}

void NavMeshSurface::UpdateNavMesh(const Bounds& changed, SceneObject* source) {
    if (!isActiveAndEnabled()) return;
    if (NavigationService* s = NavigationService::Get()) s->UpdateSurface(*this, changed, source);
}

// Asks about the whole service, so it is also true while another surface's tiles are building.
bool NavMeshSurface::isBuilding() const {
    NavigationService* s = NavigationService::Get();
    return s && s->IsBuilding();
}

// The nearest active surface at or above the object wins, whatever it collects. Only when there is
// none does enabling order decide, among surfaces set to All.
NavMeshSurface* NavMeshSurface::ForObject(SceneObject* object) {
    if (!object) return nullptr;
    for (Transform* t = object->transform(); t; t = t->parent())
        if (auto* s = t->gameObject()->GetComponent<NavMeshSurface>(); s && s->isActiveAndEnabled()) return s;
    for (NavMeshSurface* s : enabledSurfaces)
        if (s->IsAlive() && s->isActiveAndEnabled() && s->collectObjects == CollectObjects::All) return s;
    return nullptr;
}
