// Damage replication on the wire: a host and 7 clients on loopback, every player firing an automatic rifle
// (10 shots a second, one point each) for a few seconds of real time at 60 frames a second. Reports the bytes of
// one point's message, the wire bytes per delivered point with ENet's share (headers, acknowledgements, pings),
// each client's datagrams and bandwidth, against the bare message bytes of the same deliveries as the baseline,
// and the two targets: at most 24 wire bytes a point, at most 64 kbit/s a client with IP and UDP headers. The
// later runs add what else a real game sends while everyone fires: each player's body walking in circles (its pose),
// then also aiming (walk speed and pitch, the honest case), then the same with every change of those two sent.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <cmath>

#include "LoopbackPeers.h"
#include "platform/content/SceneLoader.h"
#include "platform/core/Log.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/PoseWire.h"
#include "player/NetworkPlayer.h"

namespace {

constexpr int kClients = 7;
constexpr int kFramesPerSecond = 60;
constexpr int kShotsPerSecond = 10;
constexpr double kWindowSeconds = 5.0;
constexpr double kTargetBytesPerPoint = 24;
constexpr double kTargetClientKbit = 64;
constexpr int kIpUdpHeaderBytes = 28;
constexpr size_t kEnetUnreliableCommandBytes = 8;

std::atomic<int> phase{0};  // 0 connecting, 1 firing, 2 draining, 3 report
std::atomic<int> reported{0};
std::atomic<size_t> messageBytes{0};
// What the players' bodies do besides firing, one kind a run.
enum class Bodies { None, Walking, WalkingAndAiming, WalkingAndAimingUnfiltered };
std::atomic<Bodies> bodies{Bodies::None};

struct PeerResult {
    TransportStats start, end;
    long long received = 0, sent = 0;
    double seconds = 0;
    int lastPhase = 0;
    std::chrono::steady_clock::time_point began;
};
PeerResult results[kClients + 1];

nlohmann::json BenchScene() {
    return {{"objects",
             {{{"name", "DestructionManager"},
               {"components", {{{"type", "NetworkObject"}}, {{"type", "DestructionManager"}}}}}}}};
}

// One point's message as it sits in a batch: its length, then kind, object id, behaviour index, name hash (16 bits), hit.
size_t MessageBytes(const DestructionManager& m) {
    ByteWriter msg;
    msg.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
    msg.WriteVarU64(m.NetworkObjectId());
    msg.WriteVarU64(m.BehaviourIndex());
    msg.WriteU16(NetworkBehaviour::RpcHash("SendDamageToServer_ServerRpc"));
    NetCodec<NetRayHit>::Write(msg, NetRayHit({12.5f, 1.25f, -3.75f}, 0.05f, 0.1f, false));
    ByteWriter length;
    length.WriteVarU64(msg.Data().size());
    return length.Data().size() + msg.Data().size();
}

// A player walking in circles about its own spot while it aims: the stick held forward by a thumb that wavers a
// little, the view turning and pitching slowly, as the local player's controller writes them every step.
void Walk(NetworkObject& body, int index, long long frameNo) {
    float t = static_cast<float>(frameNo) / kFramesPerSecond + 0.37f * static_cast<float>(index);
    body.transform()->SetPositionAndRotation({40.0f + 3.0f * index + std::cos(t), 1.0f, -25.0f + std::sin(t)},
                                             Quaternion::Euler({0, t * 57.3f, 0}));
    if (bodies == Bodies::Walking) return;
    if (NetworkPlayer* player = body.GetComponent<NetworkPlayer>()) {
        float speed = 3.0f * (0.93f + 0.07f * std::sin(1.7f * t));
        Vector3 velocity{0.3f * std::sin(2.3f * t), 0, speed};
        float pitch = 355.0f + 6.0f * std::sin(0.9f * t);
        if (bodies == Bodies::WalkingAndAiming) {
            player->SetMotion(velocity, pitch);
        } else {  // every step's values, as they were sent before small changes were left out
            player->Velocity.SetValue(velocity);
            player->SpineRotation.SetValue(pitch);
        }
    }
}

void Frame(int index, NetworkManager& nm, DestructionManager* m, long long frameNo) {
    PeerResult& r = results[index];
    if (index == 0 && m && !messageBytes) messageBytes = MessageBytes(*m);
    int ph = phase;
    if (ph != r.lastPhase) {
        if (ph == 1 && bodies != Bodies::None && index == 0)
            for (uint64_t id : nm.ConnectedClientsIds()) nm.SpawnFromTemplate("Bench/Body", {}, Quaternion::identity, id);
        if (ph == 1) {
            r.start = nm.TransportStatistics();
            r.received = DestructionManager::netHitsReceived;
            r.sent = DestructionManager::netHitsSent;
            r.began = std::chrono::steady_clock::now();
        }
        if (ph == 3) {
            r.end = nm.TransportStatistics();
            r.received = DestructionManager::netHitsReceived - r.received;
            r.sent = DestructionManager::netHitsSent - r.sent;
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.began).count();
            ++reported;
        }
        r.lastPhase = ph;
    }
    if (bodies != Bodies::None)
        for (const auto& [id, ref] : nm.SpawnedObjects())
            if (NetworkObject* o = ref.get(); o && o->IsOwner() && o->TemplatePath == "Bench/Body") Walk(*o, index, frameNo);
    // Players fire in turn across the frames, as real ones would not all pull the trigger at once.
    if (ph == 1 && m && (frameNo + index) % (kFramesPerSecond / kShotsPerSecond) == 0) {
        RaycastHit hit;
        hit.point = Vector3(3.0f * index, 1.5f, 20.0f + 0.01f * static_cast<float>(frameNo % 100));
        m->DoDamage(hit, 0.05f, 0.1f, nullptr, false, false);
    }
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

const char* RunName(Bodies kind) {
    switch (kind) {
    case Bodies::None: return "";
    case Bodies::Walking: return ", every player's body walking (poses only)";
    case Bodies::WalkingAndAiming: return ", every player's body walking and aiming (poses, walk speed, pitch)";
    case Bodies::WalkingAndAimingUnfiltered:
        return ", every player's body walking and aiming, speed and pitch sent on every change (for comparison)";
    }
    return "";
}

void AddBodyTemplate(int, NetworkManager& nm) {
    nlohmann::json body = {{"name", "Body"},
                           {"components",
                            {{{"type", "NetworkObject"}},
                             {{"type", "NetworkTransform"}, {"OwnerAuthoritative", true}},
                             {{"type", "NetworkPlayer"}}}}};
    std::string error;
    nm.AddNetworkTemplate("Bench/Body", SceneLoader::LoadTemplateFromJson(body, "Bench/Body", error));
}

void Run(Bodies kind) {
    const bool withBodies = kind != Bodies::None;
    bodies = kind;
    phase = 0;
    reported = 0;
    for (PeerResult& r : results) r = PeerResult{};
    bench::LoopbackGame game(kClients + 1, BenchScene(), kFramesPerSecond, Frame, AddBodyTemplate);
    game.WaitUntilJoined();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the join traffic settle

    phase = 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    phase = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last relays arrive
    phase = 3;
    while (reported < kClients + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    game.Stop();

    uint64_t wire = 0, datagrams = 0;
    long long deliveries = 0, shots = 0;
    for (const PeerResult& r : results) {
        wire += r.end.bytesSent - r.start.bytesSent;
        datagrams += r.end.datagramsSent - r.start.datagramsSent;
        deliveries += r.received;
        shots += r.sent;
    }
    std::vector<double> clientKbit, clientKbitIp, gramsUp, gramsDown;
    for (int i = 1; i <= kClients; ++i) {
        const PeerResult& r = results[i];
        double up = double(r.end.datagramsSent - r.start.datagramsSent);
        double down = double(r.end.datagramsReceived - r.start.datagramsReceived);
        double bytes = double(r.end.bytesSent - r.start.bytesSent) + double(r.end.bytesReceived - r.start.bytesReceived);
        clientKbit.push_back(bytes * 8 / 1000 / r.seconds);
        clientKbitIp.push_back((bytes + kIpUdpHeaderBytes * (up + down)) * 8 / 1000 / r.seconds);
        gramsUp.push_back(up / r.seconds);
        gramsDown.push_back(down / r.seconds);
    }
    for (auto* v : {&clientKbit, &clientKbitIp, &gramsUp, &gramsDown}) std::sort(v->begin(), v->end());
    auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    const size_t msg = messageBytes;
    const double points = double(std::max<long long>(deliveries, 1));
    const double perDelivery = double(wire) / points;
    std::printf("host + %d clients on 127.0.0.1, each firing %d shots/s for %.1f s at %d frames/s, sending %.0f times "
                "a second%s\n",
                kClients, kShotsPerSecond, kWindowSeconds, kFramesPerSecond, NetworkTick::kDefaultRate,
                RunName(kind));
    std::printf("  points sent %lld, point deliveries %lld (client->host and host->client)\n", shots, deliveries);
    std::printf("  message bytes per damage point (length, header, hit): %zu\n", msg);
    if (withBodies) {
        ByteWriter pose;
        PoseWire::Write(pose, {12, 0, 345, {41.3f, 1.0f, -24.4f}, Quaternion::Euler({0, 200, 0})});
        std::printf("  bytes of one body's pose in a pose packet: %zu; a packet of the %d others' poses: %zu with "
                    "ENet's share\n",
                    pose.Size(), kClients, 1 + kClients * pose.Size() + kEnetUnreliableCommandBytes);
    }
    if (!withBodies)
        std::printf("  wire bytes per delivered point, ENet's share included: %.1f (ratio to message bytes %.2f; target "
                    "at most %.0f: %s)\n",
                    perDelivery, perDelivery / double(msg), kTargetBytesPerPoint,
                    Verdict(perDelivery <= kTargetBytesPerPoint));
    if (!withBodies)
        std::printf("  with IPv4 and UDP headers: %.1f bytes per delivered point (%.2f points per datagram)\n",
                    (double(wire) + kIpUdpHeaderBytes * double(datagrams)) / points,
                    double(deliveries) / double(std::max<uint64_t>(datagrams, 1)));
    std::printf("  per client, datagrams a second: median %.0f up, %.0f down\n", median(gramsUp), median(gramsDown));
    std::printf("  per client, up and down: median %.1f kbit/s, max %.1f kbit/s; with IP and UDP headers median %.1f, "
                "max %.1f (target at most %.0f: %s)\n",
                median(clientKbit), clientKbit.back(), median(clientKbitIp), clientKbitIp.back(), kTargetClientKbit,
                Verdict(clientKbitIp.back() <= kTargetClientKbit));
}

}  // namespace

int main() {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    Run(Bodies::None);
    Run(Bodies::Walking);
    Run(Bodies::WalkingAndAiming);
    Run(Bodies::WalkingAndAimingUnfiltered);
    return 0;
}
