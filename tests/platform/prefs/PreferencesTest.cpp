/*
 * Exercises a preference store through its public calls and through the raw bytes, inode and
 * sibling files it leaves on disk. The fixture gives each test its own temporary folder, and the
 * helpers read files, plant damaged ones and find backups or temporaries beside them. Most tests
 * follow one path: open a store, change values, then check the file directly or load it into a
 * second store. The later tests cover damaged input, a writer killed in mid-work and a folder that
 * refuses writes, where the bytes on disk matter as much as the values returned.
 */
#include "platform/prefs/Preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened reads as an empty string, so callers that must tell missing from
// empty check existence separately.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream closes on return, so the bytes are in the file before a store opens it.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Files next to `file` whose names start with its name plus `marker` (".bad-", ".tmp-").
std::vector<fs::path> Siblings(const fs::path& file, const std::string& marker) {
    // With file prefs.json and marker ".bad-" the prefix is "prefs.json.bad-", and it must match
    // from the first character. The parent folder has to exist, since this iterator throws
    // otherwise.
    std::vector<fs::path> found;
    const std::string prefix = file.filename().string() + marker;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    // Directory order is unspecified; sorting makes the indexes stable between runs.
    std::sort(found.begin(), found.end());
    return found;
}

// Gives 0 when the file can't be examined, so a caller comparing two results must first rule out
// 0.
ino_t Inode(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Process id plus a random number keeps concurrent runs, and tests within one run, out of
        // each other's folders.
        dir = fs::temp_directory_path() /
              ("shatterbox-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir);
        file = dir / "prefs.json";
    }
    void TearDown() override {
        // The error_code overloads report failures here instead of throwing out of the teardown.
        std::error_code ec;
        // Entries can't be removed from a folder without write permission, so the owner's rights
        // are added back to subfolders before the tree is deleted.
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    // Permission bits don't hold root back, so tests that rely on a read-only folder skip
    // themselves when this is true.
    static bool IsRoot() { return ::geteuid() == 0; }

    fs::path dir;
    // Only the path is set up. The file doesn't exist until a test writes it or a store saves.
    fs::path file;
};

TEST_F(PreferencesTest, ValuesRoundTripThroughTheFile) {
    {
        // The block destroys p before the file is read, and Save is never called: the values must
        // reach disk without an explicit save.
        Preferences p;
        ASSERT_TRUE(p.Open(file.string()));
        EXPECT_EQ(p.Path(), file.string());
        p.SetInt("volume", 7);
        p.SetInt("lowest", INT_MIN);
        p.SetInt("highest", INT_MAX);
        p.SetString("name", "Игрок Один");
        p.SetString("城市", "北京 \"quoted\" \\ line\nbreak");
        p.SetString("", "empty key");
        p.SetString("gone", "soon");
        p.DeleteKey("gone");
        p.DeleteKey("never there");

        EXPECT_FALSE(p.HasKey("gone"));
        EXPECT_EQ(p.GetInt("name", 42), 42) << "a string key gives the int default";
        EXPECT_EQ(p.GetString("volume", "d"), "d") << "an int key gives the string default";
        EXPECT_EQ(p.GetInt("missing", -5), -5);
        EXPECT_EQ(p.GetString("missing"), "");
    }

    const std::string text = ReadBytes(file);
    auto doc = nlohmann::json::parse(text);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["volume"], 7);
    EXPECT_NE(text.find("\n  \""), std::string::npos) << "pretty-printed with indent 2";

    Preferences q;
    ASSERT_TRUE(q.Open(file.string()));
    EXPECT_EQ(q.GetInt("volume"), 7);
    EXPECT_EQ(q.GetInt("lowest"), INT_MIN);
    EXPECT_EQ(q.GetInt("highest"), INT_MAX);
    EXPECT_EQ(q.GetString("name"), "Игрок Один");
    EXPECT_EQ(q.GetString("城市"), "北京 \"quoted\" \\ line\nbreak");
    EXPECT_EQ(q.GetString(""), "empty key");
    EXPECT_FALSE(q.HasKey("gone"));

    // A key holds one kind: replacing an int by a string changes its kind.
    q.SetString("volume", "loud");
    EXPECT_EQ(q.GetInt("volume", 1), 1);
    // The third store loads from disk, which shows that the deletion reached the file and not just
    // q's memory.
    q.DeleteAll();
    Preferences r;
    ASSERT_TRUE(r.Open(file.string()));
    EXPECT_FALSE(r.HasKey("name"));
    EXPECT_FALSE(r.HasKey("volume"));
}

