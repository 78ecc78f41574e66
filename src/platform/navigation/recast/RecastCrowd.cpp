/*
 * Drives navigation agents through a Detour crowd and copies the results back to their components
 * and transforms. Each added agent gets a proxy that outlives its crowd slot: idx is -1 while it
 * is unplaced or crossing a link, and wantMove and target survive so the walk can resume. Update
 * first reconciles moved objects, settings and targets, then steps the crowd, then reads each
 * agent back or moves it over its link. Agents may be added before Init; they wait until Update
 * can place them.
 */
#include "platform/navigation/recast/RecastCrowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Log.h"
#include "platform/core/Quaternion.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/scene/Transform.h"

namespace {
constexpr int kMaxAgents = 128;
constexpr float kArriveSlack = 0.05f;  // metres: closer than this to the destination counts as there
constexpr float kSameTarget = 0.05f;  // metres: a destination this close to the one being sought is the same
constexpr float kMovedByOthers = 0.05f;  // metres the transform may differ from the agent before it is re-placed

// The crowd is seeking the agent's target or follows a path to it (not failed, not reset).
bool SearchLive(unsigned char state) {
    return state != DT_CROWDAGENT_TARGET_NONE && state != DT_CROWDAGENT_TARGET_FAILED;
}

// Detour takes three consecutive floats, so this relies on x, y and z lying next to each other.
// The pointer is good only as long as the vector it came from.
const float* F(const Vector3& v) { return &v.x; }
float Offset(const NavMeshAgent& a) { return std::isfinite(a.baseOffset) ? a.baseOffset : 0.0f; }
// The mesh works with feet, the transform sits baseOffset higher: at y 3 with an offset of 1 the
// feet are at 2. WriteTransform adds the offset back.
Vector3 FeetOf(const NavMeshAgent& a) { return a.transform()->position() - Vector3(0, Offset(a), 0); }
Vector3 V(const float* f) { return Vector3(f[0], f[1], f[2]); }
}  // namespace

// An agent is in one of three states: placed (idx >= 0), crossing a link (idx -1, crossing set) or
// unplaced (idx -1, crossing clear). Update retries the last on every step.
struct NavAgentProxy {
    Ref<NavMeshAgent> agent;
    // Used without a null check in the step code, so Remove must run before the component goes
    // away. The destructor and Unbind go through the Ref instead.
    NavMeshAgent* raw = nullptr;
    int idx = -1;              // in the crowd; -1 when not placed or crossing a link
    bool crossing = false;
    Vector3 crossTo;
    Vector3 crossVia;       // the link's start, walked to first
    bool hasVia = false;
    Vector3 nextLinkStart;  // the next corner, when it is the start of a link
    bool linkAhead = false;
    bool wantMove = false;     // has a destination to walk to
    bool visible = false;      // the request shows as pending until its path is found
    bool arrived = false;
    Vector3 target;
    Vector3 goal;  // the target snapped onto the mesh
    // 0 when no polygon was found near the target. ReadState compares it with the last polygon of
    // the path to tell a complete path from a partial one.
    dtPolyRef targetRef = 0;
    Vector3 lastWritten;
    bool written = false;
    // The clamped settings last seen by PushParams, so that unchanged ones are not sent to the
    // crowd again.
    float params[6] = {};
};

RecastCrowd::RecastCrowd() = default;

// Components can outlive the crowd, so their back pointers are cleared before the proxies are
// freed.
RecastCrowd::~RecastCrowd() {
    for (auto& e : agents)
        if (NavMeshAgent* a = e->agent.get()) a->navProxy = nullptr;
    dtFreeCrowd(crowd);
}

// A call while a crowd exists changes nothing, not even the radius limit or the extents. After a
// failure the crowd is null again, so Init can be retried.
bool RecastCrowd::Init(dtNavMesh* m, dtNavMeshQuery* q, const dtQueryFilter& filter, float maxAgentRadius,
                       const Vector3& placementExtents) {
    if (crowd) return true;
    crowd = dtAllocCrowd();
    if (!crowd || !crowd->init(kMaxAgents, maxAgentRadius, m)) {
        Log::Error("Navigation: the agent crowd could not be made; agents will not move");
        dtFreeCrowd(crowd);
        crowd = nullptr;
        return false;
    }
    mesh = m;
    query = q;
    maxRadius = maxAgentRadius;
    extents = placementExtents;
    SetFilter(filter);
    return true;
}

