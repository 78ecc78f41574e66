// Starts the game from its options: logging, preferences, content, the engine, the window and the main loop.
#pragma once

#include <string>

#include "platform/app/CommandLine.h"

class Application {
public:
    // Returns the process exit code.
    static int Main(int argc, char** argv);
    static int Run(const AppOptions& options, const std::string& executablePath);
};
