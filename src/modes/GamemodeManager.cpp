#include "modes/GamemodeManager.h"

thread_local GamemodeManager::Gamemode GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
