// The real shatterbox-master as a child process on a free loopback port, and UDP probes that talk to it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class MasterProcess {
public:
    // Extra options follow "--port P --log FILE". Waits until it listens.
    explicit MasterProcess(const std::vector<std::string>& extra = {});
    ~MasterProcess();
    MasterProcess(const MasterProcess&) = delete;
    MasterProcess& operator=(const MasterProcess&) = delete;

    uint16_t Port() const { return port; }
    bool Listening() const { return listening; }
    std::string Log() const;
    bool WaitForLog(const std::string& fragment, double seconds) const;
    // Sends the signal and waits for the exit code (-1 on time-out).
    int Stop(int signal = SIGTERM, double seconds = 10);

private:
    std::filesystem::path dir;
    pid_t pid = -1;
    uint16_t port = 0;
    bool listening = false;
};

// One UDP socket bound to a loopback address of its own (127.0.0.x), so tests can play several hosts.
class UdpProbe {
public:
    explicit UdpProbe(const std::string& localAddress = "127.0.0.1");
    ~UdpProbe();
    UdpProbe(const UdpProbe&) = delete;
    UdpProbe& operator=(const UdpProbe&) = delete;

    void Send(uint16_t port, const std::string& datagram, const std::string& to = "127.0.0.1");
    // Datagrams received until `seconds` pass with nothing new.
    std::vector<std::string> Drain(double quietSeconds = 0.3);
    uint16_t LocalPort() const;

private:
    int fd = -1;
};

// The "s" datagrams a fresh probe receives for one list request.
std::vector<std::string> ListGames(uint16_t masterPort, const std::string& from = "127.0.0.1");
