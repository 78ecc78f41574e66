// Sections: lifecycle (start, shutdown) · transport events, batching and approval · message dispatch (client
// and server side, RPCs, variables, poses, ownership) · spawning and despawning · replicated state flush ·
// scene hooks (scene-placed ids, unload and load).
#include "platform/net/NetworkManager.h"

#include <algorithm>
#include <chrono>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkTransform.h"
#include "platform/net/NetworkVariableBase.h"
#include "platform/net/NullTransport.h"
#include "platform/net/enet/EnetTransport.h"
#include "platform/scene/Engine.h"

thread_local NetworkManager* NetworkManager::Singleton = nullptr;

namespace {
constexpr size_t kMaxBehaviours = 256;
constexpr size_t kMaxVariables = 256;
constexpr size_t kMaxDeferred = 1 << 16;
constexpr size_t kMaxGoneHere = 4096;
constexpr uint8_t kSpawnPlayer = 1, kSpawnScene = 2, kSpawnKeep = 4;

static const auto reg = ComponentType<NetworkManager>("NetworkManager")
                            .Field("ConnectionApproval", &NetworkManager::ConnectionApproval)
                            .Field("PlayerPrefab", &NetworkManager::PlayerPrefab)
                            .Field("ApprovalTimeout", &NetworkManager::ApprovalTimeout)
                            .Field("KeepAcrossScenes", &NetworkManager::KeepAcrossScenes);
}  // namespace

std::string ConnectionEnd::Describe() const {
    std::string why;
    switch (Reason) {
    case DisconnectReason::None:
        why = Unreachable ? "the host did not answer" : (WasApproved ? "the connection to the host was lost"
                                                                      : "the host did not answer in time");
        break;
    case DisconnectReason::Refused: why = "the host refused the request (name, password or a full or started game)"; break;
    case DisconnectReason::VersionMismatch:
        why = "the host speaks protocol version " + std::to_string(HostVersion) + ", this game speaks " +
              std::to_string(NetworkManager::kProtocolVersion);
        break;
    case DisconnectReason::HostBusy: why = "the host has no room for another connection attempt now"; break;
    case DisconnectReason::TimedOut: why = "the connection request did not reach the host in time"; break;
    case DisconnectReason::Kicked: why = "kicked by the host"; break;
    case DisconnectReason::ServerClosed: why = "the server was closed"; break;
    case DisconnectReason::BadMessages: why = "the host dropped this client for bad messages"; break;
    case DisconnectReason::Left: why = "left the game"; break;
    }
    return (WasApproved ? "The connection to the host ended: " : "Failed to connect: ") + why;
}

double NetworkManager::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- lifecycle ----

void NetworkManager::Awake() {
    if (Singleton && Singleton != this) {
        Log::Warning("A second NetworkManager was created on this peer; the first one stays in charge", gameObject());
        return;
    }
    Singleton = this;
    if (KeepAcrossScenes) DontDestroyOnLoad(gameObject());
}

void NetworkManager::OnDestroy() {
    if (IsListening()) Shutdown();
    if (Singleton == this) Singleton = nullptr;
}

bool NetworkManager::StartTransport(bool server) {
    if (IsListening()) {
        Log::Warning("The network is already running; shut it down first");
        return false;
    }
    if (Singleton != this) {
        Log::Warning("Only the peer's NetworkManager singleton can start the network");
        return false;
    }
    // A transport given by SetTransport stays; otherwise the settings choose.
    if (!customTransport) {
        if (Transport.Offline) transport = std::make_unique<NullTransport>();
        else if (!dynamic_cast<EnetTransport*>(transport.get())) transport = std::make_unique<EnetTransport>();
    }
    bool ok = server ? transport->StartServer(Transport) : transport->StartClient(Transport);
    if (!ok) return false;
    nextClientId = 1;
    nextNetworkId = 1;
    remotes.clear();
    connectionOf.clear();
    approvalOrder.clear();
    clients.clear();
    spawned.clear();
    sceneObjects.clear();
    destroyedSceneObjects.clear();
    goneHere.clear();
    goneHereOrder.clear();
    deferred.clear();
    sceneManager.Reset();
    serverConnection = 0;
    return true;
}

bool NetworkManager::StartHost() {
    if (!StartTransport(true)) return false;
    role = Role::Host;
    localClientId = ServerClientId;
    clientApproved = true;
    clients[ServerClientId] = NetworkClient{ServerClientId, {}};
    SpawnSceneObjects(Engine::current()->Scenes().GetActiveScene());
    if (!PlayerPrefab.empty()) {
        if (auto tpl = FindTemplate(PlayerPrefab); tpl && tpl->Root()) {
            SceneObject* go = Instantiate(*tpl);
            if (auto* o = go->GetComponent<NetworkObject>()) {
                if (o->TemplatePath.empty()) o->TemplatePath = PlayerPrefab;
                SpawnObject(*o, ServerClientId, true, true);
            } else {
                Log::Warning("The player template '" + PlayerPrefab + "' has no NetworkObject");
                ::Destroy(go);
            }
        }
    }
    OnServerStarted.Invoke();
    return true;
}

bool NetworkManager::StartClient() {
    if (ConnectionData.size() > kMaxPayloadBytes) {
        Log::Warning("The connection data is larger than " + std::to_string(kMaxPayloadBytes) + " bytes");
        return false;
    }
    Transport.ConnectData = kProtocolVersion;
    if (!StartTransport(false)) return false;
    role = Role::Client;
    clientApproved = false;
    localClientId = 0;
    serverAnswered = false;
    connectStartedAt = Now();
    lastEnd = ConnectionEnd{};
    return true;
}

void NetworkManager::Shutdown() {
    if (!IsListening() || shuttingDown) return;
    shuttingDown = true;
    FlushBatches();
    if (transport) transport->Flush();
    if (transport) transport->Shutdown(DisconnectCode(IsServer() ? DisconnectReason::ServerClosed : DisconnectReason::Left));
    StopLocal(false);
    shuttingDown = false;
}

