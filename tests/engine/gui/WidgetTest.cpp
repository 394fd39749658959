/*
 * Builds images, texts, buttons, scratch surfaces and layout rows on pages loaded from scene files
 * and checks the geometry, state and progress that result. Tests set properties and then ask
 * Mesh() or Layout(), which bring the result up to date on demand, so these checks need no frame.
 * Checks of pixels, layout passes and colour fades step the app first. TriangleArea and Centroid
 * reduce a mesh to a size and a position, so the fill tests do not depend on how it is cut into
 * triangles. Two small mesh effects exercise the geometry hook.
 */
#include "GuiTestSupport.h"

#include "engine/gui/Image.h"
#include "engine/gui/InputField.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ScratchSurface.h"
#include "engine/gui/ScrollView.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"

#include <cmath>
#include <set>

using namespace engine;
using namespace engine::gui;

namespace {

class WidgetTest : public gui_test::GuiTest {};

// Moves every vertex right and adds one triangle: the geometry hook at work.
class ShiftEffect : public BaseMeshEffect {
public:
    // The function-local static builds the type record once, on first use. The Field call ties the
    // name "dx" to the member, and Type() below hands out the same record for an instance.
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<ShiftEffect, BaseMeshEffect>("ShiftEffect").Field("dx", &ShiftEffect::dx);
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    float dx = 5;
    // Only the vertices already present are shifted; the added one stays at the origin. The new
    // triangle uses vertices 0 and 1, so the mesh must already hold at least two. A plain quad
    // goes from 4 vertices and 6 indices to 5 and 9.
    void ModifyMesh(VertexHelper& vh) override {
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            UIVertex v;
            vh.PopulateUIVertex(v, i);
            v.position.x += dx;
            vh.SetUIVertex(v, i);
        }
        // Taken before AddVert, so it is the index the new vertex will get.
        int n = vh.currentVertCount();
        vh.AddVert({0, 0, 0}, Color::White(), {0, 0});
        vh.AddTriangle(0, 1, n);
    }
};

// Adds up half the cross product of each triangle's edges in x and y. The absolute value makes the
// winding irrelevant, and overlapping triangles count twice, so an overlap shows up as too much
// area.
float TriangleArea(const VertexHelper& vh) {
    float area = 0;
    const auto& v = vh.Vertices();
    const auto& idx = vh.Indices();
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        Vector3 a = v[static_cast<size_t>(idx[t])].position, b = v[static_cast<size_t>(idx[t + 1])].position,
                c = v[static_cast<size_t>(idx[t + 2])].position;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

// Averages the triangle centres weighted by area, so the way a shape is split does not move the
// result. A mesh without area, as at fill amount 0, gives the zero vector and avoids a division by
// zero.
Vector2 Centroid(const VertexHelper& vh) {
    Vector2 sum;
    float total = 0;
    const auto& v = vh.Vertices();
    const auto& idx = vh.Indices();
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        Vector3 a = v[static_cast<size_t>(idx[t])].position, b = v[static_cast<size_t>(idx[t + 1])].position,
                c = v[static_cast<size_t>(idx[t + 2])].position;
        float area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        sum += Vector2{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3} * area;
        total += area;
    }
    return total > 0 ? sum / total : Vector2{};
}

