// The main menu's way into other players' games: the master server client (one UDP socket, its receive thread
// and a per-frame dispatcher) and the browser screen (list, search, chosen-game window, connecting screen).
// The network half is in ServerBrowserMaster.cpp, the screen in ServerBrowser.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "multiplayer/ServerInfo.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"

class Image;
class InputField;
class NetworkManager;
class SceneObject;
class ServerUi;
class Text;
class Toggle;
class Transform;
class UdpClient;

class ServerBrowser final : public Behaviour {
public:
    static thread_local Ref<ServerBrowser> instance;
    ServerBrowser();
    ~ServerBrowser() override;
    static constexpr float kConnectionTimeOut = 5;     // seconds an attempt may take
    static constexpr float kRefreshInterval = 2;       // seconds between refreshes by the button
    static constexpr float kAvailabilityWait = 5;      // seconds before the unavailability note
    static constexpr uint16_t kDefaultMasterPort = 8889;

    // ---- network half ----
    // The scene's master server: a name or numeric address and its port. --master, then the preference, override
    // both; the development test server (Networking::UsingTestServer) keeps the port and uses 127.0.0.1.
    std::string ServerMasterIp = "127.0.0.1";
    int ServerMasterPort = kDefaultMasterPort;
    Ref<SceneObject> ServersUnavailableMsg;
    std::vector<ServerInfo> Servers;

    // "--master HOST[:PORT]" for this run; empty: the preference, then the test server or the scene's address.
    static thread_local std::string MasterOverride;
    // The master server this browser talks to, as "host:port".
    std::string MasterAddress() const;
    // Stores HOST[:PORT] as the preference and talks to that server from now on; false (logged) when malformed.
    bool SetMasterAddress(const std::string& text);

    // One datagram to the master server; nothing is sent while no browser has its socket open.
    static void SendPacket(const std::string& message);
    void CheckVersion() { SendPacket("vers"); }
    void RefreshList();
    // Registers (or refreshes) the hosted lobby: its name, this player as owner, the map, the players, whether it is
    // locked, the mode, and the game port when it is not the usual one. A locked lobby's password follows in its
    // own datagram, which the master server reads past and forgets.
    static void AddToMasterServer(const std::string& lobbyname, const std::string& map, int players, bool locked,
                                  const std::string& gamemode);
    static void RemoveFromMasterServer() { SendPacket("Remove"); }
    // The game port master servers list when a registration names none.
    static constexpr uint16_t kUsualGamePort = 7777;
    // Handles the oldest received datagram, if any (every frame).
    void DispatchOne();
    // A game of the list ("s@..."), or the master server's version ("v@..."); anything else, or a game with fields
    // missing, is logged and dropped.
    void HandlePacket(const std::string& text);
    bool Responded() const { return responded; }
    // The local port of the socket (tests play the master server with it); 0 until it is open.
    uint16_t LocalPort() const;

    // ---- screen half ----
    Ref<Transform> ServerListParent;
    Ref<SceneObject> ServerInfoWindow;  // content field "ServerInfo": the chosen-game window
    Ref<Image> MapIcon;
    Ref<Text> LobbyName, OwnerName, Gamemode, MapName, PlayerCount;
    Ref<SceneObject> hasPasswordText;
    Ref<InputField> passwordField;
    Ref<Toggle> hideLocked;
    Ref<InputField> SearchField;
    Ref<SceneObject> ConnectigScreen;
    Ref<Text> DisconnectionMessage;
    Ref<InputField> DirectAddressField;   // "host" or "host:port" typed by the player
    Ref<InputField> MasterAddressField;   // shows and changes the master server address
    Ref<Text> ListStatus;                 // the number of games listed

    void ToggleView();
    void RefreshButtonPressed();
    void ReSort();
    void OnServerChosen(ServerUi* server);
    // The direct connect button: the address field's game, through the same window and approval.
    void OnDirectConnect();
    // Chooses the game at `address`:`port` without a row (direct connect and --join).
    void ChooseAddress(const std::string& address, uint16_t port);
    void OnConnectToChosenServer();
    void CloseChosenServerWindow(bool openBrowser);
    void CloseServerBrowser();
    void CancelConnection();
    void OnMasterAddressEdited();  // the master server field's edit ended
    void AddServerToUi(const std::string& name, const std::string& owner, const std::string& ip, const std::string& map,
                       const std::string& players, const std::string& locked, const std::string& port,
                       const std::string& gamemode);
    // The icon of the first map of the map selection with this name; null when none.
    static std::shared_ptr<class Texture> GetMapIcon(const std::string& map);

    // Closes the chosen-game window, if the browser exists; `reopenBrowser` shows the list again.
    static void CloseChosenServerWindowIfAny(bool reopenBrowser);

    bool IsOpen() const;
    bool IsConnecting() const { return StartTimeOut; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OpenSocket();
    void Subscribe();
    void Unsubscribe();
    void OnConnected(uint64_t id);
    void OnDisconnected(uint64_t id);
    void SetPanelVisible(bool visible);
    void ShowChosenWindow(const std::string& lobby, const std::string& mode, const std::string& owner,
                          const std::string& map, const std::string& players, bool locked);
    Coroutine AvailabilityCheck();

    std::unique_ptr<UdpClient> client;
    bool responded = false;
    bool reportedSocketFailure = false;

    std::string chosenIp, chosenPort;
    bool connectionEstabilished = false;
    float ConnectionTimeOut = 0;
    bool StartTimeOut = false;
    float refreshInterval = 0;

    Ref<NetworkManager> subscribedTo;
    uint64_t connectedHandler = 0, disconnectedHandler = 0;
};