TEST_F(PreferencesTest, MissingFileAndFolderGiveAnEmptyStore) {
    const fs::path nested = dir / "a" / "b" / "prefs.json";
    LogCapture cap;
    Preferences p;
    // A missing file is a normal first start, not damage: Open succeeds, creates the parent
    // folders and logs nothing.
    EXPECT_TRUE(p.Open(nested.string()));
    EXPECT_TRUE(fs::is_directory(nested.parent_path()));
    EXPECT_FALSE(fs::exists(nested)) << "opening alone writes nothing";
    p.SetInt("x", 1);
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(nested)), nlohmann::json({{"x", 1}}));
    EXPECT_TRUE(cap.Lines().empty());
}

TEST_F(PreferencesTest, UnchangedValuesAreNotRewritten) {
    Preferences p;
    ASSERT_TRUE(p.Open(file.string()));
    p.SetInt("a", 1);
    p.SetString("s", "text");
    const ino_t written = Inode(file);  // each write renames a new file into place
    // Without this guard a file that was never written would give 0 both times and the equality
    // check below would pass for nothing.
    ASSERT_NE(written, 0u);

    p.SetInt("a", 1);
    p.SetString("s", "text");
    p.DeleteKey("absent");
    EXPECT_EQ(Inode(file), written);

    // Just one change is made before the inode is compared. The old file still exists while its
    // replacement is created, so their numbers differ; after a second replacement the first number
    // could be reused.
    p.SetString("a", "1");  // same digits, other kind: a change
    EXPECT_NE(Inode(file), written);
    EXPECT_TRUE(Siblings(file, ".tmp-").empty());
}

TEST_F(PreferencesTest, InvalidUtf8IsRefused) {
    Preferences p;
    ASSERT_TRUE(p.Open(file.string()));
    p.SetString("ok", "fine");
    LogCapture cap;
    p.SetString("bad", std::string("\xC3\x28", 2));
    p.SetString(std::string("\xED\xA0\x80", 3), "surrogate key");
    p.SetInt(std::string("\xFF"), 3);
    // One refusal each for a bad value, a bad key with a string and a bad key with an int.
    EXPECT_EQ(cap.Count("not valid UTF-8"), 3u);
    EXPECT_FALSE(p.HasKey("bad"));

    Preferences q;
    // Invalid UTF-8 inside the file would make the next Open treat it as damaged, so refusing it
    // at the setter protects the other entries too.
    EXPECT_TRUE(q.Open(file.string())) << "the file stays loadable";
    EXPECT_EQ(q.GetString("ok"), "fine");
}

TEST_F(PreferencesTest, InMemoryStoreNeverWrites) {
    Preferences p;
    EXPECT_TRUE(p.InMemory());
    p.SetInt("a", 3);
    p.SetString("b", "в памяти");
    // With no file behind the store, saving has nothing to do and counts as success.
    EXPECT_TRUE(p.Save());
    EXPECT_EQ(p.GetInt("a"), 3);
    EXPECT_EQ(p.GetString("b"), "в памяти");
    EXPECT_TRUE(p.Open(""));
    EXPECT_FALSE(p.HasKey("a")) << "reopening replaces the store";
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PreferencesTest, CurrentIsPerThread) {
    Preferences::Current().SetInt("mainOnly", 1);
    Preferences mine;
    // The store is used by address, not copied: the value set through Current is then read from
    // mine itself. It must stay alive until another store is made current.
    Preferences::SetCurrent(&mine);
    Preferences::Current().SetInt("routed", 2);
    EXPECT_EQ(mine.GetInt("routed"), 2);

    // Both flags start at the failing value, so they pass only if the thread really assigns them.
    bool otherSawMain = true;
    bool otherSawMine = true;
    std::thread other([&] {
        otherSawMain = Preferences::Current().HasKey("mainOnly");
        otherSawMine = &Preferences::Current() == &mine;
    });
    // Joining first makes the thread's writes to the flags visible here without a lock.
    other.join();
    EXPECT_FALSE(otherSawMain);
    EXPECT_FALSE(otherSawMine);

    // Null switches back to the thread's own default store, which kept its contents while mine was
    // current. This also has to happen before mine is destroyed.
    Preferences::SetCurrent(nullptr);
    EXPECT_EQ(Preferences::Current().GetInt("mainOnly"), 1);
    EXPECT_TRUE(Preferences::Current().InMemory());
    // The default store outlives this test on the main thread, so its key is cleared for whichever
    // test runs next.
    Preferences::Current().DeleteAll();
}

