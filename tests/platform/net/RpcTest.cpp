/*
 * Runs remote calls between a host and several clients and checks who executes them, with which
 * sender and in what order. Peer 0 is the host and the clients count from 1; RunOn executes a
 * block as one peer, and WaitUntil asks its condition for each peer. Each test first waits until
 * all player bodies have arrived, since FindTestPlayer is dereferenced without a check. Results
 * are read from what NetTestPlayer records on each peer.
 */
#include <gtest/gtest.h>

#include "NetTestPlayer.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkObject.h"
#include "support/PeerGroup.h"

namespace {

TEST(NetRpcTest, ServerRpcCarriesArgumentsAndSenderAndRunsAtOnceOnTheHost) {
    PeerGroup g(2, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(2); }));
    NetTestHit hit{{1, 2, 3}, 0.5f, true};
    // Client 2 calls on the host's body (no ownership needed); the host calls on its own.
    g.RunOn(2, [&] { FindTestPlayer(0)->Hit_ServerRpc(7, hit); });
    g.RunOn(0, [&] {
        FindTestPlayer(0)->Hit_ServerRpc(3, hit);
        EXPECT_EQ(FindTestPlayer(0)->hits.size() >= 1, true) << "the host's own call runs inside the call";
    });
    // Only the host has something to wait for, so the condition lets the other peers pass at once.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || FindTestPlayer(0)->hits.size() == 2; }));
    g.RunOn(0, [&] {
        auto& hits = FindTestPlayer(0)->hits;
        // Nothing orders client 2's call against the host's own, so both orders are accepted. The
        // two calls carry the same hit, which keeps the lastHit check independent of that order.
        EXPECT_TRUE((hits[0] == std::pair<uint64_t, int>{0, 3} && hits[1] == std::pair<uint64_t, int>{2, 7}) ||
                    (hits[1] == std::pair<uint64_t, int>{0, 3} && hits[0] == std::pair<uint64_t, int>{2, 7}));
        EXPECT_EQ(FindTestPlayer(0)->lastHit, hit);
    });
    g.RunOn(2, [&] { EXPECT_TRUE(FindTestPlayer(0)->hits.empty()) << "server RPCs never run on clients"; });
}

TEST(NetRpcTest, OwnerOnlyServerRpcFromANonOwnerIsDroppedWithTheWarning) {
    PeerGroup g(2, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(2); }));
    // Through the API: refused where it is called.
    g.RunOn(1, [&] {
        FindTestPlayer(2)->OnShoot_ServerRpc();
        EXPECT_TRUE(g.Log(1).Contains("Only the owner can invoke a ServerRpc that requires ownership!", LogLevel::Warning));
    });
    // Forged on the wire (a client that skips its own check): refused by the host.
    g.RunOn(1, [&] {
        NetTestPlayer* body = FindTestPlayer(2);
        ByteWriter w;
        // Message type, object id, behaviour index and the hash of the method name, written by
        // hand because the call above stops on the client before the host can judge it. This
        // method takes no arguments, so nothing follows the hash.
        w.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
        w.WriteVarU64(body->NetworkObjectId());
        w.WriteVarU64(body->BehaviourIndex());
        w.WriteU16(NetworkBehaviour::RpcHash("OnShoot_ServerRpc"));
        g.Manager(1).SendRaw(0, w.Data());
        FindTestPlayer(1)->OnShoot_ServerRpc();  // its own body: allowed, and it arrives after the forged call
    });
    // Once the shot on body 1 has counted, the forged call has been handled as well. The zero
    // below therefore means refused, not merely late.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || FindTestPlayer(1)->shots == 1; }));
    g.RunOn(0, [&] {
        EXPECT_EQ(FindTestPlayer(2)->shots, 0);
        EXPECT_TRUE(g.Log(0).Contains("Only the owner can invoke a ServerRpc that requires ownership!", LogLevel::Warning));
    });
}

TEST(NetRpcTest, ClientRpcReachesItsTargetsAndDoesNothingWhenAClientCallsIt) {
    PeerGroup g(3, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(3); }));
    g.RunOn(2, [&] { FindTestPlayer(0)->Ping_ClientRpc(99); });  // not the host: nothing
    g.RunOn(0, [&] {
        NetTestPlayer* b = FindTestPlayer(0);
        b->Ping_ClientRpc(1);                                          // everyone, the host included
        b->Ping_ClientRpc(2, ClientRpcParams{std::vector<uint64_t>{0, 2}});
        b->Ping_ClientRpc(3, ClientRpcParams{std::vector<uint64_t>{3}});
        b->Ping_ClientRpc(4, ClientRpcParams{std::vector<uint64_t>{}});  // nobody
        b->Seq_ClientRpc(0, ClientRpcParams{std::vector<uint64_t>{1, 2, 3}});  // a marker after the others
    });
    // A ping that must not arrive cannot be waited for. The marker was sent last, so a client that
    // has it has already received every ping meant for it.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 0 || FindTestPlayer(0)->clientSeq.size() == 1; }));
    // One row per peer, host first. Ping 2 went to peers 0 and 2 and ping 3 to peer 3 alone; 4 and
    // 99 must appear nowhere.
    const std::vector<std::vector<int>> expected{{1, 2}, {1}, {1, 2}, {1, 3}};
    for (int p = 0; p <= 3; ++p)
        g.RunOn(p, [&] { EXPECT_EQ(FindTestPlayer(0)->pings, expected[p]) << "peer " << p; });
}

TEST(NetRpcTest, ThreePeersExchangeAThousandReliableRpcsInOrder) {
    constexpr uint32_t kCount = 1000;
    PeerGroup g(2, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(2); }));
    // Both clients stream server RPCs while the host streams client RPCs, all at once.
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] {
            NetTestPlayer* body = FindTestPlayer(0);
            for (uint32_t i = 0; i < kCount; ++i) {
                if (p == 0) body->Seq_ClientRpc(i);
                else body->Seq_ServerRpc(i);
            }
        });
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        NetTestPlayer* body = FindTestPlayer(0);
        return p == 0 ? body->serverSeq.size() == 2 * kCount : body->clientSeq.size() == kCount;
    }, 30));
    g.RunOn(0, [&] {
        // The next number expected from each sender, indexed by client id. The two streams may
        // interleave freely, but each must count 0, 1, 2 and so on without gap or repeat.
        uint32_t next[3] = {0, 0, 0};
        for (auto [sender, n] : FindTestPlayer(0)->serverSeq) {
            // Also guards the index into next: a failed ASSERT leaves the lambda before the array
            // is touched.
            ASSERT_TRUE(sender == 1 || sender == 2);
            ASSERT_EQ(n, next[sender]++) << "from client " << sender;
        }
    });
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] {
            auto& seq = FindTestPlayer(0)->clientSeq;
            for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(seq[i], i) << "peer " << p;
        });
}

}  // namespace
