// What the player rig asks of the game mode, which sits above the player and binds these.
#pragma once

#include <vector>

#include "game/Hook.h"
#include "platform/core/Vector3.h"
#include "player/InventoryItem.h"

struct MatchRules {
    // The local player is in the map.
    static inline constinit Hook<void()> PlayerReady;
    // A spawn position for the local player; the zero vector when the map has none for the mode.
    static inline constinit Hook<Vector3()> SpawnPoint;
    // The local player's starting items, in weapon list order.
    static inline constinit Hook<std::vector<InventoryItem>()> Loadout;
};
