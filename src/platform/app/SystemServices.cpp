#include "platform/app/SystemServices.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/core/Log.h"

extern char** environ;

thread_local int SystemServices::targetFrameRate = -1;
thread_local int SystemServices::vSyncCount = 1;

namespace {
thread_local bool quitRequested = false;
thread_local int exitCode = 0;
}  // namespace

std::string SystemServices::Version() { return SHATTERBOX_VERSION; }

std::string SystemServices::SystemLanguage() {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        // LANGUAGE may hold a list "ru:en"; the first entry counts.
        s = s.substr(0, s.find(':'));
        std::string lang;
        for (char c : s) {
            if (c == '_' || c == '.' || c == '@' || c == '-') break;
            lang += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (lang.empty() || lang == "c" || lang == "posix") continue;
        return lang;
    }
    return "en";
}

bool SystemServices::OpenURL(const std::string& url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        Log::Warning("Only web links are opened, not '" + url + "'");
        return false;
    }
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7F) {
            Log::Warning("A link with spaces or control characters was not opened");
            return false;
        }
    pid_t pid = 0;
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        Log::Warning("Could not start xdg-open to open " + url);
        return false;
    }
    // Reap without blocking the frame: xdg-open returns quickly after handing the link on.
    int status = 0;
    waitpid(pid, &status, WNOHANG);
    return true;
}

void SystemServices::Quit(int code) {
    quitRequested = true;
    exitCode = code;
}
bool SystemServices::QuitRequested() { return quitRequested; }
int SystemServices::ExitCode() { return exitCode; }
void SystemServices::ResetQuit() {
    quitRequested = false;
    exitCode = 0;
}
