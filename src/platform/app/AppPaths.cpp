/*
 * Works out per-user folders from the environment and creates them on request, reporting failure
 * by an empty string or false.
 */
#include "platform/app/AppPaths.h"

#include <cstdlib>
#include <filesystem>

namespace {
// XDG says relative values are invalid and must be ignored.
std::string FromEnv(const char* var, const char* fallbackUnderHome) {
    // An unset, empty or relative value falls through to HOME.
    if (const char* v = std::getenv(var); v && v[0] == '/') return std::string(v) + "/shatterbox";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/" + fallbackUnderHome + "/shatterbox";
    return {};
}
}  // namespace

std::string AppPaths::ConfigDir() { return FromEnv("XDG_CONFIG_HOME", ".config"); }
std::string AppPaths::StateDir() { return FromEnv("XDG_STATE_HOME", ".local/state"); }

bool AppPaths::EnsureDir(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Asks for the result because create_directories also returns false for a folder that already
    // exists.
    return std::filesystem::is_directory(dir, ec);
}
