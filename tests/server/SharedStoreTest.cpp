// Several servers on one PostgreSQL database: any of them answers any request, a claim is paid
// once however many copies reach however many servers, and an outage of the database is a 503
// that changes nothing and passes by itself.
#include "TestServer.h"

#include "server/PgStore.h"

#include <thread>
#include <vector>

using namespace tq_test;

namespace {

class SharedStore : public ServerFixture {
protected:
    // A second server on the first one's database and keys.
    void StartSecond() {
        other_ = std::make_unique<server::Server>(settings_, &clock_);
        auto err = other_->Start();
        ASSERT_FALSE(err.has_value()) << *err;
    }
    void TearDown() override {
        if (other_) other_->Stop();
        ServerFixture::TearDown();
    }
    // Sends the next posts to the given server (0 = the first, 1 = the second).
    void Via(int which) {
        client_ = std::make_unique<httplib::Client>("127.0.0.1", which == 0 ? server_->Port() : other_->Port());
        client_->set_read_timeout(10, 0);
    }
    // One signed keyed post on a client of its own (for many at once).
    int RawPost(int port, const std::string& path, protocol::Fields fields, Player p, const std::string& key) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(20, 0);
        const Answer a = SignedPost(c, HttpKey(), path, std::move(fields), &p, key);
        return a.body.is_object() ? a.body.value("ret", 0) : 0;
    }
    std::unique_ptr<server::Server> other_;
};

}  // namespace

TEST_P(SharedStore, RequestsAlternatingBetweenServersSeeOnePlayer) {
    StartSecond();
    Via(0);
    Player p = NewPlayer("alternating");
    for (int level = 1; level <= 6; ++level) {
        Via(level % 2);
        ASSERT_EQ(Win(p, level)["ret"], 200) << "level " << level << " on server " << level % 2;
    }
    Via(1);
    ASSERT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, &p)["ret"], 200);
    Via(0);
    EXPECT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, &p)["ret"], 409) << "claimed on the other server";
    Player again;
    again.code = "alternating";
    ASSERT_EQ(Login(again)["ret"], 200);
    EXPECT_EQ(again.login["level"], 6);
    const std::int64_t balance = Balance(p);
    EXPECT_EQ(again.login["diamond"], balance);
    auto [otherBalance, otherSum] = other_->GetGame().BalanceAndLedger(p.id);
    EXPECT_EQ(otherBalance, balance);
    EXPECT_EQ(otherSum, balance);
}

TEST_P(SharedStore, FiftyCopiesOfOneClaimOverTwoServersPayOnce) {
    StartSecond();
    Via(0);
    Player p = NewPlayer("fifty-copies");
    const std::int64_t before = Balance(p);
    clock_.Advance(2000);
    const protocol::Fields win = {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}};
    std::vector<int> rets(50);
    std::vector<std::thread> threads;
    for (int i = 0; i < 50; ++i)
        threads.emplace_back([&, i] {
            rets[static_cast<std::size_t>(i)] =
                RawPost(i % 2 ? other_->Port() : server_->Port(), "/game/levelSync", win, p, "fifty-copies-of-one-win");
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(rets[static_cast<std::size_t>(i)], 200) << "copy " << i;
    const std::int64_t after = Balance(p);
    EXPECT_GT(after, before);
    Via(1);
    json next = Win(p, 2);
    ASSERT_EQ(next["ret"], 200) << "level 1 counted once: level 2 is next";
    auto ledger = server_->GetGame().BalanceAndLedger(p.id);
    EXPECT_EQ(ledger.first, ledger.second);
}

TEST_P(SharedStore, DatabaseOutageAnswers503ChangesNothingAndPasses) {
    auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
    Player p = NewPlayer("outage");
    ASSERT_EQ(Win(p, 1)["ret"], 200);
    const std::int64_t balance = Balance(p);
    ASSERT_TRUE(pg.Stop());
    clock_.Advance(2000);
    auto busy = Send("/game/levelSync", {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "2"}}, &p, "outage-win", nullptr);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body["ret"], 503);
    EXPECT_EQ(busy.body["msg"], "服务器繁忙，请稍后再试");
    auto health = client_->Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(client_->Get("/readyz")->status, 503);
    const std::string aes = server_->ServerKeys().aesKey;
    auto report = client_->Post("/report/behavior", InstallReport(aes, "outage-oaid").dump(), "application/json; charset=UTF-8");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 503) << "an install report is \"try again\" too";
    EXPECT_EQ(json::parse(protocol::AesDecrypt(report->body, aes).value_or("{}")).value("ret", 0), 503);
    ASSERT_TRUE(pg.Start()) << pg.Error();
    EXPECT_EQ(client_->Get("/healthz")->status, 200) << "the pool reconnects by itself";
    EXPECT_EQ(Balance(p), balance) << "the refused win changed nothing";
    auto resent = Send("/game/levelSync", {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "2"}}, &p, "outage-win", nullptr);
    EXPECT_EQ(resent.status, 200);
    EXPECT_EQ(resent.body["ret"], 200);
    EXPECT_GT(Balance(p), balance);
}