void NetworkManager::StopLocal(bool raiseDisconnect) {
    uint64_t self = localClientId;
    std::vector<NetworkObject*> objects = SpawnedInOrder();
    spawned.clear();
    std::vector<SceneObject*> toDestroy;
    for (NetworkObject* o : objects) {
        for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkDespawn();
        bool sceneObject = o->IsSceneObject();
        o->ClearSpawnState();
        if (!sceneObject && o->IsAlive()) toDestroy.push_back(o->gameObject());
    }
    if (transport) transport->Shutdown(DisconnectCode(IsServer() ? DisconnectReason::ServerClosed : DisconnectReason::Left));
    batches.clear();
    role = Role::None;
    clientApproved = false;
    remotes.clear();
    connectionOf.clear();
    approvalOrder.clear();
    clients.clear();
    sceneObjects.clear();
    destroyedSceneObjects.clear();
    goneHere.clear();
    goneHereOrder.clear();
    deferred.clear();
    sceneManager.Reset();
    for (SceneObject* go : toDestroy)
        if (go->IsAlive()) ::Destroy(go);
    if (raiseDisconnect) OnClientDisconnectCallback.Invoke(self);
}

void NetworkManager::DisconnectClient(uint64_t clientId, DisconnectReason reason) {
    if (!IsServer()) {
        Log::Warning("Only the host can disconnect clients");
        return;
    }
    auto it = connectionOf.find(clientId);
    if (it == connectionOf.end()) return;
    uint32_t connection = it->second;
    RemoveClient(clientId);
    if (auto r = remotes.find(connection); r != remotes.end()) r->second.refused = true;
    DropConnection(connection, reason);
}

void NetworkManager::Strike(uint64_t clientId, const std::string& why) {
    if (!IsServer()) return;
    auto it = connectionOf.find(clientId);
    if (it == connectionOf.end()) return;
    auto r = remotes.find(it->second);
    if (r == remotes.end() || r->second.refused) return;
    (void)why;  // the caller logged it
    AddStrike(r->second);
}

std::vector<uint64_t> NetworkManager::ConnectedClientsIds() const {
    if (role == Role::Host) {
        std::vector<uint64_t> ids{ServerClientId};
        ids.insert(ids.end(), approvalOrder.begin(), approvalOrder.end());
        return ids;
    }
    if (clientApproved) return {localClientId};
    return {};
}

uint16_t NetworkManager::ListeningPort() const { return transport && IsServer() ? transport->LocalPort() : 0; }
TransportStats NetworkManager::TransportStatistics() const { return transport ? transport->Stats() : TransportStats{}; }

// ---- transport events, batching and approval ----

void NetworkManager::ReceiveMessages() {
    if (role == Role::None || !transport) return;
    if (role == Role::Client) {
        if (sceneManager.IsLoading() && sceneManager.LoadFailed()) {
            Log::Error("The network scene '" + sceneManager.ActiveNetworkScene() + "' could not be loaded");
            sceneManager.SceneLoaded(Engine::current()->Scenes().GetActiveScene().name);
        }
        while (!deferred.empty() && !sceneManager.IsLoading() && role == Role::Client) {
            std::vector<uint8_t> m = std::move(deferred.front());
            deferred.pop_front();
            HandleClientMessage(m);
        }
    }
    TransportEvent ev;
    while (role != Role::None && transport->Poll(ev)) {
        switch (ev.type) {
        case TransportEvent::Type::Connected: HandleConnected(ev); break;
        case TransportEvent::Type::Disconnected: HandleDisconnected(ev); break;
        case TransportEvent::Type::Data: HandleData(ev.connection, ev.data, ev.channel); break;
        }
    }
    CheckTimeouts();
}

void NetworkManager::FlushMessages() {
    if (role == Role::None || !transport) return;
    FlushVariables();
    FlushBatches();
    transport->Flush();
}

void NetworkManager::Queue(uint32_t connection, const uint8_t* data, size_t size) {
    std::vector<uint8_t>& batch = batches[connection];
    if (!batch.empty() && batch.size() + size + 10 > kBatchBytes) SendBatch(connection);
    ByteWriter length;
    length.WriteVarU64(size);
    batch.insert(batch.end(), length.Data().begin(), length.Data().end());
    batch.insert(batch.end(), data, data + size);
}

void NetworkManager::SendBatch(uint32_t connection) {
    auto it = batches.find(connection);
    if (it == batches.end() || it->second.empty() || !transport) return;
    if (!transport->Send(connection, TransportChannel::Reliable, it->second.data(), it->second.size()))
        Log::Warning("A batch of messages could not be sent");
    it->second.clear();
}

void NetworkManager::FlushBatches() {
    for (auto& [connection, batch] : batches)
        if (!batch.empty()) SendBatch(connection);
}

void NetworkManager::DropConnection(uint32_t connection, DisconnectReason reason) {
    SendBatch(connection);  // what was queued for it still goes first
    batches.erase(connection);
    transport->Disconnect(connection, DisconnectCode(reason));
}

void NetworkManager::DropPending(RemoteClient& c, DisconnectReason reason, const std::string& why) {
    Log::Warning("Connection " + Describe(c) + " " + why + " and is dropped");
    uint32_t connection = c.connection;
    batches.erase(connection);
    transport->Drop(connection, DisconnectCode(reason));
    remotes.erase(connection);  // no disconnect event follows a drop
}

std::string NetworkManager::Describe(const RemoteClient& c) const {
    if (c.approved) return "client " + std::to_string(c.clientId);
    return std::to_string(c.connection) + (c.address.empty() ? std::string() : " from " + c.address);
}

