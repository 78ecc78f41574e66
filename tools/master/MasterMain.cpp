// shatterbox-master: keeps the list of hosted Shatterbox games and answers the game's browser over UDP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MasterServer.h"
#include "platform/core/Log.h"

namespace {

// Runs the master server as a single-threaded loop: it waits for datagrams, hands each to
// MasterServer::Handle and sends the replies back to the sender. Between batches it expires old
// games and, about once a second, logs drops and a changed game count. Options are parsed before
// the socket is opened, since they set the port and the server's config. The signal handler only
// sets this flag, which the loops test, so shutdown and its logging happen in main and not inside
// the handler.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

const char* kHelp =
    "Usage: shatterbox-master [OPTIONS]\n"
    "Keeps the list of hosted Shatterbox games; games register here and the server browser asks for the list.\n"
    "\n"
    "  --port PORT          UDP port to listen on (default 8889)\n"
    "  --game-port PORT     port listed for a game whose host names none (default 7777)\n"
    "  --log FILE           also write the log to FILE\n"
    "  --expiry SECONDS     drop a game not refreshed for this long (default 30)\n"
    "  --game-version TEXT  the current game version answered to \"vers\" (default: this build's)\n"
    "  --reply-rate N       datagrams sent to one address per second at most (default 4000)\n"
    "  --help               show this text\n"
    "\n"
    "Runs until interrupted (Ctrl+C or SIGTERM).\n";

// Steady time, so setting the system clock neither expires games early nor keeps them alive. Only
// differences between two values mean anything.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The whole text must be a number: "80x", "-1", " 80" and empty text are refused, as is a value
// too large for the type. `out` may already hold the number when the range check fails, so use it
// only on true.
bool ParseUnsigned(const std::string& text, unsigned long& out, unsigned long min, unsigned long max) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && out >= min && out <= max;
}

// Empty text parses as 0 and fails `out > 0`, as does "nan"; "inf" fails the upper bound.
bool ParsePositive(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && out > 0 && out < 1e9;
}

struct Options {
    uint16_t port = 8889;
    std::string logPath;
    master::Config config;
};

// 0: run; 1: done (help); 2: bad usage.
int ParseOptions(int argc, char** argv, Options& o) {
    // Set before the loop so that --game-version can replace it.
    o.config.version = SHATTERBOX_VERSION;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 1;
        }
        // Every option but help takes a value, so an unknown option in last place also ends here.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "shatterbox-master: %s needs a value (see --help)\n", a.c_str());
            return 2;
        }
        // The next argument is taken as the value whatever it looks like: "--log --help" names a
        // log file "--help".
        std::string v = argv[++i];
        unsigned long n = 0;
        double d = 0;
        // Name and value are tested together, so a known option with a bad value, such as "--port
        // 0", falls through to the same error as an unknown one. --reply-rate sets both the rate
        // and the burst.
        if (a == "--port" && ParseUnsigned(v, n, 1, 65535)) o.port = static_cast<uint16_t>(n);
        else if (a == "--game-port" && ParseUnsigned(v, n, 1, 65535)) o.config.gamePort = static_cast<uint16_t>(n);
        else if (a == "--log") o.logPath = v;
        else if (a == "--expiry" && ParsePositive(v, d)) o.config.expirySeconds = d;
        else if (a == "--game-version" && !v.empty() && v.find('@') == std::string::npos) o.config.version = v;
        else if (a == "--reply-rate" && ParsePositive(v, d)) o.config.repliesPerSecond = o.config.replyBurst = d;
        else {
            std::fprintf(stderr, "shatterbox-master: bad option or value: %s %s (see --help)\n", a.c_str(), v.c_str());
            return 2;
        }
    }
    return 0;
}

// The position in the vector is the DropReason's value, so the two must keep the same order.
void ReportDrops(master::MasterServer& server) {
    std::vector<uint64_t> drops = server.TakeNewDrops();
    for (size_t i = 0; i < drops.size(); ++i)
        if (drops[i] > 0)
            Log::Warning("Dropped " + std::to_string(drops[i]) + " datagram(s): " +
                         master::DropReasonText(static_cast<master::DropReason>(i)));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Exit codes: 0 after help or a normal stop, 2 for bad usage, 1 when the socket cannot be set
    // up.
    if (int r = ParseOptions(argc, argv, options)) return r == 1 ? 0 : 2;
    // A log file that cannot be opened is reported but does not stop the server.
    if (!options.logPath.empty() && !Log::OpenFile(options.logPath))
        std::fprintf(stderr, "shatterbox-master: cannot write the log file %s\n", options.logPath.c_str());

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        Log::Error(std::string("Cannot create a UDP socket: ") + std::strerror(errno));
        return 1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(options.port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Log::Error("Cannot listen on UDP port " + std::to_string(options.port) + ": " + std::strerror(errno));
        close(fd);
        return 1;
    }
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    master::MasterServer server(options.config);
    Log::Info("Master server listening on UDP port " + std::to_string(options.port) + ", listing game port " +
              std::to_string(options.config.gamePort) + ", version " + options.config.version);

    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    std::vector<char> buffer(65536);
    std::vector<std::string> replies;
    double lastReport = Now();
    size_t lastCount = 0;
    while (!stopRequested) {
        pollfd p{fd, POLLIN, 0};
        // The half-second timeout keeps expiry and reports going when nothing arrives, and bounds
        // the wait if a signal lands just before the call.
        int ready = poll(&p, 1, 500);
        // A signal interrupts poll with EINTR; that is no failure, and the loop condition then
        // sees the flag.
        if (ready < 0 && errno != EINTR) {
            Log::Error(std::string("Waiting for datagrams failed: ") + std::strerror(errno));
            break;
        }
        // Read what has arrived, but come back to the clock and the signals now and then.
        for (int n = 0; ready > 0 && n < 4096 && !stopRequested; ++n) {
            sockaddr_in from{};
            // Reset for each datagram, because recvfrom overwrites it with the actual length.
            socklen_t fromLength = sizeof from;
            // The socket itself blocks, so MSG_DONTWAIT is what ends the batch: once the queue is
            // empty the call fails and the loop breaks. An empty datagram gives 0 and is still
            // handled.
            ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0) break;
            master::Endpoint sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
            // Without this the previous sender's replies would go to this one too.
            replies.clear();
            server.Handle(sender, std::string_view(buffer.data(), static_cast<size_t>(got)), Now(), replies);
            for (const std::string& r : replies)
                sendto(fd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        double now = Now();
        server.Expire(now);
        if (now - lastReport >= 1) {
            ReportDrops(server);
            if (server.GameCount() != lastCount) {
                lastCount = server.GameCount();
                Log::Info("Holding " + std::to_string(lastCount) + " game(s)");
            }
            lastReport = now;
        }
    }
    // Covers drops counted since the last periodic report.
    ReportDrops(server);
    Log::Info("Master server stopping with " + std::to_string(server.GameCount()) + " game(s)");
    close(fd);
    return 0;
}
