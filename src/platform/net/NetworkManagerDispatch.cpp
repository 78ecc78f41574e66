// NetworkManager: unpacking received packets and handing each message to its handler (server and client side,
// RPCs, variables, poses, ownership).
#include "platform/net/NetworkManager.h"

#include "platform/core/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkTransform.h"
#include "platform/net/NetworkVariableBase.h"
#include "platform/net/PoseWire.h"
#include "platform/scene/Engine.h"

namespace {
// Counts messages, not bytes: a client holds up to 65,536 of them while a scene loads, and
// HandleMessage drops what arrives beyond that with a warning.
constexpr size_t kMaxDeferred = 1 << 16;
}  // namespace

// A packet from a channel other than the reliable one is taken as a single message with no length
// before it. A reliable packet carries the framing that Queue writes, so the two must change
// together.
void NetworkManager::HandleData(uint32_t connection, const std::vector<uint8_t>& data, TransportChannel channel) {
    if (channel != TransportChannel::Reliable) {
        HandleMessage(connection, data);
        return;
    }
    // A reliable packet is a batch: (varint length, message) repeated.
    ByteReader r(data);
    // The role is tested before each message, not once: if handling one leaves it at None, the
    // rest of the batch is not delivered.
    while (role != Role::None && !r.AtEnd()) {
        size_t length;
        // The length is compared with the bytes left before the copy below reads them. With 5
        // bytes left, a length of 9 is reported and ends the batch, since the start of the next
        // message is then unknown; the messages before it have already been handled.
        if (!r.ReadCount(length, Transport.MaxMessageBytes, 1) || length > r.Remaining()) {
            Malformed(connection, "bad message framing");
            return;
        }
        // The message gets a buffer of its own because a client may move it into `deferred`, where
        // it outlives `data`.
        std::vector<uint8_t> message(r.Cursor(), r.Cursor() + length);
        r.Skip(length);
        HandleMessage(connection, std::move(message));
    }
}

