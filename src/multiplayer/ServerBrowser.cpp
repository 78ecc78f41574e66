// The screen half of ServerBrowser: the list, its order and filters, the chosen-game window and connecting.
#include "multiplayer/ServerBrowser.h"

#include <algorithm>
#include <charconv>

#include "frontend/LanguageManager.h"
#include "frontend/MainMenu.h"
#include "frontend/MapSelectionScreen.h"
#include "multiplayer/GameLauncher.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "multiplayer/ServerUi.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/HostPort.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiActions.h"
#include "platform/udp/UdpClient.h"

thread_local Ref<ServerBrowser> ServerBrowser::instance;

namespace {
// The first string is the registered name and can differ from the member: "ServerInfo" maps to
// ServerInfoWindow, as ServerInfo is also the type of the list's records.
const auto reg = ComponentType<ServerBrowser>("ServerBrowser")
                     .Field("ServerMasterIp", &ServerBrowser::ServerMasterIp)
                     .Field("ServerMasterPort", &ServerBrowser::ServerMasterPort)
                     .Field("ServersUnavailableMsg", &ServerBrowser::ServersUnavailableMsg)
                     .Field("ServerListParent", &ServerBrowser::ServerListParent)
                     .Field("ServerInfo", &ServerBrowser::ServerInfoWindow)
                     .Field("MapIcon", &ServerBrowser::MapIcon)
                     .Field("LobbyName", &ServerBrowser::LobbyName)
                     .Field("OwnerName", &ServerBrowser::OwnerName)
                     .Field("Gamemode", &ServerBrowser::Gamemode)
                     .Field("MapName", &ServerBrowser::MapName)
                     .Field("PlayerCount", &ServerBrowser::PlayerCount)
                     .Field("hasPasswordText", &ServerBrowser::hasPasswordText)
                     .Field("passwordField", &ServerBrowser::passwordField)
                     .Field("hideLocked", &ServerBrowser::hideLocked)
                     .Field("SearchField", &ServerBrowser::SearchField)
                     .Field("ConnectigScreen", &ServerBrowser::ConnectigScreen)
                     .Field("DisconnectionMessage", &ServerBrowser::DisconnectionMessage)
                     .Field("DirectAddressField", &ServerBrowser::DirectAddressField)
                     .Field("MasterAddressField", &ServerBrowser::MasterAddressField)
                     .Field("ListStatus", &ServerBrowser::ListStatus);

// The comma operators run the registrations in order and drop their results; the closing `true`
// gives the constant its value.
const bool actions =
    (UiActions::Define<ServerBrowser>("ServerBrowser", "ToggleView", &ServerBrowser::ToggleView),
     UiActions::Define<ServerBrowser>("ServerBrowser", "RefreshButtonPressed", &ServerBrowser::RefreshButtonPressed),
     UiActions::Define<ServerBrowser>("ServerBrowser", "ReSort", &ServerBrowser::ReSort),
     UiActions::Define<ServerBrowser>("ServerBrowser", "OnConnectToChosenServer", &ServerBrowser::OnConnectToChosenServer),
     UiActions::Define<ServerBrowser>("ServerBrowser", "OnDirectConnect", &ServerBrowser::OnDirectConnect),
     UiActions::Define<ServerBrowser>("ServerBrowser", "CloseChosenServerWindow", &ServerBrowser::CloseChosenServerWindow),
     UiActions::Define<ServerBrowser>("ServerBrowser", "CloseServerBrowser", &ServerBrowser::CloseServerBrowser),
     UiActions::Define<ServerBrowser>("ServerBrowser", "CancelConnection", &ServerBrowser::CancelConnection),
     UiActions::Define<ServerBrowser>("ServerBrowser", "OnMasterAddressEdited", &ServerBrowser::OnMasterAddressEdited),
     true);

void SetShown(const Ref<SceneObject>& o, bool visible) {
    if (SceneObject* obj = o.get()) obj->SetActive(visible);
}
void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->SetText(s);
}
std::string Localised(const std::string& s) { return LanguageManager::GetLocalizedString(s); }

// The whole text must be a number: "12" gives 12, while "3/8", an empty text and a value too large
// for int all give 0.
int ParsePlayers(const std::string& text) {
    int value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size() ? value : 0;
}
}  // namespace

// ---- lifecycle ----

ServerBrowser::ServerBrowser() = default;
ServerBrowser::~ServerBrowser() = default;

