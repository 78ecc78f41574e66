/*
 * Holds the process-wide content root, joins relative paths to it, judges whether a path is plain,
 * and searches for the content folder. The path check works on the text alone and never touches
 * the disk; only FindDefault does.
 */
#include "platform/content/ContentPaths.h"

#include <filesystem>
#include <vector>
#include <mutex>

namespace fs = std::filesystem;

namespace {
std::mutex rootMutex;
std::string& RootStorage() {
    static std::string root = "content";
    return root;
}
}  // namespace

void ContentPaths::SetRoot(const std::string& dir) {
    std::lock_guard lock(rootMutex);
    RootStorage() = dir;
}

const std::string& ContentPaths::Root() {
    std::lock_guard lock(rootMutex);
    return RootStorage();
}

std::string ContentPaths::Resolve(const std::string& relative) { return Root() + "/" + relative; }

bool ContentPaths::IsSafeRelative(const std::string& relative) {
    if (relative.empty() || relative.size() > 512 || relative.front() == '/') return false;
    // Unsigned, so the bytes of UTF-8 letters count as 0x80 and above instead of negative, and
    // pass the control character test.
    for (unsigned char c : relative)
        if (c < 0x20 || c == '\\' || c == 0x7F) return false;
    size_t start = 0;
    // The "<=" gives a trailing slash one more round: "a/" yields "a", then an empty part, and is
    // refused. "a//b" fails on its empty middle part, "a/../b" on "..".
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

std::string ContentPaths::FindDefault(const std::string& executablePath) {
    std::error_code ec;
    // Started from a menu or through PATH, argv[0] is a bare name; the running binary itself is the sure place.
    std::vector<fs::path> exes;
    if (fs::path self = fs::read_symlink("/proc/self/exe", ec); !ec) exes.push_back(self);
    fs::path given = fs::weakly_canonical(fs::path(executablePath), ec);
    // When the path can't be resolved, it is tried as given.
    exes.push_back(ec ? fs::path(executablePath) : given);
    for (const fs::path& exe : exes) {
        const fs::path dir = exe.parent_path();
        // A folder counts only if it holds scenes/build.json. For /usr/bin/game this tries
        // /usr/bin/content, then /usr/share/shatterbox/content once ".." is folded away.
        for (const fs::path& candidate : {dir / "content", dir / ".." / "share" / "shatterbox" / "content"})
            if (fs::is_regular_file(candidate / "scenes" / "build.json", ec)) return candidate.lexically_normal().string();
    }
    return {};
}
