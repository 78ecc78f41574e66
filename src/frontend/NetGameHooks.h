// What the menus ask of the network game, which sits above them: the network game binds these.
#pragma once

#include <string>

#include "game/Hook.h"

struct NetGameHooks {
    // Ends this peer's network game when one runs.
    static inline constinit Hook<void()> StopNet;
    // Hosts a game nobody can join; false when it could not start.
    static inline constinit Hook<bool()> StartSingleplayer;
    // Host only: every peer switches to the scene.
    static inline constinit Hook<bool(const std::string&)> LoadMapForAll;
};
