// Damage replication on the wire: a host and 7 clients on loopback, every player firing an automatic rifle
// (10 shots a second, one point each) for a few seconds of real time at 60 frames a second. Reports the bytes of
// one point's message, the wire bytes per delivered point with ENet's share (headers, acknowledgements, pings),
// and each client's bandwidth, against the bare message bytes of the same deliveries as the baseline.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/core/Log.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"

namespace {

constexpr int kClients = 7;
constexpr int kFramesPerSecond = 60;
constexpr int kShotsPerSecond = 10;
constexpr double kWindowSeconds = 5.0;

std::atomic<int> connected{0};
std::atomic<uint16_t> hostPort{0};
std::atomic<int> phase{0};  // 0 connecting, 1 firing, 2 draining, 3 report, 4 stop
std::atomic<int> reported{0};
std::atomic<size_t> messageBytes{0};

struct PeerResult {
    TransportStats start, end;
    long long received = 0, sent = 0;
    double seconds = 0;
};
PeerResult results[kClients + 1];

nlohmann::json Scene() {
    return {{"objects",
             {{{"name", "DestructionManager"},
               {"components", {{{"type", "NetworkObject"}}, {{"type", "DestructionManager"}}}}}}}};
}

// One point's message as it sits in a batch: its length, then kind, object id, behaviour index, name hash, hit.
size_t MessageBytes(const DestructionManager& m) {
    ByteWriter msg;
    msg.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
    msg.WriteVarU64(m.NetworkObjectId());
    msg.WriteVarU64(m.BehaviourIndex());
    msg.WriteU32(NetworkBehaviour::RpcHash("SendDamageToServer_ServerRpc"));
    NetCodec<NetRayHit>::Write(msg, NetRayHit({12.5f, 1.25f, -3.75f}, 0.05f, 0.1f, false));
    ByteWriter length;
    length.WriteVarU64(msg.Data().size());
    return length.Data().size() + msg.Data().size();
}

void Peer(int index) {
    Engine engine;
    Engine::SetCurrent(&engine);
    engine.SetHeadless(true);
    engine.InstallServices();
    Networking::RunningSingleplayer = false;
    engine.Scenes().LoadSceneFromJson(Scene(), "ReplicationBench");
    auto* nm = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
    nm->Transport.ListenAddress = "127.0.0.1";
    nm->Transport.Port = 0;
    if (index == 0) {
        nm->StartHost();
        hostPort = nm->ListeningPort();
    } else {
        while (!hostPort) std::this_thread::yield();
        nm->Transport.Port = hostPort;
        nm->StartClient();
    }
    using clock = std::chrono::steady_clock;
    const auto frame = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    auto next = clock::now();
    bool counted = false;
    int lastPhase = 0;
    long long frameNo = 0;
    clock::time_point began;
    PeerResult& r = results[index];
    while (phase != 4) {
        engine.Step(1.0f / kFramesPerSecond);
        DestructionManager* m = DestructionManager::instance.get();
        if (!counted && m && m->IsSpawned() && nm->IsConnectedClient()) {
            counted = true;
            if (index == 0) messageBytes = MessageBytes(*m);
            ++connected;
        }
        int ph = phase;
        if (ph != lastPhase) {
            if (ph == 1) {
                r.start = nm->TransportStatistics();
                r.received = DestructionManager::netHitsReceived;
                r.sent = DestructionManager::netHitsSent;
                began = clock::now();
            }
            if (ph == 3) {
                r.end = nm->TransportStatistics();
                r.received = DestructionManager::netHitsReceived - r.received;
                r.sent = DestructionManager::netHitsSent - r.sent;
                r.seconds = std::chrono::duration<double>(clock::now() - began).count();
                ++reported;
            }
            lastPhase = ph;
        }
        // Players fire in turn across the frames, as real ones would not all pull the trigger at once.
        if (ph == 1 && m && (frameNo + index) % (kFramesPerSecond / kShotsPerSecond) == 0) {
            RaycastHit hit;
            hit.point = Vector3(3.0f * index, 1.5f, 20.0f + 0.01f * static_cast<float>(frameNo % 100));
            m->DoDamage(hit, 0.05f, 0.1f, nullptr, false, false);
        }
        ++frameNo;
        next += frame;
        std::this_thread::sleep_until(next);
    }
    nm->Shutdown();
}

}  // namespace

int main() {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    std::vector<std::thread> peers;
    for (int i = 0; i <= kClients; ++i) peers.emplace_back(Peer, i);
    while (connected < kClients + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the join traffic settle

    phase = 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    phase = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last relays arrive
    phase = 3;
    while (reported < kClients + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    phase = 4;
    for (auto& t : peers) t.join();

    uint64_t wire = 0, datagrams = 0;
    long long deliveries = 0, shots = 0;
    for (const PeerResult& r : results) {
        wire += r.end.bytesSent - r.start.bytesSent;
        datagrams += r.end.datagramsSent - r.start.datagramsSent;
        deliveries += r.received;
        shots += r.sent;
    }
    std::vector<double> clientKbit, clientKbitIp;
    for (int i = 1; i <= kClients; ++i) {
        const PeerResult& r = results[i];
        double bytes = double(r.end.bytesSent - r.start.bytesSent) + double(r.end.bytesReceived - r.start.bytesReceived);
        double grams = double(r.end.datagramsSent - r.start.datagramsSent) +
                       double(r.end.datagramsReceived - r.start.datagramsReceived);
        clientKbit.push_back(bytes * 8 / 1000 / r.seconds);
        clientKbitIp.push_back((bytes + 28 * grams) * 8 / 1000 / r.seconds);
    }
    std::sort(clientKbit.begin(), clientKbit.end());
    std::sort(clientKbitIp.begin(), clientKbitIp.end());
    const size_t msg = messageBytes;
    double perDelivery = double(wire) / double(std::max<long long>(deliveries, 1));
    std::printf("host + %d clients on 127.0.0.1, each firing %d shots/s for %.1f s at %d frames/s\n", kClients,
                kShotsPerSecond, kWindowSeconds, kFramesPerSecond);
    std::printf("  points sent %lld, point deliveries %lld (client->host and host->client)\n", shots, deliveries);
    std::printf("  message bytes per damage point (length, header, hit): %zu\n", msg);
    std::printf("  wire bytes per delivered point, ENet's share included: %.1f (ratio to message bytes %.2f)\n",
                perDelivery, perDelivery / double(msg));
    std::printf("  with IPv4 and UDP headers: %.1f bytes per delivered point (%.2f points per datagram)\n",
                (double(wire) + 28.0 * double(datagrams)) / double(std::max<long long>(deliveries, 1)),
                double(deliveries) / double(std::max<uint64_t>(datagrams, 1)));
    std::printf("  per client, up and down: median %.1f kbit/s, max %.1f kbit/s (with IP and UDP headers: median "
                "%.1f, max %.1f)\n",
                clientKbit[clientKbit.size() / 2], clientKbit.back(), clientKbitIp[clientKbitIp.size() / 2],
                clientKbitIp.back());
    return 0;
}
