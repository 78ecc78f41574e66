/*
 * Registers a marker component that has no fields or behaviour of its own.
 */
#include "platform/ui/RectMask2D.h"

#include "platform/content/ComponentRegistry.h"

static const auto reg = ComponentType<RectMask2D>("RectMask2D");
