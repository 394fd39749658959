/*
 * Tests the widgets that draw text and progress: glyph runs made from font sprites, text filled
 * from a format string, and a bar whose fill width follows a value. Most tests build a small
 * element tree, set the widget's public fields, call its setter and read back the child elements
 * or the text component. The last ones go through the scene-file parser instead, which shows what
 * a widget fills in for itself when the file leaves fields out. Sprites here carry a name and a
 * size and no image, since layout depends on the size alone.
 */
#include "WidgetTestSupport.h"

#include "engine/scene/SceneFile.h"
#include "game/widgets/ImageText.h"
#include "game/widgets/MyFont.h"
#include "game/widgets/PoolTextLayoutRegistration.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/TextSet.h"

#include <nlohmann/json.hpp>

#include <fstream>

using namespace engine;
using widgets_test::SceneTest;

namespace {

gfx::Sprite MakeSprite(const std::string& name, int w, int h) {
    gfx::Sprite s;
    s.name = name;
    s.width = w;
    s.height = h;
    return s;
}

class ImageTextTest : public SceneTest {
protected:
    // Both sprites are 20 high and FontSize is 20, so glyphs keep their widths of 10 and 20 and
    // the expected positions can be worked out by hand. The font stores pointers to the sprites,
    // which is why they are members of the fixture and not locals.
    void SetUp() override {
        SceneTest::SetUp();
        narrow = MakeSprite("narrow", 10, 20);
        wide = MakeSprite("wide", 20, 20);
        fontTemplate = Make("FontGold");
        auto* font = fontTemplate->AddComponent<MyFont>();
        font->Fronts = {{&narrow, u'1'}, {&wide, u'2'}, {&narrow, u'3'}, {&wide, u'万'}};
        host = Make("Coins");
        widget = host->AddComponent<ImageText>();
        widget->mFront = fontTemplate;
        widget->FontSize = 20;
        widget->Space = {2, 0};
    }
    // Left edges of the shown glyphs, in sibling order.
    std::vector<float> GlyphX() {
        std::vector<float> xs;
        for (Element* e : host->Children())
            if (e->ActiveSelf()) xs.push_back(e->LocalPosition().x);
        return xs;
    }
    gfx::Sprite narrow, wide;
    Element* fontTemplate = nullptr;
    Element* host = nullptr;
    ImageText* widget = nullptr;
};

TEST_F(ImageTextTest, GlyphsArePlacedByAnchor) {
    struct Case { ImageText::Anchor anchor; std::string text; std::vector<float> x; };
    // For "123" the widths 10, 20 and 10 plus two gaps of 2 make 44, with left edges at 0, 12 and
    // 34. Center shifts these by -22 and Right by -44. A single glyph has no gap, so "1" shifts by
    // -5 or -10; counting a trailing gap would show up here.
    const Case cases[] = {
        {ImageText::Anchor::Left, "123", {0, 12, 34}},
        {ImageText::Anchor::Center, "123", {-22, -10, 12}},
        {ImageText::Anchor::Right, "123", {-44, -32, -10}},
        {ImageText::Anchor::Center, "1", {-5}},
        {ImageText::Anchor::Right, "1", {-10}},
    };
    // One widget serves all cases, so going from three glyphs to one also checks that the surplus
    // glyphs are no longer shown.
    for (const Case& c : cases) {
        widget->TextAnchor = c.anchor;
        widget->SetText(c.text);
        EXPECT_EQ(GlyphX(), c.x) << static_cast<int>(c.anchor) << " " << c.text;
    }
}

TEST_F(ImageTextTest, OffsetAndVerticalSpaceMoveTheRun) {
    widget->Offset = {100, 40};
    widget->Space = {0, 6};
    widget->TextAnchor = ImageText::Anchor::Center;
    widget->SetText("12");
    std::vector<Vector3> pos;
    for (Element* e : host->Children())
        if (e->ActiveSelf()) pos.push_back(e->LocalPosition());
    ASSERT_EQ(pos.size(), 2u);
    // The run is 10 + 20 = 30 wide, so centering starts it at 100 - 15 = 85 and the second glyph
    // follows at 95. The vertical space of 6 raises each glyph above the one before, and the climb
    // is centered on the offset: 40 - 3 = 37, then 43.
    EXPECT_EQ(pos[0], Vector3(85, 37, 0));
    EXPECT_EQ(pos[1], Vector3(95, 43, 0));
}

TEST_F(ImageTextTest, GlyphsShowTheFontSpritesAndTheDefaultSquareForMissingOnes) {
    // The middle character takes several bytes in UTF-8 yet must give one glyph, and "x" is not in
    // the font at all.
    widget->SetText("2万x");
    std::vector<const gfx::Sprite*> shown;
    std::vector<Vector2> sizes;
    for (Element* e : host->Children())
        if (e->ActiveSelf()) {
            shown.push_back(e->GetComponent<gui::Image>()->sprite());
            sizes.push_back(e->Size());
            EXPECT_FALSE(e->GetComponent<gui::Image>()->raycastTarget());
            // With the pivot at the middle of the left side, a glyph's local x is its left edge,
            // which the position tests rely on.
            EXPECT_EQ(e->Pivot(), Vector2(0, 0.5f));
        }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], &wide);
    EXPECT_EQ(shown[1], &wide);
    EXPECT_EQ(shown[2], MyFont::DefualtSprite());
    EXPECT_EQ(MyFont::DefualtSprite()->width, 4);
    EXPECT_EQ(MyFont::DefualtSprite()->height, 4);
    // The default square is 4 by 4 but is drawn at the font size, so a missing character still
    // takes up a full glyph's room.
    EXPECT_EQ(sizes[2], Vector2(20, 20));
    EXPECT_EQ(host->GetChild(0)->Name(), "Fornt");
}

