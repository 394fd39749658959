// Pieces of the server without the network: configuration tables, the level table, the log.
#include "TestServer.h"

#include "engine/base/Log.h"

#include <fstream>
#include <set>
#include <sstream>

using namespace tq_test;

namespace {
std::string ShippedConfig() {
    std::ifstream in(std::string(TQ_CONTENT_DIR) + "/config/config.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(ConfigTables, ShippedFileHasEveryKeyAndSensibleTables) {
    std::string why;
    auto t = server::ConfigTables::Parse(ShippedConfig(), &why);
    ASSERT_TRUE(t.has_value()) << why;
    EXPECT_EQ(t->signs.size(), 7u);
    EXPECT_EQ(t->drawSeconds, 20 * 3600);
    std::set<int> types;
    for (const auto& i : t->lotteryItems) types.insert(i.type);
    EXPECT_EQ(types, (std::set<int>{1, 2, 3}));
    // Every red-packet count from 1 upwards has a row.
    for (int c : {0, 1, 2, 5, 6, 20, 21, 5000}) EXPECT_NE(t->RedpocketFor(c), nullptr) << c;
    EXPECT_FALSE(t->activities.empty());
    EXPECT_TRUE(t->cash.front().isNew);
}

TEST(ConfigTables, MissingOrMistypedKeysAreNamed) {
    for (const char* key : {"hp", "cash", "sign", "lottery_items", "notice_time", "ad_platform_weights", "lucky_number"}) {
        auto j = nlohmann::json::parse(ShippedConfig());
        j.erase(key);
        std::string why;
        EXPECT_FALSE(server::ConfigTables::Parse(j.dump(), &why).has_value()) << key;
        EXPECT_NE(why.find(key), std::string::npos) << why;
    }
    auto j = nlohmann::json::parse(ShippedConfig());
    j["cash"] = "many";
    std::string why;
    EXPECT_FALSE(server::ConfigTables::Parse(j.dump(), &why).has_value());
    EXPECT_FALSE(server::ConfigTables::Parse("[1,2]", &why).has_value());
    j = nlohmann::json::parse(ShippedConfig());
    j["lucky_number"]["draw_time"] = "25:00:00";
    EXPECT_FALSE(server::ConfigTables::Parse(j.dump(), &why).has_value());
}

TEST(ConfigTables, RankIsTheFigureWhoseBandHoldsTheLevel) {
    server::ConfigTables t;
    t.figures = {{1, 1, 0, 0, 1}, {2, 2, 10, 100, 1}, {3, 3, 30, 200, 1}};
    const struct { int nowLevel, rank; } cases[] = {{1, 1}, {10, 1}, {11, 2}, {30, 2}, {31, 3}, {500, 3}};
    for (const auto& c : cases) EXPECT_EQ(t.RankFor(c.nowLevel), c.rank) << c.nowLevel;
}

TEST(Catalogue, LevelTableNamesEverySongWithTwoOtherTitles) {
    std::vector<server::Song> songs;
    for (int i = 0; i < 24; ++i) songs.push_back({"song" + std::to_string(i), "歌" + std::to_string(i)});
    const auto c = server::Catalogue::FromSongs(songs);
    const auto& m = c.MusicJson();
    ASSERT_EQ(m.size(), 72u);
    std::map<std::string, int> rightCount;
    std::set<int> ids, positions;
    for (const auto& rec : m) {
        ids.insert(rec["id"].get<int>());
        const int a = rec["answer"];
        positions.insert(a);
        const std::string right = rec[std::to_string(a)];
        ++rightCount[right];
        EXPECT_EQ((std::set<std::string>{rec["1"], rec["2"], rec["3"]}).size(), 3u);
        const auto* song = c.SongForFile(std::to_string(rec["id"].get<int>()) + right);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->title, right);
        const int wrong = a % 3 + 1;
        EXPECT_EQ(c.SongForFile(std::to_string(rec["id"].get<int>()) + rec[std::to_string(wrong)].get<std::string>()), nullptr);
    }
    EXPECT_EQ(ids.size(), 72u);
    EXPECT_EQ(positions, (std::set<int>{1, 2, 3}));
    for (const auto& s : songs) EXPECT_EQ(rightCount[s.title], 3) << s.title;
    EXPECT_EQ(server::Catalogue::FromSongs(songs).MusicJson(), m) << "the same catalogue gives the same table";
}

TEST(Catalogue, RefusesBrokenCatalogues) {
    TempDir dir;
    const struct { const char* text; } cases[] = {
        {"{}"}, {"[{\"key\": \"a\"}]"}, {"[{\"key\": \"../x\", \"title\": \"t\"}, {\"key\": \"b\", \"title\": \"u\"}, {\"key\": \"c\", \"title\": \"v\"}]"},
        {"[{\"key\": \"a\", \"title\": \"t\"}, {\"key\": \"a\", \"title\": \"u\"}, {\"key\": \"c\", \"title\": \"v\"}]"},
        {"[{\"key\": \"a\", \"title\": \"t\"}]"}, {"not json"}};
    for (const auto& c : cases) {
        std::ofstream(dir.Path() + "/c.json") << c.text;
        server::Catalogue cat;
        EXPECT_TRUE(server::Catalogue::Load(dir.Path() + "/c.json", &cat).has_value()) << c.text;
    }
}

TEST(Keys, CreatedOnceWithTheRightShapesAndKept) {
    TempDir dir;
    server::Keys a, b;
    bool created = false;
    ASSERT_FALSE(server::LoadOrCreateKeys(dir.Path() + "/k/keys.json", &a, &created).has_value());
    EXPECT_TRUE(created);
    EXPECT_TRUE(server::ValidHttpKey(a.httpKey)) << a.httpKey;
    EXPECT_TRUE(server::ValidAesKey(a.aesKey)) << a.aesKey;
    ASSERT_FALSE(server::LoadOrCreateKeys(dir.Path() + "/k/keys.json", &b, &created).has_value());
    EXPECT_FALSE(created);
    EXPECT_EQ(a.httpKey, b.httpKey);
    EXPECT_EQ(a.aesKey, b.aesKey);
    EXPECT_EQ(std::filesystem::status(dir.Path() + "/k/keys.json").permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
    for (const char* bad : {"{}", "[]", "{\"httpKey\": \"0123456789abcdef0123456789ABCDEF\", \"AESKey\": \"0123456789abcdef\"}",
                            "{\"httpKey\": \"0123456789abcdef0123456789abcdef\", \"AESKey\": \"0123456789abcde!\"}"}) {
        std::ofstream(dir.Path() + "/bad.json") << bad;
        EXPECT_TRUE(server::LoadOrCreateKeys(dir.Path() + "/bad.json", &b).has_value()) << bad;
    }
}

TEST(Settings, RulesAndServerSectionAreReadAndCheckedByType) {
    server::ServerSettings s;
    auto j = nlohmann::json::parse(R"({"server": {"port": 0, "listen": "127.0.0.1", "hideMode": true},
        "levelCoins": {"min": 10, "max": 20}, "zoneOffsetMinutes": 0, "lottery": {"maxGroups": 3}})");
    ASSERT_FALSE(server::ApplySettingsJson(j, &s).has_value());
    EXPECT_EQ(s.port, 0);
    EXPECT_TRUE(s.hideMode);
    EXPECT_EQ(s.rules.levelCoinsMax, 20);
    EXPECT_EQ(s.rules.lotteryMaxGroups, 3);
    auto limits = nlohmann::json::parse(R"({"server": {"headerDeadlineMillis": 2000, "bodyDeadlineMillis": 3000, "idleMillis": 400},
        "requestKeyHours": 48, "requestKeyPurgeMinutes": 5, "sessionDays": 7, "reportsPerMinute": 10})");
    ASSERT_FALSE(server::ApplySettingsJson(limits, &s).has_value());
    EXPECT_EQ(s.headerDeadlineMillis, 2000);
    EXPECT_EQ(s.bodyDeadlineMillis, 3000);
    EXPECT_EQ(s.idleMillis, 400);
    EXPECT_EQ(s.rules.requestKeyHours, 48);
    EXPECT_EQ(s.rules.requestKeyPurgeMinutes, 5);
    EXPECT_EQ(s.rules.sessionDays, 7);
    EXPECT_EQ(s.rules.reportsPerMinute, 10);
    for (const char* bad : {R"({"levelCoins": {"min": "x"}})", R"({"levelCoins": {"min": 30, "max": 20}})",
                            R"({"server": {"port": "9220"}})", R"({"lottery": {"prizes": [[1, 2]]}})", "[]",
                            R"({"requestKeyHours": 23})", R"({"sessionDays": 0})", R"({"reportsPerMinute": 0})",
                            R"({"server": {"headerDeadlineMillis": 10}})", R"({"server": {"threads": 0}})"}) {
        server::ServerSettings t;
        EXPECT_TRUE(server::ApplySettingsJson(nlohmann::json::parse(bad), &t).has_value()) << bad;
    }
}

