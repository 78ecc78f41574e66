/*
 * Checks how replicated variables and lists travel between a host and its clients, and which
 * change events each peer sees. A test writes on one peer, waits until the others show the value,
 * and then compares the events that NetTestPlayer recorded. Several tests run a few more frames
 * before comparing, so that a surplus event has time to turn up. The last test starts its clients
 * one after the other, because it is about state that existed before a peer joined.
 */
#include <gtest/gtest.h>

#include "NetTestPlayer.h"
#include "platform/net/NetworkObject.h"
#include "support/PeerGroup.h"

namespace {

using Ev = NetworkListEventType;

TEST(NetVariableTest, ServerWrittenValueRaisesChangeEventsOnEveryPeerAndClientsCannotWriteIt) {
    PeerGroup g(2, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(2); }));
    g.RunOn(1, [&] {
        FindTestPlayer(0)->Health.SetValue(5);
        EXPECT_EQ(FindTestPlayer(0)->Health.Value(), 100) << "refused locally";
        EXPECT_TRUE(g.Log(1).Contains("Only the server can write", LogLevel::Warning));
    });
    g.RunOn(0, [&] {
        NetTestPlayer* b = FindTestPlayer(0);
        b->Health.SetValue(80);
        b->Health.SetValue(80);  // equal: no event
        b->Health.SetValue(60);
    });
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindTestPlayer(0)->Health.Value() == 60; }));
    g.Frames(3);
    // Values written in one frame may reach clients as their last value only; events always pair (previous, new).
    g.RunOn(0, [&] {
        EXPECT_EQ(FindTestPlayer(0)->healthChanges, (std::vector<std::pair<int, int>>{{100, 80}, {80, 60}}));
    });
    // A client may see 100 to 80 and 80 to 60, or just 100 to 60. Both begin at 100 and end at 60,
    // so only the ends are checked.
    for (int c = 1; c <= 2; ++c)
        g.RunOn(c, [&] {
            auto& changes = FindTestPlayer(0)->healthChanges;
            ASSERT_FALSE(changes.empty());
            EXPECT_EQ(changes.front().first, 100);
            // The pair is built from its own first value, so this tests the new value alone.
            EXPECT_EQ(changes.back(), (std::pair<int, int>{changes.back().first, 60}));
        });
}

TEST(NetVariableTest, OwnerWrittenValueGoesThroughTheHostToEveryOtherPeer) {
    PeerGroup g(2, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(2); }));
    g.RunOn(0, [&] {
        FindTestPlayer(1)->Weapon.SetValue("Hammer");  // the host does not own client 1's body
        EXPECT_EQ(FindTestPlayer(1)->Weapon.Value(), "");
    });
    g.RunOn(1, [&] { FindTestPlayer(1)->Weapon.SetValue("Rifle"); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindTestPlayer(1)->Weapon.Value() == "Rifle"; }));
    g.Frames(3);
    // Exactly one event on each peer, the writer included. A refused "Hammer" that still raised an
    // event, or the owner's value coming back to it as a second change, would make the list
    // longer.
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] { EXPECT_EQ(FindTestPlayer(1)->weaponChanges, std::vector<std::string>{"Rifle"}) << "peer " << p; });
}

