// Network throughput: reliable RPCs with a 16-byte payload between a host and 7 clients on loopback, against raw
// ENet packets of the same size measured in the same run; bytes on the wire per message include ENet's share.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/SceneLoader.h"
#include "platform/core/Log.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/ServerRpc.h"
#include "platform/net/enet/EnetTransport.h"
#include "platform/scene/Engine.h"

namespace {

constexpr int kClients = 7;
constexpr int kPerClient = 100000;  // server RPCs each client sends
constexpr int kBroadcasts = 100000; // client RPCs the host sends to everyone
// Bounds what a peer queues between two engine steps: 100,000 messages take at least 100 frames,
// and traffic is handled in between.
constexpr int kPerFrame = 1000;

// Four 32-bit fields make the 16 bytes that messageBytes in main counts on; a field added here
// must be added there too.
struct Payload16 {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    void NetworkSerialize(BufferSerializer& s) {
        s.SerializeValue(a);
        s.SerializeValue(b);
        s.SerializeValue(c);
        s.SerializeValue(d);
    }
};

// The peers are threads of one process and share these counters. Relaxed increments are enough,
// because main only waits for a total and reads no other data on the strength of it.
std::atomic<int64_t> serverReceived{0};
std::atomic<int64_t> clientReceived{0};

class BenchBody final : public NetworkBehaviour {
public:
    using Self = BenchBody;
    // The host spawns the object, so the clients do not own it; without RequireOwnership::No their
    // calls would be refused.
    ServerRpc<Payload16> Data_ServerRpc{this, "Data_ServerRpc", &Self::OnServer, RequireOwnership::No};
    ClientRpc<Payload16> Data_ClientRpc{this, "Data_ClientRpc", &Self::OnClient};

private:
    void OnServer(const Payload16&) { serverReceived.fetch_add(1, std::memory_order_relaxed); }
    void OnClient(const Payload16&) {
        // The host is a client as well and gets its own broadcast. Leaving it out keeps the
        // expected total at 7 x 100,000.
        if (!IsHost()) clientReceived.fetch_add(1, std::memory_order_relaxed);
    }
};
// Runs before main and registers the name by which the template document in Peer asks for this
// component.
static const auto reg = ComponentType<BenchBody>("BenchBody");

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// 0 idle, 1 clients send server RPCs, 2 host broadcasts, 3 report stats, 4 stop.
std::atomic<int> phase{0};
std::atomic<int> connected{0};
// Zero means that the host is not listening yet; the clients spin on it before they connect.
std::atomic<uint16_t> hostPort{0};
std::atomic<int> reported{0};
std::atomic<uint64_t> wireBytes{0};
std::atomic<uint64_t> datagrams{0};

// Runs one peer in its own thread with its own engine. Peer 0 is the host, the others are clients,
// and the shared phase tells them what to do until it reaches 4.
void Peer(int index) {
    Engine engine;
    Engine::SetCurrent(&engine);
    engine.SetHeadless(true);
    engine.InstallServices();
    engine.Scenes().CreateEmptyScene("Bench");
    auto* nm = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
    nm->Transport.ListenAddress = "127.0.0.1";
    // Port 0 lets the system choose, so the bench cannot collide with a port in use. The clients
    // replace it with the one the host publishes.
    nm->Transport.Port = 0;
    nm->MaxPendingPerAddress = kClients;  // every client joins at once from the one loopback address
    std::string error;
    nlohmann::json doc = {{"name", "Body"}, {"components", {{{"type", "NetworkObject"}}, {{"type", "BenchBody"}}}}};
    // Host and clients add the template under the same name before the session starts, but only
    // the host spawns it.
    nm->AddNetworkTemplate("Bench/Body", SceneLoader::LoadTemplateFromJson(doc, "Bench/Body", error));
    if (index == 0) {
        nm->StartHost();
        nm->SpawnFromTemplate("Bench/Body", {}, Quaternion::identity);
        hostPort = nm->ListeningPort();
    } else {
        while (!hostPort) std::this_thread::yield();
        nm->Transport.Port = hostPort;
        nm->StartClient();
    }
    bool counted = false;
    int sent = 0, lastPhase = 0;
    while (phase != 4) {
        engine.Step(1.0f / 60);
        BenchBody* body = engine.FindObjectOfType<BenchBody>();
        // A peer counts once, and only when the spawned object has reached it, so main cannot
        // start the clock while someone is still unable to send or receive.
        if (!counted && body && body->IsSpawned() && nm->IsConnectedClient()) {
            counted = true;
            ++connected;
        }
        // Read once per frame, so the tests below agree on the phase even if main changes it
        // meanwhile.
        int ph = phase;
        // Each phase starts its count from zero. Phase 3 relies on this, using `sent` as a mark
        // that the peer has not reported.
        if (ph != lastPhase) sent = 0, lastPhase = ph;
        if (ph == 1 && index > 0 && body)
            for (int i = 0; i < kPerFrame && sent < kPerClient; ++i, ++sent) body->Data_ServerRpc({1, 2, 3, uint32_t(sent)});
        if (ph == 2 && index == 0 && body)
            for (int i = 0; i < kPerFrame && sent < kBroadcasts; ++i, ++sent) body->Data_ClientRpc({1, 2, 3, uint32_t(sent)});
        if (ph == 3 && sent == 0) {
            sent = 1;
            // These totals run from the start of the connection, so joining and the traffic of
            // both phases are included.
            TransportStats s = nm->TransportStatistics();
            wireBytes += s.bytesSent;
            datagrams += s.datagramsSent;
            // Raised last: once main sees eight reports, the bytes and datagrams of all peers have
            // been added.
            ++reported;
        }
    }
    nm->Shutdown();
}

// Raw ENet packets of the size of one RPC message, without the network manager: the baseline.
double RawBaseline(size_t messageBytes, double& bytesPerMessage) {
    // Server and clients share this one thread, so each loop below has to poll both sides or
    // neither would progress.
    EnetTransport server;
    TransportSettings s;
    s.ListenAddress = "127.0.0.1";
    s.Port = 0;
    s.MaxConnections = 16;
    server.StartServer(s);
    // The same settings then serve the clients, now with the port the server was given.
    s.Port = server.LocalPort();
    std::vector<std::unique_ptr<EnetTransport>> clients;
    std::vector<uint32_t> serverIds;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<EnetTransport>());
        clients.back()->StartClient(s);
    }
    std::vector<bool> up(kClients, false);
    TransportEvent ev;
    int upCount = 0;
    while (upCount < kClients) {
        while (server.Poll(ev)) {}
        for (int i = 0; i < kClients; ++i)
            while (clients[i]->Poll(ev))
                if (ev.type == TransportEvent::Type::Connected && !up[i]) up[i] = true, ++upCount;
        server.Flush();
    }
    std::vector<uint8_t> packet(messageBytes, 7);
    // Taken once all clients are connected, which keeps the handshakes out of the bytes per
    // message.
    TransportStats before{};
    for (auto& c : clients) before.bytesSent += c->Stats().bytesSent;
    before.bytesSent += server.Stats().bytesSent;
    int64_t received = 0, total = int64_t(kClients) * kPerClient;
    std::vector<int> sent(kClients, 0);
    double start = Now();
    while (received < total) {
        for (int i = 0; i < kClients; ++i) {
            // Sends in the same portions of 1,000 as the RPC run, so that neither side gains from
            // a different batch size.
            for (int k = 0; k < kPerFrame && sent[i] < kPerClient; ++k, ++sent[i])
                clients[i]->Send(1, TransportChannel::Reliable, packet.data(), packet.size());
            clients[i]->Flush();
            // The events are thrown away, but polling lets the client take in acknowledgements,
            // which reliable sending depends on.
            while (clients[i]->Poll(ev)) {}
        }
        while (server.Poll(ev))
            if (ev.type == TransportEvent::Type::Data) ++received;
        server.Flush();
    }
    double seconds = Now() - start;
    // The server's bytes are added although it sends no messages: its acknowledgements are part of
    // the cost of each one.
    uint64_t after = server.Stats().bytesSent;
    for (auto& c : clients) after += c->Stats().bytesSent;
    bytesPerMessage = double(after - before.bytesSent) / double(total);
    return double(total) / seconds;
}

}  // namespace

