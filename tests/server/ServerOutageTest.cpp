// tunequiz-server programs while their database goes away and comes back, and the ways an
// operator gives them its password.
#include "ServerProcesses.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#ifdef TQ_SERVER_BINARY

using namespace tq_test;

TEST_F(ServerProcesses, DatabaseRestartUnderLoadAnswers503HalfAppliesNothingAndPassesByItself) {
    auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
    Process a = Start(1), b = Start(2);
    ASSERT_TRUE(a.port && b.port);
    // Players play level after level, every post to the other process than the one before, and
    // try the day's sign-in between wins; a post that is not answered 200 is resent with its key.
    constexpr int kPlayers = 6;
    std::vector<Player> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        players[static_cast<std::size_t>(i)].code = "outage-" + std::to_string(i);
        // Even-numbered players log in at the first process and odd-numbered ones at the second.
        // Their later posts alternate between the two, so a session made by one process must be
        // known to the other.
        ASSERT_EQ(Login(i % 2 ? b.port : a.port, players[static_cast<std::size_t>(i)])["ret"], 200);
    }
    // Each element is written by its own player's thread and read by the test after the join, so
    // plain integers do. The counters on the next line are polled while the threads run and are
    // therefore atomic.
    std::vector<int> won(kPlayers, 0);
    std::vector<std::atomic<int>> wins(kPlayers), busy(kPlayers);
    std::vector<std::string> faults(kPlayers);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i)
        threads.emplace_back([&, i] {
            const auto k = static_cast<std::size_t>(i);
            int turn = i;
            // Counting starts at the player's index, so the first post goes to the process the
            // player did not log in at: player 0 moves from a to b, player 1 from b to a.
            auto next = [&] { return ++turn % 2 ? b.port : a.port; };
            // Anything but a success or a "busy" is a fault.
            auto check = [&](const Answer& answer, bool refusalOk) {
                const int ret = Ret(answer);
                // A refusal is acceptable for the sign-in, since later tries on the same day must
                // get 409. For a level it would mean that a resend was not recognized.
                if (ret == 200 || (refusalOk && ret == 409)) return true;
                // Status, return code and message must all say "busy". A 503 with another body
                // counts as a fault.
                if (answer.status == 503 && ret == 503 && answer.body.value("msg", "") == "服务器繁忙，请稍后再试") {
                    ++busy[k];
                    return false;
                }
                // Keeps the first fault, because later ones may be mere consequences of it.
                if (faults[k].empty()) faults[k] = std::to_string(answer.status) + " " + answer.body.dump();
                return false;
            };
            while (!stop && faults[k].empty()) {
                const int level = won[k] + 1;
                // The key depends on player and level, for example "outage-2-level-5", so a resend
                // carries the same key whichever process it goes to. If the first post was
                // committed and its reply lost, the resend gets that reply instead of a refusal.
                const std::string key = players[k].code + "-level-" + std::to_string(level);
                // This loop does not look at the stop flag on purpose. A level whose reply was
                // lost may already be in the database, so leaving early could put the player's
                // count one behind it and break the comparison at the end.
                while (!check(Post(next(), "/game/levelSync", WinForm(level), players[k], key), false) && faults[k].empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the resend's pace, not a wait for anything
                if (!faults[k].empty()) return;
                ++won[k];
                ++wins[k];
                // Sent without a key and not repeated when busy; the next round tries again. A
                // sign-in that was committed without its reply arriving then shows up as a 409.
                check(Post(next(), "/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, players[k]), true);
            }
        });
    // One deadline for all the waits below, so a slow early phase leaves less time for the later
    // ones.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto every = [&](auto&& counts, int atLeast) {
        for (const auto& c : counts)
            if (c < atLeast) return false;
        return true;
    };
    // Checks the condition once more after the deadline, so work that finished during the last
    // sleep still counts.
    auto waitFor = [&](auto&& done) {
        while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    // Each player has won three levels before the database goes away, so the outage hits running
    // play and not the start.
    EXPECT_TRUE(waitFor([&] { return every(wins, 3); }));
    ASSERT_TRUE(pg.Stop());
    EXPECT_TRUE(waitFor([&] { return every(busy, 2); })) << "every player was told to try again";
    for (int port : {a.port, b.port}) {
        httplib::Client c("127.0.0.1", port);
        auto health = c.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 503) << health->body;
        auto ready = c.Get("/readyz");
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->status, 503) << "no players for a process whose database is away";
    }
    std::vector<int> atRestart(kPlayers);
    // Taken while the database is down. A player who stood at 4 wins must reach 7, which takes
    // posts answered after the restart.
    for (int i = 0; i < kPlayers; ++i) atRestart[static_cast<std::size_t>(i)] = wins[static_cast<std::size_t>(i)];
    ASSERT_TRUE(pg.Start()) << pg.Error();
    EXPECT_TRUE(waitFor([&] {
        for (int i = 0; i < kPlayers; ++i)
            if (wins[static_cast<std::size_t>(i)] < atRestart[static_cast<std::size_t>(i)] + 3) return false;
        return true;
    })) << "service resumed without a restart of the servers";
    // The database is back at this point, so threads still resending can finish their level. The
    // join must come before the plain counters and the fault texts are read.
    stop = true;
    for (auto& t : threads) t.join();
    for (int port : {a.port, b.port}) {
        httplib::Client c("127.0.0.1", port);
        auto health = c.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
    }
    const auto books = CheckBooks();
    for (int i = 0; i < kPlayers; ++i) {
        const auto k = static_cast<std::size_t>(i);
        SCOPED_TRACE(players[k].code);
        EXPECT_EQ(faults[k], "");
        const Books& mine = books.at(players[k].id);
        // The database's level is compared with the player's own count: lower means an answered
        // win was lost, higher means one was applied without being answered.
        EXPECT_EQ(mine.level, won[k]) << "each answered level counted once";
        EXPECT_EQ(mine.levelRows, won[k]) << "each level paid once";
        EXPECT_EQ(mine.signRows, 1) << "one sign-in a day, outage or not";
    }
}

