#pragma once
// The game's server-side rules: the login record and every claim, decided against the stored
// player state. One call = one transaction; a refusal changes nothing.
#include "server/Config.h"
#include "server/Store.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace server {

using Form = std::map<std::string, std::string>;

// Result codes of the envelope ("ret").
enum Ret : int {
    kOk = 200,
    kBadRequest = 400,
    kBadSign = 401,
    kNoSession = 403,
    kNotFound = 404,
    kBadMethod = 405,
    kRefused = 409,
    kTooLarge = 413,
    kTooMany = 429,
    kKeyReused = 422,  // a request key sent again with another form
    kServerError = 500,
};

struct Reply {
    int ret = kOk;
    std::string msg = "成功";
    nlohmann::json data = nullptr;
    std::int64_t player = 0;  // for the request log

    static Reply Fail(int ret, std::string msg) {
        Reply r;
        r.ret = ret;
        r.msg = std::move(msg);
        return r;
    }
    nlohmann::json Envelope() const { return {{"ret", ret}, {"msg", msg}, {"data", data}}; }
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() const = 0;  // Unix milliseconds
};

class SystemClock : public Clock {
public:
    std::int64_t NowMs() const override;
};

// A clock that tests set by hand.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::int64_t ms) : ms_(ms) {}
    std::int64_t NowMs() const override { return ms_.load(); }
    void Set(std::int64_t ms) { ms_ = ms; }
    void Advance(std::int64_t ms) { ms_ += ms; }
private:
    std::atomic<std::int64_t> ms_;
};

class Game {
public:
    Game(Store& store, ConfigTables tables, GameRules rules, const Clock& clock);

    // requestKey: the request's "Idempotency-Key" ("" = none). The first success with a key is
    // stored with its reply in the same transaction as its effects; a resend of the same form
    // gets that reply and changes nothing, another form under the key is refused (kKeyReused).
    // Requests are handled one at a time, so a copy that comes while the first one runs waits.

    // "/login": finds or creates the player of the device code and binds the session digest.
    // A resent login binds the new session but pays nothing again.
    Reply Login(const Form& form, const std::string& sessionDigest, const std::string& requestKey = {});
    // Every other player path; playerId is the session's player.
    Reply Handle(const std::string& path, std::int64_t playerId, const Form& form, const std::string& requestKey = {});
    // Player of a session digest, if any and not older than the rules' session age.
    std::optional<std::int64_t> SessionPlayer(const std::string& sessionDigest);
    int RequestKeyCount();
    // Install report fields, already decrypted and bounded. A device's repeat of an event is
    // answered as stored and keeps the first; false when the rules' rate of new reports is used up.
    bool StoreReport(const std::map<std::string, std::string>& fields);

    // Balance and ledger sum of a player (audits and tests).
    std::pair<std::int64_t, std::int64_t> BalanceAndLedger(std::int64_t playerId);
    int ReportCount();

    static bool IsPlayerPath(const std::string& path);
    static const std::vector<std::string>& PlayerPaths();

    const ConfigTables& Tables() const { return tables_; }
    const GameRules& Rules() const { return rules_; }

    // Day numbers: the sign-in turns at 00:00 UTC; the other daily rules in the rules' zone.
    static std::int64_t UtcDay(std::int64_t ms);
    std::int64_t ZoneDay(std::int64_t ms) const;
    std::int64_t DrawMoment(std::int64_t zoneDay) const;

private:
    using Handler = Reply (Game::*)(Player&, const Form&, std::int64_t now);

    nlohmann::json LoginRecord(const Player& p, std::int64_t now);
    void Normalize(Player& p, std::int64_t now);
    std::int64_t AddHpTime(const Player& p, std::int64_t now) const;
    bool Pay(Player& p, std::int64_t amount, const char* reason, std::int64_t now);
    void PayCash(Player& p, std::int64_t fen, const char* kind, std::int64_t rowId, std::int64_t now);
    std::int64_t Rand(std::int64_t lo, std::int64_t hi);
    std::optional<ActivityItem> OfferedActivity(const Player& p, std::int64_t now) const;
    void PurgeRequestKeysIfDue(std::int64_t now);

    struct LotteryView {
        int type = 0;
        std::int64_t day = 0;
        nlohmann::json groups = nlohmann::json::array();
        std::int64_t gold = 0;
    };
    LotteryView Lottery(const Player& p, std::int64_t now);
    std::vector<int> DrawFor(std::int64_t day);

    Reply LevelSync(Player&, const Form&, std::int64_t);
    Reply Update(Player&, const Form&, std::int64_t);
    Reply SignDay(Player&, const Form&, std::int64_t);
    Reply ReceiveTask(Player&, const Form&, std::int64_t);
    Reply ReceiveCashTask(Player&, const Form&, std::int64_t);
    Reply RedWithdraw(Player&, const Form&, std::int64_t);
    Reply RedHistory(Player&, const Form&, std::int64_t);
    Reply DiamondHistory(Player&, const Form&, std::int64_t);
    Reply WxBind(Player&, const Form&, std::int64_t);
    Reply WinList(Player&, const Form&, std::int64_t);
    Reply Roulette(Player&, const Form&, std::int64_t);
    Reply GetNumber(Player&, const Form&, std::int64_t);
    Reply SelectNumber(Player&, const Form&, std::int64_t);
    Reply ReceiveLottery(Player&, const Form&, std::int64_t);
    Reply BeforeScratch(Player&, const Form&, std::int64_t);
    Reply AfterScratch(Player&, const Form&, std::int64_t);
    Reply NoviceRed(Player&, const Form&, std::int64_t);
    Reply NoviceRedDouble(Player&, const Form&, std::int64_t);
    Reply Feedback(Player&, const Form&, std::int64_t);

    static const std::map<std::string, Handler>& Handlers();

    Store& store_;
    ConfigTables tables_;
    GameRules rules_;
    const Clock& clock_;
    std::mutex mutex_;
    std::mt19937_64 rng_;
    std::int64_t lastKeyPurgeMs_ = 0;
    std::int64_t reportMinute_ = 0;  // the minute whose new reports are counted
    int reportsThisMinute_ = 0;
};

// Digest of a request's path and form (every field but "sign"), for its request key.
std::string FormDigest(const std::string& path, const Form& form);
// A request key as the game sends it: 1-128 letters, digits, "-" or "_".
bool ValidRequestKey(const std::string& key);

// Strict decimal integer: optional "-", digits only, no spaces, fits in 64 bits.
std::optional<std::int64_t> ParseInt(const std::string& s);
// fen as yuan text: 30 -> "0.3", 100 -> "1", 5 -> "0.05".
std::string YuanText(std::int64_t fen);
// The name a ledger reason shows in the coin history.
std::string ReasonName(const std::string& reason);

}  // namespace server