void RecastCrowd::SetFilter(const dtQueryFilter& filter) {
    // The crowd gets a copy, but the mesh queries here use this pointer, so the caller's filter
    // must stay alive.
    filterRef = &filter;
    if (crowd) *crowd->getEditableFilter(0) = filter;
}

NavAgentProxy* RecastCrowd::Find(const NavMeshAgent& a) const { return a.navProxy; }

void RecastCrowd::Add(NavMeshAgent& a) {
    if (a.navProxy) return;
    auto e = std::make_unique<NavAgentProxy>();
    e->agent = &a;
    e->raw = &a;
    a.navProxy = e.get();
    a.state.onNavMesh = false;
    a.state.onOffMeshLink = false;
    // A destination set while the agent was disabled is walked to once it is placed.
    e->wantMove = a.state.hasDestination;
    e->target = a.state.destination;
    agents.push_back(std::move(e));
    if (mesh) Place(*agents.back(), FeetOf(a));
}

// Frees the crowd slot while idx is still known, then erases the proxy, which destroys it; e must
// not be used afterwards.
void RecastCrowd::Remove(NavMeshAgent& a) {
    NavAgentProxy* e = a.navProxy;
    if (!e) return;
    if (crowd && e->idx >= 0) crowd->removeAgent(e->idx);
    a.navProxy = nullptr;
    a.state.onNavMesh = false;
    a.state.onOffMeshLink = false;
    a.state.pending = false;
    agents.erase(std::remove_if(agents.begin(), agents.end(), [e](const auto& p) { return p.get() == e; }),
                 agents.end());
}

// Takes the agents out of the crowd but keeps their proxies and destinations, so a later Update
// places them again and asks for their paths.
void RecastCrowd::Unbind() {
    for (auto& e : agents) {
        if (crowd && e->idx >= 0) crowd->removeAgent(e->idx);
        e->idx = -1;
        e->crossing = false;
        if (NavMeshAgent* a = e->agent.get()) {
            a->state.onNavMesh = false;
            a->state.onOffMeshLink = false;
        }
    }
}

// Clamps the agent's settings and sends them to the crowd when they changed. force is for a new
// slot, which holds only default values even when the remembered ones match.
void RecastCrowd::PushParams(NavAgentProxy& e, bool force) {
    NavMeshAgent& a = *e.raw;
    // Content values: non-finite ones count as nothing, and the radius stays within what the crowd was made for.
    auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    float now[6] = {std::clamp(finite(a.speed, 0), 0.0f, 100.0f), std::clamp(finite(a.acceleration, 0), 0.0f, 1000.0f),
                    std::clamp(finite(a.radius, 0.35f), 0.05f, maxRadius), std::clamp(finite(a.height, 1.8f), 0.1f, 20.0f),
                    static_cast<float>(std::clamp(a.avoidancePriority, 0, 99)), 0};
    if (!force && std::equal(now, now + 6, e.params)) return;
    std::copy(now, now + 6, e.params);
    if (!crowd || e.idx < 0) return;
    // Starts from the slot's present values and overwrites those managed here. A radius of 0.35
    // gives a query range of 4.2 m and an optimization range of 10.5 m; priority 0 gives a
    // separation weight of 2.98, priority 50 gives 1.98 and 99 gives 1.
    dtCrowdAgentParams p = crowd->getAgent(e.idx)->params;
    p.maxSpeed = now[0];
    p.maxAcceleration = now[1];
    p.radius = now[2];
    p.height = now[3];
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType = 0;
    // Lower numbers are avoided more, as the agent's field says; Detour has no priority, so weight it.
    p.separationWeight = 1 + (99 - now[4]) / 50;
    p.queryFilterType = 0;
    crowd->updateAgentParameters(e.idx, &p);
}