TEST_F(WidgetTest, FilledImagesCoverTheirFraction) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Fill", page);
    e->SetSizeDelta({200, 200});
    auto* img = e->AddComponent<Image>();
    img->SetSprite(sprites->Find("white"));
    img->SetType(Image::ImageType::Filled);
    // A 0 in centroidSign leaves that axis unchecked; 1 or -1 names the side of the element's
    // centre on which the filled part must lie.
    struct Case { Image::FillMethod method; int origin; bool clockwise; float amount; float fraction; Vector2 centroidSign; };
    using M = Image::FillMethod;
    // Half of a horizontal fill from the left covers x -100…0, with its centroid at -50. The
    // radial amounts are chosen so that the share of the angle equals the share of the square's
    // area: an eighth of a turn is a triangle of 100 × 100 / 2 = 5000, an eighth of 40000. A tenth
    // of a turn would cover only about 9 % of it.
    const Case cases[] = {
        {M::Horizontal, Image::Left, true, 0.5f, 0.5f, {-1, 0}},
        {M::Horizontal, Image::Right, true, 0.3f, 0.3f, {1, 0}},
        {M::Vertical, Image::Top, true, 0.7f, 0.7f, {0, 1}},
        {M::Radial360, Image::Origin360Top, true, 0.25f, 0.25f, {1, 1}},
        {M::Radial360, Image::Origin360Top, false, 0.25f, 0.25f, {-1, 1}},
        {M::Radial360, Image::Origin360Bottom, true, 0.125f, 0.125f, {-1, -1}},
        {M::Radial360, Image::Origin360Left, true, 1.0f, 1.0f, {0, 0}},
        {M::Radial90, 0, true, 0.5f, 0.5f, {-1, 1}},
        {M::Radial180, Image::Origin180Bottom, true, 0.5f, 0.5f, {-1, 0}},
        {M::Radial360, Image::Origin360Top, true, 0.0f, 0.0f, {0, 0}},
    };
    for (const auto& c : cases) {
        img->SetFillMethod(c.method);
        img->SetFillOrigin(c.origin);
        img->SetFillClockwise(c.clockwise);
        img->SetFillAmount(c.amount);
        const VertexHelper& mesh = img->Mesh();
        std::string what = "method " + std::to_string(static_cast<int>(c.method)) + " origin " + std::to_string(c.origin) +
                           " amount " + std::to_string(c.amount);
        EXPECT_NEAR(TriangleArea(mesh), 200 * 200 * c.fraction, 1.0f) << what;
        Vector2 centroid = Centroid(mesh);
        if (c.centroidSign.x != 0) {
            // The product is positive only on the expected side, and comparing with 1 asks for
            // more than a rounding error.
            EXPECT_GT(centroid.x * c.centroidSign.x, 1) << what;
        }
        if (c.centroidSign.y != 0) {
            EXPECT_GT(centroid.y * c.centroidSign.y, 1) << what;
        }
    }
    // Amounts above 1 are clamped.
    img->SetFillAmount(7);
    EXPECT_EQ(img->fillAmount(), 1);
    // a plain-colour image fills too
    img->SetSprite(nullptr);
    img->SetFillMethod(M::Horizontal);
    img->SetFillOrigin(Image::Left);
    img->SetFillAmount(0.25f);
    EXPECT_NEAR(TriangleArea(img->Mesh()), 200 * 200 * 0.25f, 1.0f);
}

TEST_F(WidgetTest, PreserveAspectFitsTheSpriteAroundThePivot) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Icon", page);
    e->SetSizeDelta({200, 200});
    e->SetPivot({0, 0.5f});
    auto* img = e->AddComponent<Image>();
    img->SetSprite(sprites->Find("bar"));  // 5 : 1
    img->SetPreserveAspect(true);
    // Vertex 0 is the lower left corner and vertex 2 the upper right. At 5 : 1 the full width of
    // 200 leaves a height of 40, which the pivot at half height splits into -20 and 20. The pivot
    // at the left edge makes x run from 0 to 200.
    const auto& v = img->Mesh().Vertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].position.x, 0);
    EXPECT_FLOAT_EQ(v[2].position.x, 200);
    EXPECT_FLOAT_EQ(v[0].position.y, -20);
    EXPECT_FLOAT_EQ(v[2].position.y, 20);
}

TEST_F(WidgetTest, SlicedImageKeepsItsBordersAndMeshIsRebuiltOnlyOnChange) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Panel", page);
    e->SetSizeDelta({400, 200});
    auto* img = e->AddComponent<Image>();
    img->SetSprite(sprites->Find("panel"));  // 60 × 60, border 20
    img->SetType(Image::ImageType::Sliced);
    const VertexHelper& mesh = img->Mesh();
    // Nine patches with four vertices of their own each; without the centre patch eight are left.
    EXPECT_EQ(mesh.currentVertCount(), 9 * 4);
    std::set<float> xs;
    for (const auto& v : mesh.Vertices()) xs.insert(v.position.x);
    // The width of 400 lies around the centre pivot, and the 20 borders put the inner cuts at -180
    // and 180. Stretched borders would move these two values.
    EXPECT_EQ(xs, (std::set<float>{-200, -180, 180, 200}));
    img->SetFillCenter(false);
    EXPECT_EQ(img->Mesh().currentVertCount(), 8 * 4);
    // no rebuild without a change, one after a size change
    int64_t builds = img->RebuildCount();
    img->Mesh();
    EXPECT_EQ(img->RebuildCount(), builds);
    // The two borders need 40 but only 30 is there, so unshrunk ones would cross over. The
    // vertices have to stay within half the width, 15.
    e->SetSizeDelta({30, 30});  // smaller than both borders: they shrink to fit
    const VertexHelper& small = img->Mesh();
    EXPECT_EQ(img->RebuildCount(), builds + 1);
    for (const auto& v : small.Vertices()) EXPECT_LE(std::fabs(v.position.x), 15.0f);
}

