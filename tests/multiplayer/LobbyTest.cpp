// The lobby and its chat with real peers over loopback, each in a main menu made of the game's own templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "NetGameContent.h"
#include "frontend/MainMenu.h"
#include "multiplayer/Chat.h"
#include "multiplayer/LobbyPlayer.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerBrowser.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/net/NetworkSceneManager.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "support/PeerGroup.h"
#include "tools/MasterProcess.h"

namespace {

using nlohmann::json;

// A plain copy of what a lobby row displays, so that a test can compare the whole list at once,
// including its order and length. The highlight is read from the name text's shadow.
struct Row {
    std::string name, button;
    bool highlighted;
    bool operator==(const Row&) const = default;
};
// Lets a failed comparison print readable rows, such as "player1[KICK,highlighted]".
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.name << "[" << r.button << (r.highlighted ? ",highlighted" : "") << "]";
}

// The rows still shown, in order.
std::vector<Row> Rows() {
    std::vector<Row> out;
    if (!ServerLobbyUi::instance) return out;
    // A row whose reference is empty or whose object is no longer alive is skipped, so the size of
    // the result is the number of players shown. The lobby's own Rows() is not filtered this way.
    for (const Ref<LobbyPlayer>& r : ServerLobbyUi::instance->Rows())
        if (LobbyPlayer* row = r.get(); row && row->gameObject()->IsAlive())
            out.push_back({row->PlayerName->text, row->ButtonText->text, row->PlayerName->shadow});
    return out;
}

// Without a chat the result is empty, so a wait can poll this before the chat exists.
std::vector<std::string> ChatLines() {
    return Chat::instance ? Chat::instance->Lines() : std::vector<std::string>{};
}