// Puts the agent on the mesh point nearest to the position, giving up any slot or crossing it had.
// On failure it is left unplaced and Update tries again from its transform.
bool RecastCrowd::Place(NavAgentProxy& e, const Vector3& position) {
    NavMeshAgent& a = *e.raw;
    if (crowd && e.idx >= 0) crowd->removeAgent(e.idx);
    e.idx = -1;
    e.crossing = false;
    a.state.onOffMeshLink = false;
    dtPolyRef ref = 0;
    float nearest[3];
    if (!crowd || !query || !IsFinite(position) ||
        dtStatusFailed(query->findNearestPoly(F(position), F(extents), filterRef, &ref, nearest)) || !ref) {
        a.state.onNavMesh = false;
        return false;
    }
    // Minimal values to obtain a slot; the forced PushParams below replaces them with the agent's
    // own.
    dtCrowdAgentParams p{};
    p.radius = 0.35f;
    p.height = 1.8f;
    e.idx = crowd->addAgent(nearest, &p);
    if (e.idx < 0) {
        Log::Warning("Navigation: more than " + std::to_string(kMaxAgents) + " agents; this one stays put",
                     a.gameObject());
        a.state.onNavMesh = false;
        return false;
    }
    PushParams(e, true);
    a.state.onNavMesh = true;
    a.state.position = V(nearest);
    a.state.velocity = Vector3::zero;
    // A dt of 0 moves the object but leaves its rotation alone.
    WriteTransform(e, V(nearest), Vector3::zero, 0);
    // A new slot has no target, so the destination is asked for again, without marking the request
    // as visible.
    if (e.wantMove) Request(e, false);
    return true;
}

// Snaps the target onto the mesh and hands it to the crowd, which searches over later updates.
// Clearing arrived matters: an agent pushed away from its goal and placed again walks back to it.
void RecastCrowd::Request(NavAgentProxy& e, bool visible) {
    NavMeshAgent& a = *e.raw;
    e.arrived = false;
    if (visible) e.visible = true;
    if (!crowd || e.idx < 0) return;  // asked again once placed or across the link
    float nearest[3];
    dtPolyRef ref = 0;
    // The destination may lie a little off the mesh (a player's head, a point in a wall): look wider than for
    // placing an agent.
    Vector3 wide = extents * 2;
    if (dtStatusFailed(query->findNearestPoly(F(e.target), F(wide), filterRef, &ref, nearest)) || !ref) {
        e.targetRef = 0;
        e.visible = false;
        a.state.pending = false;
        a.state.status = NavMeshPathStatus::PathInvalid;
        // This leaves the crowd's target state at NONE, so Update asks again on each step until a
        // polygon is found or the destination is dropped.
        crowd->resetMoveTarget(e.idx);
        return;
    }
    e.targetRef = ref;
    e.goal = V(nearest);
    crowd->requestMoveTarget(e.idx, ref, nearest);
}

// True means the request was taken, not that a path exists; the status tells that later. The
// target is stored even when the result is false, so the agent walks to it if it is placed
// afterwards.
bool RecastCrowd::SetDestination(NavMeshAgent& a, const Vector3& target, bool building) {
    NavAgentProxy* e = Find(a);
    if (!e) return false;
    // The same destination again (an AI asks every frame): the search under way goes on. Asked anew it would
    // restart, and a long or unreachable path would stay pending for ever.
    const bool same = e->wantMove && !e->arrived && a.state.hasDestination && e->targetRef && !e->crossing &&
                      crowd && e->idx >= 0 && SearchLive(crowd->getAgent(e->idx)->targetState) &&
                      (target - e->target).sqrMagnitude() < kSameTarget * kSameTarget;
    a.state.destination = target;
    a.state.hasDestination = true;
    e->target = target;
    e->wantMove = true;
    if (same) return true;
    if (e->crossing) {
        // Asked again at the far end of the link.
        a.state.pending = true;
        e->visible = true;
        return true;
    }
    // Unplaced with a mesh present and nothing building counts as a failure. Otherwise the request
    // stays pending, and Place makes it once the agent gets a slot.
    if (e->idx < 0 && !(building || !mesh)) {
        a.state.pending = false;
        a.state.status = NavMeshPathStatus::PathInvalid;
        return false;
    }
    a.state.pending = true;
    Request(*e, true);
    return true;
}

