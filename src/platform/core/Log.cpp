#include "platform/core/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/scene/SceneObject.h"

namespace {
std::mutex sinkMutex;
FILE* logFile = nullptr;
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
    std::string contextName = context ? context->name : std::string();
    if (activeCapture) activeCapture->lines.push_back({level, std::string(text), contextName});

    std::string line = Timestamp() + " [" + LevelName(level) + "] ";
    if (!peerName.empty()) line += "(" + peerName + ") ";
    line += text;
    if (!contextName.empty()) line += " (object \"" + contextName + "\")";
    line += '\n';

    std::lock_guard lock(sinkMutex);
    if (stderrEnabled && level >= stderrMinimum) std::fputs(line.c_str(), stderr);
    if (logFile) {
        std::fputs(line.c_str(), logFile);
        std::fflush(logFile);
    }
}

bool Log::OpenFile(const std::string& path) {
    std::lock_guard lock(sinkMutex);
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
    if (path.empty()) return true;
    logFile = std::fopen(path.c_str(), "a");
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
