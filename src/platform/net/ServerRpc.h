// A server RPC as a member of a NetworkBehaviour: `SendDamageToServer_ServerRpc(hit);` runs the handler on the host.
#pragma once

#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "platform/net/NetCodec.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/RpcDispatch.h"

// Binds a handler of a behaviour to a name hash and serves both ends of the call. The constructor
// registers the receiving side, and calling the object takes the sending side or runs the handler
// directly on the server.
template <class... Args>
class ServerRpc {
public:
    // handler: void (T::*)(Args...) or void (T::*)(Args..., const ServerRpcParams&); arguments may be taken by const&.
    template <class T, class M>
    ServerRpc(T* owner, std::string_view name, M T::*handler, RequireOwnership ownership = RequireOwnership::Yes)
        : behaviour(owner), hash(NetworkBehaviour::RpcHash(name)), ownership(ownership) {
        // The handler's signature picks the branch at compile time: the sender parameters are
        // passed only if it can take them after the arguments.
        call = [owner, handler](const Args&... args, const ServerRpcParams& params) {
            if constexpr (std::is_invocable_v<M T::*, T*, const Args&..., const ServerRpcParams&>)
                std::invoke(handler, owner, args..., params);
            else
                std::invoke(handler, owner, args...);
        };
        // The registered function holds its own copy of the call, so it does not refer back to
        // this RPC object.
        auto local = call;
        owner->RegisterRpc({hash, std::string(name), true, ownership, [local](ByteReader& r, uint64_t sender) {
                                std::tuple<std::decay_t<Args>...> values;
                                // Values are read in declaration order and the first failed read
                                // stops the rest. With no arguments the fold is simply true.
                                bool ok = std::apply([&r](auto&... v) { return (NetCodec<std::decay_t<decltype(v)>>::Read(r, v) && ... && true); }, values);
                                // Leftover bytes are refused like missing ones, so the handler
                                // never runs on a message of another shape.
                                if (!ok || !r.AtEnd()) return false;
                                std::apply([&](const auto&... v) { local(v..., ServerRpcParams{sender}); }, values);
                                return true;
                            }});
    }
    // A copy would still point at the first owner and run its handler.
    ServerRpc(const ServerRpc&) = delete;
    ServerRpc& operator=(const ServerRpc&) = delete;

    void operator()(const Args&... args) const {
        RpcDispatch::Target t = RpcDispatch::BeginServerRpc(*behaviour, ownership == RequireOwnership::Yes);
        if (t == RpcDispatch::Target::None) return;
        if (t == RpcDispatch::Target::Local) {
            call(args..., ServerRpcParams{RpcDispatch::LocalClientId()});
            return;
        }
        // The arguments are written in declaration order, the same order in which the registered
        // reader takes them.
        ByteWriter w;
        RpcDispatch::WriteHeader(w, true, *behaviour, hash);
        (NetCodec<std::decay_t<Args>>::Write(w, args), ...);
        RpcDispatch::SendToServer(w);
    }

private:
    NetworkBehaviour* behaviour;
    uint16_t hash;
    RequireOwnership ownership;
    std::function<void(const Args&..., const ServerRpcParams&)> call;
};
