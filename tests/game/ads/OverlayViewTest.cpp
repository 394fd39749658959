// The ad overlay drawn offscreen: the rewarded video and the splash as a player sees them, and how
// their art comes from the rasterising jobs (run here by hand, in the order they were asked for).
#include "tests/support/TempDir.h"
#include "engine/base/App.h"
#include "engine/gfx/Graphics.h"
#include "engine/native/AdSdk.h"
#include "game/ads/AdOverlayView.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace {

namespace sdk = engine::native::ads;

class OverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::gfx::GraphicsOptions o;
        o.offscreen = true;
        std::string error;
        graphics_ = engine::gfx::Graphics::Create(o, &error);
        ASSERT_NE(graphics_, nullptr) << error;
        painter_ = std::make_unique<AdOverlayPainter>(*graphics_, Queue());
    }

    // An executor that keeps the jobs for the test to run.
    AdArtExecutor Queue() {
        return [jobs = jobs_](AdArtJob job) { jobs->push_back(std::move(job)); };
    }
    size_t RunJobs() {
        size_t n = 0;
        while (!jobs_->empty()) {
            AdArtJob job = std::move(jobs_->front());
            jobs_->pop_front();
            job();
            ++n;
        }
        return n;
    }

    // One frame of the state over a stand-in game screen.
    engine::gfx::Bitmap Frame(AdOverlayPainter& painter, const sdk::AdOverlayState& state) {
        auto& r = *graphics_->renderer;
        r.BeginFrame(game_);
        r.FillRect({0, 1200, 750, 134}, {1, 1, 1, 1});  // something bright under the overlay
        painter.Draw(state);
        r.EndFrame();
        return r.ReadPixels();
    }

    // The state once its art is ready (the jobs its first frame asked for have run), saved as a
    // picture (the PNG writer is part of what is checked) in the test's own folder.
    engine::gfx::Bitmap Render(const sdk::AdOverlayState& state, const std::string& name) {
        Frame(*painter_, state);
        RunJobs();
        auto& r = *graphics_->renderer;
        r.BeginFrame(game_);
        r.FillRect({0, 1200, 750, 134}, {1, 1, 1, 1});
        painter_->Draw(state);
        r.EndFrame();
        engine::gfx::Bitmap b = r.ReadPixels();
        const std::filesystem::path file = std::filesystem::path(tq_test_support::ShotsFolder(shots_)) / (name + ".png");
        EXPECT_TRUE(b.SavePNG(file.string()));
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        return b;
    }

    static sdk::AdOverlayState Reward(int secondsLeft) {
        sdk::AdOverlayState s;
        s.kind = sdk::OverlayKind::RewardVideo;
        s.card = {0, 0, 750, 1334};
        s.title = "广告";
        s.secondsLeft = secondsLeft;
        s.countdownText = secondsLeft > 0 ? std::to_string(secondsLeft) + "秒" : "";
        s.finished = secondsLeft == 0;
        s.close = {true, {750 - 24 - 132, 56, 132, 60}, "关闭"};
        s.unitId = "945000002";
        return s;
    }

    // Whether any pixel of the area is close to `c` (text and buttons are anti-aliased).
    static bool Has(const engine::gfx::Bitmap& b, engine::Rect area, engine::Color c, float tolerance = 0.12f) {
        for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.height); ++y)
            for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.width); ++x) {
                engine::Color p = b.ColorAt(x, y);
                if (std::abs(p.r - c.r) < tolerance && std::abs(p.g - c.g) < tolerance && std::abs(p.b - c.b) < tolerance)
                    return true;
            }
        return false;
    }

    static sdk::AdOverlayState Feed() {
        sdk::AdOverlayState s;
        s.feed.visible = true;
        s.feed.rect = {53.5f, 734, 643, 386};
        s.feed.title = "广告";
        s.feed.close = {true, {53.5f + 643 - 56, 742, 48, 48}, "×"};
        return s;
    }

    // The picture of a painter that rasterises on the caller's thread, as a reference.
    engine::gfx::Bitmap Reference(const sdk::AdOverlayState& state) {
        AdOverlayPainter inline_(*graphics_, [](AdArtJob job) { job(); });
        return Frame(inline_, state);
    }

    std::shared_ptr<std::deque<AdArtJob>> jobs_ = std::make_shared<std::deque<AdArtJob>>();
    tq_test_support::TempDir shots_{"tq-ad-overlay"};
    std::unique_ptr<engine::gfx::Graphics> graphics_;
    std::unique_ptr<AdOverlayPainter> painter_;
    engine::Color game_{0.35f, 0.2f, 0.7f, 1};
};

