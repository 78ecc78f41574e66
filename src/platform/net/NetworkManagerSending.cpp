// NetworkManager: the send path: reliable messages batched per connection, sends to the server and to clients, and
// the flush of changed replicated variables.
#include "platform/net/NetworkManager.h"

#include "platform/core/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkVariableBase.h"
#include "platform/net/PoseWire.h"

// Collects outgoing messages per connection and hands them to the transport in larger packets.
// Reliable messages gather in `batches`, each behind its length, and poses gather in
// `posePackets`; both go out when the next entry would overfill them or when FlushBatches runs.
// Before an unreliable packet leaves, the reliable batch of the same connection is sent, so the
// order between the two channels holds at the sender. FlushVariables feeds this path with the
// replicated variables that changed, so it has to run before FlushBatches for them to leave in the
// same round.
void NetworkManager::Queue(uint32_t connection, const uint8_t* data, size_t size) {
    std::vector<uint8_t>& batch = batches[connection];
    // The 10 leaves room for the length written below: 900 bytes waiting and a message of 200
    // count as 1110. A message larger than the limit still goes into an empty batch whole; it is
    // not split.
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
    // Cleared, not erased: Queue holds a reference to this vector across the call, and
    // FlushBatches is iterating over the map. The batch is emptied even when the send failed.
    it->second.clear();
}

void NetworkManager::FlushBatches() {
    for (auto& [connection, batch] : batches)
        if (!batch.empty()) SendBatch(connection);
    for (auto& [connection, packet] : posePackets)
        if (!packet.empty()) SendPoses(connection);
}

// Records follow each other without lengths, behind one type byte for the packet, because
// HandleTransform reads records until the data ends.
void NetworkManager::QueuePose(uint32_t connection, const PoseRecord& pose) {
    ByteWriter record;
    PoseWire::Write(record, pose);
    std::vector<uint8_t>& packet = posePackets[connection];
    // This has to come before the type byte is added: SendPoses empties the packet, and the next
    // line then starts the new one with its own type byte.
    if (!packet.empty() && packet.size() + record.Size() > kBatchBytes) SendPoses(connection);
    if (packet.empty()) packet.push_back(static_cast<uint8_t>(NetMessage::TransformState));
    packet.insert(packet.end(), record.Data().begin(), record.Data().end());
}

void NetworkManager::SendPoses(uint32_t connection) {
    auto it = posePackets.find(connection);
    if (it == posePackets.end() || it->second.empty() || !transport) return;
    // The reliable messages queued before these poses go first, in the same datagram: a pose must not reach a
    // client ahead of its approval or of the spawn of its object.
    SendBatch(connection);
    transport->Send(connection, TransportChannel::UnreliableSequenced, it->second.data(), it->second.size());
    it->second.clear();
}

// Does nothing on the host or before a connection exists; a connection number of 0 means there is
// none.
void NetworkManager::SendPoseToServer(const PoseRecord& pose) {
    if (role != Role::Client || !serverConnection || !transport) return;
    QueuePose(serverConnection, pose);
}

void NetworkManager::SendPoseToAllClients(const PoseRecord& pose, uint64_t except) {
    if (!transport) return;
    for (uint64_t id : approvalOrder) {
        if (id == except) continue;
        if (auto it = connectionOf.find(id); it != connectionOf.end()) QueuePose(it->second, pose);
    }
}

void NetworkManager::SendToServer(const ByteWriter& w, TransportChannel channel) {
    if (role != Role::Client || !serverConnection || !transport) return;
    if (channel == TransportChannel::Reliable) Queue(serverConnection, w.Data().data(), w.Size());
    else SendUnreliable(serverConnection, w.Data().data(), w.Size());
}

void NetworkManager::SendToClient(uint64_t clientId, const ByteWriter& w, TransportChannel channel) {
    auto it = connectionOf.find(clientId);
    if (it == connectionOf.end() || !transport) return;
    if (channel == TransportChannel::Reliable) Queue(it->second, w.Data().data(), w.Size());
    else SendUnreliable(it->second, w.Data().data(), w.Size());
}

void NetworkManager::SendUnreliable(uint32_t connection, const uint8_t* data, size_t size) {
    // The reliable messages queued before it go first, in the same datagram: a pose must not reach a client ahead
    // of its approval or of the spawn of its object.
    SendBatch(connection);
    transport->Send(connection, TransportChannel::UnreliableSequenced, data, size);
}

void NetworkManager::SendToAllClients(const ByteWriter& w, uint64_t except, TransportChannel channel) {
    for (uint64_t id : approvalOrder)
        if (id != except) SendToClient(id, w, channel);
}

// On a client `clientId` is ignored and the bytes go to the server; on the host it selects the
// receiver, and an id without a connection sends nothing.
void NetworkManager::SendRaw(uint64_t clientId, const std::vector<uint8_t>& bytes, bool reliable) {
    if (!transport) return;
    uint32_t connection = 0;
    if (role == Role::Client) connection = serverConnection;
    else if (auto it = connectionOf.find(clientId); it != connectionOf.end()) connection = it->second;
    if (!connection) return;
    if (reliable) Queue(connection, bytes.data(), bytes.size());
    else SendUnreliable(connection, bytes.data(), bytes.size());
}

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
                // The variable is addressed by object id, behaviour index and position in
                // Variables(), so both peers need the same behaviours and variables in the same
                // order.
                w.WriteVarU64(o->NetworkObjectId());
                w.WriteVarU64(b->BehaviourIndex());
                w.WriteVarU64(i);
                v->WriteDelta(w);
                // With owner 3 and clients 3, 5 and 7, a variable the owner writes goes from the
                // server to 5 and 7, and one the server writes goes to all three.
                bool ownerWrites = v->WritePerm == NetworkVariableWritePermission::Owner;
                // The owner already has its own change; the server forwards it to everyone else.
                if (IsServer()) SendToAllClients(w, ownerWrites ? o->OwnerClientId() : ServerClientId);
                else if (ownerWrites && o->IsOwner()) SendToServer(w);
                // Reset even when nothing was sent: a client that changed a variable it may not
                // write would otherwise build the same message again on each flush.
                v->ResetDirty();
            }
        }
    }
}
