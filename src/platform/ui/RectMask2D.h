// Clips drawing and pointer hits of everything below it to its rectangle (scroll view viewports).
#pragma once

#include "platform/scene/Component.h"

class RectMask2D final : public Component {};
