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
    std::string text;     // the message, control characters and ill-formed bytes escaped
    std::string context;  // name of the context object, empty when none
};

class Log {
public:
    static void Info(std::string_view text, const SceneObject* context = nullptr);
    static void Warning(std::string_view text, const SceneObject* context = nullptr);
    static void Error(std::string_view text, const SceneObject* context = nullptr);
    static void Write(LogLevel level, std::string_view text, const SceneObject* context = nullptr);

    // Process-wide sinks. The file is appended to; an empty path closes it. Returns false when it cannot be opened.
    // Once the file passes its size limit it is renamed to PATH.1 (replacing an older one) and begun anew.
    static bool OpenFile(const std::string& path);
    static void CloseFile();
    static void SetStderr(bool enabled);
    static void SetMinimumStderrLevel(LogLevel level);

    // Per-thread (per-peer) name shown in front of lines, so peers in one process can be told apart.
    static void SetPeerName(std::string name);

    // What reaches stderr and the file, so that outside input that causes a line per message cannot fill a disk:
    // a line repeated at once is written once and then counted; beyond a burst, lines a second are limited and the
    // rest counted; a line is cut to a length limit. Captures still see every line.
    struct Limits {
        double linesPerSecond = 50;
        double burstLines = 500;
        size_t maxLineBytes = 2048;
        size_t maxFileBytes = 8u << 20;
    };
    static void SetLimits(const Limits& limits);
    static Limits CurrentLimits();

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
