/*
 * Runs the multiplayer lobby on the host and on joined players' machines. The host goes from
 * StartCreatingLobby to StartLobby, which opens the server, registers the game with the master
 * server and starts a coroutine that repeats the registration. Changes to the network player list
 * arrive as events that add or remove rows, and on the host also refresh the registration. Joined
 * players get the map, name and mode through LobbyInfo. StartServer sets GameStarted, which stops
 * registrations and row updates, before it loads the map; OnLobbyQuit takes the lobby down
 * instead.
 */
#include "multiplayer/ServerLobbyUi.h"

#include <algorithm>

#include "frontend/LanguageManager.h"
#include "frontend/LoadingScreen.h"
#include "frontend/MainMenu.h"
#include "frontend/MapSelectionScreen.h"
#include "frontend/SceneName.h"
#include "game/MatchMode.h"
#include "multiplayer/GameLauncher.h"
#include "multiplayer/LobbyPlayer.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerBrowser.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"

// Set in Awake and cleared in OnDestroy, so callers must expect null when no lobby screen exists.
thread_local Ref<ServerLobbyUi> ServerLobbyUi::instance;
// Set by StartServer and cleared when a new lobby is prepared. While it is true, registrations,
// list events and departure notices are ignored.
thread_local bool ServerLobbyUi::GameStarted = false;
// Empty means a public lobby. The registration carries just whether it is empty, not the text.
thread_local std::string ServerLobbyUi::LobbyPassword;
// On the host this comes from the name field; on a joined machine LobbyInfo overwrites it with the
// host's name.
thread_local std::string ServerLobbyUi::LobbyName;

namespace {
// Registered during static initialisation. The strings are the keys that content uses for these
// fields, so renaming one here breaks the link to existing content.
const auto reg = ComponentType<ServerLobbyUi>("ServerLobbyUi")
                     .Field("ErrorMsg", &ServerLobbyUi::ErrorMsg)
                     .Field("LobbyCreationMenu", &ServerLobbyUi::LobbyCreationMenu)
                     .Field("LobbyView", &ServerLobbyUi::LobbyView)
                     .Field("lobbyNameField", &ServerLobbyUi::lobbyNameField)
                     .Field("lobbyPasswordField", &ServerLobbyUi::lobbyPasswordField)
                     .Field("LobbyPlayerList", &ServerLobbyUi::LobbyPlayerList)
                     .Field("mapicon", &ServerLobbyUi::mapicon)
                     .Field("selectedMap", &ServerLobbyUi::selectedMap)
                     .Field("selectedGamemode", &ServerLobbyUi::selectedGamemode)
                     .Field("LobbyNameText", &ServerLobbyUi::LobbyNameText)
                     .Field("StartServerButton", &ServerLobbyUi::StartServerButton);

// The comma expression runs the Define calls in turn during static initialisation and yields true;
// the constant exists to trigger them. Content refers to the button actions by these strings.
const bool actions =
    (UiActions::Define<ServerLobbyUi>("ServerLobbyUi", "StartCreatingLobby", &ServerLobbyUi::StartCreatingLobby),
     UiActions::Define<ServerLobbyUi>("ServerLobbyUi", "StartLobby", &ServerLobbyUi::StartLobby),
     UiActions::Define<ServerLobbyUi>("ServerLobbyUi", "StartServer", &ServerLobbyUi::StartServer),
     UiActions::Define<ServerLobbyUi>("ServerLobbyUi", "OnLobbyQuit", &ServerLobbyUi::OnLobbyQuit),
     UiActions::Define<ServerLobbyUi>("ServerLobbyUi", "CancelCreation", &ServerLobbyUi::CancelCreation), true);

void SetShown(const Ref<SceneObject>& o, bool visible) {
    if (SceneObject* obj = o.get()) obj->SetActive(visible);
}
void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->SetText(s);
}
std::string Localised(const std::string& s) { return LanguageManager::GetLocalizedString(s); }

bool PeerIsServer() { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }

std::string CurrentModeName() { return MatchMode::GamemodeName(MatchMode::CurrentGamemode); }
}  // namespace

