// Player preferences: integers and strings under UTF-8 keys, kept in one JSON file written atomically.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <variant>

// File format: one JSON object, {"volume": 5, "name": "text"}, pretty-printed with indent 2.
//
// Loading rules (the file is untrusted):
//  - Missing file: empty store.
//  - Damaged file (not JSON, not an object, invalid UTF-8, larger than MaxFileBytes): renamed aside to
//    "<file>.bad-YYYYMMDD-HHMMSS" (with "-N" appended if taken), one warning naming both paths, empty store.
//  - An object with some entries that are neither strings nor integers in int range (floats, bools,
//    null, arrays, objects): those entries are dropped with one warning, the good ones are kept, and
//    the original bytes are copied to a ".bad-..." file at once, so the next write loses nothing.
//  - If that backup cannot be made, the file is never written during this session (store stays in memory).
//  - Leftover "<file>.tmp-<pid>-..." files from dead processes are deleted.
//
// Writing: every change is saved at once (temporary file in the same folder, fsync, rename over the
// target, fsync the folder). Unchanged values cause no write. A failed write keeps the values in
// memory and logs a warning (once per run of failures; the next successful write resets that).
// Keys or string values that are not valid UTF-8 are refused with a warning.
//
// Without a path (default constructed, or Open("")) the store lives in memory only.
// An instance is used from one thread (its peer's); it does no locking.
class Preferences {
public:
    static constexpr std::size_t MaxFileBytes = 4 * 1024 * 1024;

    Preferences() = default;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Replaces the store with the file's contents. Creates the folder if missing. Returns true when the
    // file was read or does not exist; false when it was damaged or unreadable (the store is then empty,
    // or holds the good entries of a partly damaged file).
    bool Open(const std::string& path);

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes the store now. True when written, or when there is no file (in-memory mode).
    bool Save();

    const std::string& Path() const { return path; }
    bool InMemory() const { return path.empty(); }

    // $XDG_CONFIG_HOME/shatterbox/prefs.json, else $HOME/.config/shatterbox/prefs.json, else "" (in memory).
    static std::string DefaultPath();

    // The store of this peer (thread): the one set with SetCurrent, else a per-thread instance that
    // stays in memory until someone opens it.
    static Preferences& Current();
    // Points this peer at another store (not owned; must outlive its use). nullptr restores the default.
    static void SetCurrent(Preferences* prefs);

private:
    using Value = std::variant<int, std::string>;

    bool Write();
    void RemoveStaleTemporaries() const;

    std::string path;
    std::map<std::string, Value> values;
    bool dirty = false;         // memory differs from the file because a write failed
    bool writeBlocked = false;  // a damaged file could not be backed up: never overwrite it
    bool writeWarned = false;   // a failure was already logged since the last good write
};
