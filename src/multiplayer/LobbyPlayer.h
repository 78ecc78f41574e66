// One player's row in the lobby: the name (highlighted for "1"), and OWNER, KICK or nothing on its button.
#pragma once

#include "multiplayer/PlayerData.h"
#include "platform/core/Color.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Text;

class LobbyPlayer final : public Behaviour {
public:
    PlayerData data;
    Ref<Text> PlayerName;
    Ref<Text> ButtonText;
    Color customColor{1.0f, 0.78f, 0.2f, 1};  // a highlighted name
    Ref<SceneObject> Button;                   // hidden when it has nothing to say

    void Setup(const PlayerData& ply, bool IsOwner, bool canBeKicked, const std::string& estr);
    void OnButtonPressed();
    bool CanBeKicked() const { return canbekicked; }

private:
    bool canbekicked = false;
};