TEST_F(ServerFixture, RequestLogCarriesNoFieldValues) {
    engine::LogCapture capture;
    Player p = NewPlayer("secret-device-code");
    ASSERT_EQ(Post("/game/userQuestion", {{"context", "private words"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "secret-wechat-code"}}, &p)["ret"], 200);
    // Each line is written once its request is handled; wait for it, bounded.
    auto logged = [&](const std::string& text) {
        for (int i = 0; i < 200 && !capture.Contains(text); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return capture.Contains(text);
    };
    EXPECT_TRUE(logged("POST /login player=" + std::to_string(p.id) + " ret=200"));
    EXPECT_TRUE(logged("POST /game/userQuestion player=" + std::to_string(p.id) + " ret=200"));
    for (const std::string& secret : {std::string("secret-device-code"), std::string("private words"),
                                      std::string("secret-wechat-code"), p.session, HttpKey()})
        EXPECT_FALSE(capture.Contains(secret)) << secret;
}

TEST(Store, MoveCoinsNeverTakesTheBalanceBelowZero) {
    tq_test::TempDir dir;
    server::Store store(dir.Path() + "/data");
    server::Player p = store.CreatePlayer("coins-device", "unknow", "001", 5, tq_test::kStartMs);
    ASSERT_TRUE(store.MoveCoins(p, 100, "level", tq_test::kStartMs));
    struct Case {
        std::int64_t delta;
        bool moved;
        std::int64_t balance;
    };
    // The store's own guard, with no game rule in front of it.
    for (const Case& c : {Case{-101, false, 100}, Case{-100, true, 0}, Case{-1, false, 0}, Case{0, true, 0}}) {
        EXPECT_EQ(store.MoveCoins(p, c.delta, "withdraw", tq_test::kStartMs), c.moved) << c.delta;
        EXPECT_EQ(p.diamond, c.balance) << c.delta;
        EXPECT_EQ(store.FindPlayer(p.id)->diamond, c.balance) << c.delta;
        EXPECT_EQ(store.LedgerSum(p.id), c.balance) << c.delta;
    }
    EXPECT_EQ(store.Ledger(p.id, 10, false).size(), 3u) << "a refused move writes no ledger row";
}
