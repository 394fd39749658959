/*
 * Delivers each log line that passes the on/off switch and the level mask to the console (when
 * on), the open log file and the registered sinks, in that order. Settings and outputs sit in one
 * process-wide State, whose mutex guards the loggers, the path and the sink table. Write holds
 * that mutex during the whole delivery, so a sink must not call a Logger function that locks it
 * again. LogCapture is itself a sink: it registers on construction, copies lines under its own
 * mutex and unregisters on destruction.
 */
#include "engine/base/Log.h"

#include "engine/base/DataDir.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <map>

namespace engine {
namespace {

struct State {
    // The three switches are atomics because their setters and getters take no lock, and Write can
    // drop a line before locking.
    std::atomic<bool> enabled{true};
    std::atomic<int> mask{15};
    std::atomic<bool> console{true};
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> consoleLogger;
    std::shared_ptr<spdlog::logger> fileLogger;
    std::string filePath;
    // Ordered by id, so sinks are called in the order they were added.
    std::map<int, Logger::Sink> sinks;
    int nextSink = 1;
};

State& S() {
    static State* s = new State();  // outlives every static that logs while it is destroyed
    return *s;
}

spdlog::level::level_enum ToSpd(LogLevel l) {
    switch (l) {
        case LogLevel::Log: return spdlog::level::info;
        case LogLevel::Warning: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
        case LogLevel::Exception: return spdlog::level::critical;
    }
    // Reached only by a value outside the enumerators, such as a cast 3.
    return spdlog::level::info;
}

}  // namespace

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Log: return "log";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
    }
    return "?";
}

void Logger::SetEnabled(bool enabled) { S().enabled = enabled; }
bool Logger::Enabled() { return S().enabled; }
void Logger::SetMask(int mask) { S().mask = mask; }
int Logger::Mask() { return S().mask; }
void Logger::SetConsole(bool on) { S().console = on; }

bool Logger::OpenFile(const std::string& path) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    try {
        std::error_code ec;
        // The error code keeps this call from throwing, for instance on the empty parent of a bare
        // file name; a real problem shows when the sink opens the file.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // false appends to an existing file instead of truncating it.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        s.fileLogger = std::make_shared<spdlog::logger>("file", sink);
        s.fileLogger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        s.fileLogger->set_level(spdlog::level::trace);
        // Trace is the lowest level, so the file is flushed after each line.
        s.fileLogger->flush_on(spdlog::level::trace);
        s.filePath = path;
        return true;
    } catch (const std::exception& e) {
        // Goes to stderr directly: the mutex is held here, and Logger::Write would lock it again.
        fprintf(stderr, "cannot open the log file %s: %s\n", path.c_str(), e.what());
        s.fileLogger.reset();
        s.filePath.clear();
        return false;
    }
}

void Logger::CloseFile() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.fileLogger.reset();
    s.filePath.clear();
}

bool Logger::OpenFileInDataDir(const std::string& fileName) { return OpenFile(DataPath(fileName)); }

std::string Logger::FilePath() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.filePath;
}

void Logger::Write(LogLevel level, std::string_view message) {
    auto& s = S();
    // With mask 12, Error (4) and Exception (8) pass, while Log (1) and Warning (2) stop here.
    if (!s.enabled || (s.mask & static_cast<int>(level)) == 0) return;
    std::lock_guard lock(s.mutex);
    if (s.console) {
        if (!s.consoleLogger) {
            s.consoleLogger = std::make_shared<spdlog::logger>(
                "console", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
            s.consoleLogger->set_pattern("%H:%M:%S.%e %^[%l]%$ %v");
            s.consoleLogger->set_level(spdlog::level::trace);
        }
        // The text is passed as an argument, so braces in it are not read as format fields.
        s.consoleLogger->log(ToSpd(level), "{}", message);
    }
    if (s.fileLogger) s.fileLogger->log(ToSpd(level), "{}", message);
    for (auto& [id, sink] : s.sinks) sink(level, message);
}

int Logger::AddSink(Sink sink) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    int id = s.nextSink++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Logger::RemoveSink(int id) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
}

LogCapture::LogCapture() {
    id_ = Logger::AddSink([this](LogLevel l, std::string_view t) {
        std::lock_guard lock(mutex_);
        lines_.push_back({l, std::string(t)});
    });
}

// RemoveSink waits for a Write in progress, so no call can reach lines_ or mutex_ once they are
// destroyed.
LogCapture::~LogCapture() { Logger::RemoveSink(id_); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// Takes no lock itself, because Count locks mutex_.
bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (auto& l : lines_)
        if (l.level == level && l.text.find(text) != std::string::npos) return true;
    return false;
}

// Counts matching lines, not occurrences; an empty text matches every line.
int LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& l : lines_)
        if (l.text.find(text) != std::string::npos) ++n;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace engine
