/*
 * Implements the store on PostgreSQL, mostly with one parametrised statement per method.
 * Statements go through Run, which uses the connection of the transaction open on the calling
 * thread, or else borrows one from the pool for that single statement. The open transaction is
 * kept in a thread-local variable, so Begin, the calls inside it and the commit or rollback must
 * happen on one thread. The constructor brings the schema up to date before any other method can
 * run. Several methods rely on the tables' unique keys and checks to settle races between
 * processes.
 */
#include "server/PgStore.h"

#include <iterator>

namespace server {
namespace {

// Version 1: the tables of the SQLite file, with the ledger's append-only rule as a trigger.
constexpr const char* kSchema = R"SQL(
CREATE TABLE players (
  id BIGSERIAL PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  channel TEXT NOT NULL DEFAULT '',
  channel_id TEXT NOT NULL DEFAULT '',
  diamond BIGINT NOT NULL DEFAULT 0 CHECK (diamond >= 0),
  level BIGINT NOT NULL DEFAULT 0,
  hp BIGINT NOT NULL DEFAULT 0,
  hp_ms BIGINT NOT NULL DEFAULT 0,
  sign_day BIGINT NOT NULL DEFAULT 0,
  last_sign_ms BIGINT NOT NULL DEFAULT 0,
  red_energy BIGINT NOT NULL DEFAULT 1,
  ad_red_count BIGINT NOT NULL DEFAULT 0,
  red_pending BIGINT NOT NULL DEFAULT 0,
  wx_openid TEXT UNIQUE,
  red_num BIGINT NOT NULL DEFAULT 0,
  phone_shard BIGINT NOT NULL DEFAULT 0,
  roulette_count BIGINT NOT NULL DEFAULT 0,
  roulette_day BIGINT NOT NULL DEFAULT 0,
  roulette_ms BIGINT NOT NULL DEFAULT 0,
  activity_amount BIGINT NOT NULL DEFAULT 0,
  activity_ms BIGINT NOT NULL DEFAULT 0,
  activity_paid BIGINT NOT NULL DEFAULT 0,
  register_ms BIGINT NOT NULL DEFAULT 0,
  scratch_ms BIGINT NOT NULL DEFAULT 0,
  scratch_count BIGINT NOT NULL DEFAULT 0,
  scratch_type BIGINT NOT NULL DEFAULT 0,
  scratch_value BIGINT NOT NULL DEFAULT 0,
  last_level_ms BIGINT NOT NULL DEFAULT 0,
  double_level BIGINT NOT NULL DEFAULT -1,
  double_amount BIGINT NOT NULL DEFAULT 0,
  novice_stage BIGINT NOT NULL DEFAULT 0,
  figure_paid BIGINT NOT NULL DEFAULT 0,
  last_cash_id BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE ledger (
  id BIGSERIAL PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  delta BIGINT NOT NULL,
  reason TEXT NOT NULL,
  balance_after BIGINT NOT NULL CHECK (balance_after >= 0),
  time_ms BIGINT NOT NULL
);
CREATE INDEX ledger_player ON ledger(player_id, id);
CREATE FUNCTION ledger_append_only() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN RAISE EXCEPTION 'ledger is append-only'; END $$;
CREATE TRIGGER ledger_no_update BEFORE UPDATE OR DELETE OR TRUNCATE ON ledger
  FOR EACH STATEMENT EXECUTE FUNCTION ledger_append_only();
CREATE TABLE sessions (
  player_id BIGINT PRIMARY KEY REFERENCES players(id),
  token_digest TEXT NOT NULL UNIQUE,
  created_ms BIGINT NOT NULL
);
CREATE TABLE task_claims (
  player_id BIGINT NOT NULL, task_id BIGINT NOT NULL, doubled INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (player_id, task_id)
);
CREATE TABLE cash_task_claims (
  player_id BIGINT NOT NULL, cash_id BIGINT NOT NULL, time_ms BIGINT NOT NULL,
  PRIMARY KEY (player_id, cash_id)
);
CREATE TABLE withdrawals (
  id BIGSERIAL PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  amount_fen BIGINT NOT NULL CHECK (amount_fen > 0),
  kind TEXT NOT NULL,
  row_id BIGINT NOT NULL DEFAULT 0,
  create_ms BIGINT NOT NULL,
  deal_ms BIGINT
);
CREATE INDEX withdrawals_player ON withdrawals(player_id, id);
CREATE INDEX withdrawals_paid ON withdrawals(deal_ms DESC, id DESC) WHERE deal_ms IS NOT NULL;
CREATE TABLE lottery_groups (
  id BIGSERIAL PRIMARY KEY,
  player_id BIGINT NOT NULL, draw_day BIGINT NOT NULL, numbers TEXT NOT NULL, time_ms BIGINT NOT NULL
);
CREATE INDEX lottery_groups_player ON lottery_groups(player_id, draw_day);
CREATE TABLE lottery_draws (draw_day BIGINT PRIMARY KEY, numbers TEXT NOT NULL);
CREATE TABLE lottery_claims (
  player_id BIGINT NOT NULL, draw_day BIGINT NOT NULL, gold BIGINT NOT NULL, time_ms BIGINT NOT NULL,
  PRIMARY KEY (player_id, draw_day)
);
CREATE TABLE feedback (
  id BIGSERIAL PRIMARY KEY, player_id BIGINT NOT NULL, text TEXT NOT NULL, time_ms BIGINT NOT NULL
);
CREATE TABLE request_keys (
  player_id BIGINT NOT NULL, request_key TEXT NOT NULL, form_digest TEXT NOT NULL, envelope TEXT NOT NULL,
  time_ms BIGINT NOT NULL,
  PRIMARY KEY (player_id, request_key)
);
CREATE INDEX request_keys_time ON request_keys(time_ms);
CREATE TABLE install_reports (
  id BIGSERIAL PRIMARY KEY,
  oaid TEXT, imei TEXT, android_id TEXT, event_type BIGINT, real_channel TEXT, package_name TEXT,
  version TEXT, channel TEXT, app_client TEXT, project_id TEXT, time_ms BIGINT NOT NULL
);
CREATE UNIQUE INDEX install_reports_device ON install_reports(oaid, imei, android_id, event_type);
)SQL";

// Migration n takes the database from schema version n to n + 1; append, never edit one that shipped.
constexpr const char* kMigrations[] = {kSchema};
// A new migration and a higher kSchemaVersion must come together, or the build stops here.
static_assert(std::size(kMigrations) == Store::kSchemaVersion, "one migration per schema version");

// The transaction a thread has open, and on which store (tests run several stores in one process).
struct OpenTx {
    // Compared with `this` throughout, so one store never runs its statements in another store's
    // transaction.
    const PgStore* store = nullptr;
    std::optional<PgPool::Lease> lease;
};
// One slot per thread, whatever the number of stores: a thread can have only one transaction open
// at a time.
thread_local OpenTx tTx;

// Reads row 0 by position, so the order here must match kPlayerColumns exactly; a column added in
// one place only shifts all that follow. The caller checks first that a row exists.
Player ReadPlayer(const PgResult& r) {
    Player p;
    int c = 0;
    p.id = r.Int(0, c++);
    p.code = r.Text(0, c++);
    p.channel = r.Text(0, c++);
    p.channelId = r.Text(0, c++);
    for (std::int64_t* f : {&p.diamond, &p.level, &p.hp, &p.hpMs, &p.signDay, &p.lastSignMs, &p.redEnergy, &p.adRedCount,
                            &p.redPending})
        *f = r.Int(0, c++);
    // The one column of the table that may be NULL, so it sits between the two loops and keeps
    // "none" apart from an empty text.
    p.wxOpenid = r.OptText(0, c++);
    for (std::int64_t* f : {&p.redNum, &p.phoneShard, &p.rouletteCount, &p.rouletteDay, &p.rouletteMs, &p.activityAmount,
                            &p.activityMs, &p.activityPaid, &p.registerMs, &p.scratchMs, &p.scratchCount, &p.scratchType,
                            &p.scratchValue, &p.lastLevelMs, &p.doubleLevel, &p.doubleAmount, &p.noviceStage,
                            &p.figurePaid, &p.lastCashId})
        *f = r.Int(0, c++);
    return p;
}

// Expects the column order of the two withdrawal queries below: id, player, amount, kind, created,
// dealt, player code.
WithdrawalRow ReadWithdrawal(const PgResult& r, int i) {
    WithdrawalRow w;
    w.id = r.Int(i, 0);
    w.playerId = r.Int(i, 1);
    w.amountFen = r.Int(i, 2);
    w.kind = r.Text(i, 3);
    w.createMs = r.Int(i, 4);
    // Int reads NULL as 0, which would look like a payment at time 0; a pending withdrawal must
    // leave dealMs alone.
    if (!r.IsNull(i, 5)) w.dealMs = r.Int(i, 5);
    w.code = r.Text(i, 6);
    return w;
}

std::vector<std::int64_t> Ids(const PgResult& r) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < r.Rows(); ++i) ids.push_back(r.Int(i, 0));
    return ids;
}

}  // namespace