bool NetworkManager::AdmitConnection(const TransportEvent& ev) {
    RemoteClient c;
    c.connection = ev.connection;
    c.address = ev.address;
    c.connectedAt = Now();
    if (ev.code != kProtocolVersion) {
        Log::Warning("Connection " + Describe(c) + " refused: it speaks protocol version " + std::to_string(ev.code) +
                     ", this host speaks " + std::to_string(kProtocolVersion));
        transport->Drop(ev.connection, DisconnectCode(DisconnectReason::VersionMismatch));
        return false;
    }
    // Unapproved connections are bounded, in all and per address, so that silent ones cannot take the slots
    // that joining players need.
    int pending = 0, fromAddress = 0;
    for (const auto& [connection, other] : remotes) {
        if (other.approved || other.refused) continue;
        ++pending;
        if (other.address == c.address) ++fromAddress;
    }
    const char* why = nullptr;
    if (pending >= MaxPendingConnections) why = "too many connections are waiting for approval";
    else if (fromAddress >= MaxPendingPerAddress) why = "too many connections from its address are waiting for approval";
    if (why) {
        Log::Warning("Connection " + Describe(c) + " refused: " + why);
        transport->Drop(ev.connection, DisconnectCode(DisconnectReason::HostBusy));
        return false;
    }
    remotes[ev.connection] = c;
    return true;
}

void NetworkManager::HandleConnected(const TransportEvent& ev) {
    if (role == Role::Host) {
        AdmitConnection(ev);
        return;
    }
    uint32_t connection = ev.connection;
    serverAnswered = true;
    serverConnection = connection;
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::ConnectionRequest));
    w.WriteBlob(ConnectionData);
    SendToServer(w);
    tick.SendThisFrame();  // the host holds a slot for us until it arrives
}

void NetworkManager::HandleDisconnected(const TransportEvent& ev) {
    uint32_t connection = ev.connection;
    if (role == Role::Host) {
        auto it = remotes.find(connection);
        if (it == remotes.end()) return;
        bool approved = it->second.approved && !it->second.refused;
        uint64_t id = it->second.clientId;
        remotes.erase(it);
        batches.erase(connection);
        if (approved) RemoveClient(id);
        return;
    }
    if (connection == serverConnection || serverConnection == 0) {
        lastEnd = ConnectionEnd{};
        lastEnd.Reason = static_cast<DisconnectReason>(ev.code & 0xff);
        if (lastEnd.Reason > DisconnectReason::Left) lastEnd.Reason = DisconnectReason::None;
        lastEnd.HostVersion = ev.code >> 8;
        lastEnd.WasApproved = clientApproved;
        lastEnd.Unreachable = !serverAnswered;
        if (lastEnd.WasApproved) Log::Warning(lastEnd.Describe());
        else Log::Error(lastEnd.Describe());
        StopLocal(true);
    }
}

void NetworkManager::RemoveClient(uint64_t clientId) {
    auto c = clients.find(clientId);
    if (c == clients.end() || clientId == ServerClientId) return;
    connectionOf.erase(clientId);
    std::erase(approvalOrder, clientId);
    clients.erase(c);
    // Objects of the client go with it unless marked otherwise; those then belong to the server.
    for (NetworkObject* o : SpawnedInOrder()) {
        if (o->OwnerClientId() != clientId) continue;
        if (o->DontDestroyWithOwner && !o->IsPlayerObject()) ChangeOwnership(*o, ServerClientId);
        else DespawnObject(*o, true);
    }
    OnClientDisconnectCallback.Invoke(clientId);
}

void NetworkManager::HandleData(uint32_t connection, const std::vector<uint8_t>& data, TransportChannel channel) {
    if (channel != TransportChannel::Reliable) {
        HandleMessage(connection, data);
        return;
    }
    // A reliable packet is a batch: (varint length, message) repeated.
    ByteReader r(data);
    while (role != Role::None && !r.AtEnd()) {
        size_t length;
        if (!r.ReadCount(length, Transport.MaxMessageBytes, 1) || length > r.Remaining()) {
            Malformed(connection, "bad message framing");
            return;
        }
        std::vector<uint8_t> message(r.Cursor(), r.Cursor() + length);
        r.Skip(length);
        HandleMessage(connection, std::move(message));
    }
}

void NetworkManager::HandleMessage(uint32_t connection, std::vector<uint8_t> data) {
    if (role == Role::Host) {
        auto it = remotes.find(connection);
        if (it == remotes.end() || it->second.refused) return;
        HandleServerMessage(it->second, data);
        return;
    }
    if (connection != serverConnection) return;
    if (sceneManager.IsLoading()) {
        if (deferred.size() < kMaxDeferred) deferred.push_back(std::move(data));
        else Log::Warning("Too many messages held during a scene load; dropped one");
        return;
    }
    HandleClientMessage(data);
}

void NetworkManager::HandleServerMessage(RemoteClient& from, const std::vector<uint8_t>& data) {
    ByteReader r(data);
    uint8_t type = 0;
    if (!r.ReadU8(type)) return Malformed(from.connection, "empty message");
    if (!from.approved) {
        if (type == static_cast<uint8_t>(NetMessage::ConnectionRequest)) HandleConnectionRequest(from, r);
        else Malformed(from.connection, "message before approval");
        return;
    }
    uint32_t connection = from.connection;
    uint64_t sender = from.clientId;
    switch (static_cast<NetMessage>(type)) {
    case NetMessage::ServerRpc: HandleRpc(r, true, connection, sender); break;
    case NetMessage::VariableDelta: HandleVariable(r, connection, sender); break;
    case NetMessage::TransformState: HandleTransform(r, connection, sender); break;
    case NetMessage::SceneLoaded: {
        uint64_t sequence;
        if (!r.ReadVarU64(sequence) || !r.AtEnd()) return Malformed(connection, "bad scene report");
        sceneManager.OnLoadComplete.Invoke(sender, sceneManager.ActiveNetworkScene());
        break;
    }
    default: Malformed(connection, "unexpected message kind " + std::to_string(type)); break;
    }
}

