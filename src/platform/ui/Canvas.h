// The root of a UI tree: scales canvas units to the screen from a reference resolution and orders canvases.
#pragma once

#include "platform/core/Rect.h"
#include "platform/core/Vector2.h"
#include "platform/scene/Component.h"

class Canvas final : public Component {
public:
    Vector2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 0.5f;  // 0 scales by width, 1 by height, between: geometric blend
    int sortingOrder = 0;             // higher draws later, on top, and is hit first

    // Screen pixels per canvas unit for the current screen.
    float scaleFactor() const;
    // The whole canvas in canvas units.
    Rect canvasRect() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    bool registered = false;
};