// Throws when the database cannot be reached or migrated, so a constructed store has the schema it
// expects. describe_ holds the address without the password, for use in messages.
PgStore::PgStore(const std::string& url, int poolSize, int queryTimeoutMs)
    : pool_(url, poolSize, queryTimeoutMs), describe_(PgDescribe(url)) {
    Migrate();
}

PgStore::~PgStore() {
    // The lease points into pool_, and the thread-local outlives this object, so it must be given
    // back before the pool is destroyed. Its connection is still inside a transaction, so the pool
    // drops it and the server rolls back. Only the destroying thread's transaction is seen here.
    if (tTx.store == this) {
        tTx.lease.reset();
        tTx.store = nullptr;
    }
}

// Outside a transaction each call commits by itself, and two calls in a row may use different
// connections. The result owns its rows, so it stays valid after the lease has gone back.
PgResult PgStore::Run(const char* sql, const std::vector<PgParam>& params) {
    if (tTx.store == this && tTx.lease) return (*tTx.lease)->Run(sql, params);
    auto lease = pool_.Acquire();
    return lease->Run(sql, params);
}

void PgStore::Begin() {
    // Refuses a transaction on another store too, since there is only one slot.
    if (tTx.store) throw StoreError("a transaction is already open on this thread");
    auto lease = pool_.Acquire();
    lease->Exec("BEGIN");
    // Set only once BEGIN has succeeded: if it throws, the lease returns to the pool and the
    // thread has no transaction.
    tTx.store = this;
    tTx.lease.emplace(std::move(lease));
}

