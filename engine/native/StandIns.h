#pragma once
// Desktop stand-ins for the native side: a social login that answers with an authorisation code,
// and an analytics recorder that appends one JSON line per event. Each registers the methods of
// the native class it plays on a Bridge, under the class name the wiring gives it.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/native/Bridge.h"

namespace engine::native {

// Plays a login SDK class with the static methods "Init" (the current activity) and "Login".
// After a successful Login the authorisation code is sent as a message to receiver.method.
class LoginStandIn {
public:
    enum class Mode {
        Succeed,  // the code arrives after the delay
        Fail,     // nothing reaches the code receiver; failMethod (if set) gets the error text
        Silent    // nothing at all arrives (the player left the login screen)
    };
    struct Settings {
        std::string receiver;        // bridge object of the game that takes the code
        std::string method;          // its method
        std::string failMethod;      // optional method of the same receiver for errors
        double delaySeconds = 1.0;   // real loop time until the answer
        uint64_t seed = 1;           // codes are random texts from this seed unless set
        // The WeChat account of this device (on the desktop: the device id). With one, every
        // code of the device is the same text, derived from it, so each device is its own account;
        // without one the codes come from `seed`.
        std::string account;
    };

    LoginStandIn(Bridge& bridge, Settings settings);
    void Register(const std::string& className);

    void SetMode(Mode mode) { mode_ = mode; }
    void SetDelay(double seconds) { settings_.delaySeconds = seconds; }
    void SetNextCode(std::string code) { nextCode_ = std::move(code); }  // one code, then random again

    bool Initialised() const { return activity_ != nullptr; }
    std::shared_ptr<NativeObject> Activity() const { return activity_; }
    int LoginCalls() const { return logins_; }
    const std::string& LastCode() const { return lastCode_; }

private:
    Value Init(const Args& args);
    Value Login(const Args& args);

    Bridge& bridge_;
    Settings settings_;
    Mode mode_ = Mode::Succeed;
    std::shared_ptr<NativeObject> activity_;
    std::mt19937_64 random_;
    std::string nextCode_;
    std::string lastCode_;
    int logins_ = 0;
};

// Plays an analytics SDK class with "<initMethod>"(app key, channel, log switch) and
// "<eventMethod>"(event id, channel). Each event becomes one line of the file
//   {"time":"2026-12-22T19:30:00.123Z","event":"launch","channel":"001","initialised":true}
// The app key is not written anywhere.
class AnalyticsStandIn {
public:
    struct Settings {
        std::string dataDir;                     // created when missing; empty: engine::DataDir()
        std::string fileName = "analytics.jsonl";
        std::string initMethod = "Init";         // the native class's method names
        std::string eventMethod = "Event";
        std::function<int64_t()> utcNowMs;      // empty: engine::UtcNowMs() (the program's wall clock)
    };

    explicit AnalyticsStandIn(Settings settings);
    void Register(Bridge& bridge, const std::string& className);

    std::string FilePath() const;
    bool Initialised() const { return initialised_; }
    const std::string& Channel() const { return channel_; }
    bool LogEnabled() const { return log_; }

    // The lines of an analytics file, parsed (a line that does not parse is skipped and logged).
    static std::vector<nlohmann::json> ReadEvents(const std::string& path);

private:
    Value Init(const Args& args);
    Value Event(const Args& args);

    Settings settings_;
    bool initialised_ = false;
    bool log_ = false;
    std::string channel_;
};

// ISO 8601 UTC text with milliseconds: "2026-12-22T19:30:00.123Z".
std::string FormatUtcMs(int64_t utcMs);

}  // namespace engine::native
