#pragma once
// The quiz screen with the level result pages, the desktop ad SDK on its manual clock (videos
// close themselves once their countdown ran out) and a server of the test's own that serves a
// song for every level, records every post and refuses it (or answers as the test says).
#include "tests/game/quiz/QuizScreen.h"
#include "tests/support/FakeServer.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "engine/net/Http.h"
#include "game/ads/AdMgr.h"
#include "game/ads/FullAd.h"
#include "game/ads/RewardAd.h"
#include "game/ads/SplashAd.h"
#include "game/net/Configuration.h"
#include "game/quiz/DoubleRewardCtrl.h"
#include "game/quiz/LevelRedPackPage.h"
#include "game/quiz/NextLevelPage.h"
#include "game/quiz/RewardJewelPage.h"
#include "game/rewards/NewManPage.h"
#include "engine/gui/Text.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/TextSet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <atomic>
#include <mutex>
#include <vector>

namespace quiz_test {

namespace sdk = engine::native::ads;

class ResultScreen : public QuizScreen {
protected:
    void SetUp() override {
        AdMgr::ResetServices();
        RenderTex::Reset();
        NextLevelPage::AdNumber = 0;
        NewManPage::CloseCallBack = nullptr;
        RewardJewelPage::DoubleCallBack = nullptr;
        RewardJewelPage::Contetnt.clear();
        LevelRedPackPage::CallBack = nullptr;
        LevelRedPackPage::CloseCallBack = nullptr;
        // The analytics bridge comes before the scene: the SDK manager finds it at creation.
        bridge_ = std::make_unique<engine::native::Bridge>(app_);
        bridge_->RegisterMethod("com.vumo.song.UMengManager", "UpdateEvent", [this](const engine::native::Args& args) {
            if (!args.empty()) events_.push_back(args[0].AsString());
            return engine::native::Value{};
        });
        QuizScreen::SetUp();
        if (HasFatalFailure()) return;
        UserInfo::RedMax = 5;
        ConfigInfo::FigureConfigs = {Figure(1, 0, 0), Figure(2, 10, 2000), Figure(3, 30, 5000)};
        http_ = std::make_unique<engine::net::HttpClient>(app_);
        HttpHandler::httpKey = "results-test-key";
        RenderTex::CurrId = 1;  // the player wears the first figure: no level below 10 brings a new one
        StartServer();
        starts_ = engine::Bus().AddListener(Constant::MSG_StartLevel, [this](bool) { ++startLevels_; });
    }

    void TearDown() override {
        engine::Bus().RemoveListener(starts_);
        AdMgr::ResetServices();
        QuizScreen::TearDown();
        sdk_.reset();
        bridge_.reset();
        http_.reset();
        fake_.reset();
        RenderTex::Reset();
        Configuration::Reset();
    }

    static FigureConfig Figure(int32_t id, int32_t level, int32_t reward) {
        FigureConfig f;
        f.Id = id;
        f.Figure = id;
        f.Level = level;
        f.RewardNum = reward;
        f.RewardType = 2;
        return f;
    }

    // Hide mode settled as `hideMode` says; outside it the ad SDK loads its videos first.
    void SettleAds(bool hideMode) {
        game_->IsHideMode = hideMode;
        game_->IsHideModeInit = true;
        if (!hideMode) {
            sdk::AdSdk::Settings s;
            s.manualClock = true;
            s.seed = 11;
            s.rewardCountdownSeconds = 2;
            s.fullCountdownSeconds = 1;
            s.autoCloseFinishedVideos = true;
            sdk_ = std::make_unique<sdk::AdSdk>(s);
            sdk_->Init();
            SplashAd::loadedSplashCount = SplashAd::SplashCountCfg;  // the cold-start splash is behind us
        }
        engine::Bus().Broadcast(Constant::MSG_HideModeInitOver);
        if (!hideMode) {
            ASSERT_TRUE(RunUntil([] { return RewardAd::AdStat == AdStat::Complete && FullAd::inst()->AdStat == AdStat::Complete; }));
        }
    }

