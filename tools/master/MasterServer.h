// The master server's rules without sockets: registrations, list and version answers, expiry, per-address caps
// and the reply budget. One call per received datagram; the replies are returned for the caller to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ReplyBudget.h"

namespace master {

// An IPv4 sender: address in host byte order and port.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    auto operator<=>(const Endpoint&) const = default;
};

std::string AddressText(uint32_t address);

struct Config {
    std::string version = "0";          // answered to "vers"
    uint16_t gamePort = 7777;           // listed for a game whose registration names no port
    double expirySeconds = 30;          // a registration not refreshed for this long is dropped
    size_t maxGamesPerAddress = 8;
    size_t maxGames = 20000;            // all sources together: spoofed addresses cannot grow memory without bound
    size_t maxDatagramBytes = 512;
    double repliesPerSecond = 4000;     // datagrams sent back to one address per second
    double replyBurst = 4000;
};

// Why a datagram was dropped; counted, and logged at a bounded rate by the caller.
enum class DropReason { Oversized, NotUtf8, Malformed, Unknown, AddressFull, ServerFull, ReplyBudget, Count };
const char* DropReasonText(DropReason reason);

struct Game {
    std::string name, owner, map, players, locked, mode;
    uint16_t port = 0;
    double refreshedAt = 0;
};

class MasterServer {
public:
    explicit MasterServer(Config config);

    // Handles one datagram from `from` at `now` (seconds); appends the datagrams to send back to `from`.
    void Handle(const Endpoint& from, std::string_view datagram, double now, std::vector<std::string>& replies);
    // Drops registrations older than the expiry; returns how many went.
    size_t Expire(double now);

    size_t GameCount() const { return games.size(); }
    const std::map<Endpoint, Game>& Games() const { return games; }
    uint64_t Dropped(DropReason reason) const { return dropped[static_cast<size_t>(reason)]; }
    // Drops since the last call, per reason (for the log).
    std::vector<uint64_t> TakeNewDrops();

    // The "s" datagram of one listed game.
    std::string ListEntry(const Endpoint& host, const Game& game) const;

private:
    void Register(const Endpoint& from, const std::vector<std::string>& fields, double now);
    void List(const Endpoint& from, double now, std::vector<std::string>& replies);
    void Drop(DropReason reason);

    Config config;
    std::map<Endpoint, Game> games;
    std::map<uint32_t, size_t> gamesPerAddress;
    ReplyBudget budget;
    uint64_t dropped[static_cast<size_t>(DropReason::Count)] = {};
    uint64_t reported[static_cast<size_t>(DropReason::Count)] = {};
};

}  // namespace master
