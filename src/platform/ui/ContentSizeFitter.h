// Resizes its rectangle to the preferred size of the layout group on the same object (growing lists).
#pragma once

#include "platform/scene/Component.h"

enum class FitMode { Unconstrained, PreferredSize };

class ContentSizeFitter final : public Component {
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::PreferredSize;
};
