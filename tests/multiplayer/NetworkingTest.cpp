/*
 * Runs a host and one or two clients in a PeerGroup and checks the player list, kicks and shutdown
 * as the different peers see them. Peer 0 is the host. Code inside RunOn or Get sees the statics
 * of the chosen peer, so Roster and HasBody answer for that peer. Changes need frames to travel,
 * which is why the tests poll with WaitUntil before they compare. In each test the host spawns the
 * network game before a client starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetGameContent.h"
#include "frontend/MainMenu.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerBrowser.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "support/PeerGroup.h"

namespace {

// Copies the current peer's list in its own order. Without a Networking object the result is
// empty, so it can be polled before the object arrives and after it is gone.
std::vector<std::pair<std::string, uint64_t>> Roster() {
    std::vector<std::pair<std::string, uint64_t>> out;
    if (Networking::instance)
        for (const PlayerData& p : Networking::instance->Players) out.push_back({p.Name, p.Id});
    return out;
}

bool HasBody(uint64_t owner) { return FindBody(owner) != nullptr; }

TEST(NetworkingTest, HostRecordComesFirstAndEveryPeerSeesTheListInJoinOrder) {
    PeerGroup g(2, MultiplayerSetup());
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] {
        SpawnNetworkGame();
        ASSERT_TRUE(Networking::instance);
        ASSERT_EQ(Networking::instance->Players.Count(), 1) << "the host's record is there before anyone joins";
        EXPECT_EQ(Networking::instance->Players[0].Name, "HostPlayer");
        EXPECT_EQ(Networking::instance->Players[0].Id, 0u);
    });
    // Each client is connected before the next one starts, which fixes the join order that the
    // expected list relies on: client 1 has id 1, client 2 has id 2.
    for (int c = 1; c <= 2; ++c) {
        g.StartClient(c);
        ASSERT_TRUE(g.WaitUntil([&] { return g.Get(c, [&] { return g.Manager(c).IsConnectedClient(); }); }));
    }
    const std::vector<std::pair<std::string, uint64_t>> expected = {{"HostPlayer", 0}, {"player1", 1}, {"player2", 2}};
    ASSERT_TRUE(g.WaitUntil([&](int) { return Roster() == expected; }));
    g.RunOn(1, [&] {
        EXPECT_EQ(Networking::instance->GetPlayer(1)->estr, "1");
        EXPECT_EQ(Networking::instance->GetPlayer(42), nullptr);
        Networking::instance->RemovePlayer(0);  // a client cannot change the list
        EXPECT_EQ(Roster(), expected);
    });
    // Five frames give a removal sent by the client time to reach the host before the host's list
    // is read.
    g.Frames(5);
    g.RunOn(0, [&] { EXPECT_EQ(Roster(), expected); });
}

TEST(NetworkingTest, KickAndHostQuitSendClientsHomeWithTheRightNotice) {
    PeerGroup g(2, MultiplayerSetup());
    // Client 2 waits in the main menu with the chosen-game window open; client 1 plays a map.
    g.RunOn(2, [&] {
        ASSERT_TRUE(Engine::current()->Scenes().LoadSceneFromJson({{"objects", nlohmann::json::array()}}, "MainMenu", 0));
        SceneObject* browser = CreateObject("Browser");
        browser->AddComponent<ServerBrowser>()->ServerInfoWindow = CreateObject("ChosenGameWindow");
    });
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] { SpawnNetworkGame(); });
    for (int c = 1; c <= 2; ++c) {
        g.StartClient(c);
        ASSERT_TRUE(g.WaitUntil([&] { return g.Get(c, [&] { return g.Manager(c).IsConnectedClient(); }); }));
    }
    // All three bodies must be present on the peers first, so that a missing body 2 later means
    // the kick and not a late arrival.
    ASSERT_TRUE(g.WaitUntil([&](int) { return Roster().size() == 3 && HasBody(0) && HasBody(1) && HasBody(2); }));

    g.RunOn(1, [&] { Networking::KickPlayer(0); });  // not the host: nothing happens
    g.RunOn(0, [&] { Networking::KickPlayer(2); });
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        // The kicked peer is judged by its stopped manager, the others by a list of two and the
        // missing body.
        if (p == 2) return !g.Manager(2).IsListening();
        return Roster().size() == 2 && !HasBody(2);
    }));
    g.RunOn(0, [&] { EXPECT_TRUE(HasBody(1)); });
    g.RunOn(2, [&] {
        EXPECT_EQ(MainMenu::NotificationString, "YOU WERE KICKED BY THE ROOM OWNER");
        EXPECT_FALSE(ServerBrowser::instance->ServerInfoWindow->activeSelf()) << "the chosen-game window is closed";
    });

    g.RunOn(0, [&] {
        Networking::instance->StopNet();
        EXPECT_TRUE(Networking::RunningSingleplayer);
        EXPECT_FALSE(g.Manager(0).IsListening());
    });
    // Just client 1 is judged here; for the other peers the condition is true at once.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 1 || !MainMenu::NotificationString.empty(); }));
    g.RunOn(1, [&] {
        EXPECT_EQ(MainMenu::NotificationString, "SERVER WAS CLOSED");
        EXPECT_FALSE(g.Manager(1).IsListening());
    });
    // The object does not have to vanish within the StopNet call, so some frames pass before the
    // check.
    g.Frames(3);
    g.RunOn(0, [&] { EXPECT_FALSE(Networking::instance) << "StopNet destroys the network-game object"; });
}

TEST(NetworkingTest, AClientLeavingByItselfGetsNoNoticeAndTheHostDropsItsRecord) {
    PeerGroup g(1, MultiplayerSetup());
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] { SpawnNetworkGame(); });
    g.StartClient(1);
    ASSERT_TRUE(g.WaitUntil([&](int) { return Roster().size() == 2; }));
    g.RunOn(1, [&] {
        Networking::instance->StopNet();
        EXPECT_TRUE(Networking::RunningSingleplayer);
        EXPECT_FALSE(g.Manager(1).IsListening());
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 1 || Roster().size() == 1; }));
    // A notice arriving late would still show up in these frames.
    g.Frames(5);
    g.RunOn(1, [&] {
        EXPECT_EQ(MainMenu::NotificationString, "") << "leaving is not being kicked";
        EXPECT_FALSE(Networking::instance);
    });
    g.RunOn(0, [&] {
        // The exact count also catches a departure that is handled twice.
        EXPECT_EQ(g.Log(0).Count("player1 Left"), 1u);
        EXPECT_FALSE(HasBody(1));
    });
}

}  // namespace
