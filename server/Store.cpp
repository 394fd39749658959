/*
 * Keeps players, their coins, claims, withdrawals, lottery entries and stored replies in one
 * SQLite file. Opening the store prepares the folder, the connection and the schema in that order;
 * afterwards the query methods fetch a cached statement from Prepare, bind their values and step
 * it, and a database failure surfaces as StoreError. The methods share one connection and one
 * statement cache, so the row id or change count read after a write is valid only until the next
 * write on that connection. Most methods open no transaction of their own: a caller that needs
 * several of them to succeed or fail together wraps them in a Transaction. Coins are the
 * exception, as MoveCoins pairs its two writes itself.
 */
#include "server/Store.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace server {
namespace {

// Runs at each open, so each statement has to be harmless when its object already exists. IF NOT
// EXISTS leaves an existing table as it stands: a column added here appears only in newly created
// files. Rules that must hold whatever the calling code does sit here as constraints: a balance
// cannot go negative, the two triggers abort a change or removal of a ledger row, and the
// composite primary keys allow one claim per player and item. wx_openid may be NULL for many
// players at once, because SQLite's UNIQUE treats NULLs as distinct.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  channel TEXT NOT NULL DEFAULT '',
  channel_id TEXT NOT NULL DEFAULT '',
  diamond INTEGER NOT NULL DEFAULT 0 CHECK (diamond >= 0),
  level INTEGER NOT NULL DEFAULT 0,
  hp INTEGER NOT NULL DEFAULT 0,
  hp_ms INTEGER NOT NULL DEFAULT 0,
  sign_day INTEGER NOT NULL DEFAULT 0,
  last_sign_ms INTEGER NOT NULL DEFAULT 0,
  red_energy INTEGER NOT NULL DEFAULT 1,
  ad_red_count INTEGER NOT NULL DEFAULT 0,
  red_pending INTEGER NOT NULL DEFAULT 0,
  wx_openid TEXT UNIQUE,
  red_num INTEGER NOT NULL DEFAULT 0,
  phone_shard INTEGER NOT NULL DEFAULT 0,
  roulette_count INTEGER NOT NULL DEFAULT 0,
  roulette_day INTEGER NOT NULL DEFAULT 0,
  roulette_ms INTEGER NOT NULL DEFAULT 0,
  activity_amount INTEGER NOT NULL DEFAULT 0,
  activity_ms INTEGER NOT NULL DEFAULT 0,
  activity_paid INTEGER NOT NULL DEFAULT 0,
  register_ms INTEGER NOT NULL DEFAULT 0,
  scratch_ms INTEGER NOT NULL DEFAULT 0,
  scratch_count INTEGER NOT NULL DEFAULT 0,
  scratch_type INTEGER NOT NULL DEFAULT 0,
  scratch_value INTEGER NOT NULL DEFAULT 0,
  last_level_ms INTEGER NOT NULL DEFAULT 0,
  double_level INTEGER NOT NULL DEFAULT -1,
  double_amount INTEGER NOT NULL DEFAULT 0,
  novice_stage INTEGER NOT NULL DEFAULT 0,
  figure_paid INTEGER NOT NULL DEFAULT 0,
  last_cash_id INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS ledger (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id INTEGER NOT NULL REFERENCES players(id),
  delta INTEGER NOT NULL,
  reason TEXT NOT NULL,
  balance_after INTEGER NOT NULL CHECK (balance_after >= 0),
  time_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS ledger_player ON ledger(player_id, id);
CREATE TRIGGER IF NOT EXISTS ledger_no_update BEFORE UPDATE ON ledger BEGIN SELECT RAISE(ABORT, 'ledger is append-only'); END;
CREATE TRIGGER IF NOT EXISTS ledger_no_delete BEFORE DELETE ON ledger BEGIN SELECT RAISE(ABORT, 'ledger is append-only'); END;
CREATE TABLE IF NOT EXISTS sessions (
  player_id INTEGER PRIMARY KEY REFERENCES players(id),
  token_digest TEXT NOT NULL UNIQUE,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS task_claims (
  player_id INTEGER NOT NULL, task_id INTEGER NOT NULL, doubled INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (player_id, task_id)
);
CREATE TABLE IF NOT EXISTS cash_task_claims (
  player_id INTEGER NOT NULL, cash_id INTEGER NOT NULL, time_ms INTEGER NOT NULL,
  PRIMARY KEY (player_id, cash_id)
);
CREATE TABLE IF NOT EXISTS withdrawals (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id INTEGER NOT NULL REFERENCES players(id),
  amount_fen INTEGER NOT NULL CHECK (amount_fen > 0),
  kind TEXT NOT NULL,
  row_id INTEGER NOT NULL DEFAULT 0,
  create_ms INTEGER NOT NULL,
  deal_ms INTEGER
);
CREATE INDEX IF NOT EXISTS withdrawals_player ON withdrawals(player_id, id);
CREATE TABLE IF NOT EXISTS lottery_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id INTEGER NOT NULL, draw_day INTEGER NOT NULL, numbers TEXT NOT NULL, time_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS lottery_groups_player ON lottery_groups(player_id, draw_day);
CREATE TABLE IF NOT EXISTS lottery_draws (draw_day INTEGER PRIMARY KEY, numbers TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS lottery_claims (
  player_id INTEGER NOT NULL, draw_day INTEGER NOT NULL, gold INTEGER NOT NULL, time_ms INTEGER NOT NULL,
  PRIMARY KEY (player_id, draw_day)
);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY AUTOINCREMENT, player_id INTEGER NOT NULL, text TEXT NOT NULL, time_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS request_keys (
  player_id INTEGER NOT NULL, request_key TEXT NOT NULL, form_digest TEXT NOT NULL, envelope TEXT NOT NULL,
  time_ms INTEGER NOT NULL,
  PRIMARY KEY (player_id, request_key)
);
CREATE INDEX IF NOT EXISTS request_keys_time ON request_keys(time_ms);
CREATE TABLE IF NOT EXISTS install_reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  oaid TEXT, imei TEXT, android_id TEXT, event_type INTEGER, real_channel TEXT, package_name TEXT,
  version TEXT, channel TEXT, app_client TEXT, project_id TEXT, time_ms INTEGER NOT NULL
);
)SQL";

// The order is a contract with ReadPlayer, which reads by position and not by name. Insert, move
// or drop a column in both places together, or the later fields silently take their neighbours'
// values.
constexpr const char* kPlayerColumns =
    "id, code, channel, channel_id, diamond, level, hp, hp_ms, sign_day, last_sign_ms, red_energy, ad_red_count,"
    " red_pending, wx_openid, red_num, phone_shard, roulette_count, roulette_day, roulette_ms, activity_amount,"
    " activity_ms, activity_paid, register_ms, scratch_ms, scratch_count, scratch_type, scratch_value,"
    " last_level_ms, double_level, double_amount, novice_stage, figure_paid, last_cash_id";

}  // namespace

// Anything other than a row or a normal end becomes an exception, including a broken constraint or
// a lock still held when the busy time-out ends. The message has to be fetched through the
// statement's own connection, since that is where SQLite keeps the last error text.
bool Stmt::Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("database step failed: ") + sqlite3_errmsg(sqlite3_db_handle(s_)));
}

