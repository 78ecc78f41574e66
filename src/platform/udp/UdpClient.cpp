/*
 * Runs a connected UDP socket with a background thread that opens it and then polls for datagrams.
 * State moves from Resolving to Ready or Failed, and from Ready to Closed when the receive loop
 * ends. Sends and received datagrams use separate locks, so handling a received one does not hold
 * up a send.
 */
#include "platform/udp/UdpClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The thread starts in the body, when all members are constructed, because Run uses them at once.
UdpClient::UdpClient(std::string h, uint16_t p) : host(std::move(h)), port(p) { thread = std::thread([this] { Run(); }); }

UdpClient::~UdpClient() {
    stop = true;
    // Joining before the close keeps the thread from using a closed descriptor. It may wait for a
    // name lookup to finish, or up to one poll timeout.
    if (thread.joinable()) thread.join();
    int f = fd.exchange(-1);
    if (f >= 0) close(f);
}

std::string UdpClient::Error() const {
    std::lock_guard lock(stateMutex);
    return error;
}

bool UdpClient::Open() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0 || !found) {
        std::lock_guard lock(stateMutex);
        error = "cannot resolve '" + host + "': " + gai_strerror(rc);
        return false;
    }
    int f = socket(AF_INET, SOCK_DGRAM, 0);
    // Connected: plain sends go to the server and only its datagrams come back.
    bool ok = f >= 0 && connect(f, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!ok) {
        std::lock_guard lock(stateMutex);
        error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
        if (f >= 0) close(f);
        return false;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(f, reinterpret_cast<sockaddr*>(&local), &length) == 0) localPort = ntohs(local.sin_port);
    fd = f;
    return true;
}

void UdpClient::Run() {
    if (!Open()) {
        std::lock_guard lock(stateMutex);
        pending.clear();
        state = State::Failed;
        return;
    }
    {
        // The switch to Ready and the flush share the lock that Send takes, so a datagram is
        // either flushed here in order or sent directly afterwards; none is left behind in
        // pending.
        std::lock_guard lock(stateMutex);
        state = State::Ready;
        for (const std::string& d : pending) SendNow(d);
        pending.clear();
    }
    // The spare byte reveals oversize: recv cuts a longer datagram to 2049 bytes, which fails the
    // check below, while one of exactly 2048 passes.
    std::vector<char> buffer(kMaxDatagramBytes + 1);
    while (!stop) {
        pollfd p{fd.load(), POLLIN, 0};
        int ready = poll(&p, 1, 100);  // wakes now and then to see whether the socket is being closed
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t n = recv(fd.load(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            // A refused port (ICMP) reports here; the socket itself is still fine.
            if (errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR) continue;
            break;
        }
        if (static_cast<size_t>(n) > kMaxDatagramBytes) {
            ++dropped;
            continue;
        }
        std::lock_guard lock(queueMutex);
        // When the queue is full the new datagram is lost and the older ones stay.
        if (queue.size() >= kMaxQueued) {
            ++dropped;
            continue;
        }
        queue.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
    state = State::Closed;
}

// Called with stateMutex held. It never blocks: if the socket buffer is full the datagram is lost,
// and the result is ignored.
void UdpClient::SendNow(const std::string& datagram) {
    int f = fd.load();
    if (f >= 0) send(f, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void UdpClient::Send(const std::string& datagram) {
    std::lock_guard lock(stateMutex);
    if (state == State::Resolving) {
        // Beyond the limit the newest sends are dropped.
        if (pending.size() < kMaxPendingSends) pending.push_back(datagram);
        return;
    }
    if (state == State::Ready) SendNow(datagram);
}

bool UdpClient::PopLocked(std::string& out) {
    // `out` is left untouched when the queue is empty.
    if (queue.empty()) return false;
    out = std::move(queue.front());
    queue.pop_front();
    return true;
}
