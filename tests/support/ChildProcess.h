#pragma once
// A program started by a test: its output (stdout and stderr together) read as it comes, bounded
// waits for a line or for the exit, and a kill at the end if it still runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace tq_test_support {

struct ChildProcess {
    pid_t pid = -1;
    int out = -1;  // stdout and stderr together
    std::string text;

    // Reads what is available for up to timeoutMs; returns false at end of output.
    bool Read(int timeoutMs) {
        if (out < 0) return false;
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
    // Waits for the exit (bounded); returns the exit status (128 + signal when killed) or -1.
    int Wait(int timeoutMs = 5000) {
        if (pid <= 0) return -1;  // never started (or already reaped): waitpid(-1) would take any child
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
    // SIGKILL and reap: the process is gone when this returns.
    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~ChildProcess() {
        Kill();
        if (out >= 0) ::close(out);
    }

    // Starts program with args. env: "NAME=value" entries set for the child (replacing the
    // inherited value), "NAME" alone removes NAME from what it inherits.
    static std::unique_ptr<ChildProcess> Spawn(const std::string& program, std::vector<std::string> args,
                                               const std::vector<std::string>& env = {}) {
        auto c = std::make_unique<ChildProcess>();
        std::vector<std::string> vars;
        auto named = [](const std::string& entry, const std::string& var) {
            const std::string name = entry.substr(0, entry.find('='));
            return var.compare(0, name.size() + 1, name + "=") == 0;
        };
        for (char** e = environ; *e; ++e) {
            bool replaced = false;
            for (const auto& x : env) replaced = replaced || named(x, *e);
            if (!replaced) vars.emplace_back(*e);
        }
        for (const auto& x : env)
            if (x.find('=') != std::string::npos) vars.push_back(x);
        int fds[2];
        // Close-on-exec: no other child (nor a database server a test starts) keeps this pipe open.
        if (::pipe2(fds, O_CLOEXEC) != 0) return c;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        args.insert(args.begin(), program);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&c->pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) c->pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        c->out = fds[0];
        return c;
    }
};

}  // namespace tq_test_support