int main() {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    std::vector<std::thread> peers;
    for (int i = 0; i <= kClients; ++i) peers.emplace_back(Peer, i);
    while (connected < kClients + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The clock starts before the phase changes, so the first sends are inside the measured time.
    // The end is noticed within about one 200 microsecond sleep.
    double t0 = Now();
    phase = 1;
    int64_t totalServer = int64_t(kClients) * kPerClient;
    while (serverReceived < totalServer) std::this_thread::sleep_for(std::chrono::microseconds(200));
    double serverSeconds = Now() - t0;

    double t1 = Now();
    phase = 2;
    int64_t totalClient = int64_t(kClients) * kBroadcasts;
    while (clientReceived < totalClient) std::this_thread::sleep_for(std::chrono::microseconds(200));
    double clientSeconds = Now() - t1;

    // Reporting and stopping are separate phases, because a peer that saw 4 straight away would
    // leave its loop without adding its figures.
    phase = 3;
    while (reported < kClients + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    phase = 4;
    for (auto& t : peers) t.join();

    // One RPC message: length in its batch, kind, object id, behaviour index (one byte each here), name hash, payload.
    const size_t messageBytes = 1 + 1 + 1 + 1 + 4 + 16;
    double rawBytes = 0;
    double raw = RawBaseline(messageBytes, rawBytes);
    // Both directions together: 700,000 calls to the host and 700,000 deliveries to clients, 1.4
    // million in all.
    double deliveries = double(totalServer + totalClient);
    double bytesPer = double(wireBytes) / deliveries;
    double serverRate = double(totalServer) / serverSeconds;
    double clientRate = double(totalClient) / clientSeconds;
    std::printf("host + %d clients on 127.0.0.1, reliable, 16-byte payload\n", kClients);
    std::printf("  server RPCs (7 clients -> host):  %10.0f RPC/s   (%lld in %.3f s)\n", serverRate,
                static_cast<long long>(totalServer), serverSeconds);
    std::printf("  client RPCs (host -> 7 clients):  %10.0f deliveries/s (%lld in %.3f s)\n", clientRate,
                static_cast<long long>(totalClient), clientSeconds);
    std::printf("  raw ENet packets of %zu bytes, one per message: %10.0f packets/s (baseline)\n", messageBytes, raw);
    std::printf("  ratio to baseline: server RPCs %.2f, client RPCs %.2f\n", serverRate / raw, clientRate / raw);
    std::printf("  message bytes per RPC: %zu (payload 16 + header %zu)\n", messageBytes, messageBytes - 16);
    std::printf("  wire bytes per RPC (UDP payload: ENet headers, acks, all peers): %.1f (raw ENet packets: %.1f)\n",
                bytesPer, rawBytes);
    // The 28 bytes are 20 for an IPv4 header without options and 8 for UDP. Only sent datagrams
    // are summed, so none is counted at both ends.
    std::printf("  UDP datagrams sent: %llu (%.2f RPCs per datagram); with IPv4 and UDP headers %.1f bytes per RPC\n",
                static_cast<unsigned long long>(datagrams.load()), deliveries / double(datagrams.load()),
                (double(wireBytes) + 28.0 * double(datagrams.load())) / deliveries);
    return 0;
}
