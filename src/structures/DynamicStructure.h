// Keeps a structure's navigation surface in step with its shape and registers structures made at run time.
#pragma once

#include "platform/core/Bounds.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class NavMeshSurface;

class DynamicStructure final : public Behaviour {
public:
    bool IgnoreLod = false;  // exclude this structure from LOD culling

    // Rebuilds navigation at most once per physics step; removes the root when it has no children left.
    void OnMeshChange();

private:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    NavMeshSurface* Surface();
    bool ColliderBounds(Bounds& out) const;

    Ref<NavMeshSurface> surface;
    bool Updated = false;
    // Where the structure was at the last rebuild: tiles it has left must be rebuilt too.
    Bounds navBounds;
    bool hasNavBounds = false;
};
