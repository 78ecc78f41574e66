// Where sounds are heard from: put one on the main camera; the first active listener is used.
#pragma once

#include "platform/scene/Component.h"

class AudioListener final : public Component {
public:
    static thread_local float volume;  // master volume of this peer, 0..1
    // Holds every sound of this peer where it is (a full-screen advertisement is up); sounds started
    // meanwhile wait too. Clearing it lets each go on, except what its own source paused.
    static thread_local bool pause;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    bool registered = false;
    void Register(bool on);
};
