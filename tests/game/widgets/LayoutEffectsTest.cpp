/*
 * Builds small element trees and compares the rectangles or mesh vertices that come out with
 * numbers worked out by hand. The layout tests create a group and its children, run the layout
 * system on it directly and measure positions from the group's top-left corner. The letter spacing
 * and mirror tests look at vertices, either in a mesh built by hand or in the one an image or text
 * produces. The last fixture repeats the spacing test with real glyphs, which needs a renderer,
 * fonts and an active glyph atlas.
 */
#include "WidgetTestSupport.h"

#include "engine/gfx/Font.h"
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gfx/Renderer.h"
#include "engine/gui/Image.h"
#include "engine/gui/Layout.h"
#include "engine/gui/Text.h"
#include "game/widgets/AutoLayoutGroup.h"
#include "game/widgets/ScrollViewContentSize.h"
#include "game/widgets/ScrollViewContentTool.h"
#include "game/widgets/TextSpacing.h"
#include "game/widgets/UIImageMirror.h"

using namespace engine;
using namespace engine::gui;
using widgets_test::SceneTest;

namespace {

class LayoutEffectsTest : public SceneTest {
protected:
    // A group of the given width at the canvas centre, its top-left corner at local (−w/2, h/2).
    AutoLayoutGroup* Group(float width, float height) {
        // The helpers below all work on this member, so Group must be called before Child, LeftTop
        // or Lay.
        group = Make("Group");
        group->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        group->SetSizeDelta({width, height});
        return group->AddComponent<AutoLayoutGroup>();
    }
    Element* Child(const std::string& name, float w, float h, float flexible = -1) {
        Element* e = Make(name, group);
        auto* le = e->AddComponent<LayoutElement>();
        le->preferredWidthValue = w;
        le->preferredHeightValue = h;
        le->flexibleWidthValue = flexible;
        return e;
    }
    // The child's left and top edges measured from the group's left and top edges.
    Vector2 LeftTop(const std::string& name) {
        Rect g = group->WorldRect();
        Rect c = group->FindChild(name)->WorldRect();
        // World y grows upwards, so the distance from the top is the group's top minus the child's
        // top. Positive values mean right of and below the corner.
        return {c.xMin() - g.xMin(), g.yMax() - c.yMax()};
    }
    void Lay() { layout.Run(group); }

