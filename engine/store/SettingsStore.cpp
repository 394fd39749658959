/*
 * Keeps integers and texts in one SQLite table and provides the store that the whole program
 * shares. Opening prepares the statements once; later calls take the mutex, bind what they need,
 * step the statement and reset it on the way out. The constructor tries the file, then a new file
 * after moving the old one aside, then memory. If even memory fails there are no statements, so
 * reads give their default and writes do nothing. The shared instance at the end has a mutex of
 * its own.
 */
#include "engine/store/SettingsStore.h"

#include "engine/base/DataDir.h"
#include "engine/base/Log.h"

#include <sqlite3.h>

#include <filesystem>

namespace engine {

namespace fs = std::filesystem;

namespace {
// Owns one prepared statement. SQLite accepts a null here, so a set whose preparation stopped
// halfway can still be destroyed.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Resets a statement when the call that used it ends.
struct Use {
    sqlite3_stmt* s;
    explicit Use(sqlite3_stmt* st) : s(st) {}
    // Runs after the return value has been built, so GetString has copied its text before the
    // reset makes the column pointer invalid.
    ~Use() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// The key is parameter 1 wherever a statement takes one. A string_view need not end in a null,
// hence the explicit length; SQLITE_TRANSIENT makes SQLite keep its own copy.
void BindKey(sqlite3_stmt* s, std::string_view key) {
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}
}  // namespace

struct SettingsStore::Statements {
    Stmt get, set, has, del, clear;
};

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {
    if (Open(path_)) return;
    MoveAside();
    if (Open(path_)) return;
    log::Error("settings store {} cannot be created; settings last only for this run", path_);
    if (!Open(":memory:")) log::Error("settings store: even a memory store failed");
    onDisk_ = false;
}

SettingsStore::~SettingsStore() { Close(); }

bool SettingsStore::Open(const std::string& file) {
    // Drops what an earlier attempt left behind, so the constructor can call Open repeatedly on
    // one object.
    Close();
    const bool memory = file == ":memory:";
    if (!memory) {
        std::error_code ec;
        const fs::path parent = fs::path(file).parent_path();
        // The error is not looked at: without the folder, opening the file fails just below.
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed.
        Close();
        return false;
    }
    // A statement that meets another connection's lock retries for up to 2000 ms before it fails
    // as busy.
    sqlite3_busy_timeout(db_, 2000);
    auto exec = [&](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    bool ok = true;
    if (!memory) {
        // Reading the header first: a file that is not a database fails here. In WAL mode a
        // NORMAL sync never corrupts the file and keeps every commit through a crash of the
        // program; only a crash of the whole system may take back the last commits. FULL would
        // wait for the disk in every write, on the frame's thread (10 to 40 ms a write here).
        ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL");
    }
    // The value column has no declared type, so SQLite keeps an integer or a text as it was bound
    // and typeof can tell them apart later.
    ok = ok && exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
    if (ok && !memory) {
        sqlite3_stmt* check = nullptr;
        // A sound file gives the single row "ok"; a damaged one gives a description or an error,
        // which fails the open and leads the constructor to MoveAside.
        ok = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
             sqlite3_step(check) == SQLITE_ROW &&
             std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
    }
    if (ok) {
        st_ = std::make_unique<Statements>();
        auto prep = [&](Stmt& s, const char* sql) { return sqlite3_prepare_v2(db_, sql, -1, &s.s, nullptr) == SQLITE_OK; };
        // The type travels along as column 1, so a read can refuse a value of the other kind. The
        // chain stops at the first failure, and Close then frees what was prepared.
        ok = prep(st_->get, "SELECT value, typeof(value) FROM settings WHERE key = ?1") &&
             prep(st_->set, "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value") &&
             prep(st_->has, "SELECT 1 FROM settings WHERE key = ?1") &&
             prep(st_->del, "DELETE FROM settings WHERE key = ?1") && prep(st_->clear, "DELETE FROM settings");
    }
    if (!ok) {
        Close();
        return false;
    }
    onDisk_ = !memory;
    return true;
}

// Statements go before the connection they belong to. Both members end up null, so closing twice
// is harmless.
void SettingsStore::Close() {
    st_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SettingsStore::MoveAside() {
    std::error_code ec;
    if (!fs::exists(path_, ec)) return;
    std::string target;
    // Takes the first free number, so earlier copies are kept: with .broken-1 and .broken-2
    // present, the file becomes .broken-3.
    for (int n = 1;; ++n) {
        target = path_ + ".broken-" + std::to_string(n);
        if (!fs::exists(target, ec)) break;
    }
    fs::rename(path_, target, ec);
    if (ec) {
        log::Warning("settings store {} is unusable and cannot be moved aside ({}); it is removed", path_, ec.message());
        fs::remove(path_, ec);
    } else {
        log::Warning("settings store {} is unusable; moved aside to {} and starting empty", path_, target);
    }
    // SQLite finds these side files by the database's name; an old log left here could be taken
    // for the new file's.
    for (const char* extra : {"-wal", "-shm"}) fs::remove(path_ + extra, ec);
}

int32_t SettingsStore::GetInt(std::string_view key, int32_t defaultValue) const {
    std::lock_guard lock(mutex_);
    if (!st_) return defaultValue;
    Use use(st_->get.s);
    BindKey(use.s, key);
    if (sqlite3_step(use.s) != SQLITE_ROW) return defaultValue;
    // Nothing is converted: a stored text "3" has the type "text", so the default comes back.
    if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(use.s, 1))) != "integer") return defaultValue;
    return static_cast<int32_t>(sqlite3_column_int64(use.s, 0));
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(mutex_);
    if (!st_) return std::string(defaultValue);
    Use use(st_->get.s);
    BindKey(use.s, key);
    if (sqlite3_step(use.s) != SQLITE_ROW) return std::string(defaultValue);
    if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(use.s, 1))) != "text")
        return std::string(defaultValue);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(use.s, 0));
    // The size is asked for after the text, so it counts the bytes of the UTF-8 form just fetched.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(use.s, 0)));
}

