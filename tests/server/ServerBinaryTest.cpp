// The tunequiz-server program itself: its ready line, its errors and its shutdown.
#include "ServerProcesses.h"

#include <set>

#ifdef TQ_SERVER_BINARY

namespace {

using Child = tq_test::ChildProcess;

std::unique_ptr<Child> Spawn(std::vector<std::string> args) { return Child::Spawn(TQ_SERVER_BINARY, std::move(args)); }

// Puts data and songs under the test's own folder and takes the content from the build's setting.
// No port is included, so a caller that wants the server to run adds one.
std::vector<std::string> BaseArgs(const std::string& dir) {
    return {"--data-dir", dir + "/data", "--songs", dir + "/songs", "--content", TQ_CONTENT_DIR};
}

}  // namespace

TEST(ServerProgram, HelpListsTheOptions) {
    auto c = Spawn({"--help"});
    // Waiting for the exit first means the text searched below is the complete output.
    EXPECT_EQ(c->Wait(), 0);
    for (const char* opt : {"--listen", "--port", "--data-dir", "--keys", "--hide-mode", "--settings"})
        EXPECT_NE(c->text.find(opt), std::string::npos) << opt;
}

TEST(ServerProgram, PrintsTheRealPortServesAndStopsOnSigterm) {
    tq_test::TempDir dir;
    auto args = BaseArgs(dir.Path());
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real number is
    // then read from the ready line.
    args.insert(args.end(), {"--port", "0"});
    auto c = Spawn(args);
    const int port = tq_test::ReadyPort(*c);
    ASSERT_GT(port, 0) << c->text;
    httplib::Client cli("127.0.0.1", port);
    auto r = cli.Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The log line can arrive after the reply, so it is waited for. A request without a player is
    // logged with a dash.
    ASSERT_TRUE(c->WaitFor("GET /healthz player=- ret=200"));

    // A second server on the same port says why it cannot start.
    auto args2 = BaseArgs(dir.Path() + "/second");
    // The second server has its own data folder, which leaves the shared port as the one thing the
    // two can clash over.
    args2.insert(args2.end(), {"--port", std::to_string(port)});
    auto second = Spawn(args2);
    EXPECT_NE(second->Wait(), 0);
    EXPECT_NE(second->text.find("already in use"), std::string::npos) << second->text;

    ::kill(c->pid, SIGTERM);
    EXPECT_EQ(c->Wait(), 0) << c->text;
    EXPECT_NE(c->text.find("stopped"), std::string::npos);
    // The store was closed cleanly: one data file, no journal left behind.
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "/data")) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"keys.json", "tunequiz.db"}));
    // The keys never reach the log.
    tq_test::json keys = tq_test::json::parse(std::ifstream(dir.Path() + "/data/keys.json"));
    EXPECT_EQ(c->text.find(keys["httpKey"].get<std::string>()), std::string::npos);
    EXPECT_EQ(c->text.find(keys["AESKey"].get<std::string>()), std::string::npos);
}

TEST(ServerProgram, StopsOnSigint) {
    tq_test::TempDir dir;
    auto args = BaseArgs(dir.Path());
    args.insert(args.end(), {"--port", "0", "--hide-mode"});
    auto c = Spawn(args);
    // The signal is sent after the ready line, because one that arrives during start-up could end
    // the process before it is ready to shut down in order.
    ASSERT_TRUE(c->WaitFor("listening on http://127.0.0.1:")) << c->text;
    ::kill(c->pid, SIGINT);
    EXPECT_EQ(c->Wait(), 0) << c->text;
}

TEST(ServerProgram, ClearErrorsForBadKeysSettingsAndDataFolder) {
    tq_test::TempDir dir;
    // The AES key has 16 characters and the other key is short, so the message must name httpKey.
    std::ofstream(dir.Path() + "/bad-keys.json") << "{\"httpKey\": \"short\", \"AESKey\": \"0123456789abcdef\"}";
    // One closing brace is lacking, so parsing fails before the wrong type of "min" can matter.
    std::ofstream(dir.Path() + "/bad-settings.json") << "{\"levelCoins\": {\"min\": \"many\"}";
    // A plain file cannot hold a folder, so creating "a-file/data" must fail, whatever rights the
    // test runs with.
    std::ofstream(dir.Path() + "/a-file") << "x";
    const struct { std::vector<std::string> extra; const char* says; } cases[] = {
        {{"--keys", dir.Path() + "/bad-keys.json"}, "httpKey"},
        {{"--settings", dir.Path() + "/bad-settings.json"}, "not valid JSON"},
        {{"--settings", dir.Path() + "/missing.json"}, "cannot read settings file"},
        {{"--data-dir", dir.Path() + "/a-file/data"}, "data folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--songs", dir.Path() + "/songs", "--content", TQ_CONTENT_DIR, "--port", "0"};
        // The data folder case brings its own option; the others get a usable folder, so that the
        // fault they test is the one reported.
        if (c.extra[0] != "--data-dir") args.insert(args.end(), {"--data-dir", dir.Path() + "/data"});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto child = Spawn(args);
        EXPECT_NE(child->Wait(), 0) << c.says;
        EXPECT_NE(child->text.find(c.says), std::string::npos) << child->text;
        EXPECT_EQ(child->text.find("listening on"), std::string::npos);
    }
}

#endif
