#include "platform/content/ContentPaths.h"

#include <filesystem>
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
    for (unsigned char c : relative)
        if (c < 0x20 || c == '\\' || c == 0x7F) return false;
    size_t start = 0;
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
    fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
    if (ec) exe = fs::path(executablePath);
    fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir / "content", dir / ".." / "share" / "shatterbox" / "content"}) {
        if (fs::is_regular_file(candidate / "scenes" / "build.json", ec)) return candidate.lexically_normal().string();
    }
    return {};
}