TEST_F(WidgetTest, TextMeshHasOneQuadPerCharacterWithTagColours) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Tip", page);
    e->SetSizeDelta({600, 80});
    auto* text = e->AddComponent<Text>();
    text->SetFontSize(40);
    text->SetColor(Color::White());
    text->SetText("还差<color=#FF614E>2</color>首 解锁红包");
    const VertexHelper& mesh = text->Mesh();
    // Four characters, a blank and four more. The blank keeps its quad so that the character at
    // index i starts at vertex 4 × i, which the checks below use.
    ASSERT_EQ(mesh.currentVertCount(), 9 * 4) << "tags make no quads, the blank does";
    EXPECT_EQ(mesh.currentIndexCount(), 9 * 6);
    EXPECT_EQ(mesh.Vertices()[2 * 4].color.ToRGBA32(), 0xFF614EFFu);
    EXPECT_EQ(mesh.Vertices()[3 * 4].color.ToRGBA32(), 0xFFFFFFFFu);
    // the blank's quad is empty, the others are not
    const auto& v = mesh.Vertices();
    // Offsets 0 and 2 within a quad are opposite corners, so equal positions mean a quad without
    // area.
    EXPECT_EQ(v[4 * 4].position, v[4 * 4 + 2].position);
    EXPECT_NE(v[0].position, v[2].position);
    // characters advance left to right on one line
    EXPECT_LT(v[0].position.x, v[4].position.x);
    EXPECT_LT(v[4].position.x, v[8].position.x);
    // the stream view: six vertices per character
    std::vector<UIVertex> stream;
    mesh.GetUIVertexStream(stream);
    // Each quad becomes two separate triangles, so the two shared corners appear twice.
    EXPECT_EQ(stream.size(), 9u * 6u);
}

TEST_F(WidgetTest, TextWrapsTruncatesAndAligns) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Para", page);
    e->SetSizeDelta({130, 100});
    auto* text = e->AddComponent<Text>();
    text->SetFontSize(30);
    text->SetText("一二三四五六七八九十");
    const TextLayout& wrapped = text->Layout();
    ASSERT_GE(wrapped.lines.size(), 2u);
    for (const auto& line : wrapped.lines) EXPECT_LE(line.width, 130.5f);
    int shown = 0;
    for (const auto& c : wrapped.chars) shown += c.visible ? 1 : 0;
    EXPECT_LT(shown, 10) << "100 units hold fewer lines than the ten characters need";
    // Without the vertical limit the same lines are laid out, but none is hidden.
    text->SetVerticalOverflow(VerticalWrapMode::Overflow);
    shown = 0;
    for (const auto& c : text->Layout().chars) shown += c.visible ? 1 : 0;
    EXPECT_EQ(shown, 10);
    // Latin words break at blanks
    text->SetText("hello world again");
    const TextLayout& words = text->Layout();
    ASSERT_GE(words.lines.size(), 2u);
    // The first field of a line is an index into chars. The second line starting with w shows that
    // the blank at the break is not carried over to it.
    EXPECT_EQ(words.chars[static_cast<size_t>(words.lines[1].first)].code, U'w');
    // alignment moves the line
    text->SetText("猜");
    text->SetAlignment(TextAnchor::UpperLeft);
    float left = text->Layout().chars[0].penX;
    text->SetAlignment(TextAnchor::UpperRight);
    float right = text->Layout().chars[0].penX;
    // The box is 130 wide around a centre pivot, so its edges are at -65 and 65. For right
    // alignment it is the pen position plus the advance that reaches the edge.
    EXPECT_NEAR(left, -65, 1);
    EXPECT_NEAR(right + text->Layout().chars[0].advance, 65, 1);
    // best fit shrinks a long text into the box
    text->SetText("一二三四五六七八九十一二三四五六七八九十");
    text->SetResizeTextForBestFit(true);
    text->SetResizeTextMinSize(8);
    text->SetResizeTextMaxSize(60);
    const TextLayout& fit = text->Layout();
    // Ten characters already did not fit this box at size 30, so twenty must come out smaller. The
    // upper bound of 60 shows that the search is not limited to the font size set before.
    EXPECT_LT(fit.fontSize, 30);
    EXPECT_GE(fit.fontSize, 8);
    EXPECT_LE(fit.height, 100.5f);
}

