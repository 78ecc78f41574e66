// The one place that starts games: single player on a map, hosting a lobby, joining a host, switching maps.
#pragma once

#include <cstdint>
#include <string>

#include "game/MatchMode.h"

class NetworkManager;

class GameLauncher {
public:
    static constexpr const char* kNetworkManagerTemplate = "Network/NetworkManager";
    static constexpr const char* kNetworkingTemplate = "Network/Networking";

    // The peer's NetworkManager, made from its template when there is none; null (logged) when it cannot be made.
    static NetworkManager* EnsureNetworkManager();
    // Hosts a game nobody can join and spawns the network-game object; the map follows with LoadMapForAll.
    static bool StartSingleplayer();
    // Host only: every peer switches to the scene through the network's scene manager.
    static bool LoadMapForAll(const std::string& sceneName);
    // StartSingleplayer, then LoadMapForAll at once, in the current mode.
    static bool PlayMap(const std::string& sceneName);
    // Sets the mode, then StartSingleplayer and LoadMapForAll at once (the command line has no loading screen).
    static bool PlayMap(const std::string& sceneName, MatchMode::Gamemode mode);
    // "demolition" or "siege" in any letter case, as the command line writes them; false for anything else.
    static bool ModeFromCommandLine(const std::string& text, MatchMode::Gamemode& out);
    // Hosts a lobby others may join with `lobbyPassword` (empty: anyone).
    static bool HostMultiplayer(const std::string& lobbyPassword);
    // Connects to a host; the name's "@" become "_". Approval arrives later (or a disconnect).
    static bool Join(const std::string& address, uint16_t port, const std::string& name, const std::string& password);
    // Client: the host's mode as its approval names it ("Demolition" or "Siege"), taken before the map loads;
    // an empty or unknown name leaves the mode as it is.
    static void TakeHostMode(const std::string& hostInfo);
    // The approval payload "name@password@estr".
    static std::string JoinPayload(const std::string& name, const std::string& password, const std::string& estr);

private:
    static bool SpawnNetworkGame();
};
