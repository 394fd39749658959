#pragma once
// Connections to PostgreSQL for the shared store: a pool of at most `size` libpq connections,
// each with its statements prepared once, a time-out on every query, and a fresh connection in
// place of one that broke (the database restarted, the network dropped it).
#include "server/Store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

// The result of one query; rows and columns by number, text values.
class PgResult {
public:
    explicit PgResult(PGresult* r) : r_(r, &PQclear) {}
    int Rows() const { return PQntuples(r_.get()); }
    int Columns() const { return PQnfields(r_.get()); }
    bool IsNull(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
    std::string Text(int row, int col) const { return PQgetvalue(r_.get(), row, col); }
    std::optional<std::string> OptText(int row, int col) const {
        return IsNull(row, col) ? std::nullopt : std::optional<std::string>(Text(row, col));
    }
    std::int64_t Int(int row, int col) const { return IsNull(row, col) ? 0 : std::stoll(PQgetvalue(r_.get(), row, col)); }
    int Affected() const { const char* n = PQcmdTuples(r_.get()); return *n ? std::stoi(n) : 0; }

private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> r_;
};

// One text parameter of a query; none = SQL NULL.
using PgParam = std::optional<std::string>;
inline PgParam P(std::int64_t v) { return std::to_string(v); }
inline PgParam P(const std::string& v) { return v; }
inline PgParam P(const std::optional<std::string>& v) { return v; }

class PgConnection {
public:
    PgConnection(const std::string& conninfo, int queryTimeoutMs);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool Broken() const { return !c_ || PQstatus(c_) != CONNECTION_OK; }
    // Open, outside any transaction, and not closed by the server meanwhile.
    bool Usable() const;
    // Runs a statement, preparing it on this connection the first time. Throws StoreUnavailable
    // when the database cannot be reached, is busy or does not answer within the query time-out
    // and a grace (the connection is then closed), StoreError when it refuses the statement.
    PgResult Run(const char* sql, const std::vector<PgParam>& params = {});
    // A statement without parameters or preparation (transaction control, migrations).
    void Exec(const char* sql);

    // The bound of the answers to come (the query time-out and a grace, by default); returns the
    // previous one. Migrations take longer than a player's request.
    int AnswerWithin(int ms) { return std::exchange(answerMs_, ms); }
    // How long past the server's own statement time-out the server is waited for: its error
    // normally comes first.
    static int GraceMillis(int queryTimeoutMs) { return std::min(1000, queryTimeoutMs); }

private:
    [[noreturn]] void Fail(PGresult* r, const char* what);
    [[noreturn]] void Abandon(const char* what);
    bool WaitSocket(short events, std::chrono::steady_clock::time_point deadline);
    // The result of the command just sent, waited for at most answerMs_.
    PGresult* Answer(const char* what);
    int answerMs_;
    PGconn* c_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;  // statement text -> its name here
};

class PgPool {
public:
    // conninfo: a "postgresql://" URL or key=value words, as libpq takes them.
    PgPool(std::string conninfo, int size, int queryTimeoutMs);

    class Lease {
    public:
        Lease(PgPool& pool, std::unique_ptr<PgConnection> c) : pool_(&pool), c_(std::move(c)) {}
        Lease(Lease&& o) noexcept : pool_(o.pool_), c_(std::move(o.c_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() { if (c_) pool_->Return(std::move(c_)); }
        PgConnection& operator*() { return *c_; }
        PgConnection* operator->() { return c_.get(); }
    private:
        PgPool* pool_;
        std::unique_ptr<PgConnection> c_;
    };

    // A connection of the pool, a new one when none is idle and fewer than `size` are out;
    // waits up to the query time-out for one. Throws StoreUnavailable when none can be had.
    Lease Acquire();

private:
    void Return(std::unique_ptr<PgConnection> c);

    std::string conninfo_;
    int size_;
    int timeoutMs_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    int out_ = 0;
};

// A connection string without its password, for the log.
std::string PgDescribe(const std::string& conninfo);

}  // namespace server
