#include "launch/CommandLineGame.h"

#include <charconv>
#include <cstdio>

#include "frontend/MainMenu.h"
#include "frontend/SettingsManager.h"
#include "launch/DemoPilot.h"
#include "launch/JoinWatch.h"
#include "launch/SandboxTour.h"
#include "launch/MapLoadWatch.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/GameLauncher.h"
#include "platform/app/Application.h"
#include "platform/app/CommandLine.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"

namespace {
const bool registered = (Application::SetGameStarter(&CommandLineGame::Start), true);

int Fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "shatterbox: %s\n", message.c_str());
    Log::Error(message);
    return code;
}
}  // namespace

bool CommandLineGame::SplitAddress(const std::string& text, std::string& host, uint16_t& port) {
    port = kDefaultPort;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            portText = text.substr(close + 2);
            if (portText.empty()) return false;
        }
    } else {
        size_t colon = text.rfind(':');
        if (colon != std::string::npos && text.find(':') == colon) {
            host = text.substr(0, colon);
            portText = text.substr(colon + 1);
            if (portText.empty()) return false;
        } else {
            host = text;  // a bare IPv6 address has several colons and no port
        }
    }
    if (host.empty()) return false;
    if (!portText.empty()) {
        unsigned value = 0;
        auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (ec != std::errc() || p != portText.data() + portText.size() || value == 0 || value > 65535) return false;
        port = static_cast<uint16_t>(value);
    }
    return true;
}

int CommandLineGame::Start(Engine& engine, const AppOptions& options) {
    std::string map = (options.demo || options.tour) && options.map.empty() && options.join.empty() ? kDemoMap : options.map;
    if (!map.empty() && engine.Scenes().IndexFromName(map) < 0)
        return Fail("no map '" + map + "' in the build list", 2);
    GamemodeManager::CurrentGamemode =
        options.mode == "siege" ? GamemodeManager::Gamemode::Siege : GamemodeManager::Gamemode::Demolition;

    if (!options.name.empty()) {
        if (!Utf::IsValidUtf8(options.name)) return Fail("--name: the name is not valid UTF-8", 2);
        if (Utf::HasControlCharacters(options.name)) return Fail("--name: the name holds control characters", 2);
        std::string problem = SettingsManager::PlayerNameError(options.name);
        if (!problem.empty()) return Fail("--name: " + problem, 2);
        MainMenu::PlayerName = options.name;
    } else if (MainMenu::PlayerName.empty()) {
        MainMenu::PlayerName = "Player";
    }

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
        if (host.find(':') != std::string::npos)
            return Fail("--join: IPv6 addresses such as '" + host + "' are not supported; use an IPv4 address or a host name", 2);
        if (!GameLauncher::Join(host, port, MainMenu::PlayerName, options.password))
            return Fail("cannot join " + options.join);
        if (NetworkManager* nm = NetworkManager::Singleton) JoinWatch::Watch(*nm, engine.IsHeadless() || options.demo);
        Log::Info("Joining " + host + ":" + std::to_string(port) + " as " + MainMenu::PlayerName);
        return 0;
    }
    if (options.host) {
        if (options.port) {
            NetworkManager* nm = GameLauncher::EnsureNetworkManager();
            if (!nm) return Fail("cannot host a game");
            nm->Transport.Port = static_cast<uint16_t>(*options.port);
        }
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
