/*
 * Runs a host and its clients in one process, each with its own engine on its own thread, so that
 * network code can be tested between them. Loop alternates between tasks posted to a peer and
 * frames of its engine. RunOn is the test's way into a peer: it queues a function and waits for
 * it, so the peer's objects are touched on that peer's thread. Start brings up the host first
 * because the clients need the port it got.
 */
#include "support/PeerGroup.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/net/NetworkSceneManager.h"

namespace {
constexpr float kFrameSeconds = 1.0f / 60.0f;
double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

PeerGroup::PeerGroup(int clients, Setup setup) {
    // All peers exist before the first thread starts, because running loops walk this vector in
    // SlowestFrames and it must not grow under them.
    for (int i = 0; i <= clients; ++i) peers.push_back(std::make_unique<Peer>());
    for (int i = 0; i <= clients; ++i) {
        std::promise<void> ready;
        auto done = ready.get_future();
        peers[i]->thread = std::thread([this, i, setup, &ready] { Loop(i, setup, ready); });
        done.wait();
    }
}

PeerGroup::~PeerGroup() {
    // Clients first, so the host sees orderly disconnects.
    for (int i = Count() - 1; i >= 0; --i) {
        peers[i]->stop = true;
        peers[i]->thread.join();
    }
}

void PeerGroup::Loop(int index, Setup setup, std::promise<void>& ready) {
    Peer& p = *peers[index];
    p.id = std::this_thread::get_id();
    p.env = std::make_unique<HeadlessEngine>(1000u + static_cast<uint32_t>(index));
    Log::SetPeerName(index == 0 ? "host" : "client" + std::to_string(index));
    SceneObject* go = CreateObject("NetworkManager");
    p.manager = go->AddComponent<NetworkManager>();
    p.manager->Transport.ConnectAddress = "127.0.0.1";
    // Port 0 asks the system for a free port; StartHost reads back the one it got.
    p.manager->Transport.Port = 0;
    p.manager->Transport.ListenAddress = "127.0.0.1";
    if (setup) setup(index, *p.manager);
    ready.set_value();
    while (!p.stop) {
        std::deque<std::function<void()>> tasks;
        {
            // Takes the queue in one swap and runs it unlocked, so other threads can post while a
            // task is running.
            std::lock_guard lock(p.mutex);
            tasks.swap(p.tasks);
        }
        for (auto& t : tasks) t();
        // In lockstep a peer that is ahead sits out but keeps serving tasks: with counts 10, 10
        // and 9 only the third steps.
        if (lockstep && p.frames.load() > SlowestFrames()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        p.env->Frame(kFrameSeconds);
        ++p.frames;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Drain tasks posted while stopping so no caller waits forever.
    {
        std::lock_guard lock(p.mutex);
        for (auto& t : p.tasks) t();
        p.tasks.clear();
    }
    if (p.manager && NetworkManager::Singleton == p.manager) p.manager->Shutdown();
    NetworkSceneManager::SetSceneLoader({});
    p.env.reset();
}

void PeerGroup::RunOn(int peer, const std::function<void()>& fn) {
    Peer& p = *peers[peer];
    // A task may call RunOn for its own peer; queueing there would wait for a loop that is busy
    // with the caller.
    if (std::this_thread::get_id() == p.id) {
        fn();
        return;
    }
    std::promise<void> done;
    auto f = done.get_future();
    {
        std::lock_guard lock(p.mutex);
        p.tasks.push_back([&] {
            fn();
            done.set_value();
        });
    }
    f.wait();
}

bool PeerGroup::StartHost() {
    bool ok = Get(kHost, [&] { return Manager(kHost).StartHost(); });
    port = Get(kHost, [&] { return Manager(kHost).ListeningPort(); });
    return ok && port != 0;
}

void PeerGroup::StartClient(int peer) {
    RunOn(peer, [&] {
        Manager(peer).Transport.Port = port;
        Manager(peer).StartClient();
    });
}

bool PeerGroup::Start(double timeoutSeconds) {
    if (!StartHost()) return false;
    // One at a time, so that peer i gets client id i.
    for (int i = 1; i < Count(); ++i) {
        StartClient(i);
        // The timeout is per client, so with three clients and 10 seconds the waits can add up to
        // 30.
        if (!WaitUntil([&] { return Get(i, [&] { return Manager(i).IsConnectedClient(); }); }, timeoutSeconds))
            return false;
    }
    return true;
}

bool PeerGroup::WaitUntil(const std::function<bool(int)>& condition, double timeoutSeconds) {
    double end = Seconds() + timeoutSeconds;
    for (;;) {
        // Every peer each round, also after one says no: a condition that samples (titles, positions) must see
        // each peer's frames, not only the first peer's until it agrees.
        bool all = true;
        // Get stands left of &&, so it runs even when all is already false.
        for (int i = 0; i < Count(); ++i) all = Get(i, [&] { return condition(i); }) && all;
        if (all) return true;
        if (Seconds() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool PeerGroup::WaitUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    double end = Seconds() + timeoutSeconds;
    while (!condition()) {
        if (Seconds() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int64_t PeerGroup::SlowestFrames() const {
    int64_t slowest = INT64_MAX;
    for (const auto& p : peers) slowest = std::min(slowest, p->frames.load());
    return slowest;
}

// Each peer is measured from its own count at the start. Call it from outside the peers' threads,
// as a peer waiting here cannot advance its own count.
void PeerGroup::Frames(int frames) {
    std::vector<int64_t> start;
    for (auto& p : peers) start.push_back(p->frames.load());
    WaitUntil([&] {
        for (size_t i = 0; i < peers.size(); ++i)
            if (peers[i]->frames.load() < start[i] + frames) return false;
        return true;
    }, 30);
}
