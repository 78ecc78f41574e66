// NetworkManager: configuration, starting and stopping a session, and the engine's frame and scene hooks. The
// rest of the class lives by job in NetworkManager{Connections,Dispatch,Sending,Spawning,SceneObjects}.cpp.
#include "platform/net/NetworkManager.h"

#include <chrono>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NullTransport.h"
#include "platform/net/enet/EnetTransport.h"
#include "platform/scene/Engine.h"

// One per thread, so peers running on different threads of a process each have their own manager;
// a thread where none has awoken sees null.
thread_local NetworkManager* NetworkManager::Singleton = nullptr;

namespace {
static const auto reg = ComponentType<NetworkManager>("NetworkManager")
                            .Field("ConnectionApproval", &NetworkManager::ConnectionApproval)
                            .Field("PlayerTemplate", &NetworkManager::PlayerTemplate)
                            .Field("ApprovalTimeout", &NetworkManager::ApprovalTimeout)
                            .Field("KeepAcrossScenes", &NetworkManager::KeepAcrossScenes);
}  // namespace

std::string ConnectionEnd::Describe() const {
    std::string why;
    switch (Reason) {
    case DisconnectReason::None:
        // No reason code arrived, so the text depends on how far the attempt got: unreachable
        // first, then a lost approved connection, otherwise an unanswered request.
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
    // A steady clock does not jump when the system time is changed. Its starting point is
    // arbitrary, so only differences between two calls mean something.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void NetworkManager::Awake() {
    // The extra manager stays alive but is not the singleton, so StartTransport() refuses it and
    // its OnDestroy() leaves the first one registered.
    if (Singleton && Singleton != this) {
        Log::Warning("A second NetworkManager was created on this peer; the first one stays in charge", gameObject());
        return;
    }
    Singleton = this;
    if (KeepAcrossScenes) DontDestroyOnLoad(gameObject());
}

void NetworkManager::OnDestroy() {
    // Has to precede clearing Singleton: despawn callbacks run during the shutdown, and behaviours
    // ask for their role through that pointer.
    if (IsListening()) Shutdown();
    if (Singleton == this) Singleton = nullptr;
}

// Shared start of host and client. The session state is reset only after the transport has
// started, so a refused or failed start changes no ids or tables.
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
        // Offline play gets a new NullTransport on each start, while an existing EnetTransport is
        // reused. The cast also yields null for an empty pointer, which covers the first start.
        if (Transport.Offline) transport = std::make_unique<NullTransport>();
        else if (!dynamic_cast<EnetTransport*>(transport.get())) transport = std::make_unique<EnetTransport>();
    }
    bool ok = server ? transport->StartServer(Transport) : transport->StartClient(Transport);
    if (!ok) return false;
    nextClientId = 1;
    nextNetworkId = 1;
    // Cleared separately because ClearSession() leaves this table to its caller.
    spawned.clear();
    ClearSession();
    serverConnection = 0;
    return true;
}

// What one session knew about peers and objects; the caller deals with `spawned` first.
void NetworkManager::ClearSession() {
    remotes.clear();
    connectionOf.clear();
    approvalOrder.clear();
    clients.clear();
    sceneObjects.clear();
    goneHere.clear();
    goneHereOrder.clear();
    highestSpawnedId = 0;
    deferred.clear();
    sceneManager.Reset();
}

bool NetworkManager::StartHost() {
    if (!StartTransport(true)) return false;
    // The role, local id and client entry are in place before anything spawns, so spawn callbacks
    // already find them set.
    role = Role::Host;
    localClientId = ServerClientId;
    clientApproved = true;
    clients[ServerClientId] = NetworkClient{ServerClientId, {}};
    SpawnSceneObjects(Engine::current()->Scenes().GetActiveScene());
    // An empty name, an unknown template or one without a root leaves the host without a player
    // object; the start still succeeds.
    if (!PlayerTemplate.empty())
        if (auto tpl = FindTemplate(PlayerTemplate); tpl && tpl->Root())
            SpawnAsPlayer(Instantiate(*tpl), PlayerTemplate, ServerClientId);
    OnServerStarted.Invoke();
    return true;
}

bool NetworkManager::StartClient() {
    if (ConnectionData.size() > kMaxPayloadBytes) {
        Log::Warning("The connection data is larger than " + std::to_string(kMaxPayloadBytes) + " bytes");
        return false;
    }
    // The version travels with the connection attempt itself, so it must be set before
    // StartTransport() hands these settings to the transport.
    Transport.ConnectData = kProtocolVersion;
    if (!StartTransport(false)) return false;
    role = Role::Client;
    // Returning true means only that the attempt has begun; the client counts as approved later,
    // once the host has answered.
    clientApproved = false;
    localClientId = 0;
    serverAnswered = false;
    connectStartedAt = Now();
    // Reset only after a successful start, so a failed one keeps the description of the previous
    // ending.
    lastEnd = ConnectionEnd{};
    return true;
}

void NetworkManager::Shutdown() {
    // The flag stops a despawn callback that calls Shutdown() again from starting a second
    // teardown inside this one.
    if (!IsListening() || shuttingDown) return;
    shuttingDown = true;
    // Batched messages must reach the transport and be flushed before it closes. The disconnect
    // code is also chosen before StopLocal(), which resets the role.
    FlushBatches();
    if (transport) transport->Flush();
    if (transport) transport->Shutdown(DisconnectCode(IsServer() ? DisconnectReason::ServerClosed : DisconnectReason::Left));
    StopLocal(false);
    shuttingDown = false;
}

