// What the network benchmarks share: a game of one host and some clients on 127.0.0.1, each peer on its own thread
// with its own headless engine, stepping in real time at a fixed frame rate, all in one scene with a networked
// DestructionManager.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"

namespace bench {

class LoopbackGame {
public:
    // Runs on a peer's thread after every frame from the one in which the peer has joined on: peer index (0 is
    // the host), its manager, the DestructionManager (null once gone, say after a kick) and the frame number.
    using Frame = std::function<void(int peer, NetworkManager& nm, DestructionManager* dm, long long frame)>;

    // Runs on a peer's thread once its manager exists, before it hosts or joins (templates, settings).
    using Setup = std::function<void(int peer, NetworkManager& nm)>;

    LoopbackGame(int peers, nlohmann::json scene, int framesPerSecond, Frame frame, Setup setup = {})
        : peers(peers), scene(std::move(scene)), framesPerSecond(framesPerSecond), frame(std::move(frame)),
          setup(std::move(setup)) {
        for (int i = 0; i < peers; ++i) threads.emplace_back([this, i] { Run(i); });
    }
    ~LoopbackGame() { Stop(); }

    // Blocks until every peer has joined and sees the DestructionManager spawned.
    void WaitUntilJoined() const {
        while (joined < peers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Stop() {
        stop = true;
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }

private:
    int peers;
    nlohmann::json scene;
    int framesPerSecond;
    Frame frame;
    Setup setup;
    std::vector<std::thread> threads;
    std::atomic<uint16_t> hostPort{0};
    std::atomic<int> joined{0};
    std::atomic<bool> stop{false};

    void Run(int index) {
        Engine engine;
        Engine::SetCurrent(&engine);
        engine.SetHeadless(true);
        engine.InstallServices();
        Networking::RunningSingleplayer = false;
        engine.Scenes().LoadSceneFromJson(scene, "LoopbackBench");
        auto* nm = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
        nm->Transport.ListenAddress = "127.0.0.1";
        nm->Transport.Port = 0;
        // Every client joins from the one loopback address, all at once.
        nm->MaxPendingPerAddress = peers;
        if (setup) setup(index, *nm);
        if (index == 0) {
            nm->StartHost();
            hostPort = nm->ListeningPort();
        } else {
            while (!hostPort) std::this_thread::yield();
            nm->Transport.Port = hostPort;
            nm->StartClient();
        }
        using clock = std::chrono::steady_clock;
        const auto step = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
        auto next = clock::now();
        bool counted = false;
        for (long long frameNo = 0; !stop; ++frameNo) {
            engine.Step(1.0f / static_cast<float>(framesPerSecond));
            DestructionManager* m = DestructionManager::instance.get();
            if (!counted && m && m->IsSpawned() && nm->IsConnectedClient()) {
                counted = true;
                ++joined;
            }
            if (counted) frame(index, *nm, m, frameNo);
            next += step;
            std::this_thread::sleep_until(next);
        }
        nm->Shutdown();
    }
};

}  // namespace bench
