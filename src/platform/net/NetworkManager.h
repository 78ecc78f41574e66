// One per peer: hosts or joins a network game, approves connections, spawns objects and carries RPCs and variables.
// The scene switch for all peers is NetworkSceneManager; the frame hooks come from NetworkService.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/Event.h"
#include "platform/net/ByteReader.h"
#include "platform/net/ByteWriter.h"
#include "platform/net/ConnectionApproval.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkSceneManager.h"
#include "platform/net/NetworkTick.h"
#include "platform/net/Transport.h"
#include "platform/net/TransportSettings.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class NetworkObject;
class NetworkBehaviour;
class Scene;
class Template;

// The server's view of one connected client.
struct NetworkClient {
    uint64_t ClientId = 0;
    Ref<NetworkObject> PlayerObject;
};

// Why a connection ended, as the host tells the client in the transport's disconnect code.
enum class DisconnectReason : uint8_t {
    None = 0,          // no code: the host vanished, the network failed, or nothing answered
    Refused = 1,       // the host's approval said no
    VersionMismatch = 2,
    HostBusy = 3,      // no room for another connection attempt now
    TimedOut = 4,      // the connection request did not arrive in time
    Kicked = 5,
    ServerClosed = 6,
    BadMessages = 7,
    Left = 8,          // a client ended its own connection
};

// How this client's last connection ended (client side).
struct PoseRecord;

struct ConnectionEnd {
    DisconnectReason Reason = DisconnectReason::None;
    bool WasApproved = false;     // false: the game was never joined ("Failed to connect")
    bool Unreachable = false;     // no answer to the connection attempt at all
    uint32_t HostVersion = 0;     // VersionMismatch: the host's protocol version
    // A sentence for the log and the player: "Failed to connect: ..." or "The connection to the host ended: ...".
    std::string Describe() const;
};

class NetworkManager final : public Behaviour {
public:
    static thread_local NetworkManager* Singleton;

    static constexpr uint64_t ServerClientId = 0;
    static constexpr int kMaxStrikes = 32;          // malformed messages tolerated (decaying by one a second)
    static constexpr size_t kMaxPayloadBytes = 4096; // connection data
    static constexpr size_t kBatchBytes = 1200;      // reliable messages to one peer share packets up to about one datagram
    // What peers speak on the wire; a host refuses clients that speak another. Raise it with every change of a
    // message's layout, an RPC's parameters or a replicated value's type.
    static constexpr uint32_t kProtocolVersion = 6;
    static uint32_t DisconnectCode(DisconnectReason reason) {
        return static_cast<uint32_t>(reason) | (kProtocolVersion << 8);
    }

    // Configuration (content fields).
    bool ConnectionApproval = false;   // off: every connection is approved, with a player when PlayerTemplate is set
    std::string PlayerTemplate;        // template identity of player objects; empty: none
    float ApprovalTimeout = 3;         // seconds a connection may stay unapproved (real time); a real client asks at once
    int MaxPendingConnections = 8;     // unapproved connections at once: the transport's other slots stay for players
    int MaxPendingPerAddress = 2;      // unapproved connections from one address at once
    bool KeepAcrossScenes = true;      // the manager's object survives scene loads
    TransportSettings Transport;       // address, port, relay flag, hard connection limit
    std::vector<uint8_t> ConnectionData;  // the approval payload a client sends

    std::function<void(const ConnectionApprovalRequest&, ConnectionApprovalResponse&)> ConnectionApprovalCallback;
    static constexpr size_t kMaxHostInfoBytes = 256;
    // Client: the approval's HostInfo, before the network scene starts loading (what the game needs to know to
    // load it as the host does).
    std::function<void(const std::string&)> HostInfoCallback;
    Event<> OnServerStarted;
    Event<uint64_t> OnClientConnectedCallback;     // host: each approved remote client; client: itself once approved
    Event<uint64_t> OnClientDisconnectCallback;    // host: a remote client left; client: its own connection ended

