// Bloom post-processing, in effect while its object is active: bright parts glow into their surroundings.
#pragma once

#include "platform/scene/Component.h"

class Bloom final : public Component {
public:
    float intensity = 1;   // 0 none
    float threshold = 0.8f;  // brightness (0..1) above which pixels bloom

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    bool registered = false;
};
