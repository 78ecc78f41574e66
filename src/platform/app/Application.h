// Starts the game from its options: logging, preferences, content, the engine, the window and the main loop.
#pragma once

#include <functional>
#include <string>

#include "platform/app/CommandLine.h"

class Engine;

class Application {
public:
    // Returns the process exit code.
    static int Main(int argc, char** argv);
    static int Run(const AppOptions& options, const std::string& executablePath);

    // The game's code for --map, --host, --join and --demo, registered once by a static initialiser of the game.
    // Called after the services are installed and the build list is read, instead of loading the first scene;
    // returns 0 to run the main loop, or the exit code to stop with.
    using GameStarter = std::function<int(Engine& engine, const AppOptions& options)>;
    static void SetGameStarter(GameStarter starter);
};
