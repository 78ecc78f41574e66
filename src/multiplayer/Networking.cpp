/*
 * Runs the network game on one peer: it decides who may join, keeps the player list, and handles
 * kicks, lost connections and shutdown. On a multiplayer host, a join request passes through
 * Approval, which applies CheckApproval and records the player; the manager's connect and
 * disconnect events then keep the lobby and the list in step. The same disconnect event means
 * something else on a client, where it leads to OnKicked. RunningSingleplayer steers much of this
 * and must be set before StartServer and before the object is enabled and spawned, as the approval
 * handler and the event handlers are skipped while it is true.
 */
#include "multiplayer/Networking.h"

#include "frontend/LanguageManager.h"
#include "frontend/MainMenu.h"
#include "frontend/MapSelectionScreen.h"
#include "frontend/NetGameHooks.h"
#include "game/MatchMode.h"
#include "multiplayer/Chat.h"
#include "multiplayer/ServerBrowser.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/Engine.h"

// Each thread has its own copy of these two statics, so a value set on one thread is not seen on
// another.
thread_local bool Networking::TestServer = false;
thread_local Ref<Networking> Networking::instance;

namespace {
// The menus end a network game through this when they come back or quit.
[[maybe_unused]] const bool menusStopGames = NetGameHooks::StopNet.Bind([] {
    if (Networking* net = Networking::instance.get()) net->StopNet();
});

const auto reg = ComponentType<Networking>("Networking");

// The host's own highlight flag: the settings store it as an integer, clients send its decimal text.
std::string LocalEstr() {
    Preferences& prefs = Preferences::Current();
    // A flag that was never stored becomes empty text rather than "0"; neither highlights the
    // name.
    if (!prefs.HasKey("estr")) return "";
    return std::to_string(prefs.GetInt("estr", 0));
}

// Where the chosen map sits in the map selection's list; -1 when there is no selection screen or map.
int SelectedMapIndex() {
    MapSelectionScreen* screen = MapSelectionScreen::instance.get();
    if (!screen) return -1;
    // Both the scene id and the name must match, so two entries that share a scene under different
    // names stay distinct. The first match wins.
    for (size_t i = 0; i < screen->Maps.size(); ++i)
        if (screen->Maps[i].MapSceneId == screen->selectedMap.MapSceneId &&
            screen->Maps[i].MapName == screen->selectedMap.MapName)
            return static_cast<int>(i);
    return -1;
}
}  // namespace

bool Networking::UsingTestServer() {
    Engine* e = Engine::current();
    return e && e->IsDevelopment() && TestServer;
}

void Networking::StartServer() {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm) {
        Log::Error("Cannot host: this peer has no NetworkManager");
        return;
    }
    // Installed before StartHost, so the approval rules are in place before the first request can
    // arrive.
    if (!RunningSingleplayer) InstallApproval(*nm);
    nm->StartHost();
}

void Networking::InstallApproval(NetworkManager& manager) {
    manager.ConnectionApprovalCallback = [](const ConnectionApprovalRequest& req, ConnectionApprovalResponse& res) {
        // The lambda may hold `res` by reference because Approval calls it before returning. That
        // is also why res.Approved can be read straight afterwards.
        Approval(req.Payload, req.ClientNetworkId,
                 [&res](bool create, std::optional<std::string> tpl, bool approved, std::optional<Vector3> pos,
                        std::optional<Quaternion> rot) {
                     res.CreatePlayerObject = create;
                     res.PlayerTemplate = tpl.value_or("");
                     res.Approved = approved;
                     res.Position = pos;
                     res.Rotation = rot;
                 });
        // A client that joins without the lobby (straight into a running map) learns the mode here.
        if (res.Approved) res.HostInfo = MatchMode::GamemodeName(MatchMode::CurrentGamemode);
    };
}

bool Networking::CheckApproval(const std::vector<uint8_t>& data, size_t connectedClients,
                               std::vector<std::string>* fieldsOut, std::string* reason) {
    // Stores the reason if the caller wants one and returns false, so each rule below fits in a
    // single return.
    auto refuse = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    std::string text(data.begin(), data.end());
    if (!Utf::IsValidUtf8(text)) {
        Log::Warning("Connection payload is not valid UTF-8; refused");
        return refuse("payload is not UTF-8");
    }
    // "Bob@pw@1" splits into name "Bob", password "pw" and flag "1". Later fields may be missing,
    // which is why the size is checked before fields[1] is read.
    std::vector<std::string> fields = Utf::Split(text, '@');
    // Handed out before the rules run, so the caller has the fields even when one of those rules
    // refuses the request.
    if (fieldsOut) *fieldsOut = fields;
    // With 7 peers connected a request can still pass; with 8 it is refused.
    if (connectedClients >= kMaxPlayers) return refuse("the game is full");
    if (ServerLobbyUi::GameStarted) return refuse("the game has started");
    // Counted in UTF-16 units, not bytes or visible characters: "Al" has 2 and is refused, while
    // two emoji outside the basic plane have 4 and pass.
    size_t nameLength = Utf::Utf16Length(fields[0]);
    if (nameLength < kMinNameLength || nameLength > kMaxNameLength) return refuse("bad name length");
    // A name reaches every log, lobby row, name plate and chat line: a newline or NUL there forges or cuts them.
    if (Utf::HasControlCharacters(fields[0])) return refuse("the name holds control characters");
    const std::string& password = ServerLobbyUi::LobbyPassword;
    // With a lobby password set, "Bob" alone fails here and "Bob@x" fails on the next line unless
    // "x" is the password. With an empty lobby password neither line refuses anyone, whatever was
    // sent.
    if (fields.size() == 1 && !password.empty()) return refuse("no password given");
    if (!password.empty() && (fields.size() < 2 || fields[1] != password)) return refuse("wrong password");
    return true;
}

