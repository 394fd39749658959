#pragma once
// The server's SQLite store: one data file, WAL journal, prepared statements only.
//
// A Store is used by one thread at a time (the server serialises game operations). Every game
// operation runs inside one transaction (Transaction); coins change only through MoveCoins,
// which writes the balance and an append-only ledger row together.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

class Stmt {
public:
    explicit Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt() { if (s_) { sqlite3_reset(s_); sqlite3_clear_bindings(s_); } }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); return *this; }
    Stmt& Bind(int i, int v) { sqlite3_bind_int64(s_, i, v); return *this; }
    Stmt& Bind(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); return *this; }
    Stmt& Bind(int i, const std::optional<std::string>& v) {
        if (v) return Bind(i, *v);
        sqlite3_bind_null(s_, i);
        return *this;
    }
    Stmt& BindNull(int i) { sqlite3_bind_null(s_, i); return *this; }

    // True while a row is available; throws StoreError on failure.
    bool Step();
    void Run() { while (Step()) {} }

    std::int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        const auto* p = sqlite3_column_text(s_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }
    std::optional<std::string> OptText(int col) const { return IsNull(col) ? std::nullopt : std::optional<std::string>(Text(col)); }

private:
    sqlite3_stmt* s_;
};

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One player row. The coin balance is read here but written only by Store::MoveCoins.
struct Player {
    std::int64_t id = 0;
    std::string code;
    std::string channel;
    std::string channelId;
    std::int64_t diamond = 0;
    std::int64_t level = 0;          // levels passed
    std::int64_t hp = 0;
    std::int64_t hpMs = 0;           // start of the running restore period
    std::int64_t signDay = 0;
    std::int64_t lastSignMs = 0;
    std::int64_t redEnergy = 1;
    std::int64_t adRedCount = 0;
    std::int64_t redPending = 0;     // level red packets earned and not yet claimed
    std::optional<std::string> wxOpenid;
    std::int64_t redNum = 0;
    std::int64_t phoneShard = 0;
    std::int64_t rouletteCount = 0;
    std::int64_t rouletteDay = 0;
    std::int64_t rouletteMs = 0;
    std::int64_t activityAmount = 0;
    std::int64_t activityMs = 0;
    std::int64_t activityPaid = 0;
    std::int64_t registerMs = 0;
    std::int64_t scratchMs = 0;
    std::int64_t scratchCount = 0;
    std::int64_t scratchType = 0;    // prize decided for the open card; 0 = none
    std::int64_t scratchValue = 0;
    std::int64_t lastLevelMs = 0;
    std::int64_t doubleLevel = -1;   // level whose doubling is still open
    std::int64_t doubleAmount = 0;
    std::int64_t noviceStage = 0;    // 0 nothing taken, 1 first packet, 2 double taken
    std::int64_t figurePaid = 0;     // highest figure id whose level-up reward was paid
    std::int64_t lastCashId = 0;
};

struct LedgerRow {
    std::int64_t delta = 0;
    std::string reason;
    std::int64_t balanceAfter = 0;
    std::int64_t timeMs = 0;
};

struct WithdrawalRow {
    std::int64_t id = 0;
    std::int64_t playerId = 0;
    std::int64_t amountFen = 0;
    std::string kind;
    std::int64_t createMs = 0;
    std::optional<std::int64_t> dealMs;
    std::string code;  // the player's device code (for the winners list)
};

// The reply stored for a request key, with a digest of the form it answered.
struct StoredReply {
    std::string formDigest;
    std::string envelope;
    std::int64_t timeMs = 0;
};

class Store {
public:
    // Opens (creating when absent) "<dir>/tunequiz.db". Throws StoreError with a clear text.
    explicit Store(const std::string& dataDir);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void Close();
    const std::string& Path() const { return path_; }

    Stmt Prepare(const char* sql);

    class Transaction {
    public:
        explicit Transaction(Store& s);
        ~Transaction();  // rolls back unless committed
        void Commit();
    private:
        Store& s_;
        bool done_ = false;
    };