void ServerBrowser::Awake() {
    instance = this;
    SetPanelVisible(false);
    SetShown(ServerInfoWindow, false);
    SetShown(ConnectigScreen, false);
    // Holds a Ref rather than a bare pointer, so a toggle that outlives this browser does nothing
    // instead of reaching a destroyed object.
    MainMenu::ServerBrowserToggle = [self = Ref<ServerBrowser>(this)] {
        if (ServerBrowser* b = self.get()) b->ToggleView();
    };
    Subscribe();
    // At creation, so that a refresh in the very first frame already has its socket.
    OpenSocket();
    if (InputField* f = MasterAddressField.get()) f->SetTextWithoutNotify(MasterAddress());
}

void ServerBrowser::OnDestroy() {
    Unsubscribe();
    client.reset();  // closes the socket and ends the receive thread
    // Only the current browser clears the shared pointers. If a newer one has woken in the
    // meantime, its instance and its toggle stay in place.
    if (instance.get() == this) {
        instance = nullptr;
        MainMenu::ServerBrowserToggle = nullptr;
    }
}

void ServerBrowser::Subscribe() {
    // Creates the manager if there is none yet, so the handlers are registered before a join can
    // start. Without a manager the browser still works as a list but hears of no connections.
    NetworkManager* nm = GameLauncher::EnsureNetworkManager();
    if (!nm) return;
    subscribedTo = nm;
    connectedHandler = nm->OnClientConnectedCallback.Add([self = Ref<ServerBrowser>(this)](uint64_t id) {
        if (ServerBrowser* b = self.get()) b->OnConnected(id);
    });
    disconnectedHandler = nm->OnClientDisconnectCallback.Add([self = Ref<ServerBrowser>(this)](uint64_t id) {
        if (ServerBrowser* b = self.get()) b->OnDisconnected(id);
    });
}

void ServerBrowser::Unsubscribe() {
    // The manager can be gone before the browser, and then there is nothing to remove the handlers
    // from.
    if (NetworkManager* nm = subscribedTo.get()) {
        nm->OnClientConnectedCallback.Remove(connectedHandler);
        nm->OnClientDisconnectCallback.Remove(disconnectedHandler);
    }
    subscribedTo = nullptr;
}

void ServerBrowser::Update() {
    // The countdown drops below zero in one frame and the attempt is cancelled in a following one.
    // OnConnected and OnDisconnected clear StartTimeOut, so an attempt that has already ended is
    // not cancelled late.
    if (ConnectionTimeOut >= 0) {
        ConnectionTimeOut -= Time::deltaTime;
    } else if (StartTimeOut) {
        CancelConnection();
        StartTimeOut = false;
    }
    if (refreshInterval > 0) refreshInterval -= Time::deltaTime;
    DispatchOne();
}

// ---- opening, closing, the list ----

void ServerBrowser::SetPanelVisible(bool visible) {
    // Only the first child is switched, not the browser's own object, which therefore keeps
    // receiving Update while the panel is hidden. IsOpen reads the same child.
    Transform* t = transform();
    if (t && t->childCount() > 0) t->GetChild(0)->gameObject()->SetActive(visible);
}

bool ServerBrowser::IsOpen() const {
    Transform* t = transform();
    return t && t->childCount() > 0 && t->GetChild(0)->gameObject()->activeSelf();
}

void ServerBrowser::ToggleView() {
    SetPanelVisible(!IsOpen());
    // Refreshes on opening and on closing alike, and does not touch the button's waiting time.
    RefreshList();
}

void ServerBrowser::RefreshButtonPressed() {
    // Presses are ignored until Update has counted the interval down to zero or below, which
    // spaces out the requests made by the button.
    if (refreshInterval > 0) return;
    RefreshList();
    refreshInterval = kRefreshInterval;
}

void ServerBrowser::CloseServerBrowser() {
    SetPanelVisible(false);
    if (MainMenu* menu = MainMenu::instance.get()) menu->ShowMenu();
}

void ServerBrowser::OnMasterAddressEdited() {
    const std::string text = MasterAddressField ? MasterAddressField->text : std::string();
    // An unchanged address causes no refresh. After a change the field is rewritten with the
    // address in force, so text that was not accepted does not stay on screen.
    if (text == MasterAddress()) return;
    if (SetMasterAddress(text)) RefreshList();
    if (InputField* f = MasterAddressField.get()) f->SetTextWithoutNotify(MasterAddress());
}

void ServerBrowser::AddServerToUi(const std::string& name, const std::string& owner, const std::string& ip,
                                  const std::string& map, const std::string& players, const std::string& locked,
                                  const std::string& port, const std::string& gamemode) {
    auto tpl = Resources::Load("Ui/Server");
    Transform* parent = ServerListParent.get();
    // The row is null when the template, its root or the list's parent is missing. The game is
    // still added to Servers, so it counts in the total, and ReSort skips its missing row.
    SceneObject* row = tpl && tpl->Root() && parent ? Instantiate(*tpl, parent) : nullptr;
    ServerUi* ui = row ? row->GetComponent<ServerUi>() : nullptr;
    if (row && !ui) ui = row->AddComponent<ServerUi>();
    if (ui) ui->Setup(name, owner, ip, map, players, locked == "1", port, gamemode);
    Servers.push_back(ServerInfo{row, name, owner, map, ParsePlayers(players), locked == "1", gamemode});
    // Sorting after each arrival keeps the order, the filters and the status line right while the
    // list is still filling.
    ReSort();
}