// Matches the whole line and returns a count, so a test can tell a line shown once from one shown
// twice.
size_t CountLine(const std::string& line) {
    std::vector<std::string> lines = ChatLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// One host and two clients, each with its own main menu, while a UDP probe plays the master
// server. The probe and the preferences are declared before the peer group because the group's
// setup uses them; members are built in declaration order and destroyed in reverse, so both
// outlive the group.
class LobbyTest : public ::testing::Test {
protected:
    UdpProbe master;
    // One store per peer, for the host and two clients. The peers hold pointers to the elements,
    // so the vector must not be resized.
    std::vector<Preferences> prefs = std::vector<Preferences>(3);
    PeerGroup g{2, [this](int peer, NetworkManager& nm) {
                    MultiplayerSetup()(peer, nm);
                    nm.ConnectionApprovalCallback = nullptr;  // the lobby's hosting installs it
                    Preferences::SetCurrent(&prefs[static_cast<size_t>(peer)]);
                    // Sends this peer's registrations to the probe, where Registrations() reads
                    // them.
                    ServerBrowser::MasterOverride = "127.0.0.1:" + std::to_string(master.LocalPort());
                    Engine::current()->Scenes().SetBuildList({"MainMenu", "Arena"});
                    // Offers one map, so "Arena" is the map expected in the registrations, in the
                    // clients' map text and after the start.
                    json maps = {{"name", "Maps"},
                                 {"components", {{{"type", "MapSelectionScreen"},
                                                  {"Maps", {{{"MapName", "Arena"}, {"SceneName", "Arena"}}}}}}},
                                 {"children", {{{"name", "Screen"}}}}};
                    json scene = {{"objects",
                                   {maps, {{"name", "ServerBrowser"}, {"template", "Ui/ServerBrowser"}},
                                    {{"name", "Lobby"}, {"template", "Ui/Lobby"}}}}};
                    ASSERT_TRUE(Engine::current()->Scenes().LoadSceneFromJson(scene, "MainMenu", 0));
                    NetworkSceneManager::SetSceneLoader([](const std::string& name) {
                        Engine::current()->Scenes().LoadSceneFromJson({{"objects", {{{"name", name + "Ground"}}}}}, name);
                    });
                }};


    // Host: creates the lobby through its creation menu; returns the port it listens on.
    uint16_t CreateLobby(const std::string& name, const std::string& password) {
        // Runs inside the host and hands the port back to the test. The fields are filled before
        // StartLobby, which validates the name it finds there; an empty password makes the lobby
        // public.
        return g.Get(0, [&] {
            ServerLobbyUi* lobby = ServerLobbyUi::instance.get();
            lobby->StartCreatingLobby();
            lobby->lobbyNameField->SetText(name);
            lobby->lobbyPasswordField->SetText(password);
            lobby->StartLobby();
            return g.Manager(0).ListeningPort();
        });
    }
    // Sends whatever ConnectionData the peer holds at that moment, so a test that needs another
    // password must replace it before calling this.
    void Join(int peer, uint16_t port) {
        g.RunOn(peer, [&] {
            g.Manager(peer).Transport.Port = port;
            g.Manager(peer).StartClient();
        });
    }
    // Registrations the stand-in master server received, in order, a repeated one once.
    std::vector<std::string> Registrations() {
        // Draining empties the probe, so a call reports only what arrived since the previous one.
        // Repeats are merged within a single call, not across calls.
        std::vector<std::string> out;
        for (const std::string& d : master.Drain(0.2))
            if ((d.starts_with("Add@") || d.starts_with("pw@") || d == "Remove") &&
                std::find(out.begin(), out.end(), d) == out.end())
                out.push_back(d);
        return out;
    }
    // The registration of the host's game, which names its port (an ephemeral one here).
    std::string Add(const std::string& fields) { return "Add@" + fields + "@" + std::to_string(port); }
    // Add() reads this, so a test stores the result of CreateLobby here before it builds an
    // expected registration.
    uint16_t port = 0;
    // The condition runs inside each peer, so one lambda calling Rows() reads each peer's own
    // lobby.
    bool Everyone(const std::function<bool()>& condition) {
        return g.WaitUntil([&](int) { return condition(); });
    }
    // The same on the host and clients 1 to `last`.
    bool UpTo(int last, const std::function<bool()>& condition) {
        // Peers above the limit count as done at once. A test that leaves peer 2 out needs this,
        // since waiting for everyone would time out on a peer that never joins.
        return g.WaitUntil([&](int p) { return p > last || condition(); });
    }
};

// Tests both sides of each limit: 3 and 4 characters, then 30 and 31. An empty error means the
// name is accepted.
TEST(LobbyNameTest, FourToThirtyCharactersAreAccepted) {
    const struct {
        size_t length;
        const char* error;
    } cases[] = {{3, "The name is too short!"}, {4, ""}, {30, ""}, {31, "The name is too long!"}};
    for (const auto& c : cases) EXPECT_EQ(ServerLobbyUi::LobbyNameError(std::string(c.length, 'n')), c.error) << c.length;
    EXPECT_EQ(ServerLobbyUi::LobbyNameError("Дом!"), "") << "counted in characters, not bytes";
}

// "abc" is one character short. The check must come before hosting: nothing listens, and the
// creation menu stays open with the error so that the name can be corrected.
TEST_F(LobbyTest, ARejectedNameStartsNothing) {
    g.RunOn(0, [&] {
        ServerLobbyUi* lobby = ServerLobbyUi::instance.get();
        lobby->StartCreatingLobby();
        lobby->lobbyNameField->SetText("abc");
        lobby->StartLobby();
        EXPECT_EQ(lobby->ErrorMsg->text, "The name is too short!");
        EXPECT_FALSE(g.Manager(0).IsListening());
        EXPECT_TRUE(lobby->LobbyCreationMenu->activeSelf());
    });
}

TEST_F(LobbyTest, PlayersSeeEachOtherWithOwnerKickAndHighlightAndTheCountIsRegistered) {
    port = CreateLobby("Brick Yard", "");
    ASSERT_NE(port, 0);
    g.RunOn(0, [&] {
        EXPECT_EQ(ServerLobbyUi::instance->LobbyNameText->text, "Public Lobby: Brick Yard");
        EXPECT_EQ(Rows(), (std::vector<Row>{{"HostPlayer", "OWNER", false}}));
    });
    // The fields are lobby name, host name, map, player count, locked flag and mode, and Add()
    // appends the port. Comparing the whole list also shows that nothing else was registered.
    EXPECT_EQ(Registrations(), (std::vector<std::string>{Add("Brick Yard@HostPlayer@Arena@1@0@Demolition")}))
        << "an open lobby sends no password";
    // The clients join one after the other, each waited for, so that player1 is listed before
    // player2. The expected rows and the kick by index below depend on that order.
    Join(1, port);
    ASSERT_TRUE(UpTo(1, [] { return Rows().size() == 2; }));
    Join(2, port);
    ASSERT_TRUE(Everyone([] { return Rows().size() == 3; }));
    g.RunOn(0, [&] {
        EXPECT_EQ(Rows(), (std::vector<Row>{{"HostPlayer", "OWNER", false}, {"player1", "KICK", true}, {"player2", "KICK", false}}));
    });
    for (int c = 1; c <= 2; ++c)
        g.RunOn(c, [&] {
            EXPECT_EQ(Rows(), (std::vector<Row>{{"HostPlayer", "OWNER", false}, {"player1", "", true}, {"player2", "", false}}))
                << "no row kicks on a client";
            EXPECT_EQ(ServerLobbyUi::instance->LobbyNameText->text, "Lobby: Brick Yard");
            EXPECT_EQ(ServerLobbyUi::instance->selectedMap->text, "Map: Arena");
        });
    // This call covers both joins and may hold the count of 2 as well as 3, so the test searches
    // for one entry and does not compare the list.
    std::vector<std::string> added = Registrations();
    EXPECT_NE(std::find(added.begin(), added.end(), Add("Brick Yard@HostPlayer@Arena@3@0@Demolition")), added.end())
        << "a join registers the new count at once";

    // Name plates: every body shows its owner's name on the other peers.
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        // A peer's own body is skipped. A missing body or name text makes the condition false,
        // which only means the wait goes on.
        for (uint64_t owner = 0; owner <= 2; ++owner) {
            if (owner == static_cast<uint64_t>(p)) continue;
            NetworkPlayer* body = FindBody(owner);
            if (!body || !body->NickText() || body->NickText()->text != PeerName(static_cast<int>(owner))) return false;
        }
        return true;
    }));

    // The host kicks player2 from its row.
    g.RunOn(0, [&] { ServerLobbyUi::instance->Rows()[2]->OnButtonPressed(); });
    // The kicked peer needs both the notice and a stopped manager; the remaining two need their
    // list to be back at two rows.
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        if (p == 2) return MainMenu::NotificationString == "YOU WERE KICKED BY THE ROOM OWNER" && !g.Manager(2).IsListening();
        return Rows().size() == 2;
    }));
    g.RunOn(2, [&] { EXPECT_FALSE(ServerLobbyUi::instance->LobbyView->activeSelf()) << "back in the main menu"; });
    g.RunOn(1, [&] { EXPECT_EQ(CountLine("player2 Left"), 1u); });
    // A count of 2 was also due when player1 joined. The earlier call has already drained that
    // one, so this match has to come from the kick.
    added = Registrations();
    EXPECT_NE(std::find(added.begin(), added.end(), Add("Brick Yard@HostPlayer@Arena@2@0@Demolition")), added.end())
        << "the lower count at once";
}

