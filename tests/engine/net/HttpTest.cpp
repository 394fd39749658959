/*
 * Runs the HTTP client against real loopback servers and checks what goes over the wire and how
 * each request ends. Server handlers run on httplib's threads, while the client's callbacks run on
 * the test thread inside App::Step, in the Http phase. A test therefore sends, then steps frames
 * through RunUntil or SendAndWait until its callback has fired. Any HTTP status counts as a
 * response; a request that gets none carries a NoResponse reason instead. Handlers that must
 * answer late wait in TestServer::Hold until the test calls Release.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <mutex>
#include <thread>

#include "engine/base/App.h"
#include "engine/net/Http.h"
#include "tests/support/RefusingPort.h"

using namespace engine::net;

namespace {

// A loopback server on a port chosen by the OS, stopped by its destructor.
class TestServer {
public:
    // Binds before the thread starts, so the port is known as soon as the constructor returns,
    // then waits up to 5 s for the server to run. Without that wait a short test could reach
    // stop() before listening has begun.
    TestServer() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };  // one per connection below
        // Sends small replies at once instead of letting TCP hold them back to fill a packet.
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    }
    ~TestServer() {
        // Frees handlers still waiting in Hold first; otherwise the join below could last until
        // their 5 s are over.
        Release();
        server_.stop();
        thread_.join();
    }
    // The two operators make the fixture read like a pointer to the httplib server when routes are
    // added.
    httplib::Server& operator*() { return server_; }
    httplib::Server* operator->() { return &server_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Handlers that hold their answer wait here until the test lets them go (or 5 s pass).
    void Hold() {
        std::unique_lock lock(mutex_);
        // The predicate covers a Release that came before the wait, as well as spurious wakeups.
        cv_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            // Stays set for the server's lifetime: after one Release, later calls to Hold return
            // at once.
            released_ = true;
        }
        cv_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

using tq_test_support::RefusingPort;

// Holds one server, one loop and one client per test, with helpers that turn the asynchronous
// client into a plain send and wait.
class HttpTest : public ::testing::Test {
protected:
    // Steps frames until pred holds or 5 s of wall time pass.
    template <class Pred>
    bool RunUntil(Pred pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            // Steps before testing pred, since callbacks run only inside a frame, then waits for
            // network activity so that the loop doesn't spin.
            app.Step(1.0 / 60.0);
            if (pred()) return true;
            client.WaitForActivity(10);
        }
        // Tests once more, as the deadline may pass during the wait.
        return pred();
    }

    // Sends a request and steps the loop until its callback has stored the completion. When none
    // comes in time, it records a failure with the address and returns a default Completion, so
    // the caller's own checks still run.
    Completion SendAndWait(const Request& r) {
        std::optional<Completion> got;
        client.Send(r, [&](const Completion& c) { got = c; });
        EXPECT_TRUE(RunUntil([&] { return got.has_value(); })) << r.url;
        return got.value_or(Completion{});
    }

    // The order matters: the client is destroyed first, then the loop it was built on, and the
    // server last.
    TestServer server;
    engine::App app;
    HttpClient client{app};
};

TEST_F(HttpTest, FormFieldsArriveInOrderAndResendIsIdentical) {
    std::vector<std::string> bodies;
    std::vector<std::string> order;
    server->Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        bodies.push_back(req.body);
        // Keeps only the fields of the latest request, while bodies collects both.
        order.clear();
        for (const auto& [k, v] : req.params) order.push_back(k + "=" + v);
        // Echoes the request's content type in the reply body, where the test can read it.
        res.set_content(req.get_header_value("Content-Type"), "text/plain");
    });
    Request r = Request::Post(server.Url("/form"));
    // The middle value holds what form encoding must change: Chinese text, a space, and the
    // separators & and =.
    r.AddField("zeta", "1").AddField("alpha", "中 文&=").AddField("sign", "abc");
    Completion first = SendAndWait(r);
    ASSERT_TRUE(first.HasResponse());
    EXPECT_EQ(first.response->status, 200);
    EXPECT_EQ(first.response->body, "application/x-www-form-urlencoded");
    // Resends the request handed back in the completion, not the local r, so that copy must be
    // complete enough to repeat.
    Completion second = SendAndWait(*first.request);
    ASSERT_TRUE(second.HasResponse());
    ASSERT_EQ(bodies.size(), 2u);
    // Fields keep the order they were added in. The space becomes +, & becomes %26 and = becomes
    // %3D; each Chinese character turns into its three UTF-8 bytes.
    EXPECT_EQ(bodies[0], "zeta=1&alpha=%E4%B8%AD+%E6%96%87%26%3D&sign=abc");
    EXPECT_EQ(bodies[1], bodies[0]);
    // httplib's params are a sorted multimap, so check the decoded values, not their order
    EXPECT_EQ(order, (std::vector<std::string>{"alpha=中 文&=", "sign=abc", "zeta=1"}));
}

TEST_F(HttpTest, CookiesAreSentAndEverySetCookieIsSeenInOrder) {
    server->Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
        // Another header sits between the two cookies, so the client must collect repeats that are
        // not next to each other.
        res.set_header("Set-Cookie", "SESSION=abc123; Path=/; HttpOnly");
        res.set_header("X-Between", "1");
        res.set_header("Set-Cookie", "other=xyz");
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    Request r = Request::Get(server.Url("/cookie"));
    // Both cookies go out in one Cookie header, joined by "; " in the order added.
    r.AddCookie("SESSION", "old").AddCookie("b", "2");
    Completion c = SendAndWait(r);
    ASSERT_TRUE(c.HasResponse());
    EXPECT_EQ(c.response->body, "SESSION=old; b=2");
    // Each Set-Cookie is kept whole with its attributes; joining repeats by commas would not do
    // for this header.
    EXPECT_EQ(c.response->SetCookies(), (std::vector<std::string>{"SESSION=abc123; Path=/; HttpOnly", "other=xyz"}));
    // the raw header list keeps the repeats where they came
    int cookies = 0;
    for (const auto& h : c.response->headers)
        if (h.name == "Set-Cookie") ++cookies;
    EXPECT_EQ(cookies, 2);
}

TEST_F(HttpTest, StatusCodesAreResponsesNotFailures) {
    // Has no body, so a response must also be recognised without one.
    server->Get("/304", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
    server->Get("/500", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{\"ret\":500}", "application/json");
    });
    Completion notModified = SendAndWait(Request::Get(server.Url("/304")));
    ASSERT_TRUE(notModified.HasResponse());
    EXPECT_EQ(notModified.response->status, 304);
    EXPECT_EQ(notModified.reason, NoResponse::None);
    Completion error = SendAndWait(Request::Get(server.Url("/500")));
    ASSERT_TRUE(error.HasResponse());
    EXPECT_EQ(error.response->status, 500);
    EXPECT_EQ(error.response->body, "{\"ret\":500}");
}

TEST_F(HttpTest, RawBodyKeepsItsContentType) {
    server->Post("/raw", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    Request r = Request::Post(server.Url("/raw"));
    // The three escaped bytes are the UTF-8 form of the character expected in the reply; they must
    // pass through without being escaped or converted.
    r.SetBody(std::string("{\"k\":\"\xE4\xBD\xA0\"}"), "application/json; charset=UTF-8");
    Completion c = SendAndWait(r);
    ASSERT_TRUE(c.HasResponse());
    EXPECT_EQ(c.response->body, "application/json; charset=UTF-8|{\"k\":\"你\"}");
}

TEST_F(HttpTest, RefusedPortIsNoResponse) {
    // A local, so that it lasts for the whole request.
    RefusingPort closed;
    Completion c = SendAndWait(Request::Get("http://127.0.0.1:" + std::to_string(closed.Port()) + "/x"));
    EXPECT_FALSE(c.HasResponse());
    EXPECT_EQ(c.reason, NoResponse::Refused) << c.error;
    EXPECT_FALSE(c.error.empty());
}

// A body over the limit is cut off and completes like a lost reply: with a declared length before
// any of it is read, without one (chunked) as soon as the next piece would pass the limit.
TEST_F(HttpTest, ABodyOverItsLimitIsCutAndIsNoResponse) {
    constexpr uint64_t kLimit = 64 * 1024;
    // 1 MiB, sixteen times the limit, so the cut must come long before the end.
    const std::string big(1 << 20, 'x');
    server->Get("/sized", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "audio/mpeg"); });
    server->Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // Called repeatedly with the count of bytes already sent. It hands out 8192 bytes at a
        // time and declares no total, so the client can't know the size in advance.
        res.set_chunked_content_provider("audio/mpeg", [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= big.size()) {
                sink.done();
                return true;
            }
            // The smaller of a full piece and what is left, so the last piece ends with the body.
            // The result of write is passed on, which ends the sending once the client has hung
            // up.
            return sink.write(big.data() + offset, std::min<size_t>(8192, big.size() - offset));
        });
    });
    server->Get("/exact", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big.substr(0, kLimit), "audio/mpeg");
    });
    for (const char* path : {"/sized", "/chunked"}) {
        Request r = Request::Get(server.Url(path));
        r.SetMaxBodyBytes(kLimit);
        Completion c = SendAndWait(r);
        EXPECT_FALSE(c.HasResponse()) << path;
        EXPECT_EQ(c.reason, NoResponse::TooLarge) << path << ": " << c.error;
        // The completion names the limit that was applied, which lets a caller report it.
        EXPECT_EQ(c.bodyLimit, kLimit) << path;
        EXPECT_LE(c.bodyBytesReceived, kLimit) << path << ": never more than the limit is kept";
    }
    // The edge case: 65536 bytes against a limit of 65536 must pass, so only a body larger than
    // the limit is cut.
    Request exact = Request::Get(server.Url("/exact"));
    exact.SetMaxBodyBytes(kLimit);
    Completion c = SendAndWait(exact);
    ASSERT_TRUE(c.HasResponse()) << "a body of exactly the limit is taken: " << c.error;
    EXPECT_EQ(c.response->body.size(), kLimit);
}

TEST_F(HttpTest, RequestsWithoutALimitTakeTheClientsDefault) {
    ClientOptions options;
    options.maxBodyBytes = 1000;
    // A second client on the same loop: the Step inside RunUntil also serves its callbacks.
    HttpClient limited(app, options);
    server->Get("/big", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(5000, 'y'), "text/plain"); });
    std::optional<Completion> got;
    limited.Send(Request::Get(server.Url("/big")), [&](const Completion& c) { got = c; });
    // RunUntil waits on the fixture's own client, which has nothing to do here, so the predicate
    // waits on limited itself.
    ASSERT_TRUE(RunUntil([&] {
        limited.WaitForActivity(5);
        return got.has_value();
    }));
    EXPECT_EQ(got->reason, NoResponse::TooLarge);
    EXPECT_EQ(got->bodyLimit, 1000u);

    Request own = Request::Get(server.Url("/big"));
    // 10000 is above both the client's default of 1000 and the 5000 bytes of the body.
    own.SetMaxBodyBytes(10000);
    got.reset();
    limited.Send(own, [&](const Completion& c) { got = c; });
    ASSERT_TRUE(RunUntil([&] {
        limited.WaitForActivity(5);
        return got.has_value();
    }));
    ASSERT_TRUE(got->HasResponse()) << "the request's own limit wins: " << got->error;
    EXPECT_EQ(got->bodyBytesReceived, 5000u);
}

TEST_F(HttpTest, TimeOutIsNoResponse) {
    server->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold();
        res.set_content("late", "text/plain");
    });
    Request r = Request::Get(server.Url("/slow"));
    // Far shorter than the 5 s a handler may stay in Hold, so the client gives up first.
    r.SetTimeout(0.2);
    Completion c = SendAndWait(r);
    // Lets the handler finish now; the request has already ended, so its late answer changes
    // nothing.
    server.Release();
    EXPECT_FALSE(c.HasResponse());
    EXPECT_EQ(c.reason, NoResponse::Timeout) << c.error;
}

TEST_F(HttpTest, ChinesePathIsSentPercentEncoded) {
    std::string target, path;
    server->Get(R"(/music/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        // target is the path as sent, path is httplib's decoded form. Checking both shows that the
        // encoding is right and can be undone.
        target = req.target;
        path = req.path;
        res.set_content("mp3", "audio/mpeg");
    });
    Completion c = SendAndWait(Request::Get(server.Url("/music/1001小星星 a.mp3?v=%E6%AD%8C")));
    ASSERT_TRUE(c.HasResponse());
    EXPECT_EQ(c.response->status, 200);
    // Only what needs it is escaped: the space becomes %20 here, not + as in a form, and the
    // existing %E6%AD%8C in the query is not escaped a second time.
    EXPECT_EQ(target, "/music/1001%E5%B0%8F%E6%98%9F%E6%98%9F%20a.mp3?v=%E6%AD%8C");
    EXPECT_EQ(path, "/music/1001小星星 a.mp3");
    EXPECT_EQ(c.request->url, server.Url("/music/1001小星星 a.mp3?v=%E6%AD%8C"));  // the request is unchanged
}

TEST_F(HttpTest, CompletionOfAGoneOwnerIsDropped) {
    server->Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold();
        res.set_content("ok", "text/plain");
    });
    struct Owner {
        Lifetime lifetime;
        int calls = 0;
    };
    auto owner = std::make_unique<Owner>();
    // A raw pointer on purpose: the callback doesn't keep the owner alive, so only its lifetime
    // token can prevent a call after the reset.
    Owner* raw = owner.get();
    int kept = 0;
    Lifetime keeper;
    client.Send(Request::Get(server.Url("/held")), [raw](const Completion&) { ++raw->calls; }, owner->lifetime.Token());
    // A twin request whose owner lives on. It shows that replies do arrive, so the silence of the
    // first is due to its token.
    client.Send(Request::Get(server.Url("/held")), [&](const Completion&) { ++kept; }, keeper.Token());
    app.Step(1.0 / 60.0);
    owner.reset();  // gone while its request is in flight (ASan would report a call into it)
    server.Release();
    // Steps until nothing is in flight; the request of the gone owner must end as well, or this
    // would not succeed.
    ASSERT_TRUE(client.StepUntilIdle());
    EXPECT_EQ(kept, 1);
}

TEST_F(HttpTest, CancelledRequestNeverCallsBack) {
    server->Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold();
        res.set_content("ok", "text/plain");
    });
    int calls = 0;
    auto id = client.Send(Request::Get(server.Url("/held")), [&](const Completion&) { ++calls; });
    app.Step(1.0 / 60.0);
    client.Cancel(id);
    // A cancelled request leaves the count at once, without waiting for the server.
    EXPECT_EQ(client.InFlight(), 0u);
    server.Release();
    // Gives a late answer some frames in which it would show up if it still called back.
    app.Advance(0.1);
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpTest, ManyRequestsInFlightAllComplete) {
    // Two servers (httplib's listen backlog is short), five requests each; every handler waits
    // until all ten have arrived, so they are in flight together.
    constexpr int kPerServer = 5, kCount = 2 * kPerServer;
    TestServer second;
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    // Serves both servers. The tenth arrival wakes the others; if some never come, the 5 s limit
    // lets the handlers answer anyway, and the test fails instead of hanging.
    auto handler = [&](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(m);
        ++arrived;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == kCount; });
        // Answers with the number from the address, so each reply can be matched to its request.
        res.set_content(req.matches[1].str(), "text/plain");
    };
    server->Get(R"(/n/(\d+))", handler);
    second->Get(R"(/n/(\d+))", handler);
    std::vector<std::string> bodies(kCount);
    int done = 0;
    for (int i = kCount - 1; i >= 0; --i) {
        // Numbers 0 to 4 go to the first server and 5 to 9 to the second.
        const TestServer& to = i < kPerServer ? server : second;
        Request r = Request::Get(to.Url("/n/" + std::to_string(i)));
        r.AddHeader("Connection", "close");  // the second server stops before the client
        // i is captured by value, because the loop changes it long before the callback runs. The
        // reply for 7 must land in bodies[7], whatever the order of arrival.
        client.Send(r, [&, i](const Completion& c) {
            if (c.HasResponse()) bodies[i] = c.response->body;
            ++done;
        });
    }
    // Requests count as in flight from Send on; no frame has been stepped yet.
    EXPECT_EQ(client.InFlight(), static_cast<size_t>(kCount));
    ASSERT_TRUE(RunUntil([&] { return done == kCount; }));
    EXPECT_EQ(arrived, kCount);
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(bodies[i], std::to_string(i));
}

TEST_F(HttpTest, CompletionsRunOnlyInTheHttpPhase) {
    server->Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    std::vector<std::string> seen;
    // The hooks mark the phases on either side of Http, so the list shows where in the frame the
    // callback ran.
    app.AddHook(engine::Phase::LateUpdate, [&] { seen.push_back("late"); });
    app.AddHook(engine::Phase::Dispatch, [&] { seen.push_back("dispatch"); });
    bool done = false;
    client.Send(Request::Get(server.Url("/x")), [&](const Completion&) {
        seen.push_back("http");
        done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    auto it = std::find(seen.begin(), seen.end(), "http");
    ASSERT_NE(it, seen.end());
    // Guards the step back to it - 1 below. A next entry exists too: RunUntil tests done only
    // after a whole Step, and by then the Dispatch hook has run.
    ASSERT_NE(it, seen.begin());
    EXPECT_EQ(*(it - 1), "late");
    EXPECT_EQ(*(it + 1), "dispatch");
}

TEST_F(HttpTest, HeaderOrCookieInjectionIsRefusedBeforeSending) {
    int hits = 0;
    server->Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("x", "text/plain");
    });
    Request cookie = Request::Get(server.Url("/x"));
    // The "; " would end the value and start a second cookie.
    cookie.AddCookie("SESSION", "abc; admin=1");
    Request header = Request::Get(server.Url("/x"));
    // The line break would end this header and begin another of its own.
    header.AddHeader("X-Name", "a\r\nX-Admin: 1");
    for (const Request& r : {cookie, header}) {
        Completion c = SendAndWait(r);
        EXPECT_FALSE(c.HasResponse());
        // Refusal arrives through the callback like any other outcome, so a caller needs no
        // separate error path.
        EXPECT_EQ(c.reason, NoResponse::BadRequest);
    }
    // Shows that the refusal happened in the client: the handler never ran.
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpTest, UnresolvableHostIsNoResponse) {
    // The .invalid ending is reserved and never resolves, so this fails at the name lookup without
    // needing a particular network.
    Completion c = SendAndWait(Request::Get("http://nonexistent.invalid/x"));
    EXPECT_FALSE(c.HasResponse());
    EXPECT_EQ(c.reason, NoResponse::Dns) << c.error;
}

}  // namespace

namespace {

TEST_F(HttpTest, WaitForCompletionReturnsWhenAReplyIsReadyAndLeavesItForUpdate) {
    EXPECT_FALSE(client.WaitForCompletion(5));  // nothing in flight: no wait at all
    server->Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold();
        res.set_content("held", "text/plain");
    });
    std::optional<Completion> got;
    client.Send(Request::Get(server.Url("/held")), [&](const Completion& c) { got = c; });
    // Returns false when the time is up with the request still running.
    EXPECT_FALSE(client.WaitForCompletion(0.05));  // the server holds its answer
    server.Release();
    // True means that a completion is ready, not that it was delivered; the callback needs the
    // Step below.
    ASSERT_TRUE(client.WaitForCompletion(5));
    EXPECT_FALSE(got.has_value());  // completions still run only in the Http phase
    app.Step(1.0 / 60.0);
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->HasResponse());
    EXPECT_EQ(got->response->body, "held");

    bool bad = false;
    Request broken = Request::Get(server.Url("/held"));
    // The line break makes this request fail before it is sent, yet its completion waits for the
    // next Http phase like the others.
    broken.AddHeader("X-Note", "two\r\nlines");
    client.Send(broken, [&](const Completion&) { bad = true; });
    EXPECT_TRUE(client.WaitForCompletion(5));  // a request that could not start is ready at once
    app.Step(1.0 / 60.0);
    EXPECT_TRUE(bad);
}

TEST_F(HttpTest, TheRealTimeLoopRunsAChainOfRequestsAtTheSpeedOfItsReplies) {
    server->Get("/step", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    int answered = 0;
    // Each reply sends the next request from inside its own callback, so at most one is in flight.
    // The lambda refers to next itself, which therefore has to outlive the run.
    std::function<void()> next = [&] {
        client.Send(Request::Get(server.Url("/step")), [&](const Completion& c) {
            EXPECT_TRUE(c.HasResponse()) << c.error;
            // The fifth answer ends the loop with the default exit code, which the check on Run
            // expects to be 0.
            if (++answered == 5) app.Quit();
            else next();
        });
    };
    // Sent before Run, so a request is already under way when the first frame ends.
    next();
    int frames = 0;
    app.AddHook(engine::Phase::EndOfFrame, [&] { ++frames; });
    int sleeps = 0;
    engine::App::Pacing pacing;
    const auto start = std::chrono::steady_clock::now();
    // Gives the real time in seconds since the start, because the replies arrive in real time.
    pacing.now = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Doesn't sleep, only counts: a loop that falls back to sleeping is noticed without the test
    // taking as long.
    pacing.sleep = [&](double) {
        ++sleeps;
        if (sleeps > 20) app.Quit(1);  // not woken by the replies: give up instead of spinning
    };
    // Frames of 2 s: paced by sleeping, five requests in a row would take ten seconds.
    EXPECT_EQ(app.Run(0.5, pacing), 0);
    EXPECT_EQ(answered, 5);
    EXPECT_EQ(sleeps, 0);        // every wait was cut short by a reply
    // Five replies need at most five frames, plus the first, which may run before any reply is
    // there.
    EXPECT_LE(frames, 5 + 1);    // one frame per reply, and the first
}

}  // namespace
