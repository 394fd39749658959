// The PostgreSQL connections: a restart of the database costs no request, a server that stops
// answering costs a bounded wait, a busy database is "try again", and the operator's URL words
// win over the defaults.
#include "TestServer.h"

#include "server/PgStore.h"

#include <signal.h>

#include <future>
#include <thread>

using namespace tq_test;

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. Callers
// therefore assert that the URL is not empty before they go on.
std::string TestDatabase() {
    auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
    EXPECT_TRUE(pg.Up()) << pg.Error();
    return pg.NewDatabase();
}

// PostgreSQL serves each connection with its own backend process, so the pid identifies the
// connection. The temporary lease ends with the statement, which frees the connection for the next
// call.
std::int64_t BackendPid(server::PgPool& pool) { return pool.Acquire()->Run("SELECT pg_backend_pid()").Int(0, 0); }

}  // namespace

TEST(PgPool, ADatabaseRestartCostsNoRequest) {
    auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
    const std::string url = TestDatabase();
    ASSERT_FALSE(url.empty());
    server::PgPool pool(url, 4, 2000);
    {
        // Four connections open and idle in the pool.
        std::vector<server::PgPool::Lease> leases;
        // All four leases are held at once, which forces four separate connections; one lease at a
        // time could reuse a single one. They go back to the pool when the block ends.
        for (int i = 0; i < 4; ++i) leases.push_back(pool.Acquire());
        for (auto& l : leases) EXPECT_EQ(l->Run("SELECT 1").Int(0, 0), 1);
    }
    // The restart comes after the leases were returned, so the dead connections are idle ones. The
    // five requests below are one more than the pool holds.
    ASSERT_TRUE(pg.Stop());
    ASSERT_TRUE(pg.Start()) << pg.Error();
    // Each of them was closed by the restart; none is handed to a request.
    for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(pool.Acquire()->Run("SELECT 1")) << "request " << i;
}

TEST(PgPool, AConnectionLeftInATransactionIsNotHandedOutAgain) {
    const std::string url = TestDatabase();
    ASSERT_FALSE(url.empty());
    // With a single place in the pool, the next lease would be the same connection if it had been
    // kept.
    server::PgPool pool(url, 1, 2000);
    std::int64_t first = 0;
    {
        auto lease = pool.Acquire();
        first = lease->Run("SELECT pg_backend_pid()").Int(0, 0);
        // The lease ends without COMMIT or ROLLBACK, so the connection comes back inside an open
        // transaction.
        lease->Exec("BEGIN");
    }
    EXPECT_NE(BackendPid(pool), first) << "a new connection, not the one inside a transaction";
    const std::int64_t second = BackendPid(pool);
    EXPECT_EQ(BackendPid(pool), second) << "an idle one is kept";
}

TEST(PgPool, AServerThatStopsAnsweringCostsABoundedWait) {
    const std::string url = TestDatabase();
    ASSERT_FALSE(url.empty());
    server::PgPool pool(url, 1, 300);
    const auto pid = static_cast<pid_t>(BackendPid(pool));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);  // the test's own database server: frozen, socket open
    // The query runs on its own thread so that a wait without end shows as a failed test and does
    // not hang this one.
    auto answer = std::async(std::launch::async, [&]() -> std::string {
        try {
            pool.Acquire()->Run("SELECT 1");
            return "answered";
        } catch (const server::StoreUnavailable& e) {
            return e.what();
        } catch (const std::exception& e) {
            return std::string("not unavailable: ") + e.what();
        }
    });
    // The backend is resumed before the status is asserted: a failing ASSERT returns at once and
    // would otherwise leave the process frozen.
    const auto status = answer.wait_for(std::chrono::seconds(10));
    ::kill(pid, SIGCONT);
    ASSERT_EQ(status, std::future_status::ready) << "the query waited on";
    // 600 ms is the pool's 300 ms time-out plus a grace of the same length.
    EXPECT_NE(answer.get().find("did not answer within 600 ms"), std::string::npos);
    EXPECT_NE(BackendPid(pool), pid) << "the stuck connection was closed and replaced";
}

