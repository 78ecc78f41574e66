// The options of the shatterbox binary and their parsing.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct AppOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool dev = false;
    bool noAds = false;       // --no-ads: the null advertising provider
    bool gles = false;        // --gles: ask for an OpenGL ES 3.0 context, as phones have
    int windowWidth = 1280;   // --window WIDTHxHEIGHT
    int windowHeight = 720;
    std::string prefsPath;    // empty: the default in the user's config folder
    std::string contentDir;   // empty: found next to the executable
    std::string scene;        // name or build index; empty: index 0
    std::string logPath;      // empty: the default in the user's state folder
    std::string screenshotPath;  // a PNG of the last frame, written when the run ends
    std::optional<long long> frames;
    std::optional<double> seconds;

    // Starting a game without the menus (the game registers the code that does it, see Application).
    std::string map;             // --map NAME: a single-player game on that map, or the map a --host game plays
    std::string mode;            // "demolition" or "siege"; empty: demolition
    bool host = false;           // --host: a multiplayer game others can join
    std::string lobbyPassword;   // --lobby-password: what joining players must give
    std::optional<int> port;     // --port: the port a --host game (or a lobby made in the menu) listens on
    std::string join;            // --join ADDRESS[:PORT]
    std::string name;            // --name: the player's name for this run
    std::string password;        // --password: the password sent when joining
    bool demo = false;           // --demo: a game that plays itself, then prints a summary
    bool tour = false;           // --tour: a sandbox game that tries its features by itself
    std::optional<double> screenshotEvery;  // --screenshot-every SECONDS DIR
    std::string screenshotDir;

    std::string master;          // --master HOST[:PORT]: the master server for this run
    std::string script;          // --script FILE: interface steps to play (see launch/UiScript.h)

    // Advertising covers the screen and holds the controls: never in a run that plays itself (a demo, a tour).
    bool ShowsAds() const { return !noAds && !demo && !tour; }
    bool StartsGame() const { return !map.empty() || host || !join.empty() || demo || tour; }
    // Options the game applies even when the run starts in a menu.
    bool HasGameOptions() const { return StartsGame() || !master.empty() || !script.empty() || port || !name.empty(); }

    bool operator==(const AppOptions&) const = default;
};

enum class ParseStatus { Run, Error };

class CommandLine {
public:
    // On Error, `error` says what was wrong in words a player understands.
    static ParseStatus Parse(const std::vector<std::string>& args, AppOptions& out, std::string& error);
    static std::string HelpText();
};
