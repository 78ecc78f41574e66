// Sizes a child of a layout group asks for; -1 leaves a value to the child's current rectangle.
#pragma once

#include "platform/scene/Component.h"

class LayoutElement final : public Component {
public:
    float preferredWidth = -1;
    float preferredHeight = -1;
    bool ignoreLayout = false;
};
