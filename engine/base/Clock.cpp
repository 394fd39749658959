/*
 * Works out the UTC offset of a time zone at a given moment, and holds the process-wide clock that
 * code can swap out. Zones come from TZif files, POSIX TZ texts or a fixed offset, and each ends
 * up as a TimeZone::Rules: a table of past changes, an optional yearly rule for later times, or
 * both. OffsetMinutesAt asks those rules for seconds and rounds down to minutes. The current clock
 * sits in one slot behind a mutex, created on first use.
 */
#include "engine/base/Clock.h"
#include "engine/base/DateTime.h"
#include "engine/base/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace engine {

namespace {


// Civil year of a day count from 1970-01-01. Years are counted from 1 March, which puts the leap
// day last, in eras of 400 years or 146097 days. Day 0 becomes 719468: era 4, year 369 of the era,
// day 306, month 1, hence 1600 + 369 + 1 = 1970.
int64_t YearOfDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the previous March-based year, so they add one.
    return static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Rounds toward minus infinity, where plain division rounds toward zero: second -1 falls on day
// -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// One change rule of a POSIX TZ text: Jn, n or Mm.w.d, with the local time of the change.
struct PosixDate {
    // 'J' counts days from 1 and never counts 29 February; 'N' counts from 0 and includes it.
    char kind = 'M';  // 'J', 'N' (zero-based day), 'M'
    int month = 0, week = 0, weekday = 0, day = 0;
    int time = 7200;  // seconds after local midnight