TEST_F(WidgetTest, MeshModifiersChangeTheGeometryBeforeDrawing) {
    ComponentRegistry::Register<ShiftEffect>();
    Element* page = Load("Layouts");
    Element* e = Element::Create("Box", page);
    e->SetSizeDelta({100, 50});
    auto* img = e->AddComponent<Image>();
    auto* fx = e->AddComponent<ShiftEffect>();
    const VertexHelper& mesh = img->Mesh();
    ASSERT_EQ(mesh.currentVertCount(), 5);
    EXPECT_EQ(mesh.currentIndexCount(), 9);
    EXPECT_FLOAT_EQ(mesh.Vertices()[0].position.x, -50 + 5);
    // Switching the effect off must also make the mesh stale, or the next Mesh() would still
    // return the shifted vertices.
    fx->SetEnabled(false);
    EXPECT_EQ(img->Mesh().currentVertCount(), 4);
    EXPECT_FLOAT_EQ(img->Mesh().Vertices()[0].position.x, -50);
}

TEST_F(WidgetTest, ScratchingSeventyPercentReportsItAndRevealsThePicture) {
    Load("Input");
    auto* surface = Find("Page/Scratch")->GetComponent<ScratchSurface>();
    std::vector<float> reports;
    surface->onProgress.AddListener([&](float p) { reports.push_back(p); });
    Rect r = Find("Page/Scratch")->WorldRect();  // 300 × 100
    // three strokes with a 20 brush, 20 apart, clear the lower 70 units completely
    for (float y : {10.0f, 30.0f, 50.0f}) {
        InputResult res = gui->Drag({r.xMin() + 1, r.yMin() + y}, {r.xMax() - 1, r.yMin() + y}, 12);
        EXPECT_TRUE(res.ok) << res.reason;
    }
    ASSERT_FALSE(reports.empty());
    // Strictly rising values also mean that a drag step which erases nothing new sends no report.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
    EXPECT_NEAR(reports.back(), 0.70f, 0.001f);
    EXPECT_NEAR(surface->progress(), 0.70f, 0.001f);

    // the erased part shows what lies beneath (the page's dark background), the rest the cover
    app.Step(1.0 / 60);
    auto shot = renderer->ReadPixels();
    // World y grows upwards and bitmap rows downwards, hence the subtraction from the screen
    // height of 1334.
    auto at = [&](float x, float y) { return shot.ColorAt(static_cast<int>(x), static_cast<int>(1334 - y)); };
    Color erased = at(r.center().x, r.yMin() + 20);
    // 10 below the top edge is at height 90, above the 70 that were cleared.
    Color covered = at(r.center().x, r.yMax() - 10);
    EXPECT_LT(erased.r, 0.2f);
    EXPECT_GT(covered.r, 0.7f);

    surface->RevealAll();
    EXPECT_EQ(reports.back(), 1.0f);
    surface->Cover();
    EXPECT_EQ(reports.back(), 0.0f);
    EXPECT_EQ(surface->Grid().ErasedCount(), 0);
    // progress counts from a reset: half erased, reset, the other half erased = 100 %
    surface->EraseStroke({r.xMin(), r.yMin() + 25}, {r.xMax(), r.yMin() + 25});
    float before = surface->progress();
    EXPECT_GT(before, 0.3f);
    // The reset leaves the erased cells erased and measures from what is still covered. Counted
    // over the whole surface, revealing the rest would add only the share not erased before and
    // never get to 1.
    surface->ResetProgress();
    EXPECT_EQ(surface->progress(), 0.0f);
    surface->RevealAll();
    EXPECT_EQ(surface->progress(), 1.0f);
    // not interactable: dragging erases nothing
    surface->Cover();
    surface->interactable = false;
    gui->Drag({r.xMin() + 1, r.center().y}, {r.xMax() - 1, r.center().y}, 5);
    EXPECT_EQ(surface->progress(), 0.0f);
}

