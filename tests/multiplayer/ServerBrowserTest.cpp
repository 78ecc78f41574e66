// The server browser against a stand-in master server on loopback: packets, dispatch, the list screen.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/MainMenu.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerBrowser.h"
#include "multiplayer/ServerLobbyUi.h"
#include "multiplayer/ServerUi.h"
#include "platform/app/SystemServices.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "support/EngineFixture.h"
#include "tools/MasterProcess.h"

namespace {

// Gives each test its own preferences, a UDP probe in the place of the master server and a browser
// made from the real UI template. Tests read what the browser sent with master.Drain and feed it
// packets with Answer. The browser pointer refers to a component of the instantiated object and is
// not owned here.
class ServerBrowserTest : public EngineTest {
protected:
    Preferences prefs;
    UdpProbe master;
    ServerBrowser* browser = nullptr;

    void SetUp() override {
        Preferences::SetCurrent(&prefs);
        MainMenu::ResetState();
        MainMenu::PlayerName = "Hoster";
        // Set before the browser is created, because its socket begins to resolve and connect on
        // another thread from then on.
        ServerBrowser::MasterOverride = "127.0.0.1:" + std::to_string(master.LocalPort());
        auto tpl = Resources::Load("Ui/ServerBrowser");
        ASSERT_TRUE(tpl && tpl->Root()) << "content/resources/Ui/ServerBrowser.json";
        browser = Instantiate(*tpl)->GetComponent<ServerBrowser>();
        ASSERT_NE(browser, nullptr);
        // The socket resolves and connects on its own thread.
        for (int i = 0; i < 400 && browser->LocalPort() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The loop above polls 400 times with 5 ms pauses, about two seconds at most. A port still
        // at 0 means there is nowhere to send answers to.
        ASSERT_NE(browser->LocalPort(), 0);
    }
    void TearDown() override {
        ServerBrowser::MasterOverride.clear();
        MainMenu::ResetState();
        // The current preferences point at a member of this fixture, so the pointer is cleared
        // before that member is destroyed.
        Preferences::SetCurrent(nullptr);
    }
    // The master server's answers, each as one datagram, then enough frames to handle them.
    void Answer(const std::vector<std::string>& datagrams, int frames = -1) {
        for (const std::string& d : datagrams) master.Send(browser->LocalPort(), d);
        // This also empties the probe: packets the browser sent earlier are gone afterwards, so a
        // test that wants to check them has to call Drain before Answer.
        WaitForQueue();
        // The browser handles one datagram per frame, so the default is one frame for each plus
        // two: three datagrams get five frames. At 0.01 s a frame, that moves the browser's timers
        // by just 0.05 s.
        env.Frames(frames < 0 ? static_cast<int>(datagrams.size()) + 2 : frames, 0.01f);
    }
    // Gives the receive thread time to queue what was sent.
    void WaitForQueue() { master.Drain(0.1); }
    // Names come in the order of the list's children, which is the order of the rows on screen.
    // Filtered rows stay in the list as inactive objects, and shownOnly leaves them out.
    std::vector<std::string> RowNames(bool shownOnly) {
        std::vector<std::string> out;
        Transform* list = browser->ServerListParent.get();
        for (int i = 0; i < list->childCount(); ++i) {
            SceneObject* row = list->GetChild(i)->gameObject();
            if (shownOnly && !row->activeSelf()) continue;
            out.push_back(row->GetComponent<ServerUi>()->LobbyName->text);
        }
        return out;
    }
};

TEST_F(ServerBrowserTest, ARefreshAsksForTheVersionThenTheList) {
    // Opening the view refreshes by itself, without a press of the button.
    browser->ToggleView();
    EXPECT_TRUE(browser->IsOpen());
    EXPECT_EQ(master.Drain(), (std::vector<std::string>{"vers", "GetEu"}));
}

TEST_F(ServerBrowserTest, TwoPressesOfRefreshWithinTwoSecondsRefreshOnce) {
    browser->RefreshButtonPressed();
    env.RunFor(1.0f);
    browser->RefreshButtonPressed();
    EXPECT_EQ(master.Drain(), (std::vector<std::string>{"vers", "GetEu"}));
    // This press comes 2.1 s after the first one but just 1.1 s after the ignored one, so an
    // ignored press must not start the two seconds again. The Drain above emptied the probe, so
    // one pair of requests here means one new refresh.
    env.RunFor(1.1f);
    browser->RefreshButtonPressed();
    EXPECT_EQ(master.Drain(), (std::vector<std::string>{"vers", "GetEu"})) << "two seconds later it works again";
}

TEST_F(ServerBrowserTest, OneDatagramIsHandledPerFrameOldestFirst) {
    browser->RefreshList();
    for (const char* name : {"Charlie Yard", "Alpha Yard", "Bravo Yard"})
        master.Send(browser->LocalPort(), std::string("s@") + name + "@Owner@127.0.0.1@Town@1@0@7777@Demolition");
    WaitForQueue();
    std::vector<size_t> counts;
    // All three datagrams are queued before the first frame. The list grows by one in each of
    // three frames, and the fourth finds nothing left, hence 1, 2, 3, 3.
    for (int i = 0; i < 4; ++i) {
        env.Frame(0.01f);
        counts.push_back(browser->Servers.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 3, 3}));
    EXPECT_EQ(RowNames(true), (std::vector<std::string>{"Alpha Yard", "Bravo Yard", "Charlie Yard"}))
        << "sorted by lobby name; a row that sorts first moves to the top";
}

TEST_F(ServerBrowserTest, WithTheMasterServerSilentTheNoteShowsAfterFiveSecondsAndNotBefore) {
    browser->RefreshList();
    SceneObject* note = browser->ServersUnavailableMsg.get();
    env.RunFor(4.9f, 0.05f);
    EXPECT_FALSE(note->activeSelf());
    // 4.9 s and 0.2 s make 5.1 s, so the five seconds run out within this step.
    env.RunFor(0.2f, 0.05f);
    EXPECT_TRUE(note->activeSelf());
    // Any datagram, the version too, counts as an answer.
    browser->RefreshList();
    Answer({std::string("v@") + SystemServices::Version()});
    // The note was on screen from the first half, so this checks both that it went away again and
    // that an answered refresh does not bring it back after five seconds.
    env.RunFor(5.1f, 0.05f);
    EXPECT_FALSE(note->activeSelf());
}

// One datagram and what it should leave behind. The locked and mode fields are compared just when
// a game is listed. The logged field must be an empty string and not null when no line is
// expected, because the test reads its first character.
struct PacketCase {
    const char* label;
    std::string datagram;
    size_t listed;          // games in Servers afterwards
    bool locked;
    const char* mode;
    const char* logged;     // a line the dispatcher writes, empty for none
};
// GoogleTest prints parameters through this operator. The label keeps raw bytes, such as the one
// in the NotUtf8 case, out of the output.
std::ostream& operator<<(std::ostream& os, const PacketCase& c) { return os << c.label; }

// Adds a parameter to the fixture, so each datagram meets a newly created browser with an empty
// list.
class ServerBrowserPacketTest : public ServerBrowserTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(ServerBrowserPacketTest, IsHandled) {
    const PacketCase& c = GetParam();
    Answer({c.datagram});
    ASSERT_EQ(browser->Servers.size(), c.listed);
    if (c.listed) {
        EXPECT_EQ(browser->Servers[0].locked, c.locked);
        EXPECT_EQ(browser->Servers[0].Gamemode, c.mode);
    }
    if (*c.logged) {
        EXPECT_TRUE(log().Contains(c.logged)) << c.logged;
    }
    // Holds for dropped and unknown packets too: a datagram that cannot be used still shows that
    // the master server is there.
    EXPECT_TRUE(browser->Responded());
}

// After the "s" come lobby name, owner, address, map, players, lock flag, port and, as an optional
// ninth field, the mode. Without a ninth field the mode is Demolition. The lock flag counts just
// when it is "1", so "yes" leaves the game unlocked. GoogleTest builds test names from the labels,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, ServerBrowserPacketTest,
    ::testing::Values(
        PacketCase{"EightFieldsLockedIsDemolition", "s@Brick Yard@Hoster@10.0.0.5@Town@3@1@7777", 1, true, "Demolition", ""},
        PacketCase{"NineFieldsSiege", "s@Brick Yard@Hoster@10.0.0.5@Town@3@0@7777@Siege", 1, false, "Siege", ""},
        PacketCase{"LockedOnlyForOne", "s@Brick Yard@Hoster@10.0.0.5@Town@3@yes@7777@Siege", 1, false, "Siege", ""},
        PacketCase{"ThreeFieldsDropped", "s@Brick Yard@Hoster", 0, false, "", "with fields missing: s@Brick Yard@Hoster"},
        PacketCase{"UnknownKind", "Hello@there", 0, false, "", "Unknown packet Hello@there"},
        PacketCase{"NotUtf8", std::string("s@Bad\xff@Hoster@10.0.0.5@Town@3@0@7777"), 0, false, "", "not UTF-8"}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.label); });

