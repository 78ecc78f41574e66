// Fades a UI image out after a delay and then destroys its object (the weapon strip's passing entries).
#pragma once

#include "platform/core/Color.h"
#include "platform/scene/Behaviour.h"

class UiFadeOut final : public Behaviour {
public:
    float TimeUntilFadeout = 1;   // seconds before fading starts
    float LerpTime = 0.05f;       // fraction of the remaining alpha removed per frame
    float elapsed = 0;            // seconds
    Color c;                      // the image's colour at creation

protected:
    void Awake() override;
    void Update() override;
};
