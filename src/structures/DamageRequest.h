// The state of one damage request and its destruction iteration: passes of plate splitting, then the rebuild.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Matrix4x4.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"

class DestructionManager;
class SceneObject;
class Transform;

class DamageRequest {
public:
    RaycastHit info;
    std::vector<RaycastHit> infos;  // empty for a single-point request
    float voxelSize = 0;
    float damageRadius = 0;
    bool onlyflamable = false;
    float BiggestPiece = 0;
    std::vector<Ref<SceneObject>> plates;
    int debrisId = 0;
    bool DebrisInstantiated = false;
    int platesCreated = 0;

    std::vector<Vector3> GetPoints() const;
    std::vector<Ref<SceneObject>> getHits(const DestructionManager& manager) const;

    // Splits a plate larger than the voxel size into four, or deletes it; returns its structure root.
    SceneObject* IterateQuadPlate(SceneObject* quadplate);

    // The destruction iteration; keeps the request alive while it runs and always clears the busy flag.
    static Coroutine IteratePlates(std::shared_ptr<DamageRequest> request, Ref<DestructionManager> manager);

private:
    void LeaveDebris(SceneObject* plate, SceneObject* root);
    const Matrix4x4& WorldToLocal(const Transform* parent);

    // Most plates of a pass share their parent: its inverse matrix is worked out once per pose.
    const Transform* cachedParent = nullptr;
    uint64_t cachedVersion = 0;
    Matrix4x4 cachedInverse;
};
