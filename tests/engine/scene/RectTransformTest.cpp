/*
 * Checks how anchors, pivot, offset, size, scale and rotation turn into rectangles on a canvas of
 * 750 by 1334, with y growing upwards and a rectangle's x and y at its lower left corner. The size
 * is the parent's size times the anchor span, plus sizeDelta. The pivot lies at the anchor
 * reference point, moved by anchoredPosition, and scale and rotation act about it. Other tests
 * change a parent, the canvas, the sibling order or the tree and read the results again, and the
 * last one loads a layout from a scene file.
 */
#include "TestComponents.h"

#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Compares with a tolerance because the values pass through float arithmetic; what names the case
// in a failure message.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const std::string& what) {
    EXPECT_NEAR(r.x, x, 1e-3) << what;
    EXPECT_NEAR(r.y, y, 1e-3) << what;
    EXPECT_NEAR(r.width, w, 1e-3) << what;
    EXPECT_NEAR(r.height, h, 1e-3) << what;
}

class RectTransform : public ::testing::Test {
protected:
    App app;
    // Elements created without a parent go into the active scene, so a SceneRoot has to exist even
    // in tests that never name it.
    SceneRoot scenes{app};
};

TEST_F(RectTransform, TopElementFillsTheCanvas) {
    Element* root = Element::Create("Root");
    ASSERT_NE(root, nullptr);
    ExpectRect(root->WorldRect(), 0, 0, 750, 1334, "root");
    // WorldPosition is where the pivot lies, here the middle of the canvas: 750 / 2 = 375 and 1334
    // / 2 = 667.
    EXPECT_NEAR(root->WorldPosition().x, 375, 1e-3);
    EXPECT_NEAR(root->WorldPosition().y, 667, 1e-3);
    EXPECT_EQ(root->Size(), Vector2(750, 1334));
}

// One row of the table: the inputs in the order in which they are applied, with rotation in
// degrees, and the upright rectangle that encloses the result.
struct RectCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Vector3 scale;
    float rotation;
    Rect expected;
};

TEST_F(RectTransform, ChildWorldRectangles) {
    // For "stretched with margins" the size is 750 - 40 = 710 by 1334 - 100 = 1234 and the centre
    // is (375, 667 + 10), which puts the corner at (20, 60). For "pivot at a corner, rotated" the
    // 200 by 100 box turns counter-clockwise about (375, 667), so it reaches 100 to the left and
    // 200 up.
    const RectCase cases[] = {
        {"centred default", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, {1, 1, 1}, 0, {325, 617, 100, 100}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 80}, {1, 1, 1}, 0, {20, 1224, 200, 80}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 10}, {-40, -100}, {1, 1, 1}, 0, {20, 60, 710, 1234}},
        {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 120}, {1, 1, 1}, 0, {0, 0, 750, 120}},
        {"right-bottom pivot", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {100, 50}, {1, 1, 1}, 0, {640, 10, 100, 50}},
        {"scaled", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, {2, 0.5f, 1}, 0, {275, 642, 200, 50}},
        {"rotated a quarter", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {1, 1, 1}, 90, {325, 567, 100, 200}},
        {"pivot at a corner, rotated", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {200, 100}, {1, 1, 1}, 90, {275, 667, 100, 200}},
        {"half width column", {0, 0}, {0.5f, 1}, {0, 0.5f}, {15, 0}, {-30, 0}, {1, 1, 1}, 0, {15, 0, 345, 1334}},
    };
    Element* root = Element::Create("Root");
    for (const RectCase& c : cases) {
        // Elements of earlier cases stay under the same root; siblings have no influence on each
        // other's rectangle.
        Element* e = Element::Create(c.what, root);
        e->SetAnchors(c.anchorMin, c.anchorMax);
        e->SetPivot(c.pivot);
        e->SetAnchoredPosition(c.anchoredPosition);
        e->SetSizeDelta(c.sizeDelta);
        e->SetLocalScale(c.scale);
        e->SetRotation(c.rotation);
        ExpectRect(e->WorldRect(), c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.what);
    }
}

