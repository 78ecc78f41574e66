/*
 * Starts every kind of game by driving this peer's NetworkManager: single player, a hosted lobby,
 * or a connection to another host. Each start path first obtains a manager, then writes the
 * session flag and the transport fields, and only then begins hosting or connecting, because that
 * step works from what was set. Single player is hosting too, with the transport offline. A
 * hosting peer spawns the network-game object before any map is switched, and a map switch is
 * refused unless this peer is the server. Failures are logged where they are noticed and come back
 * as false or null.
 */
#include "multiplayer/GameLauncher.h"

#include <algorithm>

#include "frontend/NetGameHooks.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/Engine.h"

namespace {
// The menus sit below the network game and start games through these.
[[maybe_unused]] const bool menusStartGames = NetGameHooks::StartSingleplayer.Bind(&GameLauncher::StartSingleplayer) &&
                                              NetGameHooks::LoadMapForAll.Bind(&GameLauncher::LoadMapForAll);
}  // namespace

NetworkManager* GameLauncher::EnsureNetworkManager() {
    if (NetworkManager::Singleton) return NetworkManager::Singleton;
    auto tpl = Resources::Load(kNetworkManagerTemplate);
    if (!tpl || !tpl->Root()) {
        Log::Error(std::string("Cannot start a game: no template ") + kNetworkManagerTemplate);
        return nullptr;
    }
    SceneObject* go = Instantiate(*tpl);
    // The new object must carry the component, and that component must have made itself the
    // Singleton. If either fails the object is destroyed, so no stray manager stays in the scene.
    if (!go->GetComponent<NetworkManager>() || NetworkManager::Singleton != go->GetComponent<NetworkManager>()) {
        Log::Error(std::string(kNetworkManagerTemplate) + " did not make this peer's NetworkManager");
        ::Destroy(go);
        return nullptr;
    }
    return NetworkManager::Singleton;
}

bool GameLauncher::SpawnNetworkGame() {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsServer()) {
        Log::Error("Cannot create the network game: this peer is not hosting");
        return false;
    }
    if (Networking::instance) return true;  // the lobby made it when hosting began
    // Owned by the server's own client and kept across the map switch.
    NetworkObject* o = nm->SpawnFromTemplate(kNetworkingTemplate, Vector3{}, Quaternion::identity,
                                             NetworkManager::ServerClientId, false);
    if (!o) {
        Log::Error(std::string("Cannot create the network game from ") + kNetworkingTemplate);
        return false;
    }
    return true;
}

bool GameLauncher::StartSingleplayer() {
    NetworkManager* nm = EnsureNetworkManager();
    if (!nm) return false;
    // Single player takes over from a running game. StopNet is preferred because it also unhooks
    // the handlers and destroys the network-game object; the bare Shutdown covers a manager that
    // runs without one.
    if (nm->IsListening()) {
        Log::Warning("A network game is running; it is ended before a single-player game starts");
        if (Networking::instance) Networking::instance->StopNet();
        else nm->Shutdown();
    }
    // Set after StopNet and before StartServer: StartServer reads this flag and installs the
    // approval handler only when it is false.
    Networking::RunningSingleplayer = true;
    nm->Transport.UseRelay = false;
    nm->Transport.Offline = true;  // nobody can join: no port is opened
    Networking::StartServer();
    // StartServer returns nothing, so asking the manager whether it is the server now is how a
    // failed start is noticed.
    if (!nm->IsServer()) {
        Log::Error("Cannot start the single-player game: hosting failed");
        return false;
    }
    if (!SpawnNetworkGame()) return false;
    // CheckApproval turns every request away while this is true; HostMultiplayer clears it again
    // for a new lobby.
    ServerLobbyUi::GameStarted = true;
    return true;
}

bool GameLauncher::LoadMapForAll(const std::string& sceneName) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsServer()) {
        Log::Warning("Only the host switches the map (" + sceneName + ")");
        return false;
    }
    return nm->SceneManager().LoadScene(sceneName);
}

