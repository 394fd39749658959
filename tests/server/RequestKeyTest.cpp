// Request keys: a resent post gets the first reply and changes nothing.
#include "TestServer.h"

#include <sqlite3.h>

#include <functional>

using namespace tq_test;

namespace {

// Every row of the game's tables except the request keys and the sessions, as text, so that a
// test can tell whether a request changed anything at all.
std::string GameRows(const std::string& dbPath) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        // Closing a null handle does nothing, so this line covers both outcomes.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << dbPath;
        return {};
    }
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    // Posting with a key adds a key row, and a login changes the sessions, so those tables would
    // differ between snapshots although the game state is the same. Sorting by name fixes the
    // table order, which lets two snapshots be compared as plain strings.
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN"
                       " ('request_keys', 'sessions', 'sqlite_sequence') ORDER BY name",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    // The handle is reused for the row queries below, so this statement is released first. An
    // unfinalized statement would also keep sqlite3_close from closing the connection.
    sqlite3_finalize(s);
    std::string out;
    for (const auto& t : tables) {
        out += "[" + t + "]\n";
        // SQLite promises no row order without ORDER BY. Sorting by rowid keeps two snapshots of
        // the same rows equal as text.
        const std::string sql = "SELECT * FROM \"" + t + "\" ORDER BY rowid";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* v = sqlite3_column_text(s, c);
                // A NULL column comes back as a null pointer, which must not be appended to a
                // string. A row holding 1, NULL and x becomes "1|NULL|x|".
                out += v ? reinterpret_cast<const char*>(v) : "NULL";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

}  // namespace

class RequestKeyServer : public ServerFixture {
protected:
    // Every group wins something, so that a lucky-number prize can be claimed.
    void Configure(server::ServerSettings& s) override {
        s.rules.lotteryPrizes = {{50, 60}, {100, 300}, {500, 1000}, {3000, 5000}, {20000, 50000}, {200000, 1000000}};
    }
    // Reads the database file through a second, read-only connection while the server runs, so a
    // snapshot holds what the server has committed.
    std::string Rows() { return GameRows(settings_.dataDir + "/tunequiz.db"); }
    // Wins levels 1 to n in order, so the player must not have won a level yet. A failed ASSERT
    // here leaves this helper but not the calling test, which goes on with fewer levels won.
    void WinLevels(Player& p, int n) {
        for (int level = 1; level <= n; ++level) ASSERT_EQ(Win(p, level)["ret"], 200) << level;
    }
};

