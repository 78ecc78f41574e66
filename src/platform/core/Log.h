// Logging for engine and game: info, warning and error lines to stderr, the log file and test captures.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class SceneObject;

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;     // the message as given
    std::string context;  // name of the context object, empty when none
};

class Log {
public:
    static void Info(std::string_view text, const SceneObject* context = nullptr);
    static void Warning(std::string_view text, const SceneObject* context = nullptr);
    static void Error(std::string_view text, const SceneObject* context = nullptr);
    static void Write(LogLevel level, std::string_view text, const SceneObject* context = nullptr);

    // Process-wide sinks. The file is appended to; an empty path closes it. Returns false when it cannot be opened.
    static bool OpenFile(const std::string& path);
    static void CloseFile();
    static void SetStderr(bool enabled);
    static void SetMinimumStderrLevel(LogLevel level);

    // Per-thread (per-peer) name shown in front of lines, so peers in one process can be told apart.
    static void SetPeerName(std::string name);

    static const char* LevelName(LogLevel level);
};

// Collects every line written on this thread while alive; tests read it.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines; }
    bool Contains(std::string_view fragment, LogLevel level) const;
    bool Contains(std::string_view fragment) const;
    size_t Count(std::string_view fragment) const;
    void Clear() { lines.clear(); }

private:
    friend class Log;
    std::vector<LogLine> lines;
    LogCapture* previous = nullptr;
};
