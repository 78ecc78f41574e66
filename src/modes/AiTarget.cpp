/*
 * Keeps the list that AiBase::GetNearestVisibleTarget walks: targets enter it in Awake and leave
 * it in OnDestroy.
 */
#include "modes/AiTarget.h"

#include <algorithm>

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Transform.h"

thread_local std::vector<Ref<AiTarget>> AiTarget::All;

namespace {
const auto reg = ComponentType<AiTarget>("AiTarget")
                     .Field("IsPlayer", &AiTarget::IsPlayer)
                     .Field("TargetPoint", &AiTarget::TargetPoint);
}

Vector3 AiTarget::GetPoint() const {
    if (Transform* t = TargetPoint.get()) return t->position();
    return transform()->position() + Vector3(0, 0.4f, 0);
}

void AiTarget::Awake() {
    // Refs to destroyed targets test false and are dropped here, before the new one joins at the
    // end.
    std::erase_if(All, [](const Ref<AiTarget>& t) { return !t; });
    All.emplace_back(this);
}

void AiTarget::OnDestroy() {
    std::erase_if(All, [this](const Ref<AiTarget>& t) { return !t || t.get() == this; });
}
