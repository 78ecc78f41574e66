/*
 * These tests drive the launcher's entry points for single-player, hosting, joining and switching
 * maps, then check the network manager, player list, lobby and game mode they leave behind. The
 * single-player test runs in one engine, while the peer tests run a host and clients in one
 * process and do each step inside the peer it concerns. A host must be listening before a map can
 * be loaded for all or a client can join, so the port goes from the host to the joining peers. The
 * last tests check how mode names are parsed, without any network.
 */
#include <gtest/gtest.h>

#include <string>

#include "NetGameContent.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/GameLauncher.h"
#include "multiplayer/LobbyPlayer.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/content/SceneLoader.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkSceneManager.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"
#include "support/PeerGroup.h"

namespace {

using nlohmann::json;

// The single-player flag, the started flag and the scene loader are static and outlive a test, so
// SetUp and TearDown both set them. SetUp starts from the opposite of what StartSingleplayer must
// leave, so a launcher that forgot to set a flag would fail here.
class GameLauncherTest : public EngineTest {
protected:
    void SetUp() override {
        Networking::RunningSingleplayer = false;  // as after an earlier multiplayer game
        ServerLobbyUi::GameStarted = false;
        // Builds a scene with a single object named after the map, so no map content is needed:
        // "Arena" gives "ArenaGround", which the test looks up after the switch.
        NetworkSceneManager::SetSceneLoader([](const std::string& name) {
            Engine::current()->Scenes().LoadSceneFromJson({{"objects", {{{"name", name + "Ground"}}}}}, name);
        });
    }
    void TearDown() override {
        // A test can stop at a failed ASSERT with the host still running, or before a manager
        // exists, so the shutdown happens here and checks for null.
        if (NetworkManager::Singleton) NetworkManager::Singleton->Shutdown();
        NetworkSceneManager::SetSceneLoader({});
        Networking::RunningSingleplayer = true;
        ServerLobbyUi::GameStarted = false;
    }
};

TEST_F(GameLauncherTest, SingleplayerHostsAloneAndTheNetworkGameSurvivesTheMapSwitch) {
    EXPECT_FALSE(GameLauncher::LoadMapForAll("Arena")) << "nothing is hosted yet";
    NetworkManager* nm = GameLauncher::EnsureNetworkManager();
    ASSERT_NE(nm, nullptr) << "made from the NetworkManager template";
    EXPECT_TRUE(nm->ConnectionApproval);
    EXPECT_EQ(nm->PlayerTemplate, "Network/Player");
    EXPECT_EQ(nm->Transport.Port, 7777);
    EXPECT_EQ(GameLauncher::EnsureNetworkManager(), nm) << "an existing manager is reused";
    std::string error;
    // The body is registered under the same name as PlayerTemplate, and before hosting starts,
    // because the host's own body is expected as soon as StartSingleplayer returns.
    nm->AddNetworkTemplate("Network/Player", SceneLoader::LoadTemplateFromJson(NetBodyJson(), "Network/Player", error));

    ASSERT_TRUE(GameLauncher::StartSingleplayer());
    EXPECT_TRUE(Networking::RunningSingleplayer);
    EXPECT_TRUE(ServerLobbyUi::GameStarted);
    EXPECT_TRUE(nm->IsHost());
    EXPECT_FALSE(nm->Transport.UseRelay);
    EXPECT_FALSE(nm->ConnectionApprovalCallback) << "nobody can join a single-player game";
    Networking* net = Networking::instance.get();
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(net->IsSpawned());
    EXPECT_EQ(net->OwnerClientId(), 0u);
    ASSERT_EQ(net->Players.Count(), 1);
    EXPECT_EQ(net->Players[0].Id, 0u);
    EXPECT_NE(FindBody(0), nullptr);

    ASSERT_TRUE(GameLauncher::LoadMapForAll("Arena"));
    env.Frames(3);
    EXPECT_EQ(engine().Scenes().GetActiveScene().name, "Arena");
    EXPECT_NE(engine().Find("ArenaGround"), nullptr);
    // Compares the address and not just presence: a Networking object made anew by the switch
    // would fail.
    EXPECT_EQ(Networking::instance.get(), net) << "kept across the switch";
    EXPECT_EQ(NetworkManager::Singleton, nm);

    net->StopNet();
    env.Frame();
    EXPECT_FALSE(Networking::instance);
    EXPECT_FALSE(nm->IsListening());
}

// Peer 0 hosts, peer 1 joins with the right password and peer 2 with one that differs only in
// case, so peer 2 must be turned away.
TEST(GameLauncherPeersTest, HostingAndJoiningThroughTheLauncher) {
    PeerGroup g(2, [](int peer, NetworkManager& nm) {
        MultiplayerSetup()(peer, nm);
        nm.ConnectionApprovalCallback = nullptr;  // the launcher installs it
        // The lobby is part of the main menu on every peer, as in the game.
        json rows = {{"name", "Rows"}, {"id", "rows"}, {"components", {{{"type", "RectTransform"}}}}};
        json title = {{"name", "Title"}, {"id", "title"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}}}}};
        // The two refs are resolved through the ids of the children, "rows" and "title", so an id
        // and its ref must change together.
        json lobby = {{"name", "Lobby"},
                      {"components",
                       {{{"type", "NetworkObject"}},
                        {{"type", "ServerLobbyUi"}, {"LobbyPlayerList", {{"ref", "rows"}}}, {"LobbyNameText", {{"ref", "title"}}}}}},
                      {"children", {rows, title}}};
        Engine::current()->Scenes().LoadSceneFromJson({{"objects", {lobby}}}, "MainMenu", 0);
        // Starts as true so that the check after hosting shows HostMultiplayer cleared it.
        Networking::RunningSingleplayer = true;
    });
    uint16_t port = 0;
    g.RunOn(0, [&] {
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        ServerLobbyUi::LobbyName = "Den";
        ASSERT_TRUE(GameLauncher::HostMultiplayer("pw"));
        EXPECT_FALSE(Networking::RunningSingleplayer);
        EXPECT_FALSE(ServerLobbyUi::GameStarted);
        port = g.Manager(0).ListeningPort();
    });
    // An ASSERT inside the RunOn lambda leaves only the lambda. If hosting failed there, port is
    // still 0 and this check ends the test before any peer tries to join.
    ASSERT_NE(port, 0);
    // '@' separates the fields of the connection payload, so one inside a name must not survive:
    // "pl@yer" is listed as "pl_yer".
    g.RunOn(1, [&] { EXPECT_TRUE(GameLauncher::Join("127.0.0.1", port, "pl@yer", "pw")); });
    g.RunOn(2, [&] { EXPECT_TRUE(GameLauncher::Join("127.0.0.1", port, "player2", "PW")); });
    // The condition is asked per peer. Peer 2 is done once its manager has stopped, the other two
    // once they list the host and peer 1.
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        if (p == 2) return !g.Manager(2).IsListening();
        return Networking::instance && Networking::instance->Players.Count() == 2;
    }));
    g.RunOn(1, [&] {
        EXPECT_EQ(Networking::instance->Players[1].Name, "pl_yer");
        EXPECT_EQ(Networking::instance->Players[1].estr, "0");
    });
    // The lobby's name can arrive later than the player list, so it gets its own wait. The mode
    // checked next comes with the same lobby information.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 1 || ServerLobbyUi::LobbyName == "Den"; }));
    g.RunOn(1, [&] {
        EXPECT_EQ(GamemodeManager::CurrentGamemode, GamemodeManager::Gamemode::Siege) << "from the lobby information";
        ASSERT_TRUE(ServerLobbyUi::instance);
        EXPECT_EQ(ServerLobbyUi::instance->LobbyNameText->text, "Lobby: Den");
        std::vector<std::string> names;
        for (const auto& row : ServerLobbyUi::instance->Rows())
            if (row) names.push_back(row->data.Name);
        EXPECT_EQ(names, (std::vector<std::string>{"HostPlayer", "pl_yer"})) << "the host's row and its own, once each";
    });
    // The refused peer keeps the mode it had, although the host plays Siege.
    g.RunOn(2, [&] { EXPECT_EQ(GamemodeManager::CurrentGamemode, GamemodeManager::Gamemode::Demolition); });
}

