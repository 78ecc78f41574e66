/*
 * Keeps integer and string settings in memory and mirrors them to a JSON file. Open reads the file
 * once, getters answer from the map, and a setter or deletion that changes something rewrites the
 * whole file through a temporary and a rename. A damaged file is moved aside and one with
 * unsupported entries is copied; if that fails, writeBlocked holds back later writes so the
 * original survives. A failed write leaves dirty set, which makes the next setter or deletion try
 * again even when it changes nothing. The current instance is chosen per thread.
 */
#include "platform/prefs/Preferences.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace {

// Not owned: whoever sets it must keep the object alive until it is replaced or cleared on the
// same thread.
thread_local Preferences* currentOverride = nullptr;
// Temporary names must be unique per writer; pid + thread id + this counter is.
thread_local unsigned tempCounter = 0;

std::string ErrnoText(int err) { return std::strerror(err); }

// The JSON writer throws on invalid UTF-8, so a single bad string in the map would make every
// later save fail. The setters use this to keep such strings out.
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp;
        // Leaves out C0 and C1, which could only begin overlong forms, and F5 upwards, which lies
        // past the Unicode range. The mask keeps the payload bits: C3 A9 starts as 3 and becomes
        // (3 << 6) | 0x29 = 0xE9.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        // Must come before the loop, which reads up to s[i + len - 1].
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms and values past the last code point: E0 9F BF decodes to 0x7FF,
        // which fits in two bytes.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        // UTF-16 surrogates are not characters and have no valid UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += len;
    }
    return true;
}

// A single write may take only part of the data or be interrupted by a signal, so this continues
// until nothing is left. On failure errno still tells the cause.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t w = ::write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    // A bare file name has no parent part, and open needs a real folder name.
    return folder.empty() ? "." : folder;
}

// Syncing a file does not make its name durable; after a create or rename the folder needs its own
// fsync.
bool SyncFolder(const std::string& path) {
    int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    bool ok = ::fsync(dfd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(dfd);
    return ok;
}

// The stamp only resolves seconds, so two backups can share a stem; the callers then try numbered
// names.
std::string BackupStem(const std::string& path) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return path + ".bad-" + buf;
}

// Candidate names never overwrite an older backup.
constexpr int MaxBackupNames = 100;
std::string BackupName(const std::string& stem, int attempt) {
    return attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
}

// Moves the damaged file aside without replacing an existing file. Empty result on failure (errno set).
std::string MoveAside(const std::string& path) {
    // Tries the plain stem, then -1, -2 and so on, moving to the next only when a name is taken.
    const std::string stem = BackupStem(path);
    for (int attempt = 0; attempt < MaxBackupNames; ++attempt) {
        std::string name = BackupName(stem, attempt);
        // Check and rename are one step here, so a backup made by another process in between
        // cannot be overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            SyncFolder(path);
            return name;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // The file system cannot refuse to replace; check by hand.
        std::error_code ec;
        // If existence cannot be determined, the name counts as taken.
        if (fs::exists(name, ec) || ec) continue;
        if (::rename(path.c_str(), name.c_str()) == 0) {
            SyncFolder(path);
            return name;
        }
        return {};
    }
    // All names were taken; errno is set because the caller puts it in its warning.
    errno = EEXIST;
    return {};
}

// Writes a copy of the original bytes next to the file. Empty result on failure (errno set).
std::string CopyAside(const std::string& path, const std::string& bytes) {
    const std::string stem = BackupStem(path);
    for (int attempt = 0; attempt < MaxBackupNames; ++attempt) {
        std::string name = BackupName(stem, attempt);
        // O_EXCL makes creation fail when the name exists, and mode 0600 leaves the copy readable
        // by its owner only.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        // The copy must reach the disk before a later Write replaces the original.
        bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
        // Saved now, since close and unlink may overwrite errno.
        int err = errno;
        // close stands first so that it runs even when the write has failed.
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(name.c_str());
            errno = err;
            return {};
        }
        SyncFolder(path);
        return name;
    }
    errno = EEXIST;
    return {};
}

// Reads the top-level object straight into the store, skipping (and counting) unsupported values
// without building them, so deep nesting costs no memory.
class PrefsReader : public nlohmann::json_sax<nlohmann::json> {
public:
    std::map<std::string, std::variant<int, std::string>> values;
    // Holds at most five names for the log, while droppedCount counts every drop.
    std::vector<std::string> dropped;
    size_t droppedCount = 0;
    bool notObject = false;
    std::string error;

