/*
 * Registers an off-mesh link with the navigation service while the component is enabled, and
 * reports changes to it. The end points are stored in local space and converted on request.
 */
#include "platform/navigation/NavMeshLink.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/navigation/NavigationService.h"
#include "platform/scene/Transform.h"

namespace {
const auto reg = ComponentType<NavMeshLink>("NavMeshLink")
                     .Field("startPoint", &NavMeshLink::startPoint)
                     .Field("endPoint", &NavMeshLink::endPoint)
                     .Field("width", &NavMeshLink::width)
                     .Field("bidirectional", &NavMeshLink::bidirectional)
                     .Field("costModifier", &NavMeshLink::costModifier)
                     .Field("area", &NavMeshLink::area);
}  // namespace

void NavMeshLink::OnEnable() {
    if (NavigationService* s = NavigationService::Get()) s->AddLink(*this);
}

void NavMeshLink::OnDisable() {
    if (NavigationService* s = NavigationService::Get()) s->RemoveLink(*this);
}

void NavMeshLink::UpdateLink() {
    // A disabled link has been removed from the service, so there is nothing to update; enabling
    // it adds it again with its current fields.
    if (!isActiveAndEnabled()) return;
    if (NavigationService* s = NavigationService::Get()) s->LinkChanged(*this);
}

// Computed from the transform at each call, so the result follows the object when it moves, turns
// or scales.
Vector3 NavMeshLink::WorldStart() const { return transform()->TransformPoint(startPoint); }
Vector3 NavMeshLink::WorldEnd() const { return transform()->TransformPoint(endPoint); }