// Either leaves a usable store or throws StoreError with nothing left open. The folder checks come
// before SQLite is involved, so that a wrong path is reported as a folder problem and not as a
// vague open failure.
Store::Store(const std::string& dataDir) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) throw StoreError("cannot create data folder " + dataDir + ": " + ec.message());
    path_ = (std::filesystem::path(dataDir) / "tunequiz.db").string();
    // Probe writability with a plain file first, so the error names the folder.
    const auto probe = std::filesystem::path(dataDir) / ".write-test";
    // Opening for writing tests the real permissions, including a read-only mount, which mode bits
    // alone would not show. The error code of the removal is ignored, as a leftover empty probe
    // does no harm and is reused next time.
    if (FILE* f = std::fopen(probe.c_str(), "w")) {
        std::fclose(f);
        std::filesystem::remove(probe, ec);
    } else {
        throw StoreError("data folder " + dataDir + " is not writable");
    }
    // The data file is the players' data: only the server's user may read it (SQLite gives its
    // journal files the same mode).
    if (!std::filesystem::exists(path_)) {
        // SQLite accepts an empty file as a new database, so creating it here fixes its mode
        // before any data is written. O_EXCL makes the call fail if the file has appeared since
        // the check; a failure is not reported here, because the open below gives the final
        // answer.
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle must still
        // be closed. The message is copied first because it belongs to the handle; a null handle
        // means that not even that could be allocated.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path_ + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        Exec("PRAGMA journal_mode=WAL");
        // With a WAL journal, NORMAL syncs at checkpoints and not at each commit. A power cut can
        // lose the latest commits but does not corrupt the file.
        Exec("PRAGMA synchronous=NORMAL");
        // SQLite keeps this setting per connection and not in the file, so without this line the
        // REFERENCES clauses of the schema would not be enforced.
        Exec("PRAGMA foreign_keys=ON");
        Exec(kSchema);
        // One install report per device and event (older data files may hold repeats).
        Exec("DELETE FROM install_reports WHERE id NOT IN (SELECT MIN(id) FROM install_reports"
             " GROUP BY oaid, imei, android_id, event_type)");
        // Has to follow the DELETE above, because creating a unique index fails while repeats
        // exist. AddReport names these same four columns in its conflict clause, and SQLite
        // rejects that clause unless a unique index matches it.
        Exec("CREATE UNIQUE INDEX IF NOT EXISTS install_reports_device ON install_reports(oaid, imei, android_id, event_type)");
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the connection is
        // released by hand here.
        Close();
        throw;
    }
}