    bool StartHost();
    bool StartClient();
    void Shutdown();
    // Host only: ends that client's connection after what is queued for it has been sent.
    void DisconnectClient(uint64_t clientId, DisconnectReason reason = DisconnectReason::Kicked);
    // Host: one bad request from an approved client that a game component refused (logged by the caller); too many
    // in a short time disconnect it, like malformed messages.
    void Strike(uint64_t clientId, const std::string& why);
    // Client: how the last connection ended; valid in the disconnect callback and after it.
    const ConnectionEnd& LastConnectionEnd() const { return lastEnd; }

    bool IsServer() const { return role == Role::Host; }
    bool IsHost() const { return role == Role::Host; }
    bool IsClient() const { return role == Role::Host || (role == Role::Client && clientApproved); }
    bool IsListening() const { return role != Role::None; }
    bool IsConnectedClient() const { return role == Role::Host || clientApproved; }
    uint64_t LocalClientId() const { return localClientId; }
    // Host: itself first, then remote clients in order of approval. Client: only itself.
    std::vector<uint64_t> ConnectedClientsIds() const;
    const std::map<uint64_t, NetworkClient>& ConnectedClients() const { return clients; }
    // The port actually listened on (useful with Port 0).
    uint16_t ListeningPort() const;
    TransportStats TransportStatistics() const;

    ::NetworkSceneManager& SceneManager() { return sceneManager; }
    // Which frames send: the engine hook flushes only on the tick's frames (FlushMessages itself always sends).
    NetworkTick& Tick() { return tick; }
    const NetworkTick& Tick() const { return tick; }

    // Template identities: registered templates win; others load with Resources::Load(path).
    void AddNetworkTemplate(const std::string& path, std::shared_ptr<Template> tpl);
    std::shared_ptr<Template> FindTemplate(const std::string& path);
    // Instantiates the template at `path` and spawns it (server only); null when it cannot.
    NetworkObject* SpawnFromTemplate(const std::string& path, const Vector3& position, const Quaternion& rotation,
                                     uint64_t owner = ServerClientId, bool destroyWithScene = true);

    NetworkObject* FindSpawned(uint64_t networkId) const;
    // Handles: an object destroyed by another peer's engine (or at teardown) reads as null, never dangling.
    const std::map<uint64_t, Ref<NetworkObject>>& SpawnedObjects() const { return spawned; }

    // Replaces the transport (tests and fuzzing); the default is ENet.
    void SetTransport(std::unique_ptr<::Transport> t) {
        transport = std::move(t);
        customTransport = transport != nullptr;
    }
    // Sends bytes as one message, unchecked (tests of the decoder): to the server on a client, to a client on the host.
    void SendRaw(uint64_t clientId, const std::vector<uint8_t>& bytes, bool reliable = true);

    // Engine service hooks.
    void ReceiveMessages();
    void FlushMessages();
    // The placed objects of a scene being loaded, kept from its first marking (built, before anything woke) to the
    // end of its load.
    struct SceneObjectMarks {
        std::unordered_map<uint64_t, int> seen;  // objects so far of each name and place, to tell twins apart
        std::vector<std::pair<Ref<SceneObject>, uint64_t>> marked;
    };
    // `marks`: what MarkSceneObjects gave this scene; the placed objects among them already gone were removed by
    // the load itself, which a host tells its joiners like any other removal.
    void OnSceneLoaded(Scene& scene, const SceneObjectMarks& marks);
    void OnSceneUnloaded(Scene& scene);