// A client joining a map that is already running (no lobby to tell it the mode) loads it in the host's mode.
TEST(GameLauncherPeersTest, AClientJoiningARunningMapPlaysTheHostsMode) {
    PeerGroup g(1, [](int peer, NetworkManager& nm) {
        MultiplayerSetup()(peer, nm);
        nm.ConnectionApprovalCallback = nullptr;  // the launcher installs it
        NetworkSceneManager::SetSceneLoader([](const std::string& name) {
            // The value 1 ties an object to Siege and 0 to Demolition, so which of the two is left
            // after loading tells in which mode the map was loaded.
            json siegeOnly = {{"name", "SiegeOnly"}, {"components", {{{"type", "GamemodeObject"}, {"gamemode", 1}}}}};
            json demolitionOnly = {{"name", "DemolitionOnly"}, {"components", {{{"type", "GamemodeObject"}, {"gamemode", 0}}}}};
            Engine::current()->Scenes().LoadSceneFromJson({{"objects", {siegeOnly, demolitionOnly}}}, name);
        });
    });
    uint16_t port = 0;
    g.RunOn(0, [&] {
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        ASSERT_TRUE(GameLauncher::HostMultiplayer(""));
        // The map is loaded before the client starts, so the client never sees a lobby and can
        // learn the mode only while connecting.
        ASSERT_TRUE(GameLauncher::LoadMapForAll("Fort"));
        port = g.Manager(0).ListeningPort();
    });
    g.Frames(3);
    g.RunOn(1, [&] {
        EXPECT_EQ(GamemodeManager::CurrentGamemode, GamemodeManager::Gamemode::Demolition) << "as a bare --join starts";
        EXPECT_TRUE(GameLauncher::Join("127.0.0.1", port, "visitor", ""));
    });
    // Being connected is not enough: the object checks below need the map to be the client's
    // active scene as well.
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        return p == 0 || (g.Manager(1).IsConnectedClient() && Engine::current()->Scenes().GetActiveScene().name == "Fort");
    }));
    g.RunOn(1, [&] {
        EXPECT_EQ(GamemodeManager::CurrentGamemode, GamemodeManager::Gamemode::Siege) << "named by the host's approval";
        EXPECT_NE(Engine::current()->Find("SiegeOnly"), nullptr);
        EXPECT_EQ(Engine::current()->Find("DemolitionOnly"), nullptr) << "the map was loaded in Siege";
    });
    // The loader was set for each peer, so it is cleared inside each peer too.
    g.RunOn(0, [] { NetworkSceneManager::SetSceneLoader({}); });
    g.RunOn(1, [] { NetworkSceneManager::SetSceneLoader({}); });
}

}  // namespace