TEST_F(WidgetTest, CopiesKeepTheirFieldsAndReferencesPointIntoTheCopy) {
    Element* page = Load("Input");
    Element* copy = Instantiate(Find("Page/Field"), page);
    ASSERT_NE(copy, nullptr);
    auto* field = copy->GetComponent<InputField>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->characterLimit(), 8);
    // The reference must lead to the copy's own child. If it still led to the original's text,
    // typing into the copy would change the original.
    EXPECT_EQ(field->textComponent, copy->Find("Text")->GetComponent<Text>());
    EXPECT_EQ(field->targetGraphic, copy->GetComponent<Graphic>());
    EXPECT_EQ(copy->Find("Placeholder")->GetComponent<Text>()->text(), "请输入");
    EXPECT_EQ(copy->Find("Placeholder")->GetComponent<Text>()->fontSize(), 30);
}

TEST_F(WidgetTest, SceneFilesNameSpritesAndAlignments) {
    Element* page = Load("Shot");
    auto* panel = page->Find("Panel")->GetComponent<Image>();
    EXPECT_EQ(panel->sprite(), sprites->Find("panel"));
    EXPECT_EQ(panel->type(), Image::ImageType::Sliced);
    EXPECT_EQ(page->Find("Tip")->GetComponent<Text>()->alignment(), TextAnchor::MiddleLeft);
    struct Case { const char* scene; const char* message; };
    const Case cases[] = {
        {"BadSprite", "scenes/BadSprite.json: Page/Icon: "},
        {"BadAlignment", "scenes/BadAlignment.json: Page/Label: "},
    };
    for (const auto& c : cases) {
        SceneLoad load = SceneFiles::Load(c.scene, scenes.get());
        EXPECT_FALSE(load) << c.scene;
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the file and the element's path.
        EXPECT_EQ(load.error.rfind(c.message, 0), 0u) << load.error;
    }
    EXPECT_NE(SceneFiles::Load("BadSprite", scenes.get()).error.find("no_such_sprite"), std::string::npos);
    EXPECT_NE(SceneFiles::Load("BadAlignment", scenes.get()).error.find("MiddleCenter"), std::string::npos);
}

TEST_F(WidgetTest, ButtonTintFollowsPressAndInteractable) {
    Load("Input");
    auto* button = Find("Page/Btn")->GetComponent<Button>();
    auto* graphic = Find("Page/Btn")->GetComponent<Image>();
    ASSERT_EQ(button->targetGraphic, graphic);
    // Without a fade the tint takes its target colour at once, so the checks need no frame in
    // between.
    button->colors.fadeDuration = 0;
    gui->Events().PointerDown(-1, Centre("Page/Btn"));
    EXPECT_EQ(button->CurrentState(), SelectionState::Pressed);
    EXPECT_EQ(graphic->Tint(), button->colors.pressedColor);
    gui->Events().PointerUp(-1, Centre("Page/Btn"));
    // Only leaving Pressed is required here, as the pointer is still over the button after the
    // release.
    EXPECT_NE(button->CurrentState(), SelectionState::Pressed);
    button->SetInteractable(false);
    EXPECT_EQ(button->CurrentState(), SelectionState::Disabled);
    EXPECT_EQ(graphic->Tint(), button->colors.disabledColor);
    // with a fade the colour moves over the fade time
    button->colors.fadeDuration = 0.1f;
    button->SetInteractable(true);
    // Half of the 0.1 fade, so the alpha must be strictly between the disabled value and 1. The
    // 0.2 advanced later is more than the remaining half.
    app.Step(0.05);
    Color mid = graphic->Tint();
    EXPECT_GT(mid.a, button->colors.disabledColor.a);
    EXPECT_LT(mid.a, 1.0f);
    app.Advance(0.2);
    EXPECT_EQ(graphic->Tint().a, 1.0f);
}

}  // namespace

