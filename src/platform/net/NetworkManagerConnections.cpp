// NetworkManager: transport connections, approval of clients, timeouts and strikes for bad messages.
#include "platform/net/NetworkManager.h"

#include <algorithm>

#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"

// Takes a connection from its arrival to its end, on the host and on the client. On the host a
// connection waits in `remotes` as pending until its request is answered; approval then enters it
// in `clients`, `connectionOf` and `approvalOrder` and sends it the world. A connection being
// dropped with notice stays in `remotes`, flagged `refused`, until its disconnect event, while a
// pending one dropped at once is erased on the spot. The client sends its request as soon as the
// transport connects, and records how the connection ended in `lastEnd` before it stops.
bool NetworkManager::AdmitConnection(const TransportEvent& ev) {
    RemoteClient c;
    c.connection = ev.connection;
    c.address = ev.address;
    c.connectedAt = Now();
    if (ev.code != kProtocolVersion) {
        Log::Warning("Connection " + Describe(c) + " refused: it speaks protocol version " + std::to_string(ev.code) +
                     ", this host speaks " + std::to_string(kProtocolVersion));
        // The code holds the reason in its low byte and this host's version above it: 2 | (6 << 8)
        // = 1538, which HandleDisconnected on the client splits back into 2 and 6.
        transport->Drop(ev.connection, DisconnectCode(DisconnectReason::VersionMismatch));
        return false;
    }
    // Unapproved connections are bounded, in all and per address, so that silent ones cannot take the slots
    // that joining players need.
    int pending = 0, fromAddress = 0;
    for (const auto& [connection, other] : remotes) {
        // Refused entries linger until their disconnect event, but no longer count against the
        // limits.
        if (other.approved || other.refused) continue;
        ++pending;
        if (other.address == c.address) ++fromAddress;
    }
    const char* why = nullptr;
    // The newcomer is not in `remotes` yet, so with the limits at 8 and 2 the ninth pending
    // connection is refused, or the third from one address.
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
    // From here on, a failure is no longer reported as an unreachable host.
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
        // Connections turned away in AdmitConnection or removed by DropPending have no entry, so
        // there is nothing to undo for them.
        if (it == remotes.end()) return;
        // A refused client is not removed here: when AddStrike drops an approved one, it has
        // already called RemoveClient, and the disconnect callback should not run twice.
        bool approved = it->second.approved && !it->second.refused;
        uint64_t id = it->second.clientId;
        remotes.erase(it);
        batches.erase(connection);
        posePackets.erase(connection);
        if (approved) RemoveClient(id);
        return;
    }
    // `serverConnection` is still 0 when the attempt failed before HandleConnected ran; that
    // counts as the end of this connection too.
    if (connection == serverConnection || serverConnection == 0) {
        lastEnd = ConnectionEnd{};
        lastEnd.Reason = static_cast<DisconnectReason>(ev.code & 0xff);
        // A reason this build does not know, such as 9, reads as None.
        if (lastEnd.Reason > DisconnectReason::Left) lastEnd.Reason = DisconnectReason::None;
        lastEnd.HostVersion = ev.code >> 8;
        // Read before StopLocal, and `lastEnd` is complete by then, because the disconnect
        // callback may ask for it.
        lastEnd.WasApproved = clientApproved;
        lastEnd.Unreachable = !serverAnswered;
        if (lastEnd.WasApproved) Log::Warning(lastEnd.Describe());
        else Log::Error(lastEnd.Describe());
        StopLocal(true);
    }
}

void NetworkManager::RemoveClient(uint64_t clientId) {
    auto c = clients.find(clientId);
    // An id that is unknown or already removed does nothing, and the host itself can't be removed.
    if (c == clients.end() || clientId == ServerClientId) return;
    connectionOf.erase(clientId);
    std::erase(approvalOrder, clientId);
    clients.erase(c);
    // Objects of the client go with it unless marked otherwise; those then belong to the server.
    for (NetworkObject* o : SpawnedInOrder()) {
        if (o->OwnerClientId() != clientId) continue;
        // A player object goes with its client even when it is marked to outlive its owner.
        if (o->DontDestroyWithOwner && !o->IsPlayerObject()) ChangeOwnership(*o, ServerClientId);
        else DespawnObject(*o, true);
    }
    OnClientDisconnectCallback.Invoke(clientId);
}

