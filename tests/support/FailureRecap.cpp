// Prints every failure again when a test program ends. The flow tests log whole sessions, and a
// report that keeps only the head and the tail of a long output would otherwise lose the one line
// that says what went wrong. Compiled into every test program; registers itself before main.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class FailureRecap : public ::testing::EmptyTestEventListener {
public:
    // The test's name is kept from its start: asking the framework for it while a result is being
    // reported would wait on the framework's own lock.
    void OnTestStart(const ::testing::TestInfo& test) override {
        current_ = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { current_ = "(outside a test)"; }

    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        const std::string& where = current_;
        std::string message = result.message();
        constexpr std::size_t kLongest = 2000;
        if (message.size() > kLongest) message = message.substr(0, kLongest) + " […]";
        for (std::size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at + 3))
            message.replace(at, 1, "\n  ");
        failures_.push_back(where + "\n  " + (result.file_name() ? result.file_name() : "?") + ":" +
                            std::to_string(result.line_number()) + "\n  " + message);
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (failures_.empty()) return;
        std::fflush(stderr);
        std::printf("\n[ RECAP    ] %zu failure(s) in this program:\n", failures_.size());
        for (const auto& f : failures_) std::printf("[  FAILED  ] %s\n", f.c_str());
        std::fflush(stdout);
    }

private:
    std::string current_ = "(outside a test)";
    std::vector<std::string> failures_;
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
    return true;
}();

}  // namespace
