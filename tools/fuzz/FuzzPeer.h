// What both network fuzz targets share: a networked body with every kind of member and two moving parts, a
// transport that hands queued packets to the manager as if they had arrived, and a headless peer around a real
// NetworkManager.
#pragma once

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
#include "platform/net/NetworkTransform.h"
#include "platform/net/NetworkVariable.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Engine.h"


struct FuzzRecord {
    std::string name;
    uint64_t id = 1;
    bool ready = false;
    // The order of these calls is the order of the fields in a message, so moving one changes what
    // saved inputs mean.
    void NetworkSerialize(BufferSerializer& s) {
        s.SerializeValue(name);
        s.SerializeValue(id);
        s.SerializeValue(ready);
    }
};

class FuzzBody final : public NetworkBehaviour {
public:
    using Self = FuzzBody;
    // The client target writes initial values for these five members by hand, in this order: int,
    // string, vector, then a count for each list. A member added, removed or moved here needs the
    // same change there.
    NetworkVariable<int> Health{this, 100};
    NetworkVariable<std::string> Weapon{this, "", NetworkVariableReadPermission::Everyone, NetworkVariableWritePermission::Owner};
    NetworkVariable<Vector3> Velocity{this, {}, NetworkVariableReadPermission::Everyone, NetworkVariableWritePermission::Owner};
    NetworkList<FuzzRecord> Players{this};
    NetworkList<int> Items{this, NetworkVariableReadPermission::Everyone, NetworkVariableWritePermission::Owner};
    ServerRpc<Vector3, int> Spawn_ServerRpc{this, "Spawn_ServerRpc", &Self::OnSpawn, RequireOwnership::No};
    ServerRpc<> Shoot_ServerRpc{this, "Shoot_ServerRpc", &Self::OnShoot};
    ServerRpc<std::string, std::vector<FuzzRecord>> Chat_ServerRpc{this, "Chat_ServerRpc", &Self::OnChat, RequireOwnership::No};
    ClientRpc<float> Damage_ClientRpc{this, "Damage_ClientRpc", &Self::OnDamage};
    ClientRpc<int, std::string, FuzzRecord> Info_ClientRpc{this, "Info_ClientRpc", &Self::OnInfo};
    // Handlers fold their decoded arguments into this total, so the values are really read. It is
    // unsigned and may wrap.
    uint64_t sink = 0;

private:
    // The cast keeps a negative id well defined: with p.x = 2 and id = -1 the sum is 1 + (2^64 -
    // 1), which wraps to 0.
    void OnSpawn(const Vector3& p, int id) { sink += (p.x > 0) + static_cast<uint64_t>(id); }
    void OnShoot() { ++sink; }
    void OnChat(const std::string& s, const std::vector<FuzzRecord>& r) { sink += s.size() + r.size(); }
    void OnDamage(float f) { sink += f > 1; }
    void OnInfo(int a, const std::string& b, const FuzzRecord& c) { sink += static_cast<uint64_t>(a) + b.size() + c.name.size(); }
};
// Registers during static initialization, before BodyTemplate asks for "FuzzBody" by name. Being
// inline, it exists once however many sources include this header.
inline const auto fuzzBodyRegistered = ComponentType<FuzzBody>("FuzzBody");

// Hands queued packets to the manager as if they had arrived; sends go nowhere.
class FuzzTransport final : public Transport {
public:
    std::deque<TransportEvent> incoming;
    bool StartServer(const TransportSettings&) override { return true; }
    bool StartClient(const TransportSettings&) override { return true; }
    bool Send(uint32_t, TransportChannel, const uint8_t*, size_t) override { return true; }
    // Events leave in the order they were queued. On an empty queue `out` stays untouched.
    bool Poll(TransportEvent& out) override {
        if (incoming.empty()) return false;
        out = std::move(incoming.front());
        incoming.pop_front();
        return true;
    }
    void Flush() override {}
    // The disconnect comes back as an event behind the packets already waiting, so the manager
    // learns of it through Poll.
    void Disconnect(uint32_t connection, uint32_t) override {
        incoming.push_back({TransportEvent::Type::Disconnected, connection, {}});
    }
    // A connection from a client that speaks this build's protocol.
    void Connect(uint32_t connection) {
        TransportEvent ev{TransportEvent::Type::Connected, connection, {}};
        // Taken from the manager's own constant, so a protocol change needs no edit here.
        ev.code = NetworkManager::kProtocolVersion;
        ev.address = "10.0.0.1";
        incoming.push_back(std::move(ev));
    }
    void Drop(uint32_t, uint32_t) override {}
    // Packets not yet polled are dropped, so they cannot leak into a session started later on the
    // same transport.
    void Shutdown(uint32_t) override { incoming.clear(); }
    uint16_t LocalPort() const override { return 1; }
    TransportStats Stats() const override { return {}; }
};

// Only the engine is owned here. The other two pointers are borrowed from objects on the heap, so
// they stay valid when a Peer is moved.
struct Peer {
    std::unique_ptr<Engine> engine;
    NetworkManager* manager = nullptr;
    FuzzTransport* transport = nullptr;
    // Both globals are shared by the whole process and must switch together before this peer is
    // used after another one.
    void MakeCurrent() {
        Engine::SetCurrent(engine.get());
        NetworkManager::Singleton = manager;
    }
    void Step() { engine->Step(1.0f / 60); }
};

inline std::shared_ptr<Template> BodyTemplate() {
    std::string error;
    // Poses reach both kinds of transform: the owner's (the root) and the server's (the child).
    nlohmann::json doc = {
        {"name", "Body"},
        {"components",
         {{{"type", "NetworkObject"}}, {{"type", "FuzzBody"}}, {{"type", "NetworkTransform"}, {"OwnerAuthoritative", true}}}},
        {"children", {{{"name", "Child"}, {"components", {{{"type", "FuzzBody"}}, {{"type", "NetworkTransform"}}}}}}}};
    return SceneLoader::LoadTemplateFromJson(doc, "Fuzz/Body", error);
}

// The engine becomes current first because CreateObject takes no engine argument. The new peer is
// still current on return, though its manager is not assigned to Singleton here.
inline Peer MakePeer() {
    Peer p;
    p.engine = std::make_unique<Engine>();
    Engine::SetCurrent(p.engine.get());
    NetworkManager::Singleton = nullptr;
    p.engine->SetHeadless(true);
    p.engine->InstallServices();
    p.engine->Scenes().CreateEmptyScene("Fuzz");
    p.manager = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
    auto t = std::make_unique<FuzzTransport>();
    // Taken before the move below, which leaves `t` null.
    p.transport = t.get();
    p.manager->SetTransport(std::move(t));
    p.manager->AddNetworkTemplate("Fuzz/Body", BodyTemplate());
    return p;
}

// A reliable packet carries a batch of (varint length, message); `framed` wraps one message as such a batch.
inline void Deliver(Peer& p, uint32_t connection, std::vector<uint8_t> bytes, bool framed = true) {
    // Three bytes 7, 1, 2 become 3, 7, 1, 2. Unframed bytes go out as they are, which lets an
    // input choose the lengths itself.
    if (framed) {
        ByteWriter w;
        w.WriteBlob(bytes);
        bytes = w.Data();
    }
    p.transport->incoming.push_back({TransportEvent::Type::Data, connection, std::move(bytes)});
}

