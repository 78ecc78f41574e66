/*
 * Samples the line from EndOne to EndTwo and sorts the points into solid ones and holes. Start and
 * the WallsChanged hook both lead to UpdateWall, whose coroutine waits for a physics step, probes
 * each point, keeps the links in WallHoles in step with the holes and fills BlockedPositions.
 * GetBreachingPointFromOutside works from those lists across the registered markers and does not
 * probe again, so its answer is as fresh as the last finished update.
 */
#include "modes/AiWall.h"

#include <algorithm>
#include <cmath>

#include "game/WallAnalysis.h"
#include "modes/GamemodeManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshLink.h"
#include "platform/navigation/NavMeshObstacle.h"
#include "platform/navigation/NavMeshPath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Layers.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

thread_local std::vector<Ref<AiWall>> AiWall::AllWalls;

namespace {
const auto reg = ComponentType<AiWall>("AiWall")
                     .Field("SegmentWidth", &AiWall::SegmentWidth)
                     .Field("SegmentHeight", &AiWall::SegmentHeight)
                     .Field("SegmentSpacing", &AiWall::SegmentSpacing)
                     .Field("EndOne", &AiWall::EndOne)
                     .Field("EndTwo", &AiWall::EndTwo);

// Structures and the building hammer sit below the AI and tell it through this hook when walls changed.
[[maybe_unused]] const bool hearsOfChangedWalls = WallAnalysis::WallsChanged.Bind(&AiWall::UpdateWallsAtPoints);

float SqrDistance(const Vector3& a, const Vector3& b) { return (a - b).sqrMagnitude(); }
}  // namespace

void AiWall::Awake() {
    // Leaves before registering, so with the AI off this marker never enters AllWalls and the hook
    // does not reach it.
    if (!GamemodeManager::AiEnabled()) {
        ::Destroy(gameObject());
        return;
    }
    std::erase_if(AllWalls, [](const Ref<AiWall>& w) { return !w; });
    AllWalls.emplace_back(this);
    obstacle = GetComponent<NavMeshObstacle>();
}

void AiWall::Start() { UpdateWall(); }

void AiWall::OnDestroy() {
    std::erase_if(AllWalls, [this](const Ref<AiWall>& w) { return !w || w.get() == this; });
}

void AiWall::UpdateWallsAtPoints() {
    std::vector<Ref<AiWall>> walls = AllWalls;  // an update may add or remove markers
    for (auto& w : walls)
        if (w) w->UpdateWall();
}

void AiWall::UpdateWall() {
    // An inactive marker keeps the links and solid points of its last update.
    if (!IsAlive() || !gameObject()->activeInHierarchy()) return;
    StartCoroutine(UpdateWallFixed());
}

std::vector<Vector3> AiWall::GetHolePositions() const {
    std::vector<Vector3> out;
    if (!EndOne || !EndTwo) return out;
    // Written as a negation so that NaN is caught too. A spacing of 0 would repeat the first point
    // until kMaxSegments.
    if (!(SegmentSpacing > 0) || !std::isfinite(SegmentSpacing)) {
        if (!warnedSpacing) Log::Warning("Wall marker with a segment spacing of 0 or less has no segments", gameObject());
        const_cast<AiWall*>(this)->warnedSpacing = true;
        return out;
    }
    const Vector3 a = EndOne->position(), b = EndTwo->position();
    const float length = Vector3::Distance(a, b);
    if (!std::isfinite(length) || length <= 0) return out;
    const Vector3 d = (b - a) / length;
    // EndTwo itself is left out: a length of 2 with spacing 0.6 gives points at 0, 0.6, 1.2 and
    // 1.8.
    for (float t = 0; t < length && out.size() < kMaxSegments; t += SegmentSpacing) out.push_back(a + d * t);
    return out;
}

bool AiWall::HoleBlocked(const Vector3& pos, float height) const {
    const float r = SegmentWidth / 2;
    // With the defaults the centres lie 0.475 and 1.44 above the base and the radius is 0.225, so
    // the capsule spans 0.25 to 1.665 m. Remains of the wall lower than 0.25 m do not block a
    // hole.
    const Vector3 bottom = pos + Vector3::up * (r + 0.25f), top = pos + Vector3::up * (height - 0.25f);
    // Just the tag on the collider's own object counts, so characters or furniture without it
    // leave a hole open.
    for (Collider* c : Physics::OverlapCapsule(bottom, top, r, Layers::Everything, QueryTriggerInteraction::Ignore))
        if (c && c->gameObject()->CompareTag("QuadTreeParent")) return true;
    return false;
}

