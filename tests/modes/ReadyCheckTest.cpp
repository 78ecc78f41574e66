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
    return [base](int peer, NetworkManager& nm) {
        base(peer, nm);
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        auto* hud = CreateObject("Hud")->AddComponent<UiButtons>();
        hud->SiegeText = CreateObject("SiegeText")->AddComponent<Text>();
        if (peer == PeerGroup::kHost) CreateObject("Waves")->AddComponent<SiegeAiManager>();
    };
}

std::string Title() { return UiButtons::instance->SiegeText->text; }
int Begins() { return SiegeAiManager::instance->beginCalls; }

TEST(ReadyCheckTest, TheSiegeBeginsWhenTheLastPlayerIsReadyAndTitlesTravelOncePerChange) {
    PeerGroup g(1, SiegeSetup());
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] {
        SpawnNetworkGame();
        g.Manager(0).SpawnFromTemplate("Test/Gamemode", Vector3{}, Quaternion::identity);
    });
    g.StartClient(1);
    ASSERT_TRUE(g.WaitUntil([&](int) { return GamemodeManager::instance && Networking::instance &&
                                              Networking::instance->Players.Count() == 2; }));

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
    g.RunOn(0, [&] { GamemodeManager::SiegeSetTitle("10"); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return Title() == "10"; }));

    // A client's own title stays on that client.
    g.RunOn(1, [&] { GamemodeManager::SiegeSetTitle("client only"); });
    g.Frames(10);
    g.RunOn(0, [&] { EXPECT_EQ(Title(), "10"); });

    g.RunOn(1, [&] { GamemodeManager::instance->PlayerReady(); });
    ASSERT_TRUE(g.WaitUntil([&] { return g.Get(0, [] { return Begins(); }) == 1; }));
    g.RunOn(0, [&] {
        EXPECT_TRUE(Networking::instance->GetPlayer(1)->Ready);
        EXPECT_EQ(Title(), "10") << "a successful check shows no waiting title";
    });
    g.RunOn(1, [&] {
        EXPECT_FALSE(Networking::instance->GetPlayer(1)->Ready) << "ready flags stay on the host";
    });
}

TEST(ReadyCheckTest, AHostAloneStartsAtOnceAndAJoinerPutsTheWaitBack) {
    PeerGroup g(1, SiegeSetup());
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] {
        SpawnNetworkGame();
        g.Manager(0).SpawnFromTemplate("Test/Gamemode", Vector3{}, Quaternion::identity);
        GamemodeManager::instance->PlayerReady();
        EXPECT_EQ(Begins(), 1);
        EXPECT_EQ(Title(), "");
    });
    g.StartClient(1);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 1 || Title() == "Waiting for players"; }));
    g.RunOn(0, [&] { EXPECT_EQ(Begins(), 1); });
}

}  // namespace
