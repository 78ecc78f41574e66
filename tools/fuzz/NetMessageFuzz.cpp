// libFuzzer target for the network message decoder: each input is one message delivered to a host (from an
// approved client) or to an approved client (from its server), through the real NetworkManager dispatch.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/SceneLoader.h"
#include "platform/core/Log.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkList.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkVariable.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Engine.h"

namespace {

// Serves as both a list element and an RPC argument, so one input format reaches the decoder
// through two routes.
struct FuzzRecord {
    std::string name;
    uint64_t id = 1;
    bool ready = false;
    void NetworkSerialize(BufferSerializer& s) {
        s.SerializeValue(name);
        s.SerializeValue(id);
        s.SerializeValue(ready);
    }
};

// Sits on both the root and the child of the template, so a message can address either of two
// behaviours under one network object.
class FuzzBody final : public NetworkBehaviour {
public:
    using Self = FuzzBody;
    // The spawn message built in LLVMFuzzerTestOneInput lists values for these five members in
    // declaration order, so the two must change together.
    NetworkVariable<int> Health{this, 100};
    NetworkVariable<std::string> Weapon{this, "", NetworkVariableReadPermission::Everyone, NetworkVariableWritePermission::Owner};
    NetworkVariable<Vector3> Velocity{this, {}, NetworkVariableReadPermission::Everyone, NetworkVariableWritePermission::Owner};
    NetworkList<FuzzRecord> Players{this};
    NetworkList<int> Items{this, NetworkVariableReadPermission::Everyone, NetworkVariableWritePermission::Owner};
    // Spawn and Chat waive the ownership requirement and Shoot does not ask for that, so the calls
    // do not all share one permission setting.
    ServerRpc<Vector3, int> Spawn_ServerRpc{this, "Spawn_ServerRpc", &Self::OnSpawn, RequireOwnership::No};
    ServerRpc<> Shoot_ServerRpc{this, "Shoot_ServerRpc", &Self::OnShoot};
    ServerRpc<std::string, std::vector<FuzzRecord>> Chat_ServerRpc{this, "Chat_ServerRpc", &Self::OnChat, RequireOwnership::No};
    ClientRpc<float> Damage_ClientRpc{this, "Damage_ClientRpc", &Self::OnDamage};
    ClientRpc<int, std::string, FuzzRecord> Info_ClientRpc{this, "Info_ClientRpc", &Self::OnInfo};
    uint64_t sink = 0;

private:
    void OnSpawn(const Vector3& p, int id) { sink += (p.x > 0) + static_cast<uint64_t>(id); }
    void OnShoot() { ++sink; }
    void OnChat(const std::string& s, const std::vector<FuzzRecord>& r) { sink += s.size() + r.size(); }
    // A NaN compares false and adds nothing.
    void OnDamage(float f) { sink += f > 1; }
    void OnInfo(int a, const std::string& b, const FuzzRecord& c) { sink += static_cast<uint64_t>(a) + b.size() + c.name.size(); }
};
// The template below finds this type by its name, so registration has to happen before the first
// template is loaded.
static const auto reg = ComponentType<FuzzBody>("FuzzBody");

// Hands queued packets to the manager as if they had arrived; sends go nowhere.
class FuzzTransport final : public Transport {
public:
    // Filled by Deliver, by Disconnect and by the setup code, and emptied from the front by Poll.
    std::deque<TransportEvent> incoming;
    bool StartServer(const TransportSettings&) override { return true; }
    bool StartClient(const TransportSettings&) override { return true; }
    bool Send(uint32_t, TransportChannel, const uint8_t*, size_t) override { return true; }
    bool Poll(TransportEvent& out) override {
        if (incoming.empty()) return false;
        // Moved out before the pop, which destroys the element.
        out = std::move(incoming.front());
        incoming.pop_front();
        return true;
    }
    void Flush() override {}
    // Queued instead of handled on the spot, so packets that arrived earlier are still polled
    // first.
    void Disconnect(uint32_t connection, uint32_t) override {
        incoming.push_back({TransportEvent::Type::Disconnected, connection, {}});
    }
    void Drop(uint32_t, uint32_t) override {}
    void Shutdown(uint32_t) override { incoming.clear(); }
    uint16_t LocalPort() const override { return 1; }
    TransportStats Stats() const override { return {}; }
};

// Holds one side of the connection. The manager owns the transport and the engine outlives both,
// so neither raw pointer may be used once the engine is gone.
struct Peer {
    std::unique_ptr<Engine> engine;
    NetworkManager* manager = nullptr;
    FuzzTransport* transport = nullptr;
    void MakeCurrent() {
        Engine::SetCurrent(engine.get());
        NetworkManager::Singleton = manager;
    }
    // A fixed frame time keeps the simulated time per step the same on each run.
    void Step() { engine->Step(1.0f / 60); }
};

// Gives two FuzzBody components in root, child order, which is why the spawn message below
// announces two behaviours.
std::shared_ptr<Template> BodyTemplate() {
    std::string error;
    nlohmann::json doc = {{"name", "Body"},
                          {"components", {{{"type", "NetworkObject"}}, {{"type", "FuzzBody"}}}},
                          {"children", {{{"name", "Child"}, {"components", {{{"type", "FuzzBody"}}}}}}}};
    return SceneLoader::LoadTemplateFromJson(doc, "Fuzz/Body", error);
}

Peer MakePeer() {
    Peer p;
    p.engine = std::make_unique<Engine>();
    Engine::SetCurrent(p.engine.get());
    // Clears the previous peer's manager, since Init builds two peers in one process.
    NetworkManager::Singleton = nullptr;
    p.engine->SetHeadless(true);
    p.engine->InstallServices();
    p.engine->Scenes().CreateEmptyScene("Fuzz");
    p.manager = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
    auto t = std::make_unique<FuzzTransport>();
    p.transport = t.get();
    p.manager->SetTransport(std::move(t));
    p.manager->AddNetworkPrefab("Fuzz/Body", BodyTemplate());
    return p;
}

// Never destroyed: at exit each engine would need its own peer made current first.
Peer& host = *new Peer;
Peer& client = *new Peer;
// Zero until the first connection. It then names the connection that host inputs are sent from.
uint32_t hostConnection = 0;
uint64_t bodyId = 0;

// A reliable packet carries a batch of (varint length, message); `framed` wraps one message as such a batch.
void Deliver(Peer& p, uint32_t connection, std::vector<uint8_t> bytes, bool framed = true) {
    // An empty message still gets a length, so it becomes the single byte 0 rather than an empty
    // packet.
    if (framed) {
        ByteWriter w;
        w.WriteBlob(bytes);
        bytes = w.Data();
    }
    p.transport->incoming.push_back({TransportEvent::Type::Data, connection, std::move(bytes)});
}

// Keeps one approved client on the host that owns the test body.
void EnsureHostClient() {
    host.MakeCurrent();
    // An earlier input may have destroyed the body. The new one can have another id, so bodyId is
    // stored again.
    if (!host.manager->FindSpawned(bodyId)) {
        NetworkObject* body = host.manager->SpawnFromTemplate("Fuzz/Body", {}, Quaternion::identity);
        // Keeps the body alive when its owning client disconnects, so the next client can take it
        // over.
        body->DontDestroyWithOwner = true;
        bodyId = body->NetworkObjectId();
    }
    // The host itself is in this list, so a second entry means a remote client is still connected.
    if (host.manager->ConnectedClientsIds().size() > 1) return;
    // A new number for each attempt keeps events of an old connection apart from the new one.
    ++hostConnection;
    host.transport->incoming.push_back({TransportEvent::Type::Connected, hostConnection, {}});
    Deliver(host, hostConnection, {static_cast<uint8_t>(NetMessage::ConnectionRequest), 0});
    host.Step();
    auto ids = host.manager->ConnectedClientsIds();
    // The size is tested again because the step above may not have admitted the client. The last
    // id is taken as the newcomer.
    if (ids.size() > 1) host.manager->FindSpawned(bodyId)->ChangeOwnership(ids.back());
    host.Step();  // release what the last message destroyed
}

// The host is finished before the client is built, because MakePeer redirects the global engine
// and manager. Each input therefore makes its own peer current again.
void Init() {
    Log::SetStderr(false);
    host = MakePeer();
    host.manager->StartHost();
    EnsureHostClient();

    client = MakePeer();
    client.manager->StartClient();
    client.transport->incoming.push_back({TransportEvent::Type::Connected, 1, {}});
    // Written by hand since no server is running: the client is told it was accepted, and the step
    // below processes the connection and this message in that order.
    ByteWriter approved;
    approved.WriteU8(static_cast<uint8_t>(NetMessage::ConnectionApproved));
    approved.WriteVarU64(5);
    approved.WriteString("");
    Deliver(client, 1, approved.Data());
    client.Step();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs Init on the first input only. Both peers then keep their state from one input to the
    // next.
    static bool ready = (Init(), true);
    (void)ready;
    // One byte is enough to go on: it selects the route and leaves an empty message.
    if (size == 0) return 0;
    // First byte: bit 0 picks the receiving peer, bit 1 wraps the rest as one message instead of a raw batch,
    // bit 2 sends it on the unreliable channel.
    std::vector<uint8_t> message(data + 1, data + size);
    bool framed = data[0] & 2;
    // Moves the message away, so it may be called once per input. A first byte of 3 sends a framed
    // message to the client. A 6 goes unreliable to the host, where the framing bit has no effect.
    auto deliver = [&](Peer& p, uint32_t connection) {
        if (data[0] & 4) {
            TransportEvent ev{TransportEvent::Type::Data, connection, std::move(message)};
            ev.channel = TransportChannel::UnreliableSequenced;
            p.transport->incoming.push_back(std::move(ev));
        } else {
            Deliver(p, connection, std::move(message), framed);
        }
    };
    if (data[0] & 1) {
        client.MakeCurrent();
        if (!client.manager->IsConnectedClient()) return 0;
        // Give the client a body with the fuzzed id space to talk to, as a real server would.
        if (!client.manager->FindSpawned(1)) {
            ByteWriter spawn;
            spawn.WriteU8(static_cast<uint8_t>(NetMessage::Spawn));
            // This must be the id looked up above. With another one the lookup would keep failing
            // and each client input would queue one more spawn.
            spawn.WriteVarU64(1);
            spawn.WriteVarU64(5);
            spawn.WriteU8(0);
            spawn.WriteString("Fuzz/Body");
            spawn.WriteVector3({});
            spawn.WriteQuaternion(Quaternion::identity);
            // The number of behaviours that follow, matching the two passes of the loop.
            spawn.WriteVarU64(2);
            for (int b = 0; b < 2; ++b) {
                // The number of length-prefixed values that follow for this behaviour.
                spawn.WriteVarU64(5);
                ByteWriter v;
                v.WriteI32(1); spawn.WriteBlob(v.Data()); v.Clear();
                v.WriteString("x"); spawn.WriteBlob(v.Data()); v.Clear();
                v.WriteVector3({}); spawn.WriteBlob(v.Data()); v.Clear();
                v.WriteVarU64(0); spawn.WriteBlob(v.Data());
                // The writer was not cleared after the line above, so its zero count is sent again
                // and both lists start empty.
                spawn.WriteBlob(v.Data());
            }
            Deliver(client, 1, spawn.Data());
        }
        // Queued behind any spawn message, so a single step creates the body before it handles the
        // fuzzed bytes.
        deliver(client, 1);
        client.Step();
    } else {
        // This can step the host and replace hostConnection, so it has to come before the message
        // is queued.
        EnsureHostClient();
        host.MakeCurrent();
        deliver(host, hostConnection);
        host.Step();
    }
    return 0;
}
