// Development aid: a key switches between the player's rig and the map's free-fly debug camera.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class FreeFlyCamera;
class SceneObject;

class DebugCameraSwitch final : public Behaviour {
public:
    static constexpr const char* kKeyName = "F1";

    // Flies from the player's eyes, or returns to the player where they were left. Only inside the development
    // environment, not while driving, and only in a map that has a debug camera.
    void Toggle();
    bool Flying() const { return flying; }

protected:
    void Update() override;

private:
    bool flying = false;
    bool warned = false;
    Ref<SceneObject> hiddenHud;
};