std::string ServerLobbyUi::NameFromPath(const std::string& path) { return SceneName::FromPath(path); }

std::string ServerLobbyUi::NameFromIndex(int buildIndex) { return SceneName::FromIndex(buildIndex); }

// Returns an empty string when the name is acceptable, otherwise an untranslated message that
// StartLobby localises. Length counts UTF-16 units, so an emoji outside the basic plane counts as
// two.
std::string ServerLobbyUi::LobbyNameError(const std::string& name) {
    size_t length = Utf::Utf16Length(name);
    if (length < kMinLobbyName) return "The name is too short!";
    if (length > kMaxLobbyName) return "The name is too long!";
    return "";
}

bool ServerLobbyUi::InLobby() {
    ServerLobbyUi* lobby = instance.get();
    return lobby && lobby->LobbyView && lobby->LobbyView->activeSelf();
}

// ---- lifecycle ----

void ServerLobbyUi::Awake() {
    // Set before the rest so that code going through the static reference finds this screen.
    // DestroyRows then also clears rows that the content placed under the list.
    instance = this;
    SetShown(LobbyView, false);
    SetShown(LobbyCreationMenu, false);
    DestroyRows();
}

void ServerLobbyUi::OnDestroy() {
    // The check keeps a newer screen's reference intact if that one woke before this one was
    // destroyed.
    if (instance.get() == this) instance = nullptr;
}

void ServerLobbyUi::OnNetworkSpawn() {
    NetworkManager* nm = GetNetworkManager();
    if (!nm || !IsServer() || Networking::RunningSingleplayer) return;
    // An existing network game is reused; spawning a second one would leave two player lists.
    if (!Networking::instance) {
        NetworkObject* o = nm->SpawnFromTemplate(GameLauncher::kNetworkingTemplate, Vector3{}, Quaternion::identity,
                                                 NetworkManager::ServerClientId, false);
        if (!o) Log::Error(std::string("The lobby cannot create the network game from ") + GameLauncher::kNetworkingTemplate);
    }
    // Gives rows to players who were already on the list when this object spawned, apart from the
    // local one. AddPlayer ignores a record that an event has already delivered.
    if (Networking* net = Networking::instance.get())
        for (const PlayerData& p : net->Players)
            if (p.Id != nm->LocalClientId()) AddPlayer(p);
}

// ---- creating and hosting ----

void ServerLobbyUi::StartCreatingLobby() {
    NetworkManager* nm = GameLauncher::EnsureNetworkManager();
    if (nm) nm->Transport.UseRelay = true;
    if (ServerBrowser* browser = ServerBrowser::instance.get()) browser->CheckVersion();
    Networking::RunningSingleplayer = false;
    if (Networking* net = Networking::instance.get()) net->StopNet();
    // Set again after StopNet, so the flag is false whatever StopNet did to it.
    Networking::RunningSingleplayer = false;
    // Must be false before hosting: UpdateServerInfo returns at once while it is true, and the new
    // lobby would not be registered.
    GameStarted = false;
    MapSelectionScreen* maps = MapSelectionScreen::instance.get();
    // The player name goes into the registration as the owner, so without one the creation menu
    // stays closed.
    if (MainMenu::PlayerName.empty()) {
        if (MainMenu* menu = MainMenu::instance.get()) menu->Notify("Please enter your name in the settings tab first");
        if (maps) maps->CloseMapScreen();
        return;
    }
    if (maps) {
        if (Image* icon = mapicon.get()) icon->sprite = maps->selectedMap.MapIcon;
        SetText(selectedMap, Localised("Map") + ": " + maps->selectedMap.MapName);
        maps->CloseMapScreen();
    }
    SetText(selectedGamemode, Localised("Gamemode") + ": " + Localised(CurrentModeName()));
    SetShown(LobbyCreationMenu, true);
    SetText(ErrorMsg, "");
}