TEST_F(ServerBrowserTest, AnotherVersionEndsBrowsingWithANotice) {
    SceneObject* menuObject = CreateObject("Menu");
    SceneObject* box = CreateObject("Box");
    Text* message = CreateObject("Message")->AddComponent<Text>();
    MainMenu* menu = menuObject->AddComponent<MainMenu>();
    menu->NotificationView = box;
    menu->NotificationMessage = message;
    // The box starts hidden, so finding it active later proves that the notice opened it.
    box->SetActive(false);

    browser->ToggleView();
    Answer({std::string("v@") + SystemServices::Version()});
    EXPECT_TRUE(log().Contains(std::string("Server version ") + SystemServices::Version()));
    EXPECT_TRUE(browser->IsOpen()) << "the same version only logs";
    EXPECT_FALSE(box->activeSelf());

    // Unlike the matching version above, this one closes the browser and raises the notice through
    // the MainMenu built here.
    Answer({"v@99.0.0"});
    EXPECT_FALSE(browser->IsOpen());
    EXPECT_TRUE(box->activeSelf());
    EXPECT_EQ(message->text, "Please update your game");
}

TEST_F(ServerBrowserTest, RowsShowTheirTextsAndFilterBySearchAndLock) {
    // The third game has "brick" in its owner and map but not in its name, so a search that looked
    // at those fields would show a row too many. The second has a player count that is not a
    // number.
    Answer({"s@Brick Yard@Hoster@10.0.0.5@Town@3@1@7777@Demolition", "s@brickworks@Other@10.0.0.6@Town@x@0@7777",
            "s@Quarry@brick owner@10.0.0.7@Brick Town@2@0@7777"});
    ASSERT_EQ(browser->Servers.size(), 3u);
    Transform* list = browser->ServerListParent.get();
    // Rows are reached by their sorted place: "Brick Yard", then "brickworks", then "Quarry".
    ServerUi* first = list->GetChild(0)->gameObject()->GetComponent<ServerUi>();
    EXPECT_EQ(first->LobbyName->text, "Brick Yard");
    EXPECT_EQ(first->Players->text, "3/8");
    EXPECT_TRUE(first->lockImg->activeSelf());
    ServerUi* second = list->GetChild(1)->gameObject()->GetComponent<ServerUi>();
    EXPECT_EQ(second->Players->text, "x/8") << "shown as text";
    EXPECT_EQ(browser->Servers[1].players, 0) << "and counted as 0";
    EXPECT_FALSE(second->lockImg->activeSelf());

    // The search ignores case, and the rows change within the call, without a frame in between.
    browser->SearchField->SetText("BRICK");
    EXPECT_EQ(RowNames(true), (std::vector<std::string>{"Brick Yard", "brickworks"})) << "owner and map are not searched";
    // Both filters apply together: "Brick Yard" matches the search but is locked, so just
    // "brickworks" remains.
    browser->hideLocked->SetIsOn(true);
    EXPECT_EQ(RowNames(true), (std::vector<std::string>{"brickworks"}));
    browser->SearchField->SetText("");
    browser->hideLocked->SetIsOn(false);
    // Rows that were filtered out come back without a new answer from the master server.
    EXPECT_EQ(RowNames(true).size(), 3u);
}

