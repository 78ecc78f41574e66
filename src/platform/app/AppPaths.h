// The user's folders for configuration and state, following the XDG base directory rules.
#pragma once

#include <string>

class AppPaths {
public:
    // $XDG_CONFIG_HOME/shatterbox, else ~/.config/shatterbox; empty when neither can be found.
    static std::string ConfigDir();
    // $XDG_STATE_HOME/shatterbox, else ~/.local/state/shatterbox.
    static std::string StateDir();
    // Creates the folder and its parents; false when that fails.
    static bool EnsureDir(const std::string& dir);
};
