/*
 * Checks how a joining player is let in, from the text payload to the stored record. The payload
 * holds name, password and a flag split at @ signs; CheckApproval judges it against the lobby
 * state, and Approval replies through a callback and adds a PlayerData record when it accepts. The
 * last tests cover the sending side, which builds that payload, and the byte layout of the record
 * on the wire.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiplayer/GameLauncher.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "support/EngineFixture.h"

namespace {

// Copies by length, so a NUL inside the string is kept.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class ApprovalTest : public EngineTest {
protected:
    void SetUp() override {
        ServerLobbyUi::GameStarted = false;
        ServerLobbyUi::LobbyPassword.clear();
    }
    // The lobby state is static, so the same reset runs afterwards to keep a password or started
    // game out of other tests.
    void TearDown() override { SetUp(); }
};

struct ApprovalCase {
    const char* what;
    std::string payload;
    std::string lobbyPassword;
    // Players already connected, without the one asking: 7 leaves room for an eighth, 8 is full.
    size_t connected;
    bool started;
    bool approved;
};

TEST_F(ApprovalTest, RulesInOrder) {
    // Name length is counted in UTF-16 units, from 3 to 20. One emoji plus a letter is 3 and
    // passes; ten emoji are 20 and pass; one more letter makes 21 and is refused.
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    std::string tenEmoji;
    for (int i = 0; i < 10; ++i) tenEmoji += emoji;
    // Each row changes the lobby state or the payload around one rule. The NUL row passes its
    // length of 8 because the string would otherwise end at the NUL, and the C1 literal is split
    // so that the following b isn't read as part of the hex escape.
    const ApprovalCase cases[] = {
        {"seven connected: room for one more", "alice@@0", "", 7, false, true},
        {"eight connected: full", "alice@@0", "", 8, false, false},
        {"full even with the right password", "alice@pw@0", "pw", 8, false, false},
        {"game started", "alice@@0", "", 1, true, false},
        {"name of 2", "al@@0", "", 1, false, false},
        {"name of 3", "ali@@0", "", 1, false, true},
        {"name of 20", std::string(20, 'n') + "@@0", "", 1, false, true},
        {"name of 21", std::string(21, 'n') + "@@0", "", 1, false, false},
        {"2 characters but 3 UTF-16 units", emoji + "a@@0", "", 1, false, true},
        {"10 characters but 20 units", tenEmoji + "@@0", "", 1, false, true},
        {"11 characters but 21 units", tenEmoji + "a@@0", "", 1, false, false},
        {"no password: any text in the field", "alice@whatever@0", "", 1, false, true},
        {"no password: name-only payload", "alice", "", 1, false, true},
        {"password: name-only payload", "alice", "Secret", 1, false, false},
        {"password matches", "alice@Secret@1", "Secret", 1, false, true},
        {"password differs in case", "alice@secret@1", "Secret", 1, false, false},
        {"empty password field against a password", "alice@@1", "Secret", 1, false, false},
        {"lobby password with @ never matches", "alice@a@b@0", "a@b", 1, false, false},
        {"invalid UTF-8", "ali\xFF\xFE@@0", "", 1, false, false},
        {"name cut short inside a character", "alice\xF0\x9F@@0", "", 1, false, false},
        {"newline in the name forges log lines", "bob\n[info] x@@0", "", 1, false, false},
        {"NUL in the name cuts log lines", std::string("ev\0il@@0", 8), "", 1, false, false},
        {"escape sequence in the name", "\x1B[2Jbob@@0", "", 1, false, false},
        {"C1 control in the name", "bo\xC2\x85" "b@@0", "", 1, false, false},
        {"control characters in the password are the password's own", "alice@pa\tss@0", "", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerLobbyUi::LobbyPassword = c.lobbyPassword;
        ServerLobbyUi::GameStarted = c.started;
        EXPECT_EQ(Networking::CheckApproval(Bytes(c.payload), c.connected), c.approved);
    }
    // The log collects over the whole loop, so this shows that at least one malformed name was
    // reported.
    EXPECT_TRUE(log().Contains("not valid UTF-8", LogLevel::Warning));
}

struct Reply {
    int calls = 0;
    bool create = false, approved = false, anyOverride = false;
};

Reply Ask(const std::string& payload, uint64_t id) {
    Reply r;
    // The callback writes to the local r by reference, so it must run before this function
    // returns; the tests check that calls is 1.
    Networking::Approval(Bytes(payload), id,
                         [&r](bool create, std::optional<std::string> tpl, bool approved, std::optional<Vector3> pos,
                              std::optional<Quaternion> rot) {
                             ++r.calls;
                             r.create = create;
                             r.approved = approved;
                             // True if the reply names a template, position or rotation; the tests
                             // expect none of them.
                             r.anyOverride = tpl || pos || rot;
                         });
    return r;
}

TEST_F(ApprovalTest, AcceptedRequestsAddARecordAndRefusedOnesOnlyReply) {
    auto* net = CreateObject("Networking")->AddComponent<Networking>();
    ServerLobbyUi::LobbyPassword = "p@ss";

    Reply refused = Ask("bob@p@ss@1", 4);  // the lobby password splits into two fields
    EXPECT_EQ(refused.calls, 1);
    EXPECT_FALSE(refused.approved || refused.create || refused.anyOverride);
    // A refusal must leave no record behind.
    EXPECT_EQ(net->Players.Count(), 0);

    ServerLobbyUi::LobbyPassword = "pw";
    Reply twoFields = Ask("bob_the_builder@pw", 5);
    EXPECT_EQ(twoFields.calls, 1);
    EXPECT_TRUE(twoFields.approved && twoFields.create);
    EXPECT_FALSE(twoFields.anyOverride);
    Reply three = Ask("carol@pw@1", 6);
    EXPECT_TRUE(three.approved);

    // An ASSERT, because the lines below index both records.
    ASSERT_EQ(net->Players.Count(), 2);
    EXPECT_EQ(net->Players[0].Name, "bob_the_builder");
    EXPECT_EQ(net->Players[0].Id, 5u);
    EXPECT_EQ(net->Players[0].estr, "") << "a two-field payload has no highlight flag";
    EXPECT_FALSE(net->Players[0].Ready);
    EXPECT_EQ(net->Players[1].estr, "1");
    // Compares addresses: GetPlayer points into the list itself, so a change made through it, such
    // as setting Ready, reaches the stored record.
    EXPECT_EQ(net->GetPlayer(6), &net->Players.LocalRef(1));
    EXPECT_EQ(net->GetPlayer(99), nullptr);
}

TEST(JoinPayloadTest, NameLosesItsAtSignsAndFieldsKeepTheirOrder) {
    // The @ separates fields, so one left in the name would move its remainder into the password
    // field.
    EXPECT_EQ(GameLauncher::JoinPayload("a@b@c", "pw", "1"), "a_b_c@pw@1");
    // An empty password still keeps its place, which leaves the flag as the third field.
    EXPECT_EQ(GameLauncher::JoinPayload("alice", "", "0"), "alice@@0");
}

TEST(PlayerDataTest, EmptyRecordAndWireOrder) {
    PlayerData empty;
    EXPECT_EQ(empty.Id, 1u) << "the record read off the wire must not start as the server's id";
    EXPECT_TRUE(empty.Name.empty() && empty.estr.empty() && !empty.Ready);

    PlayerData p("Ann", 0x0102030405060708ull, "1");
    // Differs from the default of false, so the round trip below proves that the flag was really
    // read.
    p.Ready = true;
    ByteWriter w;
    NetCodec<PlayerData>::Write(w, p);
    // Name first: a string, then the 64-bit id, the flag text and the bool.
    ByteWriter expected;
    expected.WriteString("Ann");
    // The eight bytes all differ, so a wrong byte order or a shortened id shows up in the
    // comparison.
    expected.WriteU64(0x0102030405060708ull);
    expected.WriteString("1");
    expected.WriteBool(true);
    EXPECT_EQ(w.Data(), expected.Data());

    ByteReader r(w.Data());
    PlayerData back;
    ASSERT_TRUE(NetCodec<PlayerData>::Read(r, back));
    EXPECT_EQ(back.Name, "Ann");
    EXPECT_EQ(back.Id, p.Id);
    EXPECT_TRUE(back.Ready);

    // With the last two bytes gone the record is incomplete, and Read must report failure instead
    // of accepting the fields it did get.
    std::vector<uint8_t> cut(w.Data().begin(), w.Data().end() - 2);
    ByteReader short_(cut);
    PlayerData partial;
    EXPECT_FALSE(NetCodec<PlayerData>::Read(short_, partial));
}

}  // namespace
