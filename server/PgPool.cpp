#include "server/PgPool.h"

#include <algorithm>
#include <cstring>

namespace server {

PgConnection::PgConnection(const std::string& conninfo, int queryTimeoutMs) {
    // Every wait is bounded: the connect, and (below) every statement and lock wait.
    const char* keys[] = {"dbname", "connect_timeout", "keepalives", "keepalives_idle", "tcp_user_timeout", "application_name", nullptr};
    const std::string connectSeconds = std::to_string(std::max(2, queryTimeoutMs / 1000));
    const std::string userTimeout = std::to_string(queryTimeoutMs);
    const char* values[] = {conninfo.c_str(), connectSeconds.c_str(), "1", "5", userTimeout.c_str(), "tunequiz-server", nullptr};
    c_ = PQconnectdbParams(keys, values, 1);  // expand_dbname: the URL's own words win over none
    if (!c_ || PQstatus(c_) != CONNECTION_OK) {
        std::string why = c_ ? PQerrorMessage(c_) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        if (c_) PQfinish(c_);
        c_ = nullptr;
        throw StoreUnavailable("cannot connect to PostgreSQL: " + why);
    }
    const std::string ms = std::to_string(queryTimeoutMs);
    Exec(("SET statement_timeout = " + ms + "; SET lock_timeout = " + ms +
          "; SET idle_in_transaction_session_timeout = " + std::to_string(queryTimeoutMs * 6) + "; SET client_min_messages = warning")
             .c_str());
}

PgConnection::~PgConnection() {
    if (c_) PQfinish(c_);
}

void PgConnection::Fail(PGresult* r, const char* what) {
    std::string why = r ? PQresultErrorMessage(r) : "";
    if (why.empty() && c_) why = PQerrorMessage(c_);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // The state belongs to the result: copy it before the result is freed.
    const char* field = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = field ? field : "";
    if (r) PQclear(r);
    // Class 08 (connection), 57P (shut down) and 53 (out of resources), or a dead socket: the
    // database is away, not the statement wrong.
    const bool away = Broken() || state.empty() || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 ||
                      state.rfind("53", 0) == 0;
    if (away) throw StoreUnavailable(std::string(what) + ": " + why);
    throw StoreError(std::string(what) + ": " + why);
}

void PgConnection::Exec(const char* sql) {
    PGresult* r = PQexec(c_, sql);
    const auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(r, "database error");
    PQclear(r);
}

PgResult PgConnection::Run(const char* sql, const std::vector<PgParam>& params) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        std::string name = "q" + std::to_string(prepared_.size());
        PGresult* r = PQprepare(c_, name.c_str(), sql, 0, nullptr);
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) Fail(r, "cannot prepare statement");
        PQclear(r);
        it = prepared_.emplace(sql, std::move(name)).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    PGresult* r = PQexecPrepared(c_, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    const auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(r, "database step failed");
    return PgResult(r);
}

PgPool::PgPool(std::string conninfo, int size, int queryTimeoutMs)
    : conninfo_(std::move(conninfo)), size_(std::max(1, size)), timeoutMs_(queryTimeoutMs) {}

PgPool::Lease PgPool::Acquire() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, std::chrono::milliseconds(timeoutMs_), [&] { return !idle_.empty() || out_ < size_; }))
        throw StoreUnavailable("every database connection is busy");
    ++out_;
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(c));
    }
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<PgConnection>(conninfo_, timeoutMs_));
    } catch (...) {
        Return(nullptr);
        throw;
    }
}

void PgPool::Return(std::unique_ptr<PgConnection> c) {
    {
        std::lock_guard lock(mutex_);
        --out_;
        // A broken connection is dropped; the next request opens a new one.
        if (c && !c->Broken()) idle_.push_back(std::move(c));
    }
    freed_.notify_one();
}

std::string PgDescribe(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        if (err) PQfreemem(err);
        return "PostgreSQL (unreadable connection string)";
    }
    std::string out = "PostgreSQL";
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        const std::string k = o->keyword;
        if (k == "host" || k == "hostaddr" || k == "port" || k == "dbname" || k == "user") out += " " + k + "=" + o->val;
    }
    PQconninfoFree(opts);
    return out;
}

}  // namespace server
