/*
 * Checks the shipped font content by loading the real fonts, sprites and font scenes instead of
 * fixtures. Setup opens the font library, builds the sprite library on top of it and makes that
 * one active before a test loads a font scene. One test walks through the characters of two fonts
 * looking for missing or shared sprites, and the other samples the pixels of a single digit.
 */
#include "WidgetTestSupport.h"

#include "engine/gfx/Font.h"
#include "engine/gfx/Sprite.h"
#include "engine/scene/SceneFile.h"
#include "game/widgets/MyFont.h"
#include "game/widgets/PoolTextLayoutRegistration.h"

using namespace engine;

namespace {

// The shipped bitmap fonts: every character the counters need has its own drawn sprite.
class BitmapFontContentTest : public widgets_test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        RegisterPoolTextLayoutWidgets();
        std::string error;
        fonts = gfx::FontLibrary::Open({}, &error);
        ASSERT_TRUE(fonts) << error;
        // The sprite library keeps company with a raw pointer to `fonts`, so `fonts` is declared
        // first among the members and is therefore destroyed last.
        sprites = std::make_unique<gfx::SpriteLibrary>(nullptr, fonts.get());
        ASSERT_TRUE(sprites->LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
        gfx::SpriteLibrary::SetActive(sprites.get());
    }
    void TearDown() override {
        // The active library is a global pointer; it is cleared before the fixture's members are
        // destroyed, so it does not outlive the object it points to.
        gfx::SpriteLibrary::SetActive(nullptr);
        SceneTest::TearDown();
    }
    std::unique_ptr<gfx::FontLibrary> fonts;
    std::unique_ptr<gfx::SpriteLibrary> sprites;
};

TEST_F(BitmapFontContentTest, FontTemplatesCoverTheirCharactersWithDistinctSprites) {
    struct Case { std::string scene; std::u32string chars; };
    for (const Case& c : {Case{"FontGold", U"0123456789.,+x万元"}, Case{"FontLevel", U"0123456789"}}) {
        SceneLoad load = SceneFiles::Load(c.scene, scenes.get());
        ASSERT_TRUE(load) << load.error;
        Element* templ = scenes->ActiveScene().AddRoot(std::move(load.root));
        MyFont* font = MyFont::GetInstance(templ);
        ASSERT_NE(font, nullptr) << c.scene;
        // The set is new for each font, so a sprite has to be unique within its font but may
        // appear in both.
        std::set<const gfx::Sprite*> seen;
        for (char32_t ch : c.chars) {
            const gfx::Sprite* s = font->GetTex(ch);
            // A character without a sprite yields the shared default sprite and not null, so the
            // comparison is with that default.
            ASSERT_NE(s, MyFont::DefualtSprite()) << c.scene << " lacks U+" << std::hex << static_cast<int>(ch);
            EXPECT_TRUE(seen.insert(s).second) << c.scene;
            EXPECT_GT(s->height, 0);
        }
    }
}

TEST_F(BitmapFontContentTest, GoldDigitsAreGoldInsideAndClearAroundThem) {
    const gfx::Sprite* eight = sprites->Find("font_gold_8");
    ASSERT_NE(eight, nullptr);
    // the digit 8 crosses its centre column at about a quarter of its height (upper loop's bar)
    int goldPixels = 0;
    // Walks down one column of pixels and counts those that are nearly opaque, strongly red, at
    // least half green and low in blue. At least 7 of them must match.
    for (int y = 0; y < eight->height; ++y) {
        Color c = eight->pixels.ColorAt(eight->width / 2, y);
        if (c.a > 0.9f && c.r > 0.9f && c.g > 0.5f && c.b < 0.55f) ++goldPixels;
    }
    EXPECT_GT(goldPixels, 6) << "gold where the strokes of the 8 cross the middle";
    EXPECT_LT(eight->pixels.ColorAt(0, 0).a, 0.1f) << "the corner stays clear";
}

}  // namespace