namespace {

TEST_F(WidgetTest, TiledImageRepeatsTheSpriteAtItsNativeSize) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Tiles", page);
    e->SetSizeDelta({250, 40});
    auto* img = e->AddComponent<Image>();
    img->SetSprite(sprites->Find("bar"));  // 100 × 20
    img->SetType(Image::ImageType::Tiled);
    const VertexHelper& mesh = img->Mesh();
    EXPECT_EQ(mesh.currentVertCount(), 3 * 2 * 4) << "three columns (the last one cut) by two rows";
    EXPECT_NEAR(TriangleArea(mesh), 250 * 40, 0.5f);
    // the cut tile shows only the part of the sprite that fits
    float maxU = 0;
    // The tiles start at x -125, -25 and 75, and the element ends at 125. Beyond 120 there is only
    // the right edge of the cut column, so its u is the one collected.
    for (const auto& v : mesh.Vertices())
        if (v.position.x > 120) maxU = std::max(maxU, v.uv0.x);
    auto* tex = sprites->Find("bar")->GetTexture().get();
    ASSERT_NE(tex, nullptr);
    Rect tr = sprites->Find("bar")->textureRect;
    // The last column is 50 wide out of 100, so it ends halfway across the sprite's rect. The
    // position is divided by the texture's width because u runs over the whole texture, not over
    // the sprite's part of it.
    EXPECT_NEAR(maxU, (tr.x + tr.width * 0.5f) / static_cast<float>(tex->Width()), 1e-3f);
}

TEST_F(WidgetTest, SizeTagMakesLargerGlyphs) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Sized", page);
    e->SetSizeDelta({400, 100});
    auto* text = e->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetText("A<size=40>A</size>A");
    const TextLayout& layout = text->Layout();
    ASSERT_EQ(layout.chars.size(), 3u);
    // Twice the font size should give about twice the height; 1.6 leaves room for rounding of the
    // small glyphs.
    EXPECT_GT(layout.chars[1].quad.height, layout.chars[0].quad.height * 1.6f);
    EXPECT_NEAR(layout.chars[2].quad.height, layout.chars[0].quad.height, 0.5f);
    // one baseline for the line: the small letters sit on the large one's baseline
    EXPECT_NEAR(layout.chars[0].quad.yMin(), layout.chars[1].quad.yMin(), 1.5f);
}

}  // namespace

namespace {

// Spreads characters like a letter-spacing effect: works on the six-vertex stream.
class SpreadEffect : public BaseMeshEffect {
public:
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<SpreadEffect, BaseMeshEffect>("SpreadEffect");
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    // Every six stream vertices are one character, so i / 6 is its index: the first stays in
    // place, the second moves by 5 and the third by 10. Clear must come before the stream is added
    // back, or the unspread quads would stay in the mesh as well.
    void ModifyMesh(VertexHelper& vh) override {
        std::vector<UIVertex> stream;
        vh.GetUIVertexStream(stream);
        for (size_t i = 0; i < stream.size(); ++i) stream[i].position.x += 5.0f * static_cast<float>(i / 6);
        vh.Clear();
        vh.AddUIVertexTriangleStream(stream);
    }
};

TEST_F(WidgetTest, StreamEffectsSeeSixVerticesPerCharacter) {
    ComponentRegistry::Register<SpreadEffect>();
    Element* page = Load("Layouts");
    Element* e = Element::Create("Spread", page);
    e->SetSizeDelta({400, 60});
    auto* text = e->AddComponent<Text>();
    text->SetFontSize(30);
    text->SetText("猜歌名");
    // The glyph positions are noted before the effect is added, to compare with the spread mesh.
    std::vector<float> before;
    for (const auto& c : text->Layout().chars) before.push_back(c.quad.xMin());
    e->AddComponent<SpreadEffect>();
    const VertexHelper& mesh = text->Mesh();
    // Adding a stream back shares no corners between triangles, so there are six vertices for each
    // character and not four.
    ASSERT_EQ(mesh.currentVertCount(), 3 * 6);
    ASSERT_EQ(mesh.currentIndexCount(), 3 * 6);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mesh.Vertices()[static_cast<size_t>(c * 6)].position.x, before[static_cast<size_t>(c)] + 5.0f * static_cast<float>(c), 0.01f);
    // the effect stays applied over later rebuilds, and the page still draws
    text->SetColor(Color::Black());
    EXPECT_EQ(text->Mesh().currentVertCount(), 3 * 6);
    app.Step(1.0 / 60);
    EXPECT_GT(gui->Drawer().Stats().graphics, 0);
}