TEST(NetVariableTest, ListEventsOfEveryKindOnHostAndClients) {
    PeerGroup g(2, NetTestTemplates());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(2); }));
    g.RunOn(0, [&] {
        NetworkList<int>& items = FindTestPlayer(0)->Items;
        items.Add(1);
        items.Add(2);
        items.Insert(0, 7);   // 7 1 2
        items.Set(2, 9);      // 7 1 9
        items.RemoveAt(1);    // 7 9
        EXPECT_TRUE(items.Remove(7));  // 9
        EXPECT_FALSE(items.Remove(42));
    });
    g.Frames(2);  // the next batch goes in a later frame
    g.RunOn(0, [&] {
        FindTestPlayer(0)->Items.Clear();
        FindTestPlayer(0)->Items.Add(5);
    });
    // Eight events from nine calls: Remove(42) finds nothing and must raise none. Unlike a plain
    // variable, a list has to deliver each step, even when several fall in one frame.
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindTestPlayer(0)->itemEvents.size() == 8; }));
    struct Expect { Ev type; int index; int value; };
    // Removals report the place and value that were taken out: RemoveAt(1) on 7 1 9 gives index 1
    // and value 1. Clear has no single element and reports -1 and 0.
    const std::vector<Expect> expected{{Ev::Add, 0, 1},    {Ev::Add, 1, 2},    {Ev::Insert, 0, 7}, {Ev::Value, 2, 9},
                                       {Ev::RemoveAt, 1, 1}, {Ev::Remove, 0, 7}, {Ev::Clear, -1, 0}, {Ev::Add, 0, 5}};
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] {
            NetTestPlayer* b = FindTestPlayer(0);
            EXPECT_EQ(b->Items.Items(), std::vector<int>{5}) << "peer " << p;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(b->itemEvents[i].Type, expected[i].type) << "peer " << p << " event " << i;
                EXPECT_EQ(b->itemEvents[i].Index, expected[i].index) << "peer " << p << " event " << i;
                EXPECT_EQ(b->itemEvents[i].Value, expected[i].value) << "peer " << p << " event " << i;
            }
            // Set(2, 9) ran on 7 1 2, so the value it replaced is 2.
            EXPECT_EQ(b->itemEvents[3].PreviousValue, 2) << "peer " << p;
        });
}

TEST(NetVariableTest, LateJoinerGetsCurrentValuesWithTheSpawnAndNoReplayedEvents) {
    // As the game does, approval adds to a replicated list: the newcomer must get that change once, in its spawn.
    PeerGroup g(2, [](int, NetworkManager& nm) {
        AddNetTestTemplates(nm);
        nm.ConnectionApproval = true;
        nm.ConnectionApprovalCallback = [](const ConnectionApprovalRequest& req, ConnectionApprovalResponse& res) {
            // Runs on the host while a client is being let in, before that client has a body.
            // Client 1 adds 101 and client 2 adds 102.
            FindTestPlayer(0)->Items.Add(100 + static_cast<int>(req.ClientNetworkId));
            res.Approved = res.CreatePlayerObject = true;
        };
    });
    ASSERT_TRUE(g.StartHost());
    g.StartClient(1);
    // Peer 2 has not started yet and would never meet the condition, so it is left out.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || FindTestPlayer(1) != nullptr; }));
    g.RunOn(1, [&] { FindTestPlayer(1)->Weapon.SetValue("Shotgun"); });
    // The host must hold the weapon before client 2 joins, or the test would not show that a
    // newcomer gets it from the current state.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || FindTestPlayer(1)->Weapon.Value() == "Shotgun"; }));
    g.RunOn(0, [&] {
        NetTestPlayer* b = FindTestPlayer(0);
        b->Health.SetValue(42);
        b->Items.Add(3);
    });
    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int) { return AllTestPlayersArrived(2); }));
    // Were the 102 sent once in the spawn and again as a change, the repeat would arrive in these
    // frames and show as an event or a second 102.
    g.Frames(3);
    // In order of writing: client 1's approval, the host's own Add(3), then client 2's approval.
    const std::vector<int> items{101, 3, 102};
    g.RunOn(2, [&] {
        NetTestPlayer* host = FindTestPlayer(0);
        EXPECT_EQ(host->Health.Value(), 42);
        EXPECT_EQ(host->healthAtSpawn, 42) << "state is in place before OnNetworkSpawn";
        EXPECT_EQ(host->Items.Items(), items);
        EXPECT_TRUE(host->itemEvents.empty());
        EXPECT_TRUE(host->healthChanges.empty());
        EXPECT_EQ(FindTestPlayer(1)->Weapon.Value(), "Shotgun");
        EXPECT_EQ(host->spawnCalls, 1);
    });
    // Peers that were already in the game get 102 as an ordinary change and must end with the same
    // list as the newcomer.
    for (int p = 0; p <= 1; ++p)
        g.RunOn(p, [&] { EXPECT_EQ(FindTestPlayer(0)->Items.Items(), items) << "peer " << p; });
}

}  // namespace