// Checks the names before touching the network. Each failure writes to ErrorMsg and returns with
// the creation menu still open, so the player can correct the input and try again.
void ServerLobbyUi::StartLobby() {
    Networking::RunningSingleplayer = false;
    if (MainMenu::PlayerName.empty()) return LobbyCreationError(Localised("Please enter your name in the settings tab first"));
    const std::string name = lobbyNameField ? lobbyNameField->text : std::string();
    if (std::string problem = LobbyNameError(name); !problem.empty()) return LobbyCreationError(Localised(problem));
    SetShown(StartServerButton, true);
    LobbyName = name;
    // A missing password field counts as an empty password, which makes the lobby public.
    LobbyPassword = lobbyPasswordField ? lobbyPasswordField->text : std::string();
    SetText(LobbyNameText, Localised(LobbyPassword.empty() ? "Public Lobby" : "Private Lobby") + ": " + LobbyName);

    NetworkManager* nm = GameLauncher::EnsureNetworkManager();
    if (!nm) return LobbyCreationError("Cannot host a game");
    // A session that is still listening is ended first, so that the lobby starts from a stopped
    // network manager.
    if (nm->IsListening()) nm->Shutdown();
    nm->Transport.Offline = false;
    Networking::StartServer();
    // StartServer's outcome is read from the manager's state: if it is not a server now, hosting
    // failed and no registration is sent.
    if (!nm->IsServer()) {
        Log::Error("Cannot host the lobby on port " + std::to_string(nm->Transport.Port));
        return LobbyCreationError("Cannot host on port " + std::to_string(nm->Transport.Port));
    }
    Log::Info("Lobby " + LobbyName + " open on port " + std::to_string(nm->ListeningPort()));
    // Sent directly because PeriodicRegistration waits a full interval before its first send; the
    // lobby would otherwise appear in the list late.
    UpdateServerInfo();
    StartCoroutine(PeriodicRegistration());
    SetShown(LobbyView, true);
    SetShown(LobbyCreationMenu, false);
}

// Returns to map selection in single-player mode, undoing the flag that StartCreatingLobby
// cleared.
void ServerLobbyUi::CancelCreation() {
    SetShown(LobbyCreationMenu, false);
    Networking::RunningSingleplayer = true;
    if (MapSelectionScreen* maps = MapSelectionScreen::instance.get()) maps->OpenMapSelecteionScreen();
}

void ServerLobbyUi::LobbyCreationError(const std::string& msg) { SetText(ErrorMsg, msg); }

void ServerLobbyUi::UpdateServerInfo() {
    if (GameStarted) return;
    NetworkManager* nm = NetworkManager::Singleton;
    MapSelectionScreen* maps = MapSelectionScreen::instance.get();
    // The list already holds a player being approved, whom the connected clients do not count yet.
    int players = nm ? static_cast<int>(nm->ConnectedClientsIds().size()) : 1;
    // The larger count wins: with two connected clients and three records on the list, 3 is sent.
    // Without a network manager the count starts at 1, for the host.
    if (Networking* net = Networking::instance.get()) players = std::max(players, net->Players.Count());
    ServerBrowser::AddToMasterServer(LobbyName, maps ? maps->selectedMap.MapName : std::string(), players,
                                     !LobbyPassword.empty(), CurrentModeName());
}

// Repeats the registration until this machine stops being the server or the game starts. Both are
// tested after each wait, so a lobby closed during the wait sends nothing more.
Coroutine ServerLobbyUi::PeriodicRegistration() {
    co_await WaitForSeconds(kRegistrationInterval);
    while (PeerIsServer() && !GameStarted) {
        UpdateServerInfo();
        co_await WaitForSeconds(kRegistrationInterval);
    }
}

// ---- players ----

void ServerLobbyUi::LobbyPlayerListUpdated(const NetworkListEvent<PlayerData>& e) {
    // Once the game starts, the rows no longer follow the list.
    if (GameStarted) return;
    // The host alone registers the game. The list feeds the player count, so each event that
    // arrives before the start refreshes it.
    if (IsServer()) UpdateServerInfo();
    if (e.Type == NetworkListEventType::Add) AddPlayer(e.Value);
    else if (e.Type == NetworkListEventType::Remove) RemovePlayer(e.Value);
}

