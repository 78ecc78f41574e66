// The current game mode of this peer; the rules of each mode grow here.
#pragma once

class GamemodeManager {
public:
    enum class Gamemode { Demolition = 0, Siege = 1 };

    static thread_local Gamemode CurrentGamemode;

    // AI bodies, wall markers and the structure optimiser run only in Siege.
    static bool AiEnabled() { return CurrentGamemode == Gamemode::Siege; }
};
