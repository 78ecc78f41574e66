// The server browser's record of one game the master server listed.
#pragma once

#include <string>

#include "platform/scene/Ref.h"

class SceneObject;

struct ServerInfo {
    Ref<SceneObject> UiInstance;  // the game's row in the list
    std::string Name;             // lobby name
    std::string OwnerName;        // the host's player name
    std::string Map;
    int players = 0;              // 0 when the listed text is not a number
    bool locked = false;          // the lobby has a password
    std::string Gamemode;
};