    // Seconds since the epoch of local midnight of that day in `year`, as if the local clock were UTC.
    int64_t LocalMidnight(int64_t year) const {
        const int64_t jan1 = DaysFromCivil(year, 1, 1);
        int64_t days = 0;
        // In a leap year, day 60 and later shift by one, so J60 is 1 March in every year.
        if (kind == 'J') days = jan1 + day - 1 + (IsLeap(year) && day >= 60 ? 1 : 0);
        else if (kind == 'N') days = jan1 + day;
        else {
            const int64_t first = DaysFromCivil(year, static_cast<unsigned>(month), 1);
            // Sunday is 0. The second modulo keeps the result in 0 to 6 for days before 1970.
            const int64_t wdFirst = ((first + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
            // Week 5 means the last such weekday, so the date may overshoot and is pulled back
            // below. For M10.5.0 in 2024, 1 October is a Tuesday: the first Sunday is the 6th,
            // plus 28 days is 3 November, minus 7 gives 27 October.
            int64_t d = first + (weekday - wdFirst + 7) % 7 + (week - 1) * 7;
            static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const int64_t monthDays = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
            while (d >= first + monthDays) d -= 7;
            days = d;
        }
        return days * 86400;
    }
};

struct PosixRule {
    int stdOffset = 0;  // seconds east of UTC
    bool hasDst = false;
    int dstOffset = 0;
    PosixDate start, end;

    // The start is given in standard time and the end in daylight time, so each subtracts the
    // offset in force just before it. With offsets of -5 h and -4 h, changes at 02:00 local fall
    // at 07:00 and 06:00 UTC.
    int OffsetAt(int64_t t) const {
        if (!hasDst) return stdOffset;
        const int64_t year = YearOfDays(FloorDiv(t + stdOffset, 86400));
        const int64_t s = start.LocalMidnight(year) + start.time - stdOffset;
        const int64_t e = end.LocalMidnight(year) + end.time - dstOffset;
        // When the start comes after the end within the year, as in the southern hemisphere,
        // daylight time spans New Year and is whatever lies outside the gap from e to s.
        const bool inDst = s < e ? (t >= s && t < e) : !(t >= e && t < s);
        return inDst ? dstOffset : stdOffset;
    }
};

class PosixParser {
public:
    explicit PosixParser(const std::string& s) : s_(s) {}

    // Reads a name and offset, then optionally a daylight name, its offset and two change dates.
    // Leftover text fails the whole parse.
    std::optional<PosixRule> Parse() {
        PosixRule r;
        if (!Name()) return std::nullopt;
        int off = 0;
        if (!Offset(off)) return std::nullopt;
        // POSIX counts offsets west of UTC as positive, so EST5 becomes -18000 here.
        r.stdOffset = -off;
        if (AtEnd()) return r;
        if (!Name()) return std::nullopt;
        r.hasDst = true;
        r.dstOffset = r.stdOffset + 3600;
        if (!AtEnd() && Peek() != ',') {
            if (!Offset(off)) return std::nullopt;
            r.dstOffset = -off;
        }
        if (AtEnd()) {  // no rule: the US rule is the traditional default
            // The fields are kind, month, week, weekday, day and time: the second Sunday of March
            // at 02:00.
            r.start = {'M', 3, 2, 0, 0, 7200};
            r.end = {'M', 11, 1, 0, 0, 7200};
            return r;
        }
        if (!Eat(',') || !Date(r.start) || !Eat(',') || !Date(r.end) || !AtEnd()) return std::nullopt;
        return r;
    }

private:
    bool AtEnd() const { return i_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++i_;
        return true;
    }
    // A bracketed name may hold digits and signs, as in <+03>; a bare one needs at least three
    // letters.
    bool Name() {
        if (Eat('<')) {
            while (!AtEnd() && Peek() != '>') ++i_;
            return Eat('>');
        }
        size_t n = 0;
        while (!AtEnd() && std::isalpha(static_cast<unsigned char>(Peek()))) { ++i_; ++n; }
        return n >= 3;
    }
    bool Number(int& out) {
        size_t n = 0;
        out = 0;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
            out = out * 10 + (Peek() - '0');
            ++i_;
            // A fourth digit fails the parse, which also keeps the value far from int overflow.
            if (++n > 3) return false;
        }
        return n > 0;
    }
    // [+-]hh[:mm[:ss]] in seconds
    bool Offset(int& out) {
        int sign = 1;
        if (Eat('-')) sign = -1;
        else Eat('+');
        int h = 0, m = 0, s = 0;
        if (!Number(h)) return false;
        if (Eat(':')) {
            if (!Number(m)) return false;
            if (Eat(':') && !Number(s)) return false;
        }
        // The sign covers the whole value: -3:30 is -12600, not -3 h plus 30 min.
        out = sign * (h * 3600 + m * 60 + s);
        return true;
    }
    bool Date(PosixDate& d) {
        if (Eat('M')) {
            d.kind = 'M';
            if (!Number(d.month) || !Eat('.') || !Number(d.week) || !Eat('.') || !Number(d.weekday)) return false;
            if (d.month < 1 || d.month > 12 || d.week < 1 || d.week > 5 || d.weekday > 6) return false;
        } else if (Eat('J')) {
            d.kind = 'J';
            if (!Number(d.day) || d.day < 1 || d.day > 365) return false;
        } else {
            d.kind = 'N';
            if (!Number(d.day) || d.day > 365) return false;
        }
        d.time = 7200;
        if (Eat('/')) {
            int t = 0;
            // Sharing Offset lets a change time be negative or beyond 24 hours, which moves the
            // change to a neighbouring day: /-1 is 23:00 the day before.
            if (!Offset(t)) return false;
            d.time = t;
        }
        return true;
    }

    // Only a reference, so the text must outlive the parser.
    const std::string& s_;
    size_t i_ = 0;
};

// Big-endian read. Four-byte values go through int32_t to keep their sign: FF FF F1 F0 gives
// -3600.
int64_t ReadBig(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    if (bytes == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
}

}  // namespace

// `transitions` and `offsets` run in parallel and must stay the same length.
struct TimeZone::Rules {
    std::vector<int64_t> transitions;  // UTC seconds, ascending
    std::vector<int> offsets;          // offset in effect from transitions[i]
    int initial = 0;                   // offset before the first transition
    std::optional<PosixRule> tail;     // after the last transition

