// A client RPC as a member of a NetworkBehaviour: the host calls `OnShoot_ClientRpc();` or passes target client ids.
#pragma once

#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "platform/net/NetCodec.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/RpcDispatch.h"

template <class... Args>
class ClientRpc {
public:
    // handler: void (T::*)(Args...); arguments may be taken by const&.
    template <class T, class M>
    ClientRpc(T* owner, std::string_view name, M T::*handler)
        : behaviour(owner), hash(NetworkBehaviour::RpcHash(name)) {
        call = [owner, handler](const Args&... args) { std::invoke(handler, owner, args...); };
        auto local = call;
        owner->RegisterRpc({hash, std::string(name), false, RequireOwnership::No, [local](ByteReader& r, uint64_t) {
                                std::tuple<std::decay_t<Args>...> values;
                                bool ok = std::apply([&r](auto&... v) { return (NetCodec<std::decay_t<decltype(v)>>::Read(r, v) && ... && true); }, values);
                                if (!ok || !r.AtEnd()) return false;
                                std::apply([&](const auto&... v) { local(v...); }, values);
                                return true;
                            }});
    }
    ClientRpc(const ClientRpc&) = delete;
    ClientRpc& operator=(const ClientRpc&) = delete;

    // Does nothing on a peer that is not the server.
    void operator()(const Args&... args) const { Send(ClientRpcParams{}, args...); }
    void operator()(const Args&... args, const ClientRpcParams& params) const { Send(params, args...); }

private:
    NetworkBehaviour* behaviour;
    uint16_t hash;
    std::function<void(const Args&...)> call;

    void Send(const ClientRpcParams& params, const Args&... args) const {
        if (!RpcDispatch::CanSendClientRpc(*behaviour)) return;
        ByteWriter w;
        RpcDispatch::WriteHeader(w, false, *behaviour, hash);
        (NetCodec<std::decay_t<Args>>::Write(w, args), ...);
        // Remote targets first, then the host's own copy, so a handler that calls again keeps the order.
        if (RpcDispatch::SendToClients(w, params)) call(args...);
    }
};
