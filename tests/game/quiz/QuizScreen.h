/*
 * A test fixture that loads the Main scene and plays it in stepped time. SetUp writes the
 * process-wide state first (data folder, wall clock, UserInfo, ConfigInfo), then builds graphics,
 * scene root and GUI, loads the scene and takes the GameMgr and MainPage singletons from it. A
 * test calls StartGame to get a level, moves time on with Frame or Advance and answers through
 * ClickCard. Because that state is static and outlives a test, TearDown puts it back. A fixture
 * that overrides SetUp or TearDown has to call these as well.
 */
#pragma once
// The game's main scene drawn offscreen with no server: the quiz page, its finger, rivals and
// ticker as the scene files build them. Level records, the life and red-packet tables and the
// player state are set by the test; time is stepped; the shared random source is seeded.
#include "tests/support/TempDir.h"
#include "engine/base/App.h"
#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Random.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/GameRegistration.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/quiz/GuidePage.h"
#include "game/quiz/MainPage.h"
#include "game/quiz/RandomAvatarMgr.h"
#include "game/quiz/RunTipPage.h"
#include "game/rewards/TipsPage.h"
#include "game/ui/Bindings.h"
#include "game/ui/MainThreadDispatcher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace quiz_test {

class QuizScreen : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path());
        engine::CloseSettings();
        UserInfo::Reset();
        ConfigInfo::Reset();
        HttpHandler::Reset();
        // A fixed seed makes the draws from the shared source repeat from run to run.
        engine::SharedRandom().Seed(20261225);
        engine::SetWallClock(clock_);
        ConfigInfo::MusicConfigList = nlohmann::json::array({
            Record(1, "小星星", "茉莉花", "欢乐颂", 2),
            Record(2, "送别", "童年", "鲁冰花", 1),
            Record(3, "雪绒花", "红河谷", "友谊地久天长", 3),
        });
        auto hp = std::make_shared<::HpConfig>();
        hp->Max = 5;
        hp->RestoreTime = 300;
        ConfigInfo::HpConfig = hp;
        RedpocketConfig red;
        red.Id = 1;
        red.Interval = 5;
        red.Redpocket = {1, 99};
        ConfigInfo::RedpocketConfigs = {red};
        UserInfo::PlayerID = 7;
        UserInfo::NowLevel = 3;
        UserInfo::NowBlood = 5;
        // Two short of the interval of 5 above. The red-packet tests raise it to 5 before they
        // call PassLevel.
        UserInfo::RedProgress = 3;
        UserInfo::DiamondCnt = 12345;
        UserInfo::PlayerLevel = 2;
        UserInfo::ServerTime = engine::DateTime::Now();
        // Derived from ServerTime, so the two stay 125 s apart whatever the clock reads.
        UserInfo::AddHpTime = UserInfo::ServerTime.AddSeconds(125);

        std::string error;
        engine::gfx::GraphicsOptions go;
        go.offscreen = true;
        go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
        graphics_ = engine::gfx::Graphics::Create(go, &error);
        // A fatal failure returns from this SetUp alone, so a derived SetUp must check
        // HasFatalFailure before it goes on. TearDown still runs then and meets members that are
        // null.
        ASSERT_TRUE(graphics_) << error;
        scenes_ = std::make_unique<engine::SceneRoot>(app_);
        gui_ = std::make_unique<engine::gui::GuiSystem>(app_, graphics_->renderer.get());
        // Both registrations must precede LoadSceneImmediate, which builds the components that the
        // scene file names.
        UIBinding::RegisterBindingComponents();
        RegisterGameComponents();
        UIBinding::MainThreadDispatchHelper::OnRuntimeMethodLoad(&app_);
        // The load returns its error as text, and an empty text means success.
        ASSERT_EQ(scenes_->LoadSceneImmediate("Main"), "");
        game_ = GameMgr::Instance();
        page_ = MainPage::Instance();
        ASSERT_NE(game_, nullptr);
        ASSERT_NE(page_, nullptr);
        if (auto* load = Find("Main/LoadPage")) load->SetActive(false);
        Frame();
    }

    // Takes things down against the order of use: the scene goes before the GUI, and the GUI
    // before the graphics whose renderer it holds as a raw pointer. The data folder setting is
    // cleared while dir_ still exists.
    void TearDown() override {
        UIBinding::MainThreadDispatchHelper::Shutdown();
        scenes_.reset();
        gui_.reset();
        graphics_.reset();
        HttpHandler::Reset();
        UserInfo::Reset();
        ConfigInfo::Reset();
        engine::CloseSettings();
        engine::SetDataDir("");
        engine::SetWallClock(nullptr);
    }

    // The titles go under the string keys "1" to "3", while the answer is a plain number in the
    // same range.
    static nlohmann::json Record(int id, const std::string& a, const std::string& b, const std::string& c, int answer) {
        return {{"id", id}, {"1", a}, {"2", b}, {"3", c}, {"answer", answer}};
    }

    // The level is loaded (its answer stored) and the page initialised as after the loading screen.
    void StartGame(bool hideMode = true) {
        game_->IsHideMode = hideMode;
        game_->LoadMusic();
        engine::Bus().Broadcast(Constant::MSG_DataInitOver);
        Advance(0.6);  // the cards pop in and the buttons' first click interval passes
    }

    void Frame() { app_.Step(1.0 / 60); }
    // Steps `seconds` of game time in frames of `dt` (long waits take coarse frames).
    void Advance(double seconds, double dt = 1.0 / 60) {
        // The 1e-9 absorbs rounding in the summed t, which could otherwise add a frame. A span
        // that is no multiple of dt is rounded up: 1.0 s in steps of 0.3 takes four steps, 1.2 s
        // in all.
        for (double t = 0; t < seconds - 1e-9; t += dt) app_.Step(dt);
    }

    engine::Element* Find(const std::string& path) { return scenes_->ActiveScene().Find(path); }
    AnswerBtnItem* Item(int id) { return page_->Item(id); }
    // Joins the three titles with "|" and puts "-" where a card is missing, so one comparison
    // covers titles and order.
    std::string Titles() {
        std::string s;
        for (int id = 1; id <= 3; ++id) s += (id > 1 ? "|" : "") + (Item(id) ? Item(id)->AnswerText() : std::string("-"));
        return s;
    }
    // Clicks card `id` through the pointer path, as a player would.
    bool ClickCard(int id) {
        auto r = gui_->Events().ClickElement("Main/MainPage/AnswerArea/AnswerList/" + CardName(id));
        // Kept for the assertion message. A later successful click does not clear it.
        if (!r) lastClickFailure_ = r.reason;
        return static_cast<bool>(r);
    }
    // Looks the name up by position, so id 1 is the list's first child; ids start at 1. Without
    // the list or that child it gives "?", and the click then fails with a reason.
    std::string CardName(int id) {
        engine::Element* list = Find("Main/MainPage/AnswerArea/AnswerList");
        if (!list || list->ChildCount() < static_cast<size_t>(id)) return "?";
        return list->GetChild(static_cast<size_t>(id - 1))->Name();
    }

    tq_test_support::TempDir dir_;
    std::shared_ptr<engine::ManualClock> clock_ =
        std::make_shared<engine::ManualClock>(1'800'000'000'000, engine::TimeZone::Fixed(480));
    // Declared before the graphics, scene and GUI, so it is destroyed after them; the scene root
    // and the GUI are built on it.
    engine::App app_;
    std::unique_ptr<engine::gfx::Graphics> graphics_;
    std::unique_ptr<engine::SceneRoot> scenes_;
    std::unique_ptr<engine::gui::GuiSystem> gui_;
    GameMgr* game_ = nullptr;
    MainPage* page_ = nullptr;
    std::string lastClickFailure_;
};

}  // namespace quiz_test
