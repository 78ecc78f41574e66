// Marks a scene object as belonging to one game mode; it removes itself in the other.
#pragma once

#include "modes/GamemodeManager.h"
#include "platform/scene/Behaviour.h"

class GamemodeObject final : public Behaviour {
public:
    GamemodeManager::Gamemode gamemode = GamemodeManager::Gamemode::Demolition;

protected:
    void Awake() override;
};
