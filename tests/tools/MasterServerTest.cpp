// The master server program's rules, spoken to over loopback UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <thread>

#include "tools/MasterProcess.h"

namespace {

const std::string kGame = "Add@Brick Yard@Hoster@Town@2@1@Demolition";

// A fragment may match anywhere in a datagram, so a check can name just the fields it is about.
bool Listed(const std::vector<std::string>& list, const std::string& fragment) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.find(fragment) != std::string::npos; });
}

class MasterServerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with its own process and an
    // empty list. The one-second expiry is short enough to test, but an entry must be listed
    // within a second of its last Add.
    void SetUp() override { ASSERT_TRUE(master.Listening()) << master.Log(); }
    MasterProcess master{{"--game-port", "7790", "--expiry", "1"}};
};

TEST_F(MasterServerTest, ARegistrationIsListedWithTheSendersAddressAndTheGamePort) {
    UdpProbe host("127.0.0.2");
    host.Send(master.Port(), kGame);
    UdpProbe other("127.0.0.3");
    other.Send(master.Port(), "Add@Quarry Night@Other@ProvingGround@1@0@Siege@7801");
    // These tests wait for no reply to an Add, so the pause gives the server time to take in both
    // datagrams before the list is requested.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> list = ListGames(master.Port());
    ASSERT_EQ(list.size(), 2u) << master.Log();
    EXPECT_TRUE(Listed(list, "s@Brick Yard@Hoster@127.0.0.2@Town@2@1@7790@Demolition"));
    // A host that names its port is listed with it.
    EXPECT_TRUE(Listed(list, "s@Quarry Night@Other@127.0.0.3@ProvingGround@1@0@7801@Siege"));
}

TEST_F(MasterServerTest, ARefreshReplacesTheEntryAndRemoveTakesItOut) {
    UdpProbe host("127.0.0.2");
    host.Send(master.Port(), kGame);
    // Sent from the same socket, so address and port are those of the first Add. Only the player
    // count differs, 3 instead of 2, which shows below which of the two was kept.
    host.Send(master.Port(), "Add@Brick Yard@Hoster@Town@3@1@Demolition");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> list = ListGames(master.Port());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(Listed(list, "@Town@3@1@"));
    // The datagram carries no game name: the sender alone tells the server which entry to drop.
    host.Send(master.Port(), "Remove");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(ListGames(master.Port()).empty());
}

TEST_F(MasterServerTest, VersionIsAnswered) {
    UdpProbe probe;
    probe.Send(master.Port(), "vers");
    std::vector<std::string> got = probe.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string("v@") + SHATTERBOX_VERSION);
}

TEST_F(MasterServerTest, ARegistrationNotRefreshedExpires) {
    UdpProbe stale("127.0.0.2"), fresh("127.0.0.3");
    stale.Send(master.Port(), kGame);
    fresh.Send(master.Port(), "Add@Fresh Game@Other@Town@1@0@Demolition");
    // Six rounds of 250 ms make 1.5 s. The stale host stays silent for longer than the 1 s expiry,
    // while the fresh one is never more than about a quarter second old.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        fresh.Send(master.Port(), "Add@Fresh Game@Other@Town@1@0@Demolition");
    }
    std::vector<std::string> list = ListGames(master.Port());
    EXPECT_FALSE(Listed(list, "Brick Yard")) << "not refreshed for 1.5 s with a 1 s expiry";
    EXPECT_TRUE(Listed(list, "Fresh Game"));
}

TEST_F(MasterServerTest, OneAddressHoldsAtMostEightGames) {
    // The probes stay open together so that the nine senders have nine different ports on one
    // address. Reusing one socket would refresh a single entry instead of adding games.
    std::vector<std::unique_ptr<UdpProbe>> hosts;
    for (int i = 0; i < 9; ++i) {
        hosts.push_back(std::make_unique<UdpProbe>("127.0.0.4"));
        hosts.back()->Send(master.Port(), "Add@Game number " + std::to_string(i) + "@Host@Town@1@0@Demolition");
    }
    UdpProbe elsewhere("127.0.0.5");
    elsewhere.Send(master.Port(), kGame);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::vector<std::string> list = ListGames(master.Port());
    EXPECT_EQ(list.size(), 9u) << "eight from 127.0.0.4 and one from 127.0.0.5";
    EXPECT_TRUE(Listed(list, "Brick Yard"));
    EXPECT_TRUE(master.WaitForLog("too many games from one address", 3)) << master.Log();
}

TEST_F(MasterServerTest, ThePasswordIsNeverKeptListedOrLogged) {
    UdpProbe host("127.0.0.2");
    host.Send(master.Port(), kGame);
    host.Send(master.Port(), "pw@hunter2secret");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> list = ListGames(master.Port());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].find("hunter2secret"), std::string::npos);
    // The process is stopped before the log is searched, so lines written during shutdown are
    // covered as well.
    EXPECT_EQ(master.Stop(SIGTERM), 0);
    EXPECT_EQ(master.Log().find("hunter2secret"), std::string::npos) << master.Log();
}