TEST_F(ImageTextTest, MaxLengthCutsAndRedrawingReusesTheGlyphs) {
    widget->MaxLength = 2;
    widget->SetText("1231");
    EXPECT_EQ(GlyphX().size(), 2u);
    widget->MaxLength = 8;
    widget->SetText("12312312");
    Frame();
    // Taken after drawing eight glyphs. The numbers below run from 10000000 to 14938268, all eight
    // digits long, so redrawing needs no more glyphs than already exist, and a rise in the count
    // means glyphs are being created anew.
    const int elements = CountElements();
    for (int i = 0; i < 5; ++i) widget->SetText(std::to_string(10000000 + i * 1234567));
    Frame();
    EXPECT_EQ(CountElements(), elements);
    widget->SetText("");
    EXPECT_TRUE(GlyphX().empty());
    // Zero means no glyphs at all, not an unlimited length.
    widget->MaxLength = 0;
    widget->SetText("12");
    EXPECT_TRUE(GlyphX().empty());
}

TEST_F(ImageTextTest, EveryFontTemplateIsCopiedOnceUnderFontWear) {
    widget->SetText("1");
    auto* other = Make("Cash")->AddComponent<ImageText>();
    other->mFront = fontTemplate;
    other->SetText("2");
    ASSERT_NE(MyFont::Parent(), nullptr);
    EXPECT_EQ(MyFont::Parent()->Name(), "FontWear");
    EXPECT_EQ(MyFont::Parent()->ChildCount(), 1u);
    EXPECT_EQ(widget->GetMyFront(), other->GetMyFront());
    EXPECT_EQ(MyFont::GetInstance(fontTemplate), widget->GetMyFront());
    // The dictionary is reached through a static call, so a count of 1 also depends on no entries
    // being left from earlier tests.
    EXPECT_EQ(MyFont::Dic().size(), 1u);
    EXPECT_EQ(widget->GetMyFront()->GetTex(U'2'), &wide) << "the copy has its own dictionary";
    EXPECT_EQ(&scenes->PersistentScene(), MyFont::Parent()->GetScene()) << "kept across scene changes";
}

TEST(ImageTextRangeTest, AddRangeSumsInsideTheList) {
    const std::vector<Vector2> data{{1, 1}, {2, 0}, {4, 3}};
    struct Case { int from, to; Vector2 sum; };
    // Both ends are included: 0..2 adds all three entries to (7, 4), and 1..1 gives the one entry
    // (2, 0). A range that is reversed or reaches outside the list gives zero, not the sum of the
    // part that fits; 1..3 fails because the last index is 2.
    for (Case c : {Case{0, 2, {7, 4}}, Case{1, 1, {2, 0}}, Case{0, -1, {0, 0}}, Case{-1, 1, {0, 0}}, Case{1, 3, {0, 0}},
                   Case{2, 1, {0, 0}}})
        EXPECT_EQ(ImageText::AddRange(data, c.from, c.to), c.sum) << c.from << ".." << c.to;
}