TEST(PgPool, ALockOrStatementTimeOutIsBusyNotAFault) {
    const std::string url = TestDatabase();
    ASSERT_FALSE(url.empty());
    server::PgStore store(url, 2, 300);
    server::Player p = store.CreatePlayer("busy-row", "unknow", "001", 5, kStartMs);
    // The lock is held by a connection outside the store's pool, so the store's own transaction
    // has to wait for it. FOR UPDATE keeps the row locked until the ROLLBACK.
    server::PgConnection holder(url, 5000);
    holder.Exec("BEGIN");
    holder.Run("SELECT id FROM players WHERE id = $1 FOR UPDATE", {server::P(p.id)});
    {
        server::Store::Transaction tx(store);
        EXPECT_THROW(store.FindPlayer(p.id), server::StoreUnavailable) << "the row stayed locked past the lock time-out";
    }
    holder.Exec("ROLLBACK");
    server::PgPool pool(url, 1, 300);
    // The statement would sleep for 2 s, against a time-out of 300 ms.
    EXPECT_THROW(pool.Acquire()->Run("SELECT pg_sleep(2)"), server::StoreUnavailable) << "past the statement time-out";
    // Handlers are tried in order: StoreUnavailable is singled out first and fails the test, and
    // reaching the StoreError handler is the expected outcome.
    try {
        pool.Acquire()->Run("SELECT no_such_column FROM players");
        ADD_FAILURE() << "a wrong statement ran";
    } catch (const server::StoreUnavailable&) {
        ADD_FAILURE() << "a wrong statement is a fault, not a busy database";
    } catch (const server::StoreError&) {
    }
}

TEST(PgPool, TheUrlsOwnWordsWinOverTheDefaults) {
    const std::string url = TestDatabase();
    ASSERT_FALSE(url.empty());
    // The extra words start with "&", so the database URL must already have a query part.
    const struct { std::string words, name; } cases[] = {{"", "tunequiz-server"}, {"&application_name=from-the-url", "from-the-url"}};
    for (const auto& c : cases) {
        server::PgPool pool(url + c.words, 1, 2000);
        EXPECT_EQ(pool.Acquire()->Run("SELECT current_setting('application_name')").Text(0, 0), c.name);
    }
}

TEST(PgPool, AProcessStartingWhileAnotherMigratesWaitsPastTheQueryTimeOut) {
    const std::string url = TestDatabase();
    ASSERT_FALSE(url.empty());
    // Another process holds the migration lock longer than this one's query time-out and grace.
    server::PgConnection other(url, 5000);
    // An xact advisory lock lasts until its transaction ends, so the BEGIN is what keeps it held
    // up to the COMMIT below.
    other.Exec("BEGIN");
    other.Run("SELECT pg_advisory_xact_lock(7212001)");
    auto opened = std::async(std::launch::async, [&]() -> std::string {
        try {
            server::PgStore store(url, 1, 100);
            return "opened at version " + std::to_string(store.SchemaVersion());
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    // A third connection does the watching, so that the holder's transaction is left alone while
    // the start is blocked.
    server::PgConnection db(url, 5000);
    const auto waiting = [&] {
        return db.Run("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()")
                   .Int(0, 0) == 1;
    };
    // Polls up to 500 times, 5 ms apart, until one backend of this database waits for a lock.
    // Releasing the lock sooner could let the start pass without having waited.
    for (int i = 0; i < 500 && !waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(waiting()) << "the start never waited for the lock";
    // Longer than the 100 ms time-out and its 100 ms grace: real time has to pass here.
    EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout) << "gave up waiting";
    // Releases the lock; the waiting start must then finish and report the current schema version.
    other.Exec("COMMIT");
    EXPECT_EQ(opened.get(), "opened at version " + std::to_string(server::Store::kSchemaVersion));
}