TEST_F(RequestKeyServer, EveryStateChangingPostResentWithItsKeyAppliesOnce) {
    struct Case {
        const char* name;
        std::string path;
        // Brings the player to where the request can succeed; answers the request's fields.
        std::function<protocol::Fields(Player&)> setUp;
    };
    // The amount is read from the server's own tables, so the sign-up case stays valid when the
    // content changes.
    const std::int64_t activity = server_->GetGame().Tables().activities.front().amount;
    const std::vector<Case> cases = {
        {"level win", "/game/levelSync", [&](Player&) {
             // A level result that comes too soon is refused: 200 ms after the login is too early
             // in the "early-key" test below. Two seconds is enough.
             clock_.Advance(2000);
             return protocol::Fields{{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}};
         }},
        {"level loss", "/game/levelSync", [&](Player&) {
             clock_.Advance(2000);
             return protocol::Fields{{"isWin", "0"}, {"isDouble", "0"}, {"hp", "4"}, {"level", "1"}};
         }},
        {"level double", "/game/levelSync", [&](Player& p) {
             // The double is asked for a level already won, so level 1 is first won without it and
             // then named again in the fields.
             WinLevels(p, 1);
             return protocol::Fields{{"isWin", "1"}, {"isDouble", "1"}, {"hp", "5"}, {"level", "1"}};
         }},
        {"sign-in", "/game/signDay", [&](Player&) { return protocol::Fields{{"isDouble", "1"}, {"signDayNum", "1"}}; }},
        {"mission", "/game/receiveTask", [&](Player& p) {
             WinLevels(p, 5);
             return protocol::Fields{{"taskId", "1"}, {"isDouble", "0"}};
         }},
        {"cash mission", "/game/receiveCashTask", [&](Player& p) {
             WinLevels(p, 5);
             // The code is built from the player's own code, which differs from case to case, so
             // no two cases bind with the same one.
             EXPECT_EQ(Post("/wxBind", {{"jsCode", "wx-cash-" + p.code}}, &p)["ret"], 200);
             return protocol::Fields{{"cashId", "1"}};
         }},
        {"withdrawal", "/game/redWithdraw", [&](Player& p) {
             EXPECT_EQ(Post("/wxBind", {{"jsCode", "wx-draw-" + p.code}}, &p)["ret"], 200);
             EXPECT_EQ(Post("/game/receiveRedPacketPoint", {}, &p)["ret"], 200);
             return protocol::Fields{{"redId", "1"}};
         }},
        {"roulette", "/game/lottery", [&](Player&) { return protocol::Fields{}; }},
        {"lucky numbers", "/game/selectNumber", [&](Player&) { return protocol::Fields{{"number", "[1,2,3,4,5,6]"}}; }},
        {"lucky prize", "/game/receiveReward", [&](Player& p) {
             EXPECT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5,6]"}}, &p)["ret"], 200);
             clock_.Advance(9 * 3600 * 1000LL);  // past today's draw
             return protocol::Fields{};
         }},
        {"scratch card", "/game/afterGuaGuaLe", [&](Player& p) {
             json card = Post("/game/beforeGuaGuaLe", {}, &p);
             EXPECT_EQ(card["ret"], 200);
             // The form must answer the card this player was just dealt: the gold claimed is three
             // times its value, so a card of 20 is claimed with "60".
             return protocol::Fields{{"gold", std::to_string(card["data"]["value"].get<std::int64_t>() * 3)}};
         }},
        {"activity sign-up", "/game/update", [&](Player&) { return protocol::Fields{{"activityAmount", std::to_string(activity)}}; }},
        {"red packet", "/game/update", [&](Player& p) {
             WinLevels(p, 3);
             return protocol::Fields{{"adType", "0"}, {"redEnergy", "1"}};
         }},
        {"level-up reward", "/game/update", [&](Player& p) {
             WinLevels(p, 5);
             return protocol::Fields{{"adType", "1"}};
         }},
        {"novice packet", "/game/receiveRedPacketPoint", [&](Player&) { return protocol::Fields{}; }},
        {"WeChat binding", "/wxBind", [&](Player& p) { return protocol::Fields{{"jsCode", "wx-bind-" + p.code}}; }},
        {"feedback", "/game/userQuestion", [&](Player&) { return protocol::Fields{{"context", "好听"}}; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case keeps one case's levels, coins and claims from deciding
        // another's outcome.
        Player p = NewPlayer("keyed-" + std::to_string(n));
        // The counter moves on here, after the player's name has used it, so name and key share a
        // number: case 0 is "keyed-0" with a key starting "k0". The keys are 34 or 35 characters
        // long, well below the length refused further down.
        const std::string key = "k" + std::to_string(n++) + "0123456789abcdef0123456789abcdef";
        // Runs once per case, and the resends reuse its fields. Calling it again would move the
        // clock and win further levels, and the scratch card would be dealt anew.
        const protocol::Fields fields = c.setUp(p);
        const Answer first = PostKeyed(c.path, fields, p, key);
        // The first post has to succeed: a refusal is not kept for its key, so a resend would be
        // decided again and the comparison below would prove nothing.
        ASSERT_EQ(first.body["ret"], 200) << first.body.dump();
        // Taken after the first post has been applied, so a later difference can come from the
        // resends alone.
        const std::string rows = Rows();
        const std::int64_t balance = Balance(p);
        clock_.Advance(3000);  // late enough for any rule that looks at the time
        // The second resend shows that answering from the stored reply does not use it up.
        for (int resend = 0; resend < 2; ++resend) {
            const Answer again = PostKeyed(c.path, fields, p, key);
            EXPECT_EQ(again.status, 200);
            // The whole body is compared, so an amount drawn again at random would show up as a
            // difference.
            EXPECT_EQ(again.body, first.body) << "a resend gets the first reply";
        }
        EXPECT_EQ(Rows(), rows) << "a resend changes nothing";
        EXPECT_EQ(Balance(p), balance);
    }
}

TEST_F(RequestKeyServer, ResentLoginBindsTheNewSessionAndPaysTheActivityOnce) {
    Player p = NewPlayer("keyed-login");
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "wx-login"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/update", {{"activityAmount", "1"}}, &p)["ret"], 200);
    clock_.Advance(kDayMs);  // the sign-up pays on a login of a later day
    const protocol::Fields fields = {{"channel", "unknow"}, {"channelId", "001"}, {"code", p.code}};
    const std::int64_t id = p.id;
    p.id = -1;  // the game logs in without its player id
    const Answer first = PostKeyed("/login", fields, p, "login-key-1");
    ASSERT_EQ(first.body["ret"], 200) << first.body.dump();
    EXPECT_EQ(first.body["data"]["redNum"], 1) << "the activity was paid";
    const std::string rows = Rows();
    // PostKeyed updates the player's session from the reply's cookie, so the first session is
    // copied before the resend replaces it.
    const std::string firstSession = p.session;
    clock_.Advance(5000);
    const Answer again = PostKeyed("/login", fields, p, "login-key-1");
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(Rows(), rows) << "nothing paid twice";
    // The body is replayed but the session is not: each of the two replies carries its own cookie.
    // The snapshots leave the sessions table out, so this does not disturb the comparison above.
    EXPECT_NE(p.session, firstSession) << "the resend's cookie is the live session";
    // The id was removed for the login only. The game's other posts name their player, so it is
    // restored before the new session is tried.
    p.id = id;
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200);
}