TEST_F(OverlayViewTest, TheRewardedVideoCoversTheGameWithItsCountdownAndCloseButton) {
    engine::gfx::Bitmap b = Render(Reward(12), "reward-video");
    // The game is covered: the bright strip under it is gone, the violet too.
    EXPECT_FALSE(Has(b, {0, 1250, 750, 40}, {1, 1, 1, 1}, 0.05f));
    EXPECT_FALSE(Has(b, {0, 300, 40, 40}, game_, 0.03f));
    // White text ("广告", the countdown, "关闭") is drawn in the close button and in the middle.
    const sdk::AdOverlayState s = Reward(12);
    EXPECT_TRUE(Has(b, s.close.rect, {1, 1, 1, 1}));
    EXPECT_TRUE(Has(b, {200, 500, 350, 400}, {1, 1, 1, 1}));
    // The countdown changes the picture.
    engine::gfx::Bitmap later = Render(Reward(3), "reward-video-3s");
    EXPECT_NE(b.pixels, later.pixels);
}

TEST_F(OverlayViewTest, TheSplashIsAFullCardWithASkipButton) {
    sdk::AdOverlayState s;
    s.kind = sdk::OverlayKind::Splash;
    s.card = {0, 0, 750, 1334};
    s.title = "广告";
    s.secondsLeft = 4;
    s.countdownText = "4秒";
    s.skip = {true, {750 - 24 - 132, 56, 132, 60}, "跳过"};
    engine::gfx::Bitmap b = Render(s, "splash");
    EXPECT_FALSE(Has(b, {0, 0, 750, 1334}, game_, 0.02f));  // nothing of the game shows through
    EXPECT_TRUE(Has(b, s.skip.rect, {1, 1, 1, 1}));          // the skip label
    EXPECT_TRUE(Has(b, {0, 1100, 750, 234}, {1, 1, 1, 1}, 0.02f));  // the white band with the game's name
    EXPECT_TRUE(Has(b, {200, 1150, 350, 80}, {0.36f, 0.2f, 0.78f, 1}, 0.08f));
}

TEST_F(OverlayViewTest, AFeedStripAloneLeavesTheGameVisible) {
    sdk::AdOverlayState s;
    s.feed.visible = true;
    s.feed.rect = {53.5f, 734, 643, 386};
    s.feed.title = "广告";
    s.feed.close = {true, {53.5f + 643 - 56, 742, 48, 48}, "×"};
    engine::gfx::Bitmap b = Render(s, "feed");
    EXPECT_TRUE(Has(b, {0, 100, 750, 40}, game_, 0.02f));      // above the strip: the game
    EXPECT_FALSE(Has(b, {100, 800, 500, 200}, game_, 0.02f));  // the strip covers its part
}

// Shapes are kept only while they show: a closed video lets its full-screen backdrop go, and a
// shape drawn again after that is the same picture.
TEST_F(OverlayViewTest, ShapesThatNoLongerShowAreLetGo) {
    sdk::AdOverlayState feed;
    feed.feed.visible = true;
    feed.feed.rect = {53.5f, 734, 643, 386};
    feed.feed.title = "广告";
    sdk::AdOverlayState video = Reward(12);
    video.feed = feed.feed;  // the strip stays under the video
    const engine::gfx::Bitmap first = Render(video, "video-over-feed");
    const size_t videoShapes = painter_->KeptShapes();
    Render(feed, "feed-after-video");
    const size_t feedShapes = painter_->KeptShapes();
    EXPECT_GT(feedShapes, 0u);
    EXPECT_LT(feedShapes, videoShapes) << "the video's shapes went with it";
    painter_->Hidden();
    EXPECT_EQ(painter_->KeptShapes(), 0u);
    EXPECT_EQ(Render(video, "video-again").pixels, first.pixels);
    EXPECT_EQ(painter_->KeptShapes(), videoShapes);
}