void ServerLobbyUi::AddPlayer(const PlayerData& record) {
    // The list and its events may both hand over one record; it gets one row.
    for (const Ref<LobbyPlayer>& row : lobbyPlayerInstances)
        if (row && row->data.Id == record.Id) return;
    // Started before the row is built, so the player's body still gets its name when the row's
    // template or parent is missing.
    StartCoroutine(NamePlate(record));
    auto tpl = Resources::Load("Ui/LobbyPlayer");
    Transform* parent = LobbyPlayerList.get();
    if (!tpl || !tpl->Root() || !parent) {
        Log::Warning("The lobby has no row for " + record.Name + " (Ui/LobbyPlayer or LobbyPlayerList missing)");
        return;
    }
    SceneObject* go = Instantiate(*tpl, parent);
    LobbyPlayer* row = go->GetComponent<LobbyPlayer>();
    if (!row) row = go->AddComponent<LobbyPlayer>();
    // The first flag marks the host's own record, the second tells the row whether this machine is
    // the host.
    row->Setup(record, record.Id == NetworkManager::ServerClientId, PeerIsServer(), record.estr);
    lobbyPlayerInstances.emplace_back(row);
}

// The record is taken by value because the coroutine outlives the call; a reference could dangle
// after the wait. The delay gives the player's objects time to spawn, and then NameBody runs for
// each spawned object that the player owns.
Coroutine ServerLobbyUi::NamePlate(PlayerData record) {
    co_await WaitForSeconds(kNamePlateDelay);
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm) co_return;
    for (const auto& [id, object] : nm->SpawnedObjects()) {
        NetworkObject* o = object.get();
        if (!o || o->OwnerClientId() != record.Id) continue;
        NameBody(o->gameObject(), record);
    }
}

void ServerLobbyUi::RemovePlayer(const PlayerData& record) {
    // Records reach clients as copies, so a row is matched by its player's id.
    for (auto it = lobbyPlayerInstances.begin(); it != lobbyPlayerInstances.end(); ++it) {
        LobbyPlayer* row = it->get();
        // Skips references whose row is already gone, for example after PlayerLeft destroyed it.
        if (!row || row->data.Id != record.Id) continue;
        if (row->gameObject()->IsAlive()) ::Destroy(row->gameObject());
        // erase invalidates the iterator, so the return must follow directly. One match is enough,
        // since AddPlayer keeps one row per id.
        lobbyPlayerInstances.erase(it);
        return;
    }
}

// Passes a departure on to the clients through PlayerLeft_ClientRpc. The call needs a spawned
// network object, hence the IsSpawned check.
void ServerLobbyUi::onPlayerDisconnected(uint64_t id) {
    if (!GameStarted && IsSpawned()) PlayerLeft_ClientRpc(id);
}

// Destroys the row object but leaves its entry in lobbyPlayerInstances. The other loops over that
// list test each reference, and DestroyRows empties it.
void ServerLobbyUi::PlayerLeft(const uint64_t& id) {
    if (GameStarted) return;
    for (const Ref<LobbyPlayer>& row : lobbyPlayerInstances)
        if (LobbyPlayer* r = row.get(); r && r->data.Id == id && r->gameObject()->IsAlive()) ::Destroy(r->gameObject());
}

// ---- joining, information, start, leaving ----

void ServerLobbyUi::Onlobbyjoined() {
    // Starting is up to the host; StartServer returns at once on a machine that is not the server.
    SetShown(StartServerButton, false);
    if (MainMenu* menu = MainMenu::instance.get()) menu->HideMenu();
    SetShown(LobbyView, true);
    SetShown(LobbyCreationMenu, false);
}

void ServerLobbyUi::ShowMapLines(int mapIndex) {
    MapSelectionScreen* maps = MapSelectionScreen::instance.get();
    // The index comes from the host, whose map list may differ from the local one. With five maps,
    // 0 to 4 are accepted; -1 or 5 leaves the shown map unchanged.
    if (!maps || mapIndex < 0 || mapIndex >= static_cast<int>(maps->Maps.size())) return;
    const Map& m = maps->Maps[static_cast<size_t>(mapIndex)];
    if (Image* icon = mapicon.get()) icon->sprite = m.MapIcon;
    SetText(selectedMap, Localised("Map") + ": " + m.MapName);
}