    // Used by NetworkObject, RPCs and the scene manager.
    void SpawnObject(NetworkObject& o, uint64_t owner, bool player, bool keepWithScene);
    void DespawnObject(NetworkObject& o, bool destroy);
    void ObjectKilled(NetworkObject& o);
    void ChangeOwnership(NetworkObject& o, uint64_t owner);
    void SendToServer(const ByteWriter& w, TransportChannel channel = TransportChannel::Reliable);
    void SendToClient(uint64_t clientId, const ByteWriter& w, TransportChannel channel = TransportChannel::Reliable);
    void SendToAllClients(const ByteWriter& w, uint64_t except = ServerClientId,
                          TransportChannel channel = TransportChannel::Reliable);
    // Poses travel unreliable: the poses of a tick to one peer share one packet, which leaves after the tick's
    // reliable messages to that peer.
    void SendPoseToServer(const PoseRecord& pose);
    void SendPoseToAllClients(const PoseRecord& pose, uint64_t except);
    // One bad message from a peer (logged); the server disconnects a client that sends too many.
    void Malformed(uint32_t connection, const std::string& why);
    // The id of a scene-placed object, the same on every peer that loads the scene: its scene, names and position.
    static uint64_t SceneObjectHash(const SceneObject& o);
    // Marks the scene's networked objects that have no id yet as placed ones, each with its id. Called when the
    // scene is built, so an object the scene's own code removes as it wakes has an id too, and again when it has
    // loaded for those that code made.
    static void MarkSceneObjects(Scene& scene, SceneObjectMarks& marks);
    // Real seconds (the network's timeouts and grace periods run on real time, not the game clock).
    static double Now();
    // Host: how long after a change of owner, or after an object is removed, messages the client sent before it
    // heard of that are still taken for honest ones and dropped quietly.
    static constexpr double kInFlightGraceSeconds = 2.0;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    enum class Role { None, Host, Client };
    struct RemoteClient {
        uint32_t connection = 0;
        uint64_t clientId = 0;
        std::string address;
        bool approved = false;
        double connectedAt = 0;
        bool refused = false;   // refused or being dropped: nothing more is read from it
        double strikes = 0;
        double strikesAt = 0;
    };

    Role role = Role::None;
    bool clientApproved = false;
    uint64_t localClientId = 0;
    uint64_t nextClientId = 1;
    uint64_t nextNetworkId = 1;
    uint32_t serverConnection = 0;
    std::unique_ptr<::Transport> transport;
    std::unordered_map<uint32_t, RemoteClient> remotes;    // by connection
    std::unordered_map<uint64_t, uint32_t> connectionOf;   // approved client id -> connection
    std::vector<uint64_t> approvalOrder;
    std::map<uint64_t, NetworkClient> clients;
    std::map<uint64_t, Ref<NetworkObject>> spawned;
    std::unordered_map<uint64_t, Ref<NetworkObject>> sceneObjects;  // client: scene-placed objects awaiting spawn
    std::unordered_map<std::string, std::shared_ptr<Template>> networkTemplates;
    std::unordered_map<uint32_t, std::vector<uint8_t>> batches;  // reliable messages not yet handed to the transport
    std::unordered_map<uint32_t, std::vector<uint8_t>> posePackets;  // poses not yet handed to the transport
    std::deque<std::vector<uint8_t>> deferred;  // client: messages held while a network scene loads
    ::NetworkSceneManager sceneManager{*this};
    NetworkTick tick;
    bool shuttingDown = false;
    bool customTransport = false;
    bool serverAnswered = false;       // client: the transport connected (the host exists)
    double connectStartedAt = 0;       // client: when StartClient began
    ConnectionEnd lastEnd;
    uint64_t switchWatermark = ~0ull;  // first object id spawned after the last scene switch was announced
    // Hashes of the loaded scene's placed objects destroyed here other than by the host's word (a host tells joiners;
    // a client, only its load's); kept from the scene's load to the next, across sessions.
    std::unordered_set<uint64_t> destroyedSceneObjects;
    // Ids of objects gone here, by when: on a client the copies that went before the host's despawn arrived (a
    // destroyed parent takes its children along) and the ones the host removed; on the host the ones it removed.
    // Messages for them still on their way are dropped quietly (on the host only within the grace period, so a
    // client cannot hide a flood behind them). Oldest forgotten first.
    std::unordered_map<uint64_t, double> goneHere;
    std::deque<uint64_t> goneHereOrder;
    bool applyingDespawn = false;  // client: destroying a copy because the host said so
    uint64_t highestSpawnedId = 0;  // client: of the spawns received this session