Store::~Store() { Close(); }

// May be called more than once: the cache is emptied and the handle nulled, so a later call, such
// as the destructor's, finds nothing to do. No Stmt may still be in use, because its statement is
// finalized here.
void Store::Close() {
    // Statements go first, since sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    cache_.clear();
    if (db_) {
        // Copies the journal into the data file and cuts the journal to zero length. The result is
        // ignored: if it fails, the committed data is still in the journal and is picked up at the
        // next open.
        sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

// For fixed SQL without parameters or result rows. The text may hold several statements, as
// kSchema does; they run in order and stop at the first failure. SQLite allocates the error text,
// so it is copied before being freed.
void Store::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw StoreError("database error: " + msg);
    }
}

// Compiles each SQL text once and reuses it afterwards, with the text itself as the key. Keep
// values out of the text and bind them instead; otherwise each value would add a cache entry that
// stays until Close.
Stmt Store::Prepare(const char* sql) {
    if (!db_) throw StoreError("store is closed");
    auto it = cache_.find(sql);
    // The cached statement is handed out again, not a copy. Two live Stmt objects for the same
    // text would therefore disturb each other's bindings and position; different texts can be in
    // use side by side, as in MoveCoins.
    if (it != cache_.end()) return Stmt(it->second);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
        throw StoreError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db_));
    cache_.emplace(sql, s);
    return Stmt(s);
}

