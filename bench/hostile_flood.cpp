// What one hostile client costs a host and a bystander: a host, a well-behaved client and a hostile client on
// loopback at 60 frames a second around a 40 x 10 m wall. The hostile client first sends the costliest damage
// any weapon may ask for (16 points a network tick, voxel 0.02 m, radius 0.5 m) for ten seconds, then a flood of calls
// it may not make. Reports each peer's extra plates and the process's memory against the joined game before
// the flood (the baseline), and the log bytes the bad calls wrote per million.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeers.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/net/NetMessage.h"

namespace {

constexpr int kPeers = 3;  // host, bystander, hostile
constexpr int kHostile = 2;
constexpr int kFramesPerSecond = 60;
constexpr double kFloodSeconds = 10;
constexpr int kBadCalls = 1000000;

std::atomic<int> phase{0};  // 0 connecting, 1 damage flood, 2 settle, 3 bad calls, 4 report
std::atomic<int> reported{0};
std::atomic<int> badCallsSent{0};
long long extraPlates[kPeers] = {};
bool stillConnected[kPeers] = {};

nlohmann::json BenchScene() {
    nlohmann::json plates = nlohmann::json::array();
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y)
            plates.push_back({{"name", "plate"}, {"tag", "QuadTreePlate"}, {"position", {x - 19.5, y + 0.5, 0.0}},
                              {"rotation", {0, 90, 0}}, {"scale", {0.2, 1, 1}}});
    return {{"objects",
             {{{"name", "DestructionManager"},
               {"components", {{{"type", "NetworkObject"}}, {{"type", "DestructionManager"}}}}},
              {{"name", "Wall"}, {"tag", "QuadTreeParent"}, {"components", {{{"type", "MeshRenderer"}}}},
               {"children", plates}}}}};
}

size_t ResidentBytes() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            size_t kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

void Frame(int index, NetworkManager& nm, DestructionManager* m, long long) {
    static thread_local int lastPhase = 0;
    int ph = phase;
    // The most the host takes from one client at once: a weapon's most on each network tick (the points of all the
    // frames between two ticks reach the host together, and it counts them as one frame's).
    if (index == kHostile && ph == 1 && m && nm.IsConnectedClient() && nm.Tick().SendsThisFrame())
        for (int k = 0; k < 16; ++k) {
            Vector3 p(Random::Range(-19.5f, 19.5f), Random::Range(0.5f, 9.5f), 0);
            m->SendDamageToServer_ServerRpc(NetRayHit(p, 0.02f, 0.5f, false));
        }
    if (index == kHostile && ph == 3 && m && nm.IsConnectedClient()) {
        // A call only its owner may make, on the host's own manager object, as fast as it can be queued.
        ByteWriter w;
        w.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
        w.WriteVarU64(m->NetworkObjectId());
        w.WriteVarU64(99);  // no such behaviour
        for (int k = 0; k < 20000 && badCallsSent < kBadCalls; ++k, ++badCallsSent) nm.SendRaw(0, w.Data());
    }
    if (ph == 4 && ph != lastPhase) {
        extraPlates[index] = DestructionManager::ExtraPlates();
        stillConnected[index] = nm.IsConnectedClient();
        ++reported;
    }
    lastPhase = ph;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    fs::path logFile = fs::temp_directory_path() / ("sb-hostile-bench-" + std::to_string(::getpid()) + ".log");
    Log::SetMinimumStderrLevel(LogLevel::Error);
    Log::OpenFile(logFile.string());
    bench::LoopbackGame game(kPeers, BenchScene(), kFramesPerSecond, Frame);
    game.WaitUntilJoined();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    size_t baseline = ResidentBytes();

    phase = 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(kFloodSeconds));
    phase = 2;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the last requests run
    size_t afterDamage = ResidentBytes();
    size_t logBefore = fs::file_size(logFile);
    auto began = std::chrono::steady_clock::now();
    phase = 3;
    while (badCallsSent < kBadCalls && std::chrono::steady_clock::now() - began < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Log::CloseFile();
    size_t logBytes = fs::file_size(logFile) - logBefore;
    Log::OpenFile(logFile.string());
    phase = 4;
    while (reported < kPeers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    game.Stop();
    Log::CloseFile();
    fs::remove(logFile);

    // The log's own limit, apart from strikes: a million bad-message lines from many senders in one burst.
    fs::path direct = fs::temp_directory_path() / ("sb-hostile-bench-lines-" + std::to_string(::getpid()) + ".log");
    Log::OpenFile(direct.string());
    Log::SetStderr(false);
    for (int i = 0; i < kBadCalls; ++i) Log::Warning("Dropped a message from client " + std::to_string(i % 1000) + ": unknown RPC");
    Log::CloseFile();
    size_t directBytes = fs::file_size(direct);
    fs::remove(direct);

    const double mb = 1024.0 * 1024.0;
    std::printf("host, bystander and hostile client on 127.0.0.1 at %d frames/s, 40 x 10 m wall of 400 plates\n",
                kFramesPerSecond);
    std::printf("  damage flood %.0f s (16 points a tick, voxel 0.02, radius 0.5): extra plates host %lld, "
                "bystander %lld, hostile %lld (ceiling %lld)\n",
                kFloodSeconds, extraPlates[0], extraPlates[1], extraPlates[2], DestructionManager::kMaxExtraPlates);
    std::printf("  process memory: %.1f MB joined (baseline), %.1f MB after the flood (ratio %.2f)\n",
                double(baseline) / mb, double(afterDamage) / mb, double(afterDamage) / double(baseline));
    std::printf("  %d bad calls sent: %zu log bytes (%.1f per million), hostile still connected: %s, bystander: %s\n",
                badCallsSent.load(), logBytes, double(logBytes) * 1e6 / std::max(1, badCallsSent.load()),
                stillConnected[kHostile] ? "yes" : "no", stillConnected[1] ? "yes" : "no");
    std::printf("  a million bad-message lines written straight to the log: %zu bytes (%.0f bytes a line before the "
                "limit, ratio %.5f)\n",
                directBytes, 80.0, double(directBytes) / (80.0 * kBadCalls));
    return 0;
}
