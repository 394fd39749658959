/*
 * Checks a web address and hands it to another program, spawned directly with the address as its
 * last argument. OpenUrl fetches the shared opener and calls its Open; both openers apply
 * IsOpenableUrl first. The global mutex covers only the choice of opener, and callers hold a
 * shared_ptr, so replacing the opener does not destroy one in use.
 */
#include "engine/native/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/base/Log.h"

extern char** environ;

namespace engine::native {
namespace {
std::mutex g_mutex;
std::shared_ptr<UrlOpener> g_opener;
}  // namespace

bool IsOpenableUrl(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t rest = 0;
    if (lower.starts_with("https://")) rest = 8;
    else if (lower.starts_with("http://")) rest = 7;
    else return false;
    if (url.size() <= rest) return false;
    // Unsigned, so bytes of non-ASCII text count as above 0x7f instead of negative and are
    // accepted.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

SystemBrowser::SystemBrowser(std::vector<std::string> command) : command_(std::move(command)) {
    // With no program word, the address itself would become argv[0].
    if (command_.empty()) command_ = {"xdg-open"};
}

bool SystemBrowser::Open(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        log::Error("not opening web address \"{}\": only http and https addresses are opened", url);
        return false;
    }
    std::vector<std::string> words = command_;
    words.push_back(url);
    // These pointers refer into words, which must stay unchanged until the spawn returns. The list
    // must end with a null pointer.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error code itself. Zero means the program was started, not that a
    // page opened.
    if (rc != 0) {
        log::Error("cannot start {}: {}", command_[0], std::strerror(rc));
        return false;
    }
    lastPid_ = pid;
    // The browser launcher returns quickly; reap it without holding up the caller.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool RecordingUrlOpener::Open(const std::string& url) {
    if (!IsOpenableUrl(url)) return false;  // the same rule as the real opener
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return true;
}

std::vector<std::string> RecordingUrlOpener::Opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void SetUrlOpener(std::shared_ptr<UrlOpener> opener) {
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

std::shared_ptr<UrlOpener> GetUrlOpener() {
    std::lock_guard lock(g_mutex);
    // Created on first use, and again after SetUrlOpener(nullptr).
    if (!g_opener) g_opener = std::make_shared<SystemBrowser>();
    return g_opener;
}

bool OpenUrl(const std::string& url) { return GetUrlOpener()->Open(url); }

}  // namespace engine::native