// IMMEDIATE takes the write lock at once. A plain BEGIN would take it at the first write, where a
// transaction that has already read can fail because another writer got in between. Transactions
// do not nest: SQLite refuses a BEGIN inside another one.
Store::Transaction::Transaction(Store& s) : s_(s) { s_.Exec("BEGIN IMMEDIATE"); }
Store::Transaction::~Transaction() {
    // Leaving the scope without a successful Commit, by return or by exception, undoes the work.
    // The handle is checked in case the store was closed meanwhile, and the result is ignored
    // because a destructor should not throw.
    if (!done_ && s_.db_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}
// The flag is set only after COMMIT succeeded. If it throws, for example on a busy database, the
// destructor still rolls back.
void Store::Transaction::Commit() {
    s_.Exec("COMMIT");
    done_ = true;
}

// Expects the statement to stand on a row selected with kPlayerColumns. The running index must
// advance once per column, 0 for id up to 32 for last_cash_id.
Player Store::ReadPlayer(Stmt& s) {
    Player p;
    int c = 0;
    p.id = s.Int(c++);
    p.code = s.Text(c++);
    p.channel = s.Text(c++);
    p.channelId = s.Text(c++);
    p.diamond = s.Int(c++);
    p.level = s.Int(c++);
    p.hp = s.Int(c++);
    p.hpMs = s.Int(c++);
    p.signDay = s.Int(c++);
    p.lastSignMs = s.Int(c++);
    p.redEnergy = s.Int(c++);
    p.adRedCount = s.Int(c++);
    p.redPending = s.Int(c++);
    // Keeps NULL apart from text, so that a player without an openid is written back as NULL by
    // SavePlayer and does not collide in the UNIQUE column.
    p.wxOpenid = s.OptText(c++);
    p.redNum = s.Int(c++);
    p.phoneShard = s.Int(c++);
    p.rouletteCount = s.Int(c++);
    p.rouletteDay = s.Int(c++);
    p.rouletteMs = s.Int(c++);
    p.activityAmount = s.Int(c++);
    p.activityMs = s.Int(c++);
    p.activityPaid = s.Int(c++);
    p.registerMs = s.Int(c++);
    p.scratchMs = s.Int(c++);
    p.scratchCount = s.Int(c++);
    p.scratchType = s.Int(c++);
    p.scratchValue = s.Int(c++);
    p.lastLevelMs = s.Int(c++);
    p.doubleLevel = s.Int(c++);
    p.doubleAmount = s.Int(c++);
    p.noviceStage = s.Int(c++);
    p.figurePaid = s.Int(c++);
    p.lastCashId = s.Int(c++);
    return p;
}

std::optional<Player> Store::FindPlayerByCode(const std::string& code) {
    static const std::string sql = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE code = ?1";
    auto s = Prepare(sql.c_str());
    s.Bind(1, code);
    if (!s.Step()) return std::nullopt;
    return ReadPlayer(s);
}

std::optional<Player> Store::FindPlayer(std::int64_t id) {
    static const std::string sql = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = ?1";
    auto s = Prepare(sql.c_str());
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadPlayer(s);
}

std::optional<std::int64_t> Store::FindPlayerByOpenid(const std::string& openid) {
    auto s = Prepare("SELECT id FROM players WHERE wx_openid = ?1");
    s.Bind(1, openid);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
}

// The three times hp_ms, register_ms and last_level_ms all start at nowMs through the repeated ?5.
// A code already in use breaks the UNIQUE rule and throws, so a caller picking codes has to be
// ready for that.
Player Store::CreatePlayer(const std::string& code, const std::string& channel, const std::string& channelId,
                           std::int64_t hp, std::int64_t nowMs) {
    {
        auto s = Prepare(
            "INSERT INTO players (code, channel, channel_id, hp, hp_ms, register_ms, last_level_ms)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?5)");
        s.Bind(1, code).Bind(2, channel).Bind(3, channelId).Bind(4, hp).Bind(5, nowMs);
        s.Run();
    }
    // Reads the row back so that the returned player carries the defaults set by the schema, such
    // as red_energy 1 and double_level -1. The dereference relies on the row having just been
    // inserted on this connection.
    return *FindPlayer(sqlite3_last_insert_rowid(db_));
}

// Overwrites the row with the whole struct, so a stale copy undoes newer changes: load, change and
// save within one transaction. Besides the balance, code and register_ms are left out too and stay
// as created. An id that matches no row changes nothing and raises no error.
void Store::SavePlayer(const Player& p) {
    auto s = Prepare(
        "UPDATE players SET channel=?2, channel_id=?3, level=?4, hp=?5, hp_ms=?6, sign_day=?7, last_sign_ms=?8,"
        " red_energy=?9, ad_red_count=?10, red_pending=?11, wx_openid=?12, red_num=?13, phone_shard=?14,"
        " roulette_count=?15, roulette_day=?16, roulette_ms=?17, activity_amount=?18, activity_ms=?19,"
        " activity_paid=?20, scratch_ms=?21, scratch_count=?22, scratch_type=?23, scratch_value=?24,"
        " last_level_ms=?25, double_level=?26, double_amount=?27, novice_stage=?28, figure_paid=?29,"
        " last_cash_id=?30 WHERE id=?1");
    s.Bind(1, p.id).Bind(2, p.channel).Bind(3, p.channelId).Bind(4, p.level).Bind(5, p.hp).Bind(6, p.hpMs);
    s.Bind(7, p.signDay).Bind(8, p.lastSignMs).Bind(9, p.redEnergy).Bind(10, p.adRedCount).Bind(11, p.redPending);
    s.Bind(12, p.wxOpenid).Bind(13, p.redNum).Bind(14, p.phoneShard).Bind(15, p.rouletteCount);
    s.Bind(16, p.rouletteDay).Bind(17, p.rouletteMs).Bind(18, p.activityAmount).Bind(19, p.activityMs);
    s.Bind(20, p.activityPaid).Bind(21, p.scratchMs).Bind(22, p.scratchCount).Bind(23, p.scratchType);
    s.Bind(24, p.scratchValue).Bind(25, p.lastLevelMs).Bind(26, p.doubleLevel).Bind(27, p.doubleAmount);
    s.Bind(28, p.noviceStage).Bind(29, p.figurePaid).Bind(30, p.lastCashId);
    s.Run();
}

// Changes the balance and appends the matching ledger row as one unit. False means an unknown
// player or too few coins, with nothing written; a database failure throws. A delta of 0 passes
// and still adds a ledger row.
bool Store::MoveCoins(Player& p, std::int64_t delta, const std::string& reason, std::int64_t nowMs) {
    // The balance comes from the database and not from p.diamond, so an outdated copy in the
    // caller's hands cannot decide whether the coins suffice.
    auto cur = Prepare("SELECT diamond FROM players WHERE id = ?1");
    cur.Bind(1, p.id);
    if (!cur.Step()) return false;
    const std::int64_t balance = cur.Int(0);
    // With a balance of 100, a delta of -150 gives -50 and is refused, while -100 leaves exactly 0
    // and is allowed.
    if (delta < 0 && balance + delta < 0) return false;
    const std::int64_t after = balance + delta;
    // A savepoint works both inside a caller's transaction and without one, where BEGIN would fail
    // in the first case. Inside a transaction, a failure here undoes only these two writes and
    // leaves the caller to decide about the rest.
    Exec("SAVEPOINT coins");
    try {
        auto up = Prepare("UPDATE players SET diamond = ?2 WHERE id = ?1");
        up.Bind(1, p.id).Bind(2, after);
        up.Run();
        auto row = Prepare("INSERT INTO ledger (player_id, delta, reason, balance_after, time_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
        row.Bind(1, p.id).Bind(2, delta).Bind(3, reason).Bind(4, after).Bind(5, nowMs);
        row.Run();
        Exec("RELEASE coins");
    } catch (...) {
        // ROLLBACK TO undoes the writes but leaves the savepoint open, so RELEASE must follow to
        // remove it. The error-free call form is used so that the original exception is the one
        // that travels on.
        sqlite3_exec(db_, "ROLLBACK TO coins; RELEASE coins", nullptr, nullptr, nullptr);
        throw;
    }
    // Set only once both writes stand, so p keeps its old balance when anything above throws.
    p.diamond = after;
    return true;
}

// Newest entries first. The test on ?2 lets one statement serve both cases: 0 makes the condition
// true for each row, 1 leaves only rows with a delta above zero.
std::vector<LedgerRow> Store::Ledger(std::int64_t playerId, int limit, bool positiveOnly) {
    auto s = Prepare(
        "SELECT delta, reason, balance_after, time_ms FROM ledger WHERE player_id = ?1 AND (?2 = 0 OR delta > 0)"
        " ORDER BY id DESC LIMIT ?3");
    s.Bind(1, playerId).Bind(2, positiveOnly ? 1 : 0).Bind(3, limit);
    std::vector<LedgerRow> rows;
    while (s.Step()) rows.push_back({s.Int(0), s.Text(1), s.Int(2), s.Int(3)});
    return rows;
}

// A player's balance starts at 0 and MoveCoins writes each change to both tables, so this sum can
// be checked against the diamond column. COALESCE turns the NULL that SUM gives for no rows into
// 0.
std::int64_t Store::LedgerSum(std::int64_t playerId) {
    auto s = Prepare("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ?1");
    s.Bind(1, playerId);
    s.Step();
    return s.Int(0);
}

// Holds one session per player: a new login overwrites the digest, and the token issued before
// stops matching. The conflict clause covers player_id only, so a digest already held by another
// player throws.
void Store::SetSession(std::int64_t playerId, const std::string& tokenDigest, std::int64_t nowMs) {
    auto s = Prepare(
        "INSERT INTO sessions (player_id, token_digest, created_ms) VALUES (?1, ?2, ?3)"
        " ON CONFLICT(player_id) DO UPDATE SET token_digest = excluded.token_digest, created_ms = excluded.created_ms");
    s.Bind(1, playerId).Bind(2, tokenDigest).Bind(3, nowMs);
    s.Run();
}

// The limit is inclusive: a session created exactly at notBeforeMs still counts. An older row is
// not removed, it just no longer matches.
std::optional<std::int64_t> Store::SessionPlayer(const std::string& tokenDigest, std::int64_t notBeforeMs) {
    auto s = Prepare("SELECT player_id FROM sessions WHERE token_digest = ?1 AND created_ms >= ?2");
    s.Bind(1, tokenDigest).Bind(2, notBeforeMs);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
}

std::vector<std::int64_t> Store::TaskIds(std::int64_t playerId) {
    auto s = Prepare("SELECT task_id FROM task_claims WHERE player_id = ?1 ORDER BY task_id");
    s.Bind(1, playerId);
    std::vector<std::int64_t> ids;
    while (s.Step()) ids.push_back(s.Int(0));
    return ids;
}

// Three answers: none when the task is unclaimed, false when claimed once, true when claimed with
// the doubled reward flag set.
std::optional<bool> Store::TaskClaim(std::int64_t playerId, std::int64_t taskId) {
    auto s = Prepare("SELECT doubled FROM task_claims WHERE player_id = ?1 AND task_id = ?2");
    s.Bind(1, playerId).Bind(2, taskId);
    if (!s.Step()) return std::nullopt;
    return s.Int(0) != 0;
}

// Works as insert or update, so the same call records a first claim and later raises its doubled
// flag. It can also clear the flag; callers that must not do so have to check TaskClaim first.
void Store::SetTaskClaim(std::int64_t playerId, std::int64_t taskId, bool doubled) {
    auto s = Prepare(
        "INSERT INTO task_claims (player_id, task_id, doubled) VALUES (?1, ?2, ?3)"
        " ON CONFLICT(player_id, task_id) DO UPDATE SET doubled = excluded.doubled");
    s.Bind(1, playerId).Bind(2, taskId).Bind(3, doubled ? 1 : 0);
    s.Run();
}

std::vector<std::int64_t> Store::CashTaskIds(std::int64_t playerId) {
    auto s = Prepare("SELECT cash_id FROM cash_task_claims WHERE player_id = ?1 ORDER BY cash_id");
    s.Bind(1, playerId);
    std::vector<std::int64_t> ids;
    while (s.Step()) ids.push_back(s.Int(0));
    return ids;
}

// A plain insert on purpose of the key: a second claim of the same cash_id by the same player
// throws instead of passing unnoticed.
void Store::AddCashTask(std::int64_t playerId, std::int64_t cashId, std::int64_t nowMs) {
    auto s = Prepare("INSERT INTO cash_task_claims (player_id, cash_id, time_ms) VALUES (?1, ?2, ?3)");
    s.Bind(1, playerId).Bind(2, cashId).Bind(3, nowMs);
    s.Run();
}

// Returns the new row's id. The schema rejects an amount of zero or less and, with foreign keys
// on, an unknown player; both throw.
std::int64_t Store::AddWithdrawal(std::int64_t playerId, std::int64_t amountFen, const std::string& kind,
                                  std::int64_t rowId, std::int64_t createMs, std::optional<std::int64_t> dealMs) {
    auto s = Prepare(
        "INSERT INTO withdrawals (player_id, amount_fen, kind, row_id, create_ms, deal_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    s.Bind(1, playerId).Bind(2, amountFen).Bind(3, kind).Bind(4, rowId).Bind(5, createMs);
    // NULL in deal_ms is what marks a withdrawal as pending. A 0 would count as paid, since
    // PayPendingWithdrawals and RecentPaidWithdrawals test for NULL.
    if (dealMs) s.Bind(6, *dealMs); else s.BindNull(6);
    s.Run();
    return sqlite3_last_insert_rowid(db_);
}

// Gives all of the player's pending rows the same time and returns how many there were. Paid rows
// keep their time, so a repeated call returns 0.
int Store::PayPendingWithdrawals(std::int64_t playerId, std::int64_t nowMs) {
    auto s = Prepare("UPDATE withdrawals SET deal_ms = ?2 WHERE player_id = ?1 AND deal_ms IS NULL");
    s.Bind(1, playerId).Bind(2, nowMs);
    s.Run();
    return sqlite3_changes(db_);
}

namespace {
// Shared by the two queries below, which must select the same seven columns in this order. dealMs
// stays unset for a pending row.
WithdrawalRow ReadWithdrawal(Stmt& s) {
    WithdrawalRow w;
    w.id = s.Int(0);
    w.playerId = s.Int(1);
    w.amountFen = s.Int(2);
    w.kind = s.Text(3);
    w.createMs = s.Int(4);
    if (!s.IsNull(5)) w.dealMs = s.Int(5);
    w.code = s.Text(6);
    return w;
}
}  // namespace

std::vector<WithdrawalRow> Store::Withdrawals(std::int64_t playerId, int limit) {
    auto s = Prepare(
        "SELECT w.id, w.player_id, w.amount_fen, w.kind, w.create_ms, w.deal_ms, p.code FROM withdrawals w"
        " JOIN players p ON p.id = w.player_id WHERE w.player_id = ?1 ORDER BY w.id DESC LIMIT ?2");
    s.Bind(1, playerId).Bind(2, limit);
    std::vector<WithdrawalRow> rows;
    while (s.Step()) rows.push_back(ReadWithdrawal(s));
    return rows;
}

// Covers all players. The second sort key gives a fixed order to rows with equal times, which
// PayPendingWithdrawals produces when it settles several at once.
std::vector<WithdrawalRow> Store::RecentPaidWithdrawals(int limit) {
    auto s = Prepare(
        "SELECT w.id, w.player_id, w.amount_fen, w.kind, w.create_ms, w.deal_ms, p.code FROM withdrawals w"
        " JOIN players p ON p.id = w.player_id WHERE w.deal_ms IS NOT NULL ORDER BY w.deal_ms DESC, w.id DESC LIMIT ?1");
    s.Bind(1, limit);
    std::vector<WithdrawalRow> rows;
    while (s.Step()) rows.push_back(ReadWithdrawal(s));
    return rows;
}

// Counts pending and paid rows alike, so a request not yet paid already counts towards a limit.
// COUNT yields one row even when nothing matches, hence the unchecked Step.
int Store::CountWithdrawals(std::int64_t playerId, const std::string& kind, std::int64_t rowId) {
    auto s = Prepare("SELECT COUNT(*) FROM withdrawals WHERE player_id = ?1 AND kind = ?2 AND row_id = ?3");
    s.Bind(1, playerId).Bind(2, kind).Bind(3, rowId);
    s.Step();
    return static_cast<int>(s.Int(0));
}

std::vector<std::string> Store::LotteryGroups(std::int64_t playerId, std::int64_t drawDay) {
    auto s = Prepare("SELECT numbers FROM lottery_groups WHERE player_id = ?1 AND draw_day = ?2 ORDER BY id");
    s.Bind(1, playerId).Bind(2, drawDay);
    std::vector<std::string> groups;
    while (s.Step()) groups.push_back(s.Text(0));
    return groups;
}

std::optional<std::int64_t> Store::LatestLotteryDay(std::int64_t playerId) {
    auto s = Prepare("SELECT MAX(draw_day) FROM lottery_groups WHERE player_id = ?1");
    s.Bind(1, playerId);
    // MAX over no rows still returns one row, holding NULL. Without the second test a player with
    // no groups would appear to have day 0.
    if (!s.Step() || s.IsNull(0)) return std::nullopt;
    return s.Int(0);
}

// No uniqueness applies here: the same numbers on the same day make a second group. LotteryGroups
// returns them in the order they were added.
void Store::AddLotteryGroup(std::int64_t playerId, std::int64_t drawDay, const std::string& numbers, std::int64_t nowMs) {
    auto s = Prepare("INSERT INTO lottery_groups (player_id, draw_day, numbers, time_ms) VALUES (?1, ?2, ?3, ?4)");
    s.Bind(1, playerId).Bind(2, drawDay).Bind(3, numbers).Bind(4, nowMs);
    s.Run();
}

std::optional<std::string> Store::DrawNumbers(std::int64_t drawDay) {
    auto s = Prepare("SELECT numbers FROM lottery_draws WHERE draw_day = ?1");
    s.Bind(1, drawDay);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
}

// draw_day is the primary key, so a second draw for the same day throws and the first numbers
// stand.
void Store::SetDrawNumbers(std::int64_t drawDay, const std::string& numbers) {
    auto s = Prepare("INSERT INTO lottery_draws (draw_day, numbers) VALUES (?1, ?2)");
    s.Bind(1, drawDay).Bind(2, numbers);
    s.Run();
}

bool Store::LotteryClaimed(std::int64_t playerId, std::int64_t drawDay) {
    auto s = Prepare("SELECT 1 FROM lottery_claims WHERE player_id = ?1 AND draw_day = ?2");
    s.Bind(1, playerId).Bind(2, drawDay);
    return s.Step();
}

// The primary key on player and day makes a second claim throw. Recording the claim does not pay
// the gold; that takes a separate MoveCoins, so both belong in one transaction.
void Store::SetLotteryClaimed(std::int64_t playerId, std::int64_t drawDay, std::int64_t gold, std::int64_t nowMs) {
    auto s = Prepare("INSERT INTO lottery_claims (player_id, draw_day, gold, time_ms) VALUES (?1, ?2, ?3, ?4)");
    s.Bind(1, playerId).Bind(2, drawDay).Bind(3, gold).Bind(4, nowMs);
    s.Run();
}

void Store::AddFeedback(std::int64_t playerId, const std::string& text, std::int64_t nowMs) {
    auto s = Prepare("INSERT INTO feedback (player_id, text, time_ms) VALUES (?1, ?2, ?3)");
    s.Bind(1, playerId).Bind(2, text).Bind(3, nowMs);
    s.Run();
}

int Store::FeedbackCount(std::int64_t playerId) {
    auto s = Prepare("SELECT COUNT(*) FROM feedback WHERE player_id = ?1");
    s.Bind(1, playerId);
    s.Step();
    return static_cast<int>(s.Int(0));
}

// Missing fields are stored as empty text and not as NULL. That matters for the repeat check,
// because a unique index would treat two NULLs as different and let the same report in twice.
bool Store::AddReport(const std::map<std::string, std::string>& f, std::int64_t nowMs) {
    auto get = [&](const char* k) { auto it = f.find(k); return it == f.end() ? std::string() : it->second; };
    auto s = Prepare(
        "INSERT INTO install_reports (oaid, imei, android_id, event_type, real_channel, package_name, version, channel,"
        " app_client, project_id, time_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
        " ON CONFLICT (oaid, imei, android_id, event_type) DO NOTHING");
    s.Bind(1, get("oaid")).Bind(2, get("imei")).Bind(3, get("androidId"));
    // An absent or empty event type is stored as 0. Other text must start with a number, as
    // std::stoll throws its own exception, not StoreError, when it cannot convert.
    s.Bind(4, static_cast<std::int64_t>(std::stoll(get("eventType").empty() ? "0" : get("eventType"))));
    s.Bind(5, get("realChannel")).Bind(6, get("packageName")).Bind(7, get("version")).Bind(8, get("channel"));
    s.Bind(9, get("appClient")).Bind(10, get("projectId")).Bind(11, nowMs);
    s.Run();
    // A report that hit the conflict clause changes no row, so the count tells a new report from a
    // repeat.
    return sqlite3_changes(db_) > 0;
}

int Store::ReportCount() {
    auto s = Prepare("SELECT COUNT(*) FROM install_reports");
    s.Step();
    return static_cast<int>(s.Int(0));
}

// Looks the key up per player, so two players may use the same key without meeting. The form
// digest comes back with the envelope, which lets the caller tell a true resend from a key reused
// for a different form.
std::optional<StoredReply> Store::FindRequestKey(std::int64_t playerId, const std::string& key) {
    auto s = Prepare("SELECT form_digest, envelope, time_ms FROM request_keys WHERE player_id = ?1 AND request_key = ?2");
    s.Bind(1, playerId).Bind(2, key);
    if (!s.Step()) return std::nullopt;
    return StoredReply{s.Text(0), s.Text(1), s.Int(2)};
}

// A key already saved for this player throws and the first reply is kept, so look it up with
// FindRequestKey first.
void Store::SaveRequestKey(std::int64_t playerId, const std::string& key, const std::string& formDigest,
                           const std::string& envelope, std::int64_t nowMs) {
    auto s = Prepare(
        "INSERT INTO request_keys (player_id, request_key, form_digest, envelope, time_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, playerId).Bind(2, key).Bind(3, formDigest).Bind(4, envelope).Bind(5, nowMs);
    s.Run();
}

// The comparison is strict: with a limit of 1000, a row at 999 goes and one at 1000 stays. The
// index on time_ms spares a scan of the whole table.
int Store::PurgeRequestKeys(std::int64_t olderThanMs) {
    auto s = Prepare("DELETE FROM request_keys WHERE time_ms < ?1");
    s.Bind(1, olderThanMs);
    s.Run();
    return sqlite3_changes(db_);
}

int Store::RequestKeyCount() {
    auto s = Prepare("SELECT COUNT(*) FROM request_keys");
    s.Step();
    return static_cast<int>(s.Int(0));
}

}  // namespace server