TEST_F(ServerBrowserTest, TheChosenGameWindowAsksForAPasswordOnlyForALockedGame) {
    Answer({"s@Brick Yard@Hoster@10.0.0.5@Town@3@1@7777", "s@Open Yard@Other@10.0.0.6@Town@1@0@7777"});
    Transform* list = browser->ServerListParent.get();
    list->GetChild(0)->gameObject()->GetComponent<ServerUi>()->OnClicked();
    EXPECT_TRUE(browser->ServerInfoWindow->activeSelf());
    EXPECT_FALSE(browser->IsOpen());
    EXPECT_EQ(browser->LobbyName->text, "Brick Yard");
    EXPECT_EQ(browser->PlayerCount->text, "Players: 3/8");
    EXPECT_EQ(browser->OwnerName->text, "Owner: Hoster");
    EXPECT_TRUE(browser->hasPasswordText->activeSelf());
    EXPECT_TRUE(browser->passwordField->gameObject()->activeSelf());
    // Passing true leads back to the list, from where the second game is chosen. The same window
    // is used again, so the password parts shown for the locked game have to be hidden for the
    // open one.
    browser->CloseChosenServerWindow(true);
    EXPECT_TRUE(browser->IsOpen());
    list->GetChild(1)->gameObject()->GetComponent<ServerUi>()->OnClicked();
    EXPECT_FALSE(browser->hasPasswordText->activeSelf());
    EXPECT_FALSE(browser->passwordField->gameObject()->activeSelf());
}

