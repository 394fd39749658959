// The widget gallery drawn as a player would see it: the picture saved as a PNG and read back.
#include "../../support/TempDir.h"

#include "engine/base/App.h"
#include "engine/gfx/Graphics.h"
#include "engine/gfx/Image.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "game/core/ConfigInfo.h"
#include "game/core/GameRegistration.h"
#include "game/widgets/FrameAni.h"
#include "game/widgets/ImageText.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/TextSet.h"
#include "game/widgets/WidgetGallery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct Rgb {
    int r, g, b;
};

// Rounds to the nearest pixel and unpacks it with red in the top byte: 0xFFC81EFF gives r 255, g
// 200, b 30. The lowest byte, alpha, is dropped. The position is in picture pixels, so canvas
// positions must go through Screen first.
Rgb At(const engine::gfx::Bitmap& b, engine::Vector2 p) {
    const uint32_t v = b.At(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    return {static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF)};
}

// The upper limits on green and blue keep white out: (255, 200, 30) passes, (255, 255, 255) does
// not.
bool Gold(Rgb c) { return c.r > 200 && c.g > 120 && c.g < 235 && c.b < 120; }

// The gallery is loaded and drawn once for all the checks below.
struct DrawnGallery {
    // Each failing step returns early, leaving ready false and its text in error, which the
    // fixture's SetUp prints. Component types are registered before the scene is loaded, because
    // the scene is built from them.
    DrawnGallery() {
        engine::gui::RegisterGuiComponents();
        RegisterGameComponents();
        // RenderTex and ConfigInfo hold static state, so it is reset here and again in the
        // destructor to keep it from passing between tests.
        RenderTex::Reset();
        ConfigInfo::Reset();
        engine::gfx::GraphicsOptions options;
        options.spriteFolder = TQ_CONTENT_DIR "/sprites";
        graphics = engine::gfx::Graphics::Create(options, &error);
        if (!graphics) return;
        scenes = std::make_unique<engine::SceneRoot>(app);
        gui = std::make_unique<engine::gui::GuiSystem>(app, graphics->renderer.get());
        // An empty string means the scene was loaded.
        error = scenes->LoadSceneImmediate("WidgetGallery");
        if (!error.empty()) return;
        root = scenes->ActiveScene().Find("WidgetGallery");
        gallery = root ? root->GetComponent<WidgetGallery>() : nullptr;
        app.Advance(1.0);  // the badge has popped in, the figure is placed and filmed
        const std::string png = dir.Path() + "/WidgetGallery.png";
        // The checks read the decoded file and not the renderer's memory, so saving and loading
        // the PNG are tested along with the drawing.
        if (!graphics->renderer->SavePNG(png, &error) || !engine::gfx::LoadImageFile(png, picture, &error)) return;
        if (const char* keep = std::getenv("TQ_GALLERY_PNG")) picture.SavePNG(keep);  // for a look by eye
        ready = gallery != nullptr;
    }
    // The gui goes first because it was made last and holds a plain pointer to the renderer. The
    // scene follows, and the static state is reset while graphics still exists; graphics and app
    // are destroyed after this body, as members.
    ~DrawnGallery() {
        gui.reset();
        scenes.reset();
        RenderTex::Reset();
        ConfigInfo::Reset();
    }

    // Members are destroyed in reverse order of declaration, so the folder outlives everything
    // that is declared after it, app and graphics included.
    tq_test_support::TempDir dir{"tq-gallery"};
    std::string error;
    engine::App app;
    std::unique_ptr<engine::gfx::Graphics> graphics;
    std::unique_ptr<engine::SceneRoot> scenes;
    std::unique_ptr<engine::gui::GuiSystem> gui;
    engine::Element* root = nullptr;
    WidgetGallery* gallery = nullptr;
    engine::gfx::Bitmap picture;
    bool ready = false;
};

class WidgetGalleryTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share this one scene and picture, so
    // a change made to the scene by one test is visible to those that run after it, while the
    // picture stays as it was drawn.
    static void SetUpTestSuite() { drawn = new DrawnGallery(); }
    static void TearDownTestSuite() {
        delete drawn;
        drawn = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so the tests can use the picture and the
        // gallery without checking them again.
        ASSERT_TRUE(drawn->ready) << drawn->error;
        ASSERT_EQ(drawn->picture.width, 750);
        ASSERT_EQ(drawn->picture.height, 1334);
        gallery = drawn->gallery;
    }

    // Element rectangles are in canvas units; this turns such a point into the pixel position that
    // At expects.
    engine::Vector2 Screen(engine::Vector2 canvas) const { return drawn->gui->Scaler().CanvasToScreen(canvas); }
    engine::Element* Find(const char* path) const { return drawn->root->Find(path); }

    static inline DrawnGallery* drawn = nullptr;
    WidgetGallery* gallery = nullptr;
    // Bound when the fixture object is constructed, so drawn must be set by then. SetUpTestSuite
    // runs earlier and sees to that.
    const engine::gfx::Bitmap& picture = drawn->picture;
};