void ServerBrowser::ReSort() {
    // The sort is stable, so games with equal names keep their relative order and do not swap
    // places on each new arrival.
    std::stable_sort(Servers.begin(), Servers.end(),
                     [](const ServerInfo& a, const ServerInfo& b) { return Utf::Compare(a.Name, b.Name) < 0; });
    const bool hide = hideLocked && hideLocked->isOn;
    const std::string search = SearchField ? Utf::ToLower(SearchField->text) : std::string();
    int shown = 0;
    for (size_t i = 0; i < Servers.size(); ++i) {
        SceneObject* row = Servers[i].UiInstance.get();
        if (!row) continue;
        // Every row gets its place in the sorted order, hidden ones included, so a row that a
        // filter lets back in is already where it belongs.
        row->transform()->SetSiblingIndex(static_cast<int>(i));
        bool visible = !(Servers[i].locked && hide);
        // Ignores letter case and looks anywhere in the name: "aren" finds "My Arena". A locked
        // game hidden by the toggle stays hidden even if its name matches.
        if (!search.empty() && Utf::ToLower(Servers[i].Name).find(search) == std::string::npos) visible = false;
        row->SetActive(visible);
        shown += visible ? 1 : 0;
    }
    // Reads visible rows over known games, such as "3 / 5" when filters hide two of five. It is
    // blank when no game is known.
    if (Text* status = ListStatus.get())
        status->SetText(Servers.empty() ? "" : std::to_string(shown) + " / " + std::to_string(Servers.size()));
    if (Transform* parent = ServerListParent.get()) LayoutRebuilder::Rebuild(parent);
}

// ---- the chosen game ----

std::shared_ptr<Texture> ServerBrowser::GetMapIcon(const std::string& map) {
    MapSelectionScreen* maps = MapSelectionScreen::instance.get();
    if (!maps) return nullptr;
    // The name must match exactly and the first match wins. For an unknown map, or an empty name
    // from a direct address, the result is normally null and the window shows no icon.
    for (const Map& m : maps->Maps)
        if (m.MapName == map) return m.MapIcon;
    return nullptr;
}

void ServerBrowser::ShowChosenWindow(const std::string& lobby, const std::string& mode, const std::string& owner,
                                     const std::string& map, const std::string& players, bool locked) {
    Networking::RunningSingleplayer = false;
    connectionEstabilished = false;
    SetText(DisconnectionMessage, "");
    // A network game that is still running is ended as soon as another one is chosen, before any
    // attempt to connect.
    if (Networking* net = Networking::instance.get()) net->StopNet();
    // Set a second time because StopNet puts the flag back to true.
    Networking::RunningSingleplayer = false;
    SetShown(ServerInfoWindow, true);
    SetPanelVisible(false);
    SetText(LobbyName, lobby);
    SetText(Gamemode, Localised("Gamemode") + ": " + Localised(mode));
    SetText(OwnerName, Localised("Owner") + ": " + owner);
    SetText(MapName, Localised("Map") + ": " + map);
    SetText(PlayerCount, Localised("Players") + ": " + players);
    SetShown(hasPasswordText, locked);
    if (InputField* f = passwordField.get()) f->gameObject()->SetActive(locked);
    if (Image* icon = MapIcon.get()) icon->sprite = GetMapIcon(map);
}

void ServerBrowser::OnServerChosen(ServerUi* server) {
    if (!server) return;
    // The address is kept apart from the window's texts; OnConnectToChosenServer reads it from
    // here once the player confirms.
    chosenIp = server->Ip;
    chosenPort = server->Port;
    ShowChosenWindow(server->NameText(), server->ModeText(), server->OwnerText(), server->MapText(),
                     server->PlayersText(), server->locked);
}

void ServerBrowser::ChooseAddress(const std::string& address, uint16_t port) {
    chosenIp = address;
    chosenPort = std::to_string(port);
    const std::string where = address + ":" + chosenPort;
    // Passes locked as true only to bring up the password field, because nothing is known yet
    // about whether the game needs a password.
    ShowChosenWindow(where, "", "", "", "", true);
    // A direct address says nothing about its game: only the password field is useful.
    SetText(Gamemode, "");
    SetText(OwnerName, "");
    SetText(MapName, "");
    SetText(PlayerCount, "");
    SetShown(hasPasswordText, false);
}