void NetworkManager::HandleConnectionRequest(RemoteClient& from, ByteReader& r) {
    std::vector<uint8_t> payload;
    // The payload must fill the rest of the message exactly. A request that fails this costs the
    // connection its slot at once, besides the strike; after DropPending `from` refers to an
    // erased entry.
    if (!r.ReadBlob(payload, kMaxPayloadBytes) || !r.AtEnd()) {
        Malformed(from.connection, "bad connection request");
        if (remotes.count(from.connection)) DropPending(from, DisconnectReason::Refused, "sent a bad connection request");
        return;
    }
    // Copied so that the entry can be looked up afresh after the callback, when `from` may no
    // longer exist.
    uint32_t connection = from.connection;
    // An id is used up even by a refusal: if client 1 is refused, the next request is asked about
    // as 2.
    uint64_t id = nextClientId++;
    ConnectionApprovalResponse response = AskApproval(id, payload);
    // The callback may have shut the network down or dropped the connection.
    auto it = remotes.find(connection);
    if (role != Role::Host || it == remotes.end()) return;
    if (!response.Approved) {
        Log::Info("Connection of client " + std::to_string(id) + " refused" +
                  (response.Reason.empty() ? "" : ": " + response.Reason));
        // Set before the drop, so the entry neither counts as pending nor times out while the
        // refusal is on its way. The client gets only the reason code; the callback's text stays
        // in the log.
        it->second.refused = true;
        DropConnection(connection, DisconnectReason::Refused);
        return;
    }
    it->second.clientId = id;
    Approve(it->second, response);
}

ConnectionApprovalResponse NetworkManager::AskApproval(uint64_t clientId, const std::vector<uint8_t>& payload) {
    ConnectionApprovalResponse response;
    if (ConnectionApproval && ConnectionApprovalCallback) {
        ConnectionApprovalCallback(ConnectionApprovalRequest{clientId, payload}, response);
        // The callback has to decide before it returns; leaving the answer pending overrides even
        // `Approved`.
        if (response.Pending) {
            Log::Warning("Deferred connection approval is not supported; the connection is refused");
            response.Approved = false;
        }
    } else {
        if (ConnectionApproval) Log::Warning("Connection approval is on but no callback is set; approving");
        response.Approved = true;
        response.CreatePlayerObject = !PlayerTemplate.empty();
    }
    return response;
}

void NetworkManager::Approve(RemoteClient& c, const ConnectionApprovalResponse& response) {
    // Changes so far go to the clients that already have the objects; the newcomer gets them in its spawns.
    FlushVariables();
    uint64_t id = c.clientId;
    c.approved = true;
    connectionOf[id] = c.connection;
    approvalOrder.push_back(id);
    clients[id] = NetworkClient{id, {}};
    // The join state goes out before the player object is made, so the approval precedes the
    // spawns. The callback comes last, when the client is registered and its player has been dealt
    // with.
    SendJoinState(id, response.HostInfo);
    if (response.CreatePlayerObject) SpawnPlayerFor(id, response);
    OnClientConnectedCallback.Invoke(id);
}

// The approval, then the world as it is: every spawned object and the placed objects that are gone.
void NetworkManager::SendJoinState(uint64_t clientId, const std::string& hostInfo) {
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::ConnectionApproved));
    w.WriteVarU64(clientId);
    w.WriteString(sceneManager.ActiveNetworkScene());
    if (hostInfo.size() > kMaxHostInfoBytes) Log::Warning("The approval's host information is too long; not sent");
    // The field is written even when empty, so the message keeps its layout; 256 bytes still pass,
    // 257 send an empty string.
    w.WriteString(hostInfo.size() > kMaxHostInfoBytes ? std::string() : hostInfo);
    SendToClient(clientId, w);
    SendAllSpawnsTo(clientId);
    for (uint64_t hash : destroyedSceneObjects) {
        // The writer is reused; without clearing it, each message would carry the previous ones in
        // front.
        w.Clear();
        w.WriteU8(static_cast<uint8_t>(NetMessage::SceneObjectGone));
        w.WriteU64(hash);
        SendToClient(clientId, w);
    }
}

