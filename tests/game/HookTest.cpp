#include <string>

#include <gtest/gtest.h>

#include "frontend/NetGameHooks.h"
#include "game/Hook.h"
#include "game/WallAnalysis.h"
#include "multiplayer/Chat.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "player/MatchRules.h"
#include "player/UiButtons.h"

namespace {

int calls = 0;
int Twice(int x, const std::string& s) {
    ++calls;
    return 2 * x + static_cast<int>(s.size());
}
void Count() { ++calls; }

TEST(HookTest, AnUnboundHookDoesNothingAndReturnsTheDefault) {
    Hook<int(int, const std::string&)> h;
    Hook<void()> v;
    EXPECT_FALSE(h.Bound());
    calls = 0;
    EXPECT_EQ(h(3, "ab"), 0);
    v();
    EXPECT_EQ(calls, 0);
}

TEST(HookTest, ABoundHookCallsItsFunctionWithTheArguments) {
    Hook<int(int, const std::string&)> h;
    Hook<void()> v;
    EXPECT_TRUE(h.Bind(&Twice));
    v.Bind(&Count);
    calls = 0;
    EXPECT_EQ(h(3, "ab"), 8);
    v();
    EXPECT_EQ(calls, 2);
    h.Bind(nullptr);
    EXPECT_EQ(h(3, "ab"), 0);
}

// Each hook is bound by a static initialiser in the folder above; a lost binding silently drops a feature
// (the AI no longer hears of holes, the menus start no game), so every one is checked here.
TEST(HookTest, EveryHookOfTheGameIsBoundAtStartUp) {
    EXPECT_TRUE(WallAnalysis::WallsChanged.Bound());
    EXPECT_TRUE(NetGameHooks::StopNet.Bound());
    EXPECT_TRUE(NetGameHooks::StartSingleplayer.Bound());
    EXPECT_TRUE(NetGameHooks::LoadMapForAll.Bound());
    EXPECT_TRUE(Networking::PlaceClientItem.Bound());
    EXPECT_TRUE(Chat::HudChatButton.Bound());
    EXPECT_TRUE(ServerLobbyUi::NameBody.Bound());
    EXPECT_TRUE(MatchRules::PlayerReady.Bound());
    EXPECT_TRUE(MatchRules::SpawnPoint.Bound());
    EXPECT_TRUE(MatchRules::Loadout.Bound());
    EXPECT_TRUE(UiButtons::SpawnMenuToggle.Bound());
}

}  // namespace