TEST_F(LobbyTest, APrivateLobbyRefusesTheWrongPasswordAndStartTakesEveryoneToTheMap) {
    port = CreateLobby("Quarry Night", "secret");
    g.RunOn(0, [&] { EXPECT_EQ(ServerLobbyUi::instance->LobbyNameText->text, "Private Lobby: Quarry Night"); });
    // The locked flag is now 1, and no field carries the password.
    EXPECT_EQ(Registrations(), (std::vector<std::string>{Add("Quarry Night@HostPlayer@Arena@1@1@Demolition")}))
        << "locked, and the password stays on the host";
    // The payload is name, password and one more field, separated by '@'. Only the case of the
    // password is wrong, so the refusal shows that case matters.
    g.RunOn(1, [&] {
        std::string payload = "player1@SECRET@0";
        g.Manager(1).ConnectionData.assign(payload.begin(), payload.end());
    });
    Join(1, port);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 1 || !g.Manager(1).IsListening(); }));
    g.RunOn(0, [&] { EXPECT_EQ(Rows().size(), 1u) << "refused: no row"; });
    // The same peer tries again after its refusal, with only the password changed.
    g.RunOn(1, [&] {
        std::string payload = "player1@secret@0";
        g.Manager(1).ConnectionData.assign(payload.begin(), payload.end());
    });
    Join(1, port);
    ASSERT_TRUE(UpTo(1, [] { return Rows().size() == 2; }));
    // Throws away the registrations caused by the join, so that the next call sees only what
    // starting the game sends.
    Registrations();

    g.RunOn(0, [&] { ServerLobbyUi::instance->StartServer(); });
    EXPECT_EQ(Registrations(), (std::vector<std::string>{"Remove"}));
    // Limited to peer 1, because peer 2 never joined and stays in its menu.
    ASSERT_TRUE(UpTo(1, [] { return Engine::current()->Scenes().GetActiveScene().name == "Arena"; }));
    g.RunOn(0, [&] { EXPECT_TRUE(ServerLobbyUi::GameStarted); });
    g.RunOn(1, [&] { EXPECT_TRUE(Networking::instance) << "the network game came along"; });
}

