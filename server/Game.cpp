/*
 * Runs the player side of the game server on top of a Store: it logs players in, finds the handler
 * for a request path, and applies the time-based rules for lives, sign-in cycles, cash-out
 * payments and daily spins. Login and Handle take the same route: one clock reading, one store
 * transaction, a check for a resent request key, Normalize on a copy of the player row, then the
 * save and the commit. A return without the commit leaves the stored row as it was. The random
 * generator and the purge time share mutex_, while the report counters have reportMutex_.
 */
#include "server/Game.h"
#include "server/GameHelpers.h"

#include "engine/base/Log.h"
#include "engine/crypto/Crypto.h"

#include <cstring>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <set>

namespace server {

using nlohmann::json;
using namespace game_detail;

// Accepts a whole decimal integer and nothing else: "-5" parses, while "", "+5", " 5" and "5x"
// give nullopt. A number too large for 64 bits fails through ec.
std::optional<std::int64_t> ParseInt(const std::string& s) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Digest of a request, stored beside its request key and handed to Replay on a resend. For
// "/login" with code=ab the hashed text is "6:/login4:code2:ab". The "sign" field is left out, so
// two requests that differ only there have the same digest.
std::string FormDigest(const std::string& path, const Form& form) {
    // Length-prefixed, so that no two different forms give the same text.
    std::string text = std::to_string(path.size()) + ":" + path;
    for (const auto& [name, value] : form)
        if (name != "sign") text += std::to_string(name.size()) + ":" + name + std::to_string(value.size()) + ":" + value;
    return engine::crypto::ToHex(engine::crypto::Sha256(text));
}

bool ValidRequestKey(const std::string& key) {
    if (key.empty() || key.size() > 128) return false;
    // The parameter is unsigned char because std::isalnum is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    return std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// Turns fen (1/100 yuan) into the shortest yuan text: 300 gives "3", 1250 gives "12.5" and 1205
// gives "12.05".
std::string YuanText(std::int64_t fen) {
    std::string s = std::to_string(fen / 100);
    const std::int64_t cents = fen % 100;
    if (cents != 0) {
        char buf[4];
        // Padding to two digits keeps 5 fen as ".05"; only a zero at the end is dropped
        // afterwards.
        std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(cents));
        std::string c = buf;
        if (c.back() == '0') c.pop_back();
        s += "." + c;
    }
    return s;
}

// Text for a reason key. The lookup is exact, and a key without a row gets the general word for a
// reward, so a new reason works before it has a name of its own.
std::string ReasonName(const std::string& r) {
    static const std::map<std::string, std::string> names = {
        {"level", "闯关奖励"}, {"level_double", "闯关翻倍奖励"}, {"sign", "签到奖励"}, {"sign_double", "签到翻倍奖励"},
        {"task", "任务奖励"}, {"task_double", "任务翻倍奖励"}, {"red_packet", "红包奖励"}, {"level_up", "升级奖励"},
        {"novice", "新人红包"}, {"novice_double", "新人红包翻倍"}, {"roulette", "幸运转盘"}, {"lottery", "幸运号码"},
        {"scratch", "刮刮乐"}, {"withdraw", "提现"},
    };
    auto it = names.find(r);
    return it == names.end() ? "奖励" : it->second;
}

// Wall-clock milliseconds since the Unix epoch. This clock can be set back, so code that subtracts
// a stored time must cope with a negative difference.
std::int64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Game::Game(Store& store, ConfigTables tables, GameRules rules, const Clock& clock)
    : store_(store), tables_(std::move(tables)), rules_(std::move(rules)), clock_(clock) {
    std::uint64_t seed = rules_.seed;
    // A fixed non-zero seed in the rules makes the sequence of draws repeatable; zero asks for
    // random bytes from the system.
    if (seed == 0) {
        auto b = engine::crypto::RandomBytes(8);
        if (b) std::memcpy(&seed, b.value().data(), 8);
    }
    rng_.seed(seed);
}

std::int64_t Game::UtcDay(std::int64_t ms) { return FloorDiv(ms, kDayMs); }
// Shifts the time by the zone offset before dividing into days. With the default 480 minutes,
// 16:00 UTC is midnight, so the next zone day begins there.
std::int64_t Game::ZoneDay(std::int64_t ms) const { return FloorDiv(ms + rules_.zoneOffsetMinutes * 60'000LL, kDayMs); }
// Inverse of ZoneDay plus the draw time: start of the zone day, moved back to UTC, then
// drawSeconds. With the defaults, day 1 gives 86,400,000 - 28,800,000 + 72,000,000 = 129,600,000,
// which is 12:00 UTC on day 1.
std::int64_t Game::DrawMoment(std::int64_t zoneDay) const {
    return zoneDay * kDayMs - rules_.zoneOffsetMinutes * 60'000LL + tables_.drawSeconds * 1000LL;
}

// Both ends are included. An empty or reversed range returns lo without using the generator, since
// uniform_int_distribution requires lo <= hi.
std::int64_t Game::Rand(std::int64_t lo, std::int64_t hi) {
    if (hi <= lo) return lo;
    std::lock_guard lock(mutex_);
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
}

// The one table of player requests: Handle dispatches from it, and IsPlayerPath and PlayerPaths
// read it too, so a new request needs its row only here. Login is separate because it has no
// player id yet.
const std::map<std::string, Game::Handler>& Game::Handlers() {
    static const std::map<std::string, Handler> h = {
        {"/game/update", &Game::Update},
        {"/game/levelSync", &Game::LevelSync},
        {"/game/signDay", &Game::SignDay},
        {"/game/receiveTask", &Game::ReceiveTask},
        {"/game/receiveCashTask", &Game::ReceiveCashTask},
        {"/game/redWithdraw", &Game::RedWithdraw},
        {"/game/redHistory", &Game::RedHistory},
        {"/game/diamondHistory", &Game::DiamondHistory},
        {"/wxBind", &Game::WxBind},
        {"/game/getWinList", &Game::WinList},
        {"/game/lottery", &Game::Roulette},
        {"/game/getNumber", &Game::GetNumber},
        {"/game/selectNumber", &Game::SelectNumber},
        {"/game/receiveReward", &Game::ReceiveLottery},
        {"/game/beforeGuaGuaLe", &Game::BeforeScratch},
        {"/game/afterGuaGuaLe", &Game::AfterScratch},
        {"/game/receiveRedPacketPoint", &Game::NoviceRed},
        {"/game/receiveRedPacketPointDouble", &Game::NoviceRedDouble},
        {"/game/userQuestion", &Game::Feedback},
    };
    return h;
}

bool Game::IsPlayerPath(const std::string& path) { return Handlers().count(path) != 0; }

const std::vector<std::string>& Game::PlayerPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> v;
        for (const auto& [p, h] : Handlers()) v.push_back(p);
        return v;
    }();
    return paths;
}

// ---------------------------------------------------------------------------------------------
// Shared state rules

void Game::Normalize(Player& p, std::int64_t now) {
    // Lives come back one restore period at a time, up to the cap.
    const auto& hp = tables_.hp;
    // While lives are full the restore timer is kept at now, so the first life lost later waits a
    // full period instead of profiting from the time spent full.
    if (p.hp >= hp.max) {
        p.hpMs = now;
    } else if (hp.restoreTime <= 0) {
        p.hp = hp.max;
        p.hpMs = now;
    } else {
        const std::int64_t period = hp.restoreTime * 1000LL;
        // Whole periods since hpMs; the max with 0 covers a clock that was set back. With a 300 s
        // period, 2 of 5 lives and hpMs 700 s ago, k is 2 and lives become 4.
        const std::int64_t k = std::max<std::int64_t>(0, (now - p.hpMs) / period);
        if (k > 0) {
            p.hp = std::min<std::int64_t>(hp.max, p.hp + k * std::max(1, hp.restoreNum));
            // Moves on by whole periods only, so the rest still counts: in the 700 s case, 100 s
            // of the next period are already served.
            p.hpMs += k * period;
            if (p.hp >= hp.max) p.hpMs = now;
        }
    }
    // A finished sign-in cycle starts again on a later day.
    if (!tables_.signs.empty() && p.signDay >= static_cast<std::int64_t>(tables_.signs.size()) &&
        UtcDay(now) != UtcDay(p.lastSignMs))
        p.signDay = 0;
    // The cash-out activity pays on a later day than the sign-up, with whatever request comes
    // first then (so that a new sign-up never replaces one that is due).
    if (p.activityAmount > 0 && !p.activityPaid && ZoneDay(now) > ZoneDay(p.activityMs)) {
        // The amount is in yuan and PayCash takes fen, hence the factor 100. activityPaid, saved
        // together with the withdrawal, keeps later requests from paying the same sign-up again.
        PayCash(p, p.activityAmount * 100LL, "activity", p.activityAmount, now);
        p.activityPaid = 1;
    }
    // Roulette spins are counted per day.
    if (p.rouletteDay != ZoneDay(now)) {
        p.rouletteDay = ZoneDay(now);
        p.rouletteCount = 0;
    }
}

// Moment when the next life is due, or now when nothing is being restored. It relies on Normalize
// having run with the same now; otherwise hpMs may lie several periods back and the result would
// be in the past.
std::int64_t Game::AddHpTime(const Player& p, std::int64_t now) const {
    if (p.hp >= tables_.hp.max || tables_.hp.restoreTime <= 0) return now;
    return p.hpMs + tables_.hp.restoreTime * 1000LL;
}

bool Game::Pay(Player& p, std::int64_t amount, const char* reason, std::int64_t now) {
    // A zero amount counts as success and makes no coin movement.
    if (amount == 0) return true;
    return store_.MoveCoins(p, amount, reason, now);
}

// Records a withdrawal inside the caller's transaction. It also raises redNum on the player copy
// when WeChat is bound, so the caller must save p afterwards.
void Game::PayCash(Player& p, std::int64_t fen, const char* kind, std::int64_t rowId, std::int64_t now) {
    if (fen <= 0) return;
    if (p.wxOpenid) {
        store_.AddWithdrawal(p.id, fen, kind, rowId, now, now);
        ++p.redNum;
    } else {
        store_.AddWithdrawal(p.id, fen, kind, rowId, now, std::nullopt);  // paid when WeChat is bound
    }
}

// Chooses the cash-out activity a player may sign up for now, or nullopt while they must wait. A
// player without a sign-up, or whose amount is no longer in the table, gets the first item.
std::optional<ActivityItem> Game::OfferedActivity(const Player& p, std::int64_t now) const {
    const auto& items = tables_.activities;
    if (items.empty()) return std::nullopt;
    ActivityItem current{static_cast<int>(p.activityAmount), 0};
    for (const auto& it : items)
        if (it.amount == p.activityAmount) { current = it; break; }
    auto pos = std::find(items.begin(), items.end(), current);
    if (p.activityAmount == 0 || pos == items.end()) return items.front();
    // Counts full 24-hour spans since the sign-up, unlike Normalize, which compares calendar days
    // in the zone.
    const std::int64_t days = (now - p.activityMs) / kDayMs;
    if (days == 0) return std::nullopt;  // signed up less than a day ago
    // The item after the current one; after the last it starts again at the first.
    const std::size_t next = static_cast<std::size_t>(pos - items.begin()) + 1 < items.size()
                                 ? static_cast<std::size_t>(pos - items.begin()) + 1 : 0;
    const int wait = items[next].needDay == 0 ? 1 : items[next].needDay;
    // The comparison is strict: with needDay 3 the item is offered from 4 full days on, and
    // needDay 0 is treated as 1.
    if (wait < days) return items[next];
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Login

std::optional<std::int64_t> Game::SessionPlayer(const std::string& digest) {
    // The second argument is the oldest session time still accepted: now minus sessionDays.
    return store_.SessionPlayer(digest, clock_.NowMs() - rules_.sessionDays * kDayMs);
}

int Game::RequestKeyCount() {
    return store_.RequestKeyCount();
}

// Runs in a transaction of its own, committed before the caller opens the one for its request.
// lastKeyPurgeMs_ is 0 until the first call in this process, which therefore purges at once.
void Game::PurgeRequestKeysIfDue(std::int64_t now) {
    {
        std::lock_guard lock(mutex_);
        if (lastKeyPurgeMs_ != 0 && now - lastKeyPurgeMs_ < rules_.requestKeyPurgeMinutes * 60'000LL) return;
        // Stamped before the purge and under the lock, so of several threads arriving together one
        // does the work and the others return. The lock is released before the store is touched.
        lastKeyPurgeMs_ = now;
    }
    Store::Transaction tx(store_);
    const int n = store_.PurgeRequestKeys(now - rules_.requestKeyHours * 3'600'000LL);
    tx.Commit();
    if (n > 0) engine::log::Info("purged {} request keys", n);
}

// Returns false only when the minute's limit is reached. The lock is held across the insert, so
// that two threads cannot both take the last place.
bool Game::StoreReport(const std::map<std::string, std::string>& fields) {
    // The rate of new reports is this process's own; reports do not pass the player lock.
    std::lock_guard lock(reportMutex_);
    const std::int64_t now = clock_.NowMs();
    if (FloorDiv(now, 60'000) != reportMinute_) {
        reportMinute_ = FloorDiv(now, 60'000);
        reportsThisMinute_ = 0;
    }
    if (reportsThisMinute_ >= rules_.reportsPerMinute) return false;
    Store::Transaction tx(store_);
    // A report for which AddReport returns false uses up none of the limit, yet the caller still
    // gets true.
    if (store_.AddReport(fields, now)) ++reportsThisMinute_;
    tx.Commit();
    return true;
}

// Returns the stored balance beside the sum of the ledger, for comparing the two. A balance of -1
// means there is no such player, which keeps that case apart from an empty account.
std::pair<std::int64_t, std::int64_t> Game::BalanceAndLedger(std::int64_t playerId) {
    auto p = store_.FindPlayer(playerId);
    return {p ? p->diamond : -1, store_.LedgerSum(playerId)};
}

int Game::ReportCount() {
    return store_.ReportCount();
}

// Builds the state the client starts from. Call it after Normalize with the same now, because hp,
// signDayNum and addHpTime are taken from p as they stand.
json Game::LoginRecord(const Player& p, std::int64_t now) {
    // The doubling offer is open only while the player is still at the level it was made for; a
    // negative doubleLevel means there is none.
    const bool doubleOpen = p.doubleLevel >= 0 && p.doubleLevel == p.level;
    json d;
    d["playerId"] = p.id;
    d["diamond"] = p.diamond;
    d["serverTime"] = now;
    d["level"] = p.level;
    d["userLevel"] = tables_.RankFor(p.level + 1);
    d["signDayNum"] = p.signDay;
    d["hp"] = p.hp;
    d["addHpTime"] = AddHpTime(p, now);
    d["nickName"] = "玩家" + std::to_string(p.id);
    d["cashId"] = p.lastCashId;
    d["phoneShard"] = p.phoneShard;
    d["lastLotteryCount"] = p.rouletteDay == ZoneDay(now) ? p.rouletteCount : 0;
    d["lastLotteryDate"] = p.rouletteMs;
    d["activityAmount"] = p.activityAmount;
    d["activityDate"] = p.activityMs;
    d["registerDate"] = p.registerMs;
    d["taskIds"] = store_.TaskIds(p.id);
    d["receivedCashIds"] = store_.CashTaskIds(p.id);
    d["redEnergy"] = p.redEnergy;
    d["doubleDiamond"] = doubleOpen ? p.doubleAmount : 0;
    d["double"] = doubleOpen;
    d["adRedCount"] = p.adRedCount;
    d["redNum"] = p.redNum;
    d["wxOpenid"] = p.wxOpenid ? json(*p.wxOpenid) : json(nullptr);
    d["headUrl"] = "default";
    d["guagualeDate"] = p.scratchMs;
    d["guagualeCount"] = p.scratchCount;
    return d;
}

Reply Game::Login(const Form& f, const std::string& sessionDigest, const std::string& requestKey) {
    // A missing field reads as empty: that refuses a missing code but allows a missing channel.
    auto get = [&](const char* k) { auto it = f.find(k); return it == f.end() ? std::string() : it->second; };
    const std::string code = get("code");
    if (code.empty() || code.size() > 128) return BadField("code");
    const std::string channel = get("channel"), channelId = get("channelId");
    if (channel.size() > 32) return BadField("channel");
    if (channelId.size() > 32) return BadField("channelId");
    std::optional<std::int64_t> claimedId;
    // Tested by presence, so a login without playerId makes no claim, while an empty playerId is
    // refused as malformed.
    if (f.count("playerId")) {
        claimedId = ParseInt(get("playerId"));
        if (!claimedId) return BadField("playerId");
    }
    try {
        const std::int64_t now = clock_.NowMs();
        PurgeRequestKeysIfDue(now);
        Store::Transaction tx(store_);
        auto found = store_.FindPlayerByCode(code);
        // A claimed id must belong to this code. An unknown code sent with an id is refused here,
        // before CreatePlayer could make a new account for it.
        if (claimedId && (!found || found->id != *claimedId)) return Reply::Fail(kRefused, "账号信息不一致，请重新进入游戏");
        const std::string digest = requestKey.empty() ? std::string() : FormDigest("/login", f);
        // A resend of a login that already answered: its reply again.
        auto replayed = [&](std::int64_t id) -> std::optional<Reply> {
            if (requestKey.empty()) return std::nullopt;
            auto stored = store_.FindRequestKey(id, requestKey);
            if (!stored) return std::nullopt;
            Reply r = Replay(*stored, digest, id);
            // The first reply's session cookie was lost with it: the resend's session counts.
            if (r.ret == kOk) {
                store_.SetSession(id, sessionDigest, now);
                tx.Commit();
            }
            return r;
        };
        if (found)
            if (auto r = replayed(found->id)) return *r;
        Player p = found ? *found : store_.CreatePlayer(code, channel, channelId, tables_.hp.init, now);
        // A copy of the first login may have created the player meanwhile (on another process)
        // and answered: CreatePlayer waited for it and found its row.
        if (!found)
            if (auto r = replayed(p.id)) return *r;
        p.channel = channel;
        p.channelId = channelId;
        Normalize(p, now);
        p.lastLevelMs = now;
        store_.SetSession(p.id, sessionDigest, now);
        store_.SavePlayer(p);
        Reply r;
        r.data = LoginRecord(p, now);
        r.player = p.id;
        // Saved in the same transaction as the player and session, so a stored reply exists
        // exactly when its effects do.
        if (!requestKey.empty()) store_.SaveRequestKey(p.id, requestKey, digest, r.Envelope().dump(), now);
        tx.Commit();
        return r;
    } catch (const StoreUnavailable& e) {
        engine::log::Warning("login: {}", e.what());
        return Reply::Fail(kUnavailable, "服务器繁忙，请稍后再试");
    } catch (const std::exception& e) {
        engine::log::Error("login failed: {}", e.what());
        return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    }
}

Reply Game::Handle(const std::string& path, std::int64_t playerId, const Form& form, const std::string& requestKey) {
    auto h = Handlers().find(path);
    if (h == Handlers().end()) return Reply::Fail(kNotFound, "接口不存在");
    try {
        // One reading serves the whole request, so Normalize and the handler cannot fall on
        // different sides of midnight.
        const std::int64_t now = clock_.NowMs();
        PurgeRequestKeysIfDue(now);
        Store::Transaction tx(store_);
        auto found = store_.FindPlayer(playerId);
        if (!found) return Reply::Fail(kNoSession, "登录已失效，请重新进入游戏");
        const std::string digest = requestKey.empty() ? std::string() : FormDigest(path, form);
        if (!requestKey.empty())
            if (auto stored = store_.FindRequestKey(playerId, requestKey)) return Replay(*stored, digest, playerId);
        Player p = *found;
        Normalize(p, now);
        // The handler changes the copy p; those changes reach the store only through SavePlayer
        // below, after a kOk.
        Reply r = (this->*(h->second))(p, form, now);
        r.player = p.id;
        // Only a success is kept for the key: a refusal changed nothing, so its resend is
        // decided again and is refused again or, when things changed meanwhile, allowed.
        if (r.ret == kOk) {
            store_.SavePlayer(p);
            if (!requestKey.empty()) store_.SaveRequestKey(p.id, requestKey, digest, r.Envelope().dump(), now);
            tx.Commit();
        }
        return r;
    } catch (const StoreUnavailable& e) {
        engine::log::Warning("{}: {}", path, e.what());
        Reply r = Reply::Fail(kUnavailable, "服务器繁忙，请稍后再试");
        r.player = playerId;
        return r;
    } catch (const std::exception& e) {
        engine::log::Error("{} failed: {}", path, e.what());
        Reply r = Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
        r.player = playerId;
        return r;
    }
}

}  // namespace server
