#include "GuiTestSupport.h"

#include "engine/gui/Image.h"
#include "engine/gui/Layout.h"
#include "engine/gui/Text.h"

using namespace engine;
using namespace engine::gui;

namespace {

class LayoutTest : public gui_test::GuiTest {};

void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
    EXPECT_NEAR(got.width, want.width, 0.01f) << what;
    EXPECT_NEAR(got.height, want.height, 0.01f) << what;
}

TEST_F(LayoutTest, HorizontalGroupSharesSurplusWithFlexibleChildAndAlignsAcross) {
    Load("Layouts");
    // HRow: 400 × 100 centred at (375, 1167): x 175…575, y 1117…1217; padding l10 r10 t5 b5
    // preferred 100 + 50 + 30, spacing 2 × 10: surplus 180 goes to B (the only flexible one)
    ExpectRect(Find("Page/HRow/A")->WorldRect(), {185, 1217 - 25 - 50, 100, 50}, "A");
    ExpectRect(Find("Page/HRow/B")->WorldRect(), {295, 1217 - 20 - 60, 230, 60}, "B");
    ExpectRect(Find("Page/HRow/C")->WorldRect(), {535, 1217 - 5 - 90, 30, 90}, "C");
    // the ignored and the inactive children keep their own rects
    EXPECT_EQ(Find("Page/HRow/Ignored")->SizeDelta(), Vector2(100, 100));
    auto* group = Find("Page/HRow")->GetComponent<HorizontalLayoutGroup>();
    EXPECT_FLOAT_EQ(group->preferredWidth(), 20 + 180 + 20);
    EXPECT_FLOAT_EQ(group->minWidth(), 20 + 30 + 20);
    EXPECT_FLOAT_EQ(group->preferredHeight(), 90 + 10);
}

TEST_F(LayoutTest, GridFillsRowsByColumnCountAndAlignsTheBlock) {
    Load("Layouts");
    // Grid 340 × 300 centred at (375, 867): x 205…545, top 1017; 3 columns of 100 + 10 spacing
    // need 320, the 20 left over is split by the upper-centre alignment
    ExpectRect(Find("Page/Grid/G0")->WorldRect(), {215, 1017 - 50, 100, 50}, "G0");
    ExpectRect(Find("Page/Grid/G2")->WorldRect(), {435, 1017 - 50, 100, 50}, "G2");
    ExpectRect(Find("Page/Grid/G4")->WorldRect(), {325, 1017 - 60 - 50, 100, 50}, "G4");
    auto* grid = Find("Page/Grid")->GetComponent<GridLayoutGroup>();
    EXPECT_FLOAT_EQ(grid->preferredHeight(), 110);
}

TEST_F(LayoutTest, FitterSizesToContentAndPassRunsOnlyAfterChanges) {
    Element* page = Load("Layouts");
    Element* col = Find("Page/VCol");
    auto* text = Find("Page/VCol/V1")->GetComponent<Text>();
    float textHeight = text->preferredHeight();
    EXPECT_GT(textHeight, 60) << "two lines of 30 px text";
    EXPECT_NEAR(col->Size().y, 40 + 5 + textHeight, 0.01f);
    // children stacked from the top, full width (force expand width)
    Rect v0 = Find("Page/VCol/V0")->WorldRect();
    Rect v1 = Find("Page/VCol/V1")->WorldRect();
    EXPECT_NEAR(v0.yMax(), col->WorldRect().yMax(), 0.01f);
    EXPECT_NEAR(v0.yMin() - 5, v1.yMax(), 0.01f);
    EXPECT_NEAR(v1.width, 300, 0.01f);

    // the label fitted to its text's preferred width
    Element* label = Find("Page/Label");
    EXPECT_NEAR(label->Size().x, label->GetComponent<Text>()->preferredWidth(), 0.01f);
    EXPECT_GT(label->Size().x, 60);

    int64_t passes = gui->Layouts().PassCount();
    app.Step(1.0 / 60);
    app.Step(1.0 / 60);
    EXPECT_EQ(gui->Layouts().PassCount(), passes) << "no pass when nothing changed";

    // something flying about (moved, turned) needs no layout; it is still drawn where it went
    label->SetAnchoredPosition(label->AnchoredPosition() + Vector2{3, 4});
    label->SetRotation(10);
    const Rect moved = label->WorldRect();
    app.Step(1.0 / 60);
    EXPECT_EQ(gui->Layouts().PassCount(), passes) << "a move alone is no reason for a pass";
    EXPECT_EQ(label->WorldRect().x, moved.x);
    label->SetRotation(0);

    // a new row grows the column in the next frame
    Element* v2 = Element::Create("V2", col);
    auto* le = v2->AddComponent<LayoutElement>();
    le->preferredHeightValue = 25;
    app.Step(1.0 / 60);
    EXPECT_EQ(gui->Layouts().PassCount(), passes + 1);
    EXPECT_NEAR(col->Size().y, 40 + 5 + textHeight + 5 + 25, 0.01f);

    // a longer text widens the fitted label
    float before = label->Size().x;
    label->GetComponent<Text>()->SetText("猜歌猜歌猜歌");
    app.Step(1.0 / 60);
    EXPECT_GT(label->Size().x, before * 2.5f);
    (void)page;
}

TEST_F(LayoutTest, ImageNativeSizeUsesSpritePixelsPerUnit) {
    Element* page = Load("Layouts");
    Element* e = Element::Create("Icon", page);
    e->SetAnchors({0, 0}, {1, 1});
    auto* img = e->AddComponent<Image>();
    img->SetNativeSize();  // no sprite: nothing changes
    EXPECT_EQ(e->AnchorMax(), Vector2(1, 1));
    img->SetSprite(sprites->Find("icon"));  // 64 × 32 px at 200 px per unit = 2 px per canvas unit
    img->SetNativeSize();
    EXPECT_EQ(e->AnchorMax(), e->AnchorMin());
    EXPECT_EQ(e->Size(), Vector2(32, 16));
    EXPECT_FLOAT_EQ(img->preferredWidth(), 32);
    img->SetType(Image::ImageType::Sliced);  // sliced images prefer their borders only
    EXPECT_FLOAT_EQ(img->preferredWidth(), 0);
}

}  // namespace