    int OffsetSecondsAt(int64_t t) const {
        if (transitions.empty() || t < transitions.front()) {
            if (transitions.empty() && tail) return tail->OffsetAt(t);
            return initial;
        }
        // From the last transition on, the yearly rule takes over from the table; without one, the
        // last offset simply continues.
        if (tail && t >= transitions.back()) return tail->OffsetAt(t);
        // upper_bound finds the first change after t, so the entry before it is in force. The
        // check above ensures there is one.
        auto it = std::upper_bound(transitions.begin(), transitions.end(), t);
        return offsets[static_cast<size_t>(it - transitions.begin()) - 1];
    }

    // Returns null when a header, the data size or a type index does not fit.
    static std::shared_ptr<Rules> FromTzif(const std::vector<unsigned char>& data) {
        auto header = [&](size_t at, int64_t counts[6]) {
            if (data.size() < at + 44 || std::string(data.begin() + at, data.begin() + at + 4) != "TZif") return false;
            for (int i = 0; i < 6; ++i) counts[i] = ReadBig(&data[at + 20 + 4 * i], 4);
            return true;
        };
        int64_t c[6];
        if (!header(0, c)) return nullptr;
        const char version = static_cast<char>(data[4]);
        auto blockSize = [](const int64_t* k, int timeBytes) {
            // isut, isstd, leap, time, type, char
            return k[3] * timeBytes + k[3] + k[4] * 6 + k[5] + k[2] * (timeBytes + 4) + k[1] + k[0];
        };
        size_t at = 44;
        int timeBytes = 4;
        // From version 2 the file holds the data twice, first with 4-byte and then with 8-byte
        // times. The first block is skipped by its computed size.
        if (version >= '2') {
            at += static_cast<size_t>(blockSize(c, 4));
            if (!header(at, c)) return nullptr;
            at += 44;
            timeBytes = 8;
        }
        const size_t size = static_cast<size_t>(blockSize(c, timeBytes));
        // At least one type is required, because type 0 supplies the offset before the first
        // transition.
        if (data.size() < at + size || c[4] <= 0) return nullptr;
        auto rules = std::make_shared<Rules>();
        const size_t timecnt = static_cast<size_t>(c[3]), typecnt = static_cast<size_t>(c[4]);
        const unsigned char* times = &data[at];
        const unsigned char* idx = times + timecnt * timeBytes;
        const unsigned char* types = idx + timecnt;
        std::vector<int> typeOffsets(typecnt);
        // Each type record is 6 bytes, and only its leading 4-byte offset is used.
        for (size_t i = 0; i < typecnt; ++i) typeOffsets[i] = static_cast<int>(ReadBig(types + 6 * i, 4));
        rules->initial = typeOffsets[0];
        for (size_t i = 0; i < timecnt; ++i) {
            if (idx[i] >= typecnt) return nullptr;
            rules->transitions.push_back(ReadBig(times + i * timeBytes, timeBytes));
            rules->offsets.push_back(typeOffsets[idx[i]]);
        }
        if (version >= '2') {
            size_t f = at + size;
            if (f < data.size() && data[f] == '\n') {
                size_t e = f + 1;
                while (e < data.size() && data[e] != '\n') ++e;
                std::string footer(data.begin() + static_cast<long>(f + 1), data.begin() + static_cast<long>(e));
                // The text between the two newlines is a POSIX rule. If it does not parse, the
                // tail stays empty and the table is still used.
                if (!footer.empty()) rules->tail = PosixParser(footer).Parse();
            }
        }
        return rules;
    }
};

TimeZone TimeZone::Utc() { return Fixed(0); }

// With no transitions and no tail, `initial` answers for every moment. An offset of -210 is named
// -03:30.
TimeZone TimeZone::Fixed(int offsetMinutes) {
    auto rules = std::make_shared<Rules>();
    rules->initial = offsetMinutes * 60;
    const int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char name[16];
    std::snprintf(name, sizeof name, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', a / 60, a % 60);
    return TimeZone(offsetMinutes == 0 ? "UTC" : name, std::move(rules));
}

namespace {
// The name is appended to a directory path, so absolute names and ".." are refused.
bool SafeZoneName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.size() > 255) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        if (!(std::isalnum(ch) || ch == '/' || ch == '_' || ch == '-' || ch == '+')) return false;
    }
    return name.find("..") == std::string::npos;
}
}  // namespace

