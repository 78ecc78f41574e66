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
    std::string prefsPath;    // empty: the default in the user's config folder
    std::string contentDir;   // empty: found next to the executable
    std::string scene;        // name or build index; empty: index 0
    std::string logPath;      // empty: the default in the user's state folder
    std::string screenshotPath;  // a PNG of the last frame, written when the run ends
    std::optional<long long> frames;
    std::optional<double> seconds;
};

enum class ParseStatus { Run, Error };

class CommandLine {
public:
    // On Error, `error` says what was wrong in words a player understands.
    static ParseStatus Parse(const std::vector<std::string>& args, AppOptions& out, std::string& error);
    static std::string HelpText();
};