void NetworkManager::HandleConnectionRequest(RemoteClient& from, ByteReader& r) {
    std::vector<uint8_t> payload;
    if (!r.ReadBlob(payload, kMaxPayloadBytes) || !r.AtEnd()) {
        Malformed(from.connection, "bad connection request");
        if (remotes.count(from.connection)) DropPending(from, DisconnectReason::Refused, "sent a bad connection request");
        return;
    }
    uint32_t connection = from.connection;
    uint64_t id = nextClientId++;
    ConnectionApprovalResponse response;
    if (ConnectionApproval && ConnectionApprovalCallback) {
        ConnectionApprovalCallback(ConnectionApprovalRequest{id, payload}, response);
        if (response.Pending) {
            Log::Warning("Deferred connection approval is not supported; the connection is refused");
            response.Approved = false;
        }
    } else {
        if (ConnectionApproval) Log::Warning("Connection approval is on but no callback is set; approving");
        response.Approved = true;
        response.CreatePlayerObject = !PlayerPrefab.empty();
    }
    // The callback may have shut the network down or dropped the connection.
    auto it = remotes.find(connection);
    if (role != Role::Host || it == remotes.end()) return;
    if (!response.Approved) {
        Log::Info("Connection of client " + std::to_string(id) + " refused" +
                  (response.Reason.empty() ? "" : ": " + response.Reason));
        it->second.refused = true;
        DropConnection(connection, DisconnectReason::Refused);
        return;
    }
    it->second.clientId = id;
    Approve(it->second, response);
}

void NetworkManager::Approve(RemoteClient& c, const ConnectionApprovalResponse& response) {
    // Changes so far go to the clients that already have the objects; the newcomer gets them in its spawns.
    FlushVariables();
    uint64_t id = c.clientId;
    c.approved = true;
    connectionOf[id] = c.connection;
    approvalOrder.push_back(id);
    clients[id] = NetworkClient{id, {}};
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::ConnectionApproved));
    w.WriteVarU64(id);
    w.WriteString(sceneManager.ActiveNetworkScene());
    SendToClient(id, w);
    SendAllSpawnsTo(id);
    for (uint64_t hash : destroyedSceneObjects) {
        w.Clear();
        w.WriteU8(static_cast<uint8_t>(NetMessage::SceneObjectGone));
        w.WriteU64(hash);
        SendToClient(id, w);
    }
    if (response.CreatePlayerObject) {
        std::string path = response.PlayerPrefabHash.empty() ? PlayerPrefab : response.PlayerPrefabHash;
        if (path.empty()) Log::Warning("A player object was asked for but no player template is set");
        else if (auto tpl = FindTemplate(path); tpl && tpl->Root()) {
            SceneObject* go = Instantiate(*tpl, response.Position.value_or(Vector3{}),
                                          response.Rotation.value_or(Quaternion::identity));
            if (auto* o = go->GetComponent<NetworkObject>()) {
                if (o->TemplatePath.empty()) o->TemplatePath = path;
                SpawnObject(*o, id, true, true);
            } else {
                Log::Warning("The player template '" + path + "' has no NetworkObject");
                ::Destroy(go);
            }
        }
    }
    OnClientConnectedCallback.Invoke(id);
}

void NetworkManager::CheckTimeouts() {
    double now = Now();
    if (role == Role::Client) {
        // The transport gives up on a host that never answers; this covers one that answers and never approves.
        double limit = Transport.ConnectTimeoutMs / 1000.0 + ApprovalTimeout + 2;
        if (!clientApproved && now - connectStartedAt > limit) {
            lastEnd = ConnectionEnd{};
            lastEnd.Unreachable = !serverAnswered;
            Log::Error("Failed to connect: no approval arrived within " + std::to_string(static_cast<int>(limit)) +
                       " seconds");
            StopLocal(true);
        }
        return;
    }
    if (role != Role::Host) return;
    std::vector<uint32_t> late;
    for (auto& [connection, c] : remotes)
        if (!c.approved && !c.refused && now - c.connectedAt >= ApprovalTimeout) late.push_back(connection);
    for (uint32_t connection : late)
        DropPending(remotes[connection], DisconnectReason::TimedOut, "was not approved in time");
}

void NetworkManager::Malformed(uint32_t connection, const std::string& why) {
    if (role != Role::Host) {
        Log::Warning("Dropped a message from the server: " + why);
        return;
    }
    auto it = remotes.find(connection);
    if (it == remotes.end()) return;
    Log::Warning("Dropped a message from " + (it->second.approved ? "" : std::string("connection ")) +
                 Describe(it->second) + ": " + why);
    AddStrike(it->second);
}

void NetworkManager::AddStrike(RemoteClient& c) {
    double now = Now();
    c.strikes = std::max(0.0, c.strikes - (now - c.strikesAt)) + 1;  // one strike forgiven per second
    c.strikesAt = now;
    if (c.strikes > kMaxStrikes && !c.refused) {
        Log::Warning((c.approved ? "" : std::string("Connection ")) + Describe(c) +
                     " sent too many bad messages and is disconnected");
        uint64_t id = c.clientId;
        bool approved = c.approved;
        c.refused = true;
        DropConnection(c.connection, DisconnectReason::BadMessages);
        if (approved) RemoveClient(id);
    }
}

// ---- message dispatch ----