TEST_F(LobbyTest, ChatLinesReachEveryPeerOnceWithTheSendersListName) {
    port = CreateLobby("Brick Yard", "");
    Join(1, port);
    Join(2, port);
    ASSERT_TRUE(Everyone([] { return Rows().size() == 3; }));
    g.RunOn(1, [&] {
        Chat::instance->text->SetText("hello all");
        Chat::instance->SendChatMessage();
        EXPECT_EQ(Chat::instance->text->text, "") << "the field empties";
        // No network frame runs between sending and this check, so a count above 0 would mean that
        // the sender had written its line locally.
        EXPECT_EQ(CountLine("(player1): hello all"), 0u) << "the sender's own line comes back from the host";
    });
    ASSERT_TRUE(Everyone([] { return CountLine("(player1): hello all") == 1; }));
    g.RunOn(0, [&] {
        MainMenu::PlayerName = "Menu Name";  // the host's line uses its menu name, not its list record
        Chat::instance->text->SetText("welcome");
        Chat::instance->SendChatMessage();
    });
    ASSERT_TRUE(Everyone([] { return CountLine("(Menu Name): welcome") == 1; }));
    // The wait above ends at the first copy. These extra frames give a second copy time to arrive
    // before the count is checked.
    g.Frames(5);
    g.RunOn(0, [&] { EXPECT_EQ(CountLine("(player1): hello all"), 1u) << "the host shows it once, not twice"; });
}

TEST_F(LobbyTest, TheHostRefusesFloodsLongLinesAndStripsControlCharacters) {
    port = CreateLobby("Brick Yard", "");
    Join(1, port);
    ASSERT_TRUE(UpTo(1, [] { return Rows().size() == 2; }));
    g.RunOn(1, [&] {
        for (int i = 0; i < 7; ++i) Chat::instance->MessageToServer_ServerRpc("line " + std::to_string(i));
        Chat::instance->MessageToServer_ServerRpc(std::string(121, 'x'));
    });
    // A fixed number of frames, because the test is about lines that must not appear and there is
    // no event to wait for.
    g.Frames(10);
    g.RunOn(0, [&] {
        std::vector<std::string> lines = ChatLines();
        EXPECT_EQ(lines.size(), 5u) << "five lines in five seconds";
        // The size check above does not stop the test, and back() on an empty vector is undefined.
        if (!lines.empty()) {
            EXPECT_EQ(lines.back(), "(player1): line 4");
        }
        EXPECT_TRUE(g.Log(0).Contains("sends too fast"));
    });
    // Moves the host's time past the five-second window; otherwise the next two lines would be
    // dropped for their rate.
    g.RunOn(0, [&] { g.Env(0).RunFor(5.1f); });
    g.RunOn(1, [&] {
        Chat::instance->MessageToServer_ServerRpc(std::string(120, 'y'));
        Chat::instance->MessageToServer_ServerRpc("bell\x07 and\nnew line\x1b[31m");
    });
    // Control characters are removed without a space in their place, so "and", newline, "new"
    // becomes "andnew". Of the escape sequence only the escape character goes, and "[31m" stays as
    // text.
    ASSERT_TRUE(UpTo(1, [] { return CountLine("(player1): bell and" "new line[31m") == 1; }));
    g.RunOn(0, [&] { EXPECT_EQ(CountLine("(player1): " + std::string(120, 'y')), 1u) << "120 characters pass"; });
}

}  // namespace