TEST_F(WidgetGalleryTest, TheCoinCounterDrawsGoldDigitsOnItsDarkPill) {
    auto* coins = Find("TopBar/CoinPill/CoinText")->GetComponent<ImageText>();
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->text(), "128,600");
    // The comma is a pooled item too: "128,600" has 7 characters, and item 2, counted from 0, is
    // the "8".
    ASSERT_EQ(coins->Pool().Length(), 7);
    // The middle of the "8" is where its two loops meet.
    engine::Element* eight = coins->Pool().Item(2)->element;
    const Rgb glyph = At(picture, Screen(eight->WorldRect().center()));
    EXPECT_TRUE(Gold(glyph)) << glyph.r << "," << glyph.g << "," << glyph.b;
    // Below the digits the pill is dark.
    const engine::Rect pill = Find("TopBar/CoinPill")->WorldRect();
    // Canvas y grows upwards, so yMin is the pill's lower edge and the sample lies 5 units above
    // it, in the same column as the digit.
    const Rgb under = At(picture, Screen({eight->WorldRect().center().x, pill.yMin() + 5}));
    EXPECT_LT(under.r + under.g + under.b, 200);
}

TEST_F(WidgetGalleryTest, TheProgressBarsAreFilledUpToTheirValues) {
    auto* level = Find("UpCard/LevelBar")->GetComponent<ProgressUI>();
    ASSERT_NE(level, nullptr);
    EXPECT_FLOAT_EQ(level->Value(), 0.5f);
    EXPECT_FLOAT_EQ(Find("UpCard/LevelBar/Prop")->WorldRect().width, 140) << "half of 280";
    auto* packet = Find("UpCard/PacketBar")->GetComponent<ProgressUI>();
    ASSERT_NE(packet, nullptr);
    const engine::Rect track = Find("UpCard/PacketBar")->WorldRect();
    const engine::Rect fill = Find("UpCard/PacketBar/Prop")->WorldRect();
    // The width runs from the minimum of 34 to the full 280 as the value goes from 0 to 1: 34 +
    // 246 * 0.72 = 211.12.
    EXPECT_NEAR(fill.width, 34 + (280 - 34) * 0.72f, 1e-3) << "grows from its minimum";
    // The left edges coincide, so the bar grows to the right only and xMax marks the value.
    EXPECT_FLOAT_EQ(fill.xMin(), track.xMin());
    // Inside the fill's rounded end the red fill, just past it the grey track.
    const float y = track.center().y - 6;
    const Rgb inside = At(picture, Screen({fill.xMax() - 16, y}));
    const Rgb outside = At(picture, Screen({fill.xMax() + 6, y}));
    EXPECT_TRUE(inside.r > 200 && inside.g < 130 && inside.b < 140) << inside.r << "," << inside.g << "," << inside.b;
    // Grey means that red and blue are close. A pixel passing the red test above has them more
    // than 60 apart, so the fill cannot pass as track.
    EXPECT_LT(std::abs(outside.r - outside.b), 50) << outside.r << "," << outside.g << "," << outside.b << ": the grey track";
}

