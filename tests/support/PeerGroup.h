// A host and N clients, each on its own thread with its own headless engine, talking ENet over 127.0.0.1.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/NetworkManager.h"
#include "support/EngineFixture.h"

class PeerGroup {
public:
    static constexpr int kHost = 0;

    // Peer 0 is the host, 1..clients the clients. `setup` runs on each peer's thread once its engine and
    // NetworkManager exist and before anything starts.
    using Setup = std::function<void(int peer, NetworkManager& manager)>;
    explicit PeerGroup(int clients, Setup setup = {});
    ~PeerGroup();
    PeerGroup(const PeerGroup&) = delete;
    PeerGroup& operator=(const PeerGroup&) = delete;

    int Count() const { return static_cast<int>(peers.size()); }
    // Hosts on an ephemeral port, then connects the clients one by one (peer i gets client id i), each approved.
    bool Start(double timeoutSeconds = 10);
    bool StartHost();
    void StartClient(int peer);  // begins connecting; does not wait

    // Runs `fn` on the peer's thread between two of its frames and returns when it has run.
    void RunOn(int peer, const std::function<void()>& fn);
    template <class F>
    auto Get(int peer, F&& fn) {
        using R = decltype(fn());
        R out{};
        RunOn(peer, [&] { out = fn(); });
        return out;
    }
    // Every peer keeps stepping its engine; true once `condition(peer)` holds on every peer (each evaluated on its
    // own thread, every peer in every round), false after the time-out.
    bool WaitUntil(const std::function<bool(int peer)>& condition, double timeoutSeconds = 10);
    // Same with one condition evaluated on the test thread (for atomics and counters the peers update).
    bool WaitUntil(const std::function<bool()>& condition, double timeoutSeconds = 10);
    // Lets each peer run at least `frames` more frames.
    void Frames(int frames);
    // On: no peer starts a frame while another is a frame behind, so the peers' clocks agree however the threads
    // are scheduled (for tests that compare what peers see over time).
    void SetLockstep(bool on) { lockstep = on; }

    // Valid only inside RunOn for that peer.
    NetworkManager& Manager(int peer) { return *peers[peer]->manager; }
    HeadlessEngine& Env(int peer) { return *peers[peer]->env; }
    LogCapture& Log(int peer) { return peers[peer]->env->log(); }
    uint16_t Port() const { return port; }

private:
    struct Peer {
        std::thread thread;
        std::mutex mutex;
        std::deque<std::function<void()>> tasks;
        std::atomic<bool> stop{false};
        std::atomic<int64_t> frames{0};
        std::unique_ptr<HeadlessEngine> env;
        NetworkManager* manager = nullptr;
        std::thread::id id;
    };
    std::vector<std::unique_ptr<Peer>> peers;
    uint16_t port = 0;
    std::atomic<bool> lockstep{false};

    int64_t SlowestFrames() const;

    void Loop(int index, Setup setup, std::promise<void>& ready);
};
