// A wall marker laid along a breachable wall: samples the wall in segments after every change to the
// structures, puts a navigation link through each segment that has been holed through, and answers where an
// operator can blow a way in.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"

class NavMeshAgent;
class NavMeshObstacle;
class SceneObject;
class Transform;

struct BreachingResult {
    std::optional<Vector3> approach;  // none when nothing was found
    Vector3 charge;
};

class AiWall final : public Behaviour {
public:
    static constexpr size_t kMaxSegments = 4096;  // a longer wall is sampled this far only
    static constexpr int kNearestCandidates = 5;

    static thread_local std::vector<Ref<AiWall>> AllWalls;  // in creation order

    std::vector<Vector3> BlockedPositions;  // base points found solid by the last update, in segment order
    float SegmentWidth = 0.45f;    // metres: the probe's diameter and a link's width
    float SegmentHeight = 1.69f;   // metres that must be free for a hole
    float SegmentSpacing = 0.6f;   // metres between base points
    Ref<Transform> EndOne, EndTwo;

    // Re-examines every registered marker, in registration order (after damage or a placed block).
    static void UpdateWallsAtPoints();
    void UpdateWall();
    static BreachingResult GetBreachingPointFromOutside(const Vector3& pos, const Vector3& goal, NavMeshAgent* agent);
    std::vector<Vector3> GetHolePositions() const;
    bool HoleBlocked(const Vector3& pos, float height) const;

    size_t LinkCount() const { return WallHoles.size(); }
    bool HasLinkAt(const Vector3& pos) const { return WallHoles.count(pos) > 0; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    struct PositionLess {
        bool operator()(const Vector3& a, const Vector3& b) const {
            if (a.x != b.x) return a.x < b.x;
            if (a.y != b.y) return a.y < b.y;
            return a.z < b.z;
        }
    };
    Coroutine UpdateWallFixed();

    Ref<NavMeshObstacle> obstacle;
    std::map<Vector3, Ref<SceneObject>, PositionLess> WallHoles;
    bool warnedSpacing = false;
};