// The first frame of an ad rasterises nothing itself: it shows the dark stage with the texts, and
// the art appears in the first frame after its jobs ran, exactly as a painter that drew it at once.
TEST_F(OverlayViewTest, TheFirstFrameShowsAStandInAndTheArtOnceItIsReady) {
    const sdk::AdOverlayState s = Reward(12);
    const engine::gfx::Bitmap first = Frame(*painter_, s);
    EXPECT_FALSE(jobs_->empty()) << "the shapes are asked of the executor";
    EXPECT_GT(painter_->PendingShapes(), 0u);
    EXPECT_EQ(painter_->KeptShapes(), 0u) << "nothing was rasterised on the drawing thread";
    EXPECT_TRUE(Has(first, {0, 300, 40, 40}, {0.043f, 0.059f, 0.165f, 1}, 0.02f)) << "the stage's dark colour";
    EXPECT_FALSE(Has(first, {0, 0, 750, 1334}, game_, 0.02f)) << "the game does not show through";
    EXPECT_TRUE(Has(first, {200, 890, 350, 60}, {1, 1, 1, 1})) << "the texts are there from the first frame";
    EXPECT_EQ(Frame(*painter_, s).pixels, first.pixels) << "still on its way: the same stand-in, asked for once";
    const size_t jobs = RunJobs();
    EXPECT_GT(jobs, 0u);
    const engine::gfx::Bitmap ready = Frame(*painter_, s);
    EXPECT_EQ(painter_->PendingShapes(), 0u);
    EXPECT_EQ(ready.pixels, Reference(s).pixels);
    EXPECT_TRUE(jobs_->empty()) << "nothing asked for twice";
}

// The painter's own worker: the first frame does not wait for it, the art comes back from it.
TEST_F(OverlayViewTest, ThePaintersWorkerRasterisesTheArt) {
    const sdk::AdOverlayState s = Reward(12);
    AdOverlayPainter painter(*graphics_);
    Frame(painter, s);
    ASSERT_TRUE(painter.WaitForArt());
    EXPECT_EQ(Frame(painter, s).pixels, Reference(s).pixels);
    EXPECT_EQ(painter.PendingShapes(), 0u);
}

// An ad that closes before its art is back: the late pictures are dropped, not kept or uploaded,
// and the next show asks again.
TEST_F(OverlayViewTest, AClosedAdsLateArtIsDropped) {
    const sdk::AdOverlayState s = Reward(12);
    Frame(*painter_, s);
    painter_->Hidden();
    EXPECT_EQ(painter_->PendingShapes(), 0u);
    RunJobs();
    const engine::gfx::Bitmap again = Frame(*painter_, s);
    EXPECT_EQ(painter_->KeptShapes(), 0u) << "the late pictures were not taken";
    EXPECT_GT(painter_->PendingShapes(), 0u) << "asked for again";
    EXPECT_TRUE(Has(again, {0, 300, 40, 40}, {0.043f, 0.059f, 0.165f, 1}, 0.02f));
    RunJobs();
    EXPECT_EQ(Frame(*painter_, s).pixels, Reference(s).pixels);
}

// Jobs may finish after the painter went: with jobs queued, running, or on the painter's worker.
TEST_F(OverlayViewTest, ThePainterCanGoWhileItsArtIsOnItsWay) {
    Frame(*painter_, Reward(12));
    ASSERT_FALSE(jobs_->empty());
    painter_.reset();
    EXPECT_GT(RunJobs(), 0u);  // they find nobody to hand their pictures to
    auto worker = std::make_unique<AdOverlayPainter>(*graphics_);
    Frame(*worker, Reward(12));
    worker.reset();  // the worker stops with a job running or queued
    SUCCEED();
}

// Art announced ahead of a show is ready by its first frame; the show uses it up.
TEST_F(OverlayViewTest, AnnouncedArtIsReadyByTheFirstFrame) {
    const sdk::AdOverlayState s = Reward(15);
    painter_->Upcoming(s);
    EXPECT_GT(RunJobs(), 0u);
    const engine::gfx::Bitmap first = Frame(*painter_, s);
    EXPECT_TRUE(jobs_->empty()) << "nothing left to ask for";
    EXPECT_EQ(first.pixels, Reference(s).pixels);
    painter_->Hidden();
    EXPECT_EQ(painter_->KeptShapes(), 0u) << "shown: its art goes with it";
}