namespace {

// A database server of its own that asks for a password.
class PasswordedDatabase : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "Pw4TheTestsOnly7";
    static tq_test_support::ThrowAwayPostgres& Server() {
        // Created on first use and kept until the program ends, so the tests of this class share
        // one server instead of starting their own.
        static tq_test_support::ThrowAwayPostgres pg(kPassword);
        return pg;
    }
    void SetUp() override {
        ASSERT_TRUE(Server().Up()) << Server().Error();
        // The address is static, so one database is made for the whole class, while the home
        // folder belongs to a single test.
        if (url_.empty()) url_ = Server().NewDatabase();
        ASSERT_FALSE(url_.empty()) << "cannot create a test database";
        std::filesystem::create_directories(home_.Path() + "/with-pgpass");
        std::filesystem::create_directories(home_.Path() + "/empty");
    }
    static inline std::string url_;
    TempDir home_;
};

}  // namespace

TEST_F(PasswordedDatabase, ThePasswordComesFromTheUrlPgpasswordOrPgpassAndIsNeverPrinted) {
    // The URL is postgresql://tunequiz@/DB?host=SOCKET-FOLDER&port=N.
    const std::string withPassword = "postgresql://tunequiz:" + std::string(kPassword) + "@" + url_.substr(url_.find("@") + 1);
    const std::string pgpass = home_.Path() + "/with-pgpass/.pgpass";
    // The fields are host, port, database, user and password; the stars match any of the first
    // three. The temporary stream closes at the end of the statement, so the file is complete
    // before its mode is changed.
    std::ofstream(pgpass) << "*:*:*:tunequiz:" << kPassword << "\n";
    ::chmod(pgpass.c_str(), 0600);  // libpq ignores a password file that others can read
    const struct {
        const char* name;
        std::string url, home;
        std::vector<std::string> env;
        const char* says;  // "" = starts and serves
    } cases[] = {
        {"in the URL", withPassword, "empty", {}, ""},
        {"PGPASSWORD", url_, "empty", {"PGPASSWORD=" + std::string(kPassword)}, ""},
        {"~/.pgpass", url_, "with-pgpass", {}, ""},
        {"none", url_, "empty", {}, "no password supplied"},
        {"a wrong one", url_, "empty", {"PGPASSWORD=not-the-password"}, "password authentication failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tq_test::TempDir dir;
        // Starts from the same settings in each case, so a password from the tester's own
        // environment or home folder cannot decide the result. The case's own entries follow,
        // which puts its PGPASSWORD value after the bare name.
        std::vector<std::string> env = {"PGPASSWORD", "PGPASSFILE", "PGSERVICEFILE", "HOME=" + home_.Path() + "/" + c.home};
        env.insert(env.end(), c.env.begin(), c.env.end());
        auto child = ChildProcess::Spawn(TQ_SERVER_BINARY,
                                         {"--port", "0", "--data-dir", dir.Path() + "/data", "--database", c.url, "--content",
                                          TQ_CONTENT_DIR, "--songs", dir.Path() + "/songs"},
                                         env);
        // Tests the first character: an empty text means the server must start, anything else is
        // the reason it must give before it exits.
        if (*c.says) {
            EXPECT_NE(child->Wait(10'000), 0) << child->text;
            EXPECT_NE(child->text.find("cannot connect to PostgreSQL"), std::string::npos) << child->text;
            EXPECT_NE(child->text.find(c.says), std::string::npos) << child->text;
        } else {
            const int port = ReadyPort(*child);
            ASSERT_GT(port, 0) << child->text;
            EXPECT_NE(child->text.find("store: PostgreSQL"), std::string::npos) << child->text;
            // The log names the user, so an operator can see which account is in use; the loop at
            // the end checks that the password is not printed along with it.
            EXPECT_NE(child->text.find("user=tunequiz"), std::string::npos) << child->text;
            httplib::Client cli("127.0.0.1", port);
            auto health = cli.Get("/healthz");
            ASSERT_TRUE(health);
            EXPECT_EQ(health->status, 200);
            ::kill(child->pid, SIGTERM);
            EXPECT_EQ(child->Wait(), 0) << child->text;
        }
        // Both passwords are searched for in each case, including the failed starts, where an
        // error message might repeat the connection settings.
        for (const char* secret : {kPassword, "not-the-password"})
            EXPECT_EQ(child->text.find(secret), std::string::npos) << "a password was printed: " << child->text;
    }
}

#endif