TEST_F(RequestKeyServer, FiftyConcurrentCopiesOfOneRequestApplyOnce) {
    Player p = NewPlayer("keyed-race");
    clock_.Advance(2000);
    protocol::Fields f = {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"},
                          {"playerId", std::to_string(p.id)}, {"v_type", "1.0.0"}};
    // The signature is computed over the fields present so far, so it goes in last. Signing once
    // and sharing the finished body makes the fifty requests identical.
    f.emplace_back("sign", protocol::CalcSign(f, HttpKey()));
    const std::string body = FormBody(f);
    // Sized before the threads start, so each one writes its own element without a lock and the
    // vector is never reallocated under them.
    std::vector<std::string> replies(50);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < replies.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread has its own client and so its own connection; sharing one would put the
            // requests in a queue instead of letting them race.
            httplib::Client c("127.0.0.1", server_->Port());
            c.set_read_timeout(30, 0);
            auto r = c.Post("/game/levelSync", {{"Cookie", "SESSION=" + p.session}, {"Idempotency-Key", "race-key"}}, body,
                            "application/x-www-form-urlencoded");
            // The error text is not JSON. Parsed without exceptions below, it becomes a discarded
            // value that does not equal the first reply, so the failure message shows the cause.
            replies[i] = r ? r->body : "no reply: " + httplib::to_string(r.error());
        });
    for (auto& t : threads) t.join();
    const json first = json::parse(replies[0], nullptr, false);
    ASSERT_EQ(first["ret"], 200) << replies[0];
    for (const auto& r : replies) EXPECT_EQ(json::parse(r, nullptr, false), first) << r;
    // The balance equals the prize of one win. A second copy that was applied would have added to
    // it.
    EXPECT_EQ(Balance(p), first["data"]["diamond"].get<std::int64_t>());
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["level"], 1);
}

