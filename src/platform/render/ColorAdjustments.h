// Colour-adjustment post-processing, in effect while its object is active: saturation -100 (grey) to 100.
#pragma once

#include "platform/core/Color.h"
#include "platform/scene/Component.h"

class ColorAdjustments final : public Component {
public:
    float saturation = 0;     // -100..100; values outside are limited when drawn
    float contrast = 0;       // -100..100
    float postExposure = 0;   // stops
    Color colorFilter = Color::white;

    void SetSaturation(float s) { saturation = s; }
    // The value in effect, limited to its range.
    float effectiveSaturation() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    bool registered = false;
};