    Element* group = nullptr;
    LayoutSystem layout;
};

TEST_F(LayoutEffectsTest, FlowLayoutWrapsTheChildThatDoesNotFit) {
    auto* flow = Group(100, 200);
    flow->Spacing = 10;
    Child("A", 40, 30);
    Child("B", 40, 20);
    Child("C", 40, 30);
    Lay();
    EXPECT_EQ(LeftTop("A"), Vector2(0, 0));
    EXPECT_EQ(LeftTop("B"), Vector2(50, 0)) << "40 + 10 + 40 = 90 fits in 100";
    // C would need 90 + 10 + 40 = 140 of the 100 available, so it opens a new row.
    EXPECT_EQ(LeftTop("C"), Vector2(0, 40)) << "the second row starts below the first (30) and the spacing";
    // Two rows of 30 and one spacing: 30 + 10 + 30 = 70.
    EXPECT_FLOAT_EQ(flow->preferredHeight(), 70);
    EXPECT_FLOAT_EQ(flow->minWidth(), 0);
}

TEST_F(LayoutEffectsTest, AChildWiderThanTheWorkingWidthIsShrunkOntoARowOfItsOwn) {
    auto* flow = Group(100, 200);
    flow->Spacing = 10;
    flow->padding = {5, 5, 0, 0};
    Child("A", 40, 30);
    Element* wide = Child("Wide", 150, 20);
    Child("C", 40, 30);
    Lay();
    // The working width is 100 less the padding of 5 on both sides, so the preferred 150 is cut to
    // 90.
    EXPECT_FLOAT_EQ(wide->Size().x, 90);
    EXPECT_EQ(LeftTop("A"), Vector2(5, 0));
    // Rows start at 0, then 30 + 10 = 40, then 40 + 20 + 10 = 70; the x of 5 is the left padding.
    EXPECT_EQ(LeftTop("Wide"), Vector2(5, 40));
    EXPECT_EQ(LeftTop("C"), Vector2(5, 70));
}

TEST_F(LayoutEffectsTest, AlignmentsPlaceRowsAndChildren) {
    struct Case { TextAnchor anchor; Vector2 a, b, c; };
    // 100 × 200 group, children 40 × 30, 40 × 20, 40 × 30, spacing 10: rows of 90 and 40 wide,
    // 70 high in total
    const Case cases[] = {
        {TextAnchor::UpperLeft, {0, 0}, {50, 0}, {0, 40}},
        {TextAnchor::UpperCenter, {5, 0}, {55, 0}, {30, 40}},
        {TextAnchor::UpperRight, {10, 0}, {60, 0}, {60, 40}},
        {TextAnchor::MiddleLeft, {0, 65}, {50, 70}, {0, 105}},
        {TextAnchor::MiddleCenter, {5, 65}, {55, 70}, {30, 105}},
        // lower: children taken from the last, rows from the bottom; the last child rows first
        {TextAnchor::LowerLeft, {0, 130}, {0, 180}, {50, 170}},
        {TextAnchor::LowerRight, {60, 130}, {10, 180}, {60, 170}},
    };
    // In the centred cases the spare room is halved. The row of 90 starts at (100 - 90) / 2 = 5,
    // and the rows, 70 high together, start at (200 - 70) / 2 = 65. B is 10 lower than its row, so
    // it sits at 65 + 5 = 70. In the lower cases B and C share the bottom row and A is alone above
    // it, at 200 - 30 - 10 - 30 = 130.
    for (const Case& c : cases) {
        // The previous case's group is removed first, so only one group is alive at a time; on the
        // first pass there is none yet.
        if (group) { DestroyImmediate(group); group = nullptr; }
        auto* flow = Group(100, 200);
        flow->Spacing = 10;
        flow->childAlignment = c.anchor;
        Child("A", 40, 30);
        Child("B", 40, 20);
        Child("C", 40, 30);
        Lay();
        EXPECT_EQ(LeftTop("A"), c.a) << static_cast<int>(c.anchor);
        EXPECT_EQ(LeftTop("B"), c.b) << static_cast<int>(c.anchor);
        EXPECT_EQ(LeftTop("C"), c.c) << static_cast<int>(c.anchor);
    }
}

TEST_F(LayoutEffectsTest, ForceExpandSharesTheSpareWidthAndHeight) {
    auto* flow = Group(100, 200);
    flow->Spacing = 10;
    flow->ChildForceExpandWidth = true;
    flow->ChildForceExpandHeight = true;
    // A has a flexible width of 1 while B keeps the default of -1, so the spare width goes to A
    // alone.
    Element* a = Child("A", 40, 30, 1);
    Element* b = Child("B", 30, 20);
    Lay();
    // 40 + 10 + 30 = 80 of 100 are used, so A grows by 20 to 60 and B starts at 60 + 10 = 70.
    EXPECT_FLOAT_EQ(a->Size().x, 60) << "the flexible child takes the 20 left over";
    EXPECT_FLOAT_EQ(b->Size().x, 30);
    EXPECT_FLOAT_EQ(b->Size().y, 30) << "the row's height";
    EXPECT_EQ(LeftTop("B"), Vector2(70, 0));
}

TEST_F(LayoutEffectsTest, GreatestMinimumChildWidthSetsTheMinimumWidth) {
    auto* flow = Group(100, 200);
    flow->padding = {3, 4, 0, 0};
    Child("A", 40, 30)->GetComponent<LayoutElement>()->minWidthValue = 25;
    Child("B", 40, 30)->GetComponent<LayoutElement>()->minWidthValue = 35;
    Lay();
    EXPECT_FLOAT_EQ(flow->GetGreatestMinimumChildWidth(), 35);
    // The widest minimum plus the padding on both sides: 35 + 3 + 4 = 42. The minimums are not
    // added together, since children may wrap.
    EXPECT_FLOAT_EQ(flow->minWidth(), 42);
}

TEST_F(LayoutEffectsTest, ContentSizeCountsActiveRows) {
    struct Case { int active; int inactive; float height; };
    // Three active rows give 3 × 100 + 2 × 20 = 340, because spacing lies only between rows. One
    // row gives 100, and none gives 0, not minus one spacing.
    for (Case c : {Case{3, 1, 340}, Case{1, 0, 100}, Case{0, 2, 0}}) {
        Element* content = Make("Content");
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 50});
        // The first `active` rows stay on and the rest are switched off; those must add nothing to
        // the height.
        for (int i = 0; i < c.active + c.inactive; ++i) Make("Row", content)->SetActive(i < c.active);
        auto* size = content->AddComponent<ScrollViewContentSize>();
        size->ItemHeight = 100;
        size->Space = 20;
        size->UpdateCalculation = true;
        // Measured before the steps, so the check below can tell growth downwards from growth in
        // both directions.
        const float top = content->WorldRect().yMax();
        app.Step(0.02);
        app.Step(0.02);
        EXPECT_FLOAT_EQ(content->Size().y, c.height) << c.active;
        EXPECT_FLOAT_EQ(content->WorldRect().yMax(), top) << "the top edge stays";
        DestroyImmediate(content);
    }
}