TEST_F(MasterServerTest, StopsOnASignalAndSaysHowManyGamesItHeld) {
    UdpProbe host("127.0.0.2");
    host.Send(master.Port(), kGame);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Exit code 0 also rules out a time-out, which Stop reports as -1.
    EXPECT_EQ(master.Stop(SIGINT), 0);
    EXPECT_NE(master.Log().find("stopping with 1 game(s)"), std::string::npos) << master.Log();
}

struct BadDatagram {
    const char* label;
    // A std::string, since a case may hold bytes that are not valid text.
    std::string text;
    const char* reason;  // the counted warning
};
// Lets GoogleTest print the label in failure messages instead of the raw datagram.
std::ostream& operator<<(std::ostream& os, const BadDatagram& c) { return os << c.label; }

class MasterServerBadInputTest : public ::testing::TestWithParam<BadDatagram> {};

// Waiting for the warning first also proves the datagram was handled, so the empty list that
// follows is not just a list asked for too early.
TEST_P(MasterServerBadInputTest, IsDroppedWithACountedWarningAndTheServerGoesOn) {
    MasterProcess master({"--game-port", "7790"});
    ASSERT_TRUE(master.Listening());
    UdpProbe host("127.0.0.2");
    host.Send(master.Port(), GetParam().text);
    EXPECT_TRUE(master.WaitForLog(std::string("datagram(s): ") + GetParam().reason, 5)) << master.Log();
    EXPECT_TRUE(ListGames(master.Port()).empty());
    UdpProbe probe;
    probe.Send(master.Port(), "vers");
    EXPECT_EQ(probe.Drain().size(), 1u) << "still answering";
}

// Each datagram departs from an accepted one in one respect, so the expected reason is
// unambiguous. The labels become test names and must therefore be unique and free of spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, MasterServerBadInputTest,
    ::testing::Values(
        BadDatagram{"Oversized", "Add@" + std::string(600, 'x') + "@Host@Town@1@0@Demolition", "oversized"},
        BadDatagram{"NotUtf8", std::string("Add@Bad\xff\xfeName@Host@Town@1@0@Demolition"), "not UTF-8"},
        BadDatagram{"FiveFields", "Add@Brick Yard@Hoster@Town@2@1", "malformed"},
        BadDatagram{"NineFields", "Add@Brick Yard@Hoster@Town@2@1@Demolition@7777@extra", "malformed"},
        BadDatagram{"NameTooShort", "Add@abc@Hoster@Town@2@1@Demolition", "malformed"},
        BadDatagram{"PlayersNotANumber", "Add@Brick Yard@Hoster@Town@two@1@Demolition", "malformed"},
        BadDatagram{"LockedNotAFlag", "Add@Brick Yard@Hoster@Town@2@yes@Demolition", "malformed"},
        BadDatagram{"PortOutOfRange", "Add@Brick Yard@Hoster@Town@2@1@Demolition@70000", "malformed"},
        BadDatagram{"ControlCharacter", std::string("Add@Brick\nYard@Hoster@Town@2@1@Demolition"), "malformed"},
        BadDatagram{"UnknownKind", "Hello@there", "unknown packet"}),
    [](const ::testing::TestParamInfo<BadDatagram>& info) { return std::string(info.param.label); });

TEST(MasterServerRateTest, RepliesToOneAddressAreBoundedPerSecond) {
    MasterProcess master({"--reply-rate", "40"});
    ASSERT_TRUE(master.Listening());
    std::vector<std::unique_ptr<UdpProbe>> hosts;
    // Eight is the most one address may hold, which makes each list reply eight datagrams long.
    for (int i = 0; i < 8; ++i) {
        hosts.push_back(std::make_unique<UdpProbe>("127.0.0.6"));
        hosts.back()->Send(master.Port(), "Add@Game number " + std::to_string(i) + "@Host@Town@1@0@Demolition");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A spoofed victim would be the address that asks: 30 requests of 8 games each ask for 240 datagrams.
    UdpProbe asker("127.0.0.7");
    // The clock starts before the first request, so the time the bound allows for covers the whole
    // exchange.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) asker.Send(master.Port(), "GetEu");
    std::vector<std::string> got = asker.Drain(0.5);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(got.size(), 8u) << "the first list goes out whole";
    // Drain ends only after 0.5 s of silence, so the bound is at least 40 + 40 * 0.5 = 60. That is
    // still far below the 240 datagrams asked for.
    EXPECT_LE(static_cast<double>(got.size()), 40 + 40 * elapsed) << "burst plus the rate over the time taken";
    // Another address has its own budget.
    EXPECT_EQ(ListGames(master.Port(), "127.0.0.8").size(), 8u);
}

}  // namespace