// The map is loaded only if the start succeeded, since LoadMapForAll needs a hosting peer.
bool GameLauncher::PlayMap(const std::string& sceneName) { return StartSingleplayer() && LoadMapForAll(sceneName); }

bool GameLauncher::PlayMap(const std::string& sceneName, MatchMode::Gamemode mode) {
    // Written before the start, and it stays written even when the start or the map switch fails.
    MatchMode::CurrentGamemode = mode;
    return PlayMap(sceneName);
}

// `out` is written only on a match, so a caller's default survives false. "SIEGE" is lowered to
// "siege" and matches; "siege " with a trailing space does not.
bool GameLauncher::ModeFromCommandLine(const std::string& text, MatchMode::Gamemode& out) {
    std::string lower = Utf::ToLower(text);
    if (lower == "demolition") out = MatchMode::Gamemode::Demolition;
    else if (lower == "siege") out = MatchMode::Gamemode::Siege;
    else return false;
    return true;
}

bool GameLauncher::HostMultiplayer(const std::string& lobbyPassword) {
    NetworkManager* nm = EnsureNetworkManager();
    if (!nm) return false;
    // Unlike StartSingleplayer, this leaves a running game alone and returns before any setting is
    // touched.
    if (nm->IsListening()) {
        Log::Warning("A network game is already running; host refused");
        return false;
    }
    Networking::RunningSingleplayer = false;
    // CheckApproval reads the password and GameStarted for each request, so both must hold the new
    // lobby's values before hosting begins.
    ServerLobbyUi::LobbyPassword = lobbyPassword;
    ServerLobbyUi::GameStarted = false;
    nm->Transport.Offline = false;
    Networking::StartServer();
    if (!nm->IsServer()) {
        Log::Error("Cannot host the game: hosting failed");
        Networking::RunningSingleplayer = true;
        return false;
    }
    return SpawnNetworkGame();
}

// "@" separates the fields that CheckApproval splits apart again, so one inside the name would
// shift the password and flag. Name "a@b", password "pw" and flag "1" give "a_b@pw@1".
std::string GameLauncher::JoinPayload(const std::string& name, const std::string& password, const std::string& estr) {
    std::string safeName = name;
    std::replace(safeName.begin(), safeName.end(), '@', '_');
    return safeName + "@" + password + "@" + estr;
}

bool GameLauncher::Join(const std::string& address, uint16_t port, const std::string& name,
                        const std::string& password) {
    NetworkManager* nm = EnsureNetworkManager();
    if (!nm) return false;
    if (nm->IsListening()) {
        Log::Warning("A network game is already running; join refused");
        return false;
    }
    Networking::RunningSingleplayer = false;
    nm->Transport.Offline = false;
    nm->Transport.ConnectAddress = address;
    nm->Transport.Port = port;
    // A preference that was never stored is sent as "0", which does not highlight the name.
    std::string payload = JoinPayload(name, password, std::to_string(Preferences::Current().GetInt("estr", 0)));
    nm->ConnectionData.assign(payload.begin(), payload.end());
    // Set before StartClient, so the callback is in place when the host's answer arrives.
    nm->HostInfoCallback = &TakeHostMode;
    if (!nm->StartClient()) {
        // No attempt is under way, so the flag returns to the value it has outside a multiplayer
        // game. A refusal by the host comes later and does not pass here.
        Networking::RunningSingleplayer = true;
        return false;
    }
    return true;
}

void GameLauncher::TakeHostMode(const std::string& hostInfo) {
    if (hostInfo.empty()) return;
    // Left without a value on purpose of the check below: it is read only after GamemodeFromName
    // has reported success.
    MatchMode::Gamemode mode;
    if (!MatchMode::GamemodeFromName(hostInfo, mode)) {
        Log::Warning("The host names an unknown game mode; the mode stays");
        return;
    }
    if (mode != MatchMode::CurrentGamemode) Log::Info("The host plays " + hostInfo);
    MatchMode::CurrentGamemode = mode;
}
