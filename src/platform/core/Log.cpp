/*
 * Turns messages into escaped lines and sends them to stderr and a log file, with a per-thread
 * capture served before any limit applies. Write escapes and captures first, then under sinkMutex
 * cuts the line, folds it into a count if it equals the last one, and asks a token bucket whether
 * it may be emitted. The sink state is shared by the whole process, while peer name and capture
 * belong to a thread. The helpers that touch the shared state take no lock themselves: sinkMutex
 * is not recursive, so their caller must already hold it.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/core/Utf.h"
#include "platform/scene/SceneObject.h"

namespace {
std::mutex sinkMutex;
FILE* logFile = nullptr;
std::string logPath;
size_t fileBytes = 0;
Log::Limits limits;
std::string lastBody;          // the last line without its time, for collapsing repeats
size_t repeats = 0;            // times lastBody came again and was not written
// Negative marks a bucket not yet filled: TakeToken then starts it with a full burst, and
// SetLimits uses the same mark to start over.
double tokens = -1;            // lines that may be written now; refilled at limits.linesPerSecond
double tokensAt = 0;
size_t leftOut = 0;            // lines dropped by the rate limit since the last written line
bool stderrEnabled = true;
LogLevel stderrMinimum = LogLevel::Info;
thread_local std::string peerName;
thread_local LogCapture* activeCapture = nullptr;

std::string Timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The caller holds sinkMutex.
void RollFile() {
    if (!logFile || logPath.empty()) return;
    std::fclose(logFile);
    std::string old = logPath + ".1";
    std::rename(logPath.c_str(), old.c_str());
    // If this fails, logFile is null and Emit carries on with stderr alone.
    logFile = std::fopen(logPath.c_str(), "w");
    fileBytes = 0;
}

void Emit(LogLevel level, const std::string& line) {
    if (stderrEnabled && level >= stderrMinimum) std::fputs(line.c_str(), stderr);
    if (logFile) {
        std::fputs(line.c_str(), logFile);
        std::fflush(logFile);
        fileBytes += line.size();
        if (fileBytes >= limits.maxFileBytes) RollFile();
    }
}

bool TakeToken() {
    double now = Seconds();
    if (tokens < 0) tokens = limits.burstLines;
    // With the default limits, 0.1 s of quiet adds 5 tokens, and the cap stops a long pause from
    // saving up more than 500.
    tokens = std::min(limits.burstLines, tokens + (now - tokensAt) * limits.linesPerSecond);
    tokensAt = now;
    if (tokens < 1) {
        ++leftOut;
        return false;
    }
    tokens -= 1;
    if (leftOut > 0) {
        // The notice goes straight to Emit and costs no token; the one just taken pays for the
        // line that follows.
        Emit(LogLevel::Warning, Timestamp() + " [warning] " + std::to_string(leftOut) +
                                    " log lines were left out: too many in a short time\n");
        leftOut = 0;
    }
    return true;
}

// The summary needs a token like any other line; when refused, it counts as one line left out.
void FlushRepeats() {
    if (repeats == 0) return;
    size_t n = repeats;
    repeats = 0;
    if (TakeToken())
        Emit(LogLevel::Info, Timestamp() + " [info] (the line before repeated " + std::to_string(n) + " more times)\n");
}

// The note comes on top of the limit: 3000 ASCII bytes under a limit of 2048 become 2048 bytes
// plus "... (952 bytes more)".
std::string Cut(std::string text) {
    if (text.size() <= limits.maxLineBytes) return text;
    size_t keep = limits.maxLineBytes;
    // Never cut inside a character: back up over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    size_t dropped = text.size() - keep;
    text.resize(keep);
    return text + "... (" + std::to_string(dropped) + " bytes more)";
}
}  // namespace

const char* Log::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Info(std::string_view text, const SceneObject* context) { Write(LogLevel::Info, text, context); }
void Log::Warning(std::string_view text, const SceneObject* context) { Write(LogLevel::Warning, text, context); }
void Log::Error(std::string_view text, const SceneObject* context) { Write(LogLevel::Error, text, context); }

void Log::Write(LogLevel level, std::string_view text, const SceneObject* context) {
    // Names and texts from other peers end up in messages: escaped, none can cut a line short or forge one.
    std::string safeText = Utf::Escape(text);
    std::string contextName = context ? Utf::Escape(context->name) : std::string();
    // Needs no lock, since the capture belongs to this thread, and sees the text before cutting
    // and collapsing.
    if (activeCapture) activeCapture->lines.push_back({level, safeText, contextName});

    std::string body = std::string("[") + LevelName(level) + "] ";
    if (!peerName.empty()) body += "(" + peerName + ") ";
    body += safeText;
    if (!contextName.empty()) body += " (object \"" + contextName + "\")";

    std::lock_guard lock(sinkMutex);
    body = Cut(std::move(body));
    // The time is not part of body, so the same message a second later still matches; level, peer
    // and object are, so another peer's equal text does not.
    if (body == lastBody) {
        ++repeats;
        return;
    }
    // The pending count speaks of the line before, so it has to go out before this one.
    FlushRepeats();
    // Remembered even if the token is refused, so repeats of a dropped line are counted instead of
    // each asking for a token.
    lastBody = body;
    if (!TakeToken()) return;
    Emit(level, Timestamp() + " " + body + "\n");
}

void Log::SetLimits(const Limits& l) {
    std::lock_guard lock(sinkMutex);
    limits = l;
    tokens = -1;
}

Log::Limits Log::CurrentLimits() {
    std::lock_guard lock(sinkMutex);
    return limits;
}

bool Log::OpenFile(const std::string& path) {
    std::lock_guard lock(sinkMutex);
    // Pending repeats belong in the old file, so they are written before it closes; clearing
    // lastBody keeps the next line from being folded into one that the new file never had.
    FlushRepeats();
    lastBody.clear();
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
    logPath = path;
    fileBytes = 0;
    if (path.empty()) return true;
    logFile = std::fopen(path.c_str(), "a");
    if (logFile) {
        // The position after opening for append is not dependable until the first write, so seek
        // to learn the size; what is already there counts towards the limit.
        std::fseek(logFile, 0, SEEK_END);
        long at = std::ftell(logFile);
        fileBytes = at > 0 ? static_cast<size_t>(at) : 0;
        if (fileBytes >= limits.maxFileBytes) RollFile();
    }
    return logFile != nullptr;
}

void Log::CloseFile() { OpenFile(""); }

void Log::SetStderr(bool enabled) {
    std::lock_guard lock(sinkMutex);
    stderrEnabled = enabled;
}

void Log::SetMinimumStderrLevel(LogLevel level) {
    std::lock_guard lock(sinkMutex);
    stderrMinimum = level;
}

void Log::SetPeerName(std::string name) { peerName = std::move(name); }

// Captures nest: the innermost one gets the lines and its destructor puts the outer one back, so
// they must end in reverse order on the thread that made them.
LogCapture::LogCapture() : previous(activeCapture) { activeCapture = this; }
LogCapture::~LogCapture() { activeCapture = previous; }

bool LogCapture::Contains(std::string_view fragment, LogLevel level) const {
    for (const auto& l : lines)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

size_t LogCapture::Count(std::string_view fragment) const {
    size_t n = 0;
    for (const auto& l : lines)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}
