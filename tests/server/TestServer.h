#pragma once
// A real server on a loopback port with a fresh data folder and a hand-set clock, and a
// client that signs its posts and keeps the session cookie like the game does.
#include "tests/support/TempDir.h"
#include "tests/support/ThrowAwayPostgres.h"
#include "protocol/Protocol.h"
#include "server/Server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <string>

namespace tq_test {

using nlohmann::json;

// 2026-03-02 04:00:00 UTC (12:00 in China), a Monday.
constexpr std::int64_t kStartMs = 1772424000000LL;
constexpr std::int64_t kDayMs = 86'400'000LL;

inline std::string UrlEncode(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

inline std::string FormBody(const protocol::Fields& fields) {
    std::string body;
    for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + UrlEncode(k) + "=" + UrlEncode(v);
    return body;
}

using TempDir = tq_test_support::TempDir;

// The game's side of the conversation for one device.
struct Player {
    std::string code;
    std::string session;
    std::int64_t id = -1;
    json login;
};

struct Answer {
    int status = 0;  // 0 = no response
    json body;
};

// A signed post as the game sends it: caller's fields, then "playerId" once logged in, "v_type",
// and "sign" last; the session cookie when there is one, the request key header
// "Idempotency-Key" unless key is "". A new session from the answer is kept in *p.
inline Answer SignedPost(httplib::Client& client, const std::string& httpKey, const std::string& path, protocol::Fields fields,
                         Player* p, const std::string& key, std::string* setCookie = nullptr) {
    if (p && p->id != -1) fields.emplace_back("playerId", std::to_string(p->id));
    fields.emplace_back("v_type", "1.0.0");
    const std::string sign = protocol::CalcSign(fields, httpKey);
    fields.emplace_back("sign", sign);
    httplib::Headers headers;
    if (p && !p->session.empty()) headers.emplace("Cookie", "SESSION=" + p->session);
    if (!key.empty()) headers.emplace("Idempotency-Key", key);
    auto res = client.Post(path.c_str(), headers, FormBody(fields), "application/x-www-form-urlencoded");
    if (!res) return {};
    if (p && res->has_header("Set-Cookie")) {
        std::string c = res->get_header_value("Set-Cookie");
        c = c.substr(0, c.find(';'));
        p->session = c.substr(c.find('=') + 1);
    }
    if (setCookie) *setCookie = res->get_header_value("Set-Cookie");
    return {res->status, json::parse(res->body, nullptr, false)};
}

// An install report as the game sends it, its secret fields encrypted with aesKey.
inline json InstallReport(const std::string& aesKey, const std::string& oaid) {
    auto enc = [&](const std::string& v) { return protocol::AesEncrypt(v, aesKey).value(); };
    return {{"oaid", enc(oaid)}, {"imei", ""}, {"androidId", ""}, {"eventType", enc("0")},
            {"realChannel", enc("001")}, {"packageName", enc("com.vumo.song")}, {"version", "1.0.0"},
            {"channel", "001"}, {"appClient", "100001"}, {"projectId", "5"}};
}

// The store a server test runs on: the SQLite file, or a fresh database of the test program's
// own PostgreSQL server.
enum class StoreKind { Sqlite, Postgres };
inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}
#define TQ_ON_EVERY_STORE(Fixture) \
    INSTANTIATE_TEST_SUITE_P(Stores, Fixture, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreName)

class ServerFixture : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { StartServer(); }
    void TearDown() override { StopServer(); }

    virtual void Configure(server::ServerSettings&) {}

    void StartServer() {
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = data_.Path() + "/data";
        s.contentDir = TQ_CONTENT_DIR;
        s.songsDir = data_.Path() + "/songs";
        s.rules.seed = 42;
        if (GetParam() == StoreKind::Postgres) {
            auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
            ASSERT_TRUE(pg.Up()) << pg.Error();
            // A restart in the middle of a test comes back to the same database.
            if (database_.empty()) database_ = pg.NewDatabase();
            ASSERT_FALSE(database_.empty()) << "cannot create a test database";
            s.database = database_;
        }
        WriteSongs(s.songsDir);
        Configure(s);
        settings_ = s;
        server_ = std::make_unique<server::Server>(s, &clock_);
        auto err = server_->Start();
        ASSERT_FALSE(err.has_value()) << *err;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
        client_->set_read_timeout(5, 0);
    }
    void StopServer() {
        client_.reset();
        if (server_) server_->Stop();
        server_.reset();
    }

    // Distinct bytes per song so a test can tell which file was served.
    static void WriteSongs(const std::string& dir) {
        std::filesystem::create_directories(dir);
        server::Catalogue c;
        ASSERT_FALSE(server::Catalogue::Load(std::string(TQ_CONTENT_DIR) + "/songs/catalogue.json", &c).has_value());
        for (const auto& song : c.Songs()) std::ofstream(dir + "/" + song.key + ".mp3", std::ios::binary) << "ID3-fake-" << song.key;
    }

    const std::string& HttpKey() const { return server_->ServerKeys().httpKey; }

    // A signed post as the game sends it: caller's fields, then "playerId" once logged in,
    // "v_type", and "sign" last; the session cookie when there is one.
    json Post(const std::string& path, protocol::Fields fields, Player* p = nullptr, std::string* setCookie = nullptr) {
        return Send(path, std::move(fields), p, {}, setCookie).body;
    }

    Answer PostKeyed(const std::string& path, protocol::Fields fields, Player& p, const std::string& key) {
        return Send(path, std::move(fields), &p, key, nullptr);
    }

    Answer Send(const std::string& path, protocol::Fields fields, Player* p, const std::string& key, std::string* setCookie) {
        Answer a = SignedPost(*client_, HttpKey(), path, std::move(fields), p, key, setCookie);
        if (a.status == 0) ADD_FAILURE() << "no response for " << path;
        return a;
    }

    json Login(Player& p) {
        json r = Post("/login", {{"channel", "unknow"}, {"channelId", "001"}, {"code", p.code}}, &p);
        if (r.value("ret", 0) == 200) {
            p.id = r["data"]["playerId"].get<std::int64_t>();
            p.login = r["data"];
        }
        return r;
    }

    Player NewPlayer(const std::string& code) {
        Player p;
        p.code = code;
        EXPECT_EQ(Login(p)["ret"], 200);
        return p;
    }

    json Win(Player& p, std::int64_t level, bool dbl = false) {
        if (!dbl) clock_.Advance(2000);
        return Post("/game/levelSync", {{"isWin", "1"}, {"isDouble", dbl ? "1" : "0"}, {"hp", "5"}, {"level", std::to_string(level)}}, &p);
    }

    std::int64_t Balance(const Player& p) {
        auto [balance, sum] = server_->GetGame().BalanceAndLedger(p.id);
        EXPECT_EQ(balance, sum) << "ledger sum differs from the balance";
        return balance;
    }

    TempDir data_;
    server::ManualClock clock_{kStartMs};
    server::ServerSettings settings_;
    std::string database_;  // the PostgreSQL test database, once made
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace tq_test
