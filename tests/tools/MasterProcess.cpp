/*
 * Runs the master server binary as a child process and talks to it over UDP. The constructor picks
 * a free port, starts the child with its log in a private temporary folder and polls that log
 * until the server reports that it listens; the outcome is left in the listening flag. A positive
 * pid means a child that still has to be reaped, and Stop resets it to -1. The probe sends raw
 * datagrams from a chosen local address and collects the replies.
 */
#include "tools/MasterProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// port is released again on return, so another process may take it before the server binds it; the
// constructor therefore retries with a new one.
uint16_t FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}
}  // namespace

MasterProcess::MasterProcess(const std::vector<std::string>& extra) {
    static int serial = 0;
    // Process id plus serial keeps parallel test processes, and several servers within one, in
    // separate folders.
    dir = fs::temp_directory_path() / ("sb-master-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(dir);
    for (int attempt = 0; attempt < 5 && !listening; ++attempt) {
        port = FreeUdpPort();
        // A log left by the previous attempt must not satisfy the wait below.
        fs::remove(dir / "master.log");
        std::vector<std::string> args = {SHATTERBOX_MASTER_BINARY, "--port", std::to_string(port), "--log",
                                         (dir / "master.log").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = fork();
        if (pid == 0) {
            FILE* f = freopen((dir / "stderr.txt").c_str(), "w", stderr);
            (void)f;
            // execv needs a null-terminated array of pointers; these point into args, which stays
            // alive until the call.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stream buffers
            // inherited from the test process.
            _exit(127);
        }
        listening = WaitForLog("Master server listening", 10);
        if (!listening) Stop(SIGKILL);
    }
}

MasterProcess::~MasterProcess() {
    if (pid > 0) Stop(SIGKILL);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir, ec);
}

// Gives an empty string while the file does not exist yet.
std::string MasterProcess::Log() const {
    std::ifstream in(dir / "master.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Searches the whole log each time, so text written before the call counts too.
bool MasterProcess::WaitForLog(const std::string& fragment, double seconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Log().find(fragment) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Returns the child's exit code, or 128 plus the signal number if a signal ended it, such as 137
// for SIGKILL. The result is -1 if there is no child or it outlived the time-out.
int MasterProcess::Stop(int signal, double seconds) {
    if (pid <= 0) return -1;
    kill(pid, signal);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
}

UdpProbe::UdpProbe(const std::string& localAddress) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, localAddress.c_str(), &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

UdpProbe::~UdpProbe() {
    if (fd >= 0) close(fd);
}

void UdpProbe::Send(uint16_t port, const std::string& datagram, const std::string& to) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, to.c_str(), &a.sin_addr);
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// The quiet time restarts with each datagram: with 0.2 s, arrivals at 0.1 and 0.25 s are both
// collected and the call returns at about 0.45 s.
std::vector<std::string> UdpProbe::Drain(double quietSeconds) {
    std::vector<std::string> out;
    char buffer[2048];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(quietSeconds * 1000)) <= 0) break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) break;
        out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
}

uint16_t UdpProbe::LocalPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Returns one entry per reply datagram, and none if the server stays silent.
std::vector<std::string> ListGames(uint16_t masterPort, const std::string& from) {
    UdpProbe probe(from);
    probe.Send(masterPort, "GetEu");
    return probe.Drain();
}
