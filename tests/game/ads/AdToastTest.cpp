// The ad SDK's debug toasts: off unless a developer asks for them. The switch is decided once per
// process, so the default is checked in a fresh process of this test program.
#include "tests/support/GameDialogs.h"
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/scene/SceneRoot.h"
#include "game/ads/AdToast.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Exits 0 when a toast of the SDK went to the log only, 1 when it reached the screen.
[[noreturn]] void ShowOneToastWithoutTheSwitch() {
    ::unsetenv("TQ_TEST");  // what a player's machine has
    engine::App app;
    engine::SceneRoot scenes(app);
    auto dialogs = tq_test_support::BuildGameDialogs();
    app.Step(1.0 / 60);
    engine::LogCapture log;
    AdToast::Show("OnRewardVideoAdLoad");
    app.Step(1.0 / 60);
    const bool logged = log.Contains(std::string(AdToast::LogPrefix) + "OnRewardVideoAdLoad");
    const bool shown = !dialogs.tips->Shown().empty();
    std::exit(!AdToast::ShowSwitch() && logged && !shown ? 0 : 1);
}

TEST(AdToastTest, DebugToastsAreOffByDefault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the switch is not decided yet
    EXPECT_EXIT(ShowOneToastWithoutTheSwitch(), ::testing::ExitedWithCode(0), "");
}

TEST(AdToastTest, TheSwitchPutsThemOnScreen) {
    engine::App app;
    engine::SceneRoot scenes(app);
    auto dialogs = tq_test_support::BuildGameDialogs();
    AdToast::SetShowSwitch(true);
    AdToast::Show("OnRewardVideoAdLoad");
    EXPECT_EQ(dialogs.tips->Shown(), "OnRewardVideoAdLoad");
    AdToast::SetShowSwitch(false);
    app.Advance(2.5);
    AdToast::Show("expressRewardAd close");
    EXPECT_EQ(dialogs.tips->Shown(), "") << "switched off: the log only";
}

}  // namespace
