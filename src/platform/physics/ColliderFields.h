// Registers the content fields every collider type shares (the base is abstract, so it has no type entry).
#pragma once

#include "platform/content/ComponentRegistry.h"
#include "platform/physics/Collider.h"

template <class T>
ComponentType<T>& AddColliderFields(ComponentType<T>& type) {
    return type.Field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger));
}
