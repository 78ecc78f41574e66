// Starts games from the command line (--map, --host, --join, --demo) the way the menus do.
#pragma once

#include <cstdint>
#include <string>

struct AppOptions;
class Engine;

class CommandLineGame {
public:
    static constexpr uint16_t kDefaultPort = 7777;
    static constexpr const char* kDemoMap = "Town";

    // The game's part of Application: returns 0 to run the main loop, or an exit code.
    static int Start(Engine& engine, const AppOptions& options);
    // "host", "host:port", "[v6]:port": false for an empty host or a port outside 1..65535.
    static bool SplitAddress(const std::string& text, std::string& host, uint16_t& port);
    // The same with another port for text that names none.
    static bool SplitAddress(const std::string& text, std::string& host, uint16_t& port, uint16_t defaultPort);
};
