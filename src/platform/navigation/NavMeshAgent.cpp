/*
 * Connects an agent component to the navigation service, which does the path finding and moving.
 * Enabling registers the agent and disabling removes it; requests are checked here and then
 * forwarded. The getters mostly answer from the shared state struct, so they also work while the
 * agent is disabled. Only the remaining distance is asked of the service.
 */
#include "platform/navigation/NavMeshAgent.h"

#include <limits>

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavigationService.h"

namespace {
const auto reg = ComponentType<NavMeshAgent>("NavMeshAgent")
                     .Field("speed", &NavMeshAgent::speed)
                     .Field("angularSpeed", &NavMeshAgent::angularSpeed)
                     .Field("acceleration", &NavMeshAgent::acceleration)
                     .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
                     .Field("radius", &NavMeshAgent::radius)
                     .Field("height", &NavMeshAgent::height)
                     .Field("baseOffset", &NavMeshAgent::baseOffset)
                     .Field("avoidancePriority", &NavMeshAgent::avoidancePriority)
                     .Field("updatePosition", &NavMeshAgent::updatePosition)
                     .Field("updateRotation", &NavMeshAgent::updateRotation);
}  // namespace

void NavMeshAgent::OnEnable() {
    if (NavigationService* s = NavigationService::Get()) s->AddAgent(*this);
}

void NavMeshAgent::OnDisable() {
    if (NavigationService* s = NavigationService::Get()) s->RemoveAgent(*this);
    // The rest of the state is kept, but a disabled agent must not go on reporting its last speed.
    state.velocity = Vector3::zero;
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
    if (!IsFinite(target)) {
        Log::Warning("NavMeshAgent.SetDestination: the target must be finite", gameObject());
        return false;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("NavMeshAgent.SetDestination can only be called on an active agent", gameObject());
        return false;
    }
    NavigationService* s = NavigationService::Get();
    // With no service the request fails and the state is left untouched.
    return s && s->SetAgentDestination(*this, target);
}

bool NavMeshAgent::Warp(const Vector3& position) {
    if (!IsFinite(position)) {
        Log::Warning("NavMeshAgent.Warp: the position must be finite", gameObject());
        return false;
    }
    // An inactive agent is still moved, through its transform alone. The result is false because
    // no mesh point was looked for.
    if (!isActiveAndEnabled()) {
        transform()->SetPosition(position);
        return false;
    }
    NavigationService* s = NavigationService::Get();
    return s && s->WarpAgent(*this, position);
}

void NavMeshAgent::ResetPath() {
    // The service is told only when the agent has a proxy there. The flags below are cleared in
    // either case, so hasPath() turns false and destination() falls back to the object's own
    // position.
    if (NavigationService* s = NavigationService::Get(); s && navProxy) s->ResetAgentPath(*this);
    state.hasDestination = false;
    state.pending = false;
}

bool NavMeshAgent::CalculatePath(const Vector3& target, NavMeshPath& path) const {
    // The state's position lies on the mesh at the feet, while the transform can differ from it by
    // baseOffset or when updatePosition is off. The transform is the fallback for an agent that
    // has no place on the mesh.
    Vector3 from = navProxy && state.onNavMesh ? state.position : transform()->position();
    return NavMesh::CalculatePath(from, target, path);
}

Vector3 NavMeshAgent::destination() const { return state.hasDestination ? state.destination : transform()->position(); }
// A partial path counts as a path here; only PathInvalid does not.
bool NavMeshAgent::hasPath() const { return state.hasDestination && !state.pending && state.status != NavMeshPathStatus::PathInvalid; }
bool NavMeshAgent::pathPending() const { return state.pending; }
NavMeshPathStatus NavMeshAgent::pathStatus() const { return state.status; }
Vector3 NavMeshAgent::velocity() const { return state.velocity; }
bool NavMeshAgent::isOnNavMesh() const { return navProxy && state.onNavMesh; }
bool NavMeshAgent::isOnOffMeshLink() const { return state.onOffMeshLink; }
bool NavMeshAgent::isStopped() const { return state.stopped; }
void NavMeshAgent::SetStopped(bool stopped) { state.stopped = stopped; }

float NavMeshAgent::remainingDistance() const {
    // Must come before the hasPath() test, which is also false while pending and would give 0.
    // Infinity keeps a check such as remainingDistance() <= stoppingDistance from succeeding
    // before the path is found.
    if (state.pending) return std::numeric_limits<float>::infinity();
    if (!hasPath()) return 0;
    NavigationService* s = NavigationService::Get();
    return s && navProxy ? s->AgentRemainingDistance(*this) : 0;
}