TEST_F(WidgetGalleryTest, TheBannersRightHalfIsItsLeftHalfMirrored) {
    const engine::Rect banner = Find("Banner")->WorldRect();
    const engine::Vector2 lowLeft = Screen({banner.xMin(), banner.yMin()});
    const engine::Vector2 topRight = Screen({banner.xMax(), banner.yMax()});
    // The canvas and the picture may count y in opposite directions, so each side is taken as the
    // smaller or larger of the two converted corners.
    const int x0 = static_cast<int>(std::lround(std::min(lowLeft.x, topRight.x)));
    const int x1 = static_cast<int>(std::lround(std::max(lowLeft.x, topRight.x)));
    const int y0 = static_cast<int>(std::lround(std::min(lowLeft.y, topRight.y)));
    const int y1 = static_cast<int>(std::lround(std::max(lowLeft.y, topRight.y)));
    // The ribbon's ends, where no title letter is drawn. Where the ribbon is see-through the page
    // behind it shows, which runs diagonally; so the ribbon's pixels are compared.
    auto isRibbon = [](uint32_t c) { return (c >> 24) > 120 && ((c >> 16) & 0xFF) < 110 && ((c >> 8) & 0xFF) < 120; };
    int ribbon = 0, differing = 0;
    for (int y = y0 + 1; y < y1 - 1; y += 2)
        for (int dx = 1; dx < 84; ++dx) {
            // x1 is one past the last column, so the mirror of x0 + dx is x1 - 1 - dx: with x0 =
            // 100 and x1 = 600, column 101 pairs with 598.
            const uint32_t left = picture.At(x0 + dx, y);
            // Skipped only if neither side is ribbon. A ribbon pixel facing a plain one is still
            // counted, otherwise a missing piece on one side would go unnoticed.
            if (!isRibbon(left) && !isRibbon(picture.At(x1 - 1 - dx, y))) continue;
            ++ribbon;
            // Edges may land a pixel apart after the squeeze: the mirror pixel or a neighbour.
            bool same = false;
            // Tries the columns one before, at and one after the mirror position, and stops at the
            // first match.
            for (int n = -1; n <= 1 && !same; ++n) {
                const uint32_t right = picture.At(x1 - 1 - dx + n, y);
                same = isRibbon(left) == isRibbon(right);
                // Shifts 8, 16 and 24 pick blue, green and red, and alpha is left out. Each of the
                // three may differ by at most 12, and the first that differs more ends the
                // comparison with this neighbour.
                for (int shift = 8; same && shift < 32; shift += 8)
                    same = std::abs(static_cast<int>((left >> shift) & 0xFF) - static_cast<int>((right >> shift) & 0xFF)) <= 12;
            }
            if (!same) ++differing;
        }
    // Without a minimum count, a banner that was not drawn would give 0 differences out of 0 and
    // pass.
    EXPECT_GT(ribbon, 1500) << "the ribbon's red ends are there";
    // Up to 5 percent may differ; for 2000 ribbon pixels that is 100.
    EXPECT_LE(differing, ribbon / 20) << differing << " of " << ribbon << " ribbon pixels differ from their mirror";
}

TEST_F(WidgetGalleryTest, TheFigureCardShowsTheRenderedFigure) {
    ASSERT_NE(RenderTex::CurrRole, nullptr);
    EXPECT_EQ(RenderTex::CurrRole->Name(), "Man_0");
    // The yellow belly in the middle of the picture, over the dark record behind it.
    const engine::Rect figure = Find("FigureCard/Figure")->WorldRect();
    // Sampled 20 canvas units below the centre. The limit on blue tells yellow from white, which
    // would pass the checks on red and green.
    const Rgb belly = At(picture, Screen({figure.center().x, figure.center().y - 20}));
    EXPECT_GT(belly.r, 220);
    EXPECT_GT(belly.g, 190);
    EXPECT_LT(belly.b, 190);
}

TEST_F(WidgetGalleryTest, TheBadgesPopInEndShowsTheTwinklingStarsThroughItsWiring) {
    engine::Element* badge = Find("FigureCard/NewBadge");
    // The scale is exactly 1 only once the pop has finished, so this also shows that the second
    // advanced during setup was long enough for it.
    EXPECT_EQ(badge->LocalScale(), engine::Vector3(1, 1, 1)) << "popped in and settled";
    engine::Element* twinkle = Find("FigureCard/Twinkle");
    EXPECT_TRUE(twinkle->ActiveSelf()) << "TweenScale.onComplete → DoShowAndHiden.Do";
    auto* frames = twinkle->GetComponent<FrameAni>();
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->Playing());
    EXPECT_FLOAT_EQ(frames->FrameSpeed(), 0.2f);
}

TEST_F(WidgetGalleryTest, TheMissionListHasTenPooledRowsAndARebuildMakesNoNewOnes) {
    ASSERT_NE(gallery->Rows(), nullptr);
    EXPECT_EQ(gallery->Rows()->Length(), 10);
    engine::Element* content = Find("MissionCard/Viewport/Content");
    const size_t before = content->ChildCount();
    EXPECT_EQ(before, 10u) << "the template serves as the first row";
    // Runs the rebuild on the shared scene. The child count stays at 10 because the rows come back
    // out of the pool; new copies would raise it.
    gallery->Refresh();
    EXPECT_EQ(content->ChildCount(), before);
    // Ten rows of 96 and the nine gaps of 12 between them: 960 + 108 = 1068, with no gap after the
    // last row.
    EXPECT_FLOAT_EQ(content->Size().y, 10 * 96 + 9 * 12) << "the content is as tall as its rows";
    // Read after the rebuild, so it also shows that a reused row gets its text again; item 1 is
    // the second row.
    EXPECT_EQ(gallery->Rows()->Item(1)->Title->text(), "累计获得5,000金币");
}

}  // namespace