TEST_F(PreferencesTest, DefaultPathFollowsXdgThenHome) {
    // The value is copied into a string because the pointer from getenv may not survive a later
    // setenv or unsetenv.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto xdg = saved("XDG_CONFIG_HOME");
    const auto home = saved("HOME");

    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("HOME", "/home/player", 1);
    EXPECT_EQ(Preferences::DefaultPath(), "/cfg/shatterbox/prefs.json");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(Preferences::DefaultPath(), "/home/player/.config/shatterbox/prefs.json");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Preferences::DefaultPath(), "/home/player/.config/shatterbox/prefs.json");
    ::unsetenv("HOME");
    // With neither variable set there is no folder to build on, and the result is an empty path.
    EXPECT_EQ(Preferences::DefaultPath(), "");

    // Both variables are unset at this point, so one that was absent at the start needs no action
    // to stay absent.
    if (xdg) ::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
    if (home) ::setenv("HOME", home->c_str(), 1);
}

TEST_F(PreferencesTest, DamagedFileIsKeptAsideAndDefaultsUsed) {
    // The bytes are std::string, not char pointers, so a case can hold embedded zeros. The array
    // and the bare number are valid JSON but not objects. The last case is a well-formed object
    // whose 9 characters around the value put it 9 bytes over MaxFileBytes, so size alone rejects
    // it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage bytes", std::string("\x00\xFF\xFEnot json at all\x01", 19)},
        {"truncated", "{\"volume\": 5, \"name\": \"Pla"},
        {"array", "[1, 2, 3]"},
        {"bare number", "42"},
        {"empty file", ""},
        {"trailing junk", "{\"a\": 1} {\"b\": 2}"},
        {"invalid UTF-8 in value", "{\"name\": \"\xC3\x28\"}"},
        {"invalid UTF-8 in key", "{\"\xFF\xFE\": 1}"},
        {"deep nesting, unclosed", std::string(1 << 20, '[')},
        {"over the size limit", "{\"k\": \"" + std::string(Preferences::MaxFileBytes, 'x') + "\"}"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case means the backup count below sees only this case's backup.
        const fs::path f = dir / ("case" + std::to_string(n++)) / "prefs.json";
        fs::create_directories(f.parent_path());
        WriteBytes(f, c.bytes);

        LogCapture cap;
        Preferences p;
        // False reports the damage, but the store remains usable: it starts empty and accepts the
        // new value further down.
        EXPECT_FALSE(p.Open(f.string()));
        EXPECT_FALSE(p.HasKey("volume"));
        EXPECT_FALSE(p.HasKey("a"));

        const auto backups = Siblings(f, ".bad-");
        ASSERT_EQ(backups.size(), 1u);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing contents that can exceed a
        // megabyte.
        EXPECT_TRUE(ReadBytes(backups[0]) == c.bytes) << "backup holds the original bytes";
        EXPECT_FALSE(fs::exists(f));
        ASSERT_EQ(cap.Lines().size(), 1u);
        EXPECT_TRUE(cap.Contains("damaged", LogLevel::Warning));
        // The backup's path begins with the file's own path, followed by ".bad-". The trailing
        // space makes sure the original is named in its own right and isn't just matched inside
        // the backup's name.
        EXPECT_TRUE(cap.Contains(f.string() + " ", LogLevel::Warning));
        EXPECT_TRUE(cap.Contains(backups[0].string(), LogLevel::Warning));

        p.SetInt("fresh", 1);
        EXPECT_EQ(nlohmann::json::parse(ReadBytes(f)), nlohmann::json({{"fresh", 1}}));
        EXPECT_TRUE(ReadBytes(backups[0]) == c.bytes) << "the fresh file leaves the backup alone";
        EXPECT_EQ(cap.Lines().size(), 1u);
    }
}

