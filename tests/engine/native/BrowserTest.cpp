/*
 * Checks which addresses may be opened and how one is handed to an external program. IsOpenableUrl
 * is tested alone, then SystemBrowser is run with small system programs in place of a browser, and
 * last OpenUrl is pointed at a recorder through SetUrlOpener. Refusal comes before any launch or
 * recording, so a refused address leaves no process id and no entry.
 */
#include <gtest/gtest.h>
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/native/Browser.h"

using namespace engine::native;
namespace fs = std::filesystem;

namespace {

TEST(Browser, OnlyHttpAddressesWithoutControlCharactersAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.com/policy.html", true},
        {"HTTP://example.com/a?b=1#c", true},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"https://example.com/a b", false},
        {"https://example.com/a\nb", false},
        {"", false},
    };
    // The address is streamed as the message, since otherwise a failure wouldn't tell which row it
    // came from.
    for (const auto& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
}

TEST(Browser, AddressIsOneArgumentAndNeverReachesAShell) {
    tq_test_support::TempDir temp("tq-browser");
    fs::path dir = temp.Path();
    fs::path out = dir / "url.txt";
    fs::path pwned = dir / "pwned";
    // The stand-in "browser" writes its last argument to a file; a spliced command line would
    // run the $(...) and the ; part instead.
    SystemBrowser browser({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", out.string()});
    // Spaces would be refused, so ${IFS} takes their place; a shell that expanded this text would
    // create the pwned file.
    std::string url = "https://example.com/a?x=$(touch${IFS}" + pwned.string() + ");touch${IFS}" + pwned.string() +
                      "&y='\"`touch${IFS}" + pwned.string() + "`";
    ASSERT_TRUE(browser.Open(url));
    EXPECT_GT(browser.LastPid(), 0);
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The program runs as its own process, so its output is polled for up to 5 s. The file can
    // exist while still empty, hence the comparison with the whole address.
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        got = s.str();
        if (got == url) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got, url);
    EXPECT_FALSE(fs::exists(pwned));
}

TEST(Browser, RefusedAddressAndMissingProgramReportFailure) {
    SystemBrowser missing({"/nonexistent/browser-program"});
    EXPECT_FALSE(missing.Open("https://example.com"));
    // This program exists, so only the address can make Open fail.
    SystemBrowser browser({"/bin/true"});
    EXPECT_FALSE(browser.Open("file:///etc/passwd"));
    EXPECT_EQ(browser.LastPid(), 0);
}

TEST(Browser, RecordingOpenerTakesTheProgramsAddresses) {
    auto recorder = std::make_shared<RecordingUrlOpener>();
    SetUrlOpener(recorder);
    EXPECT_TRUE(OpenUrl("https://example.com/policy.html"));
    EXPECT_TRUE(OpenUrl("https://example.com/service.html"));
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
    EXPECT_EQ(recorder->Opened(),
              (std::vector<std::string>{"https://example.com/policy.html", "https://example.com/service.html"}));
    // The opener is shared by the whole process and would otherwise stay set for later tests.
    SetUrlOpener(nullptr);
}

}  // namespace
