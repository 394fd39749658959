#pragma once
// The one debug logger of the engine and the game.
//
//   engine::log::Info("loaded {} songs", n);      // level "log"
//   engine::log::Warning(...), Error(...), Exception(...)
//
// Levels form a mask (Log = 1, Warning = 2, Error = 4, Exception = 8; 15 = all) and the whole
// logger can be switched off. Output goes to the console and, once OpenFile() was called, to a
// log file. Tests capture lines with a LogCapture. Messages are UTF-8.
#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel : int { Log = 1, Warning = 2, Error = 4, Exception = 8 };

const char* ToString(LogLevel level);

class Logger {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void SetEnabled(bool enabled);
    static bool Enabled();
    static void SetMask(int mask);  // 15 = every level
    static int Mask();
    // Console output can be silenced (tests keep it on; the headless bot may turn it down).
    static void SetConsole(bool on);
    // Also write to this file (created with its folder). Returns false with a console error
    // when the file cannot be opened; logging then goes on to the console only.
    static bool OpenFile(const std::string& path);
    static void CloseFile();
    // Opens `fileName` in the user's data folder (engine::DataDir()).
    static bool OpenFileInDataDir(const std::string& fileName = "log.txt");
    // The file opened last (empty when none is open).
    static std::string FilePath();

    static void Write(LogLevel level, std::string_view message);

    // Extra receivers of every line that passes the switch and the mask; thread-safe.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

namespace log {
template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) { Logger::Write(LogLevel::Log, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Warning(fmt::format_string<A...> f, A&&... a) { Logger::Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) { Logger::Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Exception(fmt::format_string<A...> f, A&&... a) { Logger::Write(LogLevel::Exception, fmt::format(f, std::forward<A>(a)...)); }
}  // namespace log

// Collects the log lines written while it lives (tests).
class LogCapture {
public:
    struct Line { LogLevel level; std::string text; };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    bool Contains(std::string_view text) const;                 // any line containing text
    bool Contains(LogLevel level, std::string_view text) const;
    int Count(std::string_view text) const;
    void Clear();

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace engine
