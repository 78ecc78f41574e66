/*
 * Carries transport messages over a single ENet host, which StartServer or StartClient creates and
 * Close destroys. Connections are known by ids counted up from 1; each id is kept in the peer map
 * and in the ENet peer's data pointer, so an event leads back to its id. Send only queues packets,
 * Flush hands them to ENet and puts them on the wire, and Poll turns ENet events into transport
 * events. Close ends every connection, and id 0 stands for no connection or, in the queue helpers,
 * for all of them.
 */
#include "platform/net/enet/EnetTransport.h"

#include <enet/enet.h>

#include <mutex>

#include "platform/core/Log.h"

namespace {
bool InitialiseEnet() {
    // enet_initialize is process-wide; peers on several threads share it and it is never torn down.
    static std::once_flag once;
    // Keeps the result of the single attempt: after a failure, later calls return false without
    // trying again.
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}
// Must cover every TransportChannel value, because the enum value is used directly as the ENet
// channel number.
constexpr size_t kChannels = 2;
}  // namespace

EnetTransport::EnetTransport() = default;
EnetTransport::~EnetTransport() { Close(0); }

bool EnetTransport::CreateHost(const TransportSettings& s, bool server) {
    if (!InitialiseEnet()) {
        Log::Error("ENet could not be initialised");
        return false;
    }
    // Starting again ends the previous session first, with code 0, so one object never holds two
    // hosts.
    if (host) Close(0);
    // Expected in this build (the lobby asks for the relay, none exists): said, not warned.
    if (s.UseRelay) Log::Info("No relay service is available; connecting directly");
    maxMessageBytes = s.MaxMessageBytes;
    silenceTimeoutMs = s.SilenceTimeoutMs;
    // ENet refuses to create a host with more than 4095 peers. A setting of 0 becomes 1, and 5000
    // becomes 4095.
    int maxPeers = s.MaxConnections < 1 ? 1 : (s.MaxConnections > 4095 ? 4095 : s.MaxConnections);
    if (server) {
        ENetAddress address{};
        if (enet_address_set_host_ip(&address, s.ListenAddress.c_str()) != 0) {
            Log::Error("Invalid listen address '" + s.ListenAddress + "'");
            return false;
        }
        address.port = s.Port;
        host = enet_host_create(&address, static_cast<size_t>(maxPeers), kChannels, 0, 0);
    } else if (!s.ClientAddress.empty()) {
        ENetAddress local{};
        if (enet_address_set_host_ip(&local, s.ClientAddress.c_str()) != 0) {
            Log::Error("Invalid client address '" + s.ClientAddress + "'");
            return false;
        }
        local.port = 0;
        host = enet_host_create(&local, 1, kChannels, 0, 0);
    } else {
        host = enet_host_create(nullptr, 1, kChannels, 0, 0);
    }
    if (!host) {
        Log::Error(server ? "Could not listen on port " + std::to_string(s.Port) : "Could not create a network client");
        return false;
    }
    // Applies to incoming packets the size limit that Send applies to outgoing ones.
    host->maximumPacketSize = maxMessageBytes;
    ENetAddress bound{};
    // Asks the socket for the port really bound, which matters when port 0 let the system choose
    // one. The configured port is the fallback.
    localPort = enet_socket_get_address(host->socket, &bound) == 0 ? bound.port : s.Port;
    return true;
}

bool EnetTransport::StartServer(const TransportSettings& settings) { return CreateHost(settings, true); }

bool EnetTransport::StartClient(const TransportSettings& settings) {
    if (!CreateHost(settings, false)) return false;
    ENetAddress address{};
    if (settings.ConnectAddress.find(':') != std::string::npos) {
        // This ENet speaks IPv4 only; saying so beats a failed lookup of a literal address.
        Log::Error("Cannot join '" + settings.ConnectAddress + "': IPv6 addresses are not supported, use an IPv4 "
                   "address or a host name");
        Close(0);
        return false;
    }
    if (enet_address_set_host(&address, settings.ConnectAddress.c_str()) != 0) {
        Log::Error("Cannot resolve the address '" + settings.ConnectAddress + "'");
        Close(0);
        return false;
    }
    address.port = settings.Port;
    ENetPeer* peer = enet_host_connect(host, &address, kChannels, settings.ConnectData);
    if (!peer) {
        Log::Error("No free connection to reach " + settings.ConnectAddress);
        Close(0);
        return false;
    }
    // The first 0 keeps ENet's default retry limit. With the default setting of 5000 ms, an
    // unanswered attempt is given up between 5 and 10 seconds.
    enet_peer_timeout(peer, 0, settings.ConnectTimeoutMs, settings.ConnectTimeoutMs * 2);
    uint32_t id = nextConnection++;
    // The id is stored before the first Poll, so the connect event finds it non-zero and does not
    // mistake this peer for an incoming one.
    peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    peers[id] = peer;
    return true;
}

bool EnetTransport::Send(uint32_t connection, TransportChannel channel, const uint8_t* data, size_t size) {
    // True means queued, not delivered: the connection can still end before the next Flush, and
    // the packet is then destroyed.
    if (!host || !peers.count(connection) || size > maxMessageBytes) return false;
    // Without flags ENet sends unreliable but sequenced: a packet older than one already received
    // on its channel is dropped.
    enet_uint32 flags = channel == TransportChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(data, size, flags);
    if (!packet) return false;
    outgoing.push_back({connection, channel, packet});
    return true;
}

