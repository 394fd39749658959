// Two tunequiz-server programs on one PostgreSQL database: a player may reach either with every
// request, a claim is paid once however its copies are spread, both answer the same daily draw,
// and a process killed in the middle of a claim loses nothing and pays nothing twice.
#include "ServerProcesses.h"

#include "server/PgStore.h"

#include <atomic>
#include <thread>
#include <vector>

#ifdef TQ_SERVER_BINARY

using namespace tq_test;

namespace {

// Polls the database (bounded) until the query's single number reaches `want`.
bool WaitForCount(server::PgConnection& db, const char* sql, std::int64_t want, int timeoutMs = 10'000) {
    // The steady clock keeps the limit right even if the system time is changed while waiting.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (db.Run(sql).Int(0, 0) == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline catches a number reached during the final sleep, and still
    // runs the query once when the timeout is zero.
    return db.Run(sql).Int(0, 0) == want;
}

}  // namespace

TEST_F(ServerProcesses, RequestsAlternatingBetweenProcessesSeeOnePlayer) {
    Process a = Start(1), b = Start(2);
    ASSERT_TRUE(a.port && b.port);
    const int ports[] = {a.port, b.port};
    Player p;
    p.code = "alternating-processes";
    ASSERT_EQ(Login(a.port, p)["ret"], 200);
    // Login on the first, then every request to the other one than the last.
    int turn = 1;
    // turn starts at 1, so the first win goes to b, the second to a, and so on. The fourth win is
    // paid by a and doubled by b; the sign-in is taken by a and repeated on b. Adding or removing
    // a single request shifts all that follow, so keep each repeat on the other process.
    auto next = [&] { return ports[turn++ % 2]; };
    std::int64_t coins = 0;
    for (int level = 1; level <= 4; ++level) {
        const Answer won = Post(next(), "/game/levelSync", WinForm(level), p);
        ASSERT_EQ(Ret(won), 200) << won.body;
        // The test keeps its own sum from the single payments and compares the server's total with
        // it, so a process answering from an outdated balance would be noticed.
        coins += won.body["data"]["diamond"].get<std::int64_t>();
        EXPECT_EQ(won.body["data"]["diamondTotal"], coins);
    }
    const Answer doubled = Post(next(), "/game/levelSync", {{"isWin", "1"}, {"isDouble", "1"}, {"hp", "5"}, {"level", "4"}}, p);
    ASSERT_EQ(Ret(doubled), 200) << doubled.body;
    coins += doubled.body["data"]["diamond"].get<std::int64_t>();
    const Answer signed1 = Post(next(), "/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, p);
    ASSERT_EQ(Ret(signed1), 200) << signed1.body;
    coins += signed1.body["data"]["diamond"].get<std::int64_t>();
    EXPECT_EQ(signed1.body["data"]["diamondTotal"], coins);
    EXPECT_EQ(Ret(Post(next(), "/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, p)), 409) << "signed on the other process";
    EXPECT_EQ(Ret(Post(next(), "/game/levelSync", {{"isWin", "1"}, {"isDouble", "1"}, {"hp", "5"}, {"level", "4"}}, p)), 409)
        << "doubled on the other process";

    const Answer history = Post(next(), "/game/diamondHistory", {{"code", p.code}}, p);
    ASSERT_EQ(Ret(history), 200);
    // The two refused repeats leave no entry: 4 + 1 + 1 = 6.
    EXPECT_EQ(history.body["data"].size(), 6u) << "four wins, the doubling and the sign-in: " << history.body;
    // Only the code is set, so the id must come back from the server, on a login made without
    // anything remembered from the earlier one.
    Player again;
    again.code = p.code;
    ASSERT_EQ(Login(next(), again)["ret"], 200);
    EXPECT_EQ(again.id, p.id);
    EXPECT_EQ(again.login["level"], 4);
    EXPECT_EQ(again.login["diamond"], coins);
    // CheckBooks also compares ledger and balance for every player in the database. Indexing a
    // missing player would give books full of zeros, which the checks below would refuse.
    const Books books = CheckBooks()[p.id];
    EXPECT_EQ(books.balance, coins);
    // Four and not five: the doubling is in the ledger under a reason other than 'level'.
    EXPECT_EQ(books.levelRows, 4);
}

TEST_F(ServerProcesses, FiftyCopiesOfOneClaimOverTwoProcessesPayOnce) {
    Process a = Start(1), b = Start(2);
    ASSERT_TRUE(a.port && b.port);
    // With one request key every copy gets the one reply; without one, one copy is paid and the
    // others are refused.
    const struct { const char* code; const char* key; } cases[] = {{"fifty-keyed", "fifty-copies-of-one-sign-in"}, {"fifty-unkeyed", ""}};
    // Each case has a player of its own, so the sign-in paid in the first cannot be why copies are
    // refused in the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Player p;
        p.code = c.code;
        ASSERT_EQ(Login(a.port, p)["ret"], 200);
        // Sized before the threads start, so each one writes its own element without a lock.
        // Growing the vector while they run would move the elements under them.
        std::vector<Answer> answers(50);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < answers.size(); ++i)
            threads.emplace_back([&, i] {
                // Post takes the player by a reference it may write through, so each thread needs
                // its own copy.
                Player copy = p;
                answers[i] = Post(i % 2 ? b.port : a.port, "/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, copy, c.key);
            });
        for (auto& t : threads) t.join();
        int paid = 0, refused = 0;
        for (const auto& answer : answers) {
            // The comparison adds 1 or 0. An answer that never came has a Ret of 0 and counts as
            // neither paid nor refused.
            paid += Ret(answer) == 200;
            refused += Ret(answer) == 409;
        }
        // An empty string here means that the copies were sent without a request key.
        if (*c.key) {
            EXPECT_EQ(paid, 50);
            for (const auto& answer : answers) EXPECT_EQ(answer.body, answers[0].body) << "one stored reply for every copy";
        } else {
            EXPECT_EQ(paid, 1);
            // 1 + 49 accounts for all fifty, so no copy was lost or failed in some other way.
            EXPECT_EQ(refused, 49);
        }
        // The replies alone could hide a second payment, so the sign-in rows are counted in the
        // database as well.
        const Books books = CheckBooks()[p.id];
        EXPECT_EQ(books.signRows, 1);
        EXPECT_GT(books.balance, 0);
    }
}

TEST_F(ServerProcesses, CopiesOfAFirstLoginOverBothProcessesMakeOnePlayer) {
    Process a = Start(1), b = Start(2);
    ASSERT_TRUE(a.port && b.port);
    // A new device's login, resent with its key while the first copy still runs elsewhere.
    std::vector<Answer> answers(20);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] {
            // Each copy starts with the code alone and no player id, as a device that has never
            // logged in would.
            Player copy;
            copy.code = "first-login-copies";
            // Sent through Post because the Login helper has no parameter for a request key.
            answers[i] = Post(i % 2 ? b.port : a.port, "/login", {{"channel", "unknow"}, {"channelId", "001"}, {"code", copy.code}},
                              copy, "one-first-login");
        });
    for (auto& t : threads) t.join();
    std::set<std::int64_t> ids;
    for (const auto& answer : answers) {
        // A failed ASSERT leaves the test at once, so it has to wait until the threads are joined:
        // destroying a running one would end the whole program.
        ASSERT_EQ(Ret(answer), 200) << answer.body;
        ids.insert(answer.body["data"]["playerId"].get<std::int64_t>());
    }
    EXPECT_EQ(ids.size(), 1u) << "one player for one device";
    // The replies could agree while a second player had been stored unnoticed. Each test has a new
    // database, so exactly one may be there.
    EXPECT_EQ(CheckBooks().size(), 1u);
}

TEST_F(ServerProcesses, BothProcessesShowTheOneDrawOfTheDay) {
    Process a = Start(1), b = Start(2);  // different dice: a draw of their own would differ
    ASSERT_TRUE(a.port && b.port);
    // The servers are real programs running on the system's time, so the test has to use it too
    // and cannot move it.
    const std::int64_t now = server::SystemClock().NowMs();
    // Shifting by the zone before dividing gives the local day number. With a zone of 480 minutes,
    // 20:00 UTC is already 04:00 of the next day and must count as that day.
    const std::int64_t today = (now + zone_ * 60'000LL) / kDayMs;
    // Players who chose their numbers for today's draw, which is over (it is evening).
    std::vector<Player> players(16);
    {
        server::PgStore store(database_, 1);
        for (std::size_t i = 0; i < players.size(); ++i) {
            players[i].code = "draw-" + std::to_string(i);
            ASSERT_EQ(Login(i % 2 ? b.port : a.port, players[i])["ret"], 200);
            // Written straight to the store because today's draw is over, and a choice posted now
            // would go to a later one.
            store.AddLotteryGroup(players[i].id, today, "[1,2,3,4,5,6]", now);
        }
    }
    // Everybody asks at once, half of them each process: the first draw stored is everybody's.
    std::vector<Answer> answers(players.size());
    std::vector<std::thread> threads;
    // Odd players logged in on b and ask a, even ones the other way round, so each draw request
    // reaches the process that did not handle the login.
    for (std::size_t i = 0; i < players.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = Post(i % 2 ? a.port : b.port, "/game/getNumber", {}, players[i]); });
    for (auto& t : threads) t.join();
    std::set<std::string> draws;
    for (const auto& answer : answers) {
        ASSERT_EQ(Ret(answer), 200) << answer.body;
        EXPECT_NE(answer.body["data"]["type"], 0) << "the draw is over: " << answer.body;
        ASSERT_EQ(answer.body["data"]["currentNumber"].size(), 1u) << answer.body;
        draws.insert(answer.body["data"]["currentNumber"][0]["luckNumbers"].get<std::string>());
    }
    ASSERT_EQ(draws.size(), 1u) << "one draw for everybody";
    server::PgConnection db(database_, 5000);
    auto stored = db.Run("SELECT numbers FROM lottery_draws");
    // Both processes may have drawn at the same moment, but a single row may remain, and its text
    // must be what the players were shown.
    ASSERT_EQ(stored.Rows(), 1);
    EXPECT_EQ(stored.Text(0, 0), *draws.begin());
    // Asked again later, each process still answers that draw.
    for (int port : {a.port, b.port}) {
        const Answer again = Post(port, "/game/getNumber", {}, players[0]);
        EXPECT_EQ(again.body["data"]["currentNumber"][0]["luckNumbers"], *draws.begin());
    }
}

TEST_F(ServerProcesses, AProcessKilledInTheMiddleOfAClaimLosesNothingAndPaysNothingTwice) {
    // The extra word names this process's database connections, so the queries below can pick them
    // out from those of b and of the test.
    Process a = Start(1, "&application_name=tq-killed"), b = Start(2);
    ASSERT_TRUE(a.port && b.port);
    Player p;
    p.code = "killed-mid-claim";
    ASSERT_EQ(Login(a.port, p)["ret"], 200);
    const Answer first = Post(a.port, "/game/levelSync", WinForm(1), p, "kill-level-1");
    ASSERT_EQ(Ret(first), 200);
    const Books before = CheckBooks()[p.id];

    // The second win stops just before its commit: its coins and ledger row are written and the
    // request key it would store waits for a row of the test's own, not yet committed.
    server::PgConnection db(database_, 5000);
    // A connection of its own, because its transaction stays open while db goes on polling.
    server::PgConnection holder(database_, 5000);
    holder.Exec("BEGIN");
    // PostgreSQL makes a second insert of the same unique key wait until this transaction ends.
    // The empty values are never used, since the row is rolled back.
    holder.Run("INSERT INTO request_keys (player_id, request_key, form_digest, envelope, time_ms) VALUES ($1, 'kill-level-2', '', '', 0)",
               {server::P(p.id)});
    Answer lost;
    // The post cannot return while the claim waits, so it runs in a thread; lost may be read only
    // after the join.
    std::thread inFlight([&] { lost = Post(a.port, "/game/levelSync", WinForm(2), p, "kill-level-2"); });
    ASSERT_TRUE(WaitForCount(db, "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'tq-killed' AND wait_event_type = 'Lock'", 1))
        << "the claim never reached its commit";
    // The kill must come before the ROLLBACK. The other way round, the lock would be freed and the
    // claim could still commit.
    a.child->Kill();
    inFlight.join();
    EXPECT_EQ(lost.status, 0) << "the reply died with the process";
    // Removes the test's own row, so that the resent claim can store this key.
    holder.Exec("ROLLBACK");
    // PostgreSQL may need a moment to notice the dead process and undo its open transaction.
    // Reading the books or resending before that could still meet its locks.
    ASSERT_TRUE(WaitForCount(db, "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'tq-killed'", 0))
        << "the killed process's connections are gone";
    const Books afterKill = CheckBooks()[p.id];
    EXPECT_EQ(afterKill.balance, before.balance) << "the unfinished claim paid nothing";
    EXPECT_EQ(afterKill.level, 1);

    // The game resends both requests, now to the process that lives.
    const Answer replayed = Post(b.port, "/game/levelSync", WinForm(1), p, "kill-level-1");
    EXPECT_EQ(replayed.body, first.body) << "the answered claim: its stored reply";
    // Nothing was stored under this key, so unlike the first request this one is carried out anew.
    const Answer retried = Post(b.port, "/game/levelSync", WinForm(2), p, "kill-level-2");
    ASSERT_EQ(Ret(retried), 200) << retried.body;
    const Books after = CheckBooks()[p.id];
    EXPECT_EQ(after.level, 2);
    // One row for each level: the replayed first claim added none.
    EXPECT_EQ(after.levelRows, 2);
    EXPECT_EQ(after.balance, before.balance + retried.body["data"]["diamond"].get<std::int64_t>());
}

TEST_F(ServerProcesses, KillingAProcessUnderLoadLeavesEveryBookBalanced) {
    Process a = Start(1), b = Start(2);
    ASSERT_TRUE(a.port && b.port);
    // Players play level after level on the first process; a post without an answer is resent
    // with its key to the second, until it is answered.
    constexpr int kPlayers = 6;
    std::vector<Player> players(kPlayers);
    // A plain int is enough, since each is changed by its own thread alone and read by the test
    // after the join.
    std::vector<int> won(kPlayers, 0);
    // Atomic because the main thread reads these while the players are still running.
    std::vector<std::atomic<int>> resent(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        players[static_cast<std::size_t>(i)].code = "under-load-" + std::to_string(i);
        ASSERT_EQ(Login(a.port, players[static_cast<std::size_t>(i)])["ret"], 200);
    }
    std::atomic<int> total{0};
    std::atomic<bool> stop{false};
    std::vector<std::string> faults(kPlayers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i)
        threads.emplace_back([&, i] {
            const auto k = static_cast<std::size_t>(i);
            int port = a.port;
            while (!stop) {
                const int level = won[k] + 1;
                // The key depends on player and level alone, for example "under-load-0-level-1",
                // so a resend carries the same key and a claim already committed gets its stored
                // reply instead of a second payment.
                const std::string key = players[k].code + "-level-" + std::to_string(level);
                Answer answer = Post(port, "/game/levelSync", WinForm(level), players[k], key);
                // Only a post to the first process is resent. The port stays on b from then on, so
                // a player moves at most once, and a missing answer from b is recorded as a fault
                // below.
                while (answer.status == 0 && port != b.port) {
                    port = b.port;
                    ++resent[k];
                    answer = Post(port, "/game/levelSync", WinForm(level), players[k], key);
                }
                if (Ret(answer) != 200) {
                    faults[k] = answer.body.dump();
                    return;
                }
                // Counted only once an answer is in. If the kill came after the commit but before
                // the reply, the resend brings that reply and the level is still counted once.
                ++won[k];
                ++total;
            }
        });
    // A single limit of ten seconds for both waits, before and after the kill.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (total < 5 * kPlayers && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    a.child->Kill();
    const int atKill = total;
    auto allMoved = [&] {
        for (const auto& r : resent)
            if (r == 0) return false;
        return true;
    };
    // Asks for 18 more wins and for every player to have moved. The wins alone could come from a
    // few quick players while another had not yet noticed the kill.
    while ((total < atKill + 3 * kPlayers || !allMoved()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Each thread finishes the level it is on before it sees the flag, so no claim is left half
    // answered when the books are read.
    stop = true;
    for (auto& t : threads) t.join();
    const auto books = CheckBooks();
    for (int i = 0; i < kPlayers; ++i) {
        const auto k = static_cast<std::size_t>(i);
        SCOPED_TRACE(players[k].code);
        EXPECT_EQ(faults[k], "");
        EXPECT_EQ(resent[k], 1) << "every player moved to the second process once";
        // at() throws for a missing player, where indexing would quietly give zeros.
        const Books& mine = books.at(players[k].id);
        EXPECT_EQ(mine.level, won[k]) << "each answered level counted once";
        EXPECT_EQ(mine.levelRows, won[k]) << "each level paid once";
    }
    EXPECT_GT(total.load(), atKill) << "the second process served on";
}

#endif
