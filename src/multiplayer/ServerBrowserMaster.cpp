// The network half of ServerBrowser: the master server's socket, its packets and the per-frame dispatcher.
#include <mutex>

#include "frontend/MainMenu.h"
#include "frontend/PreferenceKeys.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerBrowser.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/app/SystemServices.h"
#include "platform/core/HostPort.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "platform/udp/UdpClient.h"

// Tried first by MasterAddress, and emptied by SetMasterAddress so that an address the player
// stores takes effect in the same run.
thread_local std::string ServerBrowser::MasterOverride;

namespace {
// The one socket of the application: static so the lobby's registration reaches it without a browser reference.
thread_local UdpClient* socketInUse = nullptr;

// In bytes; it bounds how much text from the network Printable copies into one log line.
constexpr size_t kMaxLoggedPacket = 120;

// Replaces control characters with '?', so a datagram cannot break or forge log lines. A 200-byte
// text comes out as its first 120 bytes plus "...".
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text.substr(0, kMaxLoggedPacket)) out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    if (text.size() > kMaxLoggedPacket) out += "...";
    return out;
}
}  // namespace

// The override hides the preference even when it is malformed: if Split rejects it, the result
// falls through to the test server or the scene's address and the preference is not tried. HOST
// without a port becomes HOST:8889.
std::string ServerBrowser::MasterAddress() const {
    std::string text = MasterOverride;
    if (text.empty()) text = Preferences::Current().GetString(PreferenceKeys::MasterServer, "");
    std::string host;
    uint16_t port = 0;
    if (!text.empty() && HostPort::Split(text, host, port, kDefaultMasterPort))
        return host + ":" + std::to_string(port);
    if (Networking::UsingTestServer()) return "127.0.0.1:" + std::to_string(ServerMasterPort);
    return ServerMasterIp + ":" + std::to_string(ServerMasterPort);
}

// Nothing changes when the text is malformed: the stored preference, the override and the open
// socket all stay as they were.
bool ServerBrowser::SetMasterAddress(const std::string& text) {
    std::string host;
    uint16_t port = 0;
    if (!HostPort::Split(Utf::Trim(text), host, port, kDefaultMasterPort)) {
        Log::Warning("Not a master server address: '" + Printable(text) + "' (HOST or HOST:PORT)");
        return false;
    }
    Preferences::Current().SetString(PreferenceKeys::MasterServer, host + ":" + std::to_string(port));
    // OpenSocket asks MasterAddress again, so the preference must be stored and the override
    // emptied before the call; a leftover override would win over the new address.
    MasterOverride.clear();
    OpenSocket();
    return true;
}

// Replaces the current socket. When the address is unusable, client and socketInUse both stay
// null, so SendPacket sends nothing and DispatchOne returns at once.
void ServerBrowser::OpenSocket() {
    // Cleared before the client is destroyed so that SendPacket cannot reach a dead socket. The
    // comparison leaves a socket opened by another browser in place.
    if (socketInUse == client.get()) socketInUse = nullptr;
    client.reset();
    std::string host;
    uint16_t port = 0;
    if (!HostPort::Split(MasterAddress(), host, port, kDefaultMasterPort)) {
        Log::Warning("The master server address '" + MasterAddress() + "' is not usable");
        return;
    }
    // The name is resolved on the receive thread, never here.
    client = std::make_unique<UdpClient>(host, port);
    socketInUse = client.get();
    // Reset so that a failure of the new socket is logged too; DispatchOne reports one failure per
    // socket.
    reportedSocketFailure = false;
    Log::Info("Master server " + host + ":" + std::to_string(port));
}

uint16_t ServerBrowser::LocalPort() const { return client ? client->LocalPort() : 0; }

void ServerBrowser::SendPacket(const std::string& message) {
    if (UdpClient* c = socketInUse) c->Send(message);
}

