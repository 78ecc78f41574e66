/*
 * Builds small network templates from JSON and uses them to prepare the peers of a PeerGroup. The
 * callback from MultiplayerSetup resets a peer's statics, registers the templates through
 * AddNetGamePrefabs and fills in the connection data. That has to happen before SpawnNetworkGame,
 * which asks the manager for a template by name. Once players have joined, FindBody looks up the
 * body of one client among the objects of the current peer's engine.
 */
#include "NetGameContent.h"

#include "frontend/MainMenu.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/GameLauncher.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/content/SceneLoader.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"

using nlohmann::json;

json NetBodyJson() {
    // One description serves Flash, Blood and Flames. With playOnAwake off, none of the effects
    // starts just because a body was created.
    json quiet = {{"type", "ParticleSystem"}, {"playOnAwake", false}, {"looping", true}};
    // Each "ref" in the NetworkPlayer fields names the "id" of a child further down, such as
    // "pistol" for the inactive Pistol object, so the two have to be renamed together.
    return {{"name", "Body"},
            {"components",
             {{{"type", "NetworkObject"}},
              {{"type", "Damagable"}},
              {{"type", "AudioSource"}, {"playOnAwake", false}},
              {{"type", "NetworkPlayer"},
               {"weapons",
                {{{"WeaponName", "Pistol"}, {"WeaponInHands", {{"ref", "pistol"}}}, {"HoldTypeAnimId", 2}},
                 {{"WeaponName", "Knife"}, {"WeaponInHands", {{"ref", "knife"}}}, {"HoldTypeAnimId", 3},
                  {"MuzzleFlash", false}}}},
               {"MuzzleFlash", {{"ref", "flash"}}},
               {"Blood", {{"ref", "blood"}}},
               {"Flames", {{"ref", "flames"}}},
               {"NicknamePlate", {{"ref", "plate"}}},
               {"spine", {{"ref", "spine"}}},
               {"RotationOffset", 10}}}},
            {"children",
             {{{"name", "Character"}, {"children", {{{"name", "Spine"}, {"id", "spine"}}}}},
              {{"name", "Pistol"}, {"id", "pistol"}, {"active", false}},
              {{"name", "Knife"}, {"id", "knife"}, {"active", false}},
              {{"name", "Flash"}, {"id", "flash"}, {"components", {quiet}}},
              {{"name", "Blood"}, {"id", "blood"}, {"components", {quiet}}},
              {{"name", "Flames"}, {"id", "flames"}, {"components", {quiet}}},
              {{"name", "Plate"},
               {"id", "plate"},
               {"position", {0, 2, 0}},
               {"children", {{{"name", "Name"}, {"components", {{{"type", "Text"}, {"text", "unset"}}}}}}}}}}};
}

void AddNetGamePrefabs(NetworkManager& manager) {
    std::string error;
    manager.AddNetworkTemplate("Test/NetBody", SceneLoader::LoadTemplateFromJson(NetBodyJson(), "Test/NetBody", error));
    json networking = {{"name", "Networking"}, {"components", {{{"type", "NetworkObject"}}, {{"type", "Networking"}}}}};
    manager.AddNetworkTemplate(GameLauncher::kNetworkingTemplate,
                             SceneLoader::LoadTemplateFromJson(networking, GameLauncher::kNetworkingTemplate, error));
    json gamemode = {{"name", "Gamemode"},
                     {"components", {{{"type", "NetworkObject"}}, {{"type", "GamemodeManager"}}}}};
    manager.AddNetworkTemplate("Test/Gamemode", SceneLoader::LoadTemplateFromJson(gamemode, "Test/Gamemode", error));
    // Has to be the same name as the one registered for the body above.
    manager.PlayerTemplate = "Test/NetBody";
}

// Tests compare against these names literally: 0 gives "HostPlayer", 2 gives "player2".
std::string PeerName(int peer) { return peer == 0 ? "HostPlayer" : "player" + std::to_string(peer); }

PeerGroup::Setup MultiplayerSetup() {
    return [](int peer, NetworkManager& nm) {
        // Each peer's statics are its own (thread_local), so every peer starts from the same state.
        Networking::RunningSingleplayer = false;
        ServerLobbyUi::GameStarted = false;
        ServerLobbyUi::LobbyPassword.clear();
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
        MainMenu::PlayerName = PeerName(peer);
        MainMenu::NotificationString.clear();
        AddNetGamePrefabs(nm);
        nm.ConnectionApproval = true;
        // Joining is decided on the host, so the clients get no approval handler and just carry a
        // payload.
        if (peer == PeerGroup::kHost) Networking::InstallApproval(nm);
        // Peer 1 sends "player1@@1" and peer 2 sends "player2@@0". The roster test expects "1" in
        // the estr of player 1.
        std::string payload = PeerName(peer) + "@@" + std::to_string(peer % 2);
        nm.ConnectionData.assign(payload.begin(), payload.end());
    };
}

void SpawnNetworkGame() {
    NetworkManager::Singleton->SpawnFromTemplate(GameLauncher::kNetworkingTemplate, Vector3{}, Quaternion::identity,
                                                 NetworkManager::ServerClientId, false);
}

// The owner id alone is not enough: a NetworkPlayer that is not spawned, or is not its owner's
// player object, is passed over.
NetworkPlayer* FindBody(uint64_t owner) {
    for (NetworkPlayer* p : Engine::current()->FindObjectsOfType<NetworkPlayer>(true))
        if (p->IsSpawned() && p->OwnerClientId() == owner && p->GetNetworkObject()->IsPlayerObject()) return p;
    return nullptr;
}