TEST_F(RectTransform, NestedElementsFollowTheirParent) {
    Element* root = Element::Create("Root");
    Element* panel = Element::Create("panel", root);
    panel->SetAnchors({0, 0}, {1, 1});
    panel->SetSizeDelta({-100, -200});  // 650 × 1134, centred: 50…700, 100…1234
    panel->SetPivot({0, 0});            // pivot moves: the rect now starts at the anchor reference
    panel->SetAnchoredPosition({50, 100});
    ExpectRect(panel->WorldRect(), 50, 100, 650, 1134, "panel");

    Element* badge = Element::Create("badge", panel);
    badge->SetAnchors({1, 1}, {1, 1});
    badge->SetPivot({1, 1});
    badge->SetSizeDelta({60, 40});
    badge->SetAnchoredPosition({-5, -5});
    // The badge hangs by its upper right corner, 5 inside the panel's corner at (700, 1234).
    ExpectRect(badge->WorldRect(), 700 - 5 - 60, 1234 - 5 - 40, 60, 40, "badge");

    panel->SetLocalScale({0.5f, 0.5f, 1});  // about the panel's pivot at (50, 100)
    // Distances from the panel's pivot are halved along with the size: x is 50 + 585 * 0.5 = 342.5
    // and y is 100 + 1089 * 0.5 = 644.5.
    ExpectRect(badge->WorldRect(), 50 + (650 - 5 - 60) * 0.5f, 100 + (1134 - 5 - 40) * 0.5f, 30, 20, "badge in scaled panel");
    EXPECT_NEAR(badge->LossyScale().x, 0.5f, 1e-6);

    // World ↔ local round trip through the chain.
    Vector2 w = badge->LocalToWorld({3, -7});
    // Has to undo the offsets of the whole chain and also the panel's scale of 0.5.
    Vector2 back = badge->WorldToLocal(w);
    EXPECT_NEAR(back.x, 3, 1e-3);
    EXPECT_NEAR(back.y, -7, 1e-3);
}

TEST_F(RectTransform, LocalPositionAndAnchoredPositionAgree) {
    Element* root = Element::Create("Root");
    Element* e = Element::Create("e", root);
    e->SetAnchors({0, 0}, {0, 0});
    e->SetPivot({0.5f, 0.5f});
    // Parent rect starts at (-375, -667) in the parent's space.
    e->SetAnchoredPosition({10, 20});
    // LocalPosition counts from the parent's pivot, AnchoredPosition from the anchor, here the
    // parent's lower left corner: -375 + 10 = -365 and -667 + 20 = -647.
    EXPECT_EQ(e->LocalPosition(), Vector3(-365, -647, 0));
    e->SetLocalPosition({50000, 50000, 3});
    // The same conversion backwards: 50000 + 375 and 50000 + 667. The z value has no anchored
    // counterpart and is kept as it is.
    EXPECT_EQ(e->AnchoredPosition(), Vector2(50375, 50667));
    EXPECT_EQ(e->LocalPosition().z, 3);

    e->SetWorldPosition({100, 200, 0});
    EXPECT_NEAR(e->WorldPosition().x, 100, 1e-3);
    EXPECT_NEAR(e->WorldPosition().y, 200, 1e-3);
}

TEST_F(RectTransform, SetSizeWithCurrentAnchors) {
    Element* root = Element::Create("Root");
    Element* e = Element::Create("e", root);
    e->SetAnchors({0.25f, 0}, {0.75f, 1});  // 375 wide and 1334 high from the anchors alone
    // Axis 0 is the width and axis 1 the height. The anchors stay and sizeDelta makes up the
    // difference: 300 - 375 = -75 and 1000 - 1334 = -334.
    e->SetSizeWithCurrentAnchors(0, 300);
    e->SetSizeWithCurrentAnchors(1, 1000);
    EXPECT_EQ(e->SizeDelta(), Vector2(-75, -334));
    EXPECT_EQ(e->Size(), Vector2(300, 1000));
}