std::optional<TimeZone> TimeZone::Named(const std::string& name) {
    if (!SafeZoneName(name)) return std::nullopt;
    const char* dir = std::getenv("TZDIR");
    const std::string base = dir && *dir ? dir : "/usr/share/zoneinfo";
    auto data = engine::ReadFileBytes(base + "/" + name);
    if (!data) return std::nullopt;
    auto rules = Rules::FromTzif(*data);
    if (!rules) return std::nullopt;
    return TimeZone(name, std::move(rules));
}

std::optional<TimeZone> TimeZone::Posix(const std::string& text) {
    auto rule = PosixParser(text).Parse();
    if (!rule) return std::nullopt;
    // Without transitions, the tail answers for every moment, past ones included.
    auto rules = std::make_shared<Rules>();
    rules->initial = rule->stdOffset;
    rules->tail = rule;
    return TimeZone(text, std::move(rules));
}

// A non-empty TZ decides alone: tried as a zone name, then an absolute file path, then a POSIX
// text, and failing all three the result is UTC, without a look at /etc/localtime.
TimeZone TimeZone::System() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (auto z = Named(name)) return *z;
        if (!name.empty() && name.front() == '/') {
            if (auto data = engine::ReadFileBytes(name))
                if (auto rules = Rules::FromTzif(*data)) return TimeZone(name, std::move(rules));
        }
        if (auto z = Posix(name)) return *z;
        return Utc();
    }
    if (auto data = engine::ReadFileBytes("/etc/localtime"))
        if (auto rules = Rules::FromTzif(*data)) {
            // /etc/timezone only supplies the name; the rules come from /etc/localtime.
            std::string name = "localtime";
            if (auto data2 = engine::ReadFileBytes("/etc/timezone")) {
                std::string n(data2->begin(), data2->end());
                while (!n.empty() && (n.back() == '\n' || n.back() == ' ')) n.pop_back();
                if (!n.empty()) name = n;
            }
            return TimeZone(name, std::move(rules));
        }
    return Utc();
}

int TimeZone::OffsetMinutesAt(int64_t unixSeconds) const {
    if (!rules_) return 0;
    // Rounds down for negative offsets too: -17762 s gives -297 minutes, not -296.
    return static_cast<int>(FloorDiv(rules_->OffsetSecondsAt(unixSeconds), 60));
}

SystemClock::SystemClock() : zone_(TimeZone::System()) {}

int64_t SystemClock::UtcNowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
std::mutex g_clockMutex;
// A local static exists from the first call, whatever the order of static initialisation. Use the
// returned reference only while holding g_clockMutex.
std::shared_ptr<Clock>& ClockSlot() {
    static std::shared_ptr<Clock> clock;
    return clock;
}
}  // namespace

// An empty slot is filled with a SystemClock, so setting a null clock brings the real one back on
// the next call.
std::shared_ptr<Clock> WallClockPtr() {
    std::lock_guard lock(g_clockMutex);
    auto& slot = ClockSlot();
    if (!slot) slot = std::make_shared<SystemClock>();
    return slot;
}

// The reference is kept alive by the slot, not the caller; to hold a clock across a SetWallClock,
// keep the pointer from WallClockPtr.
Clock& WallClock() { return *WallClockPtr(); }

void SetWallClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(g_clockMutex);
    ClockSlot() = std::move(clock);
}

// The old clock is saved before the body installs the new one. Nested scopes must end in reverse
// order to restore correctly.
ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : previous_(WallClockPtr()) { SetWallClock(std::move(clock)); }
ScopedClock::~ScopedClock() { SetWallClock(std::move(previous_)); }

}  // namespace engine
