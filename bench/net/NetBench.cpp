// Address and form encoding, and loopback round trips through the client's per-frame pump.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "engine/base/App.h"
#include "engine/net/Http.h"

using namespace engine::net;

static void BM_EncodeUrl(benchmark::State& state) {
    const std::string url = "http://127.0.0.1:9220/music/1001小星星一闪一闪亮晶晶 (live).mp3?v=%E6%AD%8C&x=1";
    for (auto _ : state) benchmark::DoNotOptimize(EncodeUrl(url));
}
BENCHMARK(BM_EncodeUrl);

static void BM_FormBody(benchmark::State& state) {
    Request r = Request::Post("http://127.0.0.1/x");
    for (int i = 0; i < 10; ++i) r.AddField("field" + std::to_string(i), "值 value & " + std::to_string(i * 7919));
    for (auto _ : state) benchmark::DoNotOptimize(r.BodyBytes());
}
BENCHMARK(BM_FormBody);

// `range(0)` requests in flight at once, each a GET answered by a loopback server. The server
// needs TCP_NODELAY: without it a reused connection waits for the client's delayed ACK (~30 ms).
static void BM_LoopbackRoundTrips(benchmark::State& state) {
    httplib::Server server;
    server.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.set_tcp_nodelay(true);
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    {
        engine::App app;
        HttpClient client(app);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
        const int batch = static_cast<int>(state.range(0));
        int failures = 0;
        for (auto _ : state) {
            for (int i = 0; i < batch; ++i)
                client.Send(Request::Get(url), [&](const Completion& c) { failures += c.HasResponse() ? 0 : 1; });
            if (!client.StepUntilIdle(5, 0)) state.SkipWithError("requests did not finish");
        }
        state.SetItemsProcessed(state.iterations() * batch);
        state.counters["failures"] = failures;
    }
    server.stop();
    t.join();
}
BENCHMARK(BM_LoopbackRoundTrips)->Arg(1)->Arg(4)->UseRealTime();

// One request at a time with the pump spun without waiting: arg 0 reuses the connection,
// arg 1 opens a new one per request ("Connection: close").
static void BM_LoopbackSpin(benchmark::State& state) {
    httplib::Server server;
    server.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.set_tcp_nodelay(true);
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    {
        engine::App app;
        HttpClient client(app);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
        for (auto _ : state) {
            Request r = Request::Get(url);
            if (state.range(0)) r.AddHeader("Connection", "close");
            client.Send(r, [&](const Completion&) {});
            while (client.InFlight()) client.Update();
        }
    }
    server.stop();
    t.join();
}
BENCHMARK(BM_LoopbackSpin)->Arg(0)->Arg(1)->UseRealTime();

BENCHMARK_MAIN();