void ServerBrowser::AddToMasterServer(const std::string& lobbyname, const std::string& map, int players, bool locked,
                                      const std::string& gamemode) {
    // Fields are positional. Three players in a locked lobby give
    // "Add@Fun@Ann@Desert@3@1@Demolition"; a game on port 7790 gets "@7790" appended.
    std::string packet = "Add@" + lobbyname + "@" + MainMenu::PlayerName + "@" + map + "@" + std::to_string(players) +
                         "@" + (locked ? "1" : "0") + "@" + gamemode;
    // A game on another port than the one the master server assumes says which.
    const uint16_t port = NetworkManager::Singleton ? NetworkManager::Singleton->ListeningPort() : 0;
    // Port 0 means that no network manager exists or nothing is listening, and then no port field
    // is added.
    if (port != 0 && port != kUsualGamePort) packet += "@" + std::to_string(port);
    // The lobby's password never leaves the host: the "locked" field tells the list, the host alone checks a
    // joiner's password, and a password sent to the master would cross the network in the clear for no use.
    SendPacket(packet);
}

void ServerBrowser::RefreshList() {
    CheckVersion();
    // An earlier check still waiting ends the same way: it reads the same flag.
    StartCoroutine(AvailabilityCheck());
    Servers.clear();
    if (Transform* parent = ServerListParent.get()) {
        // The rows are collected before the first Destroy, so the index loop does not depend on
        // when a destroyed child leaves its parent.
        std::vector<SceneObject*> rows;
        for (int i = 0; i < parent->childCount(); ++i) rows.push_back(parent->GetChild(i)->gameObject());
        for (SceneObject* row : rows) ::Destroy(row);
    }
    if (Text* status = ListStatus.get()) status->SetText("");
    SendPacket("GetEu");
}

// Hides the note, clears the flag, then looks again after five seconds. DispatchOne sets the flag
// for whatever datagram arrives, even one that HandlePacket drops.
Coroutine ServerBrowser::AvailabilityCheck() {
    if (SceneObject* note = ServersUnavailableMsg.get()) note->SetActive(false);
    responded = false;
    co_await WaitForSeconds(kAvailabilityWait);
    if (!responded)
        if (SceneObject* note = ServersUnavailableMsg.get()) note->SetActive(true);
}

// Takes at most one datagram per call, so a list of 30 games needs 30 frames to appear.
void ServerBrowser::DispatchOne() {
    if (!client) return;
    if (uint64_t dropped = client->TakeDropped())
        Log::Warning("Dropped " + std::to_string(dropped) + " datagram(s) from the master server: too long or too many");
    if (client->GetState() == UdpClient::State::Failed && !reportedSocketFailure) {
        reportedSocketFailure = true;
        Log::Warning("Master server unreachable: " + client->Error());
    }
    // PopLocked relies on the caller holding this mutex, because the receive thread fills the same
    // queue.
    std::lock_guard lock(client->QueueMutex());
    std::string text;
    if (!client->PopLocked(text)) return;
    responded = true;
    if (SceneObject* note = ServersUnavailableMsg.get()) note->SetActive(false);
    HandlePacket(text);
}

void ServerBrowser::HandlePacket(const std::string& text) {
    if (!Utf::IsValidUtf8(text)) {
        Log::Warning("Dropped a datagram from the master server that is not UTF-8");
        return;
    }
    std::vector<std::string> f = Utf::Split(text, '@');
    if (f[0] == "s") {
        // Eight fields are the minimum: the tag, name, owner, address, map, players, locked and
        // port. The ninth, the mode, may be absent and then counts as "Demolition".
        if (f.size() < 8) {
            Log::Warning("Dropped a game listed by the master server with fields missing: " + Printable(text));
            return;
        }
        AddServerToUi(f[1], f[2], f[3], f[4], f[5], f[6], f[7], f.size() >= 9 ? f[8] : "Demolition");
        return;
    }
    if (f[0] == "v" && f.size() >= 2) {
        Log::Info("Server version " + Printable(f[1]));
        // Compares for equality, so a newer local version is turned away like an older one.
        // StartCreatingLobby also asks for the version, so this answer can close a lobby as well
        // as the browser.
        if (f[1] != SystemServices::Version()) {
            CloseServerBrowser();
            if (ServerLobbyUi* lobby = ServerLobbyUi::instance.get()) lobby->OnLobbyQuit();
            if (MainMenu* menu = MainMenu::instance.get()) menu->Notify("Please update your game");
        }
        return;
    }
    Log::Warning("Unknown packet " + Printable(text));
}
