// Base of drawn UI elements: a colour and whether the element catches pointers.
#pragma once

#include "platform/core/Color.h"
#include "platform/scene/Component.h"

class RectTransform;

class Graphic : public Component {
public:
    Color color = Color::white;
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
};
