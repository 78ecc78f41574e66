/*
 * Starts the real game binary as separate headless processes and judges them by their log files
 * and exit codes. Process wraps one such child: its constructor forks and launches, WaitForLog
 * polls the log for a phrase, Wait reaps the child, and the destructor kills whatever is still
 * running. The tests go from a direct join, through joins that fail or lose their host, to a whole
 * lobby session played by scripts against a master server. Order matters throughout: a host must
 * have announced itself in a log before a client is started against it. Folder names carry the
 * test's process id, so parallel runs stay apart.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/MasterProcess.h"

namespace {

namespace fs = std::filesystem;

// One shatterbox process with its own config, state and log.
class Process {
public:
    // After fork the parent returns with the child's id, while the child runs the rest of the body
    // and never leaves it. The environment and output are changed only in the child, so the test's
    // own stay as they were.
    Process(const fs::path& home, const std::vector<std::string>& args) : log(home / "game.log") {
        fs::create_directories(home);
        pid = fork();
        if (pid != 0) return;
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        std::string out = (home / "output.txt").string();
        FILE* f = freopen(out.c_str(), "w", stdout);
        (void)f;
        // stderr follows stdout into output.txt, so messages printed before or outside the game's
        // log end up in the same folder.
        dup2(fileno(stdout), fileno(stderr));
        std::vector<std::string> all = {SHATTERBOX_BINARY, "--headless", "--log", log.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of `all`, so they are taken only after the last
        // insert: a growing vector moves its strings and would leave them dangling. execv needs
        // the closing null to find the end of the list.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the copy of the test program at once, without
        // running its exit handlers or flushing its inherited buffers, and 127 then shows up as
        // the result of Wait.
        _exit(127);
    }
    ~Process() {
        // A child already reaped by Wait must not be signalled, since its id may belong to another
        // process by now. The check for a positive id matters too: kill with -1 would signal every
        // process the user may signal. The waitpid after the kill keeps no zombie behind.
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Reads the whole file afresh on each call. Before the game has created its log the result is
    // an empty string, so polling may begin straight after the launch.
    std::string Log() const {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Looks at the log alone and not at the process: if the child dies early, the call still runs
    // for its full time before returning false.
    bool WaitForLog(const std::string& fragment, double seconds) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Log().find(fragment) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Polls with WNOHANG so that a hung child cannot hang the test. A normal end gives the exit
    // code, a signal gives 128 plus its number (SIGKILL, 9, gives 137), and -1 means the time ran
    // out with the child still running, which leaves it to the destructor.
    int Wait(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

private:
    fs::path log;
    pid_t pid = -1;
    bool exited = false;
};

// The processes' folders (logs, preferences) stay for a look when the test failed.
void RemoveUnlessFailed(const fs::path& dir) {
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
    else std::printf("The processes' logs are kept in %s\n", dir.c_str());
}

TEST(MultiplayerProcessTest, AClientJoinsShootsAWallAndLeavesAndTheHostSeesBoth) {
    fs::path dir = fs::temp_directory_path() / ("sb-mp-" + std::to_string(::getpid()));
    // Derived from the process id so that parallel runs seldom meet: id 12345 gives port 32345.
    std::string port = std::to_string(20000 + ::getpid() % 20000);
    {
        Process host(dir / "host", {"--host", "--map", "ProvingGround", "--port", port, "--name", "Hoster", "--seconds", "60"});
        ASSERT_TRUE(host.WaitForLog("Hosting ProvingGround", 30)) << host.Log();
        Process client(dir / "client",
                       {"--join", "127.0.0.1:" + port, "--name", "Tester", "--demo", "--seconds", "12"});
        EXPECT_EQ(client.Wait(45), 0) << client.Log();
        EXPECT_TRUE(host.WaitForLog("Tester Left", 20)) << host.Log();
        // Copied only after the host has reported the client leaving, so the log already holds the
        // hits that came before.
        std::string hostLog = host.Log();
        std::string clientLog = client.Log();
        EXPECT_NE(hostLog.find("Damage from client"), std::string::npos)
            << "the host applied the client's hits\n" << hostLog << "client:\n" << clientLog;
        EXPECT_NE(clientLog.find("Demo started"), std::string::npos) << clientLog;
    }
    // The inner block has ended both processes by now, so none of them still writes into the
    // folder being removed.
    RemoveUnlessFailed(dir);
}

// A client that cannot join, or loses its host, says so in its log and ends with the exit code for a lost game.
TEST(MultiplayerProcessTest, AJoinThatFailsOrLosesItsHostEndsWithAReasonAndAnErrorCode) {
    fs::path dir = fs::temp_directory_path() / ("sb-mp-lost-" + std::to_string(::getpid()));
    // Ports above the other test's range (20000..39999): both run at once under ctest.
    std::string port = std::to_string(40000 + 2 * (::getpid() % 10000));
    // One above the host's port, which is always even, so this one is always odd and never the
    // host's. For process id 12345 the pair is 44690 and 44691.
    std::string closedPort = std::to_string(40001 + 2 * (::getpid() % 10000));
    constexpr int kLost = 3;
    {
        Process host(dir / "host", {"--host", "--map", "ProvingGround", "--port", port, "--lobby-password", "Secret",
                                    "--seconds", "25"});
        ASSERT_TRUE(host.WaitForLog("Hosting ProvingGround", 30)) << host.Log();
        struct Case {
            const char* what;
            std::vector<std::string> args;
            const char* said;
        };
        // The first password differs from the host's "Secret" only in the case of one letter, so a
        // comparison that ignores case would let the client in and fail the test.
        const Case cases[] = {
            {"wrong password", {"--join", "127.0.0.1:" + port, "--password", "secret", "--demo"}, "host refused"},
            {"nobody listening", {"--join", "127.0.0.1:" + closedPort, "--seconds", "60"}, "Failed to connect"},
        };
        for (const Case& c : cases) {
            Process client(dir / c.what, c.args);
            EXPECT_EQ(client.Wait(40), kLost) << c.what << "\n" << client.Log();
            EXPECT_NE(client.Log().find(c.said), std::string::npos) << c.what << "\n" << client.Log();
        }
        // This client is given no --seconds of its own. It has to be in the game before the host's
        // 25 seconds are over, a time the two failing clients above also draw on.
        Process joined(dir / "joined", {"--join", "127.0.0.1:" + port, "--password", "Secret", "--demo"});
        ASSERT_TRUE(joined.WaitForLog("Demo started", 30)) << joined.Log();
        // The host is expected to end normally with 0, and only then is the client expected to
        // notice and end with kLost.
        EXPECT_EQ(host.Wait(40), 0) << host.Log();
        EXPECT_EQ(joined.Wait(30), kLost) << joined.Log();
        EXPECT_NE(joined.Log().find("the server was closed"), std::string::npos) << joined.Log();
    }
    RemoveUnlessFailed(dir);
}

// A free TCP/UDP port for the host's game: the kernel's pick for a UDP socket, released again.
uint16_t FreePort() {
    UdpProbe probe;
    return probe.LocalPort();
}

// The stream is a temporary, so the script is flushed and closed at the end of that statement,
// before a process can be told to read it.
fs::path WriteScript(const fs::path& dir, const std::string& name, const std::string& steps) {
    fs::create_directories(dir);
    fs::path p = dir / name;
    std::ofstream(p) << steps;
    return p;
}

// The whole way through the menus on three processes: the master server, a host that creates a lobby with a
// password, and a client that finds it, is refused with a wrong password, joins, chats and is taken to the map;
// the host stays until it sees the client leave the map.
TEST(MultiplayerProcessTest, AClientFindsAPasswordLobbyInTheBrowserChatsAndIsTakenIntoTheMap) {
    fs::path dir = fs::temp_directory_path() / ("sb-menu-" + std::to_string(::getpid()));
    const std::string gamePort = std::to_string(FreePort());
    // Declared outside the block of the two game processes, so it outlives them and can still be
    // asked about its list afterwards. It is given the same game port that the host is started
    // with below.
    MasterProcess master({"--game-port", gamePort});
    ASSERT_TRUE(master.Listening()) << master.Log();
    const std::string masterAddress = "127.0.0.1:" + std::to_string(master.Port());
    // The two scripts wait on each other's visible effects: the host answers only after seeing
    // "hello", the client goes on only after "hi there", and the host quits only after "Joiner
    // Left". Changing a name or chat line in one script needs the same change in the other, or
    // both stall until their time is up.
    fs::path hostScript = WriteScript(dir, "host.txt", R"(
click MenuCanvas/Buttons/MainButtons/Play
click MenuCanvas/Buttons/GamemodeSelectionButtons/Demolition
click MenuCanvas/MapSelection/Screen/Selected/HostLobby
type Lobby/Creation/Box/Name Brick Yard
type Lobby/Creation/Box/Password secret
click Lobby/Creation/Box/Create
wait Lobby/View
wait-text Lobby/View/PlayerList Joiner
wait-text Lobby/View/Chat (Joiner): hello
type Lobby/View/Chat/Field hi there
click Lobby/View/Chat/Send
sleep 1
click Lobby/View/Start
wait-scene Town
wait-text Chat/Chat/List Joiner Left
quit
)");
    // The wrong password goes first and the right one is typed into the same box, which also
    // checks that a refusal leaves the panel usable.
    fs::path clientScript = WriteScript(dir, "client.txt", R"(
click MenuCanvas/Buttons/MainButtons/Multiplayer
wait-text ServerBrowser/Panel/List/Rows Brick Yard
click ServerBrowser/Panel/List/Rows/Server
wait ServerBrowser/ChosenGame/Box/Password
type ServerBrowser/ChosenGame/Box/Password wrong
click ServerBrowser/ChosenGame/Box/Connect
wait-text ServerBrowser/ChosenGame/Box/Failure Failed to connect
type ServerBrowser/ChosenGame/Box/Password secret
click ServerBrowser/ChosenGame/Box/Connect
wait Lobby/View
wait-text Lobby/View/PlayerList Hoster
type Lobby/View/Chat/Field hello
click Lobby/View/Chat/Send
wait-text Lobby/View/Chat (Hoster): hi there
wait-scene Town
sleep 1
quit
)");
    {
        Process host(dir / "host", {"--master", masterAddress, "--port", gamePort, "--name", "Hoster", "--script",
                                    hostScript.string(), "--seconds", "90"});
        // The client starts only once the master holds the lobby, so its browser has a row to
        // find.
        ASSERT_TRUE(master.WaitForLog("Holding 1 game(s)", 30)) << host.Log();
        Process client(dir / "client", {"--master", masterAddress, "--name", "Joiner", "--script",
                                        clientScript.string(), "--seconds", "80"});
        // The client is waited for first because the host's script cannot finish before the client
        // has left.
        EXPECT_EQ(client.Wait(85), 0) << client.Log();
        EXPECT_EQ(host.Wait(30), 0) << host.Log();
        const std::string clientLog = client.Log(), hostLog = host.Log();
        EXPECT_NE(clientLog.find("Failed to connect"), std::string::npos) << "the wrong password was refused";
        EXPECT_NE(clientLog.find("Chat: (Joiner): hello"), std::string::npos) << "the client's own line came back";
        EXPECT_NE(hostLog.find("Chat: (Joiner): hello"), std::string::npos) << hostLog;
        EXPECT_NE(hostLog.find("Client 1 refused: wrong password"), std::string::npos) << hostLog;
        EXPECT_EQ(hostLog.find("secret"), std::string::npos) << "the password is never logged";
    }
    EXPECT_TRUE(master.WaitForLog("Holding 0 game(s)", 10)) << "the start took the lobby off the list\n" << master.Log();
    RemoveUnlessFailed(dir);
}

}  // namespace
