#include "engine/native/StandIns.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"

namespace engine::native {

// ---- login ------------------------------------------------------------------------------------

LoginStandIn::LoginStandIn(Bridge& bridge, Settings settings)
    : bridge_(bridge), settings_(std::move(settings)), random_(settings_.seed) {}

void LoginStandIn::Register(const std::string& className) {
    bridge_.RegisterMethod(className, "Init", [this](const Args& a) { return Init(a); });
    bridge_.RegisterMethod(className, "Login", [this](const Args& a) { return Login(a); });
}

Value LoginStandIn::Init(const Args& args) {
    // A rejected call keeps the activity from an earlier Init, so Initialised() stays true.
    if (args.empty() || !args[0].AsObject()) {
        log::Error("login stand-in: Init needs the current activity");
        return {};
    }
    activity_ = args[0].AsObject();
    return {};
}

Value LoginStandIn::Login(const Args&) {
    // Counted before the checks, so calls before Init and calls that fail or stay silent are
    // included.
    ++logins_;
    if (!activity_) {
        log::Error("login stand-in: Login before Init");
        return {};
    }
    switch (mode_) {
        case Mode::Silent: return {};
        case Mode::Fail:
            log::Warning("login stand-in: login failed");
            if (!settings_.failMethod.empty())
                bridge_.SendMessage(settings_.receiver, settings_.failMethod, "login failed", settings_.delaySeconds);
            return {};
        case Mode::Succeed: break;
    }
    std::string code = std::move(nextCode_);
    // A moved-from string has no guaranteed content; clearing it makes the preset code apply once.
    // The Fail and Silent modes return earlier and leave it for the next success.
    nextCode_.clear();
    if (code.empty()) {
        static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // sizeof counts the 62 characters plus the terminating zero, 63 in all, so the last valid
        // index is 61.
        std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
        if (!settings_.account.empty()) {
            uint64_t h = 1469598103934665603ull;  // FNV-1a: the same account gives the same code everywhere
            for (unsigned char c : settings_.account) h = (h ^ c) * 1099511628211ull;
            // A fresh generator for each login gives the same code every time and leaves random_
            // untouched.
            std::mt19937_64 ofAccount(h);
            for (int i = 0; i < 32; ++i) code += kChars[pick(ofAccount)];
        } else {
            // random_ keeps its state between logins, so codes differ from one login to the next
            // but the sequence repeats for the same seed.
            for (int i = 0; i < 32; ++i) code += kChars[pick(random_)];
        }
    }
    // Set when the answer is queued, so LastCode() shows the code before the receiver gets it.
    lastCode_ = code;
    bridge_.SendMessage(settings_.receiver, settings_.method, code, settings_.delaySeconds);
    return {};
}

// ---- analytics --------------------------------------------------------------------------------

std::string FormatUtcMs(int64_t utcMs) {
    // Rounds down for times before 1970, since plain division rounds toward zero. For -1, secs is
    // -1 and ms is 999, giving 23:59:59.999 of the previous day; ms thus stays within 0 to 999.
    int64_t secs = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
    int ms = static_cast<int>(utcMs - secs * 1000);
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

AnalyticsStandIn::AnalyticsStandIn(Settings settings) : settings_(std::move(settings)) {
    // Filled in here so that Event can call the clock without a check.
    if (!settings_.utcNowMs) settings_.utcNowMs = [] { return engine::UtcNowMs(); };
}

void AnalyticsStandIn::Register(Bridge& bridge, const std::string& className) {
    bridge.RegisterMethod(className, settings_.initMethod, [this](const Args& a) { return Init(a); });
    bridge.RegisterMethod(className, settings_.eventMethod, [this](const Args& a) { return Event(a); });
}

std::string AnalyticsStandIn::FilePath() const {
    std::string dir = settings_.dataDir.empty() ? engine::DataDir() : settings_.dataDir;
    return (std::filesystem::path(dir) / settings_.fileName).string();
}

Value AnalyticsStandIn::Init(const Args& args) {
    // Key and channel must both be texts. On failure the earlier state is kept.
    if (args.size() < 2 || !args[0].IsString() || !args[1].IsString()) {
        log::Error("analytics stand-in: init needs the app key and the channel");
        return {};
    }
    initialised_ = true;
    channel_ = args[1].AsString();
    // Optional: a missing or non-boolean third argument turns logging off.
    log_ = args.size() > 2 && args[2].AsBool();
    return {};
}

Value AnalyticsStandIn::Event(const Args& args) {
    if (args.empty() || !args[0].IsString()) {
        log::Error("analytics stand-in: an event needs its id");
        return {};
    }
    // The ordered type writes the keys in the order they are set below.
    nlohmann::ordered_json line;
    line["time"] = FormatUtcMs(settings_.utcNowMs());
    line["event"] = args[0].AsString();
    // Taken from the event's own arguments, not from the channel given to Init; missing or
    // non-text gives an empty text.
    line["channel"] = args.size() > 1 ? args[1].AsString() : std::string();
    line["initialised"] = initialised_;
    const std::string path = FilePath();
    std::error_code ec;
    // The error code only keeps this from throwing; a missing directory shows up when the file
    // fails to open.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Opened per event and closed on return, so a line is not held in a buffer between events.
    // dump() escapes line breaks inside texts, which keeps one event to one line.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (!out) {
        log::Error("analytics stand-in: cannot write {}", path);
        return {};
    }
    out << line.dump() << '\n';
    if (log_) log::Info("analytics event {}", args[0].AsString());
    return {};
}

std::vector<nlohmann::json> AnalyticsStandIn::ReadEvents(const std::string& path) {
    std::vector<nlohmann::json> events;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A file that cannot be opened ends the loop at once and gives an empty list, without a log
    // entry.
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // The false turns off exceptions, so a bad line, such as one cut short, yields a discarded
        // value and the lines after it are still read.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) {
            log::Error("analytics file {}: a line does not parse", path);
            continue;
        }
        events.push_back(std::move(j));
    }
    return events;
}

}  // namespace engine::native
