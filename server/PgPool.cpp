#include "server/PgPool.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace server {

PgConnection::PgConnection(const std::string& conninfo, int queryTimeoutMs)
    : answerMs_(queryTimeoutMs + GraceMillis(queryTimeoutMs)) {
    // Every wait is bounded: the connect, and (below) every statement and lock wait. These are
    // defaults: the words of the URL come last and win over them.
    const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "tcp_user_timeout", "application_name", "dbname", nullptr};
    const std::string connectSeconds = std::to_string(std::max(2, queryTimeoutMs / 1000));
    const std::string userTimeout = std::to_string(queryTimeoutMs);
    const char* values[] = {connectSeconds.c_str(), "1", "5", userTimeout.c_str(), "tunequiz-server", conninfo.c_str(), nullptr};
    c_ = PQconnectdbParams(keys, values, 1);  // expand_dbname: the URL is read into its words
    if (!c_ || PQstatus(c_) != CONNECTION_OK || PQsetnonblocking(c_, 1) != 0) {
        std::string why = c_ ? PQerrorMessage(c_) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        if (c_) PQfinish(c_);
        c_ = nullptr;
        throw StoreUnavailable("cannot connect to PostgreSQL: " + why);
    }
    const std::string ms = std::to_string(queryTimeoutMs);
    try {
        Exec(("SET statement_timeout = " + ms + "; SET lock_timeout = " + ms + "; SET idle_in_transaction_session_timeout = " +
              std::to_string(queryTimeoutMs * 6) + "; SET client_min_messages = warning")
                 .c_str());
    } catch (...) {
        if (c_) PQfinish(c_);
        c_ = nullptr;
        throw;
    }
}

PgConnection::~PgConnection() {
    if (c_) PQfinish(c_);
}

bool PgConnection::Usable() const {
    if (Broken() || PQtransactionStatus(c_) != PQTRANS_IDLE) return false;
    // Between requests the server has nothing to say: anything to read is its goodbye (a restart,
    // a terminated backend) or the end of the socket, and the connection is of no further use.
    pollfd p{PQsocket(c_), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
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
    // database is away, not the statement wrong. A lock or statement time-out (55P03, 57014), a
    // deadlock (40P01) or a serialisation failure (40001) rolled the transaction back: the
    // database is busy, and the same request may pass a moment later.
    const bool away = Broken() || state.empty() || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 ||
                      state.rfind("53", 0) == 0 || state == "55P03" || state == "57014" || state == "40P01" || state == "40001";
    if (away) throw StoreUnavailable(std::string(what) + ": " + why);
    throw StoreError(std::string(what) + ": " + why);
}

void PgConnection::Abandon(const char* what) {
    // The server may be stuck (stopped, partitioned away): the socket is closed rather than
    // waited on, and the server rolls back whatever it held once it notices.
    PQfinish(c_);
    c_ = nullptr;
    throw StoreUnavailable(std::string(what) + ": the database did not answer within " + std::to_string(answerMs_) + " ms");
}

bool PgConnection::WaitSocket(short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{PQsocket(c_), events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (n > 0) return true;  // ready, or an error that the next read reports
        if (n < 0 && errno != EINTR) return true;
    }
}

namespace {
bool Failed(const PGresult* r) {
    const auto st = PQresultStatus(r);
    return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
}
}  // namespace

PGresult* PgConnection::Answer(const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs_);
    for (int left = PQflush(c_); left != 0; left = PQflush(c_)) {
        if (left < 0) Fail(nullptr, what);
        if (!WaitSocket(POLLIN | POLLOUT, deadline)) Abandon(what);
        if (!PQconsumeInput(c_)) Fail(nullptr, what);
    }
    // A command may answer several results (one per statement); the first error, else the last.
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(c_)) {
            if (!WaitSocket(POLLIN, deadline)) {
                PQclear(kept);
                Abandon(what);
            }
            if (!PQconsumeInput(c_)) {
                PQclear(kept);
                Fail(nullptr, what);
            }
        }
        PGresult* r = PQgetResult(c_);
        if (!r) break;
        if (kept && Failed(kept)) {
            PQclear(r);
        } else {
            PQclear(kept);
            kept = r;
        }
    }
    if (!kept || Failed(kept)) Fail(kept, what);
    return kept;
}

void PgConnection::Exec(const char* sql) {
    if (Broken()) throw StoreUnavailable("database error: the connection is closed");
    if (!PQsendQuery(c_, sql)) Fail(nullptr, "database error");
    PQclear(Answer("database error"));
}

PgResult PgConnection::Run(const char* sql, const std::vector<PgParam>& params) {
    if (Broken()) throw StoreUnavailable("database step failed: the connection is closed");
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        std::string name = "q" + std::to_string(prepared_.size());
        if (!PQsendPrepare(c_, name.c_str(), sql, 0, nullptr)) Fail(nullptr, "cannot prepare statement");
        PQclear(Answer("cannot prepare statement"));
        it = prepared_.emplace(sql, std::move(name)).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    if (!PQsendQueryPrepared(c_, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0))
        Fail(nullptr, "database step failed");
    return PgResult(Answer("database step failed"));
}

PgPool::PgPool(std::string conninfo, int size, int queryTimeoutMs)
    : conninfo_(std::move(conninfo)), size_(std::max(1, size)), timeoutMs_(queryTimeoutMs) {}

PgPool::Lease PgPool::Acquire() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, std::chrono::milliseconds(timeoutMs_), [&] { return !idle_.empty() || out_ < size_; }))
        throw StoreUnavailable("every database connection is busy");
    ++out_;
    while (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        // One that the database closed meanwhile (it restarted) is dropped here, not found
        // broken by the request it would have served.
        if (c->Usable()) return Lease(*this, std::move(c));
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
        // A broken connection (or one left inside a transaction) is dropped; the next request
        // opens a new one.
        if (c && c->Usable()) idle_.push_back(std::move(c));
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