INSTANTIATE_TEST_SUITE_P(Postgres, SharedStore, ::testing::Values(StoreKind::Postgres), StoreName);

TEST(PgStore, TheDailyDrawIsTheFirstOneStoredWhoeverDrawsIt) {
    auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
    ASSERT_TRUE(pg.Up()) << pg.Error();
    const std::string url = pg.NewDatabase();
    server::PgStore a(url, 2), b(url, 2);
    EXPECT_EQ(a.SetDrawNumbers(20500, "1,2,3,4,5,6"), "1,2,3,4,5,6");
    EXPECT_EQ(b.SetDrawNumbers(20500, "7,8,9,10,11,12"), "1,2,3,4,5,6");
    EXPECT_EQ(b.DrawNumbers(20500), "1,2,3,4,5,6");
}

TEST(PgStore, RefusesADatabaseWrittenByANewerServerAndKeepsTheLedgerAppendOnly) {
    auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
    ASSERT_TRUE(pg.Up()) << pg.Error();
    const std::string url = pg.NewDatabase();
    {
        server::PgStore store(url, 1);
        EXPECT_EQ(store.SchemaVersion(), server::Store::kSchemaVersion);
        EXPECT_EQ(store.Describe().find("password"), std::string::npos);
        server::Player p = store.CreatePlayer("append-only", "unknow", "001", 5, kStartMs);
        ASSERT_TRUE(store.MoveCoins(p, 10, "level", kStartMs));
        EXPECT_FALSE(store.MoveCoins(p, -11, "withdraw", kStartMs));
        server::PgConnection raw(url, 5000);
        for (const char* sql : {"UPDATE ledger SET delta = 99", "DELETE FROM ledger", "UPDATE players SET diamond = -1"})
            EXPECT_THROW(raw.Exec(sql), server::StoreError) << sql;
        EXPECT_EQ(store.LedgerSum(p.id), 10);
        raw.Exec("INSERT INTO schema_version (version, applied_ms) VALUES (99, 0)");
    }
    try {
        server::PgStore newer(url, 1);
        FAIL() << "a newer schema was opened";
    } catch (const server::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 99"), std::string::npos) << e.what();
    }
}

TEST(PgStore, TheLoggedDescriptionNamesTheDatabaseButNeverItsPassword) {
    const std::string d = server::PgDescribe("postgresql://game:s3cret-pass@db.example:6543/tunequiz?connect_timeout=3");
    EXPECT_EQ(d.find("s3cret-pass"), std::string::npos) << d;
    for (const char* part : {"PostgreSQL", "host=db.example", "port=6543", "dbname=tunequiz", "user=game"})
        EXPECT_NE(d.find(part), std::string::npos) << part << " in " << d;
}
