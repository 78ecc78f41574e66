// The state of one damage request and its destruction iteration: passes of plate splitting, then the rebuild.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Matrix4x4.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"
#include "structures/PlateIndex.h"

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

    DamageRequest() = default;
    DamageRequest(const DamageRequest&) = delete;
    DamageRequest& operator=(const DamageRequest&) = delete;
    // Hands the plate indexes it kept up to date on to the next request.
    ~DamageRequest();

    std::vector<Vector3> GetPoints() const;
    // Also sets where each returned plate sits in the request's indexes, which the next pass keeps up to date.
    std::vector<Ref<SceneObject>> getHits(const DestructionManager& manager);

    // Splits a plate larger than the voxel size into four, or deletes it; returns its structure root.
    SceneObject* IterateQuadPlate(SceneObject* quadplate);

    // The destruction iteration; keeps the request alive while it runs and always clears the busy flag.
    static Coroutine IteratePlates(std::shared_ptr<DamageRequest> request, Ref<DestructionManager> manager);

    // Reads a large structure's plates into the index that requests keep between hits, so that its first hit
    // does not: at registration, which happens under the map's loading screen. Smaller ones are read when hit.
    static void IndexAhead(SceneObject* root);
    static constexpr size_t kIndexAheadFrom = 4096;  // plates

private:
    // The plates of one object found by the sphere queries, followed through this request's own edits.
    struct ParentIndex {
        Ref<SceneObject> object;
        PlateIndex index;
        uint32_t usedIn = 0;  // the getHits call that last queried it
        uint64_t points = 0;  // bit k: the query around point k found the object in that call
        std::vector<std::vector<uint32_t>> perPoint;  // the entries each point takes, in a call of several points
    };
    struct PlateSlot {
        uint32_t parent;  // in parentIndexes
        uint32_t entry;   // in that index
    };
    std::vector<ParentIndex> parentIndexes;
    std::vector<PlateSlot> plateSlots;  // beside plates
    uint32_t hitsCalls = 0;
    const PlateSlot* editing = nullptr;  // the slot of the plate IterateQuadPlate is handed, when known
    int pass = 0;                        // of the destruction iteration
    // The last pass at which pieces of a plate removed whole would still have been handled.
    int wholeUntil = -1;
    const Transform* staticParent = nullptr;
    bool staticParentIs = false;

    ParentIndex& IndexOf(SceneObject* parent);
    // getHits for several points: each object's plates are walked once for all of them.
    void HitsOfPoints(const DestructionManager& manager, const std::vector<Vector3>& points,
                      std::vector<SceneObject*>& found);
    // The index to tell about edits of `parent`'s children, when it is in step with them before the edits.
    PlateIndex* Following(const Transform* parent);
    void Followed(PlateIndex* index, const Transform* parent);
    // Whether splitting the plate could only end in deleting all its pieces, with nothing to see or hear on the way
    // but a reduced debris effect, which the plate itself can take;
    // `depth` gets the number of splits the pieces would have taken.
    bool GoesWhole(Transform* plate, Transform* parent, int& depth);
    bool IsStatic(const Transform* parent);
    void LeaveDebris(SceneObject* plate, SceneObject* root);
    // Deletes a plate, leaving debris as the setting asks and telling the index that follows its parent.
    void DeletePlate(SceneObject* plate, Transform* root);
    const Matrix4x4& WorldToLocal(const Transform* parent);

    // Most plates of a pass share their parent: its inverse matrix is worked out once per pose.
    const Transform* cachedParent = nullptr;
    uint64_t cachedVersion = 0;
    Matrix4x4 cachedInverse;
};