// Applies what the host sent. The text is checked first, and a bad name or mode string drops the
// whole message before the screen changes.
void ServerLobbyUi::LobbyInfo(const int32_t& mapIndex, const std::string& lobbyName, const std::string& mode) {
    if (!Utf::IsValidUtf8(lobbyName) || !Utf::IsValidUtf8(mode) || Utf::Utf16Length(lobbyName) > 64) {
        Log::Warning("Lobby information with a name that is not valid UTF-8 or too long; dropped");
        return;
    }
    ShowMapLines(mapIndex);
    MatchMode::Gamemode m;
    // An unknown mode does not stop the rest: the map and lobby name are still shown, and the mode
    // is left alone because m holds no usable value.
    if (MatchMode::GamemodeFromName(mode, m)) {
        SetText(selectedGamemode, Localised("Gamemode") + ": " + Localised(mode));
        MatchMode::CurrentGamemode = m;
    } else {
        Log::Warning("Lobby information names an unknown game mode; the mode stays");
    }
    LobbyName = lobbyName;
    SetText(LobbyNameText, Localised("Lobby") + ": " + lobbyName);
}

void ServerLobbyUi::StartServer() {
    if (!PeerIsServer()) return;
    MapSelectionScreen* maps = MapSelectionScreen::instance.get();
    // An empty scene name covers both a missing map screen and an index without a scene. Past the
    // next check, maps is therefore not null.
    const std::string scene = maps ? NameFromIndex(maps->selectedMap.MapSceneId) : std::string();
    if (scene.empty()) return Log::Warning("The lobby has no map to start", gameObject());
    // Set before the removal so that a later list event or timer tick cannot put the started game
    // back on the master server's list.
    GameStarted = true;
    ServerBrowser::RemoveFromMasterServer();
    // Clients are told to show their loading screen before the host begins to load the map.
    if (IsSpawned()) StartClientLoadingClientRpc();
    Log::Info("Starting " + scene + " for " + std::to_string(NetworkManager::Singleton->ConnectedClientsIds().size()) +
              " player(s)");
    maps->StartLoading(scene);
}

void ServerLobbyUi::StartClientLoading() {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsClient()) return;
    if (LoadingScreen* loading = LoadingScreen::instance.get()) loading->StartLoading();
}

void ServerLobbyUi::OnLobbyQuit() {
    Engine* e = Engine::current();
    // Acts in scene 0 alone, so a version mismatch reported during a match does not end that match
    // here.
    if (!e || e->Scenes().GetActiveScene().buildIndex != 0) return;
    // Read before the network stops, because afterwards this machine would no longer count as the
    // server and the host would be sent to the wrong screen.
    const bool host = PeerIsServer();
    if (host) ServerBrowser::RemoveFromMasterServer();
    SetShown(LobbyView, false);
    SetShown(LobbyCreationMenu, false);
    if (host) {
        if (MapSelectionScreen* maps = MapSelectionScreen::instance.get()) maps->OpenMapSelecteionScreen();
    } else if (MainMenu* menu = MainMenu::instance.get()) {
        menu->ShowMenu();
    }
    NetworkManager* nm = NetworkManager::Singleton;
    if (nm && nm->IsListening()) {
        // StopNet is preferred when the network game exists; without it the manager is shut down
        // directly.
        if (Networking* net = Networking::instance.get()) net->StopNet();
        else nm->Shutdown();
    }
    DestroyRows();
}

// The first loop destroys the rows this screen tracks, the second whatever else sits under the
// list. Children are collected before the first Destroy so that the index loop sees a stable
// parent.
void ServerLobbyUi::DestroyRows() {
    for (const Ref<LobbyPlayer>& row : lobbyPlayerInstances)
        if (LobbyPlayer* r = row.get(); r && r->gameObject()->IsAlive()) ::Destroy(r->gameObject());
    lobbyPlayerInstances.clear();
    if (Transform* parent = LobbyPlayerList.get()) {
        std::vector<SceneObject*> children;
        for (int i = 0; i < parent->childCount(); ++i) children.push_back(parent->GetChild(i)->gameObject());
        for (SceneObject* c : children) ::Destroy(c);
    }
}
