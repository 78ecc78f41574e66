// One UDP socket talking to one server (the master server): a receive thread resolves the server's name once,
// connects the socket and queues every datagram it receives; the main thread sends and takes texts from the queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UdpClient {
public:
    static constexpr size_t kMaxDatagramBytes = 2048;  // longer ones are dropped, not cut
    static constexpr size_t kMaxQueued = 4096;         // received and not yet taken; more are dropped
    static constexpr size_t kMaxPendingSends = 32;     // sends waiting for the name to resolve

    enum class State { Resolving, Ready, Failed, Closed };

    // Starts the receive thread at once. `host` is a name or a numeric IPv4 address.
    UdpClient(std::string host, uint16_t port);
    // Closes the socket and ends the receive thread.
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // One datagram to the server; kept until the name has resolved, dropped when it failed.
    void Send(const std::string& datagram);

    // The whole queue is behind this lock; the main thread holds it while it handles one datagram.
    std::mutex& QueueMutex() { return queueMutex; }
    // Under QueueMutex: the oldest received text, removed from the queue.
    bool PopLocked(std::string& out);

    State GetState() const { return state.load(); }
    std::string Error() const;  // why it failed, once Failed
    // Datagrams dropped for size, encoding or a full queue since the last call.
    uint64_t TakeDropped() { return dropped.exchange(0); }
    uint16_t LocalPort() const { return localPort.load(); }
    const std::string& Host() const { return host; }
    uint16_t Port() const { return port; }

private:
    void Run();
    bool Open();
    void SendNow(const std::string& datagram);

    std::string host;
    uint16_t port;
    std::atomic<int> fd{-1};
    std::atomic<State> state{State::Resolving};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint16_t> localPort{0};
    mutable std::mutex stateMutex;  // guards pending and error
    std::vector<std::string> pending;
    std::string error;
    std::mutex queueMutex;
    std::deque<std::string> queue;
    std::thread thread;
};