Coroutine AiWall::UpdateWallFixed() {
    // Emptied before the wait, so a marker in the middle of an update offers no breaching points.
    BlockedPositions.clear();
    // Colliders changed by the damage are in place after the next physics step.
    co_await WaitForFixedUpdate{};
    std::vector<Vector3> blocked;
    std::shared_ptr<Template> linkTemplate;
    for (const Vector3& p : GetHolePositions()) {
        // Found by exact coordinates. This works because unchanged ends and spacing give identical
        // points on each update, so they must stay fixed while links exist.
        auto hole = WallHoles.find(p);
        if (HoleBlocked(p, SegmentHeight)) {
            blocked.push_back(p);
            // The segment is solid again, for example after a block was placed, so its link has to
            // go.
            if (hole != WallHoles.end()) {
                if (SceneObject* link = hole->second.get()) ::Destroy(link);
                WallHoles.erase(hole);
            }
            continue;
        }
        // A link destroyed elsewhere leaves a Ref that tests false, and a new one is made in its
        // place.
        if (hole != WallHoles.end() && hole->second) continue;
        if (!linkTemplate) linkTemplate = Resources::Load("Ai/Link");
        if (!linkTemplate || !linkTemplate->Root()) {
            Log::Error("No link template \"Ai/Link\": a hole in the wall is not walkable", gameObject());
            break;
        }
        SceneObject* link = Instantiate(*linkTemplate, p, transform()->rotation());
        if (!link) continue;
        if (NavMeshLink* l = link->GetComponentInChildren<NavMeshLink>(true)) {
            l->UpdateLink();
            l->SetWidth(SegmentWidth);
        }
        WallHoles[p] = link;
    }
    // Replaced whole, so that updates overlapping in time never list a segment twice.
    BlockedPositions = std::move(blocked);
}

// Gathers a standing point for each solid segment, keeps those the agent can fully reach, and
// picks at random among the few nearest to goal.
BreachingResult AiWall::GetBreachingPointFromOutside(const Vector3& pos, const Vector3& goal, NavMeshAgent* agent) {
    struct Candidate {
        Vector3 approach, charge;
    };
    std::vector<Candidate> candidates;
    for (const Ref<AiWall>& ref : AllWalls) {
        AiWall* w = ref.get();
        if (!w) continue;
        // Sorts the marker's own list in place, so its segment order lasts only until the first
        // query.
        std::sort(w->BlockedPositions.begin(), w->BlockedPositions.end(),
                  [&](const Vector3& a, const Vector3& b) { return SqrDistance(a, pos) < SqrDistance(b, pos); });
        const Vector3 f = w->transform()->forward();
        for (const Vector3& p : w->BlockedPositions) {
            // The 1.5 favours the side behind the marker: the switch lies 0.25 m in front of the
            // segment. At 0.2 m in front the distances are 1.2 and 1.3, and p - f is still chosen.
            const float d1 = Vector3::Distance(p - f, pos), d2 = Vector3::Distance(p + f * 1.5f, pos);
            const Vector3 approach = d1 < d2 ? p - f : p + f;
            NavMeshPath path;
            // Runs one path query for each solid segment of each marker. A null agent leaves no
            // candidates, so the result is empty.
            if (!agent || !agent->CalculatePath(approach, path) || path.status != NavMeshPathStatus::PathComplete) continue;
            candidates.push_back({approach, p + Vector3::up});
        }
    }
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        return SqrDistance(a.approach, goal) < SqrDistance(b.approach, goal);
    });
    if (candidates.empty()) {
        Log::Info("Not found breaching point!");
        // Callers must test approach first; the zero charge position means nothing here.
        return {std::nullopt, Vector3::zero};
    }
    const int n = std::min(kNearestCandidates, static_cast<int>(candidates.size()));
    // Three candidates give n = 3 and indexes 0 to 2, so calls with the same input can return
    // different points.
    const Candidate& c = candidates[static_cast<size_t>(Random::Range(0, n))];
    return {c.approach, c.charge};
}