// Replaces whatever the key held, of either kind: after SetInt over a text, GetString gives its
// default.
void SettingsStore::SetInt(std::string_view key, int32_t value) {
    std::lock_guard lock(mutex_);
    if (!st_) return;
    Use use(st_->set.s);
    BindKey(use.s, key);
    sqlite3_bind_int64(use.s, 2, value);
    if (sqlite3_step(use.s) != SQLITE_DONE) log::Error("settings: writing {} failed: {}", key, sqlite3_errmsg(db_));
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    if (!st_) return;
    Use use(st_->set.s);
    BindKey(use.s, key);
    sqlite3_bind_text(use.s, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(use.s) != SQLITE_DONE) log::Error("settings: writing {} failed: {}", key, sqlite3_errmsg(db_));
}

// True for either kind of value, so GetInt may still return its default for a key that exists.
bool SettingsStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (!st_) return false;
    Use use(st_->has.s);
    BindKey(use.s, key);
    return sqlite3_step(use.s) == SQLITE_ROW;
}

void SettingsStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!st_) return;
    Use use(st_->del.s);
    BindKey(use.s, key);
    // Deleting a key that is not there also ends in SQLITE_DONE and logs nothing.
    if (sqlite3_step(use.s) != SQLITE_DONE) log::Error("settings: deleting {} failed: {}", key, sqlite3_errmsg(db_));
}

void SettingsStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    if (!st_) return;
    Use use(st_->clear.s);
    if (sqlite3_step(use.s) != SQLITE_DONE) log::Error("settings: clearing failed: {}", sqlite3_errmsg(db_));
}

namespace {
std::mutex g_mutex;
std::string g_path;
std::unique_ptr<SettingsStore> g_store;
}  // namespace

std::string SettingsPath() {
    std::lock_guard lock(g_mutex);
    return g_path.empty() ? DataPath("settings.db") : g_path;
}

// Destroys the open store, so references obtained from Settings() earlier must not be used
// afterwards. The same holds for CloseSettings.
void SetSettingsPath(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_store.reset();
    g_path = path;
}

SettingsStore& Settings() {
    // Fetched before locking: SettingsPath takes the same mutex, which is not recursive, so
    // calling it under the lock would deadlock.
    std::string path = SettingsPath();
    std::lock_guard lock(g_mutex);
    if (!g_store) g_store = std::make_unique<SettingsStore>(path);
    return *g_store;
}

void CloseSettings() {
    std::lock_guard lock(g_mutex);
    g_store.reset();
}

}  // namespace engine