// A successful warp keeps the destination and asks for a new path from there. A failed one still
// moves the object, and the agent stays unplaced.
bool RecastCrowd::Warp(NavMeshAgent& a, const Vector3& position) {
    NavAgentProxy* e = Find(a);
    if (!e) return false;
    if (Place(*e, position)) return true;
    a.state.status = NavMeshPathStatus::PathInvalid;
    a.state.pending = false;
    a.state.velocity = Vector3::zero;
    a.transform()->SetPosition(position);
    e->lastWritten = position;
    e->written = true;
    return false;
}

// Forgets the destination but keeps the agent's slot, so it stays on the mesh and others still
// steer around it.
void RecastCrowd::Reset(NavMeshAgent& a) {
    NavAgentProxy* e = Find(a);
    if (!e) return;
    e->wantMove = false;
    e->visible = false;
    e->targetRef = 0;
    a.state.hasDestination = false;
    a.state.pending = false;
    a.state.status = NavMeshPathStatus::PathInvalid;
    if (crowd && e->idx >= 0) crowd->resetMoveTarget(e->idx);
}

// Measures along the path when there is a valid one, and in a straight line otherwise. An agent
// without a slot that is not crossing reports 0.
float RecastCrowd::RemainingDistance(const NavMeshAgent& a) const {
    NavAgentProxy* e = Find(a);
    if (!e) return 0;
    // There is no corridor on a link, so this adds two straight lines: to the link's far end, and
    // from there to the target. 2 m left on the link and 5 m beyond it give 7.
    if (e->crossing) return (e->crossTo - a.state.position).magnitude() + (e->target - e->crossTo).magnitude();
    if (!crowd || e->idx < 0) return 0;
    const dtCrowdAgent* ag = crowd->getAgent(e->idx);
    // Arriving resets the crowd's target, so the distance is taken to the remembered goal instead.
    if (e->arrived || ag->targetState != DT_CROWDAGENT_TARGET_VALID) return (V(ag->npos) - e->goal).magnitude();
    constexpr int kMax = 256;
    float straight[kMax * 3];
    int n = 0;
    // The corridor is a chain of polygons; this pulls it into corner points, at most 256, whose
    // gaps are summed below.
    query->findStraightPath(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(), ag->corridor.getPathCount(),
                            straight, nullptr, nullptr, &n, kMax);
    float sum = 0;
    Vector3 prev = V(ag->npos);
    for (int i = 0; i < n; ++i) {
        Vector3 p = V(straight + i * 3);
        sum += (p - prev).magnitude();
        prev = p;
    }
    return sum;
}

void RecastCrowd::WriteTransform(NavAgentProxy& e, const Vector3& feet, const Vector3& velocity, float dt) {
    NavMeshAgent& a = *e.raw;
    Transform* t = a.transform();
    // When updatePosition is off, written is not set here, and Update skips its check for objects
    // moved by others.
    if (a.updatePosition) {
        Vector3 p = feet + Vector3(0, Offset(a), 0);
        t->SetPosition(p);
        e.lastWritten = p;
        e.written = true;
    }
    Vector3 flat(velocity.x, 0, velocity.z);
    // Height is left out so the agent stays upright on slopes, and below 0.1 m/s the direction is
    // too unsteady to turn to.
    if (a.updateRotation && dt > 0 && flat.magnitude() > 0.1f) {
        Quaternion want = Quaternion::LookRotation(flat.normalized(), Vector3::up);
        // The turn is limited per step: an angularSpeed of 120 and a dt of 0.02 allow 2.4. A
        // negative or non-finite speed means no turning.
        float turn = std::isfinite(a.angularSpeed) ? std::max(0.0f, a.angularSpeed) : 0.0f;
        t->SetRotation(Quaternion::RotateTowards(t->rotation(), want, turn * dt));
    }
}