TEST_F(RectTransform, SiblingOrder) {
    Element* root = Element::Create("Root");
    for (const char* n : {"a", "b", "c", "d"}) Element::Create(n, root);
    auto names = [&] {
        std::string s;
        for (Element* c : root->Children()) s += c->Name();
        return s;
    };
    EXPECT_EQ(names(), "abcd");
    root->FindChild("d")->SetAsFirstSibling();
    EXPECT_EQ(names(), "dabc");
    root->FindChild("d")->SetAsLastSibling();
    EXPECT_EQ(names(), "abcd");
    // The index counts after the element has been taken out: "bcd" with a put at index 2 gives
    // "bcad".
    root->FindChild("a")->SetSiblingIndex(2);
    EXPECT_EQ(names(), "bcad");
    root->FindChild("c")->SetSiblingIndex(99);  // clamped
    EXPECT_EQ(names(), "badc");
    // A negative index is clamped to the front, just as 99 was clamped to the end.
    root->FindChild("c")->SetSiblingIndex(-5);
    EXPECT_EQ(names(), "cbad");
    EXPECT_EQ(root->FindChild("a")->SiblingIndex(), 2);

    const uint64_t before = root->Version();
    root->FindChild("a")->SetSiblingIndex(0);
    EXPECT_GT(root->Version(), before) << "a reorder is a change of the parent";
}

TEST_F(RectTransform, SetParentKeepsWorldPositionOrLocalValues) {
    Element* root = Element::Create("Root");
    Element* left = Element::Create("left", root);
    left->SetAnchoredPosition({-200, 0});
    left->SetLocalScale({2, 2, 1});
    Element* right = Element::Create("right", root);
    right->SetAnchoredPosition({200, 100});
    Element* item = Element::Create("item", left);
    item->SetAnchoredPosition({10, 10});

    const Vector3 world = item->WorldPosition();
    // The true argument keeps the world values. The item had a world scale of 2 from its old
    // parent and right is unscaled, so its own local scale has to become 2.
    ASSERT_TRUE(item->SetParent(right, true));
    EXPECT_EQ(item->Parent(), right);
    EXPECT_NEAR(item->WorldPosition().x, world.x, 1e-3);
    EXPECT_NEAR(item->WorldPosition().y, world.y, 1e-3);
    EXPECT_NEAR(item->LossyScale().x, 2, 1e-5) << "world scale kept";

    ASSERT_TRUE(item->SetParent(left, false));
    EXPECT_EQ(item->LocalScale(), Vector3(2, 2, 1)) << "local values kept as they are";
    // The local scale of 2 from the previous move now multiplies with the parent's 2.
    EXPECT_NEAR(item->LossyScale().x, 4, 1e-5);

    // The item is a child of left at this point, so the move would close a loop; it is refused and
    // the tree stays unchanged.
    EXPECT_FALSE(left->SetParent(item)) << "no move under its own subtree";
    EXPECT_EQ(left->Parent(), root);
}

TEST_F(RectTransform, WorldValuesFollowEveryChange) {
    Element* root = Element::Create("Root");
    Element* frame = Element::Create("frame", root);
    frame->SetAnchors({0, 0}, {1, 1});
    frame->SetSizeDelta({0, 0});
    Element* corner = Element::Create("corner", frame);
    corner->SetAnchors({1, 1}, {1, 1});
    corner->SetPivot({1, 1});
    corner->SetSizeDelta({10, 10});
    // Reading the rectangle before each change matters: a value remembered from this read and not
    // renewed would show up in the next comparison.
    ExpectRect(corner->WorldRect(), 740, 1324, 10, 10, "corner");

    Element::SetCanvasSize({1000, 2000});
    ExpectRect(corner->WorldRect(), 990, 1990, 10, 10, "corner after the canvas grew");
    // The canvas size is static and shared by the elements of later tests too, so it is put back.
    Element::SetCanvasSize({750, 1334});

    frame->SetSizeDelta({-100, -100});  // 50 in from every side
    // The frame now ends at (700, 1284), and the corner lies 10 below and to the left of that.
    ExpectRect(corner->WorldRect(), 690, 1274, 10, 10, "corner in a smaller frame");
    Element* other = Element::Create("other", root);
    other->SetAnchors({0, 0}, {0, 0});
    other->SetPivot({0, 0});
    other->SetSizeDelta({100, 100});
    corner->SetParent(other, false);
    ExpectRect(corner->WorldRect(), 90, 90, 10, 10, "corner moved into another parent");
}

