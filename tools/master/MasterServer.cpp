/*
 * Applies the master server's rules to one datagram at a time, with time passed in and replies
 * appended for the caller to send. Handle rejects oversized or non-UTF-8 input, then dispatches on
 * the text to a version answer, a listing, a removal or a registration. Registrations live in a
 * map keyed by sender address and port, and a second map counts them per address, so each insert
 * or erase has to adjust both. Rejected datagrams end in a per-reason counter, which TakeNewDrops
 * reports as differences.
 */
#include "MasterServer.h"

#include <charconv>

#include "platform/core/Utf.h"

namespace master {

namespace {

// Bytes are read as unsigned so that UTF-8 lead and continuation bytes, 0x80 and up, don't compare
// as negative and count as controls.
bool HasControlCharacters(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Limits are inclusive and count UTF-16 units, so a character outside the basic plane uses two.
bool LengthWithin(std::string_view text, size_t min, size_t max) {
    size_t n = Utf::Utf16Length(text);
    return n >= min && n <= max;
}

// Five characters reach at most 99999, which cannot overflow. The end-pointer check rejects
// trailing text: "12x" parses 12 but stops early and fails.
bool ParseNumber(std::string_view text, unsigned& out, unsigned max) {
    if (text.empty() || text.size() > 5) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && out <= max;
}

}  // namespace

std::string AddressText(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

const char* DropReasonText(DropReason reason) {
    switch (reason) {
        case DropReason::Oversized: return "oversized";
        case DropReason::NotUtf8: return "not UTF-8";
        case DropReason::Malformed: return "malformed";
        case DropReason::Unknown: return "unknown packet";
        case DropReason::AddressFull: return "too many games from one address";
        case DropReason::ServerFull: return "game table full";
        case DropReason::ReplyBudget: return "reply budget of the address spent";
        case DropReason::Count: break;
    }
    return "?";
}

// budget reads the member config, not the moved-from parameter; this relies on config being
// declared before budget.
MasterServer::MasterServer(Config c) : config(std::move(c)), budget(config.repliesPerSecond, config.replyBurst) {}

void MasterServer::Drop(DropReason reason) { ++dropped[static_cast<size_t>(reason)]; }

// Totals keep growing; only the snapshot moves. With 8 dropped and 5 already reported, this
// returns 3.
std::vector<uint64_t> MasterServer::TakeNewDrops() {
    std::vector<uint64_t> out(static_cast<size_t>(DropReason::Count));
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = dropped[i] - reported[i];
        reported[i] = dropped[i];
    }
    return out;
}

void MasterServer::Handle(const Endpoint& from, std::string_view datagram, double now,
                          std::vector<std::string>& replies) {
    if (datagram.size() > config.maxDatagramBytes) return Drop(DropReason::Oversized);
    if (!Utf::IsValidUtf8(datagram)) return Drop(DropReason::NotUtf8);
    if (datagram == "vers") {
        if (budget.Take(from.address, 1, now) == 1) replies.push_back("v@" + config.version);
        else Drop(DropReason::ReplyBudget);
        return;
    }
    if (datagram == "GetEu") return List(from, now, replies);
    if (datagram == "Remove") {
        auto it = games.find(from);
        if (it != games.end()) {
            games.erase(it);
            // Dropping the entry at zero keeps the count map from retaining addresses that host
            // nothing.
            if (--gamesPerAddress[from.address] == 0) gamesPerAddress.erase(from.address);
        }
        return;
    }
    // The password is the host's business: it is read past and forgotten, never kept, logged or listed.
    if (datagram.starts_with("pw@")) return;
    if (datagram.starts_with("Add@")) {
        std::vector<std::string> fields = Utf::Split(datagram, '@');
        return Register(from, fields, now);
    }
    Drop(DropReason::Unknown);
}

void MasterServer::Register(const Endpoint& from, const std::vector<std::string>& f, double now) {
    // "Add", name, owner, map, players, locked, mode, and optionally the port the game listens on.
    if (f.size() != 7 && f.size() != 8) return Drop(DropReason::Malformed);
    for (size_t i = 1; i < f.size(); ++i)
        if (HasControlCharacters(f[i])) return Drop(DropReason::Malformed);
    // The configured port stands unless an eighth field overwrites it.
    unsigned players = 0, port = config.gamePort;
    bool ok = LengthWithin(f[1], 4, 30) && LengthWithin(f[2], 1, 32) && LengthWithin(f[3], 1, 64) &&
              ParseNumber(f[4], players, 64) && (f[5] == "0" || f[5] == "1") && LengthWithin(f[6], 1, 32);
    if (ok && f.size() == 8) ok = ParseNumber(f[7], port, 65535) && port != 0;
    if (!ok) return Drop(DropReason::Malformed);

    // Both caps apply only to new endpoints, so a known host can still refresh when the table is
    // full.
    auto it = games.find(from);
    if (it == games.end()) {
        if (gamesPerAddress[from.address] >= config.maxGamesPerAddress) return Drop(DropReason::AddressFull);
        if (games.size() >= config.maxGames) return Drop(DropReason::ServerFull);
        it = games.emplace(from, Game{}).first;
        ++gamesPerAddress[from.address];
    }
    Game& g = it->second;
    g.name = f[1];
    g.owner = f[2];
    g.map = f[3];
    g.players = f[4];
    g.locked = f[5];
    g.mode = f[6];
    g.port = static_cast<uint16_t>(port);
    g.refreshedAt = now;
}

std::string MasterServer::ListEntry(const Endpoint& host, const Game& g) const {
    return "s@" + g.name + "@" + g.owner + "@" + AddressText(host.address) + "@" + g.map + "@" + g.players + "@" +
           g.locked + "@" + std::to_string(g.port) + "@" + g.mode;
}

void MasterServer::List(const Endpoint& from, double now, std::vector<std::string>& replies) {
    Expire(now);
    // Expiry has run first, so stale games cost no tokens. With ten games and four tokens, the
    // first four in address and port order are sent and one drop is counted for the whole request.
    size_t granted = budget.Take(from.address, games.size(), now);
    if (granted < games.size()) Drop(DropReason::ReplyBudget);
    for (auto it = games.begin(); it != games.end() && granted > 0; ++it, --granted)
        replies.push_back(ListEntry(it->first, it->second));
}

size_t MasterServer::Expire(double now) {
    size_t before = games.size();
    for (auto it = games.begin(); it != games.end();) {
        // A game whose age equals the expiry is removed.
        if (now - it->second.refreshedAt < config.expirySeconds) {
            ++it;
            continue;
        }
        // The count must be lowered before the erase, which invalidates the iterator holding the
        // address.
        if (--gamesPerAddress[it->first.address] == 0) gamesPerAddress.erase(it->first.address);
        it = games.erase(it);
    }
    return before - games.size();
}

}  // namespace master