    struct SpawnMessage;

    bool StartTransport(bool server);
    void StopLocal(bool raiseDisconnect);
    void ClearSession();
    void HandleConnected(const TransportEvent& ev);
    void HandleDisconnected(const TransportEvent& ev);
    void HandleData(uint32_t connection, const std::vector<uint8_t>& data, TransportChannel channel);
    void HandleMessage(uint32_t connection, std::vector<uint8_t> message);
    void Queue(uint32_t connection, const uint8_t* data, size_t size);
    void SendBatch(uint32_t connection);
    void SendUnreliable(uint32_t connection, const uint8_t* data, size_t size);
    void QueuePose(uint32_t connection, const PoseRecord& pose);
    void SendPoses(uint32_t connection);
    void FlushBatches();
    void DropConnection(uint32_t connection, DisconnectReason reason);
    // Drops an unapproved connection at once, freeing its slot.
    void DropPending(RemoteClient& c, DisconnectReason reason, const std::string& why);
    bool AdmitConnection(const TransportEvent& ev);
    void AddStrike(RemoteClient& c);
    std::string Describe(const RemoteClient& c) const;
    void HandleSceneObjectGone(ByteReader& r);
    // The placed objects the load itself removed count as destroyed (on a client: the host's word about them is no
    // news); with `switchForEveryone` the host tells the clients switching with it at once.
    void RecordRemovedWhileLoading(const SceneObjectMarks& marks, bool switchForEveryone);
    void RememberGoneHere(uint64_t id);
    bool RecentlyGone(uint64_t id) const;
    void HandleServerMessage(RemoteClient& from, const std::vector<uint8_t>& data);
    void HandleClientMessage(const std::vector<uint8_t>& data);
    void HandleConnectionRequest(RemoteClient& from, ByteReader& r);
    void HandleApproved(ByteReader& r);
    void HandleSpawn(ByteReader& r);
    void HandleDespawn(ByteReader& r);
    void HandleRpc(ByteReader& r, bool serverRpc, uint32_t connection, uint64_t sender);
    void HandleVariable(ByteReader& r, uint32_t connection, uint64_t sender);
    void HandleTransform(ByteReader& r, uint32_t connection, uint64_t sender);
    void HandleOwnership(ByteReader& r);
    ConnectionApprovalResponse AskApproval(uint64_t clientId, const std::vector<uint8_t>& payload);
    void Approve(RemoteClient& c, const ConnectionApprovalResponse& response);
    void SendJoinState(uint64_t clientId, const std::string& hostInfo);
    void SpawnPlayerFor(uint64_t clientId, const ConnectionApprovalResponse& response);
    void SpawnAsPlayer(SceneObject* instance, const std::string& path, uint64_t owner);
    static const char* ReadSpawn(ByteReader& r, SpawnMessage& m);
    NetworkObject* ObjectForSpawn(const SpawnMessage& m, SceneObject*& made);
    void RemoveClient(uint64_t clientId);
    void WriteSpawn(ByteWriter& w, const NetworkObject& o) const;
    void SendAllSpawnsTo(uint64_t clientId);
    void FlushVariables();
    void RegisterSceneObjects(Scene& scene);
    void SpawnSceneObjects(Scene& scene);
    void CheckTimeouts();
    NetworkBehaviour* ResolveBehaviour(ByteReader& r, uint32_t connection, NetworkObject** objectOut);
    // `unreliable`: a message that travels unreliable (a pose), which may overtake reliable ones.
    NetworkBehaviour* ResolveBehaviour(uint64_t id, uint64_t index, uint32_t connection, NetworkObject** objectOut,
                                       bool unreliable);
    std::vector<NetworkObject*> SpawnedInOrder() const;

    friend class NetworkSceneManager;
};