// Picks the side by role. The host looks the sender up in `remotes` and silently drops packets
// from unknown or refused connections; otherwise only the connection to the server is listened to.
void NetworkManager::HandleMessage(uint32_t connection, std::vector<uint8_t> data) {
    if (role == Role::Host) {
        auto it = remotes.find(connection);
        if (it == remotes.end() || it->second.refused) return;
        HandleServerMessage(it->second, data);
        return;
    }
    if (connection != serverConnection) return;
    // A message may name a placed object that exists only once the load is done, so whole messages
    // are held in order of arrival, unparsed.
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
    // Copied out before a handler runs, so that a report made afterwards does not depend on `from`
    // still being in `remotes`. The sender comes from the connection, not from the message, so a
    // client cannot name another one.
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

void NetworkManager::HandleClientMessage(const std::vector<uint8_t>& data) {
    ByteReader r(data);
    uint8_t type = 0;
    if (!r.ReadU8(type)) return Malformed(serverConnection, "empty message");
    // Once approved, a second approval falls to the default case below and is reported, so the
    // local id does not change through this path during a session.
    if (!clientApproved) {
        if (type == static_cast<uint8_t>(NetMessage::ConnectionApproved)) HandleApproved(r);
        // A pose travels unreliable and may overtake the approval the host sent before it.
        else if (type != static_cast<uint8_t>(NetMessage::TransformState))
            Malformed(serverConnection, "message before approval");
        return;
    }
    switch (static_cast<NetMessage>(type)) {
    case NetMessage::Spawn: HandleSpawn(r); break;
    case NetMessage::Despawn: HandleDespawn(r); break;
    // Whatever arrives on this connection counts as sent by the server, even a variable change
    // that began at another client: the message names the object, not the origin.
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

// The whole message is parsed and checked before any state is set, so a bad one leaves the client
// unapproved. ServerClientId is refused because it stands for the host itself.
void NetworkManager::HandleApproved(ByteReader& r) {
    uint64_t id;
    std::string scene, info;
    if (!r.ReadVarU64(id) || !r.ReadString(scene, 256) || !r.ReadString(info, kMaxHostInfoBytes) || !r.AtEnd() ||
        id == ServerClientId)
        return Malformed(serverConnection, "bad approval");
    localClientId = id;
    clientApproved = true;
    clients[id] = NetworkClient{id, {}};
    Scene& active = Engine::current()->Scenes().GetActiveScene();
    // Spawns of placed objects are matched by hash in `sceneObjects`, so the active scene has to
    // be registered before the first of them is handled.
    RegisterSceneObjects(active);
    if (HostInfoCallback) HostInfoCallback(info);
    // With the host in "Arena" and this client in "Lobby", the client loads "Arena". With equal
    // names, or an empty one from the host, nothing is loaded and the name is only recorded.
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
    return ResolveBehaviour(id, index, connection, objectOut, false);
}

// Returns null both for a reported error and for an id that is merely gone or early, so callers
// just stop and add no report of their own. `objectOut` is written only on success.
NetworkBehaviour* NetworkManager::ResolveBehaviour(uint64_t id, uint64_t index, uint32_t connection,
                                                   NetworkObject** objectOut, bool unreliable) {
    NetworkObject* o = FindSpawned(id);
    if (!o) {
        // On a client an unreliable message may also overtake the spawn of its object (ids only grow).
        bool notYetHere = unreliable && role == Role::Client && id > highestSpawnedId;
        // With 12 as the highest id spawned so far, a pose for 15 is ignored on a client, while
        // one for 9 is reported unless 9 is remembered as gone. Reliable messages keep their
        // order, so they get no such allowance for early ids.
        if (!RecentlyGone(id) && !notYetHere) Malformed(connection, "unknown object " + std::to_string(id));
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
    uint16_t hash;
    if (!r.ReadU16(hash)) return Malformed(connection, "truncated RPC");
    const NetworkBehaviour::RpcEntry* e = b->FindRpc(hash);
    // The direction has to match too: a client that sends the hash of a ClientRpc in a ServerRpc
    // message is told apart here, before the arguments are read.
    if (!e || e->serverRpc != serverRpc) return Malformed(connection, "unknown RPC");
    // A call sent just before ownership moved ends here as well, so it costs a strike instead of
    // being reported as malformed.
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
    // On the host a change is accepted only for a variable its owner may write, and only from the
    // present owner. Clients skip this test, as their changes come from the server.
    if (IsServer() && (v->WritePerm != NetworkVariableWritePermission::Owner || sender != o->OwnerClientId()))
        return Malformed(connection, "variable written without permission");
    if (!v->ReadDelta(r)) Malformed(connection, "variable change does not parse");
}

void NetworkManager::HandleTransform(ByteReader& r, uint32_t connection, uint64_t sender) {
    // A pose packet: one record per object, up to the end.
    while (role != Role::None && !r.AtEnd()) {
        PoseRecord pose;
        PoseWire::ReadResult read = PoseWire::Read(r, pose);
        // An honest peer sends none of these, so the rest of such a packet is not trusted either.
        if (read == PoseWire::ReadResult::Truncated) return Malformed(connection, "bad pose: truncated");
        if (read == PoseWire::ReadResult::OutOfRange) return Malformed(connection, "bad pose: out of range");
        NetworkObject* o = nullptr;
        NetworkBehaviour* b = ResolveBehaviour(pose.objectId, pose.behaviourIndex, connection, &o, true);
        if (!b) continue;  // an object gone or not yet here; a bad id was reported
        auto* t = dynamic_cast<NetworkTransform*>(b);
        if (!t) return Malformed(connection, "bad pose: for a behaviour that is not a NetworkTransform");
        // Whether the sender may move the object is decided by the NetworkTransform itself. A
        // refusal ends the packet, but poses taken from earlier records in it stay applied.
        if (!t->ReceivePose(pose, sender)) return Malformed(connection, "bad pose: from a peer without authority");
    }
}

void NetworkManager::HandleOwnership(ByteReader& r) {
    uint64_t id, owner;
    if (!r.ReadVarU64(id) || !r.ReadVarU64(owner) || !r.AtEnd()) return Malformed(serverConnection, "bad ownership");
    NetworkObject* o = FindSpawned(id);
    if (!o) return RecentlyGone(id) ? void() : Malformed(serverConnection, "unknown object " + std::to_string(id));
    // Ownership is compared before and after, so hooks run only where it changed for this peer.
    // When an object goes from client 3 to client 5, client 3 runs OnLostOwnership, client 5 runs
    // OnGainedOwnership and client 7 runs neither.
    bool had = o->IsOwner();
    o->SetOwnerLocal(owner);
    bool has = o->IsOwner();
    for (NetworkBehaviour* b : o->Behaviours()) {
        if (had && !has) b->OnLostOwnership();
        if (has && !had) b->OnGainedOwnership();
    }
}
