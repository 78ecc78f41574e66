// Ends a command-line game whose map could not be loaded, instead of leaving the player in an empty scene.
#pragma once

#include <string>

#include "platform/scene/Behaviour.h"

class MapLoadWatch final : public Behaviour {
public:
    static constexpr int kPatienceFrames = 600;  // a network load on a slow machine; the switch itself is immediate

    std::string map;  // the scene that must become active

    // Watches for `map` on a persistent object of its own.
    static void Watch(const std::string& map);

protected:
    void Update() override;

private:
    int frames = 0;
};
