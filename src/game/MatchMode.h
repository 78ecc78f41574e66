// The mode of the game being played. The menus and the lobby write it; it outlives scenes.
#pragma once

#include <cstdint>
#include <string>

struct MatchMode {
    enum class Gamemode : int32_t { Demolition = 0, Siege = 1 };

    static thread_local Gamemode CurrentGamemode;

    // AI bodies, wall markers and the structure optimiser run only in Siege.
    static bool AiEnabled() { return CurrentGamemode == Gamemode::Siege; }

    // "Demolition" or "Siege"; reading back is exact and case-sensitive (false for anything else).
    static std::string GamemodeName(Gamemode mode);
    static bool GamemodeFromName(const std::string& name, Gamemode& out);
};
