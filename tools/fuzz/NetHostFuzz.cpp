// libFuzzer target for the host side of the network: each input is one packet from a client, through the real
// NetworkManager dispatch, either from an approved client or from a connection that has not been approved.
#include "FuzzPeer.h"

namespace {

// Never destroyed: at exit the engine would need to be made current first.
Peer& host = *new Peer;
uint32_t approvedConnection = 0;
uint32_t nextConnection = 1;
uint64_t bodyId = 0;

// Keeps one approved client on the host that owns the test body (strikes may have disconnected the last one).
void EnsureHostClient() {
    host.MakeCurrent();
    if (!host.manager->FindSpawned(bodyId)) {
        NetworkObject* body = host.manager->SpawnFromTemplate("Fuzz/Body", {}, Quaternion::identity);
        body->DontDestroyWithOwner = true;
        bodyId = body->NetworkObjectId();
    }
    if (host.manager->ConnectedClientsIds().size() > 1) return;
    approvedConnection = nextConnection++;
    host.transport->Connect(approvedConnection);
    Deliver(host, approvedConnection, {static_cast<uint8_t>(NetMessage::ConnectionRequest), 0});
    host.Step();
    auto ids = host.manager->ConnectedClientsIds();
    if (ids.size() > 1) host.manager->FindSpawned(bodyId)->ChangeOwnership(ids.back());
    host.Step();  // release what the last message destroyed
}

void Init() {
    Log::SetStderr(false);
    host = MakePeer();
    host.manager->StartHost();
    EnsureHostClient();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Init(), true);
    (void)ready;
    if (size == 0) return 0;
    // First byte: bit 0 sends from a new unapproved connection, bit 1 wraps the rest as one message instead of a
    // raw batch, bit 2 sends it on the unreliable channel.
    std::vector<uint8_t> message(data + 1, data + size);
    EnsureHostClient();
    uint32_t connection = approvedConnection;
    if (data[0] & 1) {
        connection = nextConnection++;
        host.transport->Connect(connection);
    }
    if (data[0] & 4) {
        TransportEvent ev{TransportEvent::Type::Data, connection, std::move(message)};
        ev.channel = TransportChannel::UnreliableSequenced;
        host.transport->incoming.push_back(std::move(ev));
    } else {
        Deliver(host, connection, std::move(message), data[0] & 2);
    }
    host.Step();
    // An unapproved connection leaves again, so that waiting connections do not pile up between inputs.
    if (connection != approvedConnection) {
        host.transport->incoming.push_back({TransportEvent::Type::Disconnected, connection, {}});
        host.Step();
    }
    return 0;
}