TEST_F(LayoutEffectsTest, ContentSizeKeepsTheTopForACentredPivotAndIgnoresOtherTypes) {
    Element* content = Make("Content");
    content->SetSizeDelta({300, 50});
    auto* size = content->AddComponent<ScrollViewContentSize>();
    size->ItemHeight = 100;
    size->Space = 20;
    const float top = content->WorldRect().yMax();
    size->Calculation(3);
    EXPECT_FLOAT_EQ(content->Size().y, 340);
    // With a centred pivot, growing from 50 to 340 would push the top up by 145 if the position
    // were not corrected as well.
    EXPECT_FLOAT_EQ(content->WorldRect().yMax(), top);
    // With this type the call has no effect: one row would give 100, but the 340 from before
    // remains.
    size->type = 1;
    size->Calculation(1);
    EXPECT_FLOAT_EQ(content->Size().y, 340);
}

TEST_F(LayoutEffectsTest, ContentToolFollowsTheCards) {
    Element* content = Make("Content");
    Element* cards = Make("Cards", content);
    cards->SetAnchoredPosition({0, 30});
    cards->SetSizeDelta({100, 400});
    auto* tool = content->AddComponent<ScrollViewContentTool>();
    tool->Cards = cards;
    tool->Padding = 20;
    Frame();
    // The height is that of the cards plus their vertical offset plus the padding: 400 + 30 + 20 =
    // 450.
    EXPECT_EQ(content->SizeDelta(), Vector2(0, 450));
}

// ---------------------------------------------------------------- letter spacing

// Four characters of width 10 at x = 0, 10, 20, 30 as the text would draw them.
VertexHelper FourQuads() {
    VertexHelper vh;
    for (int i = 0; i < 4; ++i) {
        float x = 10.0f * static_cast<float>(i);
        UIVertex q[4];
        // Corners go bottom left, top left, top right, bottom right, so in each group of four the
        // vertices 2 and 3 form the right edge.
        q[0].position = {x, 0, 0};
        q[1].position = {x, 10, 0};
        q[2].position = {x + 10, 10, 0};
        q[3].position = {x + 10, 0, 0};
        vh.AddUIVertexQuad(q);
    }
    return vh;
}

