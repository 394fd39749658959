// Load generator: simulated players against one in-process server on a loopback port.
// Each benchmark thread is one client connection. "SignedPlay" threads are players (login,
// then level wins with doublings and roulette spins, every post signed and with its session);
// "Healthz" hits the unsigned health check of the same server for comparison. Reports
// requests per second and latency percentiles (microseconds) per thread, averaged.
#include "engine/base/Log.h"
#include "protocol/Protocol.h"
#include "server/Server.h"
#include "tests/support/ThrowAwayPostgres.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

namespace {

std::string Encode(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out.push_back(static_cast<char>(c));
        else { out.push_back('%'); out.push_back(kHex[c >> 4]); out.push_back(kHex[c & 15]); }
    }
    return out;
}

struct Shared {
    std::string dir;
    std::unique_ptr<server::Server> server;
    Shared() {
        char tmpl[] = "/tmp/tq-server-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        engine::Logger::SetConsole(false);  // one log line per request would measure the terminal
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = dir;
        s.songsDir = dir + "/songs";
        s.threads = 16;
        s.rules.minLevelMillis = 0;  // simulated players answer at machine speed
        s.rules.seed = 7;
        server = std::make_unique<server::Server>(s);
        if (auto err = server->Start()) {
            std::fprintf(stderr, "server failed: %s\n", err->c_str());
            std::exit(1);
        }
    }
    ~Shared() {
        server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Shared& Instance() {
    static Shared s;
    return s;
}

std::atomic<int> gDevice{0};

void Percentiles(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(us.size())))]; };
    state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p90_us"] = benchmark::Counter(at(0.90), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

class PlayerClient {
public:
    explicit PlayerClient(int port, std::string httpKey = {}) : cli_("127.0.0.1", port), httpKey_(std::move(httpKey)) {
        cli_.set_keep_alive(true);
        cli_.set_tcp_nodelay(true);
    }

    nlohmann::json Post(const std::string& path, protocol::Fields f) {
        if (id_ >= 0) f.emplace_back("playerId", std::to_string(id_));
        f.emplace_back("v_type", "1.0.0");
        const std::string sign = protocol::CalcSign(f, httpKey_.empty() ? Instance().server->ServerKeys().httpKey : httpKey_);
        f.emplace_back("sign", sign);
        std::string body;
        for (const auto& [k, v] : f) body += (body.empty() ? "" : "&") + Encode(k) + "=" + Encode(v);
        httplib::Headers h;
        if (!session_.empty()) h.emplace("Cookie", "SESSION=" + session_);
        auto res = cli_.Post(path.c_str(), h, body, "application/x-www-form-urlencoded");
        if (!res) return nullptr;
        if (res->has_header("Set-Cookie")) {
            std::string c = res->get_header_value("Set-Cookie");
            c = c.substr(0, c.find(';'));
            session_ = c.substr(c.find('=') + 1);
        }
        return nlohmann::json::parse(res->body, nullptr, false);
    }
    bool Login() {
        auto r = Post("/login", {{"channel", "unknow"}, {"channelId", "001"}, {"code", "bench-" + std::to_string(++gDevice)}});
        if (!r.is_object() || r["ret"] != 200) return false;
        id_ = r["data"]["playerId"];
        return true;
    }
    httplib::Client& Raw() { return cli_; }

private:
    httplib::Client cli_;
    std::string httpKey_;
    std::string session_;
    std::int64_t id_ = -1;
};

void BM_SignedPlay(benchmark::State& state) {
    PlayerClient player(Instance().server->Port());
    if (!player.Login()) {
        state.SkipWithError("login failed");
        return;
    }
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(state.max_iterations));
    std::int64_t level = 1, failures = 0;
    int step = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        nlohmann::json r;
        switch (step++ % 4) {
            case 0: case 1:
                r = player.Post("/game/levelSync", {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", std::to_string(level)}});
                if (r.is_object() && r["ret"] == 200) ++level;
                break;
            case 2:
                r = player.Post("/game/levelSync", {{"isWin", "1"}, {"isDouble", "1"}, {"hp", "5"}, {"level", std::to_string(level - 1)}});
                break;
            default:
                r = player.Post("/game/lottery", {});  // refused once the daily budget is spent: still a full signed post
                break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (!r.is_object()) ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["no_answer"] = benchmark::Counter(static_cast<double>(failures), benchmark::Counter::kDefaults);
    Percentiles(state, us);
}

void BM_Healthz(benchmark::State& state) {
    PlayerClient client(Instance().server->Port());
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto res = client.Raw().Get("/healthz");
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (!res || res->status != 200) {
            state.SkipWithError("health check failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    Percentiles(state, us);
}

// The same signed posts against each store: SQLite (one server), and one, two or four server
// instances on one PostgreSQL database, players spread over the instances round robin. The
// instances live in this process, each with its own threads and connection pool as a separate
// process would have (they share this machine's cores with the clients and the database).
struct Fleet {
    std::string dir;
    std::vector<std::unique_ptr<server::Server>> servers;
    Fleet(int instances, bool postgres) {
        char tmpl[] = "/tmp/tq-store-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        engine::Logger::SetConsole(false);
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = dir;
        s.songsDir = dir + "/songs";
        s.threads = 16;
        s.rules.minLevelMillis = 0;
        s.rules.seed = 7;
        if (postgres) {
            auto& pg = tq_test_support::ThrowAwayPostgres::Shared();
            if (!pg.Up()) {
                std::fprintf(stderr, "PostgreSQL: %s\n", pg.Error().c_str());
                std::exit(1);
            }
            s.database = pg.NewDatabase();
        }
        for (int i = 0; i < instances; ++i) {
            servers.push_back(std::make_unique<server::Server>(s));
            if (auto err = servers.back()->Start()) {
                std::fprintf(stderr, "server failed: %s\n", err->c_str());
                std::exit(1);
            }
        }
    }
    ~Fleet() {
        for (auto& s : servers) s->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::unique_ptr<Fleet> gFleet;

// range(0): 0 = SQLite, else the number of server instances on PostgreSQL.
void BM_StoreSignedPosts(benchmark::State& state) {
    if (state.thread_index() == 0) gFleet = std::make_unique<Fleet>(std::max<int>(1, static_cast<int>(state.range(0))), state.range(0) > 0);
    // The other threads wait for the fleet at the loop's start (the library's barrier).
    std::vector<double> us;
    std::unique_ptr<PlayerClient> player;
    std::int64_t level = 1, failures = 0;
    for (auto _ : state) {
        if (!player) {
            const auto& servers = gFleet->servers;
            player = std::make_unique<PlayerClient>(servers[static_cast<std::size_t>(state.thread_index()) % servers.size()]->Port(),
                                                    servers[0]->ServerKeys().httpKey);
            if (!player->Login()) ++failures;
        }
        const auto t0 = std::chrono::steady_clock::now();
        auto r = player->Post("/game/levelSync", {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", std::to_string(level)}});
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (r.is_object() && r["ret"] == 200) ++level; else ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failures), benchmark::Counter::kDefaults);
    Percentiles(state, us);
}

void StoreArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("pg_servers");
    for (int kind : {0, 1, 2, 4}) b->Arg(kind);
}

// Bounded: a fixed number of requests per simulated player.
BENCHMARK(BM_Healthz)->Iterations(3000)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SignedPlay)->Iterations(3000)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_StoreSignedPosts)->Apply(StoreArgs)->Iterations(100)->Threads(64)->Threads(256)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
