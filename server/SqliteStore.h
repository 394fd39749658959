#pragma once
// The SQLite store: one data file, WAL journal, prepared statements only. One writer at a time
// (BEGIN IMMEDIATE with a busy time-out); the server's threads take turns on its connection.
#include "server/Store.h"

#include <sqlite3.h>

#include <mutex>

namespace server {

// A prepared statement in use; it holds the store's lock while it lives, so that threads sharing
// the connection take turns (a transaction holds the same lock from begin to end).
class Stmt {
public:
    Stmt(sqlite3_stmt* s, std::unique_lock<std::recursive_mutex> lock) : s_(s), lock_(std::move(lock)) {}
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
    std::unique_lock<std::recursive_mutex> lock_;
};

class SqliteStore final : public Store {
public:
    // Opens (creating when absent) "<dir>/tunequiz.db" and brings its schema up to date. Throws
    // StoreError with a clear text, also when the file was written by a newer server.
    explicit SqliteStore(const std::string& dataDir);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::string Describe() const override { return "SQLite " + path_; }
    void Close() override;
    int SchemaVersion() override;
    bool Healthy() override;
    const std::string& Path() const { return path_; }

    Stmt Prepare(const char* sql);

    // Players.
    std::optional<Player> FindPlayerByCode(const std::string& code) override;
    std::optional<Player> FindPlayer(std::int64_t id) override;
    std::optional<std::int64_t> FindPlayerByOpenid(const std::string& openid) override;
    Player CreatePlayer(const std::string& code, const std::string& channel, const std::string& channelId,
                 std::int64_t hp, std::int64_t nowMs) override;
    void SavePlayer(const Player& p) override;  // every column except the balance

    // The one way coins move. Returns false (and changes nothing) when the balance would go
    // below zero. Updates p.diamond on success.
    bool MoveCoins(Player& p, std::int64_t delta, const std::string& reason, std::int64_t nowMs) override;
    std::vector<LedgerRow> Ledger(std::int64_t playerId, int limit, bool positiveOnly) override;
    std::int64_t LedgerSum(std::int64_t playerId) override;

    // Sessions: only a digest of the token is stored.
    void SetSession(std::int64_t playerId, const std::string& tokenDigest, std::int64_t nowMs) override;
    // The player of a session created at notBeforeMs or later.
    std::optional<std::int64_t> SessionPlayer(const std::string& tokenDigest, std::int64_t notBeforeMs) override;

    // Request keys: the reply of a request, kept so that its resend gets the same reply.
    std::optional<StoredReply> FindRequestKey(std::int64_t playerId, const std::string& key) override;
    void SaveRequestKey(std::int64_t playerId, const std::string& key, const std::string& formDigest,
                        const std::string& envelope, std::int64_t nowMs) override;
    int PurgeRequestKeys(std::int64_t olderThanMs) override;  // returns the number removed
    int RequestKeyCount() override;

    // Claims that can be made once.
    std::vector<std::int64_t> TaskIds(std::int64_t playerId) override;
    std::optional<bool> TaskClaim(std::int64_t playerId, std::int64_t taskId) override;  // doubled flag, none = not claimed
    void SetTaskClaim(std::int64_t playerId, std::int64_t taskId, bool doubled) override;
    std::vector<std::int64_t> CashTaskIds(std::int64_t playerId) override;
    void AddCashTask(std::int64_t playerId, std::int64_t cashId, std::int64_t nowMs) override;

    // Cash payouts to WeChat.
    std::int64_t AddWithdrawal(std::int64_t playerId, std::int64_t amountFen, const std::string& kind,
                               std::int64_t rowId, std::int64_t createMs, std::optional<std::int64_t> dealMs) override;
    int PayPendingWithdrawals(std::int64_t playerId, std::int64_t nowMs) override;
    std::vector<WithdrawalRow> Withdrawals(std::int64_t playerId, int limit) override;
    std::vector<WithdrawalRow> RecentPaidWithdrawals(int limit) override;
    int CountWithdrawals(std::int64_t playerId, const std::string& kind, std::int64_t rowId) override;

    // Lucky numbers.
    std::vector<std::string> LotteryGroups(std::int64_t playerId, std::int64_t drawDay) override;
    std::optional<std::int64_t> LatestLotteryDay(std::int64_t playerId) override;
    void AddLotteryGroup(std::int64_t playerId, std::int64_t drawDay, const std::string& numbers, std::int64_t nowMs) override;
    std::optional<std::string> DrawNumbers(std::int64_t drawDay) override;
    std::string SetDrawNumbers(std::int64_t drawDay, const std::string& numbers) override;
    bool LotteryClaimed(std::int64_t playerId, std::int64_t drawDay) override;
    void SetLotteryClaimed(std::int64_t playerId, std::int64_t drawDay, std::int64_t gold, std::int64_t nowMs) override;

    // Feedback and install reports.
    void AddFeedback(std::int64_t playerId, const std::string& text, std::int64_t nowMs) override;
    int FeedbackCount(std::int64_t playerId) override;
    // False when the device already reported this event (nothing stored).
    bool AddReport(const std::map<std::string, std::string>& fields, std::int64_t nowMs) override;
    int ReportCount() override;

protected:
    void Begin() override;
    void CommitTx() override;
    void Rollback() noexcept override;

private:
    void Exec(const char* sql);
    void Migrate();
    Player ReadPlayer(Stmt& s);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::map<std::string, sqlite3_stmt*> cache_;
    // SQLite has one writer: game operations take turns on the connection, held from Begin to
    // commit or rollback (recursive: the statements of a transaction take it again).
    std::recursive_mutex mutex_;
};

}  // namespace server