// A map's chat box alone: lines that hide themselves and come back when the box opens.
namespace {

class ChatBoxTest : public ::testing::Test {
protected:
    HeadlessEngine env;
    Chat* chat = nullptr;
    void SetUp() override {
        auto tpl = Resources::Load("Ui/Chat");
        ASSERT_TRUE(tpl && tpl->Root()) << "content/resources/Ui/Chat.json";
        chat = Instantiate(*tpl)->GetComponentInChildren<Chat>(true);
        ASSERT_NE(chat, nullptr);
        // The timing tests rely on both settings: lines that disappear, and a box that is closed
        // until a test toggles it.
        ASSERT_TRUE(chat->MessagesDisappear);
        ASSERT_FALSE(chat->ChatOpened) << "a map's chat starts closed";
    }
    // Each line is a child of Content in the order written, so index 0 is the first line.
    SceneObject* Line(int i) { return chat->Content->GetChild(i)->gameObject(); }
};

// The times lie just around the limit: at 4.9 seconds the line is still shown, at 5.1 it is
// hidden. Opening brings it back for as long as the box stays open, and one frame after closing is
// enough to hide it again.
TEST_F(ChatBoxTest, ALineReceivedWhileClosedHidesAfterFiveSecondsAndOpeningShowsItAgain) {
    chat->WriteToBox("(player1): hi");
    env.RunFor(4.9f);
    EXPECT_TRUE(Line(0)->activeSelf());
    env.RunFor(0.2f);
    EXPECT_FALSE(Line(0)->activeSelf());
    chat->ToggleChat();
    EXPECT_TRUE(chat->ChatOpened);
    EXPECT_TRUE(Line(0)->activeSelf());
    EXPECT_TRUE(chat->SendButton->activeSelf());
    env.RunFor(6.0f);
    EXPECT_TRUE(Line(0)->activeSelf()) << "an open box keeps its old lines";
    chat->ToggleChat();
    env.Frame();
    EXPECT_FALSE(Line(0)->activeSelf()) << "open for five seconds or more: hidden at once on closing";
    EXPECT_FALSE(chat->SendButton->activeSelf());
}

// An open box does not stop the countdown of a new line. The difference from the test above is
// that there the line had already expired and was brought back by opening.
TEST_F(ChatBoxTest, ALineReceivedWhileOpenStillHidesFiveSecondsLater) {
    chat->ToggleChat();
    chat->WriteToBox("(player1): hi");
    env.RunFor(4.9f);
    EXPECT_TRUE(Line(0)->activeSelf());
    env.RunFor(0.2f);
    EXPECT_FALSE(Line(0)->activeSelf());
}

// An empty result means refused, which covers text over 120 characters, text with nothing left
// after cleaning, and invalid UTF-8 such as the byte 0xFF. The bytes C2 85 encode the control
// character U+0085 and are removed as a pair, while Cyrillic letters, also two bytes each, stay.
// The literal is split after \x7f because the following "c" would otherwise be read as part of the
// hex escape.
TEST(ChatCleanTest, ControlCharactersGoAndLongOrBrokenTextIsRefused) {
    const struct {
        std::string in, out;
    } cases[] = {{"plain", "plain"},
                 {"  padded  ", "padded"},
                 {"a\tb\x7f" "c", "abc"},
                 {"c1\xc2\x85" "line", "c1line"},
                 {"Привет", "Привет"},
                 {std::string(120, 'z'), std::string(120, 'z')},
                 {std::string(121, 'z'), ""},
                 {"\x01\x02", ""},
                 {"bad\xff", ""}};
    for (const auto& c : cases) EXPECT_EQ(Chat::CleanMessage(c.in), c.out) << c.in;
}

}  // namespace
