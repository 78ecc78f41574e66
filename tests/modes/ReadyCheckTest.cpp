/*
 * Runs a host (peer 0) and one client through PeerGroup to check how the ready check leads to the
 * siege countdown. PlayerReady on a peer ends up as a flag in the host's player list; once the
 * flags are all set, the host starts the countdown, and until then it pushes a waiting title to
 * the clients. The small helpers read the singletons of whichever peer is running, so they are
 * called inside RunOn, Get or WaitUntil callbacks.
 */
#include <gtest/gtest.h>

#include <string>

#include "modes/GamemodeManager.h"
#include "modes/SiegeAiManager.h"
#include "multiplayer/NetGameContent.h"
#include "multiplayer/Networking.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Text.h"
#include "player/UiButtons.h"
#include "support/PeerGroup.h"

namespace {

// Every peer plays a siege map with a HUD title; the host also has the wave manager.
PeerGroup::Setup SiegeSetup() {
    auto base = MultiplayerSetup();
    // base is captured by value because the returned function outlives this call.
    return [base](int peer, NetworkManager& nm) {
        base(peer, nm);
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        auto* hud = CreateObject("Hud")->AddComponent<UiButtons>();
        hud->SiegeText = CreateObject("SiegeText")->AddComponent<Text>();
        // Every peer's map has the wave manager; only the host may start it.
        (void)peer;
        CreateObject("Waves")->AddComponent<SiegeAiManager>();
    };
}

std::string Title() { return UiButtons::instance->SiegeText->text; }
// Counts countdown starts, not finished ones, so a repeated start shows as 2 where a flag would
// look unchanged.
int Begins() { return SiegeAiManager::instance->countdownsStarted; }
bool Counting() { return SiegeAiManager::instance->GameStarted; }

// The host starts the network game and the mode manager, then the client joins; true once both see it.
bool HostThenJoin(PeerGroup& g) {
    if (!g.StartHost()) return false;
    g.RunOn(0, [&] {
        SpawnNetworkGame();
        g.Manager(0).SpawnFromTemplate("Test/Gamemode", Vector3{}, Quaternion::identity);
    });
    // The client joins after both spawns, so it has to receive objects that already exist on the
    // host.
    g.StartClient(1);
    // The callback runs for each peer. The null checks matter on the client, whose instances
    // appear only when the spawned objects arrive; 2 is the host plus one client.
    return g.WaitUntil([&](int) {
        return GamemodeManager::instance && Networking::instance && Networking::instance->Players.Count() == 2;
    });
}

TEST(ReadyCheckTest, TheSiegeBeginsWhenTheLastPlayerIsReadyAndTitlesTravelOncePerChange) {
    PeerGroup g(1, SiegeSetup());
    ASSERT_TRUE(HostThenJoin(g));

    g.RunOn(0, [&] { GamemodeManager::instance->PlayerReady(); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return Title() == "Waiting for players"; }))
        << "the host pushes the title while the client is not ready";
    g.RunOn(0, [&] {
        EXPECT_TRUE(Networking::instance->GetPlayer(0)->Ready);
        EXPECT_EQ(Begins(), 0);
    });

    // The same title again sends nothing: a client that shows something else keeps it.
    g.RunOn(1, [&] { UiButtons::instance->SiegeText->SetText("local"); });
    g.RunOn(0, [&] { GamemodeManager::SiegeSetTitle("Waiting for players"); });
    g.Frames(10);
    g.RunOn(1, [&] { EXPECT_EQ(Title(), "local"); });
    // A changed title must still get through, which shows that the silence before it came from the
    // comparison and not from a dead connection.
    g.RunOn(0, [&] { GamemodeManager::SiegeSetTitle("10"); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return Title() == "10"; }));

    // A client's own title stays on that client.
    g.RunOn(1, [&] { GamemodeManager::SiegeSetTitle("client only"); });
    // That nothing arrives can't be waited for, so the test lets ten frames pass and then looks.
    g.Frames(10);
    g.RunOn(0, [&] { EXPECT_EQ(Title(), "10"); });

    // The client's call has to reach the host, where it completes the set: two players, two flags,
    // one countdown.
    g.RunOn(1, [&] { GamemodeManager::instance->PlayerReady(); });
    ASSERT_TRUE(g.WaitUntil([&] { return g.Get(0, [] { return Begins(); }) == 1; }));
    g.RunOn(0, [&] {
        EXPECT_TRUE(Networking::instance->GetPlayer(1)->Ready);
        EXPECT_EQ(Title(), "Get ready! Game starting in 10s") << "a successful check shows no waiting title";
    });
    g.RunOn(1, [&] {
        EXPECT_FALSE(Networking::instance->GetPlayer(1)->Ready) << "ready flags stay on the host";
        EXPECT_EQ(Begins(), 0) << "only the host starts the countdown";
    });
}

TEST(ReadyCheckTest, AHostAloneStartsAtOnceAndAJoinerPutsTheWaitBackWithoutASecondWave) {
    PeerGroup g(1, SiegeSetup());
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] {
        SpawnNetworkGame();
        g.Manager(0).SpawnFromTemplate("Test/Gamemode", Vector3{}, Quaternion::identity);
        // With one player in the list, the host's own flag completes the check within this call,
        // so the count is already 1 on the next line.
        GamemodeManager::instance->PlayerReady();
        EXPECT_EQ(Begins(), 1);
    });
    // The countdown runs out and the wave starts (this map has no spawn areas, so it brings nobody).
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 1 || SiegeAiManager::instance->WaveStarted; }, 30));
    // Starting the wave clears the countdown title.
    g.RunOn(0, [&] { EXPECT_EQ(Title(), ""); });

    g.StartClient(1);
    ASSERT_TRUE(g.WaitUntil([&](int) { return Title() == "Waiting for players"; }));
    g.RunOn(0, [&] { EXPECT_EQ(Begins(), 1); });
    g.RunOn(1, [&] {
        EXPECT_FALSE(Counting()) << "a client's connected event starts nothing on the client";
        GamemodeManager::instance->PlayerReady();
    });
    // The joiner's flag completes the check again and a second countdown starts, although the wave
    // is already out.
    ASSERT_TRUE(g.WaitUntil([&] { return g.Get(0, [] { return Begins(); }) == 2; }));
    g.Frames(5);
    g.RunOn(0, [&] {
        // Two operators per player gives 2 for the lone host; a wave sized again after the join
        // would be 4.
        EXPECT_TRUE(SiegeAiManager::instance->WaveStarted);
        EXPECT_EQ(SiegeAiManager::instance->waveSize, 2) << "the one wave was sized for the host alone";
    });
}

TEST(ReadyCheckTest, APlayerWhoLeavesIsNoLongerWaitedFor) {
    PeerGroup g(1, SiegeSetup());
    ASSERT_TRUE(HostThenJoin(g));
    g.RunOn(0, [&] { GamemodeManager::instance->PlayerReady(); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return Title() == "Waiting for players"; }));
    g.RunOn(0, [&] { EXPECT_EQ(Begins(), 0); });

    // Nobody calls PlayerReady after this. The departure alone must make the host check again, and
    // the one player left is ready.
    g.RunOn(1, [&] { g.Manager(1).Shutdown(); });
    ASSERT_TRUE(g.WaitUntil([&] { return g.Get(0, [] { return Begins(); }) == 1; }))
        << "the host stops waiting for the player who left";
    g.RunOn(0, [&] { EXPECT_EQ(Networking::instance->Players.Count(), 1); });
}

}  // namespace
