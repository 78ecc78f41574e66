// First-person look: touch drag (and mouse with left Shift in development) pitches the camera and turns the body.
#pragma once

#include "platform/core/Vector2.h"
#include "platform/scene/Behaviour.h"

class PlayerCameraControl final : public Behaviour {
public:
    float sensitivity = 10;           // mouse look speed (keyboard-and-mouse look only), times the "sens" setting
    float x = 0;                      // accumulated pitch, degrees; positive looks down
    float y = 0;                      // accumulated yaw, degrees
    // Recoil still to be worked off, degrees: x lifts the view, y turns it left. Weapons add to it.
    static thread_local Vector2 Recoil;
    float RecoilCompensation = 0.3f;  // fraction of the recoil worked off per second

protected:
    void Update() override;
};
