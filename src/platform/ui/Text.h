// A UI text: UTF-8, size in canvas units, colour, alignment within its rectangle, optional drop shadow.
#pragma once

#include <string>

#include "platform/core/Vector2.h"
#include "platform/ui/Graphic.h"

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text final : public Graphic {
public:
    Text() { raycastTarget = false; }

    std::string text;
    float fontSize = 32;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;             // break lines at the rectangle's width
    bool shadow = false;
    Color shadowColor{0, 0, 0, 0.5f};
    Vector2 shadowDistance{1, -1};  // canvas units

    void SetText(const std::string& utf8);
};