// The next ad announced while one shows (the game loads the next video at once) keeps the art
// over the close, so the next show is ready at once too; a full-screen ad does not drop a feed
// strip announced for later.
TEST_F(OverlayViewTest, ArtAnnouncedDuringAShowOutlivesItsClose) {
    const sdk::AdOverlayState s = Reward(15);
    Render(s, "reward-shown");
    painter_->Upcoming(s);
    painter_->Upcoming(Feed());
    EXPECT_EQ(RunJobs(), 3u) << "only the feed strip's shapes were new";
    Frame(*painter_, s);
    painter_->Hidden();
    EXPECT_GT(painter_->KeptShapes(), 3u);
    EXPECT_EQ(Frame(*painter_, s).pixels, Reference(s).pixels);
    EXPECT_TRUE(jobs_->empty());
    EXPECT_EQ(Frame(*painter_, Feed()).pixels, Reference(Feed()).pixels);
    EXPECT_TRUE(jobs_->empty());
}

// The game loads the next video as soon as one shows, before that show's first frame: the art
// stays for the next show, and goes once no show is announced any more.
TEST_F(OverlayViewTest, TheNextVideoLoadedAsOneShowsKeepsItsArt) {
    const sdk::AdOverlayState s = Reward(15);
    painter_->Upcoming(s);  // the first load
    RunJobs();
    painter_->Upcoming(s);  // the show, and at once the next load
    EXPECT_TRUE(jobs_->empty()) << "the art is there already";
    EXPECT_EQ(Frame(*painter_, s).pixels, Reference(s).pixels);
    painter_->Hidden();
    const size_t kept = painter_->KeptShapes();
    EXPECT_GT(kept, 3u);
    EXPECT_EQ(Frame(*painter_, s).pixels, Reference(s).pixels) << "the next show is ready at once";
    EXPECT_TRUE(jobs_->empty());
    painter_->Hidden();
    EXPECT_EQ(painter_->KeptShapes(), 0u) << "no show announced any more";
}

// The SDK announces each load to the view attached to it, with the look of the show to come.
TEST_F(OverlayViewTest, TheSdkAnnouncesTheAdsItLoads) {
    sdk::AdSdk::Settings settings;
    settings.manualClock = true;
    sdk::AdSdk ads(settings);
    ads.Init();
    engine::App app;
    struct Recorder : sdk::AdOverlayView {
        std::vector<sdk::AdOverlayState> upcoming;
        void Draw(const sdk::AdOverlayState&) override {}
        void Upcoming(const sdk::AdOverlayState& s) override { upcoming.push_back(s); }
    };
    auto recorder = std::make_shared<Recorder>();
    ads.AttachView(app, recorder);
    sdk::AdUnit unit;
    unit.unitId = "945000104";
    ads.LoadRewardVideoAd(unit, nullptr);
    ads.LoadSplashAd(unit, nullptr);
    ASSERT_EQ(recorder->upcoming.size(), 2u);
    EXPECT_EQ(recorder->upcoming[0].kind, sdk::OverlayKind::RewardVideo);
    EXPECT_TRUE(recorder->upcoming[0].close.visible);
    EXPECT_EQ(recorder->upcoming[0].countdownText, "15秒");
    EXPECT_EQ(recorder->upcoming[1].kind, sdk::OverlayKind::Splash);
    EXPECT_TRUE(recorder->upcoming[1].skip.visible);
    // The painter attached instead starts the art of a load at once.
    auto painter = std::make_shared<AdOverlayPainter>(*graphics_, Queue());
    ads.AttachView(app, painter);
    ads.LoadRewardVideoAd(unit, nullptr);
    EXPECT_GT(painter->PendingShapes(), 0u);
    EXPECT_FALSE(jobs_->empty());
    ads.DetachView();
    ads.LoadFullVideoAd(unit, nullptr);
    EXPECT_EQ(recorder->upcoming.size(), 2u) << "a detached view hears nothing";
}

TEST_F(OverlayViewTest, NothingToShowDrawsNothing) {
    engine::gfx::Bitmap before = Render({}, "none");
    EXPECT_TRUE(Has(before, {0, 300, 40, 40}, game_, 0.02f));
}

}  // namespace
