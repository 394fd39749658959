#include "server/Game.h"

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
namespace {

using nlohmann::json;
constexpr std::int64_t kDayMs = 86'400'000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The reply stored for a request key, or the refusal of a key sent with another form.
Reply Replay(const StoredReply& stored, const std::string& digest, std::int64_t playerId) {
    Reply r;
    if (stored.formDigest != digest) {
        r = Reply::Fail(kKeyReused, "请求编号已用于另一个请求，请重新操作");
    } else {
        const json e = json::parse(stored.envelope);
        r.ret = e.at("ret").get<int>();
        r.msg = e.at("msg").get<std::string>();
        r.data = e.at("data");
    }
    r.player = playerId;
    return r;
}

Reply BadField(const char* name) { return Reply::Fail(kBadRequest, std::string("请求参数错误：") + name); }

// Reads an integer field; on failure fills *err.
bool GetInt(const Form& f, const char* name, std::int64_t& out, Reply& err) {
    auto it = f.find(name);
    if (it == f.end()) { err = BadField(name); return false; }
    auto v = ParseInt(it->second);
    if (!v) { err = BadField(name); return false; }
    out = *v;
    return true;
}
bool GetFlag(const Form& f, const char* name, bool& out, Reply& err) {
    std::int64_t v = 0;
    if (!GetInt(f, name, v, err)) return false;
    if (v != 0 && v != 1) { err = BadField(name); return false; }
    out = v == 1;
    return true;
}

std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, at most U+10FFFF.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
        else return false;
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Nothing but spaces, tabs, line breaks and the ideographic space.
bool IsBlank(const std::string& s) {
    std::string_view v = s;
    while (!v.empty()) {
        if (v.front() == ' ' || v.front() == '\t' || v.front() == '\r' || v.front() == '\n') v.remove_prefix(1);
        else if (v.rfind("\xE3\x80\x80", 0) == 0) v.remove_prefix(3);
        else return false;
    }
    return true;
}

std::string NumbersText(const std::vector<int>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}

std::vector<int> ParseNumbers(const std::string& text) {
    std::vector<int> v;
    try {
        for (const auto& e : json::parse(text)) v.push_back(e.get<int>());
    } catch (...) {
        v.clear();
    }
    return v;
}

}  // namespace

std::optional<std::int64_t> ParseInt(const std::string& s) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string FormDigest(const std::string& path, const Form& form) {
    // Length-prefixed, so that no two different forms give the same text.
    std::string text = std::to_string(path.size()) + ":" + path;
    for (const auto& [name, value] : form)
        if (name != "sign") text += std::to_string(name.size()) + ":" + name + std::to_string(value.size()) + ":" + value;
    return engine::crypto::ToHex(engine::crypto::Sha256(text));
}

bool ValidRequestKey(const std::string& key) {
    if (key.empty() || key.size() > 128) return false;
    return std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

std::string YuanText(std::int64_t fen) {
    std::string s = std::to_string(fen / 100);
    const std::int64_t cents = fen % 100;
    if (cents != 0) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(cents));
        std::string c = buf;
        if (c.back() == '0') c.pop_back();
        s += "." + c;
    }
    return s;
}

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

std::int64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Game::Game(Store& store, ConfigTables tables, GameRules rules, const Clock& clock)
    : store_(store), tables_(std::move(tables)), rules_(std::move(rules)), clock_(clock) {
    std::uint64_t seed = rules_.seed;
    if (seed == 0) {
        auto b = engine::crypto::RandomBytes(8);
        if (b) std::memcpy(&seed, b.value().data(), 8);
    }
    rng_.seed(seed);
}