namespace {

// Each starting mode is chosen so that the wrong behaviour shows. "siege" starts from Demolition,
// so ignoring case would change it; "Sieg" starts from Siege, so falling back to Demolition would
// change it.
TEST(GameLauncherModeTest, TheHostsModeNameIsTakenExactlyOrNotAtAll) {
    using Mode = GamemodeManager::Gamemode;
    const struct {
        const char* info;
        Mode before, after;
    } cases[] = {{"Siege", Mode::Demolition, Mode::Siege},      {"Demolition", Mode::Siege, Mode::Demolition},
                 {"", Mode::Siege, Mode::Siege},                 {"siege", Mode::Demolition, Mode::Demolition},
                 {"Sieg", Mode::Siege, Mode::Siege},             {"Siege\n", Mode::Demolition, Mode::Demolition}};
    for (const auto& c : cases) {
        GamemodeManager::CurrentGamemode = c.before;
        GameLauncher::TakeHostMode(c.info);
        EXPECT_EQ(GamemodeManager::CurrentGamemode, c.after) << "'" << c.info << "'";
    }
    GamemodeManager::CurrentGamemode = Mode::Demolition;
}

// The mode variable starts as Demolition and a refused text must leave it so. Case is ignored, but
// the whole word must match: "sieges" fails, and so does the number "1".
TEST(GameLauncherModeTest, CommandLineModeNames) {
    using Mode = GamemodeManager::Gamemode;
    const struct {
        const char* text;
        bool ok;
        Mode mode;
    } cases[] = {{"demolition", true, Mode::Demolition}, {"SIEGE", true, Mode::Siege}, {"Siege", true, Mode::Siege},
                 {"sieges", false, Mode::Demolition}, {"", false, Mode::Demolition}, {"1", false, Mode::Demolition}};
    for (const auto& c : cases) {
        Mode m = Mode::Demolition;
        EXPECT_EQ(GameLauncher::ModeFromCommandLine(c.text, m), c.ok) << c.text;
        EXPECT_EQ(m, c.mode) << c.text;
    }
    // The wire form is exact.
    Mode m = Mode::Demolition;
    // Unlike the command line, this lookup is case-sensitive. The last check reads the mode that
    // the second call wrote.
    EXPECT_FALSE(GamemodeManager::GamemodeFromName("siege", m));
    EXPECT_TRUE(GamemodeManager::GamemodeFromName("Siege", m));
    EXPECT_EQ(GamemodeManager::GamemodeName(m), "Siege");
}

}  // namespace