void ServerBrowser::OnDirectConnect() {
    const std::string text = DirectAddressField ? Utf::Trim(DirectAddressField->text) : std::string();
    std::string host;
    uint16_t port = 0;
    if (text.empty() || !HostPort::Split(text, host, port, kUsualGamePort)) {
        Log::Warning("Direct connect needs an address like 192.168.1.20 or 192.168.1.20:7777");
        ChooseAddress(text.empty() ? "?" : text, kUsualGamePort);
        // Must follow ChooseAddress, because ShowChosenWindow clears this message. The window is
        // opened even for unusable input so that the failure has a place to appear.
        SetText(DisconnectionMessage, Localised("Failed to connect"));
        return;
    }
    ChooseAddress(host, port);
}

void ServerBrowser::OnConnectToChosenServer() {
    // The timer is armed before the port is checked. A bad port or a join that cannot begin
    // therefore ends through the time-out, which hides the connecting screen and brings the window
    // back.
    ConnectionTimeOut = kConnectionTimeOut;
    StartTimeOut = true;
    SetShown(ServerInfoWindow, false);
    SetShown(ConnectigScreen, true);
    Networking::RunningSingleplayer = false;
    unsigned port = 0;
    auto [p, ec] = std::from_chars(chosenPort.data(), chosenPort.data() + chosenPort.size(), port);
    // The whole text must be a number from 1 to 65535: "7777" passes, while "77x", "0" and "70000"
    // fail. Parsing into a wider type first lets the range check see 70000 before the narrowing
    // cast below.
    if (ec != std::errc() || p != chosenPort.data() + chosenPort.size() || port == 0 || port > 65535) {
        Log::Warning("The chosen game's port '" + chosenPort + "' is not a port; the attempt times out");
        return;
    }
    const std::string password = passwordField ? passwordField->text : std::string();
    // Join refuses while the manager is listening, so whatever still runs is shut down first.
    if (NetworkManager* nm = NetworkManager::Singleton; nm && nm->IsListening()) nm->Shutdown();
    Log::Info("Connecting to " + chosenIp + ":" + chosenPort);
    if (!GameLauncher::Join(chosenIp, static_cast<uint16_t>(port), MainMenu::PlayerName, password))
        Log::Warning("The connection to " + chosenIp + ":" + chosenPort + " could not begin");
}

void ServerBrowser::OnConnected(uint64_t id) {
    StartTimeOut = false;
    Networking::RunningSingleplayer = false;
    connectionEstabilished = true;
    SetShown(ConnectigScreen, false);
    NetworkManager* nm = NetworkManager::Singleton;
    // On a host this event also comes for other peers' ids. Only a client that sees its own id has
    // just entered a lobby.
    if (nm && !nm->IsServer() && id == nm->LocalClientId()) {
        SetShown(ServerInfoWindow, false);
        if (ServerLobbyUi* lobby = ServerLobbyUi::instance.get()) lobby->Onlobbyjoined();
    }
}

void ServerBrowser::OnDisconnected(uint64_t) {
    StartTimeOut = false;
    NetworkManager* nm = NetworkManager::Singleton;
    // On the host another player's departure must not open this window; Networking deals with the
    // player list.
    if (nm && nm->IsServer()) return;
    SetShown(ServerInfoWindow, true);
    SetShown(ConnectigScreen, false);
    // The failure text is for attempts that never connected. A connection lost later leaves the
    // message alone, since Networking::OnKicked gives its own notice.
    if (!connectionEstabilished) {
        SetText(DisconnectionMessage, Localised("Failed to connect"));
        // A join started without the browser (a headless or demo --join) chose no game here to name.
        if (!chosenIp.empty()) Log::Info("Failed to connect to " + chosenIp + ":" + chosenPort);
    }
}

void ServerBrowser::CancelConnection() {
    if (NetworkManager* nm = NetworkManager::Singleton) nm->Shutdown();
    Networking::RunningSingleplayer = true;
    // Called directly instead of waiting for the manager's event, so the window returns even if
    // the shutdown reports nothing. A second call would only set the same state again; the id is
    // not used.
    OnDisconnected(0);
}

void ServerBrowser::CloseChosenServerWindow(bool openBrowser) {
    // Closing the window also ends the network game if there is one, so this serves as leaving and
    // not just as hiding.
    if (Networking* net = Networking::instance.get()) net->StopNet();
    SetShown(ServerInfoWindow, false);
    SetPanelVisible(openBrowser);
}

void ServerBrowser::CloseChosenServerWindowIfAny(bool reopenBrowser) {
    // Static, so that OnKicked can call it without knowing whether a browser exists; without one
    // nothing happens.
    if (ServerBrowser* b = instance.get()) b->CloseChosenServerWindow(reopenBrowser);
}
