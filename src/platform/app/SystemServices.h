// Application services for the game: version, language, links, quitting and the frame-rate target.
#pragma once

#include <string>

class SystemServices {
public:
    static std::string Version();                  // the project version, "0.1.0"
    // Two-letter language of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), "en" when unset or "C".
    static std::string SystemLanguage();
    // Opens an http(s) link, or a file:// link to a page that exists, in the user's browser with xdg-open,
    // started without a shell. False (logged) when the link is refused or xdg-open cannot start; a later
    // failure of xdg-open itself is logged when it is collected.
    static bool OpenURL(const std::string& url);
    // Waits for every opener started so far and logs those that failed (tests, the end of a run).
    static void WaitForOpeners();
    // The file:// link of an absolute path, its unusual characters %-escaped.
    static std::string FileUrl(const std::string& absolutePath);

    // This peer's main loop ends after the current frame.
    static void Quit(int exitCode = 0);
    static bool QuitRequested();
    static int ExitCode();
    static void ResetQuit();

    static thread_local int targetFrameRate;  // -1: as fast as the display allows
    static thread_local int vSyncCount;       // 0 off, 1 every refresh
    static thread_local std::string urlOpener;  // the program OpenURL starts, looked up in PATH: "xdg-open"
};
