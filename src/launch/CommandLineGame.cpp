/*
 * Turns parsed command-line options into a running menu, a joined game, a hosted game or a solo
 * game. Start first checks the options and stores the mode, player name, server and port settings,
 * then arms any demo or tour, and only then connects or loads a map. Later steps rely on that
 * order, since they read the state the earlier ones set.
 */
#include "launch/CommandLineGame.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "frontend/MainMenu.h"
#include "frontend/SettingsManager.h"
#include "launch/DemoPilot.h"
#include "launch/JoinWatch.h"
#include "launch/SandboxTour.h"
#include "launch/MapLoadWatch.h"
#include "launch/UiScript.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/GameLauncher.h"
#include "multiplayer/ServerBrowser.h"
#include "platform/app/Application.h"
#include "platform/app/CommandLine.h"
#include "platform/core/HostPort.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "platform/ui/InputField.h"

namespace {
// The comma expression registers Start during static initialisation; the true only gives the
// constant a value.
const bool registered = (Application::SetGameStarter(&CommandLineGame::Start), true);

int Fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "shatterbox: %s\n", message.c_str());
    Log::Error(message);
    return code;
}
}  // namespace

bool CommandLineGame::SplitAddress(const std::string& text, std::string& host, uint16_t& port) {
    return SplitAddress(text, host, port, kDefaultPort);
}

bool CommandLineGame::SplitAddress(const std::string& text, std::string& host, uint16_t& port, uint16_t defaultPort) {
    return HostPort::Split(text, host, port, defaultPort);
}

// Exit code 2 marks a bad argument and 1 an action that failed. Returning at the first problem can
// leave earlier settings, such as the mode, already changed.
int CommandLineGame::Start(Engine& engine, const AppOptions& options) {
    // The demo map is only a fallback: a demo alone gets "Town", a demo with a map keeps that map,
    // and a demo that joins leaves this empty, which also skips the check below.
    std::string map = (options.demo || options.tour) && options.map.empty() && options.join.empty() ? kDemoMap : options.map;
    if (!map.empty() && engine.Scenes().IndexFromName(map) < 0)
        return Fail("no map '" + map + "' in the build list", 2);
    // Only the exact text "siege" selects Siege; anything else, including an empty mode, plays
    // Demolition.
    GamemodeManager::CurrentGamemode =
        options.mode == "siege" ? GamemodeManager::Gamemode::Siege : GamemodeManager::Gamemode::Demolition;

    if (!options.name.empty()) {
        if (!Utf::IsValidUtf8(options.name)) return Fail("--name: the name is not valid UTF-8", 2);
        if (Utf::HasControlCharacters(options.name)) return Fail("--name: the name holds control characters", 2);
        std::string problem = SettingsManager::PlayerNameError(options.name);
        if (!problem.empty()) return Fail("--name: " + problem, 2);
    }
    if (!options.master.empty()) {
        std::string host;
        uint16_t port = 0;
        if (!SplitAddress(options.master, host, port, ServerBrowser::kDefaultMasterPort))
            return Fail("--master needs HOST[:PORT], not '" + options.master + "'", 2);
        // The port is written out even when the option named none, because SplitAddress has filled
        // in the browser's default by then.
        ServerBrowser::MasterOverride = host + ":" + std::to_string(port);
    }
    if (options.port) {
        NetworkManager* nm = GameLauncher::EnsureNetworkManager();
        if (!nm) return Fail("cannot host a game");
        // Set on the network manager before HostMultiplayer runs further down.
        nm->Transport.Port = static_cast<uint16_t>(*options.port);
    }
    if (!options.script.empty()) {
        std::ifstream in(options.script);
        if (!in) return Fail("--script: cannot read " + options.script, 2);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<UiScript::Step> steps;
        std::string error;
        if (!UiScript::Parse(text.str(), steps, error)) return Fail("--script " + options.script + ": " + error, 2);
        UiScript::Play(std::move(steps));
    }

    // Joining takes this branch even when the options also start a game, because the join below
    // prefers the server browser's window. Without a named scene, index 0 loads the first scene in
    // the build list.
    if (!options.StartsGame() || !options.join.empty()) {
        // The menus, with the command line's name for this run once the menu has read the saved one.
        int index = 0;
        if (!options.scene.empty()) index = engine.Scenes().IndexFromName(options.scene);
        if (index < 0) return Fail("no scene '" + options.scene + "' in the build list", 2);
        if (!engine.Scenes().LoadSceneNow(index)) return 1;
        // The command line's name wins, then the saved one. "Player" fills in only for a join, so
        // plain menus can still show an empty name.
        if (!options.name.empty()) MainMenu::PlayerName = options.name;
        else if (MainMenu::PlayerName.empty() && !options.join.empty()) MainMenu::PlayerName = "Player";
    } else if (!options.name.empty()) {
        MainMenu::PlayerName = options.name;
    } else if (MainMenu::PlayerName.empty()) {
        MainMenu::PlayerName = "Player";
    }

    // Arming comes before any map load below, because the demo pilot attaches itself to the next
    // map scene that loads; armed afterwards, it would miss this one.
    if (options.demo) {
        // The pilot plays with the keyboard stand-ins of the touch controls.
        engine.SetDevelopment(true);
        DemoPilot::Arm();
    }
    if (options.tour) {
        engine.SetDevelopment(true);
        SandboxTour::Arm();
    }

    if (!options.join.empty()) {
        std::string host;
        uint16_t port = 0;
        if (!SplitAddress(options.join, host, port)) return Fail("--join needs ADDRESS[:PORT], not '" + options.join + "'", 2);
        // The port is already split off, so a colon still in the host means an IPv6 address.
        if (host.find(':') != std::string::npos)
            return Fail("--join: IPv6 addresses such as '" + host + "' are not supported; use an IPv4 address or a host name", 2);
        // On screen, through the browser's chosen-game window, so that a refusal shows "Failed to connect" there;
        // a headless or demo run has nobody to read it and ends through the join watch instead.
        ServerBrowser* browser = ServerBrowser::instance.get();
        if (browser && !engine.IsHeadless() && !options.demo) {
            // OnConnectToChosenServer takes no arguments, so the address and password have to be
            // in place first. No result is checked on this path, and Start returns 0; the direct
            // Join below fails with an exit code instead.
            browser->ChooseAddress(host, port);
            if (InputField* field = browser->passwordField.get()) field->SetText(options.password);
            browser->OnConnectToChosenServer();
        } else if (!GameLauncher::Join(host, port, MainMenu::PlayerName, options.password)) {
            return Fail("cannot join " + options.join);
        }
        // The second argument is true for the same headless and demo runs that skip the browser
        // window above.
        if (NetworkManager* nm = NetworkManager::Singleton) JoinWatch::Watch(*nm, engine.IsHeadless() || options.demo);
        Log::Info("Joining " + host + ":" + std::to_string(port) + " as " + MainMenu::PlayerName);
        return 0;
    }
    // The menu scene was loaded above in this case, so returning 0 lets the main loop run it.
    if (!options.StartsGame()) return 0;
    if (options.host) {
        // Hosting has to succeed before the map is loaded for all players; either failure ends the
        // start with code 1.
        if (!GameLauncher::HostMultiplayer(options.lobbyPassword)) return Fail("cannot host a game");
        if (!GameLauncher::LoadMapForAll(map)) return Fail("cannot load the map " + map);
        MapLoadWatch::Watch(map);
        Log::Info("Hosting " + map);
        return 0;
    }
    if (!GameLauncher::PlayMap(map)) return Fail("cannot start a game on " + map);
    MapLoadWatch::Watch(map);
    return 0;
}
