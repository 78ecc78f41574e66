// The lobby of the main menu: creating a lobby (name, password), the player rows with kick, the lobby's
// information for joiners, the registration at the master server and the start that takes everyone to the map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/Hook.h"
#include "multiplayer/PlayerData.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkListEvent.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"

class Image;
class InputField;
class LobbyPlayer;
class SceneObject;
class Text;
class Transform;

class ServerLobbyUi final : public NetworkBehaviour {
public:
    using Self = ServerLobbyUi;

    static thread_local Ref<ServerLobbyUi> instance;
    // Set when the host starts the game; closes the game to newcomers.
    static thread_local bool GameStarted;
    static thread_local std::string LobbyPassword;
    static thread_local std::string LobbyName;
    static constexpr size_t kMinLobbyName = 4, kMaxLobbyName = 30;  // UTF-16 units
    static constexpr float kRegistrationInterval = 10;              // seconds
    static constexpr float kNamePlateDelay = 1;                     // seconds
    // Gives a player's body on this object its record, for the name plate; the body sits above the lobby and binds this.
    static inline constinit Hook<void(SceneObject*, const PlayerData&)> NameBody;

    // Content fields.
    Ref<Text> ErrorMsg;
    Ref<SceneObject> LobbyCreationMenu;
    Ref<SceneObject> LobbyView;
    Ref<InputField> lobbyNameField, lobbyPasswordField;
    Ref<Transform> LobbyPlayerList;
    Ref<Image> mapicon;
    Ref<Text> selectedMap, selectedGamemode, LobbyNameText;
    Ref<SceneObject> StartServerButton;

    // The scene name of a build index: the path's text between its last "/" and its last ".".
    static std::string NameFromIndex(int buildIndex);
    static std::string NameFromPath(const std::string& path);
    // The lobby name's problem, or empty when it may be used.
    static std::string LobbyNameError(const std::string& name);

    ClientRpc<int32_t, std::string, std::string> LobbyInfo_ClientRpc{this, "LobbyInfo_ClientRpc", &Self::LobbyInfo};
    ClientRpc<uint64_t> PlayerLeft_ClientRpc{this, "PlayerLeft_ClientRpc", &Self::PlayerLeft};
    ClientRpc<> StartClientLoadingClientRpc{this, "StartClientLoadingClientRpc", &Self::StartClientLoading};

    // Buttons.
    void StartCreatingLobby();
    void StartLobby();
    void StartServer();
    void OnLobbyQuit();
    // The creation menu's back button: to the map selection, nothing hosted.
    void CancelCreation();

    void Onlobbyjoined();
    void AddPlayer(const PlayerData& player);
    void RemovePlayer(const PlayerData& player);
    void LobbyPlayerListUpdated(const NetworkListEvent<PlayerData>& e);
    void onPlayerDisconnected(uint64_t id);
    void LobbyCreationError(const std::string& msg);
    void UpdateServerInfo();

    const std::vector<Ref<LobbyPlayer>>& Rows() const { return lobbyPlayerInstances; }
    // The lobby screen is showing (the host's or a client's).
    static bool InLobby();

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnNetworkSpawn() override;

private:
    void LobbyInfo(const int32_t& mapIndex, const std::string& lobbyName, const std::string& mode);
    void PlayerLeft(const uint64_t& id);
    void StartClientLoading();
    void ShowMapLines(int mapIndex);
    void DestroyRows();
    Coroutine PeriodicRegistration();
    Coroutine NamePlate(PlayerData record);

    std::vector<Ref<LobbyPlayer>> lobbyPlayerInstances;
};