void NetworkManager::SpawnPlayerFor(uint64_t clientId, const ConnectionApprovalResponse& response) {
    // The response's template wins over the configured one. If none is found or it has no root,
    // the client stays connected without a player.
    std::string path = response.PlayerTemplate.empty() ? PlayerTemplate : response.PlayerTemplate;
    if (path.empty()) Log::Warning("A player object was asked for but no player template is set");
    else if (auto tpl = FindTemplate(path); tpl && tpl->Root())
        SpawnAsPlayer(Instantiate(*tpl, response.Position.value_or(Vector3{}),
                                  response.Rotation.value_or(Quaternion::identity)),
                      path, clientId);
}

void NetworkManager::CheckTimeouts() {
    double now = Now();
    if (role == Role::Client) {
        // The transport gives up on a host that never answers; this covers one that answers and never approves.
        double limit = Transport.ConnectTimeoutMs / 1000.0 + ApprovalTimeout + 2;
        // With a connect timeout of 5000 ms and an approval timeout of 3, the limit is 5 + 3 + 2 =
        // 10 seconds from StartClient.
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
    // Collected first because DropPending erases from `remotes`, which would invalidate the loop
    // over it.
    std::vector<uint32_t> late;
    for (auto& [connection, c] : remotes)
        if (!c.approved && !c.refused && now - c.connectedAt >= ApprovalTimeout) late.push_back(connection);
    for (uint32_t connection : late)
        DropPending(remotes[connection], DisconnectReason::TimedOut, "was not approved in time");
}

// Leaves the entry in `remotes` for HandleDisconnected to erase; the callers here set `refused`
// beforehand.
void NetworkManager::DropConnection(uint32_t connection, DisconnectReason reason) {
    SendBatch(connection);  // what was queued for it still goes first
    batches.erase(connection);
    posePackets.erase(connection);
    transport->Disconnect(connection, DisconnectCode(reason));
}

// Unlike DropConnection, this discards what is queued. `c` is the entry erased at the end, so its
// connection number is copied first and callers must not use `c` afterwards.
void NetworkManager::DropPending(RemoteClient& c, DisconnectReason reason, const std::string& why) {
    Log::Warning("Connection " + Describe(c) + " " + why + " and is dropped");
    uint32_t connection = c.connection;
    batches.erase(connection);
    posePackets.erase(connection);
    transport->Drop(connection, DisconnectCode(reason));
    remotes.erase(connection);  // no disconnect event follows a drop
}

std::string NetworkManager::Describe(const RemoteClient& c) const {
    if (c.approved) return "client " + std::to_string(c.clientId);
    return std::to_string(c.connection) + (c.address.empty() ? std::string() : " from " + c.address);
}

void NetworkManager::Malformed(uint32_t connection, const std::string& why) {
    // A client only logs bad messages from its host and never disconnects over them.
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
    // With 5 strikes and 2 seconds since the last, this gives 5 - 2 + 1 = 4. A burst with no time
    // between passes the limit of 32 at the 33rd message.
    c.strikes = std::max(0.0, c.strikes - (now - c.strikesAt)) + 1;  // one strike forgiven per second
    c.strikesAt = now;
    if (c.strikes > kMaxStrikes && !c.refused) {
        Log::Warning((c.approved ? "" : std::string("Connection ")) + Describe(c) +
                     " sent too many bad messages and is disconnected");
        uint64_t id = c.clientId;
        bool approved = c.approved;
        c.refused = true;
        DropConnection(c.connection, DisconnectReason::BadMessages);
        // The client's objects go now, without waiting for the transport's disconnect event.
        if (approved) RemoveClient(id);
    }
}