TEST_F(RectTransform, ChangeTrackingCountsChanges) {
    Element* root = Element::Create("Root");
    Element* e = Element::Create("e", root);
    // Version() belongs to one element, while ChangeCount() is a static counter across elements.
    const uint64_t v = e->Version(), all = Element::ChangeCount();
    e->SetSizeDelta(e->SizeDelta());  // no change
    EXPECT_EQ(e->Version(), v);
    e->SetSizeDelta({1, 2});
    EXPECT_GT(e->Version(), v);
    EXPECT_GT(Element::ChangeCount(), all);

    // a move changes where things are drawn, not any size: layout has nothing to redo
    const uint64_t layout = Element::LayoutChangeCount(), moves = Element::ChangeCount();
    const Vector2 before = e->WorldRect().center();
    root->SetAnchoredPosition({7, 9});
    e->SetRotation(30);
    EXPECT_EQ(Element::LayoutChangeCount(), layout);
    EXPECT_GT(Element::ChangeCount(), moves);
    // Turning the child leaves its centre in place, so the shift is the parent's (7, 9) alone.
    EXPECT_NEAR(e->WorldRect().center().x, before.x + 7, 1e-3f) << "the child's world matrix follows its parent";
    EXPECT_NEAR(e->WorldRect().center().y, before.y + 9, 1e-3f);
    // A size change can affect layout, so here the layout counter has to move.
    root->SetSizeDelta({50, 60});
    EXPECT_GT(Element::LayoutChangeCount(), layout);
}

TEST_F(RectTransform, LayoutFromASceneFile) {
    SceneFiles::SetContentRoot(TQ_SCENE_FIXTURES);
    // A failed load ends the test here, because the results of Find() are dereferenced below
    // without a check.
    ASSERT_EQ(scenes.LoadSceneImmediate("Layout"), "");
    Scene& s = scenes.ActiveScene();
    ExpectRect(s.Find("Layout")->WorldRect(), 0, 0, 750, 1334, "Layout");
    ExpectRect(s.Find("Layout/child")->WorldRect(), 30, 100, 690, 1134, "child");
    // The title touches the upper edge of its parent: 1134 + 100 equals 100 + 1134.
    ExpectRect(s.Find("Layout/child/title")->WorldRect(), 30, 1134, 690, 100, "title");
    ExpectRect(s.Find("Layout/child/AnswerBtn_1")->WorldRect(), 175, 600, 400, 120, "AnswerBtn_1");
    // Offset by 10 and 20 from the button's corner, which centres the icon vertically: 620 + 40 =
    // 600 + 60.
    ExpectRect(s.Find("Layout/child/AnswerBtn_1/icon")->WorldRect(), 185, 620, 80, 80, "icon");
    // This element is inactive, as checked further down, yet its rectangle is still worked out.
    ExpectRect(s.Find("Layout/child/tilted")->WorldRect(), 325, 150, 100, 200, "tilted");
    std::string order;
    for (Element* c : s.Find("Layout/child")->Children()) order += c->Name() + " ";
    EXPECT_EQ(order, "title AnswerBtn_1 tilted ");
    EXPECT_FALSE(s.Find("Layout/child/tilted")->ActiveSelf());
    EXPECT_EQ(s.Find("Layout/child/AnswerBtn_1")->LocalScale(), Vector3(1, 1, 1));
}

}  // namespace
