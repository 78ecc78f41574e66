// One row of the server browser's list: the game's texts, its lock and where to connect.
#pragma once

#include <string>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Text;

class ServerUi final : public Behaviour {
public:
    Ref<Text> OwnerName, LobbyName, Map, Players, Gamemode;
    Ref<SceneObject> lockImg;
    bool locked = false;
    std::string Ip, Port;  // as received

    void Setup(const std::string& name, const std::string& owner, const std::string& ip, const std::string& map,
               const std::string& players, bool locked, const std::string& port, const std::string& gamemode);
    // The row was clicked: it becomes the browser's chosen game.
    void OnClicked();

    // The texts as set up, for the chosen-game window.
    const std::string& NameText() const { return name; }
    const std::string& OwnerText() const { return owner; }
    const std::string& MapText() const { return map; }
    const std::string& PlayersText() const { return players; }
    const std::string& ModeText() const { return mode; }

private:
    std::string name, owner, map, players, mode;
};