    bool null() override { return Scalar(); }
    bool boolean(bool) override { return Scalar(); }
    bool number_integer(number_integer_t v) override {
        if (depth == 1 && v >= INT_MIN && v <= INT_MAX) return Keep(static_cast<int>(v));
        return Scalar();
    }
    // The parser reports non-negative integers here and negative ones through number_integer, so
    // both need the range check. 2147483648 does not fit an int and is dropped.
    bool number_unsigned(number_unsigned_t v) override {
        if (depth == 1 && v <= static_cast<number_unsigned_t>(INT_MAX)) return Keep(static_cast<int>(v));
        return Scalar();
    }
    bool number_float(number_float_t, const string_t&) override { return Scalar(); }
    bool string(string_t& v) override {
        if (depth == 1) return Keep(std::move(v));
        return Scalar();
    }
    bool binary(binary_t&) override { return Scalar(); }
    bool start_object(std::size_t) override { return Enter(); }
    // Keys inside nested values are ignored, since the whole nested value is dropped under its
    // top-level key.
    bool key(string_t& k) override {
        if (depth == 1) key_ = std::move(k);
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    // Returning false stops the parse at once; an array is allowed only as a value to be skipped.
    bool start_array(std::size_t) override {
        if (depth == 0) {
            notObject = true;
            return false;
        }
        return Enter();
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = ex.what();
        return false;
    }

private:
    // 0 before the top-level object, 1 directly inside it, higher within a value being skipped.
    int depth = 0;
    std::string key_;

    // A nested value is dropped once, on entry. In {"a": [1, [2, 3]]} only "a" is counted, as
    // everything inside is met at depth 2 or more.
    bool Enter() {
        if (depth == 1) Drop();
        ++depth;
        return true;
    }
    // At depth 0 the document itself is a bare value such as 42, which cannot hold settings.
    bool Scalar() {
        if (depth == 0) {
            notObject = true;
            return false;
        }
        if (depth == 1) Drop();
        return true;
    }
    template <typename T>
    bool Keep(T v) {
        values[key_] = std::move(v);
        return true;
    }
    void Drop() {
        values.erase(key_);  // a later duplicate wins, even a bad one
        ++droppedCount;
        if (dropped.size() < 5) dropped.push_back(key_);
    }
};

}  // namespace

namespace {
// A failure is only warned about: Open goes on, and values can still be kept in memory.
void CreateFolderOf(const std::string& path) {
    std::error_code ec;
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) return;
    fs::create_directories(folder, ec);
    if (ec) Log::Warning("Could not create preferences folder " + folder.string() + ": " + ec.message());
}

// What reading the file found. Unreadable files are warned about here and must not be saved over.
struct PrefsFile {
    enum class Status { Missing, Read, Unreadable } status = Status::Missing;
    std::string bytes;
    // Such a file still has the status Read, so it is handled as damaged and moved aside instead
    // of being left in place.
    bool tooLarge = false;
};

// Reads at most one byte past the limit, whatever size fstat claims.
PrefsFile ReadPrefsFile(const std::string& path) {
    PrefsFile file;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY stops a
    // terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No file yet is the normal first start, so it gives no warning and later writes may
        // create it.
        if (errno == ENOENT) return file;
        Log::Warning("Could not read preferences " + path + ": " + ErrnoText(errno) +
                     "; using defaults and not saving over it");
        file.status = PrefsFile::Status::Unreadable;
        return file;
    }
    struct stat st{};
    // Checks the opened descriptor rather than the path, so the file tested is the one that is
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Log::Warning("Preferences path " + path + " is not a regular file; using defaults and not saving over it");
        file.status = PrefsFile::Status::Unreadable;
        return file;
    }
    bool readFailed = false;
    int readErr = 0;
    {
        char buf[65536];
        for (;;) {
            ssize_t r = ::read(fd, buf, sizeof buf);
            if (r < 0) {
                if (errno == EINTR) continue;
                readFailed = true;
                // Kept for the warning, because close may change errno.
                readErr = errno;
                break;
            }
            if (r == 0) break;
            file.bytes.append(buf, static_cast<size_t>(r));
            if (file.bytes.size() > Preferences::MaxFileBytes) {
                file.tooLarge = true;
                break;
            }
        }
    }
    ::close(fd);
    if (readFailed) {
        Log::Warning("Could not read preferences " + path + ": " + ErrnoText(readErr) +
                     "; using defaults and not saving over it");
        file.status = PrefsFile::Status::Unreadable;
        return file;
    }
    file.status = PrefsFile::Status::Read;
    return file;
}

