#pragma once
// The wall clock: UTC now in milliseconds and the device's time zone. Game code never reads the
// system clock itself; it asks engine::WallClock(), which tests replace with a ManualClock:
//
//   auto clock = std::make_shared<engine::ManualClock>(1700000000000, *engine::TimeZone::Named("Asia/Shanghai"));
//   engine::ScopedClock use(clock);      // restores the previous clock when it goes
//   clock->AdvanceMs(1500);
//
// Time zones are IANA zones read from the system's zone database (TZif files in $TZDIR or
// /usr/share/zoneinfo, with the POSIX rule for times after the last listed change), POSIX TZ
// texts such as "CST-8", or fixed offsets. Offsets are in minutes east of UTC.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class TimeZone {
public:
    struct Rules;

    static TimeZone Utc();
    static TimeZone Fixed(int offsetMinutes);
    // IANA name ("Europe/London"); nullopt when the zone database has no such zone.
    static std::optional<TimeZone> Named(const std::string& name);
    // A POSIX TZ text ("CST-8", "EST5EDT,M3.2.0,M11.1.0"); nullopt when it does not parse.
    static std::optional<TimeZone> Posix(const std::string& text);
    // The zone of this process: $TZ, else /etc/localtime, else UTC.
    static TimeZone System();

    // Offset from UTC, in minutes, in effect at that instant (seconds since 1970-01-01 UTC).
    int OffsetMinutesAt(int64_t unixSeconds) const;
    const std::string& Name() const { return name_; }

private:
    TimeZone(std::string name, std::shared_ptr<const Rules> rules) : name_(std::move(name)), rules_(std::move(rules)) {}
    std::string name_;
    std::shared_ptr<const Rules> rules_;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t UtcNowMs() const = 0;
    virtual TimeZone Zone() const = 0;
};

class SystemClock : public Clock {
public:
    SystemClock();
    int64_t UtcNowMs() const override;
    TimeZone Zone() const override { return zone_; }

private:
    TimeZone zone_;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(int64_t utcNowMs = 0, TimeZone zone = TimeZone::Utc()) : now_(utcNowMs), zone_(std::move(zone)) {}
    int64_t UtcNowMs() const override { return now_; }
    TimeZone Zone() const override { return zone_; }
    void SetUtcNowMs(int64_t ms) { now_ = ms; }
    void AdvanceMs(int64_t ms) { now_ += ms; }
    void SetZone(TimeZone zone) { zone_ = std::move(zone); }

private:
    int64_t now_;
    TimeZone zone_;
};

// The clock of the program (a SystemClock until replaced). Main thread.
Clock& WallClock();
void SetWallClock(std::shared_ptr<Clock> clock);  // null: back to the system clock
std::shared_ptr<Clock> WallClockPtr();

class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> previous_;
};

inline int64_t UtcNowMs() { return WallClock().UtcNowMs(); }
inline TimeZone DeviceZone() { return WallClock().Zone(); }

}  // namespace engine