void NetworkManager::HandleClientMessage(const std::vector<uint8_t>& data) {
    ByteReader r(data);
    uint8_t type = 0;
    if (!r.ReadU8(type)) return Malformed(serverConnection, "empty message");
    if (!clientApproved) {
        if (type == static_cast<uint8_t>(NetMessage::ConnectionApproved)) HandleApproved(r);
        else Malformed(serverConnection, "message before approval");
        return;
    }
    switch (static_cast<NetMessage>(type)) {
    case NetMessage::Spawn: HandleSpawn(r); break;
    case NetMessage::Despawn: HandleDespawn(r); break;
    case NetMessage::ClientRpc: HandleRpc(r, false, serverConnection, ServerClientId); break;
    case NetMessage::VariableDelta: HandleVariable(r, serverConnection, ServerClientId); break;
    case NetMessage::TransformState: HandleTransform(r, serverConnection, ServerClientId); break;
    case NetMessage::OwnershipChange: HandleOwnership(r); break;
    case NetMessage::SceneObjectGone: HandleSceneObjectGone(r); break;
    case NetMessage::SceneLoad: {
        std::string name;
        uint64_t sequence;
        if (!r.ReadString(name, 256) || !r.ReadVarU64(sequence) || !r.AtEnd() || name.empty())
            return Malformed(serverConnection, "bad scene switch");
        sceneManager.ClientLoad(name, static_cast<uint32_t>(sequence));
        break;
    }
    default: Malformed(serverConnection, "unexpected message kind " + std::to_string(type)); break;
    }
}

void NetworkManager::HandleApproved(ByteReader& r) {
    uint64_t id;
    std::string scene;
    if (!r.ReadVarU64(id) || !r.ReadString(scene, 256) || !r.AtEnd() || id == ServerClientId)
        return Malformed(serverConnection, "bad approval");
    localClientId = id;
    clientApproved = true;
    clients[id] = NetworkClient{id, {}};
    Scene& active = Engine::current()->Scenes().GetActiveScene();
    RegisterSceneObjects(active);
    if (!scene.empty() && scene != active.name) sceneManager.ClientLoad(scene, 0);
    else sceneManager.SetNetworkScene(scene);
    OnClientConnectedCallback.Invoke(id);
}

NetworkBehaviour* NetworkManager::ResolveBehaviour(ByteReader& r, uint32_t connection, NetworkObject** objectOut) {
    uint64_t id, index;
    if (!r.ReadVarU64(id) || !r.ReadVarU64(index)) {
        Malformed(connection, "truncated header");
        return nullptr;
    }
    NetworkObject* o = FindSpawned(id);
    if (!o) {
        if (role != Role::Client || !goneHere.count(id)) Malformed(connection, "unknown object " + std::to_string(id));
        return nullptr;
    }
    if (index >= o->Behaviours().size()) {
        Malformed(connection, "unknown behaviour on object " + std::to_string(id));
        return nullptr;
    }
    *objectOut = o;
    return o->Behaviours()[index];
}

void NetworkManager::HandleRpc(ByteReader& r, bool serverRpc, uint32_t connection, uint64_t sender) {
    NetworkObject* o = nullptr;
    NetworkBehaviour* b = ResolveBehaviour(r, connection, &o);
    if (!b) return;
    uint32_t hash;
    if (!r.ReadU32(hash)) return Malformed(connection, "truncated RPC");
    const NetworkBehaviour::RpcEntry* e = b->FindRpc(hash);
    if (!e || e->serverRpc != serverRpc) return Malformed(connection, "unknown RPC");
    if (serverRpc && e->ownership == RequireOwnership::Yes && sender != o->OwnerClientId()) {
        Log::Warning("Only the owner can invoke a ServerRpc that requires ownership!");
        if (auto it = remotes.find(connection); it != remotes.end()) AddStrike(it->second);
        return;
    }
    if (!e->invoke(r, sender)) Malformed(connection, "arguments of " + e->name + " do not parse");
}

void NetworkManager::HandleVariable(ByteReader& r, uint32_t connection, uint64_t sender) {
    NetworkObject* o = nullptr;
    NetworkBehaviour* b = ResolveBehaviour(r, connection, &o);
    if (!b) return;
    uint64_t index;
    if (!r.ReadVarU64(index) || index >= b->Variables().size())
        return Malformed(connection, "unknown variable");
    NetworkVariableBase* v = b->Variables()[index];
    if (IsServer() && (v->WritePerm != NetworkVariableWritePermission::Owner || sender != o->OwnerClientId()))
        return Malformed(connection, "variable written without permission");
    if (!v->ReadDelta(r)) Malformed(connection, "variable change does not parse");
}

void NetworkManager::HandleTransform(ByteReader& r, uint32_t connection, uint64_t sender) {
    NetworkObject* o = nullptr;
    NetworkBehaviour* b = ResolveBehaviour(r, connection, &o);
    if (!b) return;
    auto* t = dynamic_cast<NetworkTransform*>(b);
    if (!t) return Malformed(connection, "pose for a behaviour that is not a NetworkTransform");
    if (!t->ReceivePose(r, sender)) Malformed(connection, "bad pose");
}

void NetworkManager::HandleOwnership(ByteReader& r) {
    uint64_t id, owner;
    if (!r.ReadVarU64(id) || !r.ReadVarU64(owner) || !r.AtEnd()) return Malformed(serverConnection, "bad ownership");
    NetworkObject* o = FindSpawned(id);
    if (!o) return goneHere.count(id) ? void() : Malformed(serverConnection, "unknown object " + std::to_string(id));
    bool had = o->IsOwner();
    o->SetOwnerLocal(owner);
    bool has = o->IsOwner();
    for (NetworkBehaviour* b : o->Behaviours()) {
        if (had && !has) b->OnLostOwnership();
        if (has && !had) b->OnGainedOwnership();
    }
}

void NetworkManager::SendToServer(const ByteWriter& w, TransportChannel channel) {
    if (role != Role::Client || !serverConnection || !transport) return;
    if (channel == TransportChannel::Reliable) Queue(serverConnection, w.Data().data(), w.Size());
    else transport->Send(serverConnection, channel, w.Data().data(), w.Size());
}

void NetworkManager::SendToClient(uint64_t clientId, const ByteWriter& w, TransportChannel channel) {
    auto it = connectionOf.find(clientId);
    if (it == connectionOf.end() || !transport) return;
    if (channel == TransportChannel::Reliable) Queue(it->second, w.Data().data(), w.Size());
    else transport->Send(it->second, channel, w.Data().data(), w.Size());
}

