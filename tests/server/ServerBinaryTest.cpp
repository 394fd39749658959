// The tunequiz-server program itself: its ready line, its errors and its shutdown.
#include "TestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

extern char** environ;

#ifdef TQ_SERVER_BINARY

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // stdout and stderr together
    std::string text;

    // Reads what is available for up to timeoutMs; returns false at end of output.
    bool Read(int timeoutMs) {
        pollfd p{out, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return true;
        char buf[4096];
        const ssize_t n = ::read(out, buf, sizeof buf);
        if (n <= 0) return false;
        text.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    bool WaitFor(const std::string& needle, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end)
            if (!Read(50)) break;
        return text.find(needle) != std::string::npos;
    }
    // Waits for the exit (bounded); returns the exit status or -1.
    int Wait(int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            Read(20);
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                while (Read(0)) {}
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
};

std::unique_ptr<Child> Spawn(std::vector<std::string> args) {
    auto c = std::make_unique<Child>();
    int fds[2];
    if (::pipe(fds) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    args.insert(args.begin(), TQ_SERVER_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::posix_spawn(&c->pid, TQ_SERVER_BINARY, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    c->out = fds[0];
    return c;
}

int PortOf(const std::string& text) {
    const std::string head = "listening on http://127.0.0.1:";
    const auto at = text.find(head);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + head.size());
}

std::vector<std::string> BaseArgs(const std::string& dir) {
    return {"--data-dir", dir + "/data", "--songs", dir + "/songs", "--content", TQ_CONTENT_DIR};
}

}  // namespace

TEST(ServerProgram, HelpListsTheOptions) {
    auto c = Spawn({"--help"});
    EXPECT_EQ(c->Wait(), 0);
    for (const char* opt : {"--listen", "--port", "--data-dir", "--keys", "--hide-mode", "--settings"})
        EXPECT_NE(c->text.find(opt), std::string::npos) << opt;
}

TEST(ServerProgram, PrintsTheRealPortServesAndStopsOnSigterm) {
    tq_test::TempDir dir;
    auto args = BaseArgs(dir.Path());
    args.insert(args.end(), {"--port", "0"});
    auto c = Spawn(args);
    ASSERT_TRUE(c->WaitFor("listening on http://127.0.0.1:")) << c->text;
    ASSERT_TRUE(c->WaitFor("\n"));
    const int port = PortOf(c->text);
    ASSERT_GT(port, 0) << c->text;
    httplib::Client cli("127.0.0.1", port);
    auto r = cli.Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    ASSERT_TRUE(c->WaitFor("GET /healthz player=- ret=200"));

    // A second server on the same port says why it cannot start.
    auto args2 = BaseArgs(dir.Path() + "/second");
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
    ASSERT_TRUE(c->WaitFor("listening on http://127.0.0.1:")) << c->text;
    ::kill(c->pid, SIGINT);
    EXPECT_EQ(c->Wait(), 0) << c->text;
}

TEST(ServerProgram, ClearErrorsForBadKeysSettingsAndDataFolder) {
    tq_test::TempDir dir;
    std::ofstream(dir.Path() + "/bad-keys.json") << "{\"httpKey\": \"short\", \"AESKey\": \"0123456789abcdef\"}";
    std::ofstream(dir.Path() + "/bad-settings.json") << "{\"levelCoins\": {\"min\": \"many\"}";
    std::ofstream(dir.Path() + "/a-file") << "x";
    const struct { std::vector<std::string> extra; const char* says; } cases[] = {
        {{"--keys", dir.Path() + "/bad-keys.json"}, "httpKey"},
        {{"--settings", dir.Path() + "/bad-settings.json"}, "not valid JSON"},
        {{"--settings", dir.Path() + "/missing.json"}, "cannot read settings file"},
        {{"--data-dir", dir.Path() + "/a-file/data"}, "data folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--songs", dir.Path() + "/songs", "--content", TQ_CONTENT_DIR, "--port", "0"};
        if (c.extra[0] != "--data-dir") args.insert(args.end(), {"--data-dir", dir.Path() + "/data"});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto child = Spawn(args);
        EXPECT_NE(child->Wait(), 0) << c.says;
        EXPECT_NE(child->text.find(c.says), std::string::npos) << child->text;
        EXPECT_EQ(child->text.find("listening on"), std::string::npos);
    }
}

#endif
