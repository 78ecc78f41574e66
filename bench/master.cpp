// The master server program on loopback: registrations and list requests it serves per second with 1,000 games
// listed, the bytes one list request costs, and the memory each listed game takes (resident size of the process
// with 10,000 games against the same process empty). A "vers" round trip measured in the same run is the baseline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The first 1,000 games keep their sockets open and are refreshed in the throughput run, and the
// other 9,000 up to kMemoryGames register once, for the memory figure alone.
constexpr int kListed = 1000;
constexpr int kMemoryGames = 10000;
constexpr int kRegistrations = 200000;
constexpr int kBatch = 400;       // datagrams in flight before waiting for the server to catch up
constexpr int kListRequests = 200;
constexpr int kPings = 2000;

// Read from the steady clock, so a change of the system time during a run cannot bend a rate.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Takes address and port in host byte order and converts both here, so INADDR_LOOPBACK and the sum
// from GameAddress can be passed as they are.
sockaddr_in Address(uint32_t hostOrder, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrder);
    a.sin_port = htons(port);
    return a;
}

// 127.0.0.2 onwards: eight games per address, the server's cap.
uint32_t GameAddress(int game) { return (127u << 24) + 2u + static_cast<uint32_t>(game / 8); }

// Returns a UDP socket bound to the address, or -1 if the bind fails. Port 0 lets the kernel pick
// a free port.
int Socket(uint32_t address, uint16_t port = 0) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Address(address, port);
    // Asks for 8 MiB, because the answers to one list request can arrive faster than the asker
    // reads them. The kernel may grant less.
    int big = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The result of sendto is ignored: a datagram that could not be sent is simply absent from the
// counts.
void Send(int fd, uint16_t port, const std::string& text) {
    sockaddr_in to = Address(INADDR_LOOPBACK, port);
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Datagrams received within `seconds` of quiet, with their total size.
int Receive(int fd, int wanted, double seconds, size_t* bytes = nullptr) {
    char buffer[2048];
    int got = 0;
    while (got < wanted) {
        // The timeout starts again for each datagram, so a call may last much longer than
        // `seconds` as long as answers keep coming.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) break;
        if (bytes) *bytes += static_cast<size_t>(n);
        ++got;
    }
    return got;
}

// Besides the baseline, this serves as the wait between batches: the answer shows that the server
// is keeping up. It gives up after two seconds.
bool Ping(int fd, uint16_t port) {
    Send(fd, port, "vers");
    return Receive(fd, 1, 2) == 1;
}

long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        // Drops the rest of the line, so the next word read is again a key. A process that has
        // gone gives -1.
        in.ignore(4096, '\n');
    }
    return -1;
}

// Game 3 with 1 player gives "Add@Bench game 3@Host3@Town@1@1@Demolition"; the flag before the
// last field is 1 for each third game.
std::string Registration(int game, int players) {
    return "Add@Bench game " + std::to_string(game) + "@Host" + std::to_string(game % 100) + "@Town@" +
           std::to_string(players) + "@" + (game % 3 == 0 ? "1" : "0") + "@Demolition";
}

}  // namespace

int main() {
    // Raises the soft limit on open files to the hard one, since a thousand game sockets are open
    // at once.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // Binding to port 0 and asking for the name finds a free port. The probe must be closed before
    // the server can bind that port.
    int probe = Socket(INADDR_LOOPBACK);
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    getsockname(probe, reinterpret_cast<sockaddr*>(&mine), &length);
    const uint16_t port = ntohs(mine.sin_port);
    close(probe);

    pid_t pid = fork();
    if (pid == 0) {
        std::string p = std::to_string(port);
        execl(SHATTERBOX_MASTER_BINARY, SHATTERBOX_MASTER_BINARY, "--port", p.c_str(), "--reply-rate", "100000000",
              "--expiry", "600", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves out the exit handlers and stdio buffers that
        // the child copied from the parent.
        _exit(127);
    }
    int asker = Socket(INADDR_LOOPBACK);
    bool up = false;
    // A ping sent before the server has bound its port is lost and costs the full two seconds, so
    // giving up can take 200 seconds.
    for (int i = 0; i < 100 && !up; ++i) up = Ping(asker, port);
    if (!up) {
        std::fprintf(stderr, "master: the server did not answer\n");
        kill(pid, SIGKILL);
        return 1;
    }

    // Baseline: one request and its one answer, back and forth.
    double t0 = Now();
    for (int i = 0; i < kPings; ++i) Ping(asker, port);
    const double pingRate = kPings / (Now() - t0);
    // Taken after the pings and before the first registration, so what the server needs merely to
    // run is not charged to the games.
    const long emptyKb = ResidentKb(pid);

    std::vector<int> games;
    for (int g = 0; g < kListed; ++g) games.push_back(Socket(GameAddress(g)));
    for (int g = 0; g < kListed; ++g) Send(games[static_cast<size_t>(g)], port, Registration(g, 1));
    Ping(asker, port);

    // Refreshes, round the 1,000 games, kept in flight a batch at a time.
    t0 = Now();
    // The inner loop advances `sent`. With 400 a batch this makes 500 batches, and each of the
    // 1,000 games is refreshed 200 times from its own socket.
    for (int sent = 0; sent < kRegistrations;) {
        for (int b = 0; b < kBatch && sent < kRegistrations; ++b, ++sent)
            Send(games[static_cast<size_t>(sent % kListed)], port, Registration(sent % kListed, 1 + sent % 8));
        Ping(asker, port);
    }
    const double registrationRate = kRegistrations / (Now() - t0);

    size_t bytes = 0;
    int complete = 0;
    t0 = Now();
    for (int i = 0; i < kListRequests; ++i) {
        Send(asker, port, "GetEu");
        // One datagram per listed game is expected. If any is missing, the request waits out a
        // second of quiet, which lowers the rate, and is not counted as complete.
        if (Receive(asker, kListed, 1, &bytes) == kListed) ++complete;
    }
    const double listRate = kListRequests / (Now() - t0);

    // Memory: 10,000 games, registered from sockets bound, used once and closed.
    for (int g = kListed; g < kMemoryGames; ++g) {
        int fd = Socket(GameAddress(g), static_cast<uint16_t>(20000 + g % 8));
        if (fd < 0) continue;
        Send(fd, port, Registration(g, 2));
        close(fd);
        if (g % kBatch == 0) Ping(asker, port);
    }
    Ping(asker, port);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long fullKb = ResidentKb(pid);

    std::printf("master server on loopback, %d games listed\n", kListed);
    std::printf("  baseline vers round trips:   %10.0f /s\n", pingRate);
    std::printf("  registrations:               %10.0f /s  (%.2f x baseline)\n", registrationRate,
                registrationRate / pingRate);
    std::printf("  list requests (1,000 games): %10.1f /s  (%.4f x baseline), %d of %d complete\n", listRate,
                listRate / pingRate, complete, kListRequests);
    std::printf("  bytes per list request:      %10.0f  (%.1f per game)\n",
                static_cast<double>(bytes) / kListRequests, static_cast<double>(bytes) / kListRequests / kListed);
    // The growth covers all three phases, so it is divided by all 10,000 games, and 1024 turns kB
    // into bytes.
    std::printf("  memory per listed game:      %10.0f bytes  (resident %ld kB empty, %ld kB with %d games)\n",
                (fullKb - emptyKb) * 1024.0 / kMemoryGames, emptyKb, fullKb, kMemoryGames);

    for (int fd : games) close(fd);
    close(asker);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}