TEST_F(ServerBrowserTest, AnUnreachableGameEndsInFailedToConnectAfterTheTimeOut) {
    // A port nobody listens on: the attempt is abandoned at the first frame after five seconds.
    UdpProbe silent;
    // The probe holds the port but never answers, so the attempt can end only through the
    // time-out. ChooseAddress picks a game without needing a row in the list.
    browser->ChooseAddress("127.0.0.1", silent.LocalPort());
    browser->OnConnectToChosenServer();
    EXPECT_TRUE(browser->ConnectigScreen->activeSelf());
    env.RunFor(4.9f, 0.05f);
    EXPECT_TRUE(browser->IsConnecting());
    // Brings the total to 5.2 s, just past the five seconds allowed.
    env.RunFor(0.3f, 0.05f);
    EXPECT_FALSE(browser->IsConnecting());
    EXPECT_FALSE(browser->ConnectigScreen->activeSelf());
    EXPECT_TRUE(browser->ServerInfoWindow->activeSelf());
    EXPECT_EQ(browser->DisconnectionMessage->text, "Failed to connect");
    EXPECT_TRUE(log().Contains("Failed to connect to 127.0.0.1:" + std::to_string(silent.LocalPort())));
}

// A join that did not go through the browser (a headless or demo run) ends with no chosen game to name.
TEST_F(ServerBrowserTest, AFailedJoinTheBrowserDidNotStartNamesNoEmptyAddress) {
    // No game was chosen in this test, so a log line naming one would have nothing on either side
    // of the colon.
    browser->CancelConnection();
    EXPECT_FALSE(log().Contains("Failed to connect to :"));
}

TEST_F(ServerBrowserTest, ARegistrationSaysALobbyIsLockedButNeverSendsItsPassword) {
    SceneObject* lobby = CreateObject("Lobby");
    lobby->AddComponent<ServerLobbyUi>();
    ServerLobbyUi::LobbyPassword = "";
    ServerBrowser::AddToMasterServer("Brick Yard", "Town", 2, false, "Demolition");
    // The owner "Hoster" is not an argument: it is the MainMenu::PlayerName set in SetUp.
    EXPECT_EQ(master.Drain(), (std::vector<std::string>{"Add@Brick Yard@Hoster@Town@2@0@Demolition"}));
    ServerLobbyUi::LobbyPassword = "secret";
    ServerBrowser::AddToMasterServer("Brick Yard", "Town", 2, true, "Siege");
    // The whole packet is compared, so the password could not slip into any field unnoticed; the
    // lock shows just as the 1.
    EXPECT_EQ(master.Drain(), (std::vector<std::string>{"Add@Brick Yard@Hoster@Town@2@1@Siege"}));
    // The password is a static that outlives the test, and TearDown does not clear it.
    ServerLobbyUi::LobbyPassword = "";
}

TEST_F(ServerBrowserTest, TheMasterAddressIsAPreference) {
    // The override set in SetUp has to go first so that the address comes from the browser's own
    // settings.
    ServerBrowser::MasterOverride.clear();
    // A colon with no port after it is refused, while a bare host name further down is accepted.
    EXPECT_FALSE(browser->SetMasterAddress("no port here:"));
    ASSERT_TRUE(browser->SetMasterAddress("127.0.0.1:" + std::to_string(master.LocalPort())));
    EXPECT_EQ(prefs.GetString("masterServer"), "127.0.0.1:" + std::to_string(master.LocalPort()));
    ASSERT_TRUE(browser->SetMasterAddress("localhost"));
    EXPECT_EQ(browser->MasterAddress(), "localhost:8889") << "the usual port when none is given";
}

TEST_F(ServerBrowserTest, TheTestServerSettingPicksTheLoopbackMasterOnlyInDevelopment) {
    ServerBrowser::MasterOverride.clear();
    browser->ServerMasterIp = "master.example";
    const std::string port = std::to_string(browser->ServerMasterPort);
    // Both settings are global, so a destructor puts them back however the test is left.
    struct Restore {
        ~Restore() {
            Networking::TestServer = false;
            Engine::current()->SetDevelopment(false);
        }
    } restore;
    Engine::current()->SetDevelopment(false);
    Networking::TestServer = true;
    // The loopback address needs both switches. TestServer without development gives the normal
    // master, as does development without TestServer. The port stays the same in all three cases.
    EXPECT_EQ(browser->MasterAddress(), "master.example:" + port) << "a player's game never talks to the test server";
    Engine::current()->SetDevelopment(true);
    EXPECT_EQ(browser->MasterAddress(), "127.0.0.1:" + port);
    Networking::TestServer = false;
    EXPECT_EQ(browser->MasterAddress(), "master.example:" + port);
}

}  // namespace