    // Posts are recorded and refused with "msg" unless the reply set here answers them.
    void SetReply(std::function<std::string(const std::string& path)> reply) {
        std::lock_guard<std::mutex> lock(postsMutex_);
        reply_ = std::move(reply);
    }
    void StartServer() {
        song_ = SomeSong();
        fake_ = std::make_unique<tq_test_support::FakeServer>();
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::string fields;
            for (auto& [k, v] : req.params) fields += k + "=" + v + ";";
            std::string body;
            {
                std::lock_guard<std::mutex> lock(postsMutex_);
                posts_.push_back(req.path + "?" + fields);
                if (reply_) body = reply_(req.path);
            }
            if (body.empty()) body = R"({"ret": 500, "msg": "红包已领取"})";
            res.set_content(body, "application/json");
        };
        fake_->http.Post("/.*", handler);
        fake_->http.Get("/music/.*", [this](const httplib::Request&, httplib::Response& res) { res.set_content(song_, "audio/mpeg"); });
        Configuration::UseServer(fake_->Start());
    }
    static std::string SomeSong() {
        for (const auto& entry : std::filesystem::directory_iterator(TQ_SONGS_DIR)) {
            if (entry.path().extension() != ".mp3") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
        return {};
    }
    // The posts to `path` so far, as "path?name=value;…".
    std::vector<std::string> Posts(const std::string& path = "/game/update") {
        std::lock_guard<std::mutex> lock(postsMutex_);
        std::vector<std::string> found;
        for (const auto& p : posts_)
            if (p.rfind(path + "?", 0) == 0) found.push_back(p);
        return found;
    }

    // One frame on both clocks.
    void Step(double dt = 1.0 / 60) {
        if (sdk_) {
            sdk_->Advance(dt);
            ASSERT_TRUE(sdk_->WaitIdle());
        }
        if (http_ && http_->InFlight() > 0) http_->WaitForActivity(20);
        app_.Step(dt);
    }
    void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) Step();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    // A button takes one click per half second of real time: tests wait that long between two.
    static constexpr double kClickGap = 0.55;
    bool Click(const std::string& path) {
        auto r = gui_->Events().ClickElement(path);
        if (!r) lastClickFailure_ = r.reason;
        return static_cast<bool>(r);
    }
    sdk::OverlayKind Overlay() const { return sdk_ ? sdk_->Overlay().kind : sdk::OverlayKind::None; }
    int Events(const std::string& id) const { return static_cast<int>(std::count(events_.begin(), events_.end(), id)); }

    bool ResultShown() { return NextLevelPage::ActiveIs(); }
    bool RedPackShown() { return LevelRedPackPage::ActiveIs(); }
    NextLevelPage* Result() { return NextLevelPage::Instance(); }

    static constexpr const char* kResult = "Main/Pages/NextLevelPage/child/Card/";
    static constexpr const char* kRedPack = "Main/Pages/LevelRedPackPage/child/";
    static constexpr const char* kJewel = "Main/Pages/RewardJewelPage/child/";
    static constexpr const char* kNewMan = "Main/Pages/NewManPage/child/";
    bool NewManShown() { return NewManPage::ActiveIs(); }

    std::unique_ptr<engine::net::HttpClient> http_;
    std::unique_ptr<engine::native::Bridge> bridge_;
    std::unique_ptr<sdk::AdSdk> sdk_;
    std::unique_ptr<tq_test_support::FakeServer> fake_;
    std::mutex postsMutex_;
    std::vector<std::string> posts_;
    std::function<std::string(const std::string&)> reply_;
    std::string song_;
    std::vector<std::string> events_;
    engine::ListenerHandle starts_;
    int startLevels_ = 0;
};

}  // namespace quiz_test
