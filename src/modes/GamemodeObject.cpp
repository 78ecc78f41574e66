/*
 * On Awake, compares the object's mode with the current one and destroys the whole scene object on
 * a mismatch.
 */
#include "modes/GamemodeObject.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace {
const auto reg = ComponentType<GamemodeObject>("GamemodeObject").Field("gamemode", &GamemodeObject::gamemode);
}

void GamemodeObject::Awake() {
    // This test only warns; the comparison below decides the removal.
    if (gamemode != GamemodeManager::Gamemode::Demolition && gamemode != GamemodeManager::Gamemode::Siege)
        Log::Warning("GamemodeObject names an unknown game mode; the object is removed", gameObject());
    if (gamemode != GamemodeManager::CurrentGamemode) ::Destroy(gameObject());
}