// Walks the agent over a link at its own speed, in up to two legs: to the link's start if it is
// not there yet, then to the far end. It holds no crowd slot meanwhile, so all movement comes from
// here.
void RecastCrowd::Cross(NavAgentProxy& e, float dt) {
    NavMeshAgent& a = *e.raw;
    if (e.hasVia && (e.crossVia - a.state.position).magnitude() < 1e-3f) e.hasVia = false;
    const Vector3 aim = e.hasVia ? e.crossVia : e.crossTo;
    Vector3 to = aim - a.state.position;
    // Distance covered in this step: speed 3.5 with a dt of 0.02 gives 0.07 m.
    float step = std::clamp(std::isfinite(a.speed) ? a.speed : 0.0f, 0.0f, 100.0f) * dt, left = to.magnitude();
    a.state.onOffMeshLink = true;
    // Reaching the link's start ends this step; the rest of the distance is not carried over to
    // the second leg.
    if (e.hasVia && left <= step) {
        a.state.velocity = dt > 0 ? to / dt : Vector3::zero;
        a.state.position = aim;
        e.hasVia = false;
        WriteTransform(e, aim, a.state.velocity, dt);
        return;
    }
    // The second test also catches an agent with speed 0 that is already at the end, and keeps the
    // division by left below away from zero.
    if (left <= step || left < 1e-4f) {
        a.state.position = e.crossTo;
        a.state.velocity = left > 1e-4f && dt > 0 ? to / dt : Vector3::zero;
        WriteTransform(e, e.crossTo, a.state.velocity, dt);
        bool want = e.wantMove, visible = e.visible;
        Place(e, e.crossTo);  // ends the crossing and asks for the destination again
        e.visible = visible || e.visible;
        e.wantMove = want;
        return;
    }
    a.state.velocity = to * (step / left / dt);
    // Scales the remaining vector to one step: with 2 m left and a step of 0.07, the agent moves
    // 0.035 of the way.
    a.state.position = a.state.position + to * (step / left);
    WriteTransform(e, a.state.position, a.state.velocity, dt);
}

// Copies one agent's result out of the crowd after its update: it starts a link crossing, or
// refreshes position, velocity and path status and checks for arrival. Needs a valid idx.
void RecastCrowd::ReadState(NavAgentProxy& e, float dt) {
    NavMeshAgent& a = *e.raw;
    const dtCrowdAgent* ag = crowd->getAgent(e.idx);
    if (ag->state == DT_CROWDAGENT_STATE_OFFMESH) {
        // The crowd would slide the agent across at twice its speed; it walks across at its own instead.
        // From where it stood before this step (the crowd has already jumped it towards the link's start).
        e.crossTo = V(ag->corridor.getPos());
        // The remembered start is used only when it is near, within 1.7 m for a radius of 0.35;
        // otherwise the agent heads straight for the far end.
        e.hasVia = e.linkAhead && (e.nextLinkStart - a.state.position).magnitude() < 2 * a.radius + 1;
        e.crossVia = e.nextLinkStart;
        e.linkAhead = false;
        // ag points into the slot freed here, so the corridor's position has to be read before
        // this.
        crowd->removeAgent(e.idx);
        e.idx = -1;
        e.crossing = true;
        a.state.onOffMeshLink = true;
        Cross(e, dt);
        return;
    }
    a.state.onOffMeshLink = false;
    a.state.onNavMesh = ag->state == DT_CROWDAGENT_STATE_WALKING;
    // Detour ends the corner list at a link, so only the last corner can be its start. It is
    // remembered now because the crossing shows only on a later step.
    e.linkAhead = ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION);
    if (e.linkAhead) e.nextLinkStart = V(&ag->cornerVerts[(ag->ncorners - 1) * 3]);
    a.state.position = V(ag->npos);
    a.state.velocity = V(ag->vel);
    if (e.wantMove && !e.arrived) {
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            // When the goal cannot be reached, Detour's path ends in another polygon near it,
            // which makes it partial.
            bool complete = ag->corridor.getLastPoly() == e.targetRef;
            a.state.status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
            a.state.pending = false;
            e.visible = false;
            // Close enough: stop here rather than creep the last centimetres.
            if (ag->ncorners == 1 && (ag->cornerFlags[0] & DT_STRAIGHTPATH_END)) {
                float d = dtVdist2D(ag->npos, &ag->cornerVerts[0]);
                // A stoppingDistance of 0 still stops within 0.05 m, one of 2 stops within 2 m.
                // Distance is measured flat, so the height test keeps an agent from arriving at a
                // point on the floor above or below.
                if (d <= std::max(a.stoppingDistance, kArriveSlack) && std::fabs(ag->npos[1] - ag->cornerVerts[1]) < 1) {
                    crowd->resetMoveTarget(e.idx);
                    e.arrived = true;
                }
            }
        } else if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
            // FAILED differs from NONE, so Update does not repeat the search until the mesh
            // changes or a new destination is set.
            a.state.status = NavMeshPathStatus::PathInvalid;
            a.state.pending = false;
            e.visible = false;
        }
    }
    // The crowd may still be slowing the agent down; a stopped one reports no velocity, and so
    // does not turn either.
    if (a.state.stopped) a.state.velocity = Vector3::zero;
    WriteTransform(e, a.state.position, a.state.velocity, dt);
}

