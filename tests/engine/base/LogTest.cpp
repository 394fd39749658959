/*
 * Exercises the logger's level mask, on/off switch and log file, and how the data folder is chosen
 * from the environment or an explicit setting. The logger and the data folder are process-wide, so
 * a test's changes would outlive it; the fixture puts them back after each test. LogCapture
 * collects what is logged while it exists, letting the tests check messages without reading the
 * console. The environment variables are outside the fixture's care, so the test that changes them
 * restores them itself.
 */
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class LogTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test body early, so a failed test does not leave the
    // logger masked, silenced or tied to a file in a deleted folder.
    void TearDown() override {
        engine::Logger::SetEnabled(true);
        engine::Logger::SetMask(15);
        engine::Logger::CloseFile();
        engine::SetDataDir("");
    }
};

TEST_F(LogTest, TheMaskSelectsLevelsAndTheSwitchSilencesAll) {
    struct Case { int mask; bool log, warning, error, exception; };
    // The mask is a sum of level bits: 1 passes Log, 8 passes Exception, and 6 = 2 + 4 passes
    // Warning and Error together, so 15 lets through these four.
    const Case cases[] = {{15, true, true, true, true}, {1, true, false, false, false}, {6, false, true, true, false},
                          {8, false, false, false, true}, {0, false, false, false, false}};
    for (const auto& c : cases) {
        engine::Logger::SetMask(c.mask);
        // A fresh capture for each row, so a line from the row before cannot satisfy this one.
        engine::LogCapture cap;
        engine::log::Info("i{}", 1);
        engine::log::Warning("w{}", 2);
        engine::log::Error("e{}", 3);
        engine::log::Exception("x{}", 4);
        EXPECT_EQ(cap.Contains(engine::LogLevel::Log, "i1"), c.log) << c.mask;
        EXPECT_EQ(cap.Contains(engine::LogLevel::Warning, "w2"), c.warning) << c.mask;
        EXPECT_EQ(cap.Contains(engine::LogLevel::Error, "e3"), c.error) << c.mask;
        EXPECT_EQ(cap.Contains(engine::LogLevel::Exception, "x4"), c.exception) << c.mask;
    }
    // The last row left the mask at 0; without this the switch would not be what silences the next
    // error.
    engine::Logger::SetMask(15);
    engine::Logger::SetEnabled(false);
    engine::LogCapture cap;
    engine::log::Error("silent");
    EXPECT_TRUE(cap.Lines().empty());
    engine::Logger::SetEnabled(true);
    engine::log::Error("heard");
    EXPECT_EQ(cap.Count("heard"), 1);
}

TEST_F(LogTest, TheLogFileLivesInTheDataFolderAndHoldsUtf8) {
    tq_test_support::TempDir own("tq-log");
    const fs::path dir = own.Path();
    engine::SetDataDir((dir / "data").string());
    // The test does not create "data" itself, so opening the file has to.
    ASSERT_TRUE(engine::Logger::OpenFileInDataDir("game.log"));
    EXPECT_EQ(engine::Logger::FilePath(), (dir / "data" / "game.log").string());
    engine::log::Warning("玩家头像地址 {}", "http://example.invalid/a.png");
    // Set after the warning is written: bit 4 leaves out Info, whose bit is 1.
    engine::Logger::SetMask(4);
    engine::log::Info("filtered out");
    // Closing first keeps the read below from depending on buffered output.
    engine::Logger::CloseFile();
    EXPECT_EQ(engine::Logger::FilePath(), "");
    std::ifstream in(dir / "data" / "game.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("玩家头像地址 http://example.invalid/a.png"), std::string::npos);
    EXPECT_NE(text.str().find("[warning]"), std::string::npos);
    EXPECT_EQ(text.str().find("filtered out"), std::string::npos);
}

TEST_F(LogTest, TheDataFolderFollowsXdgRules) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied because a later setenv may invalidate the pointer getenv returned.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";

    setenv("XDG_DATA_HOME", "/srv/xdg", 1);
    EXPECT_EQ(engine::DataDir(), "/srv/xdg/tunequiz");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(engine::DataDir(), "/home/player/.local/share/tunequiz");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(engine::DataDir(), "/home/player/.local/share/tunequiz");
    EXPECT_EQ(engine::DataPath("settings.db"), "/home/player/.local/share/tunequiz/settings.db");
    // An explicit folder wins over the environment and is used as given, with no "tunequiz"
    // appended.
    engine::SetDataDir("/opt/elsewhere");
    EXPECT_EQ(engine::DataDir(), "/opt/elsewhere");
    engine::SetDataDir("");
    EXPECT_EQ(engine::DataDir(), "/home/player/.local/share/tunequiz");

    // No else is needed here, since the variable was already unset above.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

TEST_F(LogTest, AnUnopenableLogFileLeavesTheConsoleLogging) {
    EXPECT_FALSE(engine::Logger::OpenFile("/proc/definitely/not/here.log"));
    engine::LogCapture cap;
    engine::log::Info("still logging");
    EXPECT_TRUE(cap.Contains("still logging"));
}

}  // namespace