    // Players.
    std::optional<Player> FindPlayerByCode(const std::string& code);
    std::optional<Player> FindPlayer(std::int64_t id);
    std::optional<std::int64_t> FindPlayerByOpenid(const std::string& openid);
    Player CreatePlayer(const std::string& code, const std::string& channel, const std::string& channelId,
                        std::int64_t hp, std::int64_t nowMs);
    void SavePlayer(const Player& p);  // every column except the balance

    // The one way coins move. Returns false (and changes nothing) when the balance would go
    // below zero. Updates p.diamond on success.
    bool MoveCoins(Player& p, std::int64_t delta, const std::string& reason, std::int64_t nowMs);
    std::vector<LedgerRow> Ledger(std::int64_t playerId, int limit, bool positiveOnly);
    std::int64_t LedgerSum(std::int64_t playerId);

    // Sessions: only a digest of the token is stored.
    void SetSession(std::int64_t playerId, const std::string& tokenDigest, std::int64_t nowMs);
    // The player of a session created at notBeforeMs or later.
    std::optional<std::int64_t> SessionPlayer(const std::string& tokenDigest, std::int64_t notBeforeMs);

    // Request keys: the reply of a request, kept so that its resend gets the same reply.
    std::optional<StoredReply> FindRequestKey(std::int64_t playerId, const std::string& key);
    void SaveRequestKey(std::int64_t playerId, const std::string& key, const std::string& formDigest,
                        const std::string& envelope, std::int64_t nowMs);
    int PurgeRequestKeys(std::int64_t olderThanMs);  // returns the number removed
    int RequestKeyCount();

    // Claims that can be made once.
    std::vector<std::int64_t> TaskIds(std::int64_t playerId);
    std::optional<bool> TaskClaim(std::int64_t playerId, std::int64_t taskId);  // doubled flag, none = not claimed
    void SetTaskClaim(std::int64_t playerId, std::int64_t taskId, bool doubled);
    std::vector<std::int64_t> CashTaskIds(std::int64_t playerId);
    void AddCashTask(std::int64_t playerId, std::int64_t cashId, std::int64_t nowMs);

    // Cash payouts to WeChat.
    std::int64_t AddWithdrawal(std::int64_t playerId, std::int64_t amountFen, const std::string& kind,
                               std::int64_t rowId, std::int64_t createMs, std::optional<std::int64_t> dealMs);
    int PayPendingWithdrawals(std::int64_t playerId, std::int64_t nowMs);
    std::vector<WithdrawalRow> Withdrawals(std::int64_t playerId, int limit);
    std::vector<WithdrawalRow> RecentPaidWithdrawals(int limit);
    int CountWithdrawals(std::int64_t playerId, const std::string& kind, std::int64_t rowId);

    // Lucky numbers.
    std::vector<std::string> LotteryGroups(std::int64_t playerId, std::int64_t drawDay);
    std::optional<std::int64_t> LatestLotteryDay(std::int64_t playerId);
    void AddLotteryGroup(std::int64_t playerId, std::int64_t drawDay, const std::string& numbers, std::int64_t nowMs);
    std::optional<std::string> DrawNumbers(std::int64_t drawDay);
    void SetDrawNumbers(std::int64_t drawDay, const std::string& numbers);
    bool LotteryClaimed(std::int64_t playerId, std::int64_t drawDay);
    void SetLotteryClaimed(std::int64_t playerId, std::int64_t drawDay, std::int64_t gold, std::int64_t nowMs);

    // Feedback and install reports.
    void AddFeedback(std::int64_t playerId, const std::string& text, std::int64_t nowMs);
    int FeedbackCount(std::int64_t playerId);
    // False when the device already reported this event (nothing stored).
    bool AddReport(const std::map<std::string, std::string>& fields, std::int64_t nowMs);
    int ReportCount();

private:
    void Exec(const char* sql);
    Player ReadPlayer(Stmt& s);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace server