void NetworkManager::StopLocal(bool raiseDisconnect) {
    uint64_t self = localClientId;
    // Works on a list taken before the table is emptied, so callbacks cannot disturb the loop by
    // changing `spawned`.
    std::vector<NetworkObject*> objects = SpawnedInOrder();
    spawned.clear();
    std::vector<SceneObject*> toDestroy;
    for (NetworkObject* o : objects) {
        for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkDespawn();
        // Asked while the spawn state still exists, as the next call clears it.
        bool sceneObject = o->IsSceneObject();
        o->ClearSpawnState();
        // Objects placed in the scene stay; those spawned at runtime are collected and destroyed
        // after the session is cleared. Liveness is tested again then, because destroying one
        // object can take others with it.
        if (!sceneObject && o->IsAlive()) toDestroy.push_back(o->gameObject());
    }
    if (transport) transport->Shutdown(DisconnectCode(IsServer() ? DisconnectReason::ServerClosed : DisconnectReason::Left));
    batches.clear();
    posePackets.clear();
    role = Role::None;
    clientApproved = false;
    ClearSession();
    for (SceneObject* go : toDestroy)
        if (go->IsAlive()) ::Destroy(go);
    // Raised last, so a listener finds the peer fully stopped and may start a new session from
    // here.
    if (raiseDisconnect) OnClientDisconnectCallback.Invoke(self);
}

void NetworkManager::DisconnectClient(uint64_t clientId, DisconnectReason reason) {
    if (!IsServer()) {
        Log::Warning("Only the host can disconnect clients");
        return;
    }
    auto it = connectionOf.find(clientId);
    if (it == connectionOf.end()) return;
    // Copied out so that nothing below depends on the iterator after RemoveClient().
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
    // A client already marked as refused, as DisconnectClient() does before dropping the
    // connection, collects no further strikes.
    if (r == remotes.end() || r->second.refused) return;
    (void)why;  // the caller logged it
    AddStrike(r->second);
}

// The host lists itself first and then the clients in order of approval. An approved client knows
// only its own id, and any other peer gets an empty list.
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

void NetworkManager::ReceiveMessages() {
    if (role == Role::None || !transport) return;
    if (role == Role::Client) {
        // A failed load is reported as finished under the active scene's name, because the
        // deferred messages below wait for loading to end.
        if (sceneManager.IsLoading() && sceneManager.LoadFailed()) {
            Log::Error("The network scene '" + sceneManager.ActiveNetworkScene() + "' could not be loaded");
            sceneManager.SceneLoaded(Engine::current()->Scenes().GetActiveScene().name);
        }
        // Messages held back during a load are handled before new ones are polled, which keeps
        // their order. The conditions are tested each round because a message can begin another
        // load or end the session.
        while (!deferred.empty() && !sceneManager.IsLoading() && role == Role::Client) {
            // Taken off the queue before handling, since a handler that stops the session clears
            // `deferred`.
            std::vector<uint8_t> m = std::move(deferred.front());
            deferred.pop_front();
            HandleClientMessage(m);
        }
    }
    TransportEvent ev;
    // The role is tested before each poll, as handling the previous event may have stopped the
    // session.
    while (role != Role::None && transport->Poll(ev)) {
        switch (ev.type) {
        case TransportEvent::Type::Connected: HandleConnected(ev); break;
        case TransportEvent::Type::Disconnected: HandleDisconnected(ev); break;
        case TransportEvent::Type::Data: HandleData(ev.connection, ev.data, ev.channel); break;
        }
    }
    // Comes after polling, so an answer that arrived in this frame is handled before its deadline
    // is judged.
    CheckTimeouts();
}

void NetworkManager::FlushMessages() {
    if (role == Role::None || !transport) return;
    // Variable changes are written first, then the batches go to the transport, and the last call
    // pushes them out; another order would hold data back until the next flush.
    FlushVariables();
    FlushBatches();
    transport->Flush();
}

void NetworkManager::OnSceneUnloaded(Scene& scene) {
    if (role == Role::None) return;
    // Every peer unloads the same scene, so its objects go quietly, without despawn messages. Objects the host
    // spawned after announcing the switch reach clients only after their load, so those are despawned for real.
    for (NetworkObject* o : SpawnedInOrder()) {
        if (o->gameObject()->scene() != &scene) continue;
        // Ids are handed out in rising order, so the watermark splits old from new: at 40, object
        // 39 goes quietly while 40 and 41 are despawned. With no switch under way it is ~0ull,
        // which no id in practice reaches.
        if (IsServer() && o->NetworkObjectId() >= switchWatermark) {
            DespawnObject(*o, false);
            continue;
        }
        for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkDespawn();
        spawned.erase(o->NetworkObjectId());
        o->ClearSpawnState();
    }
    // Also drops entries whose object is already gone; those belonging to other scenes stay.
    std::erase_if(sceneObjects, [&scene](auto& kv) { return !kv.second || kv.second->gameObject()->scene() == &scene; });
}

void NetworkManager::OnSceneLoaded(Scene& scene, const SceneObjectMarks& marks) {
    // Must be read before the next line resets the watermark; it tells a switch announced to the
    // clients from a load that only this peer made.
    bool switchForEveryone = IsServer() && switchWatermark != ~0ull;
    switchWatermark = ~0ull;
    destroyedSceneObjects.clear();
    RecordRemovedWhileLoading(marks, switchForEveryone);
    // The bookkeeping above also runs without a session; spawning and registering need one.
    if (role == Role::None) return;
    // The host spawns the scene's objects, while an approved client only registers them. Both
    // happen before SceneLoaded(), so the objects are known by the time the load is reported.
    if (IsServer()) SpawnSceneObjects(scene);
    else if (clientApproved) RegisterSceneObjects(scene);
    sceneManager.SceneLoaded(scene.name);
}