// One step in fixed order: settings and targets go in before the crowd moves, results come out
// after. meshChanged makes agents that are still walking search again, since their polygons may
// have been replaced.
void RecastCrowd::Update(float dt, bool meshChanged) {
    if (!crowd) return;
    for (auto& p : agents) {
        NavAgentProxy& e = *p;
        NavMeshAgent& a = *e.raw;
        // A crossing agent has no slot and its transform is written by Cross, so none of the
        // checks below apply.
        if (e.crossing) continue;
        // Someone else moved the object (a respawn, a script): the agent goes where it now stands.
        if (a.updatePosition && e.written && (a.transform()->position() - e.lastWritten).magnitude() > kMovedByOthers) {
            // Place also sends the settings and asks for the destination, so nothing is left to do
            // for this agent before the crowd's update.
            Place(e, FeetOf(a));
            continue;
        }
        if (e.idx < 0) {
            Place(e, FeetOf(a));
            continue;
        }
        PushParams(e, false);
        dtCrowdAgent* ag = crowd->getEditableAgent(e.idx);
        if (a.state.stopped) {
            // Only the crowd's target is dropped. wantMove stays set, so once the agent is no
            // longer stopped the NONE state below makes it ask again.
            if (ag->targetState != DT_CROWDAGENT_TARGET_NONE) crowd->resetMoveTarget(e.idx);
        } else if (e.wantMove && !e.arrived && (meshChanged || ag->targetState == DT_CROWDAGENT_TARGET_NONE)) {
            Request(e, false);
        }
    }
    crowd->update(dt, nullptr);
    for (auto& p : agents) {
        NavAgentProxy& e = *p;
        if (e.crossing) {
            // Crossings begun in an earlier step move here; one begun in this step gets its first
            // move from ReadState.
            Cross(e, dt);
            continue;
        }
        if (e.idx >= 0) ReadState(e, dt);
    }
}

// Draws the rest of a crossing, or the next few corners the crowd holds rather than the whole
// path. Path lines are raised 0.15 m so the ground does not hide them.
void RecastCrowd::DebugPaths(NavDebugGeometry& out) const {
    const Color path(1, 0.85f, 0.1f, 1), link(1, 0.3f, 0.9f, 1);
    for (auto& p : agents) {
        const NavAgentProxy& e = *p;
        const NavMeshAgent& a = *e.raw;
        if (e.crossing) {
            out.lines.push_back({a.state.position, e.crossTo, link});
            continue;
        }
        if (!crowd || e.idx < 0 || !e.wantMove) continue;
        const dtCrowdAgent* ag = crowd->getAgent(e.idx);
        Vector3 prev = V(ag->npos);
        for (int i = 0; i < ag->ncorners; ++i) {
            Vector3 c = V(&ag->cornerVerts[i * 3]);
            out.lines.push_back({prev + Vector3(0, 0.15f, 0), c + Vector3(0, 0.15f, 0), path});
            prev = c;
        }
    }
}