// Parses the file into `reader`; empty, or why the whole file is damaged.
std::string ParsePrefs(const PrefsFile& file, PrefsReader& reader) {
    // Comes first because the bytes were cut off, and parsing them would report a misleading
    // syntax error.
    if (file.tooLarge) return "larger than " + std::to_string(Preferences::MaxFileBytes) + " bytes";
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(file.bytes, &reader);
    } catch (const std::exception& ex) {
        reader.error = ex.what();
    }
    // The reader stops the parse by itself in this case and leaves error unset, so this must be
    // tested before the general failure.
    if (reader.notObject) return "not a JSON object";
    if (!ok) return reader.error.empty() ? "not valid JSON" : reader.error;
    return {};
}

// Moves a damaged file aside; false when it could not be, and it must not be saved over.
bool SetDamagedAside(const std::string& path, std::string reason) {
    // The parser quotes the offending bytes; keep the log line plain text.
    for (char& ch : reason)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ch = '?';
    std::string backup = MoveAside(path);
    if (backup.empty()) {
        Log::Warning("Preferences file " + path + " is damaged (" + reason + ") and could not be moved aside (" +
                     ErrnoText(errno) + "); using defaults and not saving over it");
        return false;
    }
    Log::Warning("Preferences file " + path + " is damaged (" + reason + "); moved it to " + backup +
                 " and using defaults");
    return true;
}

// Keeps a copy of a file some of whose entries were dropped; false when it could not, and it must not be
// saved over.
bool KeepCopyOfDropped(const std::string& path, const PrefsFile& file, const PrefsReader& reader) {
    std::string names;
    for (const auto& k : reader.dropped) names += (names.empty() ? "\"" : ", \"") + k + "\"";
    // With seven drops the log shows five names followed by "...".
    if (reader.droppedCount > reader.dropped.size()) names += ", ...";
    std::string what = "Preferences file " + path + ": dropped " + std::to_string(reader.droppedCount) +
                       " entries that are neither strings nor integers (" + names + ")";
    // Copies instead of moving, so the entries that were accepted stay on disk at the usual path
    // until the next write.
    std::string backup = CopyAside(path, file.bytes);
    if (backup.empty()) {
        Log::Warning(what + "; could not keep a copy (" + ErrnoText(errno) + "), so not saving over it");
        return false;
    }
    Log::Warning(what + "; original kept as " + backup);
    return true;
}
}  // namespace

// Returns false when the file could not be read or something in it was lost, but the store is
// usable either way. The flags are reset first so that a block from an earlier path does not carry
// over.
bool Preferences::Open(const std::string& newPath) {
    values.clear();
    dirty = false;
    writeBlocked = false;
    writeWarned = false;
    path = newPath;
    // Without a path the store lives in memory only, and Write reports success without doing
    // anything.
    if (path.empty()) return true;

    CreateFolderOf(path);
    RemoveStaleTemporaries();
    const PrefsFile file = ReadPrefsFile(path);
    if (file.status == PrefsFile::Status::Missing) return true;
    if (file.status == PrefsFile::Status::Unreadable) {
        writeBlocked = true;
        return false;
    }

    PrefsReader reader;
    if (std::string reason = ParsePrefs(file, reader); !reason.empty()) {
        // Once the damaged file has been moved, the path is free and the next write creates a
        // fresh file.
        writeBlocked = !SetDamagedAside(path, std::move(reason));
        return false;
    }
    // Reached only after a complete parse, so a file that breaks off halfway leaves the store
    // empty, not half filled.
    values = std::move(reader.values);
    if (reader.droppedCount == 0) return true;
    writeBlocked = !KeepCopyOfDropped(path, file, reader);
    return false;
}

