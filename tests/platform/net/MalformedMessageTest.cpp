/*
 * Sends hand-built byte strings between a live host and client and checks that the receiver drops
 * and logs each one and carries on, while a sender that keeps it up loses its connection. Many
 * cases start from a valid RPC header and then cut, extend or patch the bytes, so that little else
 * could be the reason for the drop. In the tests that count drops, a genuine RPC follows the bad
 * messages; its arrival shows that the receiver has worked through them. Lambdas given to
 * PeerGroup run as one peer, so FindTestPlayer(0) means that peer's copy of the host's body.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "NetTestPlayer.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkObject.h"
#include "support/PeerGroup.h"

namespace {

// Header of an RPC on `body` (object id, behaviour index, name hash).
ByteWriter Rpc(NetMessage kind, const NetTestPlayer& body, const std::string& name) {
    // The header ends with the name hash. Callers append the arguments themselves, and a header
    // sent as it stands is a call without arguments.
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(kind));
    w.WriteVarU64(body.NetworkObjectId());
    w.WriteVarU64(body.BehaviourIndex());
    w.WriteU16(NetworkBehaviour::RpcHash(name));
    return w;
}

std::vector<uint8_t> Truncated(ByteWriter w, size_t drop) {
    // `drop` must not exceed the size, because the unsigned subtraction would wrap to a huge
    // length. The writer came by value, so the caller can go on using its own.
    auto v = w.Data();
    v.resize(v.size() - drop);
    return v;
}

// Messages a client might send that the host must drop, each with a logged warning and no effect.
std::vector<std::pair<const char*, std::vector<uint8_t>>> BadClientMessages(const NetTestPlayer& host) {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> out;
    out.push_back({"empty", {}});
    out.push_back({"unknown kind", {0xEE, 1, 2}});
    out.push_back({"server-only kind", {static_cast<uint8_t>(NetMessage::Spawn), 1}});
    out.push_back({"second connection request", {static_cast<uint8_t>(NetMessage::ConnectionRequest), 0}});
    {
        // A well-formed call to start from: the amount, then point, radius and flag in the order
        // NetTestHit serialises them. The bool has to stay last, since cases below cut off or
        // patch the final byte.
        ByteWriter w = Rpc(NetMessage::ServerRpc, host, "Hit_ServerRpc");
        w.WriteI32(5);
        w.WriteVector3({1, 2, 3});
        w.WriteFloat(1);
        w.WriteBool(true);
        out.push_back({"arguments cut short", Truncated(w, 1)});
        // Keeps three bytes. A header takes at least five (kind, id, index and a two-byte hash),
        // so the cut always falls inside it.
        out.push_back({"header cut short", Truncated(w, w.Size() - 3)});
        ByteWriter trailing = w;
        trailing.WriteU8(0);
        out.push_back({"trailing byte", trailing.Data()});
        ByteWriter badBool = w;
        badBool.Data().back() = 2;
        out.push_back({"bool that is neither 0 nor 1", badBool.Data()});
    }
    {
        // Length and layout are right in both of these messages, so only a look at the float
        // values can refuse them.
        ByteWriter w = Rpc(NetMessage::ServerRpc, host, "Hit_ServerRpc");
        w.WriteI32(5);
        w.WriteVector3({std::numeric_limits<float>::quiet_NaN(), 0, 0});
        w.WriteFloat(1);
        w.WriteBool(false);
        out.push_back({"NaN coordinate", w.Data()});
        ByteWriter inf = Rpc(NetMessage::ServerRpc, host, "Hit_ServerRpc");
        inf.WriteI32(5);
        inf.WriteVector3({0, 0, 0});
        inf.WriteFloat(std::numeric_limits<float>::infinity());
        inf.WriteBool(false);
        out.push_back({"infinite radius", inf.Data()});
    }
    {
        ByteWriter w = Rpc(NetMessage::ServerRpc, host, "Say_ServerRpc");
        w.WriteString(std::string(ByteReader::kMaxStringBytes + 1, 'a'));
        out.push_back({"oversize string", w.Data()});
        ByteWriter lying = Rpc(NetMessage::ServerRpc, host, "Say_ServerRpc");
        // A string travels as its length followed by its bytes. This one claims 1000 and carries
        // one.
        lying.WriteVarU64(1000);
        lying.WriteU8('a');
        out.push_back({"string longer than the message", lying.Data()});
        ByteWriter utf = Rpc(NetMessage::ServerRpc, host, "Say_ServerRpc");
        // C0 AF fits the two-byte pattern but is an overlong form of the slash (2F), which UTF-8
        // forbids.
        utf.WriteString("\xC0\xAF");
        out.push_back({"invalid UTF-8", utf.Data()});
        ByteWriter varint = Rpc(NetMessage::ServerRpc, host, "Say_ServerRpc");
        // 0xFF has the continuation bit set. At seven bits a byte, ten bytes are enough for 64
        // bits, so eleven such bytes cannot be a valid number.
        for (int i = 0; i < 11; ++i) varint.WriteU8(0xFF);
        out.push_back({"endless varint", varint.Data()});
    }
    {
        ByteWriter w;
        w.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
        w.WriteVarU64(9999);
        w.WriteVarU64(0);
        w.WriteU16(NetworkBehaviour::RpcHash("Hit_ServerRpc"));
        out.push_back({"unknown object", w.Data()});
        ByteWriter b;
        b.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
        b.WriteVarU64(host.NetworkObjectId());
        // The object id is real this time, so the lookup gets one step further than in the case
        // before and fails on the behaviour index.
        b.WriteVarU64(7);
        b.WriteU16(NetworkBehaviour::RpcHash("Hit_ServerRpc"));
        out.push_back({"unknown behaviour", b.Data()});
        out.push_back({"unknown RPC", Rpc(NetMessage::ServerRpc, host, "Nope_ServerRpc").Data()});
        // The hash belongs to a real RPC of this behaviour, but one that runs on clients; a known
        // name alone must not be enough.
        out.push_back({"client RPC sent to the server", Rpc(NetMessage::ServerRpc, host, "Ping_ClientRpc").Data()});
    }
    {
        ByteWriter w;  // the host's health is the server's to write
        w.WriteU8(static_cast<uint8_t>(NetMessage::VariableDelta));
        w.WriteVarU64(host.NetworkObjectId());
        w.WriteVarU64(host.BehaviourIndex());
        w.WriteVarU64(0);
        w.WriteI32(1);
        out.push_back({"variable without permission", w.Data()});
        ByteWriter idx = w;
        // The int32 takes the last four bytes, so Size() - 5 is the variable index. It changes
        // from 0 to 40, still a single byte, while NetTestPlayer has three replicated members.
        idx.Data()[idx.Size() - 5] = 40;
        out.push_back({"unknown variable", idx.Data()});
    }
    return out;
}

TEST(NetMalformedMessageTest, HostDropsEveryBadClientMessageAndKeepsServingTheClient) {
    PeerGroup g(1, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return FindTestPlayer(0) && FindTestPlayer(1); }));
    size_t cases = 0;
    g.RunOn(1, [&] {
        auto bad = BadClientMessages(*FindTestPlayer(0));
        cases = bad.size();
        for (auto& [name, bytes] : bad) g.Manager(1).SendRaw(0, bytes);
        FindTestPlayer(0)->Say_ServerRpc("still here");
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || !FindTestPlayer(0)->said.empty(); }));
    g.RunOn(0, [&] {
        NetTestPlayer* host = FindTestPlayer(0);
        // A single entry also proves that none of the bad Say_ServerRpc calls reached the handler,
        // as the empty `hits` does for Hit_ServerRpc.
        EXPECT_EQ(host->said, std::vector<std::string>{"still here"});
        EXPECT_TRUE(host->hits.empty());
        EXPECT_EQ(host->Health.Value(), 100);
        // One log line for each case, twenty as the list stands. Added cases must keep the total
        // below the strike limit, or the host would disconnect the client this test expects to
        // keep.
        EXPECT_EQ(g.Log(0).Count("Dropped a message from client 1"), cases);
        EXPECT_EQ(g.Manager(0).ConnectedClientsIds(), (std::vector<uint64_t>{0, 1})) << "below the strike limit";
    });
}

TEST(NetMalformedMessageTest, ClientThatKeepsSendingBadMessagesIsDisconnected) {
    PeerGroup g(1, NetTestTemplates());
    // A lambda does not capture a thread_local; it uses the copy of the thread it runs on. The
    // flag is therefore reset and set on the client's thread, and the wait below reads that same
    // copy there.
    thread_local bool dropped = false;
    ASSERT_TRUE(g.Start());
    g.RunOn(1, [&] {
        dropped = false;
        g.Manager(1).OnClientDisconnectCallback.Add([](uint64_t) { dropped = true; });
        for (int i = 0; i < NetworkManager::kMaxStrikes + 5; ++i) g.Manager(1).SendRaw(0, {0xEE});
    });
    // The host's own id is in the list too, so a size of 1 means that the client is gone.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 0 ? g.Manager(0).ConnectedClientsIds().size() == 1 : dropped; }));
    g.RunOn(0, [&] { EXPECT_TRUE(g.Log(0).Contains("too many bad messages", LogLevel::Warning)); });
}

TEST(NetMalformedMessageTest, ClientDropsBadServerMessagesWithoutCrashing) {
    PeerGroup g(1, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return FindTestPlayer(0) && FindTestPlayer(1); }));
    g.RunOn(0, [&] {
        NetTestPlayer* host = FindTestPlayer(0);
        std::vector<std::vector<uint8_t>> bad;
        bad.push_back({static_cast<uint8_t>(NetMessage::Spawn)});
        {
            ByteWriter w;  // a template nobody has
            w.WriteU8(static_cast<uint8_t>(NetMessage::Spawn));
            w.WriteVarU64(500);
            w.WriteVarU64(0);
            w.WriteU8(0);
            w.WriteString("../../etc/passwd");
            w.WriteVector3({});
            w.WriteQuaternion(Quaternion::identity);
            w.WriteVarU64(0);
            bad.push_back(w.Data());
            ByteWriter dup = w;  // an id already spawned, with a real template but a wrong state layout
            dup.Data()[1] = static_cast<uint8_t>(host->NetworkObjectId());
            bad.push_back(dup.Data());
            ByteWriter huge;
            huge.WriteU8(static_cast<uint8_t>(NetMessage::Spawn));
            huge.WriteVarU64(501);
            huge.WriteVarU64(0);
            huge.WriteU8(0);
            // A registered template name, so unlike the first spawn this one cannot be refused for
            // its template.
            huge.WriteString("Test/Player");
            huge.WriteVector3({});
            huge.WriteQuaternion(Quaternion::identity);
            huge.WriteVarU64(1);
            huge.WriteVarU64(3);
            huge.WriteVarU64(1u << 30);  // a variable blob claiming a gigabyte
            bad.push_back(huge.Data());
        }
        {
            ByteWriter w;
            w.WriteU8(static_cast<uint8_t>(NetMessage::Despawn));
            w.WriteVarU64(777);
            w.WriteBool(true);
            bad.push_back(w.Data());
        }
        {
            ByteWriter w;  // a list change that removes past the end
            w.WriteU8(static_cast<uint8_t>(NetMessage::VariableDelta));
            w.WriteVarU64(host->NetworkObjectId());
            w.WriteVarU64(host->BehaviourIndex());
            // Variable 2 is Items, with one change that removes index 3. Nothing in this test
            // fills the list, so no index would be valid.
            w.WriteVarU64(2);
            w.WriteVarU64(1);
            w.WriteU8(static_cast<uint8_t>(NetworkListEventType::RemoveAt));
            w.WriteVarU64(3);
            bad.push_back(w.Data());
        }
        // Nothing is cut from the header, but Ping_ClientRpc takes an int and none follows.
        bad.push_back(Truncated(Rpc(NetMessage::ClientRpc, *host, "Ping_ClientRpc"), 0));
        bad.push_back({static_cast<uint8_t>(NetMessage::SceneLoad), 0, 0});
        for (auto& b : bad) g.Manager(0).SendRaw(1, b);
        host->Ping_ClientRpc(8);
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 0 || !FindTestPlayer(0)->pings.empty(); }));
    g.RunOn(1, [&] {
        EXPECT_EQ(FindTestPlayer(0)->pings, std::vector<int>{8});
        EXPECT_TRUE(FindTestPlayer(0)->itemEvents.empty());
        // One for each entry of `bad`: four spawns, the despawn, the list change, the RPC without
        // its argument and the scene load.
        EXPECT_EQ(g.Log(1).Count("Dropped a message from the server"), 8u);
        EXPECT_TRUE(g.Manager(1).IsConnectedClient());
        EXPECT_EQ(g.Manager(1).SpawnedObjects().size(), 2u);
        EXPECT_EQ(g.Env(1).engine().FindObjectsOfType<NetTestPlayer>(true).size(), 2u) << "failed spawns leave nothing behind";
    });
}

}  // namespace