void NetworkManager::SendToAllClients(const ByteWriter& w, uint64_t except, TransportChannel channel) {
    for (uint64_t id : approvalOrder)
        if (id != except) SendToClient(id, w, channel);
}

void NetworkManager::SendRaw(uint64_t clientId, const std::vector<uint8_t>& bytes, bool reliable) {
    if (!transport) return;
    uint32_t connection = 0;
    if (role == Role::Client) connection = serverConnection;
    else if (auto it = connectionOf.find(clientId); it != connectionOf.end()) connection = it->second;
    if (!connection) return;
    if (reliable) Queue(connection, bytes.data(), bytes.size());
    else transport->Send(connection, TransportChannel::UnreliableSequenced, bytes.data(), bytes.size());
}

// ---- spawning and despawning ----

void NetworkManager::AddNetworkPrefab(const std::string& path, std::shared_ptr<Template> tpl) {
    if (!tpl || !tpl->Root()) {
        Log::Warning("AddNetworkPrefab('" + path + "'): the template is empty");
        return;
    }
    if (auto* o = tpl->Root()->GetComponent<NetworkObject>()) o->TemplatePath = path;
    else Log::Warning("AddNetworkPrefab('" + path + "'): the template has no NetworkObject on its root");
    prefabs[path] = std::move(tpl);
}

std::shared_ptr<Template> NetworkManager::FindTemplate(const std::string& path) {
    if (auto it = prefabs.find(path); it != prefabs.end()) return it->second;
    auto tpl = Resources::Load(path);
    if (tpl && tpl->Root())
        if (auto* o = tpl->Root()->GetComponent<NetworkObject>(); o && o->TemplatePath.empty()) o->TemplatePath = path;
    return tpl;
}

NetworkObject* NetworkManager::SpawnFromTemplate(const std::string& path, const Vector3& position,
                                                 const Quaternion& rotation, uint64_t owner, bool destroyWithScene) {
    if (!IsServer()) {
        Log::Warning("Only the server can spawn objects");
        return nullptr;
    }
    auto tpl = FindTemplate(path);
    if (!tpl || !tpl->Root()) return nullptr;
    SceneObject* go = Instantiate(*tpl, position, rotation);
    auto* o = go->GetComponent<NetworkObject>();
    if (!o) {
        Log::Warning("The template '" + path + "' has no NetworkObject");
        ::Destroy(go);
        return nullptr;
    }
    if (o->TemplatePath.empty()) o->TemplatePath = path;
    SpawnObject(*o, owner, false, !destroyWithScene);
    return o;
}

NetworkObject* NetworkManager::FindSpawned(uint64_t networkId) const {
    auto it = spawned.find(networkId);
    return it == spawned.end() ? nullptr : it->second.get();
}

std::vector<NetworkObject*> NetworkManager::SpawnedInOrder() const {
    std::vector<NetworkObject*> out;
    out.reserve(spawned.size());
    for (auto& [id, o] : spawned)
        if (o) out.push_back(o.get());
    return out;
}

void NetworkManager::SpawnObject(NetworkObject& o, uint64_t owner, bool player, bool keepWithScene) {
    if (!IsServer()) {
        Log::Warning("Only the server can spawn objects", o.gameObject());
        return;
    }
    if (o.IsSpawned()) {
        Log::Warning("The object is already spawned", o.gameObject());
        return;
    }
    if (!o.IsSceneObject() && o.TemplatePath.empty()) {
        Log::Error("A NetworkObject without template identity (TemplatePath) cannot be spawned", o.gameObject());
        return;
    }
    if (owner != ServerClientId && !clients.count(owner)) {
        Log::Warning("Spawn owner " + std::to_string(owner) + " is not connected; the server owns it", o.gameObject());
        owner = ServerClientId;
        player = false;
    }
    o.CollectBehaviours();
    uint64_t id = nextNetworkId++;
    o.SetSpawnState(id, owner, player, keepWithScene);
    spawned[id] = &o;
    if (keepWithScene) DontDestroyOnLoad(o.gameObject());
    if (player) clients[owner].PlayerObject = &o;
    ByteWriter w;
    WriteSpawn(w, o);
    SendToAllClients(w);
    for (NetworkBehaviour* b : o.Behaviours()) b->OnNetworkSpawn();
}

void NetworkManager::WriteSpawn(ByteWriter& w, const NetworkObject& o) const {
    w.WriteU8(static_cast<uint8_t>(NetMessage::Spawn));
    w.WriteVarU64(o.NetworkObjectId());
    w.WriteVarU64(o.OwnerClientId());
    uint8_t flags = (o.IsPlayerObject() ? kSpawnPlayer : 0) | (o.IsSceneObject() ? kSpawnScene : 0) |
                    (o.DestroyWithScene() ? 0 : kSpawnKeep);
    w.WriteU8(flags);
    if (o.IsSceneObject()) w.WriteU64(o.SceneObjectHash());
    else w.WriteString(o.TemplatePath);
    w.WriteVector3(o.transform()->position());
    w.WriteQuaternion(o.transform()->rotation());
    w.WriteVarU64(o.Behaviours().size());
    ByteWriter value;
    for (NetworkBehaviour* b : o.Behaviours()) {
        w.WriteVarU64(b->Variables().size());
        for (NetworkVariableBase* v : b->Variables()) {
            value.Clear();
            v->WriteFull(value);
            w.WriteBlob(value.Data());
        }
    }
}

void NetworkManager::SendAllSpawnsTo(uint64_t clientId) {
    ByteWriter w;
    for (NetworkObject* o : SpawnedInOrder()) {
        w.Clear();
        WriteSpawn(w, *o);
        SendToClient(clientId, w);
    }
}

