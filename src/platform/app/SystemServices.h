// Application services for the game: version, language, links, quitting and the frame-rate target.
#pragma once

#include <string>

class SystemServices {
public:
    static std::string Version();                  // the project version, "0.1.0"
    // Two-letter language of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), "en" when unset or "C".
    static std::string SystemLanguage();
    // Opens an http(s) link in the user's browser with xdg-open, started without a shell.
    static bool OpenURL(const std::string& url);

    // This peer's main loop ends after the current frame.
    static void Quit(int exitCode = 0);
    static bool QuitRequested();
    static int ExitCode();
    static void ResetQuit();

    static thread_local int targetFrameRate;  // -1: as fast as the display allows
    static thread_local int vSyncCount;       // 0 off, 1 every refresh
};