void Networking::Approval(const std::vector<uint8_t>& data, uint64_t id, const ApprovalCallback& callback) {
    NetworkManager* nm = NetworkManager::Singleton;
    size_t connected = nm ? nm->ConnectedClientsIds().size() : 0;
    std::vector<std::string> fields;
    std::string reason;
    if (!CheckApproval(data, connected, &fields, &reason)) {
        Log::Info("Client " + std::to_string(id) + " refused: " + reason);
        callback(false, std::nullopt, false, std::nullopt, std::nullopt);
        return;
    }
    // The record is added at approval and not at the later connect event, so the player is already
    // listed when ClientConnected runs. A payload without a third field gives an empty flag.
    if (Networking* n = instance.get())
        n->Players.Add(PlayerData(fields[0], id, fields.size() >= 3 ? fields[2] : std::string()));
    else
        Log::Warning("Client " + std::to_string(id) + " approved with no network-game object to record it");
    callback(true, std::nullopt, true, std::nullopt, std::nullopt);
}

// The latest object to wake becomes the instance; OnDestroy clears it only if it still points to
// the object being destroyed.
void Networking::Awake() { instance = this; }

void Networking::OnEnable() {
    if (!RunningSingleplayer) Subscribe();
}

void Networking::OnDestroy() {
    Unsubscribe();
    // Zero means no handler is registered, so StopNet followed by OnDestroy removes the handler
    // once.
    if (listHandler) Players.OnListChanged.Remove(listHandler);
    listHandler = 0;
    if (instance.get() == this) instance = nullptr;
}

void Networking::Subscribe() {
    NetworkManager* nm = NetworkManager::Singleton;
    // The check on subscribedTo keeps a second enable from registering the three handlers twice.
    if (!nm || subscribedTo) return;
    subscribedTo = nm;
    startedHandler = nm->OnServerStarted.Add([this] { ServerStarted(); });
    connectedHandler = nm->OnClientConnectedCallback.Add([this](uint64_t id) { ClientConnected(id); });
    disconnectedHandler = nm->OnClientDisconnectCallback.Add([this](uint64_t id) { ClientDisconnected(id); });
}

void Networking::Unsubscribe() {
    // The manager may be gone already (the peer is shutting down).
    if (subscribedTo) {
        subscribedTo->OnServerStarted.Remove(startedHandler);
        subscribedTo->OnClientConnectedCallback.Remove(connectedHandler);
        subscribedTo->OnClientDisconnectCallback.Remove(disconnectedHandler);
    }
    subscribedTo = nullptr;
}

void Networking::OnNetworkSpawn() {
    // The zero check keeps a repeated spawn from adding a second list handler, which would report
    // each change to the lobby twice.
    if (!RunningSingleplayer && !listHandler)
        listHandler = Players.OnListChanged.Add([this](const NetworkListEvent<PlayerData>& e) { PlayerListChanged(e); });
    NetworkManager* nm = GetNetworkManager();
    if (!nm) return;
    // The host writes its own record before the loop below, so its own row is built from the list
    // like the others.
    if (IsServer()) Players.Add(PlayerData(MainMenu::PlayerName, nm->LocalClientId(), LocalEstr()));
    // Every player gets a row, this one's own included: a player expects to see themselves in the lobby.
    if (IsClient() && instance.get() == this && ServerLobbyUi::instance)
        for (const PlayerData& p : Players) ServerLobbyUi::instance->AddPlayer(p);
}

void Networking::StopNet() {
    // The list handler goes first, so clearing Players below is not passed on to the lobby as a
    // series of row changes.
    if (listHandler) Players.OnListChanged.Remove(listHandler);
    listHandler = 0;
    // Our own shutdown must not come back to us as a lost connection.
    Unsubscribe();
    NetworkManager* nm = NetworkManager::Singleton;
    if (nm && nm->IsServer()) {
        // Removed because a later single-player start installs no handler of its own and would
        // otherwise keep this one, with its lobby rules.
        nm->ConnectionApprovalCallback = nullptr;
        Players.Clear();
    }
    if (nm) nm->Shutdown();
    RunningSingleplayer = true;
    // The object may already be on its way out by this point, so it is destroyed only while still
    // alive.
    if (gameObject()->IsAlive()) ::Destroy(gameObject());
}