void NetworkManager::HandleSpawn(ByteReader& r) {
    uint64_t id, owner, hash = 0;
    uint8_t flags;
    std::string path;
    Vector3 position;
    Quaternion rotation;
    if (!r.ReadVarU64(id) || !r.ReadVarU64(owner) || !r.ReadU8(flags) || flags > 7)
        return Malformed(serverConnection, "bad spawn header");
    bool isScene = flags & kSpawnScene;
    if (isScene ? !r.ReadU64(hash) : !r.ReadString(path, 512)) return Malformed(serverConnection, "bad spawn identity");
    if (!r.ReadVector3(position) || !r.ReadQuaternion(rotation)) return Malformed(serverConnection, "bad spawn pose");
    size_t behaviourCount;
    if (!r.ReadCount(behaviourCount, kMaxBehaviours)) return Malformed(serverConnection, "bad spawn state");
    std::vector<std::vector<std::vector<uint8_t>>> states(behaviourCount);
    for (auto& vars : states) {
        size_t n;
        if (!r.ReadCount(n, kMaxVariables)) return Malformed(serverConnection, "bad spawn state");
        vars.resize(n);
        for (auto& blob : vars)
            if (!r.ReadBlob(blob)) return Malformed(serverConnection, "bad spawn state");
    }
    if (!r.AtEnd()) return Malformed(serverConnection, "trailing bytes after a spawn");
    if (spawned.count(id)) return Malformed(serverConnection, "object " + std::to_string(id) + " already spawned");

    NetworkObject* o = nullptr;
    SceneObject* made = nullptr;
    if (isScene) {
        auto it = sceneObjects.find(hash);
        if (it == sceneObjects.end() || !it->second || it->second->IsSpawned())
            return Malformed(serverConnection, "unknown scene object");
        o = it->second.get();
        o->transform()->SetPositionAndRotation(position, rotation);
    } else {
        auto tpl = FindTemplate(path);
        if (!tpl || !tpl->Root()) return Malformed(serverConnection, "unknown template '" + path + "'");
        made = Instantiate(*tpl, position, rotation);
        o = made->GetComponent<NetworkObject>();
        if (!o) {
            ::Destroy(made);
            return Malformed(serverConnection, "template '" + path + "' has no NetworkObject");
        }
    }
    o->CollectBehaviours();
    bool ok = o->Behaviours().size() == states.size();
    for (size_t i = 0; ok && i < states.size(); ++i) {
        const auto& vars = o->Behaviours()[i]->Variables();
        ok = vars.size() == states[i].size();
        for (size_t k = 0; ok && k < vars.size(); ++k) {
            ByteReader vr(states[i][k]);
            ok = vars[k]->ReadFull(vr) && vr.AtEnd();
        }
    }
    if (!ok) {
        if (made) ::Destroy(made);
        return Malformed(serverConnection, "spawn state does not match the object");
    }
    bool keep = flags & kSpawnKeep;
    bool player = flags & kSpawnPlayer;
    o->SetSpawnState(id, owner, player, keep);
    spawned[id] = o;
    if (isScene) sceneObjects.erase(hash);
    if (keep) DontDestroyOnLoad(o->gameObject());
    if (player && owner == localClientId) clients[localClientId].PlayerObject = o;
    for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkSpawn();
}

void NetworkManager::DespawnObject(NetworkObject& o, bool destroy) {
    if (!o.IsSpawned()) return;
    if (!IsServer()) {
        Log::Warning("Only the server can despawn objects", o.gameObject());
        return;
    }
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::Despawn));
    w.WriteVarU64(o.NetworkObjectId());
    w.WriteBool(destroy);
    SendToAllClients(w);
    for (NetworkBehaviour* b : o.Behaviours()) b->OnNetworkDespawn();
    spawned.erase(o.NetworkObjectId());
    if (o.IsPlayerObject())
        if (auto c = clients.find(o.OwnerClientId()); c != clients.end()) c->second.PlayerObject = nullptr;
    // A joiner loads placed objects with the scene itself, so it must hear which of them are gone.
    if (destroy && o.IsSceneObject()) destroyedSceneObjects.insert(o.SceneObjectHash());
    o.ClearSpawnState();
    if (destroy && o.IsAlive()) ::Destroy(o.gameObject());
}

void NetworkManager::HandleDespawn(ByteReader& r) {
    uint64_t id;
    bool destroy;
    if (!r.ReadVarU64(id) || !r.ReadBool(destroy) || !r.AtEnd()) return Malformed(serverConnection, "bad despawn");
    NetworkObject* o = FindSpawned(id);
    if (!o) {
        if (!ForgetGoneHere(id)) Malformed(serverConnection, "unknown object " + std::to_string(id));
        return;
    }
    for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkDespawn();
    spawned.erase(id);
    bool sceneObject = o->IsSceneObject();
    o->ClearSpawnState();
    if ((destroy || !sceneObject) && o->IsAlive()) {
        applyingDespawn = true;
        ::Destroy(o->gameObject());
        applyingDespawn = false;
    }
}

void NetworkManager::HandleSceneObjectGone(ByteReader& r) {
    uint64_t hash;
    if (!r.ReadU64(hash) || !r.AtEnd()) return Malformed(serverConnection, "bad removed scene object");
    auto it = sceneObjects.find(hash);
    if (it == sceneObjects.end()) return Malformed(serverConnection, "unknown scene object");
    Ref<NetworkObject> o = it->second;
    sceneObjects.erase(it);
    if (o && !o->IsSpawned()) ::Destroy(o->gameObject());
}

void NetworkManager::RememberGoneHere(uint64_t id) {
    if (!goneHere.insert(id).second) return;
    goneHereOrder.push_back(id);
    while (goneHereOrder.size() > kMaxGoneHere) {
        goneHere.erase(goneHereOrder.front());
        goneHereOrder.pop_front();
    }
}

