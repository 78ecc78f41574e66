/*
 * Answers what the game asks of the system around it: the player's language, opening links in a
 * browser, and the request to end the main loop. OpenURL vets a link, starts the opener as a child
 * process and returns without waiting for it; the child goes on a list that later calls go through
 * to collect exit statuses and log failures. The settings, the quit request and that list are all
 * thread_local, so a thread sees only what it set or started itself.
 */
#include "platform/app/SystemServices.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/core/Log.h"

// POSIX leaves this declaration to the program; it hands the opener our own environment.
extern char** environ;

thread_local int SystemServices::targetFrameRate = -1;
thread_local int SystemServices::vSyncCount = 1;
thread_local std::string SystemServices::urlOpener = "xdg-open";

namespace {
thread_local bool quitRequested = false;
thread_local int exitCode = 0;
}  // namespace

std::string SystemServices::Version() { return SHATTERBOX_VERSION; }

std::string SystemServices::SystemLanguage() {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable set to nothing counts as unset, and the next one is tried.
        if (!v || !*v) continue;
        std::string s(v);
        // LANGUAGE may hold a list "ru:en"; the first entry counts.
        s = s.substr(0, s.find(':'));
        std::string lang;
        for (char c : s) {
            // Cuts off region, encoding and variant: de_DE.UTF-8 gives "de", and C.UTF-8 gives
            // "c", which is passed over below.
            if (c == '_' || c == '.' || c == '@' || c == '-') break;
            lang += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (lang.empty() || lang == "c" || lang == "posix") continue;
        return lang;
    }
    return "en";
}

namespace {
// Openers started and not yet reaped. xdg-open hands the link on and exits soon; a failure shows in its
// exit status, which is logged when it is collected at a later call.
thread_local std::vector<std::pair<pid_t, std::string>> openers;

void ReapOpeners(bool wait = false) {
    std::erase_if(openers, [wait](const std::pair<pid_t, std::string>& o) {
        int status = 0;
        // With WNOHANG the call returns 0 at once for a child still running, and that entry stays
        // on the list; with wait set it blocks until the child ends.
        const pid_t done = waitpid(o.first, &status, wait ? 0 : WNOHANG);
        if (done == 0) return false;
        // An opener killed by a signal has no exit status, so its warning goes without the number.
        if (done == o.first && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            Log::Warning("The link opener could not open " + o.second +
                         (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")" : ""));
        return true;
    });
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a page passes while a folder does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file a file:// link names, with %XX escapes undone; empty when the link is not one we open.
std::string FileOfUrl(const std::string& url) {
    const std::string prefix = "file://";
    if (url.rfind(prefix, 0) != 0 || url.size() <= prefix.size() || url[prefix.size()] != '/') return {};
    std::string path;
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
            return {};
        const char hex[3] = {url[i + 1], url[i + 2], 0};
        const char c = static_cast<char>(std::strtol(hex, nullptr, 16));
        // A zero byte would end the path early in stat's C string, and a different file would be
        // checked from the one named.
        if (c == '\0') return {};
        path += c;
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return path;
}
}  // namespace

// Collects only openers started on the calling thread, and blocks until the last of them has
// ended.
void SystemServices::WaitForOpeners() { ReapOpeners(true); }

std::string SystemServices::FileUrl(const std::string& absolutePath) {
    std::string url = "file://";
    // Unsigned, because isalnum needs it and the escape does too: a UTF-8 é becomes %C3%A9. A
    // percent sign is escaped as %25, so FileOfUrl gets the same path back.
    for (unsigned char c : absolutePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

bool SystemServices::OpenURL(const std::string& url) {
    ReapOpeners();
    const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    if (!web) {
        const std::string file = FileOfUrl(url);
        if (file.empty()) {
            Log::Warning("Only web links and pages of the game are opened, not '" + url + "'");
            return false;
        }
        if (!IsRegularFile(file)) {
            Log::Warning("The page " + file + " does not exist; nothing to open");
            return false;
        }
    }
    // Tested on the link as given, so a space written as %20 passes.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7F) {
            Log::Warning("A link with spaces or control characters was not opened");
            return false;
        }
    // Started directly, never through a shell: the link is one argument whatever characters it holds.
    pid_t pid = 0;
    // A copy, because argv needs a writable char pointer.
    std::string prog = urlOpener;
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    if (prog.empty() || posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log::Warning("Could not start " + prog + " to open " + url);
        return false;
    }
    openers.emplace_back(pid, url);
    // Does not block; it only catches an opener that has already ended.
    ReapOpeners();
    return true;
}

// Only records the request, and the last call's code wins; the loop has to ask QuitRequested.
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