void Networking::KickPlayer(uint64_t id) {
    Networking* n = instance.get();
    NetworkManager* nm = NetworkManager::Singleton;
    if (!n || !nm || !n->IsServer()) return;
    if (id == NetworkManager::ServerClientId) {
        Log::Warning("The host cannot kick itself");
        return;
    }
    // The body is despawned while the client is still in the connected table, because the lookup
    // needs its entry. A client without a body skips straight to the disconnect.
    auto it = nm->ConnectedClients().find(id);
    if (it != nm->ConnectedClients().end()) {
        if (NetworkObject* body = it->second.PlayerObject.get()) body->Despawn(true);
    }
    nm->DisconnectClient(id);
    if (ServerLobbyUi::instance) ServerLobbyUi::instance->onPlayerDisconnected(id);
    // The disconnect above may already have run our handler and destroyed nothing else; look again.
    if (Networking* again = instance.get()) again->RemovePlayer(id);
}

PlayerData* Networking::GetPlayer(uint64_t id) {
    // The pointer leads into the list itself, so finish with it before calling anything that adds
    // or removes players.
    for (int i = 0; i < Players.Count(); ++i)
        if (Players[i].Id == id) return &Players.LocalRef(i);
    return nullptr;
}

void Networking::RemovePlayer(uint64_t id) {
    if (!IsServer()) return;
    for (int i = 0; i < Players.Count(); ++i)
        if (Players[i].Id == id) {
            // Returns right after the removal, because the later records move down one index and
            // the loop counter would no longer fit.
            Players.RemoveAt(i);
            return;
        }
}

void Networking::ClientConnected(uint64_t id) {
    if (!IsServer()) return;
    ServerLobbyUi* lobby = ServerLobbyUi::instance.get();
    if (!lobby || !lobby->IsSpawned()) {
        Log::Info("No lobby to send client " + std::to_string(id) + " the lobby information");
        return;
    }
    // Addressed to the new client alone. The map index is -1 when there is no selection screen or
    // the chosen map is not in its list.
    lobby->LobbyInfo_ClientRpc(SelectedMapIndex(), ServerLobbyUi::LobbyName,
                               MatchMode::GamemodeName(MatchMode::CurrentGamemode),
                               ClientRpcParams{std::vector<uint64_t>{id}});
}

void Networking::PlayerListChanged(const NetworkListEvent<PlayerData>& e) {
    if (ServerLobbyUi::instance) ServerLobbyUi::instance->LobbyPlayerListUpdated(e);
}

void Networking::ClientDisconnected(uint64_t id) {
    NetworkManager* nm = NetworkManager::Singleton;
    // On the host this event means that some client left. On any other peer the event is taken as
    // the loss of its own game, which OnKicked handles.
    if (nm && nm->IsServer()) {
        if (ServerLobbyUi::instance) ServerLobbyUi::instance->onPlayerDisconnected(id);
        // The farewell needs the name, so it is sent before RemovePlayer drops the record and ends
        // the pointer's validity.
        if (PlayerData* p = GetPlayer(id)) Chat::SendServerChatMessage(p->Name + " Left");
        RemovePlayer(id);
        return;
    }
    OnKicked();
}

void Networking::OnKicked() {
    NetworkManager* nm = NetworkManager::Singleton;
    Log::Warning("The network game is lost: " + (nm ? nm->LastConnectionEnd().Describe() : std::string("no network")));
    if (ServerLobbyUi::instance) ServerLobbyUi::instance->OnLobbyQuit();
    Engine* e = Engine::current();
    if (!e) return;
    // Scene 0 is the menu. Away from it the message is stored first and the menu scene loaded
    // after; in the menu it is shown directly if the menu object exists and stored otherwise.
    if (e->Scenes().GetActiveScene().buildIndex != 0) {
        MainMenu::NotificationString = LanguageManager::GetLocalizedString("SERVER WAS CLOSED");
        e->Scenes().LoadScene(0);
        return;
    }
    ServerBrowser::CloseChosenServerWindowIfAny(false);
    if (MainMenu::instance) MainMenu::instance->Notify("YOU WERE KICKED BY THE ROOM OWNER");
    else MainMenu::NotificationString = LanguageManager::GetLocalizedString("YOU WERE KICKED BY THE ROOM OWNER");
}

void Networking::SpawnClientItem(const Vector3& pos, const int32_t& id, const ServerRpcParams& params) {
    if (!IsServer()) return;
    // The client id comes from the call's own parameters and not from the request's arguments, so
    // a request cannot name another player. When nothing is placed, the sender also receives a
    // strike.
    if (!PlaceClientItem(pos, id, params.SenderClientId)) {
        Log::Warning("Spawn request for item " + std::to_string(id) + " from client " +
                     std::to_string(params.SenderClientId) + " dropped: this map has no spawn menu");
        if (NetworkManager* nm = NetworkManager::Singleton) nm->Strike(params.SenderClientId, "refused spawn request");
    }
}