TEST_F(RequestKeyServer, SameKeyWithAnotherFormIsRefusedAndChangesNothing) {
    Player p = NewPlayer("keyed-other");
    const Answer first = PostKeyed("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, p, "reused-key");
    ASSERT_EQ(first.body["ret"], 200);
    const std::string rows = Rows();
    struct Other {
        std::string path;
        protocol::Fields fields;
    };
    // Each entry differs from the first post in one respect. The last would succeed for this
    // player under a fresh key, so its refusal comes from the reused key and not from a game rule.
    const std::vector<Other> others = {
        {"/game/signDay", {{"isDouble", "1"}, {"signDayNum", "1"}}},  // another value
        {"/game/signDay", {{"isDouble", "0"}}},                       // a field less
        {"/game/receiveRedPacketPoint", {}},                          // another path
    };
    for (const auto& o : others) {
        const Answer a = PostKeyed(o.path, o.fields, p, "reused-key");
        EXPECT_EQ(a.status, 422) << o.path;
        EXPECT_EQ(a.body["ret"], 422);
        EXPECT_EQ(a.body["msg"], "请求编号已用于另一个请求，请重新操作");
    }
    EXPECT_EQ(Rows(), rows);
    // The 100 coins are the first sign-in's. A doubled sign-in or the novice packet would have
    // raised the balance.
    EXPECT_EQ(Balance(p), 100);
}

TEST_F(RequestKeyServer, WithoutAKeyEveryPostIsDecidedAfresh) {
    Player p = NewPlayer("unkeyed");
    ASSERT_EQ(Win(p, 1)["ret"], 200);
    json again = Win(p, 1);
    EXPECT_EQ(again["ret"], 409) << "the same level cannot be won twice";
    EXPECT_EQ(again["msg"], "关卡进度不一致，请重新进入游戏");
    // Posts without a key leave no entry behind, whether they succeed or are refused.
    EXPECT_EQ(server_->GetGame().RequestKeyCount(), 0);
}

TEST_F(RequestKeyServer, RefusalsAreNotKeptForTheKeyAndMalformedKeysAreRefused) {
    Player p = NewPlayer("keyed-refused");
    const protocol::Fields win = {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}};
    // 200 ms is too early for a win. The next step brings the total to 2200 ms, and the same form
    // with the same key then succeeds.
    clock_.Advance(200);
    EXPECT_EQ(PostKeyed("/game/levelSync", win, p, "early-key").body["ret"], 409) << "too fast";
    clock_.Advance(2000);
    const Answer later = PostKeyed("/game/levelSync", win, p, "early-key");
    EXPECT_EQ(later.body["ret"], 200) << "a refusal changed nothing, so the resend is decided again";
    // One key that is too long at 129 characters and two with a character that is not accepted.
    // The form itself is a valid sign-in, so the key is the one reason to refuse it.
    for (const std::string bad : {std::string(129, 'a'), std::string("has space"), std::string("semi;colon")}) {
        const Answer a = PostKeyed("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, p, bad);
        EXPECT_EQ(a.status, 400) << bad;
        EXPECT_EQ(a.body["msg"], "请求参数错误：Idempotency-Key");
    }
    // The balance is still the win's prize alone, so none of the malformed keys let the sign-in
    // pay.
    EXPECT_EQ(Balance(p), later.body["data"]["diamond"].get<std::int64_t>());
}

TEST_F(RequestKeyServer, AReplyLostAfterTheCommitIsAnsweredByTheResend) {
    Player p = NewPlayer("keyed-lost");
    // Atomic because the callback runs on the server's side, on another thread than the test.
    std::atomic<int> dropped{0};
    // Returning true loses the reply. The path is compared first, so posts to other paths do not
    // move the counter, and the post-increment makes the first matching post the one that is lost.
    server_->SetReplyFault([&](const std::string& path) { return path == "/game/levelSync" && dropped++ == 0; });
    clock_.Advance(2000);
    const protocol::Fields win = {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}};
    const Answer lost = PostKeyed("/game/levelSync", win, p, "lost-key");
    EXPECT_EQ(lost.status, 500);
    EXPECT_EQ(lost.body["ret"], 500);
    const Answer resent = PostKeyed("/game/levelSync", win, p, "lost-key");
    ASSERT_EQ(resent.body["ret"], 200) << "a resent win is not refused after it paid";
    const std::int64_t coins = resent.body["data"]["diamond"];
    // The player started with nothing, so the total after the win equals the prize. Had the lost
    // post paid separately, the total would be larger.
    EXPECT_EQ(resent.body["data"]["diamondTotal"], coins);
    EXPECT_EQ(Balance(p), coins) << "paid once";
    // The callback holds a reference to the local counter, so it is taken out before the counter
    // goes out of scope.
    server_->SetReplyFault(nullptr);
}

TEST_F(RequestKeyServer, KeysAreKeptADayThenPurged) {
    Player p = NewPlayer("keyed-purge");
    ASSERT_EQ(PostKeyed("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, p, "old-key").body["ret"], 200);
    EXPECT_EQ(server_->GetGame().RequestKeyCount(), 1);
    clock_.Advance(23 * 3600 * 1000LL);
    // Moving the clock sends nothing to the server, so an ordinary post is made before the count
    // to give it an occasion to purge.
    ASSERT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200);
    EXPECT_EQ(server_->GetGame().RequestKeyCount(), 1) << "kept for a day";
    EXPECT_EQ(PostKeyed("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, p, "old-key").body["data"]["diamond"], 100)
        << "still answered from the store";
    // The key is now 25 hours old, although it was last used two hours ago. The zero below
    // therefore also shows that a resend does not extend a key's life.
    clock_.Advance(2 * 3600 * 1000LL);
    ASSERT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200);
    EXPECT_EQ(server_->GetGame().RequestKeyCount(), 0) << "purged after the retention";
}
