// The ad overlay drawn offscreen: the rewarded video and the splash as a player sees them.
#include "tests/support/TempDir.h"
#include "engine/gfx/Graphics.h"
#include "game/ads/AdOverlayView.h"

#include <gtest/gtest.h>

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
        painter_ = std::make_unique<AdOverlayPainter>(*graphics_);
    }

    // Draws the state over a stand-in game screen and saves the picture (the PNG writer is part of
    // what is checked) in the test's own folder.
    engine::gfx::Bitmap Render(const sdk::AdOverlayState& state, const std::string& name) {
        auto& r = *graphics_->renderer;
        r.BeginFrame(game_);
        r.FillRect({0, 1200, 750, 134}, {1, 1, 1, 1});  // something bright under the overlay
        painter_->Draw(state);
        r.EndFrame();
        engine::gfx::Bitmap b = r.ReadPixels();
        const std::filesystem::path file = std::filesystem::path(shots_.Path()) / (name + ".png");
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

TEST_F(OverlayViewTest, NothingToShowDrawsNothing) {
    engine::gfx::Bitmap before = Render({}, "none");
    EXPECT_TRUE(Has(before, {0, 300, 40, 40}, game_, 0.02f));
}

}  // namespace