TEST_F(LayoutEffectsTest, TextSpacingMovesCharactersByAlignment) {
    struct Case { TextAnchor anchor; float moves[4]; };
    const Case cases[] = {
        {TextAnchor::MiddleLeft, {0, 5, 10, 15}},
        {TextAnchor::UpperCenter, {-7.5f, -2.5f, 2.5f, 7.5f}},
        {TextAnchor::LowerRight, {-15, -10, -5, 0}},
    };
    // The total extra width is 3 gaps × 5 = 15. Left alignment moves character i by 5i, centred
    // alignment starts half of that to the left at -7.5, and right alignment starts at -15 so that
    // the last character stays put. The vertical part of the anchor makes no difference.
    for (const Case& c : cases) {
        Element* e = Make("Title");
        auto* text = e->AddComponent<Text>();
        // The string is 11 characters long but only four quads follow, so the tags must not be
        // counted as characters.
        text->SetText("<b>abcd</b>");
        text->SetAlignment(c.anchor);
        auto* spacing = e->AddComponent<TextSpacing>();
        spacing->_textSpacing = 5;
        VertexHelper vh = FourQuads();
        spacing->ModifyMesh(vh);
        for (int ch = 0; ch < 4; ++ch)
            for (int k = 0; k < 4; ++k) {
                // The x this corner had before the move: 10 per character, plus 10 on the right
                // edge. All four corners must move alike, or the character would be stretched.
                float base = (k == 2 || k == 3 ? 10.0f : 0.0f) + 10.0f * static_cast<float>(ch);
                EXPECT_FLOAT_EQ(vh.Vertices()[static_cast<size_t>(ch * 4 + k)].position.x - base, c.moves[ch])
                    << static_cast<int>(c.anchor) << " char " << ch;
            }
        DestroyImmediate(e);
    }
}

TEST_F(LayoutEffectsTest, TextSpacingRestartsEachLine) {
    Element* e = Make("Title");
    auto* text = e->AddComponent<Text>();
    text->SetText("ab\ncd");
    auto* spacing = e->AddComponent<TextSpacing>();
    spacing->_textSpacing = 5;
    VertexHelper vh;
    for (int i = 0; i < 5; ++i) {
        UIVertex q[4];
        // These quads are left at the default position, so the x read afterwards is the shift
        // itself.
        vh.AddUIVertexQuad(q);
    }
    spacing->ModifyMesh(vh);
    // line 0: a, b and the line feed; line 1: c, d
    const float want[5] = {0, 5, 10, 0, 5};
    // The line feed owns a quad too and takes the shift of 10. Skipping it when counting quads
    // would give c and d the wrong ones.
    for (int ch = 0; ch < 5; ++ch) EXPECT_FLOAT_EQ(vh.Vertices()[static_cast<size_t>(ch * 4)].position.x, want[ch]) << ch;
}

TEST_F(LayoutEffectsTest, TextSpacingWithoutTextSaysSo) {
    LogCapture log;
    Element* e = Make("Title");
    // An image is present but no text, so there is nothing to take line breaks and alignment from.
    e->AddComponent<Image>();
    auto* spacing = e->AddComponent<TextSpacing>();
    VertexHelper vh = FourQuads();
    spacing->ModifyMesh(vh);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Missing Text component"));
    EXPECT_FLOAT_EQ(vh.Vertices()[4].position.x, 10) << "nothing moved";
}

// ---------------------------------------------------------------- mirror

class MirrorTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        sprite.name = "half";
        sprite.width = 100;
        sprite.height = 50;
        // At 100 pixels per unit the native size of this sprite is expected to be 100 × 50, the
        // base of the doubled sizes in the last mirror test.
        sprite.pixelsPerUnit = 100;
        e = Make("Banner");
        e->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        e->SetSizeDelta({200, 100});
        image = e->AddComponent<Image>();
        image->SetSprite(&sprite);
        mirror = e->AddComponent<UIImageMirror>();
    }
    gfx::Sprite sprite;
    Element* e = nullptr;
    Image* image = nullptr;
    UIImageMirror* mirror = nullptr;
};

