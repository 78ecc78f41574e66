// The building hammer's placement of blocks; for now only the press that the weapon controller makes.
#pragma once

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"

class Building final : public Behaviour {
public:
    static thread_local Ref<Building> instance;

    bool canbuild = false;  // the ghost exists and may be placed

    // Places a block at the ghost's pose (the arguments are kept for the callers' zero vectors).
    void Build(const Vector3& pos, const Vector3& rot);

protected:
    void Awake() override;
    void OnDestroy() override;
};
