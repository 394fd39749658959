#pragma once
// tunequiz-server programs, started for real, on one throw-away PostgreSQL database with one
// keys file: each on a free port, its ready line waited for, killed at the end. A client signs
// its posts like the game and may send each one to any of them.
#include "TestServer.h"

#include "server/PgPool.h"
#include "tests/support/ChildProcess.h"

#include <chrono>
#include <map>

#ifdef TQ_SERVER_BINARY

namespace tq_test {

using tq_test_support::ChildProcess;

// The zone (whole minutes east of UTC) where it is about 22:00 at nowMs: that day's lucky-number
// draw (20:00) is over and the day has two hours left.
inline int ZoneWhereItIsEvening(std::int64_t nowMs) {
    const std::int64_t utcMinutes = (nowMs / 60'000) % 1440;
    int offset = static_cast<int>((22 * 60 - utcMinutes + 1440) % 1440);
    if (offset >= 720) offset -= 1440;
    return offset;
}

// The port of a server program's ready line "listening on http://127.0.0.1:PORT", or 0 when
// none came.
inline int ReadyPort(ChildProcess& c, int timeoutMs = 10'000) {
    const std::string head = "listening on http://127.0.0.1:";
    if (!c.WaitFor(head, timeoutMs)) return 0;
    const auto at = c.text.find(head) + head.size();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (c.text.find('\n', at) == std::string::npos && std::chrono::steady_clock::now() < end)
        if (!c.Read(50)) break;
    return std::atoi(c.text.c_str() + at);
}

// What the database holds of one player: the balance, the ledger and the claims it records.
struct Books {
    std::int64_t balance = 0, ledgerSum = 0, level = 0, levelRows = 0, signRows = 0;
};

class ServerProcesses : public ::testing::Test {
protected:
    struct Process {
        std::unique_ptr<ChildProcess> child;
        int port = 0;
    };

    void SetUp() override {
        auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
        ASSERT_TRUE(pg.Up()) << pg.Error();
        database_ = pg.NewDatabase();
        ASSERT_FALSE(database_.empty()) << "cannot create a test database";
        std::ofstream(dir_.Path() + "/keys.json") << json{{"httpKey", httpKey_}, {"AESKey", "0123456789abcdef"}}.dump();
        zone_ = ZoneWhereItIsEvening(server::SystemClock().NowMs());
    }

    // Starts a server on the test's database (no song files: these tests play no music) (with the URL's extra words, e.g.
    // "&application_name=a") and waits for its ready line. Each gets its own dice (seed).
    Process Start(int seed, const std::string& urlWords = "", const std::vector<std::string>& env = {}) {
        const std::string name = std::to_string(seed);
        std::ofstream(dir_.Path() + "/settings-" + name + ".json")
            << json{{"minLevelMillis", 0}, {"zoneOffsetMinutes", zone_}, {"seed", seed}, {"server", {{"threads", 4}}}}.dump();
        Process p;
        p.child = ChildProcess::Spawn(TQ_SERVER_BINARY,
                                      {"--port", "0", "--data-dir", dir_.Path() + "/data-" + name, "--database", database_ + urlWords,
                                       "--keys", dir_.Path() + "/keys.json", "--settings", dir_.Path() + "/settings-" + name + ".json",
                                       "--content", TQ_CONTENT_DIR, "--songs", dir_.Path() + "/songs"},
                                      env);
        p.port = ReadyPort(*p.child);
        EXPECT_GT(p.port, 0) << p.child->text;
        return p;
    }

    Answer Post(int port, const std::string& path, protocol::Fields fields, Player& p, const std::string& key = "") {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(15, 0);
        return SignedPost(client, httpKey_, path, std::move(fields), &p, key);
    }
    json Login(int port, Player& p) {
        Answer a = Post(port, "/login", {{"channel", "unknow"}, {"channelId", "001"}, {"code", p.code}}, p);
        if (a.body.is_object() && a.body.value("ret", 0) == 200) {
            p.id = a.body["data"]["playerId"].get<std::int64_t>();
            p.login = a.body["data"];
        }
        return a.body;
    }
    static protocol::Fields WinForm(std::int64_t level) {
        return {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", std::to_string(level)}};
    }
    static int Ret(const Answer& a) { return a.body.is_object() ? a.body.value("ret", 0) : 0; }

    // Every player's books, read from the database itself.
    std::map<std::int64_t, Books> AllBooks() {
        server::PgConnection db(database_, 5000);
        auto r = db.Run(
            "SELECT p.id, p.diamond, COALESCE(SUM(l.delta), 0), p.level, COUNT(l.id) FILTER (WHERE l.reason = 'level'),"
            " COUNT(l.id) FILTER (WHERE l.reason = 'sign') FROM players p LEFT JOIN ledger l ON l.player_id = p.id GROUP BY p.id");
        std::map<std::int64_t, Books> books;
        for (int i = 0; i < r.Rows(); ++i) books[r.Int(i, 0)] = {r.Int(i, 1), r.Int(i, 2), r.Int(i, 3), r.Int(i, 4), r.Int(i, 5)};
        return books;
    }
    // Checks that every player's ledger adds up to the balance; returns the books.
    std::map<std::int64_t, Books> CheckBooks() {
        auto books = AllBooks();
        for (const auto& [id, b] : books) EXPECT_EQ(b.ledgerSum, b.balance) << "player " << id;
        return books;
    }

    TempDir dir_;
    const std::string httpKey_ = "00112233445566778899aabbccddeeff";
    std::string database_;
    int zone_ = 480;
};

}  // namespace tq_test

#endif