std::int64_t Game::UtcDay(std::int64_t ms) { return FloorDiv(ms, kDayMs); }
std::int64_t Game::ZoneDay(std::int64_t ms) const { return FloorDiv(ms + rules_.zoneOffsetMinutes * 60'000LL, kDayMs); }
std::int64_t Game::DrawMoment(std::int64_t zoneDay) const {
    return zoneDay * kDayMs - rules_.zoneOffsetMinutes * 60'000LL + tables_.drawSeconds * 1000LL;
}

std::int64_t Game::Rand(std::int64_t lo, std::int64_t hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
}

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
    if (p.hp >= hp.max) {
        p.hpMs = now;
    } else if (hp.restoreTime <= 0) {
        p.hp = hp.max;
        p.hpMs = now;
    } else {
        const std::int64_t period = hp.restoreTime * 1000LL;
        const std::int64_t k = std::max<std::int64_t>(0, (now - p.hpMs) / period);
        if (k > 0) {
            p.hp = std::min<std::int64_t>(hp.max, p.hp + k * std::max(1, hp.restoreNum));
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
        PayCash(p, p.activityAmount * 100LL, "activity", p.activityAmount, now);
        p.activityPaid = 1;
    }
    // Roulette spins are counted per day.
    if (p.rouletteDay != ZoneDay(now)) {
        p.rouletteDay = ZoneDay(now);
        p.rouletteCount = 0;
    }
}

std::int64_t Game::AddHpTime(const Player& p, std::int64_t now) const {
    if (p.hp >= tables_.hp.max || tables_.hp.restoreTime <= 0) return now;
    return p.hpMs + tables_.hp.restoreTime * 1000LL;
}

bool Game::Pay(Player& p, std::int64_t amount, const char* reason, std::int64_t now) {
    if (amount == 0) return true;
    return store_.MoveCoins(p, amount, reason, now);
}

void Game::PayCash(Player& p, std::int64_t fen, const char* kind, std::int64_t rowId, std::int64_t now) {
    if (fen <= 0) return;
    if (p.wxOpenid) {
        store_.AddWithdrawal(p.id, fen, kind, rowId, now, now);
        ++p.redNum;
    } else {
        store_.AddWithdrawal(p.id, fen, kind, rowId, now, std::nullopt);  // paid when WeChat is bound
    }
}

std::optional<ActivityItem> Game::OfferedActivity(const Player& p, std::int64_t now) const {
    const auto& items = tables_.activities;
    if (items.empty()) return std::nullopt;
    ActivityItem current{static_cast<int>(p.activityAmount), 0};
    for (const auto& it : items)
        if (it.amount == p.activityAmount) { current = it; break; }
    auto pos = std::find(items.begin(), items.end(), current);
    if (p.activityAmount == 0 || pos == items.end()) return items.front();
    const std::int64_t days = (now - p.activityMs) / kDayMs;
    if (days == 0) return std::nullopt;  // signed up less than a day ago
    const std::size_t next = static_cast<std::size_t>(pos - items.begin()) + 1 < items.size()
                                 ? static_cast<std::size_t>(pos - items.begin()) + 1 : 0;
    const int wait = items[next].needDay == 0 ? 1 : items[next].needDay;
    if (wait < days) return items[next];
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Login

std::optional<std::int64_t> Game::SessionPlayer(const std::string& digest) {
    std::lock_guard lock(mutex_);
    return store_.SessionPlayer(digest, clock_.NowMs() - rules_.sessionDays * kDayMs);
}

int Game::RequestKeyCount() {
    std::lock_guard lock(mutex_);
    return store_.RequestKeyCount();
}

void Game::PurgeRequestKeysIfDue(std::int64_t now) {
    if (lastKeyPurgeMs_ != 0 && now - lastKeyPurgeMs_ < rules_.requestKeyPurgeMinutes * 60'000LL) return;
    lastKeyPurgeMs_ = now;
    Store::Transaction tx(store_);
    const int n = store_.PurgeRequestKeys(now - rules_.requestKeyHours * 3'600'000LL);
    tx.Commit();
    if (n > 0) engine::log::Info("purged {} request keys", n);
}

bool Game::StoreReport(const std::map<std::string, std::string>& fields) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.NowMs();
    if (FloorDiv(now, 60'000) != reportMinute_) {
        reportMinute_ = FloorDiv(now, 60'000);
        reportsThisMinute_ = 0;
    }
    if (reportsThisMinute_ >= rules_.reportsPerMinute) return false;
    Store::Transaction tx(store_);
    if (store_.AddReport(fields, now)) ++reportsThisMinute_;
    tx.Commit();
    return true;
}

std::pair<std::int64_t, std::int64_t> Game::BalanceAndLedger(std::int64_t playerId) {
    std::lock_guard lock(mutex_);
    auto p = store_.FindPlayer(playerId);
    return {p ? p->diamond : -1, store_.LedgerSum(playerId)};
}

int Game::ReportCount() {
    std::lock_guard lock(mutex_);
    return store_.ReportCount();
}

json Game::LoginRecord(const Player& p, std::int64_t now) {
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
    auto get = [&](const char* k) { auto it = f.find(k); return it == f.end() ? std::string() : it->second; };
    const std::string code = get("code");
    if (code.empty() || code.size() > 128) return BadField("code");
    const std::string channel = get("channel"), channelId = get("channelId");
    if (channel.size() > 32) return BadField("channel");
    if (channelId.size() > 32) return BadField("channelId");
    std::optional<std::int64_t> claimedId;
    if (f.count("playerId")) {
        claimedId = ParseInt(get("playerId"));
        if (!claimedId) return BadField("playerId");
    }
    std::lock_guard lock(mutex_);
    try {
        const std::int64_t now = clock_.NowMs();
        PurgeRequestKeysIfDue(now);
        Store::Transaction tx(store_);
        auto found = store_.FindPlayerByCode(code);
        if (claimedId && (!found || found->id != *claimedId)) return Reply::Fail(kRefused, "账号信息不一致，请重新进入游戏");
        const std::string digest = requestKey.empty() ? std::string() : FormDigest("/login", f);
        if (found && !requestKey.empty()) {
            if (auto stored = store_.FindRequestKey(found->id, requestKey)) {
                Reply r = Replay(*stored, digest, found->id);
                // The first reply's session cookie was lost with it: the resend's session counts.
                if (r.ret == kOk) {
                    store_.SetSession(found->id, sessionDigest, now);
                    tx.Commit();
                }
                return r;
            }
        }
        Player p = found ? *found : store_.CreatePlayer(code, channel, channelId, tables_.hp.init, now);
        p.channel = channel;
        p.channelId = channelId;
        Normalize(p, now);
        p.lastLevelMs = now;
        store_.SetSession(p.id, sessionDigest, now);
        store_.SavePlayer(p);
        Reply r;
        r.data = LoginRecord(p, now);
        r.player = p.id;
        if (!requestKey.empty()) store_.SaveRequestKey(p.id, requestKey, digest, r.Envelope().dump(), now);
        tx.Commit();
        return r;
    } catch (const std::exception& e) {
        engine::log::Error("login failed: {}", e.what());
        return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    }
}

Reply Game::Handle(const std::string& path, std::int64_t playerId, const Form& form, const std::string& requestKey) {
    auto h = Handlers().find(path);
    if (h == Handlers().end()) return Reply::Fail(kNotFound, "接口不存在");
    std::lock_guard lock(mutex_);
    try {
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
    } catch (const std::exception& e) {
        engine::log::Error("{} failed: {}", path, e.what());
        Reply r = Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
        r.player = playerId;
        return r;
    }
}

// ---------------------------------------------------------------------------------------------
// Levels and red packets

Reply Game::LevelSync(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    bool win = false, dbl = false;
    std::int64_t level = 0, hp = 0;
    if (!GetFlag(f, "isWin", win, err) || !GetFlag(f, "isDouble", dbl, err) || !GetInt(f, "level", level, err) ||
        !GetInt(f, "hp", hp, err))
        return err;
    Reply r;
    if (dbl) {
        if (!win) return BadField("isDouble");
        if (p.doubleLevel < 0 || level != p.doubleLevel || level != p.level)
            return Reply::Fail(kRefused, "本关奖励不能再翻倍了");
        if (!Pay(p, p.doubleAmount, "level_double", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
        r.data = {{"diamondTotal", p.diamond}, {"diamond", p.doubleAmount}, {"doubleEnergy", 0}, {"double", false}};
        p.doubleLevel = -1;
        p.doubleAmount = 0;
        return r;
    }
    if (level != p.level + 1) return Reply::Fail(kRefused, "关卡进度不一致，请重新进入游戏");
    if (now - p.lastLevelMs < rules_.minLevelMillis) return Reply::Fail(kRefused, "答题太快了，请认真听歌");
    if (p.hp <= 0) return Reply::Fail(kRefused, "生命值不足，请等待恢复");
    p.lastLevelMs = now;
    if (!win) {
        if (p.hp >= tables_.hp.max) p.hpMs = now;  // the restore period starts with the first lost life
        --p.hp;
        r.data = {{"diamondTotal", p.diamond}, {"diamond", 0}, {"doubleEnergy", 0}, {"double", false}};
        return r;
    }
    const std::int64_t coins = Rand(rules_.levelCoinsMin, rules_.levelCoinsMax);
    if (!Pay(p, coins, "level", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    ++p.level;
    // The red-packet bar: one step per level; a full bar earns one packet.
    const RedpocketRow* row = tables_.RedpocketFor(p.adRedCount);
    const std::int64_t interval = row && row->interval > 0 ? row->interval : 10;
    if (p.redEnergy < interval) {
        ++p.redEnergy;
    } else {
        p.redEnergy = 1;
        ++p.redPending;
        ++p.adRedCount;
    }
    p.doubleLevel = p.level;
    p.doubleAmount = coins;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", coins}, {"doubleEnergy", coins}, {"double", true}};
    return r;
}

Reply Game::Update(Player& p, const Form& f, std::int64_t now) {
    Reply err, r;
    if (f.count("adType")) {
        std::int64_t type = 0;
        if (!GetInt(f, "adType", type, err)) return err;
        if (type == 0) {
            if (p.redPending <= 0) return Reply::Fail(kRefused, "没有可领取的红包");
            const RedpocketRow* row = tables_.RedpocketFor(p.adRedCount);
            const std::int64_t amount = row ? Rand(row->rewardMin, row->rewardMax) : Rand(100, 500);
            if (!Pay(p, amount, "red_packet", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
            --p.redPending;
            r.data = {{"redDiamond", amount}, {"diamondTotal", p.diamond}};
            return r;
        }
        if (type == 1) {
            const int rank = tables_.RankFor(p.level + 1);
            const FigureRow* fig = tables_.Figure(rank);
            if (!fig || fig->rewardNum <= 0 || rank <= p.figurePaid) return Reply::Fail(kRefused, "暂无可领取的升级奖励");
            if (!Pay(p, fig->rewardNum, "level_up", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
            p.figurePaid = rank;
            r.data = {{"redDiamond", fig->rewardNum}, {"diamondTotal", p.diamond}};
            return r;
        }
        return BadField("adType");
    }
    if (f.count("guaguale")) {
        if (f.at("guaguale") != "1") return BadField("guaguale");
        const std::int64_t due = p.scratchMs + static_cast<std::int64_t>(tables_.scratchRefreshSeconds * 1000.0);
        if (p.scratchCount > 0 && now < due - rules_.scratchEarlyMillis) return Reply::Fail(kRefused, "刮刮卡还未刷新，请稍后再来");
        // A card opened before the renewal keeps its prize, so that its close is still paid.
        p.scratchCount = 0;
        return r;
    }
    if (f.count("activityAmount")) {
        std::int64_t amount = 0;
        if (!GetInt(f, "activityAmount", amount, err)) return err;
        auto offered = OfferedActivity(p, now);
        if (!offered) return Reply::Fail(kRefused, "当前没有可报名的活动");
        if (offered->amount != amount || amount <= 0) return Reply::Fail(kRefused, "活动金额不正确");
        p.activityAmount = amount;
        p.activityMs = now;
        p.activityPaid = 0;
        return r;
    }
    if (f.count("hp")) {
        std::int64_t hp = 0;
        if (!GetInt(f, "hp", hp, err)) return err;
        if (hp < 0 || hp > tables_.hp.max) return BadField("hp");
        // Lives only rise here (restore timer or video); they fall only through level reports.
        if (hp > p.hp) {
            p.hp = hp;
            if (p.hp >= tables_.hp.max) p.hpMs = now;
        }
        return r;
    }
    if (f.count("redEnergy")) {
        std::int64_t energy = 0;
        if (!GetInt(f, "redEnergy", energy, err)) return err;
        p.redPending = 0;  // the player closed the red-packet page without taking it
        return r;
    }
    return Reply::Fail(kBadRequest, "请求参数错误");
}

Reply Game::NoviceRed(Player& p, const Form&, std::int64_t now) {
    if (p.noviceStage != 0) return Reply::Fail(kRefused, "新人红包已领取");
    if (!Pay(p, rules_.noviceFirst, "novice", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    p.noviceStage = 1;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", rules_.noviceFirst}};
    return r;
}

Reply Game::NoviceRedDouble(Player& p, const Form&, std::int64_t now) {
    if (p.noviceStage == 0) return Reply::Fail(kRefused, "请先领取新人红包");
    if (p.noviceStage != 1) return Reply::Fail(kRefused, "新人红包已领取");
    if (!Pay(p, rules_.noviceDouble, "novice_double", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    p.noviceStage = 2;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", rules_.noviceDouble}};
    return r;
}

// ---------------------------------------------------------------------------------------------
// Sign-in and missions

Reply Game::SignDay(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t isDouble = 0, day = 0;
    if (!GetInt(f, "isDouble", isDouble, err) || !GetInt(f, "signDayNum", day, err)) return err;
    const auto rows = static_cast<std::int64_t>(tables_.signs.size());
    if (rows == 0) return Reply::Fail(kRefused, "签到活动未开放");
    if (p.lastSignMs > 0 && UtcDay(now) == UtcDay(p.lastSignMs)) return Reply::Fail(kRefused, "今天已经签到过了，明天再来吧");
    if (p.signDay >= rows) return Reply::Fail(kRefused, "本轮签到已完成");
    if (day != p.signDay + 1) return Reply::Fail(kRefused, "签到天数不正确");
    const std::int64_t reward = tables_.signs[static_cast<std::size_t>(p.signDay)].reward * (isDouble == 1 ? 2 : 1);
    if (!Pay(p, reward, isDouble == 1 ? "sign_double" : "sign", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    ++p.signDay;
    p.lastSignMs = now;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", reward}, {"signDay", p.signDay}};
    return r;
}

Reply Game::ReceiveTask(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t id = 0;
    bool dbl = false;
    if (!GetInt(f, "taskId", id, err) || !GetFlag(f, "isDouble", dbl, err)) return err;
    const TaskRow* row = nullptr;
    for (const auto& t : tables_.tasks)
        if (t.id == id) { row = &t; break; }
    if (!row) return Reply::Fail(kRefused, "任务不存在");
    const auto claim = store_.TaskClaim(p.id, id);
    if (!dbl) {
        if (claim) return Reply::Fail(kRefused, "任务奖励已领取");
        if (p.level < row->goal) return Reply::Fail(kRefused, "任务还没有完成");
    } else {
        if (!claim) return Reply::Fail(kRefused, "请先领取任务奖励");
        if (*claim) return Reply::Fail(kRefused, "翻倍奖励已领取");
    }
    if (!Pay(p, row->reward, dbl ? "task_double" : "task", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    store_.SetTaskClaim(p.id, id, dbl);
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", row->reward}, {"taskIds", store_.TaskIds(p.id)}};
    return r;
}

Reply Game::ReceiveCashTask(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t id = 0;
    if (!GetInt(f, "cashId", id, err)) return err;
    const CashTaskRow* row = nullptr;
    for (const auto& t : tables_.cashTasks)
        if (t.id == id) { row = &t; break; }
    if (!row) return Reply::Fail(kRefused, "任务不存在");
    const auto done = store_.CashTaskIds(p.id);
    if (std::find(done.begin(), done.end(), id) != done.end()) return Reply::Fail(kRefused, "该现金任务已领取");
    if (tables_.RankFor(p.level + 1) < row->goal) return Reply::Fail(kRefused, "等级还没有达到要求");
    if (!p.wxOpenid) return Reply::Fail(kRefused, "请先绑定微信");
    store_.AddCashTask(p.id, id, now);
    PayCash(p, std::llround(row->reward * 100.0), "cash_task", id, now);
    p.lastCashId = id;
    return Reply();
}

// ---------------------------------------------------------------------------------------------
// Withdrawals and histories

Reply Game::RedWithdraw(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t id = 0;
    if (!GetInt(f, "redId", id, err)) return err;
    const CashRow* row = nullptr;
    for (const auto& c : tables_.cash)
        if (c.id == id) { row = &c; break; }
    if (!row) return Reply::Fail(kRefused, "提现金额不存在");
    if (!p.wxOpenid) return Reply::Fail(kRefused, "请先绑定微信");
    if (row->isNew && store_.CountWithdrawals(p.id, "withdraw", id) > 0) return Reply::Fail(kRefused, "新人专享金额只能提现一次");
    const std::int64_t fen = std::llround(row->cashNum * 100.0);
    if (fen <= 0) return Reply::Fail(kRefused, "提现金额不正确");
    if (p.diamond < row->cashNeed || !store_.MoveCoins(p, -static_cast<std::int64_t>(row->cashNeed), "withdraw", now))
        return Reply::Fail(kRefused, "金币数量未达到提现要求！");
    store_.AddWithdrawal(p.id, fen, "withdraw", id, now, now);
    ++p.redNum;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"redNum", p.redNum}};
    return r;
}

Reply Game::RedHistory(Player& p, const Form& f, std::int64_t) {
    auto it = f.find("code");
    if (it == f.end()) return BadField("code");
    if (it->second != p.code) return Reply::Fail(kRefused, "设备信息不一致");
    Reply r;
    r.data = json::array();
    for (const auto& w : store_.Withdrawals(p.id, 50))
        if (w.dealMs) r.data.push_back({{"amount", w.amountFen}, {"createTime", w.createMs}, {"dealWithTime", *w.dealMs}});
    return r;
}

Reply Game::DiamondHistory(Player& p, const Form& f, std::int64_t) {
    auto it = f.find("code");
    if (it == f.end()) return BadField("code");
    if (it->second != p.code) return Reply::Fail(kRefused, "设备信息不一致");
    auto rows = store_.Ledger(p.id, 50, true);
    std::reverse(rows.begin(), rows.end());  // oldest first; the page shows the newest on top
    Reply r;
    r.data = json::array();
    for (const auto& l : rows) r.data.push_back({{"name", ReasonName(l.reason)}, {"diamond", l.delta}, {"rewardTime", l.timeMs}});
    return r;
}

Reply Game::WxBind(Player& p, const Form& f, std::int64_t now) {
    auto it = f.find("jsCode");
    if (it == f.end() || it->second.empty() || it->second.size() > 256) return BadField("jsCode");
    // The authorisation code stands for the WeChat account: its open id is derived from it.
    const std::string openid = "o" + engine::crypto::ToHex(engine::crypto::Sha256("wx:" + it->second)).substr(0, 27);
    if (auto other = store_.FindPlayerByOpenid(openid); other && *other != p.id)
        return Reply::Fail(kRefused, "该微信已绑定其他账号");
    if (p.wxOpenid && *p.wxOpenid != openid) return Reply::Fail(kRefused, "账号已绑定其他微信");
    p.wxOpenid = openid;
    p.redNum += store_.PayPendingWithdrawals(p.id, now);
    Reply r;
    r.data = {{"redNum", p.redNum}};
    return r;
}

Reply Game::WinList(Player&, const Form&, std::int64_t now) {
    Reply r;
    r.data = json::array();
    const int want = std::max(0, rules_.winnersCount);
    for (const auto& w : store_.RecentPaidWithdrawals(want))
        r.data.push_back({{"randId", w.code.substr(0, 8)}, {"amount", YuanText(w.amountFen)}});
    // Topped up with plausible entries, the same all day.
    std::mt19937_64 fill(static_cast<std::uint64_t>(ZoneDay(now)) * 7919u + 17u);
    std::vector<std::int64_t> amounts;
    for (const auto& c : tables_.cash) amounts.push_back(std::llround(c.cashNum * 100.0));
    for (const auto& c : tables_.cashTasks) amounts.push_back(std::llround(c.reward * 100.0));
    if (amounts.empty()) amounts.push_back(30);
    static constexpr char kHex[] = "0123456789abcdef";
    while (static_cast<int>(r.data.size()) < want) {
        std::string tag;
        for (int i = 0; i < 8; ++i) tag.push_back(kHex[fill() % 16]);
        // Small amounts are far more common than large ones.
        const std::size_t k = std::min<std::size_t>(amounts.size() - 1, static_cast<std::size_t>(fill() % 4 == 0 ? fill() % amounts.size() : fill() % 2));
        r.data.push_back({{"randId", tag}, {"amount", YuanText(amounts[k])}});
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Roulette

Reply Game::Roulette(Player& p, const Form&, std::int64_t now) {
    const int budget = tables_.lotteryCount > 0 ? tables_.lotteryCount : 20;
    if (p.rouletteCount >= budget) return Reply::Fail(kRefused, "今日抽奖次数用完");
    if (tables_.lotteryItems.empty()) return Reply::Fail(kRefused, "转盘暂未开放");
    std::vector<int> weights;
    int total = 0;
    for (const auto& it : tables_.lotteryItems) {
        auto w = rules_.rouletteWeights.find(it.id);
        weights.push_back(w == rules_.rouletteWeights.end() ? 0 : std::max(0, w->second));
        total += weights.back();
    }
    if (total == 0) std::fill(weights.begin(), weights.end(), 1), total = static_cast<int>(weights.size());
    std::int64_t roll = Rand(0, total - 1);
    std::size_t k = 0;
    while (roll >= weights[k]) roll -= weights[k++];
    const LotteryItem& item = tables_.lotteryItems[k];
    if (item.type == 1) {
        p.phoneShard += item.num;
    } else if (item.type == 2) {
        if (!Pay(p, item.num, "roulette", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    } else if (item.type == 3) {
        PayCash(p, item.num * 100LL, "roulette", item.id, now);
    }
    ++p.rouletteCount;
    p.rouletteMs = now;
    Reply r;
    r.data = {{"lotteryId", item.id}, {"num", item.num}, {"count", p.rouletteCount}};
    return r;
}

// ---------------------------------------------------------------------------------------------
// Lucky numbers

std::vector<int> Game::DrawFor(std::int64_t day) {
    if (auto stored = store_.DrawNumbers(day)) return ParseNumbers(*stored);
    std::vector<int> pool;
    for (int i = 1; i <= rules_.lotteryMaxNumber; ++i) pool.push_back(i);
    std::vector<int> draw;
    for (int i = 0; i < 5; ++i) {
        const auto j = static_cast<std::size_t>(Rand(i, static_cast<std::int64_t>(pool.size()) - 1));
        std::swap(pool[static_cast<std::size_t>(i)], pool[j]);
        draw.push_back(pool[static_cast<std::size_t>(i)]);
    }
    draw.push_back(static_cast<int>(Rand(1, rules_.lotteryMaxNumber)));
    store_.SetDrawNumbers(day, NumbersText(draw));
    return draw;
}

Game::LotteryView Game::Lottery(const Player& p, std::int64_t now) {
    LotteryView v;
    const auto latest = store_.LatestLotteryDay(p.id);
    if (latest && now >= DrawMoment(*latest)) {
        const auto draw = DrawFor(*latest);
        json groups = json::array();
        std::int64_t gold = 0;
        for (const auto& text : store_.LotteryGroups(p.id, *latest)) {
            const auto g = ParseNumbers(text);
            std::vector<int> win;
            int main = 0;
            for (std::size_t i = 0; i < 5 && i < g.size(); ++i)
                if (std::find(draw.begin(), draw.begin() + 5, g[i]) != draw.begin() + 5) { win.push_back(g[i]); ++main; }
            const bool extra = g.size() == 6 && draw.size() == 6 && g[5] == draw[5];
            if (extra) win.push_back(g[5]);
            const auto& row = rules_.lotteryPrizes[static_cast<std::size_t>(std::min(main, 5))];
            const std::int64_t prize = extra ? row.second : row.first;
            gold += prize;
            groups.push_back({{"numbers", text}, {"state", prize > 0 ? 2 : 1}, {"winNum", NumbersText(win)},
                              {"luckNumbers", NumbersText(draw)}});
        }
        const bool claimed = store_.LotteryClaimed(p.id, *latest);
        if (gold > 0 && !claimed) return {1, *latest, groups, gold};
        if (gold == 0 && ZoneDay(now) == *latest) return {2, *latest, groups, 0};
    }
    std::int64_t day = ZoneDay(now);
    if (now >= DrawMoment(day)) ++day;
    v.type = 0;
    v.day = day;
    for (const auto& text : store_.LotteryGroups(p.id, day))
        v.groups.push_back({{"numbers", text}, {"state", 0}, {"winNum", "[]"}, {"luckNumbers", "[]"}});
    return v;
}

Reply Game::GetNumber(Player& p, const Form&, std::int64_t now) {
    const auto v = Lottery(p, now);
    Reply r;
    r.data = {{"type", v.type}, {"currentNumber", v.groups}};
    return r;
}

Reply Game::SelectNumber(Player& p, const Form& f, std::int64_t now) {
    auto it = f.find("number");
    if (it == f.end()) return BadField("number");
    std::vector<int> nums;
    try {
        const auto j = json::parse(it->second);
        if (!j.is_array() || j.size() != 6) return BadField("number");
        for (const auto& e : j) {
            if (!e.is_number_integer()) return BadField("number");
            // Checked at full width before narrowing, so that 2^32 + 1 is not taken for 1.
            const bool fits = e.is_number_unsigned() ? e.get<std::uint64_t>() <= static_cast<std::uint64_t>(rules_.lotteryMaxNumber)
                                                     : e.get<std::int64_t>() >= 1 && e.get<std::int64_t>() <= rules_.lotteryMaxNumber;
            if (!fits) return Reply::Fail(kRefused, "号码超出范围");
            nums.push_back(static_cast<int>(e.get<std::int64_t>()));
        }
    } catch (...) {
        return BadField("number");
    }
    std::set<int> first(nums.begin(), nums.begin() + 5);
    if (first.size() != 5) return Reply::Fail(kRefused, "前五个号码不能重复");
    for (int n : nums)
        if (n < 1 || n > rules_.lotteryMaxNumber) return Reply::Fail(kRefused, "号码超出范围");
    const auto v = Lottery(p, now);
    if (v.type != 0) return Reply::Fail(kRefused, "请先查看本期开奖结果");
    if (static_cast<int>(v.groups.size()) >= rules_.lotteryMaxGroups) return Reply::Fail(kRefused, "本期选号次数已用完");
    store_.AddLotteryGroup(p.id, v.day, NumbersText(nums), now);
    return Reply();
}

Reply Game::ReceiveLottery(Player& p, const Form&, std::int64_t now) {
    const auto v = Lottery(p, now);
    if (v.type != 1) return Reply::Fail(kRefused, "没有可领取的奖金");
    if (!Pay(p, v.gold, "lottery", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    store_.SetLotteryClaimed(p.id, v.day, v.gold, now);
    Reply r;
    r.data = {{"gold", v.gold}};
    return r;
}

// ---------------------------------------------------------------------------------------------
// Scratch cards

Reply Game::BeforeScratch(Player& p, const Form&, std::int64_t) {
    if (p.scratchCount >= rules_.scratchCardsPerBatch) return Reply::Fail(kRefused, "本轮刮刮卡已刮完，请等待刷新");
    if (p.scratchType == 0) {  // an open card keeps its prize: opening it again draws nothing new
        int total = 0;
        for (const auto& s : rules_.scratchPrizes) total += std::max(0, s.weight);
        std::int64_t roll = Rand(0, std::max(1, total) - 1);
        const ScratchPrize* pick = &rules_.scratchPrizes.front();
        for (const auto& s : rules_.scratchPrizes) {
            if (roll < std::max(0, s.weight)) { pick = &s; break; }
            roll -= std::max(0, s.weight);
        }
        p.scratchType = pick->type;
        p.scratchValue = pick->value;
    }
    Reply r;
    r.data = {{"type", p.scratchType}, {"value", p.scratchValue}};
    return r;
}

Reply Game::AfterScratch(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t gold = 0;
    if (!GetInt(f, "gold", gold, err)) return err;
    if (p.scratchType == 0) return Reply::Fail(kRefused, "请先刮开卡片");
    const std::int64_t v = p.scratchValue;
    if (gold != v && gold != 3 * v && gold != 4 * v) return Reply::Fail(kRefused, "奖励金额不正确");
    if (!Pay(p, gold, "scratch", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    ++p.scratchCount;
    p.scratchMs = now;
    p.scratchType = 0;
    p.scratchValue = 0;
    Reply r;
    r.data = {{"guagualeDate", now}};
    return r;
}

// ---------------------------------------------------------------------------------------------

Reply Game::Feedback(Player& p, const Form& f, std::int64_t now) {
    auto it = f.find("context");
    if (it == f.end()) return BadField("context");
    if (!ValidUtf8(it->second)) return Reply::Fail(kBadRequest, "反馈内容包含无法识别的字符，请修改后再提交");
    if (IsBlank(it->second)) return Reply::Fail(kBadRequest, "反馈内容不能为空");
    if (Utf8Length(it->second) > static_cast<std::size_t>(rules_.feedbackMaxChars)) return Reply::Fail(kRefused, "反馈内容太长了");
    store_.AddFeedback(p.id, it->second, now);
    return Reply();
}

}  // namespace server
