// Scene queries and global settings of this peer's physics: ray casts, sphere and capsule overlaps, layer matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/physics/QueryTriggerInteraction.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Layers.h"

class Collider;

// Result order, the same on every peer for the same scene:
// - Raycast: the nearest hit; of equal distances the collider created first.
// - RaycastAll: every collider hit once (its nearest point), by distance, then by creation order.
// - OverlapSphere / OverlapCapsule: each collider once, by creation order (Collider::id).
// A zero direction or a distance of 0 or less gives no hit. Non-finite origins, directions, distances, centres
// and radii give no hit and are logged as warnings. An infinite maxDistance means "as far as the world goes".
// Transforms moved since the last step are seen by every query; colliders whose fields were edited directly
// (rather than through their setters) take their new shape at the next step or Physics::SyncTransforms.
class Physics {
public:
    static constexpr float kMaxRayDistance = 1e6f;  // metres; longer rays are cut here

    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = kMaxRayDistance, uint32_t layerMask = Layers::DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kMaxRayDistance,
                        uint32_t layerMask = Layers::DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The argument order of the game code: origin, direction, distance, mask, hit.
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                        RaycastHit& hit, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         uint32_t layerMask = Layers::DefaultRaycastLayers);
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = kMaxRayDistance,
                                              uint32_t layerMask = Layers::DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                                uint32_t layerMask = Layers::Everything,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                                 uint32_t layerMask = Layers::Everything,
                                                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const Vector3& center, float radius, uint32_t layerMask = Layers::Everything,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Applies moved transforms and edited collider fields now rather than at the next query or step.
    static void SyncTransforms();

    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool value);
};
