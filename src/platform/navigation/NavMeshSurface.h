// A navigation surface: collects walkable geometry (static colliders, the ground, structure colliders) and keeps
// this peer's tiled navigation mesh built from it, rebuilding only the tiles a change touches.
#pragma once

#include <cstdint>

#include "platform/core/Bounds.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Layers.h"

class SceneObject;

enum class CollectObjects : int {
    All = 0,       // every collider of the loaded scenes
    Children = 1,  // the colliders on this object and below it
};

// One mesh per peer: every enabled surface adds its geometry to it; the first enabled surface's agent and voxel
// settings shape it (a later surface with other settings is built to the first one's and says so in the log).
// Collected: enabled, non-trigger colliders in `layerMask` that are static or kinematic, or on structure roots;
// not colliders on or under a navigation agent, nor moving bodies. Box-part meshes (structures) count box by box.
// Builds and rebuilds run on a worker thread; their tiles are put in use together at a physics step boundary,
// so agents walk on the previous tiles meanwhile and never on half a change.
class NavMeshSurface final : public Behaviour {
public:
    CollectObjects collectObjects = CollectObjects::All;
    uint32_t layerMask = Layers::Everything;
    float agentRadius = 0.35f;  // metres: walls are kept this far from the mesh's edge
    float agentHeight = 1.8f;   // metres of head room
    float agentClimb = 0.4f;    // metres: steps up to this high are walkable
    float agentSlope = 45;      // degrees: the steepest walkable slope
    float voxelSize = 0.2f;     // metres across one cell; cells are half as high
    int tileSize = 64;          // cells along a tile's side (12.8 m with the default voxel size)
    bool buildOnStart = true;   // build the whole surface before the first frame

    // Rebuilds every tile of this surface from its current geometry (asynchronously).
    void BuildNavMesh();
    // Rebuilds the tiles that `changed` (world space) touches. `source` is the object whose shape changed; its
    // colliders are collected from now on if they were not already (structures made after the build).
    void UpdateNavMesh(const Bounds& changed, SceneObject* source = nullptr);
    // A build or rebuild of this peer's mesh is waiting for the worker or for its step boundary.
    bool isBuilding() const;

    // The surface that keeps `object` walkable: one on the object or an ancestor, else the first enabled surface
    // that collects everything. Null when there is none.
    static NavMeshSurface* ForObject(SceneObject* object);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
};