TEST_F(SceneTest, FontCharacterListedTwiceKeepsTheFirst) {
    LogCapture log;
    gfx::Sprite a = MakeSprite("a", 1, 1), b = MakeSprite("b", 1, 1);
    auto* font = Make("Font")->AddComponent<MyFont>();
    font->Fronts = {{&a, u'1'}, {&b, u'1'}};
    // The entries are assigned after the component was added, so the dictionary is built
    // explicitly here, with the log capture already in place to see the error.
    font->BuildDictionary();
    EXPECT_EQ(font->GetTex(U'1'), &a);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "listed twice"));
}

// ---------------------------------------------------------------- TextSet

TEST(TextSetFormatTest, CompositeFormatting) {
    using Arg = TextSet::Arg;
    struct Case { std::string format; std::vector<Arg> args; std::string shown; };
    // Widths count characters, not bytes: the three-byte character padded to 4 gets three spaces.
    // A positive width pads on the left and a negative one on the right. 2.25 is exact in binary,
    // so F1 meets a true tie and gives 2.2, the even digit. In "{{{0}}}" the outer pairs are
    // escaped braces around a normal placeholder.
    const Case cases[] = {
        {"{0}", {Arg{int64_t{12}}}, "12"},
        {"第{0}名 / 目标{1}关", {Arg{int64_t{3}}, Arg{int64_t{50}}}, "第3名 / 目标50关"},
        {"{1}/{0}", {Arg{std::string("a")}, Arg{std::string("b")}}, "b/a"},
        {"{0:F2}元", {Arg{1.5}}, "1.50元"},
        {"{0:N0}", {Arg{int64_t{1234567}}}, "1,234,567"},
        {"{0:D3}", {Arg{int64_t{7}}}, "007"},
        {"[{0,5}]", {Arg{int64_t{42}}}, "[   42]"},
        {"[{0,-4}]", {Arg{std::string("万")}}, "[万   ]"},
        {"[{0,6:F1}]", {Arg{2.25}}, "[   2.2]"},
        {"{{{0}}}", {Arg{int64_t{1}}}, "{1}"},
        {"没有参数", {}, "没有参数"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto shown = TextSet::Format(c.format, c.args, error);
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(shown.has_value()) << c.format << ": " << error;
        EXPECT_EQ(*shown, c.shown) << c.format;
    }
}

TEST(TextSetFormatTest, BrokenFormatsAreRefused) {
    // Each format is tried with one argument, so "{1}" is well formed but points past the list.
    // The others are unclosed or stray braces, an index that is not a plain number, or a width
    // that is missing or not numeric.
    for (std::string bad : {"{0", "{1}", "{x}", "}", "{0,}", "{-1}", "{0,a}"}) {
        std::string error;
        EXPECT_FALSE(TextSet::Format(bad, {TextSet::Arg{int64_t{1}}}, error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST_F(SceneTest, TextSetFillsItsTextAndShowsABrokenFormatAsItIs) {
    LogCapture log;
    Element* e = Make("Rank");
    auto* text = e->AddComponent<gui::Text>();
    auto* set = e->AddComponent<TextSet>();
    set->TextContent = "还差{0}首解锁红包";
    set->SetText(TextSet::Arg{int64_t{2}});
    EXPECT_EQ(text->text(), "还差2首解锁红包");
    EXPECT_EQ(set->text(), "还差2首解锁红包");
    set->TextContent = "{0}/{1}";
    set->SetText(std::vector<TextSet::Arg>{int64_t{3}, int64_t{10}});
    EXPECT_EQ(text->text(), "3/10");
    set->SetText(TextSet::Arg{int64_t{3}});  // one argument for a format of two
    EXPECT_EQ(text->text(), "{0}/{1}");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "{0}/{1}"));
    // Bypasses TextContent and its placeholders, and so replaces the text even though the current
    // format is broken.
    set->SetTextValue("直接");
    EXPECT_EQ(text->text(), "直接");
    // without a text element nothing happens
    auto* lone = Make("Lone")->AddComponent<TextSet>();
    lone->TextContent = "{0}";
    lone->SetText(TextSet::Arg{int64_t{1}});
    EXPECT_EQ(lone->text(), "");
}

// ---------------------------------------------------------------- ProgressUI

class ProgressTest : public SceneTest {
protected:
    // The anchors coincide, so sizeDelta is the element's real size and the track is 200 wide,
    // equal to MaxWidth. Each call overwrites bar and label, which therefore refer to the latest
    // bar built.
    ProgressUI* Bar(ProgressUI::ShowType type, float minWidth = 20) {
        Element* e = Make("Bar");
        e->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        e->SetSizeDelta({200, 24});
        bar = Make("Fill", e);
        label = Make("Label", e)->AddComponent<gui::Text>();
        auto* p = e->AddComponent<ProgressUI>();
        p->Prop = bar;
        p->ProText = label;
        p->MinWidth = minWidth;
        p->MaxWidth = 200;
        p->showType = type;
        return p;
    }
    Element* bar = nullptr;
    gui::Text* label = nullptr;
};

TEST_F(ProgressTest, WidthFollowsTheValueByShowType) {
    struct Case { ProgressUI::ShowType type; float value; float width; std::string text; float minWidth = 20; };
    // Normal takes value × 200 and drops to 0 below the minimum; 0.1 gives exactly 20 and still
    // shows, so the comparison is strict. MinBase spreads the value over the room above the
    // minimum: 20 + 0.5 × (200 - 20) = 110. Values are held to 0..1, and NaN counts as 0.
    const Case cases[] = {
        {ProgressUI::ShowType::Normal, 0.05f, 0, "5%"},  // 10 is below the minimum 20
        {ProgressUI::ShowType::Normal, 0.5f, 100, "50%"},
        {ProgressUI::ShowType::Normal, 0.1f, 20, "10%"},
        {ProgressUI::ShowType::Normal, 1.7f, 200, "100%"},
        // Without a minimum (the result page's bar) a small value shows a small fill.
        {ProgressUI::ShowType::Normal, 0.05f, 10, "5%", 0},
        {ProgressUI::ShowType::Normal, 0.01f, 2, "1%", 0},
        {ProgressUI::ShowType::Normal, 0, 0, "0%", 0},
        {ProgressUI::ShowType::MinBase, 0, 20, "0%"},
        {ProgressUI::ShowType::MinBase, 0.5f, 110, "50%"},
        {ProgressUI::ShowType::MinBase, -3, 20, "0%"},
        {ProgressUI::ShowType::MinBase, std::nanf(""), 20, "0%"},
    };
    for (const Case& c : cases) {
        ProgressUI* p = Bar(c.type, c.minWidth);
        const float height = bar->SizeDelta().y;
        p->SetValue(c.value);
        EXPECT_FLOAT_EQ(bar->SizeDelta().x, c.width) << c.value;
        EXPECT_FLOAT_EQ(bar->SizeDelta().y, height) << "height unchanged";
        EXPECT_EQ(label->text(), c.text) << c.value;
        // Comparisons with NaN are false, so these two also fail if a NaN gets stored.
        EXPECT_GE(p->Value(), 0);
        EXPECT_LE(p->Value(), 1);
        // Leaves bar and label dangling until the next Bar call sets them again.
        DestroyImmediate(p->element());
    }
}

TEST_F(ProgressTest, SetProTextShowsTheTextAsItIs) {
    ProgressUI* p = Bar(ProgressUI::ShowType::Normal);
    p->SetProText("3/10");
    EXPECT_EQ(label->text(), "3/10");
}

// The first ProgressUI entry of a scene file, or null.
const nlohmann::json* FindProgressEntry(const nlohmann::json& node) {
    if (node.is_object() && node.value("type", std::string()) == "ProgressUI") return &node;
    // Needed to end the recursion: a number or string iterates as a range holding just itself, so
    // the loop below would descend into the same value forever.
    if (!node.is_structured()) return nullptr;
    for (const auto& child : node)
        if (const nlohmann::json* found = FindProgressEntry(child)) return found;
    return nullptr;
}

// The figure bar on the result page and the phone-shard bar of the roulette: a player a few
// levels into a long figure, or with a few shards of many, sees a short fill, not the bare track.
TEST_F(ProgressTest, ShippedBarsShowASmallValueAsASmallFill) {
    for (const char* scene : {"NextLevelPage", "RoulettePage"}) {
        std::ifstream in(std::string(TQ_CONTENT_DIR "/scenes/") + scene + ".json");
        ASSERT_TRUE(in) << scene;
        const nlohmann::json page = nlohmann::json::parse(in);
        const nlohmann::json* entry = FindProgressEntry(page);
        ASSERT_NE(entry, nullptr) << scene;
        // Fields missing from the file fall back to show type 0 and no minimum. The track is the
        // test's own 200, not the page's width.
        ProgressUI* p = Bar(static_cast<ProgressUI::ShowType>(entry->value("showType", 0)), entry->value("MinWidth", 0.0f));
        for (float value : {0.02f, 0.05f}) {
            p->SetValue(value);
            EXPECT_GT(bar->SizeDelta().x, 0) << scene << " " << value << ": some fill shows";
            // The limit is twice the proportional width: 8 for 0.02 and 20 for 0.05. A Normal bar
            // with a minimum of 20 would fail the check above with no fill, and a MinBase one
            // would fail here with 23.6 against 8.
            EXPECT_LE(bar->SizeDelta().x, 200 * 2 * value) << scene << " " << value << ": a small one";
        }
        p->SetValue(0);
        EXPECT_FLOAT_EQ(bar->SizeDelta().x, 0) << scene << ": nothing done, no fill";
    }
}

TEST_F(SceneTest, ProgressLeftOutOfASceneFileTakesTheAuthoringDefaults) {
    // The parser has to know the component types before it meets their names in the data.
    RegisterPoolTextLayoutWidgets();
    nlohmann::json data = {
        {"name", "Bar"},
        {"rect", {{"anchorMin", {0.5, 0.5}}, {"anchorMax", {0.5, 0.5}}, {"sizeDelta", {300, 30}}}},
        {"components", {{{"type", "ProgressUI"}, {"Value", 0.5}}}},
    };
    SceneLoad load = SceneFiles::Parse(data, "scenes/Bar.json", scenes.get());
    ASSERT_TRUE(load) << load.error;
    Element* e = scenes->ActiveScene().AddRoot(std::move(load.root));
    auto* p = e->GetComponent<ProgressUI>();
    // Neither width is in the data: the maximum comes from the element's own width of 300 and the
    // minimum is 0, so a value of 0.5 gives the fill of 150 checked below. The fill element is
    // missing from the data too and is created by the widget.
    EXPECT_FLOAT_EQ(p->MaxWidth, 300);
    EXPECT_FLOAT_EQ(p->MinWidth, 0);
    ASSERT_NE(p->Prop, nullptr);
    EXPECT_EQ(p->Prop->Name(), "Prop");
    EXPECT_NE(p->Prop->GetComponent<gui::Image>(), nullptr);
    EXPECT_EQ(p->Prop->Pivot(), Vector2(0, 0.5f));
    EXPECT_EQ(p->Prop->AnchorMin(), Vector2(0, 0.5f));
    EXPECT_FLOAT_EQ(p->Prop->Size().y, 30);
    EXPECT_FLOAT_EQ(p->Prop->Size().x, 150);
    EXPECT_FLOAT_EQ(p->Prop->WorldRect().xMin(), e->WorldRect().xMin()) << "the bar starts at the left edge";
}

TEST_F(SceneTest, ImageTextFromASceneFileDrawsItsText) {
    RegisterPoolTextLayoutWidgets();
    nlohmann::json data = {
        {"name", "Counter"},
        {"components", {{{"type", "ImageText"}, {"text", "88"}, {"FontSize", 30}, {"TextAnchor", 1}}}},
        {"children", {{{"name", "Font"}, {"active", false}, {"components", {{{"type", "MyFont"}, {"Fronts", nlohmann::json::array()}}}}}}},
    };
    // Refers to the inactive child by name; the parser turns the string into an element reference.
    data["components"][0]["mFront"] = "Font";
    SceneLoad load = SceneFiles::Parse(data, "scenes/Counter.json", scenes.get());
    ASSERT_TRUE(load) << load.error;
    Element* e = scenes->ActiveScene().AddRoot(std::move(load.root));
    int shown = 0;
    // The host also holds the font template as a child, so glyphs are picked out by name. The font
    // lists no sprites, yet both characters count, since missing ones are drawn as the default
    // square.
    for (Element* c : e->Children())
        if (c->Name() == "Fornt" && c->ActiveSelf()) ++shown;
    EXPECT_EQ(shown, 2);
}

}  // namespace
