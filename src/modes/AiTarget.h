// Marks what the operators may aim at: players' bodies and the supply crate.
#pragma once

#include <vector>

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Transform;

class AiTarget final : public Behaviour {
public:
    static thread_local std::vector<Ref<AiTarget>> All;  // in creation order

    bool IsPlayer = false;     // only players are returned by the body's nearest-target search
    Ref<Transform> TargetPoint;  // optional aim point

    // TargetPoint's position, or 0.4 m above the target's own position.
    Vector3 GetPoint() const;

protected:
    void Awake() override;
    void OnDestroy() override;
};