// Packets of other connections are moved to the front in their old order. With the queue 1, 2, 1
// and connection 1, both packets of 1 go to ENet, the packet of 2 moves to index 0 and the queue
// shrinks to one entry.
void EnetTransport::HandOver(uint32_t connection) {
    size_t kept = 0;
    for (Outgoing& o : outgoing) {
        if (connection != 0 && o.connection != connection) {
            outgoing[kept++] = o;
            continue;
        }
        auto it = peers.find(o.connection);
        // ENet owns a packet once enet_peer_send succeeds; on failure it is still ours and has to
        // be destroyed here.
        if (it == peers.end() || enet_peer_send(it->second, static_cast<enet_uint8>(o.channel), o.packet) != 0)
            enet_packet_destroy(o.packet);  // the connection ended meanwhile
    }
    outgoing.resize(kept);
}

// Queued packets belong to this class until they are handed over, so removing an entry must also
// destroy its packet.
void EnetTransport::DiscardOutgoing(uint32_t connection) {
    std::erase_if(outgoing, [connection](const Outgoing& o) {
        if (connection != 0 && o.connection != connection) return false;
        enet_packet_destroy(o.packet);
        return true;
    });
}

bool EnetTransport::Poll(TransportEvent& out) {
    if (!host) return false;
    ENetEvent event;
    // Each call delivers at most one event to the caller. Events that mean nothing to it are
    // consumed here and the loop goes on.
    while (enet_host_service(host, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.peer->data));
            if (id == 0) {  // incoming: a new connection on the server
                id = nextConnection++;
                event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
                peers[id] = event.peer;
            }
            // The connect time-out covered the handshake; from now on the other side may be busy loading a map.
            enet_peer_timeout(event.peer, 0, silenceTimeoutMs, silenceTimeoutMs);
            // Clears what an earlier event left in the caller's object, such as its data.
            out = TransportEvent{};
            out.type = TransportEvent::Type::Connected;
            out.connection = id;
            out.code = event.data;
            char ip[64] = {};
            if (enet_address_get_host_ip(&event.peer->address, ip, sizeof ip) == 0) out.address = ip;
            return true;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.peer->data));
            out.type = TransportEvent::Type::Data;
            out.connection = id;
            // The bytes are copied out because the packet is destroyed just below, before the id
            // check, so ignored packets are freed too.
            out.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            out.channel = event.channelID == 0 ? TransportChannel::Reliable : TransportChannel::UnreliableSequenced;
            enet_packet_destroy(event.packet);
            if (id == 0) continue;  // data from a peer we never accepted
            return true;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.peer->data));
            // ENet reuses peer slots; a leftover id would make the next incoming connection in
            // this slot look like the old one.
            event.peer->data = nullptr;
            if (id == 0) continue;
            DiscardOutgoing(id);
            peers.erase(id);
            out = TransportEvent{};
            out.type = TransportEvent::Type::Disconnected;
            out.connection = id;
            out.code = event.data;
            return true;
        }
        default:
            break;
        }
    }
    return false;
}

void EnetTransport::Flush() {
    if (!host) return;
    HandOver(0);
    enet_host_flush(host);
    FoldCounters();
}

void EnetTransport::Disconnect(uint32_t connection, uint32_t code) {
    auto it = peers.find(connection);
    if (it == peers.end()) return;
    // ENet delays the disconnect only for packets it already holds, so the waiting ones must be
    // handed over first. The id stays in the map until Poll reports the disconnect.
    HandOver(connection);
    enet_peer_disconnect_later(it->second, code);
}

void EnetTransport::Drop(uint32_t connection, uint32_t code) {
    auto it = peers.find(connection);
    if (it == peers.end()) return;
    ENetPeer* peer = it->second;
    DiscardOutgoing(connection);
    peers.erase(it);
    // Cleared before the slot is freed for reuse. enet_peer_disconnect_now raises no local event,
    // so the map entry has to be removed here as well.
    peer->data = nullptr;
    enet_peer_disconnect_now(peer, code);
}

void EnetTransport::Shutdown(uint32_t code) { Close(code); }

void EnetTransport::Close(uint32_t code) {
    // Done even without a host, and before the peers go, so no queued packet is leaked or sent.
    DiscardOutgoing(0);
    if (!host) return;
    for (auto& [id, peer] : peers) {
        peer->data = nullptr;
        enet_peer_disconnect_now(peer, code);
    }
    peers.clear();
    enet_host_flush(host);
    // The counters live in the host and must be added up before it is destroyed. The totals and
    // the next id carry over to a later start.
    FoldCounters();
    enet_host_destroy(host);
    host = nullptr;
}

void EnetTransport::FoldCounters() const {
    if (!host) return;
    auto* self = const_cast<EnetTransport*>(this);
    self->totals.bytesSent += host->totalSentData;
    self->totals.datagramsSent += host->totalSentPackets;
    self->totals.bytesReceived += host->totalReceivedData;
    self->totals.datagramsReceived += host->totalReceivedPackets;
    // Zeroing after adding makes every byte count once, however often Flush and Stats call this.
    host->totalSentData = host->totalSentPackets = host->totalReceivedData = host->totalReceivedPackets = 0;
}

TransportStats EnetTransport::Stats() const {
    FoldCounters();
    return totals;
}