bool NetworkManager::ForgetGoneHere(uint64_t id) {
    if (!goneHere.erase(id)) return false;
    std::erase(goneHereOrder, id);
    return true;
}

// Runs from NetworkObject::OnKilled. The object is already marked dead, so its handle in `spawned` reads null: match
// the handle's target instead of looking it up.
void NetworkManager::ObjectKilled(NetworkObject& o) {
    if (!o.IsSpawned()) return;
    uint64_t id = o.NetworkObjectId();
    auto it = spawned.find(id);
    if (it == spawned.end() || !it->second.WasMadeFor(&o)) return;
    Engine* engine = Engine::current();
    bool tearingDown = engine && engine->IsTearingDown();
    if (IsServer() && !tearingDown) {
        // Destroying only the NetworkObject component leaves a placed object's copies in place, as Despawn(false) does.
        DespawnObject(o, !o.gameObject()->IsAlive());
        return;
    }
    if (!IsServer() && !applyingDespawn && !tearingDown)
        Log::Warning("The copy of host object " + std::to_string(id) +
                         " was destroyed on this client; only the host removes networked objects",
                     o.gameObject());
    for (NetworkBehaviour* b : o.Behaviours()) b->OnNetworkDespawn();
    spawned.erase(it);
    if (!IsServer()) RememberGoneHere(id);
    o.ClearSpawnState();
}

void NetworkManager::ChangeOwnership(NetworkObject& o, uint64_t owner) {
    if (!IsServer() || !o.IsSpawned()) {
        Log::Warning("Only the server can change the owner of a spawned object", o.gameObject());
        return;
    }
    if (owner != ServerClientId && !clients.count(owner)) {
        Log::Warning("New owner " + std::to_string(owner) + " is not connected", o.gameObject());
        return;
    }
    bool had = o.IsOwner();
    o.SetOwnerLocal(owner);
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::OwnershipChange));
    w.WriteVarU64(o.NetworkObjectId());
    w.WriteVarU64(owner);
    SendToAllClients(w);
    bool has = o.IsOwner();
    for (NetworkBehaviour* b : o.Behaviours()) {
        if (had && !has) b->OnLostOwnership();
        if (has && !had) b->OnGainedOwnership();
    }
}

// ---- replicated state flush ----

void NetworkManager::FlushVariables() {
    ByteWriter w;
    for (NetworkObject* o : SpawnedInOrder()) {
        for (NetworkBehaviour* b : o->Behaviours()) {
            const auto& vars = b->Variables();
            for (size_t i = 0; i < vars.size(); ++i) {
                NetworkVariableBase* v = vars[i];
                if (!v->IsDirty()) continue;
                w.Clear();
                w.WriteU8(static_cast<uint8_t>(NetMessage::VariableDelta));
                w.WriteVarU64(o->NetworkObjectId());
                w.WriteVarU64(b->BehaviourIndex());
                w.WriteVarU64(i);
                v->WriteDelta(w);
                bool ownerWrites = v->WritePerm == NetworkVariableWritePermission::Owner;
                // The owner already has its own change; the server forwards it to everyone else.
                if (IsServer()) SendToAllClients(w, ownerWrites ? o->OwnerClientId() : ServerClientId);
                else if (ownerWrites && o->IsOwner()) SendToServer(w);
                v->ResetDirty();
            }
        }
    }
}

// ---- scene hooks ----

uint64_t NetworkManager::SceneObjectHash(const SceneObject& o) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    std::vector<const Transform*> path;
    for (const Transform* t = o.transform(); t; t = t->parent()) path.push_back(t);
    const Scene* scene = o.scene();
    mix(scene ? scene->name : "");
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Transform* t = *it;
        int index = t->GetSiblingIndex();
        if (!t->parent() && scene) {
            const auto& roots = scene->GetRootGameObjects();
            index = static_cast<int>(std::find(roots.begin(), roots.end(), t->gameObject()) - roots.begin());
        }
        mix(std::to_string(index));
        mix(t->gameObject()->name);
    }
    return h;
}

void NetworkManager::RegisterSceneObjects(Scene& scene) {
    for (SceneObject* root : scene.GetRootGameObjects())
        for (NetworkObject* o : root->GetComponentsInChildren<NetworkObject>(true))
            if (o->IsSceneObject() && !o->IsSpawned()) sceneObjects[o->SceneObjectHash()] = o;
}

void NetworkManager::SpawnSceneObjects(Scene& scene) {
    std::vector<NetworkObject*> list;
    for (SceneObject* root : scene.GetRootGameObjects())
        for (NetworkObject* o : root->GetComponentsInChildren<NetworkObject>(true))
            if (o->IsSceneObject() && !o->IsSpawned()) list.push_back(o);
    for (NetworkObject* o : list) SpawnObject(*o, ServerClientId, false, false);
}

void NetworkManager::OnSceneUnloaded(Scene& scene) {
    if (role == Role::None) return;
    // Every peer unloads the same scene, so its objects go quietly, without despawn messages. Objects the host
    // spawned after announcing the switch reach clients only after their load, so those are despawned for real.
    for (NetworkObject* o : SpawnedInOrder()) {
        if (o->gameObject()->scene() != &scene) continue;
        if (IsServer() && o->NetworkObjectId() >= switchWatermark) {
            DespawnObject(*o, false);
            continue;
        }
        for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkDespawn();
        spawned.erase(o->NetworkObjectId());
        o->ClearSpawnState();
    }
    std::erase_if(sceneObjects, [&scene](auto& kv) { return !kv.second || kv.second->gameObject()->scene() == &scene; });
}

void NetworkManager::OnSceneLoaded(Scene& scene) {
    switchWatermark = ~0ull;
    destroyedSceneObjects.clear();
    if (role == Role::None) return;
    if (IsServer()) SpawnSceneObjects(scene);
    else if (clientApproved) RegisterSceneObjects(scene);
    sceneManager.SceneLoaded(scene.name);
}
