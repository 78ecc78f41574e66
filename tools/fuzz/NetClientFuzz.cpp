// libFuzzer target for the client side of the network: each input is one packet from the server to an approved
// client that already holds a body, through the real NetworkManager dispatch. What an input spawns is destroyed
// before the next one, and a client that lost its connection or its body starts afresh, so objects do not pile
// up and slow the next inputs down.
#include "FuzzPeer.h"

namespace {

Peer& client = *new Peer;  // never destroyed, like the host of the other target

void SpawnBody() {
    ByteWriter spawn;
    spawn.WriteU8(static_cast<uint8_t>(NetMessage::Spawn));
    spawn.WriteVarU64(1);
    spawn.WriteVarU64(5);
    spawn.WriteU8(0);
    spawn.WriteString("Fuzz/Body");
    spawn.WriteVector3({});
    spawn.WriteQuaternion(Quaternion::identity);
    spawn.WriteVarU64(4);  // FuzzBody, NetworkTransform, the child's FuzzBody and NetworkTransform
    for (int b = 0; b < 2; ++b) {
        if (b == 1) spawn.WriteVarU64(0);  // the root's transform has no variables
        spawn.WriteVarU64(5);
        ByteWriter v;
        v.WriteI32(1); spawn.WriteBlob(v.Data()); v.Clear();
        v.WriteString("x"); spawn.WriteBlob(v.Data()); v.Clear();
        v.WriteVector3({}); spawn.WriteBlob(v.Data()); v.Clear();
        v.WriteVarU64(0); spawn.WriteBlob(v.Data());
        spawn.WriteBlob(v.Data());
    }
    spawn.WriteVarU64(0);  // the child's transform
    Deliver(client, 1, spawn.Data());
}

// A fresh approved client with the body.
void Restart() {
    if (client.manager->IsListening()) client.manager->Shutdown();
    client.Step();  // release what the shutdown destroyed
    client.manager->StartClient();
    client.transport->incoming.push_back({TransportEvent::Type::Connected, 1, {}});
    ByteWriter approved;
    approved.WriteU8(static_cast<uint8_t>(NetMessage::ConnectionApproved));
    approved.WriteVarU64(5);
    approved.WriteString("");
    Deliver(client, 1, approved.Data());
    SpawnBody();
    client.Step();
}

// Back to an approved client that holds only the body: objects the last input spawned go (released in the next
// step), a lost connection or body starts the client afresh.
void Reset() {
    client.MakeCurrent();
    NetworkManager& nm = *client.manager;
    // Now and then afresh anyway: the body's lists may have grown.
    static unsigned inputs = 0;
    if (++inputs % 256 == 0 || !nm.IsConnectedClient() || !nm.FindSpawned(1) || nm.SceneManager().IsLoading())
        return Restart();
    std::vector<SceneObject*> extra;
    for (const auto& [id, o] : nm.SpawnedObjects())
        if (id != 1 && o) extra.push_back(o->gameObject());
    for (SceneObject* go : extra)
        if (go->IsAlive()) ::Destroy(go);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Log::SetStderr(false), client = MakePeer(), true);
    (void)ready;
    if (size == 0) return 0;
    Reset();
    // First byte: bit 1 wraps the rest as one message instead of a raw batch, bit 2 sends it unreliable.
    std::vector<uint8_t> message(data + 1, data + size);
    if (data[0] & 4) {
        TransportEvent ev{TransportEvent::Type::Data, 1, std::move(message)};
        ev.channel = TransportChannel::UnreliableSequenced;
        client.transport->incoming.push_back(std::move(ev));
    } else {
        Deliver(client, 1, std::move(message), data[0] & 2);
    }
    client.Step();
    return 0;
}