TEST_F(PreferencesTest, RepeatedDamageNeverOverwritesAnEarlierBackup) {
    WriteBytes(file, "first damage");
    Preferences p;
    p.Open(file.string());
    WriteBytes(file, "second damage");
    p.Open(file.string());  // almost always within the same second, so the name needs a suffix

    const auto backups = Siblings(file, ".bad-");
    ASSERT_EQ(backups.size(), 2u);
    // The order of the backup names needn't follow the order of the damage, so the contents are
    // sorted before comparing.
    std::vector<std::string> contents{ReadBytes(backups[0]), ReadBytes(backups[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST_F(PreferencesTest, EntriesOfOtherKindsAreDroppedButTheOriginalIsKept) {
    // Valid JSON whose entries are mostly not int or string. 3000000000 is above INT_MAX
    // (2147483647) and -3000000000 below INT_MIN, while the two exact limits must survive. 2.0
    // counts as a float despite its whole value. For the repeated key the last value, false,
    // decides, so the earlier 1 must not come through.
    const std::string original =
        "{\"good\": 3, \"text\": \"ok\", \"float\": 1.5, \"whole float\": 2.0, \"flag\": true, \"none\": null,"
        " \"big\": 3000000000, \"small\": -3000000000, \"list\": [1, [2]], \"obj\": {\"a\": {\"b\": 1}},"
        " \"deep\": " + std::string(100000, '[') + std::string(100000, ']') + ","
        " \"min\": -2147483648, \"max\": 2147483647, \"dup\": 1, \"dup\": false}";
    WriteBytes(file, original);

    LogCapture cap;
    Preferences p;
    // False here means that something was lost, not that nothing loaded: good, text, min and max
    // are still available.
    EXPECT_FALSE(p.Open(file.string()));
    EXPECT_EQ(p.GetInt("good"), 3);
    EXPECT_EQ(p.GetString("text"), "ok");
    EXPECT_EQ(p.GetInt("min"), INT_MIN);
    EXPECT_EQ(p.GetInt("max"), INT_MAX);
    for (const char* dropped : {"float", "whole float", "flag", "none", "big", "small", "list", "obj", "deep", "dup"})
        EXPECT_FALSE(p.HasKey(dropped)) << dropped;

    ASSERT_EQ(cap.Lines().size(), 1u);
    EXPECT_TRUE(cap.Contains("dropped", LogLevel::Warning));
    const auto backups = Siblings(file, ".bad-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(cap.Contains(backups[0].string(), LogLevel::Warning));
    EXPECT_TRUE(ReadBytes(backups[0]) == original);
    // Unlike a file that can't be parsed, this one stays in place and the backup is a copy.
    EXPECT_TRUE(ReadBytes(file) == original) << "nothing is rewritten until something changes";

    p.SetInt("good", 4);
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(file)),
              nlohmann::json({{"good", 4}, {"text", "ok"}, {"min", INT_MIN}, {"max", INT_MAX}}));
    EXPECT_TRUE(ReadBytes(backups[0]) == original);
}

TEST_F(PreferencesTest, FileIsNeverTornWhenTheWriterIsKilled) {
    // Two full contents, mostly multi-byte text, far larger than one write() or page.
    std::string a, b;
    while (a.size() < 200 * 1024) a += "Альфа-alpha-阿尔法 ";
    while (b.size() < 200 * 1024) b += "Бета-beta-贝塔 ";
    // Taken from real saves, so each later read can be compared byte for byte with a complete
    // file. The seeding ends with a on disk.
    std::string bytesA, bytesB;  // the exact file contents holding each value
    {
        Preferences seed;
        ASSERT_TRUE(seed.Open(file.string()));
        seed.SetString("k", b);
        bytesB = ReadBytes(file);
        seed.SetString("k", a);
        bytesA = ReadBytes(file);
    }

    // The fixed seed repeats the same series of delays in each run, though where in a write the
    // kill lands still depends on scheduling.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> delayMs(0, 25);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Child: only the store and raw system calls, never returns into the test framework.
            ::close(ready[0]);
            // Runs after the fork, so only the child's logging is silenced.
            Log::SetStderr(false);
            Preferences writer;
            writer.Open(file.string());
            // Starts with whichever value the file does not hold. Setting the same value again
            // writes nothing, so the first pass would otherwise signal the parent without having
            // written. If the file holds a, useB is true and b goes first.
            bool useB = writer.GetString("k") != b;
            bool told = false;
            for (;;) {
                writer.SetString("k", useB ? b : a);
                useB = !useB;
                if (!told) {
                    // Sent once, after the first SetString has returned, so the parent's delay
                    // starts with the writer already at work.
                    if (::write(ready[1], "x", 1) != 1) ::_exit(2);
                    ::close(ready[1]);
                    told = true;
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child reports. The parent has closed its own write end, so a child that
        // dies early gives end of file and 0 here instead of a hang.
        const ssize_t got = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        // Readers during the writes must also only ever see one whole file.
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs(rng));
        // With a delay of 0 the loop may not run at all, and the kill follows the first write
        // almost at once.
        while (std::chrono::steady_clock::now() < killAt) {
            const std::string seen = ReadBytes(file);
            if (seen != bytesA && seen != bytesB) {
                ADD_FAILURE() << "a reader saw " << seen.size() << " bytes";
                break;
            }
        }
        ::kill(child, SIGKILL);
        int status = 0;
        // The child is reaped before the result of the pipe read is asserted, so a failure there
        // can't leave a writer running.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(got, 1) << "the writer finished a first write";
        // Confirms that the kill ended the child and that it didn't leave through one of its own
        // exits.
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string left = ReadBytes(file);
        EXPECT_TRUE(left == bytesA || left == bytesB) << "left " << left.size() << " bytes";
        LogCapture cap;
        Preferences reader;
        // Whatever the moment of the kill, the next start must see an ordinary undamaged file:
        // success, no warning and no backup.
        EXPECT_TRUE(reader.Open(file.string()));
        const std::string value = reader.GetString("k");
        EXPECT_TRUE(value == a || value == b) << "got " << value.size() << " bytes";
        EXPECT_TRUE(cap.Lines().empty());
        EXPECT_TRUE(Siblings(file, ".tmp-").empty()) << "the dead writer's temporary file is cleared on open";
        EXPECT_TRUE(Siblings(file, ".bad-").empty());
    }
}

TEST_F(PreferencesTest, UnwritableFolderKeepsValuesInMemory) {
    if (IsRoot()) GTEST_SKIP() << "root can write to a read-only folder";
    Preferences p;
    ASSERT_TRUE(p.Open(file.string()));
    p.SetInt("before", 1);
    // Without write permission no file can be created or renamed in the folder, while the existing
    // one can still be read.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

    LogCapture cap;
    p.SetInt("during", 2);
    p.SetString("text", "ещё");
    EXPECT_EQ(p.GetInt("during"), 2);
    EXPECT_EQ(p.GetString("text"), "ещё");
    EXPECT_FALSE(p.Save());
    // Two setters and an explicit Save all failed by now, yet only the first failure is reported.
    EXPECT_EQ(cap.Count("Could not save preferences"), 1u) << "one warning per run of failures";
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(file)), nlohmann::json({{"before", 1}}));

    // Once writable again, the next change saves everything held in memory, even a repeat of a value.
    fs::permissions(dir, fs::perms::owner_all);
    // The value already matches the one in memory, which would normally skip the write; the
    // earlier failed save is what makes this call write.
    p.SetInt("during", 2);
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(file)),
              nlohmann::json({{"before", 1}, {"during", 2}, {"text", "ещё"}}));
}

TEST_F(PreferencesTest, DamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
    if (IsRoot()) GTEST_SKIP() << "root can write to a read-only folder";
    WriteBytes(file, "{broken");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

    LogCapture cap;
    Preferences p;
    // The damaged file can be read but not renamed, so its only copy is still at the original
    // path.
    EXPECT_FALSE(p.Open(file.string()));
    EXPECT_TRUE(cap.Contains("could not be moved aside", LogLevel::Warning));

    fs::permissions(dir, fs::perms::owner_all);
    // The folder is writable again, so the write is withheld by the store itself: saving would
    // replace damaged bytes that have no backup. The new value lives in memory only, and the
    // failed save is logged.
    p.SetInt("x", 1);
    EXPECT_EQ(p.GetInt("x"), 1);
    EXPECT_EQ(ReadBytes(file), "{broken");
    EXPECT_TRUE(cap.Contains("Could not save preferences", LogLevel::Warning));
}

}  // namespace