// Does not convert: a key holding the string "7" gives the default.
int Preferences::GetInt(const std::string& key, int defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

// Ignores the type, so a getter can still return its default for a key that exists.
bool Preferences::HasKey(const std::string& key) const { return values.count(key) != 0; }

void Preferences::SetInt(const std::string& key, int value) {
    if (!ValidUtf8(key)) {
        Log::Warning("Preferences key is not valid UTF-8; ignored");
        return;
    }
    auto it = values.find(key);
    // An unchanged value skips the disk write unless an earlier save failed; then any set serves
    // as a retry.
    if (it != values.end() && !dirty) {
        const int* old = std::get_if<int>(&it->second);
        if (old && *old == value) return;
    }
    // Replaces a string under the same key too. The new value stays in memory even if the write
    // fails.
    values[key] = value;
    Write();
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    if (!ValidUtf8(key) || !ValidUtf8(value)) {
        // The key is echoed only when it is valid itself, so no broken bytes reach the log.
        Log::Warning("Preferences key or value for \"" + (ValidUtf8(key) ? key : std::string("?")) +
                     "\" is not valid UTF-8; ignored");
        return;
    }
    auto it = values.find(key);
    if (it != values.end() && !dirty) {
        const std::string* old = std::get_if<std::string>(&it->second);
        if (old && *old == value) return;
    }
    values[key] = value;
    Write();
}

void Preferences::DeleteKey(const std::string& key) {
    // Deleting an absent key touches the disk only when an earlier save is still outstanding.
    if (values.erase(key) == 0 && !dirty) return;
    Write();
}

void Preferences::DeleteAll() {
    if (values.empty() && !dirty) return;
    values.clear();
    Write();
}

// Writes even when nothing has changed since the last save.
bool Preferences::Save() { return Write(); }

// Builds the full text, writes and syncs a temporary, then renames it over the target, so a reader
// sees either the old file or the new one in full.
bool Preferences::Write() {
    if (path.empty()) return true;

    // Warns once per run of failures; the next successful write resets writeWarned, so a later
    // problem is logged again.
    auto fail = [this](const std::string& why) {
        dirty = true;
        if (!writeWarned) Log::Warning("Could not save preferences to " + path + ": " + why + "; keeping values in memory");
        writeWarned = true;
        return false;
    };
    if (writeBlocked) return fail("the damaged file there was not kept aside");

    std::string text;
    try {
        nlohmann::json doc = nlohmann::json::object();
        for (const auto& [k, v] : values) {
            if (const int* i = std::get_if<int>(&v)) doc[k] = *i;
            else doc[k] = std::get<std::string>(v);
        }
        text = doc.dump(2);
        text += '\n';
    } catch (const std::exception& ex) {
        return fail(ex.what());
    }
    // The same limit applies when reading, so a larger file would be treated as damaged at the
    // next Open.
    if (text.size() > MaxFileBytes) return fail("the file would be larger than " + std::to_string(MaxFileBytes) + " bytes");

    // Lies in the target's folder because rename cannot cross file systems. RemoveStaleTemporaries
    // reads the process id straight after ".tmp-", so the two must agree on this layout.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(::gettid()) + "-" +
                             std::to_string(tempCounter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(ErrnoText(errno));
    // Synced before the rename; otherwise a power cut could leave the final name pointing at
    // incomplete contents.
    bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    int err = errno;
    // A close error counts only if nothing failed before it, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(ErrnoText(err));
    }
    // The new contents are in place; a folder sync failure only weakens durability after a power cut.
    if (!SyncFolder(path)) Log::Warning("Could not sync preferences folder of " + path + ": " + ErrnoText(errno));
    dirty = false;
    writeWarned = false;
    return true;
}

// Clears leftovers of writers that died before their rename. Errors are ignored, as a leftover
// does no harm to loading or saving.
void Preferences::RemoveStaleTemporaries() const {
    const std::string prefix = fs::path(path).filename().string() + ".tmp-";
    std::error_code ec;
    fs::directory_iterator it(FolderOf(path), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // Only files of processes that no longer exist; a live one may be mid-write.
        const char* p = name.c_str() + prefix.size();
        char* end = nullptr;
        // From "prefs.json.tmp-123-125-0" this takes 123 and stops at the dash; names without that
        // shape are left alone.
        long pid = std::strtol(p, &end, 10);
        if (end == p || *end != '-' || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 delivers nothing and only tests for existence. Any error but ESRCH, such as
        // EPERM for another user's process, means it may still be running.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code rmErr;
        fs::remove(it->path(), rmErr);
    }
}

std::string Preferences::DefaultPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/shatterbox/prefs.json";  // relative values are invalid
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/shatterbox/prefs.json";
    // With no usable variable the path is empty, which Open takes as memory only.
    return {};
}

Preferences& Preferences::Current() {
    // Each thread gets its own fallback, so values set there are not seen by other threads.
    thread_local Preferences fallback;
    return currentOverride ? *currentOverride : fallback;
}

// Affects the calling thread only; null brings back that thread's fallback.
void Preferences::SetCurrent(Preferences* prefs) { currentOverride = prefs; }
