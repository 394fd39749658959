#pragma once
// The PostgreSQL store: the same tables and rules as the SQLite file, shared by any number of
// server processes. Connections come from a pool sized by the server's threads; a transaction
// keeps its connection for the thread that opened it. A game operation locks its player's row
// (SELECT ... FOR UPDATE), so operations of one player run one after another and those of
// different players in parallel.
#include "server/PgPool.h"
#include "server/Store.h"

namespace server {

class PgStore final : public Store {
public:
    // url: "postgresql://user@host:port/db" (or libpq key=value words); the password comes from
    // the URL, PGPASSWORD or ~/.pgpass. Brings the schema up to date; throws StoreError with a
    // clear text, also when the database was written by a newer server.
    PgStore(const std::string& url, int poolSize, int queryTimeoutMs = 5000);
    // The longest a migration (or the wait for another process's migration) may take.
    static constexpr int kMigrationMillis = 10 * 60 * 1000;
    ~PgStore() override;

    std::string Describe() const override { return describe_; }
    void Close() override {}
    int SchemaVersion() override;
    bool Healthy() override;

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
    // The connection of this thread's open transaction, or one leased for a single statement.
    PgResult Run(const char* sql, const std::vector<PgParam>& params = {});
    void Migrate();

    PgPool pool_;
    std::string describe_;
};

}  // namespace server
