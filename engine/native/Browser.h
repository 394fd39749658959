#pragma once
// Opening a web address in the system browser.
//
//   engine::native::OpenUrl("https://example.com/policy.html");
//
// The default opener starts a program (xdg-open unless configured) with the address as one
// argument of its own, never through a shell. Only http and https addresses without control
// characters are opened. Tests install a RecordingUrlOpener.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::native {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the address was handed to the browser.
    virtual bool Open(const std::string& url) = 0;
};

// The address may be opened: http(s), no spaces or control characters, not empty after "//".
bool IsOpenableUrl(const std::string& url);

class SystemBrowser : public UrlOpener {
public:
    // The program and its leading arguments; the address is appended as the last argument.
    explicit SystemBrowser(std::vector<std::string> command = {"xdg-open"});
    bool Open(const std::string& url) override;
    // Process id of the last program started (0 when none); it is reaped in the background.
    int LastPid() const { return lastPid_; }

private:
    std::vector<std::string> command_;
    int lastPid_ = 0;
};

// Records the addresses instead of opening them (same acceptance rule as SystemBrowser).
class RecordingUrlOpener : public UrlOpener {
public:
    bool Open(const std::string& url) override;
    std::vector<std::string> Opened() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// The opener of the program (a SystemBrowser until replaced; null restores it).
void SetUrlOpener(std::shared_ptr<UrlOpener> opener);
std::shared_ptr<UrlOpener> GetUrlOpener();
bool OpenUrl(const std::string& url);

}  // namespace engine::native
