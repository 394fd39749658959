#pragma once
// The store of the game rules: every player's state, behind one interface so that the game runs
// on one SQLite file (SqliteStore) or on a shared database server.
//
// Every game operation runs inside one transaction (Store::Transaction); coins change only
// through MoveCoins, which writes the balance and an append-only ledger row together.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The database cannot be reached just now (down, restarting, out of connections): nothing was
// changed and the same request may succeed a moment later.
struct StoreUnavailable : StoreError {
    using StoreError::StoreError;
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

// The players table's columns in the order both stores read them into a Player.
inline constexpr const char* kPlayerColumns =
    "id, code, channel, channel_id, diamond, level, hp, hp_ms, sign_day, last_sign_ms, red_energy, ad_red_count,"
    " red_pending, wx_openid, red_num, phone_shard, roulette_count, roulette_day, roulette_ms, activity_amount,"
    " activity_ms, activity_paid, register_ms, scratch_ms, scratch_count, scratch_type, scratch_value,"
    " last_level_ms, double_level, double_amount, novice_stage, figure_paid, last_cash_id";

class Store {
public:
    virtual ~Store() = default;

    // What the start-up log line names: the kind of store and where it is, never a password.
    virtual std::string Describe() const = 0;
    virtual void Close() = 0;

    // The schema version this build writes; a store holding a newer one refuses to open.
    static constexpr int kSchemaVersion = 1;
    virtual int SchemaVersion() = 0;
    // One round trip to the store, safe from any thread; false when it cannot be reached.
    virtual bool Healthy() = 0;

    class Transaction {
    public:
        explicit Transaction(Store& s) : s_(s) { s_.Begin(); }
        ~Transaction() {  // rolls back unless committed
            if (!done_) s_.Rollback();
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit() {
            s_.CommitTx();
            done_ = true;
        }
    private:
        Store& s_;
        bool done_ = false;
    };

    // Players.
    virtual std::optional<Player> FindPlayerByCode(const std::string& code) = 0;
    virtual std::optional<Player> FindPlayer(std::int64_t id) = 0;
    virtual std::optional<std::int64_t> FindPlayerByOpenid(const std::string& openid) = 0;
    virtual Player CreatePlayer(const std::string& code, const std::string& channel, const std::string& channelId,
                        std::int64_t hp, std::int64_t nowMs) = 0;
    virtual void SavePlayer(const Player& p) = 0;  // every column except the balance

    // The one way coins move. Returns false (and changes nothing) when the balance would go
    // below zero. Updates p.diamond on success.
    virtual bool MoveCoins(Player& p, std::int64_t delta, const std::string& reason, std::int64_t nowMs) = 0;
    virtual std::vector<LedgerRow> Ledger(std::int64_t playerId, int limit, bool positiveOnly) = 0;
    virtual std::int64_t LedgerSum(std::int64_t playerId) = 0;

    // Sessions: only a digest of the token is stored.
    virtual void SetSession(std::int64_t playerId, const std::string& tokenDigest, std::int64_t nowMs) = 0;
    // The player of a session created at notBeforeMs or later.
    virtual std::optional<std::int64_t> SessionPlayer(const std::string& tokenDigest, std::int64_t notBeforeMs) = 0;

    // Request keys: the reply of a request, kept so that its resend gets the same reply.
    virtual std::optional<StoredReply> FindRequestKey(std::int64_t playerId, const std::string& key) = 0;
    virtual void SaveRequestKey(std::int64_t playerId, const std::string& key, const std::string& formDigest,
                        const std::string& envelope, std::int64_t nowMs) = 0;
    virtual int PurgeRequestKeys(std::int64_t olderThanMs) = 0;  // returns the number removed
    virtual int RequestKeyCount() = 0;

    // Claims that can be made once.
    virtual std::vector<std::int64_t> TaskIds(std::int64_t playerId) = 0;
    virtual std::optional<bool> TaskClaim(std::int64_t playerId, std::int64_t taskId) = 0;  // doubled flag, none = not claimed
    virtual void SetTaskClaim(std::int64_t playerId, std::int64_t taskId, bool doubled) = 0;
    virtual std::vector<std::int64_t> CashTaskIds(std::int64_t playerId) = 0;
    virtual void AddCashTask(std::int64_t playerId, std::int64_t cashId, std::int64_t nowMs) = 0;

    // Cash payouts to WeChat.
    virtual std::int64_t AddWithdrawal(std::int64_t playerId, std::int64_t amountFen, const std::string& kind,
                               std::int64_t rowId, std::int64_t createMs, std::optional<std::int64_t> dealMs) = 0;
    virtual int PayPendingWithdrawals(std::int64_t playerId, std::int64_t nowMs) = 0;
    virtual std::vector<WithdrawalRow> Withdrawals(std::int64_t playerId, int limit) = 0;
    virtual std::vector<WithdrawalRow> RecentPaidWithdrawals(int limit) = 0;
    virtual int CountWithdrawals(std::int64_t playerId, const std::string& kind, std::int64_t rowId) = 0;

    // Lucky numbers.
    virtual std::vector<std::string> LotteryGroups(std::int64_t playerId, std::int64_t drawDay) = 0;
    virtual std::optional<std::int64_t> LatestLotteryDay(std::int64_t playerId) = 0;
    virtual void AddLotteryGroup(std::int64_t playerId, std::int64_t drawDay, const std::string& numbers, std::int64_t nowMs) = 0;
    virtual std::optional<std::string> DrawNumbers(std::int64_t drawDay) = 0;
    // Keeps the first draw of a day (two processes may draw it at once); returns the stored one.
    virtual std::string SetDrawNumbers(std::int64_t drawDay, const std::string& numbers) = 0;
    virtual bool LotteryClaimed(std::int64_t playerId, std::int64_t drawDay) = 0;
    virtual void SetLotteryClaimed(std::int64_t playerId, std::int64_t drawDay, std::int64_t gold, std::int64_t nowMs) = 0;

    // Feedback and install reports.
    virtual void AddFeedback(std::int64_t playerId, const std::string& text, std::int64_t nowMs) = 0;
    virtual int FeedbackCount(std::int64_t playerId) = 0;
    // False when the device already reported this event (nothing stored).
    virtual bool AddReport(const std::map<std::string, std::string>& fields, std::int64_t nowMs) = 0;
    virtual int ReportCount() = 0;

protected:
    virtual void Begin() = 0;
    virtual void CommitTx() = 0;
    virtual void Rollback() noexcept = 0;  // never throws: it runs in destructors
};

}  // namespace server