TEST_F(MirrorTest, HorizontalSqueezesIntoTheLeftHalfAndMirrorsIntoTheRight) {
    const VertexHelper& vh = image->Mesh();
    // The image's own four corners are kept and two are added. Both halves share the seam vertices
    // 2 and 3 at x = 0.
    ASSERT_EQ(vh.currentVertCount(), 6);
    const auto& v = vh.Vertices();
    // rect −100 … 100 × −50 … 50
    EXPECT_EQ(v[0].position, Vector3(-100, -50, 0));
    EXPECT_EQ(v[1].position, Vector3(-100, 50, 0));
    EXPECT_EQ(v[2].position, Vector3(0, 50, 0));
    EXPECT_EQ(v[3].position, Vector3(0, -50, 0));
    EXPECT_EQ(v[4].position, Vector3(100, -50, 0));
    EXPECT_EQ(v[5].position, Vector3(100, 50, 0));
    EXPECT_EQ(v[4].uv0, v[0].uv0) << "the added corner shows the picture's left edge: mirrored";
    EXPECT_EQ(v[5].uv0, v[1].uv0);
    // The last six indices are the two triangles added for the mirrored half; the image's own
    // triangles come before them.
    std::vector<int> tail(vh.Indices().end() - 6, vh.Indices().end());
    EXPECT_EQ(tail, (std::vector<int>{2, 4, 3, 2, 5, 4}));
}

TEST_F(MirrorTest, VerticalAndQuarterAddTheirVerticesAndTriangles) {
    mirror->_direction = UIImageMirror::MirrorDir::Vertical;
    // The direction is written straight to the field, so the image must be told to rebuild its
    // mesh before it is read again.
    image->SetVerticesDirty();
    {
        const VertexHelper& vh = image->Mesh();
        ASSERT_EQ(vh.currentVertCount(), 6);
        // The picture is squeezed into the lower half, so its top left corner drops to y = 0 and
        // the added corners 4 and 5 lie at y = 50.
        EXPECT_EQ(vh.Vertices()[1].position, Vector3(-100, 0, 0));
        EXPECT_EQ(vh.Vertices()[4].position, Vector3(-100, 50, 0));
        EXPECT_EQ(vh.Vertices()[5].position, Vector3(100, 50, 0));
        // The new top right corner takes the texture position of the bottom right one, which turns
        // the upper half upside down.
        EXPECT_EQ(vh.Vertices()[5].uv0, vh.Vertices()[3].uv0);
        std::vector<int> tail(vh.Indices().end() - 6, vh.Indices().end());
        EXPECT_EQ(tail, (std::vector<int>{2, 1, 4, 2, 4, 5}));
    }
    mirror->_direction = UIImageMirror::MirrorDir::Quater;
    image->SetVerticesDirty();
    const VertexHelper& vh = image->Mesh();
    // Three columns by three rows of vertices: the four of the picture, two to the right and three
    // on top.
    ASSERT_EQ(vh.currentVertCount(), 9);
    const Vector3 want[9] = {{-100, -50, 0}, {-100, 0, 0}, {0, 0, 0}, {0, -50, 0}, {100, -50, 0},
                             {100, 0, 0},    {-100, 50, 0}, {0, 50, 0}, {100, 50, 0}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(vh.Vertices()[static_cast<size_t>(i)].position, want[i]) << i;
    // Three quadrants are added with two triangles each, so 3 × 6 = 18 indices, in the order
    // bottom right, top left, top right.
    std::vector<int> tail(vh.Indices().end() - 18, vh.Indices().end());
    EXPECT_EQ(tail, (std::vector<int>{2, 4, 3, 2, 5, 4, 7, 1, 6, 7, 2, 1, 7, 5, 2, 7, 8, 5}));
}

TEST_F(MirrorTest, OnlyPlainImagesAreMirrored) {
    image->SetType(Image::ImageType::Filled);
    const VertexHelper& vh = image->Mesh();
    for (const UIVertex& v : vh.Vertices()) EXPECT_LE(v.position.x, 100);
    EXPECT_NE(vh.currentVertCount(), 6);
}

TEST_F(MirrorTest, SetNativeSizeDoublesTheMirroredAxes) {
    struct Case { UIImageMirror::MirrorDir dir; Vector2 size; };
    for (Case c : {Case{UIImageMirror::MirrorDir::Horizontal, {200, 50}}, Case{UIImageMirror::MirrorDir::Vertical, {100, 100}},
                   Case{UIImageMirror::MirrorDir::Quater, {200, 100}}}) {
        // Stretched anchors are set again for each case, so it is the call under test that brings
        // them together.
        e->SetAnchors({0, 0}, {1, 1});
        mirror->_direction = c.dir;
        mirror->SetNativeSize();
        EXPECT_EQ(e->AnchorMax(), e->AnchorMin());
        // Starting from 100 × 50, only the mirrored axes double: horizontal gives 200 × 50,
        // vertical 100 × 100 and both 200 × 100.
        EXPECT_EQ(e->Size(), c.size) << static_cast<int>(c.dir);
    }
}

}  // namespace