void PgStore::CommitTx() {
    // tTx.store is set only together with a lease, so this check also makes the dereference below
    // valid.
    if (tTx.store != this) throw StoreError("no transaction is open");
    try {
        (*tTx.lease)->Exec("COMMIT");
    } catch (...) {
        // The slot is emptied on failure as well, so a later Rollback does nothing and the thread
        // can begin again. When the connection was lost during COMMIT, the caller cannot know
        // whether the server had already committed.
        tTx.lease.reset();
        tTx.store = nullptr;
        throw;
    }
    tTx.lease.reset();
    tTx.store = nullptr;
}

// Does nothing when this store has no transaction here, so it may follow a failed commit. As it is
// noexcept, an escaping exception would end the process; hence the catch for everything.
void PgStore::Rollback() noexcept {
    if (tTx.store != this) return;
    try {
        if (!(*tTx.lease)->Broken()) (*tTx.lease)->Exec("ROLLBACK");
    } catch (...) {
        // The connection is dropped with its transaction.
    }
    tTx.lease.reset();
    tTx.store = nullptr;
}

// Needs a free connection and an answer, so a pool that stays fully busy until the time-out also
// counts as unhealthy. Inside a transaction it asks on that transaction's connection.
bool PgStore::Healthy() {
    try {
        Run("SELECT 1");
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

int PgStore::SchemaVersion() {
    // MAX over an empty table gives one row with NULL; COALESCE turns it into 0, the version of a
    // new database.
    auto r = Run("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    return static_cast<int>(r.Int(0, 0));
}

// Several processes may start at once: the first one to take the advisory lock migrates, the
// others then find the schema current.
void PgStore::Migrate() {
    // Everything up to the commit is one transaction, and PostgreSQL includes table creation in
    // it: a migration that fails halfway leaves neither tables nor a version row.
    Transaction tx(*this);
    // A migration may rewrite big tables, and a process that starts meanwhile waits for it: both
    // are bounded by kMigrationMillis rather than by a player request's time-out.
    PgConnection& c = **tTx.lease;
    // This is the client's own limit. The grace puts it after the server's, so the server's more
    // precise error normally arrives first. The old value is kept because the connection goes back
    // to the pool for ordinary requests.
    const int usual = c.AnswerWithin(kMigrationMillis + PgConnection::GraceMillis(kMigrationMillis));
    const std::string bound = std::to_string(kMigrationMillis);
    // SET LOCAL ends with the transaction, so these two need no resetting. They come before the
    // advisory lock because waiting for that lock falls under them too.
    c.Exec(("SET LOCAL statement_timeout = " + bound + "; SET LOCAL lock_timeout = " + bound).c_str());
    // The lock is released by the commit or rollback. The number has no other use here than being
    // the same in every process, so it must not change between releases that may start together.
    Run("SELECT pg_advisory_xact_lock(7212001)");
    Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
    // Read only after the lock is held; read earlier, it could miss the migration another process
    // was just committing, and the same tables would be created twice.
    const int found = SchemaVersion();
    // An older server must not write to tables whose layout it does not know.
    if (found > kSchemaVersion)
        throw StoreError(describe_ + " has schema version " + std::to_string(found) + ", newer than this server's " +
                         std::to_string(kSchemaVersion) + ": run a newer tunequiz-server on it");
    // The index is the version migrated from: a new database has found = 0, runs kMigrations[0]
    // and records version 1. With found = 1 the loop does not run. The migration goes through Exec
    // because its text holds many statements, which cannot be prepared as one.
    for (int v = found; v < kSchemaVersion; ++v) {
        (*tTx.lease)->Exec(kMigrations[v]);
        Run("INSERT INTO schema_version (version, applied_ms) VALUES ($1, (extract(epoch FROM now()) * 1000)::bigint)",
            {P(static_cast<std::int64_t>(v + 1))});
    }
    // Must come before the commit: afterwards the lease is gone and c no longer belongs to this
    // function.
    c.AnswerWithin(usual);
    tx.Commit();
}

std::optional<Player> PgStore::FindPlayerByCode(const std::string& code) {
    // Inside a game operation the player's row stays locked until it commits.
    static const std::string lock = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE code = $1 FOR UPDATE";
    // Both texts are static, so they are built once. Run finds prepared statements by their text,
    // so an unchanging text is prepared only once per connection.
    static const std::string read = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE code = $1";
    // Outside a transaction a row lock would end with the statement itself, so the plain read is
    // used.
    auto r = Run(tTx.store == this ? lock.c_str() : read.c_str(), {P(code)});
    if (r.Rows() == 0) return std::nullopt;
    return ReadPlayer(r);
}

// Locks like FindPlayerByCode: inside a transaction, a second operation on the same player waits
// here until the first one ends.
std::optional<Player> PgStore::FindPlayer(std::int64_t id) {
    static const std::string lock = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = $1 FOR UPDATE";
    static const std::string read = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = $1";
    auto r = Run(tTx.store == this ? lock.c_str() : read.c_str(), {P(id)});
    if (r.Rows() == 0) return std::nullopt;
    return ReadPlayer(r);
}

// The column is unique, so there is at most one row. Unlike the two lookups above, this one takes
// no lock, even inside a transaction.
std::optional<std::int64_t> PgStore::FindPlayerByOpenid(const std::string& openid) {
    auto r = Run("SELECT id FROM players WHERE wx_openid = $1", {P(openid)});
    if (r.Rows() == 0) return std::nullopt;
    return r.Int(0, 0);
}

// Returns the existing player when the code is already taken; the channel and hp given here are
// then ignored.
Player PgStore::CreatePlayer(const std::string& code, const std::string& channel, const std::string& channelId,
                             std::int64_t hp, std::int64_t nowMs) {
    // Two first logins of one device may race: the second waits for the first row and finds it.
    auto r = Run(
        "INSERT INTO players (code, channel, channel_id, hp, hp_ms, register_ms, last_level_ms)"
        " VALUES ($1, $2, $3, $4, $5, $5, $5) ON CONFLICT (code) DO NOTHING RETURNING id",
        {P(code), P(channel), P(channelId), P(hp), P(nowMs)});
    // DO NOTHING returns no row on a conflict, so an empty result means that another login created
    // the player.
    if (r.Rows() == 0) return *FindPlayerByCode(code);
    // Read back rather than built here, so that the table's defaults, such as red_energy 1 and
    // double_level -1, are in the result.
    return *FindPlayer(r.Int(0, 0));
}

// Writes nearly the whole row from p, so p should come from a lookup in the same transaction,
// whose lock prevents another request's changes from being overwritten. The balance is left out on
// purpose: diamond changes only through MoveCoins, which keeps it in step with the ledger. code
// and register_ms are not written either. An unknown id updates nothing and raises no error.
void PgStore::SavePlayer(const Player& p) {
    Run("UPDATE players SET channel=$2, channel_id=$3, level=$4, hp=$5, hp_ms=$6, sign_day=$7, last_sign_ms=$8,"
        " red_energy=$9, ad_red_count=$10, red_pending=$11, wx_openid=$12, red_num=$13, phone_shard=$14,"
        " roulette_count=$15, roulette_day=$16, roulette_ms=$17, activity_amount=$18, activity_ms=$19,"
        " activity_paid=$20, scratch_ms=$21, scratch_count=$22, scratch_type=$23, scratch_value=$24,"
        " last_level_ms=$25, double_level=$26, double_amount=$27, novice_stage=$28, figure_paid=$29,"
        " last_cash_id=$30 WHERE id=$1",
        {P(p.id), P(p.channel), P(p.channelId), P(p.level), P(p.hp), P(p.hpMs), P(p.signDay), P(p.lastSignMs),
         P(p.redEnergy), P(p.adRedCount), P(p.redPending), P(p.wxOpenid), P(p.redNum), P(p.phoneShard),
         P(p.rouletteCount), P(p.rouletteDay), P(p.rouletteMs), P(p.activityAmount), P(p.activityMs),
         P(p.activityPaid), P(p.scratchMs), P(p.scratchCount), P(p.scratchType), P(p.scratchValue),
         P(p.lastLevelMs), P(p.doubleLevel), P(p.doubleAmount), P(p.noviceStage), P(p.figurePaid),
         P(p.lastCashId)});
}

// With a balance of 30, a delta of -50 fails the condition, so no row moves, no ledger row is
// inserted and the result is false. A delta of -30 leaves 0 and writes a ledger row with
// balance_after 0. A player that does not exist also gives false.
bool PgStore::MoveCoins(Player& p, std::int64_t delta, const std::string& reason, std::int64_t nowMs) {
    // One statement: the balance moves only when it stays at or above zero, and the ledger row
    // is written with it or not at all.
    auto r = Run(
        "WITH moved AS (UPDATE players SET diamond = diamond + $2 WHERE id = $1 AND diamond + $2 >= 0 RETURNING diamond)"
        " INSERT INTO ledger (player_id, delta, reason, balance_after, time_ms)"
        " SELECT $1, $2, $3, diamond, $4 FROM moved RETURNING balance_after",
        {P(p.id), P(delta), P(reason), P(nowMs)});
    if (r.Rows() == 0) return false;
    // The balance comes from the database, not from p.diamond + delta, since p may be older than
    // the row. On false p stays as it was.
    p.diamond = r.Int(0, 0);
    return true;
}

// Newest entries first. The filter is a parameter, $2 = 0 letting every row through, so both uses
// share one prepared statement.
std::vector<LedgerRow> PgStore::Ledger(std::int64_t playerId, int limit, bool positiveOnly) {
    auto r = Run(
        "SELECT delta, reason, balance_after, time_ms FROM ledger WHERE player_id = $1 AND ($2 = 0 OR delta > 0)"
        " ORDER BY id DESC LIMIT $3",
        {P(playerId), P(positiveOnly ? 1 : 0), P(limit)});
    std::vector<LedgerRow> rows;
    for (int i = 0; i < r.Rows(); ++i) rows.push_back({r.Int(i, 0), r.Text(i, 1), r.Int(i, 2), r.Int(i, 3)});
    return rows;
}

// Gives 0 for a player without entries. The sum covers the ledger alone and does not look at the
// stored balance, so the two can be compared.
std::int64_t PgStore::LedgerSum(std::int64_t playerId) {
    return Run("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = $1", {P(playerId)}).Int(0, 0);
}

// player_id is the primary key, so a player has one session: a new login replaces the digest and
// the earlier token stops working.
void PgStore::SetSession(std::int64_t playerId, const std::string& tokenDigest, std::int64_t nowMs) {
    Run("INSERT INTO sessions (player_id, token_digest, created_ms) VALUES ($1, $2, $3)"
        " ON CONFLICT (player_id) DO UPDATE SET token_digest = excluded.token_digest, created_ms = excluded.created_ms",
        {P(playerId), P(tokenDigest), P(nowMs)});
}

// A session created exactly at notBeforeMs still counts. Unknown and expired tokens both give no
// player; expired rows are not deleted here.
std::optional<std::int64_t> PgStore::SessionPlayer(const std::string& tokenDigest, std::int64_t notBeforeMs) {
    auto r = Run("SELECT player_id FROM sessions WHERE token_digest = $1 AND created_ms >= $2", {P(tokenDigest), P(notBeforeMs)});
    if (r.Rows() == 0) return std::nullopt;
    return r.Int(0, 0);
}

std::optional<StoredReply> PgStore::FindRequestKey(std::int64_t playerId, const std::string& key) {
    auto r = Run("SELECT form_digest, envelope, time_ms FROM request_keys WHERE player_id = $1 AND request_key = $2",
                 {P(playerId), P(key)});
    if (r.Rows() == 0) return std::nullopt;
    return StoredReply{r.Text(0, 0), r.Text(0, 1), r.Int(0, 2)};
}

// A plain insert: saving the same key twice for one player breaks the primary key and throws
// StoreError. If two requests race, only one reply can be stored.
void PgStore::SaveRequestKey(std::int64_t playerId, const std::string& key, const std::string& formDigest,
                             const std::string& envelope, std::int64_t nowMs) {
    Run("INSERT INTO request_keys (player_id, request_key, form_digest, envelope, time_ms) VALUES ($1, $2, $3, $4, $5)",
        {P(playerId), P(key), P(formDigest), P(envelope), P(nowMs)});
}

// Returns how many rows went; one stored exactly at olderThanMs stays. The index on time_ms spares
// a scan of the whole table.
int PgStore::PurgeRequestKeys(std::int64_t olderThanMs) {
    return Run("DELETE FROM request_keys WHERE time_ms < $1", {P(olderThanMs)}).Affected();
}

int PgStore::RequestKeyCount() { return static_cast<int>(Run("SELECT COUNT(*) FROM request_keys").Int(0, 0)); }

std::vector<std::int64_t> PgStore::TaskIds(std::int64_t playerId) {
    return Ids(Run("SELECT task_id FROM task_claims WHERE player_id = $1 ORDER BY task_id", {P(playerId)}));
}

// Three answers: no value means not claimed, false claimed once, true claimed and doubled.
std::optional<bool> PgStore::TaskClaim(std::int64_t playerId, std::int64_t taskId) {
    auto r = Run("SELECT doubled FROM task_claims WHERE player_id = $1 AND task_id = $2", {P(playerId), P(taskId)});
    if (r.Rows() == 0) return std::nullopt;
    return r.Int(0, 0) != 0;
}

// The upsert lets one call serve both the first claim and the later doubling. It overwrites either
// way, so passing false would undo a doubling.
void PgStore::SetTaskClaim(std::int64_t playerId, std::int64_t taskId, bool doubled) {
    Run("INSERT INTO task_claims (player_id, task_id, doubled) VALUES ($1, $2, $3)"
        " ON CONFLICT (player_id, task_id) DO UPDATE SET doubled = excluded.doubled",
        {P(playerId), P(taskId), P(doubled ? 1 : 0)});
}

std::vector<std::int64_t> PgStore::CashTaskIds(std::int64_t playerId) {
    return Ids(Run("SELECT cash_id FROM cash_task_claims WHERE player_id = $1 ORDER BY cash_id", {P(playerId)}));
}

// Has no conflict clause, unlike SetTaskClaim: a second claim of the same cash task throws
// StoreError, and inside a transaction PostgreSQL then accepts nothing more until the rollback.
void PgStore::AddCashTask(std::int64_t playerId, std::int64_t cashId, std::int64_t nowMs) {
    Run("INSERT INTO cash_task_claims (player_id, cash_id, time_ms) VALUES ($1, $2, $3)", {P(playerId), P(cashId), P(nowMs)});
}

// No dealMs is stored as NULL, which marks the withdrawal as pending. The table refuses an amount
// of zero or less, and the call then throws. Returns the new row's id.
std::int64_t PgStore::AddWithdrawal(std::int64_t playerId, std::int64_t amountFen, const std::string& kind,
                                    std::int64_t rowId, std::int64_t createMs, std::optional<std::int64_t> dealMs) {
    auto r = Run(
        "INSERT INTO withdrawals (player_id, amount_fen, kind, row_id, create_ms, deal_ms) VALUES ($1, $2, $3, $4, $5, $6)"
        " RETURNING id",
        {P(playerId), P(amountFen), P(kind), P(rowId), P(createMs), dealMs ? P(*dealMs) : PgParam()});
    return r.Int(0, 0);
}

// Stamps all of the player's pending withdrawals with the same time and returns their number. Paid
// ones keep their time, so a second call finds none and returns 0.
int PgStore::PayPendingWithdrawals(std::int64_t playerId, std::int64_t nowMs) {
    return Run("UPDATE withdrawals SET deal_ms = $2 WHERE player_id = $1 AND deal_ms IS NULL", {P(playerId), P(nowMs)}).Affected();
}

// Paid and pending together, newest first. The join supplies the player code that ReadWithdrawal
// expects in the last column.
std::vector<WithdrawalRow> PgStore::Withdrawals(std::int64_t playerId, int limit) {
    auto r = Run(
        "SELECT w.id, w.player_id, w.amount_fen, w.kind, w.create_ms, w.deal_ms, p.code FROM withdrawals w"
        " JOIN players p ON p.id = w.player_id WHERE w.player_id = $1 ORDER BY w.id DESC LIMIT $2",
        {P(playerId), P(limit)});
    std::vector<WithdrawalRow> rows;
    for (int i = 0; i < r.Rows(); ++i) rows.push_back(ReadWithdrawal(r, i));
    return rows;
}

// Covers all players. The order matches the partial index withdrawals_paid, and the id settles
// ties between withdrawals paid in the same call.
std::vector<WithdrawalRow> PgStore::RecentPaidWithdrawals(int limit) {
    auto r = Run(
        "SELECT w.id, w.player_id, w.amount_fen, w.kind, w.create_ms, w.deal_ms, p.code FROM withdrawals w"
        " JOIN players p ON p.id = w.player_id WHERE w.deal_ms IS NOT NULL ORDER BY w.deal_ms DESC, w.id DESC LIMIT $1",
        {P(limit)});
    std::vector<WithdrawalRow> rows;
    for (int i = 0; i < r.Rows(); ++i) rows.push_back(ReadWithdrawal(r, i));
    return rows;
}

// Counts pending withdrawals as well as paid ones, so a limit based on it already holds before
// payment.
int PgStore::CountWithdrawals(std::int64_t playerId, const std::string& kind, std::int64_t rowId) {
    return static_cast<int>(
        Run("SELECT COUNT(*) FROM withdrawals WHERE player_id = $1 AND kind = $2 AND row_id = $3", {P(playerId), P(kind), P(rowId)})
            .Int(0, 0));
}

// In the order they were added; empty when the player has none for that draw.
std::vector<std::string> PgStore::LotteryGroups(std::int64_t playerId, std::int64_t drawDay) {
    auto r = Run("SELECT numbers FROM lottery_groups WHERE player_id = $1 AND draw_day = $2 ORDER BY id", {P(playerId), P(drawDay)});
    std::vector<std::string> groups;
    for (int i = 0; i < r.Rows(); ++i) groups.push_back(r.Text(i, 0));
    return groups;
}

std::optional<std::int64_t> PgStore::LatestLotteryDay(std::int64_t playerId) {
    auto r = Run("SELECT MAX(draw_day) FROM lottery_groups WHERE player_id = $1", {P(playerId)});
    // MAX always returns one row, with NULL when the player has no groups. Without the NULL test
    // the result would be day 0.
    if (r.Rows() == 0 || r.IsNull(0, 0)) return std::nullopt;
    return r.Int(0, 0);
}

// Nothing is unique here except the id, so a player may hold several groups for one draw, even
// with equal numbers.
void PgStore::AddLotteryGroup(std::int64_t playerId, std::int64_t drawDay, const std::string& numbers, std::int64_t nowMs) {
    Run("INSERT INTO lottery_groups (player_id, draw_day, numbers, time_ms) VALUES ($1, $2, $3, $4)",
        {P(playerId), P(drawDay), P(numbers), P(nowMs)});
}

std::optional<std::string> PgStore::DrawNumbers(std::int64_t drawDay) {
    auto r = Run("SELECT numbers FROM lottery_draws WHERE draw_day = $1", {P(drawDay)});
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
}

// Callers must use the returned numbers, not the ones they passed in: if the day already has a
// draw, the insert does nothing and the stored numbers come back, so every process settles on the
// same draw.
std::string PgStore::SetDrawNumbers(std::int64_t drawDay, const std::string& numbers) {
    // A draw committed meanwhile by another process wins; this statement waits for it.
    Run("INSERT INTO lottery_draws (draw_day, numbers) VALUES ($1, $2) ON CONFLICT (draw_day) DO NOTHING", {P(drawDay), P(numbers)});
    return DrawNumbers(drawDay).value_or(numbers);
}

bool PgStore::LotteryClaimed(std::int64_t playerId, std::int64_t drawDay) {
    return Run("SELECT 1 FROM lottery_claims WHERE player_id = $1 AND draw_day = $2", {P(playerId), P(drawDay)}).Rows() > 0;
}

// The primary key allows one claim per player and draw, so a second one throws StoreError even
// when two requests both saw LotteryClaimed return false. Paying the gold in the same transaction
// ties it to this row.
void PgStore::SetLotteryClaimed(std::int64_t playerId, std::int64_t drawDay, std::int64_t gold, std::int64_t nowMs) {
    Run("INSERT INTO lottery_claims (player_id, draw_day, gold, time_ms) VALUES ($1, $2, $3, $4)",
        {P(playerId), P(drawDay), P(gold), P(nowMs)});
}

void PgStore::AddFeedback(std::int64_t playerId, const std::string& text, std::int64_t nowMs) {
    Run("INSERT INTO feedback (player_id, text, time_ms) VALUES ($1, $2, $3)", {P(playerId), P(text), P(nowMs)});
}

int PgStore::FeedbackCount(std::int64_t playerId) {
    return static_cast<int>(Run("SELECT COUNT(*) FROM feedback WHERE player_id = $1", {P(playerId)}).Int(0, 0));
}

// True when the report is new, false when the same device and event were already recorded. Two
// event types from one device make two rows.
bool PgStore::AddReport(const std::map<std::string, std::string>& f, std::int64_t nowMs) {
    // Missing fields become empty texts, not NULL. A PostgreSQL unique index treats NULLs as
    // different by default, so with NULL the same report could be stored again and again.
    auto get = [&](const char* k) { auto it = f.find(k); return it == f.end() ? std::string() : it->second; };
    // A missing or empty event type counts as 0. Any other value must start with a number that
    // fits 64 bits, or std::stoll below throws before anything is sent.
    const std::string event = get("eventType").empty() ? "0" : get("eventType");
    return Run("INSERT INTO install_reports (oaid, imei, android_id, event_type, real_channel, package_name, version, channel,"
               " app_client, project_id, time_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"
               " ON CONFLICT (oaid, imei, android_id, event_type) DO NOTHING",
               {P(get("oaid")), P(get("imei")), P(get("androidId")), P(static_cast<std::int64_t>(std::stoll(event))),
                P(get("realChannel")), P(get("packageName")), P(get("version")), P(get("channel")), P(get("appClient")),
                P(get("projectId")), P(nowMs)})
               .Affected() > 0;
}

int PgStore::ReportCount() { return static_cast<int>(Run("SELECT COUNT(*) FROM install_reports").Int(0, 0)); }

}  // namespace server