TEST_F(WidgetTest, LayoutSettersScheduleAPass) {
    Load("Layouts");
    auto* le = Find("Page/HRow/A")->GetComponent<LayoutElement>();
    int64_t passes = gui->Layouts().PassCount();
    // A goes from 100 to 120, so the surplus in the row falls from 180 to 160 and B gets 50 + 160
    // = 210.
    le->SetPreferredWidth(120);
    app.Step(1.0 / 60);
    EXPECT_EQ(gui->Layouts().PassCount(), passes + 1);
    EXPECT_NEAR(Find("Page/HRow/A")->Size().x, 120, 0.01f);
    EXPECT_NEAR(Find("Page/HRow/B")->Size().x, 210, 0.01f) << "the flexible child gives up the 20";
}

}  // namespace

namespace {

// Covers the ways a scene file can give a value: numbers, flags, enum names, colours, rects,
// paddings and nested colour blocks. A field type that the loader stops reading correctly shows up
// here.
TEST_F(WidgetTest, SceneFilesSetEveryKindOfField) {
    Element* page = Load("Fields");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetComponent<Canvas>()->sortingOrder, 5);
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(page->Find("Raw")), 0.5f);
    EXPECT_FALSE(CanvasGroup::InteractableAt(page->Find("Btn")));
    auto* raw = page->Find("Raw")->GetComponent<RawImage>();
    EXPECT_EQ(raw->uvRect(), Rect(0.25f, 0, 0.5f, 1));
    EXPECT_EQ(raw->color(), Color(1, 0, 0, 1));
    auto* btn = page->Find("Btn")->GetComponent<Button>();
    EXPECT_EQ(btn->transition, Selectable::Transition::None);
    EXPECT_EQ(btn->colors.normalColor, Color(1, 0, 0, 1));
    EXPECT_EQ(btn->colors.pressedColor.ToRGBA32(), 0x00FF0080u);
    EXPECT_EQ(btn->colors.fadeDuration, 0);
    // A freshly built ColorBlock supplies the expected value, so the check follows the defaults if
    // they change.
    EXPECT_EQ(btn->colors.disabledColor, ColorBlock{}.disabledColor) << "unset colours keep their defaults";
    EXPECT_FALSE(page->Find("Btn")->GetComponent<Image>()->raycastTarget());
    auto* row = page->Find("Row")->GetComponent<HorizontalLayoutGroup>();
    EXPECT_EQ(row->padding, (RectOffset{7, 7, 7, 7}));
    EXPECT_EQ(row->childAlignment, TextAnchor::MiddleCenter);
    EXPECT_FALSE(row->childControlWidth);
    EXPECT_EQ(page->Find("Fit")->GetComponent<ContentSizeFitter>()->horizontalFit, ContentSizeFitter::FitMode::MinSize);
    auto* label = page->Find("Label")->GetComponent<Text>();
    EXPECT_EQ(label->fontStyle(), FontStyle::Bold);
    EXPECT_FLOAT_EQ(label->lineSpacing(), 1.5f);
    EXPECT_FALSE(label->supportRichText());
    EXPECT_EQ(label->horizontalOverflow(), HorizontalWrapMode::Overflow);
    EXPECT_EQ(label->verticalOverflow(), VerticalWrapMode::Overflow);
    EXPECT_TRUE(label->resizeTextForBestFit());
    EXPECT_EQ(label->resizeTextMinSize(), 12);
    EXPECT_EQ(label->resizeTextMaxSize(), 30);
    auto* sv = page->Find("Scroll")->GetComponent<ScrollView>();
    EXPECT_FLOAT_EQ(sv->elasticity, 0.2f);
    EXPECT_FALSE(sv->inertia);
    EXPECT_FLOAT_EQ(sv->decelerationRate, 0.5f);
    EXPECT_FLOAT_EQ(sv->scrollSensitivity, 10);
    // every toolkit type is known to scene files
    for (const char* name : {"Image", "RawImage", "Text", "RectMask", "CanvasGroup", "Canvas", "Button", "Toggle", "ToggleGroup",
                             "Slider", "InputField", "ScrollView", "LayoutElement", "HorizontalLayoutGroup",
                             "VerticalLayoutGroup", "GridLayoutGroup", "ContentSizeFitter", "ScratchSurface"})
        EXPECT_NE(ComponentRegistry::Find(name), nullptr) << name;
}

}  // namespace