// ---------------------------------------------------------------- through the text's own mesh

class TextMeshTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        std::string error;
        renderer = gfx::Renderer::CreateOffscreen(64, 64, &error);
        ASSERT_TRUE(renderer) << error;
        fonts = gfx::FontLibrary::Open({}, &error);
        ASSERT_TRUE(fonts) << error;
        // The atlas is built from references to the renderer and the fonts, so it is declared
        // after them and destroyed before them.
        atlas = std::make_unique<gfx::GlyphAtlas>(*renderer, *fonts);
        gfx::GlyphAtlas::SetActive(atlas.get());
    }
    void TearDown() override {
        gfx::GlyphAtlas::SetActive(nullptr);
        SceneTest::TearDown();
    }
    // Left edge of each character's quad.
    static std::vector<float> Lefts(const VertexHelper& vh) {
        std::vector<float> xs;
        // Steps from quad to quad by four vertices; the bound of i + 3 leaves out an incomplete
        // quad at the end.
        for (int i = 0; i + 3 < vh.currentVertCount(); i += 4) xs.push_back(vh.Vertices()[static_cast<size_t>(i)].position.x);
        return xs;
    }
    std::unique_ptr<gfx::Renderer> renderer;
    std::unique_ptr<gfx::FontLibrary> fonts;
    std::unique_ptr<gfx::GlyphAtlas> atlas;
};

TEST_F(TextMeshTest, SpacingIsAppliedToTheDrawnTextAndUndoneWhenDisabled) {
    Element* e = Make("Title");
    e->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    e->SetSizeDelta({400, 60});
    auto* text = e->AddComponent<Text>();
    text->SetFontSize(30);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetText("任务完成");
    // Copied out as plain numbers, so the values stay fixed when the text's mesh is built again
    // later.
    const std::vector<float> plain = Lefts(text->Mesh());
    ASSERT_EQ(plain.size(), 4u);
    auto* spacing = e->AddComponent<TextSpacing>();
    spacing->SetSpacing(5);
    const std::vector<float> spaced = Lefts(text->Mesh());
    ASSERT_EQ(spaced.size(), 4u);
    const float moves[4] = {-7.5f, -2.5f, 2.5f, 7.5f};
    // The glyphs' own positions are unknown here, so only the differences are checked. They are
    // the centred shifts for four characters at 5 apart, with a small tolerance for rounding.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(spaced[i] - plain[i], moves[i], 0.01f) << i;
    spacing->SetEnabled(false);
    // An exact comparison: with the component off, the text must be drawn at its original
    // positions without any remainder of the shift.
    EXPECT_EQ(Lefts(text->Mesh()), plain);
}
