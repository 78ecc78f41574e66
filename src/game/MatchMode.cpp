/*
 * Converts modes to names and back. Any value but Siege is named "Demolition"; an unknown name
 * leaves the output untouched.
 */
#include "game/MatchMode.h"

thread_local MatchMode::Gamemode MatchMode::CurrentGamemode = MatchMode::Gamemode::Demolition;

std::string MatchMode::GamemodeName(Gamemode mode) { return mode == Gamemode::Siege ? "Siege" : "Demolition"; }

bool MatchMode::GamemodeFromName(const std::string& name, Gamemode& out) {
    if (name == "Demolition") out = Gamemode::Demolition;
    else if (name == "Siege") out = Gamemode::Siege;
    else return false;
    return true;
}
