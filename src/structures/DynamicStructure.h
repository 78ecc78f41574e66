// Keeps a structure's navigation surface in step with its shape and registers structures made at run time.
#pragma once

#include "platform/scene/Behaviour.h"

class DynamicStructure final : public Behaviour {
public:
    bool IgnoreLod = false;  // exclude this structure from LOD culling

    // Rebuilds navigation at most once per physics step; removes the root when it has no children left.
    void OnMeshChange();

private:
    void Awake() override;
    void FixedUpdate() override;

    bool Updated = false;
};
