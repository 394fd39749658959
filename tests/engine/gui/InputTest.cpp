/*
 * Drives buttons, toggles, sliders, scroll views and text fields through pointer, keyboard and SDL
 * input and checks how they react. Tests on the shared fixture load a scene, which also runs one
 * frame, then act through gui->ClickElement, Drag and TypeText or feed gui->Events() directly.
 * Results are read from components, listeners or drawn pixels. Time passes in a test when it calls
 * app.Step or app.Advance, which matters for inertia, caret blinking and double clicks. The last
 * test builds its own window and sends its events through SDL's queue instead.
 */
#include "GuiTestSupport.h"
#include "tests/support/TempDir.h"

#include "engine/base/Log.h"
#include "engine/gui/InputField.h"
#include "engine/gui/ScrollView.h"
#include "engine/gui/Selectable.h"

#include "engine/gui/Image.h"
#include "engine/gui/Text.h"
#include "engine/gui/Utf8.h"

#include <SDL.h>

#include <cmath>
#include <map>
#include <set>

using namespace engine;
using namespace engine::gui;

namespace {

// Adds click counting by element path to the shared fixture. A button is counted from the first
// Clicks call for its path, so tests make that call before the click they want to see.
class InputTest : public gui_test::GuiTest {
protected:
    // Returns how often the button at this path was clicked since the first call for it. That
    // first call hooks the listener and returns 0; later calls just read the count. The element
    // must exist and carry a Button, as neither pointer is checked.
    int Clicks(const std::string& path) {
        auto* b = Find(path)->GetComponent<Button>();
        // The listener keeps this pointer. Entries of a std::map stay where they are when others
        // are added, so counting a second path does not move the first counter.
        int* counter = &counters_[path];
        // Without this check every read would add another listener, and one click would then count
        // two or more.
        if (!hooked_.count(path)) {
            b->onClick.AddListener([counter] { ++*counter; });
            hooked_.insert(path);
        }
        return *counter;
    }
    std::map<std::string, int> counters_;
    // Paths whose button already has the counting listener.
    std::set<std::string> hooked_;
};

TEST_F(InputTest, ClickOnButtonCallsItsHandlerOnce) {
    Load("Input");
    // Called for its side effect: it hooks the counter before the first click.
    Clicks("Page/Btn");
    InputResult r = gui->ClickElement("Page/Btn");
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.target, Find("Page/Btn"));
    EXPECT_EQ(Clicks("Page/Btn"), 1);
    EXPECT_EQ(Find("Page/Btn")->GetComponent<Button>()->CurrentState(), SelectionState::Normal)
        << "the bot taps like a finger: nothing stays highlighted";
    // the label on the button is hit, the click goes up to the button
    EXPECT_EQ(gui->Events().Raycast(Centre("Page/Btn")), Find("Page/Btn/Label"));
    // The same button is now clicked by position instead of by path, which brings the count to 2.
    EXPECT_TRUE(gui->ClickAt(Centre("Page/Btn")));
    EXPECT_EQ(Clicks("Page/Btn"), 2);
}

TEST_F(InputTest, ClicksThatDoNothingSayWhy) {
    Load("Input");
    Clicks("Page/Disabled");
    Clicks("Page/Covered");
    struct Case { const char* path; const char* reason; };
    // Each reason is a fragment searched for in the full message, so the wording around it may
    // change without breaking the test.
    const Case cases[] = {
        {"Page/Disabled", "is not interactable"},
        {"Page/Hidden", "is inactive"},
        {"Page/Covered", "is covered by \"Page/Cover\""},
        {"Page/List/Content/Row2", "is hidden by a mask"},
        {"Page/Nope", "no element \"Page/Nope\""},
    };
    for (const auto& c : cases) {
        InputResult r = gui->ClickElement(c.path);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.path << ": " << r.reason;
    }
    // Both counters were hooked before the loop, so 0 means that the refused clicks did not reach
    // the handlers.
    EXPECT_EQ(Clicks("Page/Disabled"), 0);
    EXPECT_EQ(Clicks("Page/Covered"), 0);
    // clicking the disabled button's place directly does nothing either
    InputResult direct = gui->ClickAt(Centre("Page/Disabled"));
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(Clicks("Page/Disabled"), 0);
    // a canvas group that forbids interaction disables the buttons under it
    Find("Page/Btn")->AddComponent<CanvasGroup>()->interactable = false;
    // The button worked before the group was added; its own interactable flag is not touched here.
    EXPECT_FALSE(gui->ClickElement("Page/Btn").ok);
}

TEST_F(InputTest, HitTestingRespectsOverlapMasksAndInactiveElements) {
    Load("Input");
    // overlapping: the later sibling is on top
    EXPECT_EQ(gui->Events().Raycast(Centre("Page/Covered")), Find("Page/Cover"));
    // a part of the list content outside the mask is not hit: the page's background is
    Vector2 row2 = Centre("Page/List/Content/Row2");
    // WorldRect ignores the mask, so row2 is a point below the visible list. The row lies there by
    // its rectangle, but the hit falls through to the page.
    EXPECT_EQ(gui->Events().Raycast(row2), Find("Page"));
    EXPECT_EQ(gui->Events().Raycast(Centre("Page/List/Content/Row0")), Find("Page/List/Content/Row0"));
    // inactive elements are not hit
    EXPECT_EQ(gui->Events().Raycast(Centre("Page/Hidden")), Find("Page"));
    Find("Page/Hidden")->SetActive(true);
    // The same point hit the page while the element was inactive, so activating it is enough to
    // make it a target.
    EXPECT_EQ(gui->Events().Raycast(Centre("Page/Hidden")), Find("Page/Hidden"));
    // raycastTarget off lets the pointer through
    Find("Page/Cover")->GetComponent<Image>()->SetRaycastTarget(false);
    EXPECT_EQ(gui->Events().Raycast(Centre("Page/Covered")), Find("Page/Covered"));
    auto all = gui->Events().RaycastAll(Centre("Page/Btn"));
    // The hits are ordered from front to back: label, button, page. Index 0 is what the single
    // Raycast returns.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], Find("Page/Btn/Label"));
    EXPECT_EQ(all[2], Find("Page"));
}

TEST_F(InputTest, DragOnAButtonInAListScrollsInsteadOfClicking) {
    Load("Input");
    Clicks("Page/List/Content/Row0");
    Element* content = Find("Page/List/Content");
    Vector2 from = Centre("Page/List/Content/Row0");
    // The pointer starts on a button, but the result names the list as target, because the scroll
    // view takes over the drag.
    InputResult r = gui->Drag(from, from + Vector2{0, 150}, 10);
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.target, Find("Page/List"));
    // The content moves by the full 150, so the distance covered before the drag was recognised is
    // not lost.
    EXPECT_NEAR(content->AnchoredPosition().y, 150, 0.01f);
    EXPECT_EQ(Clicks("Page/List/Content/Row0"), 0) << "a drag is not a click";
    // Row2 came into view and can be clicked now
    Clicks("Page/List/Content/Row2");
    app.Step(1.0 / 60);
    EXPECT_TRUE(gui->ClickElement("Page/List/Content/Row2").ok);
    EXPECT_EQ(Clicks("Page/List/Content/Row2"), 1);
    // clamped: dragging far beyond the end stops at the end (600 content − 200 view)
    gui->Drag(from, from + Vector2{0, 1000}, 5);
    EXPECT_NEAR(content->AnchoredPosition().y, 400, 0.01f);
    // a short move below the threshold stays a click
    EXPECT_FALSE(gui->Drag(Centre("Page/Btn"), Centre("Page/Btn") + Vector2{0, 3}, 2).ok);
}

TEST_F(InputTest, ReleasedScrollKeepsMovingAndSlowsDown) {
    Load("Input");
    Element* content = Find("Page/List/Content");
    auto& ev = gui->Events();
    Vector2 p = Centre("Page/List/Content/Row0");
    ev.PointerDown(-1, p);
    // Six moves of 12 units, one per frame, make 72 units in all. At 60 frames a second that is
    // about 720 units a second, far above the bound of 100 checked below.
    for (int i = 1; i <= 6; ++i) {
        ev.PointerMove(-1, p + Vector2{0, 12.0f * static_cast<float>(i)});
        app.Step(1.0 / 60);
    }
    ev.PointerUp(-1, p + Vector2{0, 72});
    float released = content->AnchoredPosition().y;
    auto* sv = Find("Page/List")->GetComponent<ScrollView>();
    // Read before the next frame, so this is the speed at release, with no slowing down yet.
    float v0 = sv->velocity().y;
    EXPECT_GT(v0, 100) << "about 12 units a frame";
    app.Step(1.0 / 60);
    float v1 = sv->velocity().y;
    EXPECT_GT(content->AnchoredPosition().y, released);
    EXPECT_LT(v1, v0);
    app.Advance(5);
    EXPECT_EQ(sv->velocity().y, 0) << "inertia dies out";
    EXPECT_LE(content->AnchoredPosition().y, 400.01f);
    // the wheel scrolls by its sensitivity (up = towards the top)
    sv->SetVerticalNormalizedPosition(0.5f);
    // Halfway through a scroll range of 400, about 200, which leaves room to move either way
    // without being clamped.
    float mid = content->AnchoredPosition().y;
    ev.Scroll(Centre("Page/List"), {0, 1});
    EXPECT_NEAR(content->AnchoredPosition().y, mid - sv->scrollSensitivity, 0.01f);
}

TEST_F(InputTest, SliderFollowsTheDragInWholeNumbers) {
    Load("Input");
    auto* slider = Find("Page/Slider")->GetComponent<Slider>();
    std::vector<float> seen;
    slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    Rect r = Find("Page/Slider")->WorldRect();
    // One unit inside the left edge, so that the press lands on the slider and starts near its
    // lowest value.
    Vector2 from{r.xMin() + 1, r.center().y};
    Vector2 to{r.xMin() + r.width * 0.62f, r.center().y};
    InputResult res = gui->Drag(from, to, 8);
    EXPECT_TRUE(res.ok) << res.reason;
    // The pointer ends at 62% of the width. On a range of 0 to 10 that is 6.2, which rounds to 6.
    EXPECT_EQ(slider->value(), 6);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 6);
    // The steps in between are rounded too, so listeners do not see fractions during the drag.
    for (float v : seen) EXPECT_EQ(v, std::round(v));
    // Handle and fill are placed by anchors at the value's share of the range: 6 / 10 = 0.6.
    EXPECT_FLOAT_EQ(Find("Page/Slider/HandleArea/Handle")->AnchorMin().x, 0.6f);
    EXPECT_FLOAT_EQ(Find("Page/Slider/Fill")->AnchorMax().x, 0.6f);
    // values are clamped; setting the same value again says nothing
    size_t count = seen.size();
    // 42 is clamped to 10 and reported once. Setting 10 afterwards changes nothing, so the count
    // grows by one over both calls.
    slider->SetValue(42);
    EXPECT_EQ(slider->value(), 10);
    slider->SetValue(10);
    EXPECT_EQ(seen.size(), count + 1);
    // not interactable: the drag does nothing
    slider->SetInteractable(false);
    gui->Drag(from, to, 4);
    EXPECT_EQ(slider->value(), 10);
}

TEST_F(InputTest, TogglesInAGroupSwitchEachOtherOff) {
    Load("Input");
    auto* t1 = Find("Page/Toggles/T1")->GetComponent<Toggle>();
    auto* t2 = Find("Page/Toggles/T2")->GetComponent<Toggle>();
    std::vector<std::string> log;
    t1->onValueChanged.AddListener([&](bool on) { log.push_back(std::string("T1=") + (on ? "on" : "off")); });
    t2->onValueChanged.AddListener([&](bool on) { log.push_back(std::string("T2=") + (on ? "on" : "off")); });
    EXPECT_TRUE(t1->isOn());
    EXPECT_TRUE(gui->ClickElement("Page/Toggles/T2").ok);
    EXPECT_FALSE(t1->isOn());
    EXPECT_TRUE(t2->isOn());
    // The order is part of the check: the old toggle reports off before the new one reports on.
    EXPECT_EQ(log, (std::vector<std::string>{"T1=off", "T2=on"}));
    // the group does not allow switching the last one off
    gui->ClickElement("Page/Toggles/T2");
    EXPECT_TRUE(t2->isOn());
    // The refused click is silent as well: neither toggle reports a change.
    EXPECT_EQ(log.size(), 2u);
    // With this flag set the same click is accepted, and the group may be left with no toggle on.
    t2->group()->allowSwitchOff = true;
    gui->ClickElement("Page/Toggles/T2");
    EXPECT_FALSE(t2->isOn());
}

TEST_F(InputTest, TypingChineseIntoTheFocusedField) {
    Load("Input");
    auto* field = Find("Page/Field")->GetComponent<InputField>();
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    // Nothing has been clicked yet, so the text has nowhere to go and the result says why.
    InputResult none = gui->TypeText("你好");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.reason, "no input field has the focus");

    EXPECT_TRUE(Find("Page/Field/Placeholder")->GetComponent<Text>()->Enabled());
    gui->ClickElement("Page/Field");
    EXPECT_TRUE(field->isFocused());
    // the IME shows its composition first, then commits
    gui->Events().TextEditing("nihao", 5);
    EXPECT_EQ(Find("Page/Field/Text")->GetComponent<Text>()->text(), "nihao");
    EXPECT_EQ(field->text(), "");
    // An empty composition ends the preview before the committed text arrives.
    gui->Events().TextEditing("", 0);
    EXPECT_TRUE(gui->TypeText("你好").ok);
    EXPECT_EQ(field->text(), "你好");
    EXPECT_FALSE(Find("Page/Field/Placeholder")->GetComponent<Text>()->Enabled());
    gui->TypeText("世界，猜歌名字吧");  // the limit is 8 characters
    // Two characters were there, so six of the eight new ones fit and the last two are dropped.
    // The limit counts characters, not UTF-8 bytes.
    EXPECT_EQ(field->text(), "你好世界，猜歌名");
    gui->Events().KeyDown(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "你好世界，猜歌");
    // One entry per edit: the first text, the shortened second one and the backspace. The
    // composition left no entry.
    EXPECT_EQ(changes, (std::vector<std::string>{"你好", "你好世界，猜歌名", "你好世界，猜歌"}));
    EXPECT_EQ(Find("Page/Field/Text")->GetComponent<Text>()->text(), "你好世界，猜歌");
    // clicking into the text puts the caret there
    const auto& layout = Find("Page/Field/Text")->GetComponent<Text>()->Layout();
    ASSERT_GE(layout.chars.size(), 3u);
    app.Advance(0.5);  // not a double click
    // One unit right of where the third character starts, and a little above the baseline. The
    // nearest gap is the one before that character, so the caret becomes 2.
    Vector2 between = Find("Page/Field/Text")->LocalToWorld({layout.chars[2].penX + 1, layout.lines[0].baseline + 5});
    gui->ClickAt(between);
    EXPECT_EQ(field->Editing().Caret(), 2);
    // The backspace left seven characters, so this one still fits under the limit of eight.
    gui->TypeText("呀");
    EXPECT_EQ(field->text(), "你好呀世界，猜歌");
    EXPECT_TRUE(ends.empty());
    // focus moves away: end edit once
    gui->ClickElement("Page/Btn");
    EXPECT_FALSE(field->isFocused());
    // The end is reported with the final text, after several changes that did not report one.
    EXPECT_EQ(ends, (std::vector<std::string>{"你好呀世界，猜歌"}));
    EXPECT_FALSE(gui->TypeText("x").ok);
}

TEST_F(InputTest, SdlEventsBecomeCanvasInput) {
    Load("Input");
    Clicks("Page/Btn");
    // a 375 × 667 screen shows the canvas at half size
    gui->Scaler().SetScreenSize({375, 667});
    Vector2 c = Centre("Page/Btn");
    Vector2 s = gui->Scaler().CanvasToScreen(c);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // SDL mouse positions are whole pixels. Cutting off the fraction moves the point by less than
    // one pixel, under two canvas units at this scale, so it stays on the button.
    down.button.x = static_cast<int>(s.x);
    down.button.y = static_cast<int>(s.y);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    EXPECT_TRUE(gui->Events().HandleSdlEvent(down));
    EXPECT_TRUE(gui->Events().HandleSdlEvent(up));
    EXPECT_EQ(Clicks("Page/Btn"), 1);
    // touches come as fractions of the screen; the mouse events SDL makes from them are ignored
    SDL_Event fd{};
    fd.type = SDL_FINGERDOWN;
    // The release is copied from this event and so carries the same finger id, which joins the two
    // into one tap.
    fd.tfinger.fingerId = 3;
    fd.tfinger.x = s.x / 375.0f;
    fd.tfinger.y = s.y / 667.0f;
    SDL_Event fu = fd;
    fu.type = SDL_FINGERUP;
    SDL_Event synthetic = down;
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    gui->Events().HandleSdlEvent(fd);
    // The made-up mouse press arrives while the finger is down. It is refused, and the count below
    // rises by one for the whole tap.
    EXPECT_FALSE(gui->Events().HandleSdlEvent(synthetic));
    gui->Events().HandleSdlEvent(fu);
    EXPECT_EQ(Clicks("Page/Btn"), 2);
    // text input goes to the focused field
    gui->Scaler().SetScreenSize({750, 1334});
    gui->ClickElement("Page/Field");
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The event holds the text in a fixed array, so the copy is bounded by its size and ends with
    // a zero.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "歌");
    gui->Events().HandleSdlEvent(text);
    EXPECT_EQ(Find("Page/Field")->GetComponent<InputField>()->text(), "歌");
}

}  // namespace

namespace {

// Scroll views built in code instead of loaded, and text fields that differ in line type or are
// read-only.
class ScrollTest : public gui_test::GuiTest {
protected:
    // A horizontal, elastic strip: 200 wide view, 600 wide content.
    ScrollView* MakeStrip(Element* page) {
        Element* view = Element::Create("Strip", page);
        view->SetSizeDelta({200, 100});
        view->AddComponent<Image>();
        view->AddComponent<RectMask>();
        auto* sv = view->AddComponent<ScrollView>();
        Element* content = Element::Create("Content", view);
        // Anchored to the left edge and stretched over the view's height, so the size delta below
        // means 600 wide and exactly as high as the view. With the pivot on the left, x is 0 at
        // the start and -400 at the far end.
        content->SetAnchors({0, 0}, {0, 1});
        content->SetPivot({0, 0.5f});
        content->SetSizeDelta({600, 0});
        sv->content = content;
        sv->vertical = false;
        sv->movementType = ScrollView::MovementType::Elastic;
        return sv;
    }
};

TEST_F(ScrollTest, HorizontalElasticStripPullsBackAfterOverscroll) {
    Element* page = Load("Layouts");
    ScrollView* sv = MakeStrip(page);
    // Load ran its frame before the strip existed, so the strip needs one of its own before it is
    // used.
    app.Step(1.0 / 60);
    Element* content = sv->content;
    Vector2 c = sv->element()->WorldRect().center();
    // dragging right at the start pulls the content past its edge, less than the finger moved
    EXPECT_TRUE(gui->Drag(c, c + Vector2{100, 40}, 10).ok);
    float over = content->AnchoredPosition().x;
    EXPECT_GT(over, 0);
    EXPECT_LT(over, 100);
    EXPECT_EQ(content->AnchoredPosition().y, 0) << "vertical scrolling is off";
    app.Advance(2);
    EXPECT_NEAR(content->AnchoredPosition().x, 0, 0.5f) << "springs back";
    // dragging left scrolls normally
    gui->Drag(c, c - Vector2{150, 0}, 10);
    EXPECT_NEAR(content->AnchoredPosition().x, -150, 0.01f);
    // The scrollable distance is 600 - 200 = 400, so 150 gives 0.375.
    EXPECT_NEAR(sv->horizontalNormalizedPosition(), 150.0f / 400.0f, 1e-3f);
    sv->SetHorizontalNormalizedPosition(1);
    EXPECT_NEAR(content->AnchoredPosition().x, -400, 0.01f);
}

TEST_F(ScrollTest, MultiLineFieldTakesLineFeedsSingleLineEndsOnReturn) {
    Load("Input");
    auto* field = Find("Page/Field")->GetComponent<InputField>();
    std::vector<std::string> ends;
    field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    gui->ClickElement("Page/Field");
    gui->TypeText("第一");
    // A single-line field takes Return as the end of the edit: the focus goes and no line feed is
    // added.
    gui->Events().KeyDown(SDLK_RETURN);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"第一"}));
    field->SetLineType(InputField::LineType::MultiLineNewline);
    // Return took the focus away, so the field has to be activated again before it can take keys.
    field->ActivateInputField();
    EXPECT_TRUE(field->isFocused());
    gui->Events().KeyDown(SDLK_RETURN);
    gui->TypeText("二");
    EXPECT_EQ(field->text(), "第一\n二");
    EXPECT_EQ(ends.size(), 1u);
    // selection by double click, then typing replaces it
    app.Advance(0.5);
    Vector2 at = Centre("Page/Field");
    // No time passes between these two clicks at one point, so they count as a double click.
    gui->ClickAt(at);
    gui->ClickAt(at);
    EXPECT_TRUE(field->Editing().HasSelection());
    gui->TypeText("全");
    EXPECT_EQ(field->text(), "全");
    // read-only fields keep their text
    field->readOnly = true;
    gui->TypeText("x");
    gui->Events().KeyDown(SDLK_BACKSPACE);
    // Both typing and deleting are refused.
    EXPECT_EQ(field->text(), "全");
    // a focused field that goes away ends its edit
    Find("Page/Field")->SetActive(false);
    EXPECT_EQ(ends.back(), "全");
    // The listener writes to the local vector ends, while the field lives on until TearDown.
    // Removing it keeps a later end of edit from reaching a vector that is gone.
    field->onEndEdit.RemoveAllListeners();
}

}  // namespace

namespace {

class CaretTest : public gui_test::GuiTest {};

TEST_F(CaretTest, CaretShowsAfterTheTextAndBlinks) {
    Load("Input");
    gui->ClickElement("Page/Field");
    gui->TypeText("你好");
    // The caret is checked in the rendered picture, so a frame has to be drawn after the typing.
    app.Step(1.0 / 60);
    auto* text = Find("Page/Field/Text")->GetComponent<Text>();
    const auto& layout = text->Layout();
    ASSERT_EQ(layout.chars.size(), 2u);
    const auto& last = layout.chars[1];
    const auto& line = layout.lines[0];
    // The caret stands where the last character ends, its pen position plus its advance. The
    // height is the middle of the line, with y pointing up.
    Vector2 local{last.penX + last.advance + 1, line.top - line.height / 2};
    Vector2 screen = gui->Scaler().CanvasToScreen(text->element()->LocalToWorld(local));
    // Reads the picture afresh on each call, so one lambda serves before and after the blink.
    auto pixel = [&] { return renderer->ReadPixels().ColorAt(static_cast<int>(screen.x), static_cast<int>(screen.y)); };
    EXPECT_LT(pixel().r, 0.4f) << "the caret is drawn";
    tq_test_support::TempDir shots("tq-gui-input");
    ASSERT_TRUE(renderer->SavePNG(tq_test_support::ShotsFolder(shots) + "/gui_input.png"));
    app.Advance(0.7);  // the off half of a blink
    EXPECT_GT(pixel().r, 0.9f) << "the caret blinks";
    gui->Events().KeyDown(SDLK_LEFT);  // a key shows it again at once, one character back
    app.Step(1.0 / 60);
    // The old place is bright because the caret has moved from 2 to 1, not because it is in the
    // off half; the next check finds it at the start of the last character.
    EXPECT_GT(pixel().r, 0.9f);
    Vector2 back = gui->Scaler().CanvasToScreen(text->element()->LocalToWorld({last.penX, line.top - line.height / 2}));
    EXPECT_LT(renderer->ReadPixels().ColorAt(static_cast<int>(back.x), static_cast<int>(back.y)).r, 0.4f);
}

}  // namespace

namespace {

// A component with one method that scene data can name. Calls are counted on each instance, which
// lets the test tell an original from its copy.
class ClickCounter : public Component {
public:
    static const meta::TypeInfo& StaticType() {
        // Built once, on first use. The string given to Method is the name a scene file uses to
        // find Close.
        static const auto type = meta::TypeInfo::Make<ClickCounter, Component>("ClickCounter")
            .Method("Close", &ClickCounter::Close);
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    void Close() { ++calls; }
    int calls = 0;
};

class WiredTest : public gui_test::GuiTest {};

TEST_F(WiredTest, SceneDataWiresAClickToAMethod) {
    // The type has to be known by name before Load meets it in the scene file.
    ComponentRegistry::Register<ClickCounter>();
    // Set up before Load, since the first report of the misspelt method comes while the scene
    // starts.
    LogCapture log;
    Element* page = Load("Wired");
    ASSERT_NE(page, nullptr);
    auto* counter = page->GetComponent<ClickCounter>();
    int codeListener = 0;
    Find("Page/Close")->GetComponent<Button>()->onClick.AddListener([&] { ++codeListener; });
    EXPECT_TRUE(gui->ClickElement("Page/Close").ok);
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(codeListener, 1);
    // a misspelt method is reported by name, at start and when clicked, and calls nothing
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Page/Typo: ClickCounter has no method Clsoe"));
    gui->ClickElement("Page/Typo");
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(log.Count("has no method Clsoe"), 2);
    // copies call the copy's target
    Element* copy = Instantiate(page, nullptr);
    ASSERT_NE(copy, nullptr);
    // Pressed directly, without hit testing. The original already stood at 1 when it was copied,
    // so 1 here means the copy began at zero and took one call.
    copy->Find("Close")->GetComponent<Button>()->Press();
    EXPECT_EQ(copy->GetComponent<ClickCounter>()->calls, 1);
    EXPECT_EQ(counter->calls, 1);
}

}  // namespace

namespace {

class CloseTest : public gui_test::GuiTest {};

TEST_F(CloseTest, ButtonThatDestroysItsPageOnClick) {
    Load("Input");
    Element* btn = Find("Page/Btn");
    int calls = 0;
    btn->GetComponent<Button>()->onClick.AddListener([&] {
        // Counted first, because the next statement destroys the button whose click is being
        // handled.
        ++calls;
        DestroyImmediate(btn);
    });
    InputResult r = gui->ClickElement("Page/Btn");
    // The click still counts as done, but the target is null instead of a pointer to the destroyed
    // element.
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.target, nullptr) << "gone";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Find("Page/Btn"), nullptr);
    EXPECT_FALSE(gui->ClickElement("Page/Btn").ok);
    app.Step(1.0 / 60);
    // a deferred destruction of the whole page during a drag leaves nothing dangling
    auto& ev = gui->Events();
    Vector2 p = Centre("Page/List/Content/Row0");
    ev.PointerDown(-1, p);
    ev.PointerMove(-1, p + Vector2{0, 30});
    // Destroy only marks the page; the frame after it removes it, while the pointer is still down
    // on the list.
    Destroy(Find("Page"));
    app.Step(1.0 / 60);
    ev.PointerMove(-1, p + Vector2{0, 60});
    // The drag has lost its target, so the release finds nobody to deliver to and returns null.
    EXPECT_EQ(ev.PointerUp(-1, p + Vector2{0, 60}), nullptr);
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

class LongTextTest : public gui_test::GuiTest {};

TEST_F(LongTextTest, SingleLineFieldShowsThePartAroundTheCaret) {
    Load("Input");
    auto* field = Find("Page/Field")->GetComponent<InputField>();
    auto* label = Find("Page/Field/Text")->GetComponent<Text>();
    // A limit of 0 means no limit; the scene's limit of 8 would cut the 20 characters typed below.
    field->SetCharacterLimit(0);
    gui->ClickElement("Page/Field");
    std::string typed = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";  // 20 × 30 px > the 380 px box
    gui->TypeText(typed);
    EXPECT_EQ(field->text(), typed);
    // The index of the first character shown. At 30 px each, at most 12 of the 20 fit into the
    // box.
    EXPECT_GT(field->DrawStart(), 0);
    std::string shown = label->text();
    EXPECT_LT(utf8::Length(shown), 20u);
    // These characters take three bytes each in UTF-8, so the last three bytes are the last
    // character.
    EXPECT_EQ(shown.substr(shown.size() - 3), "癸") << "the end with the caret is shown";
    float width = 0;
    for (const auto& c : label->Layout().chars) width += c.advance;
    EXPECT_LE(width, label->element()->Size().x + 0.5f);
    // going home shows the start again
    gui->Events().KeyDown(SDLK_HOME);
    EXPECT_EQ(field->DrawStart(), 0);
    EXPECT_EQ(label->text().substr(0, 3), "一");
    // a click maps through the window: typing there inserts at the right place
    gui->Events().KeyDown(SDLK_END);
    int start = field->DrawStart();
    const auto& layout = label->Layout();
    app.Advance(0.5);
    gui->ClickAt(label->element()->LocalToWorld({layout.chars[0].penX + 1, layout.lines[0].baseline + 5}));
    // The layout holds only the visible part, so its character 0 is character start of the whole
    // text. A caret of 0 would mean the offset was left out.
    EXPECT_EQ(field->Editing().Caret(), start);
}

}  // namespace

namespace {

class GroupLifetimeTest : public gui_test::GuiTest {};

TEST_F(GroupLifetimeTest, TogglesOutliveTheirGroup) {
    Load("Input");
    Element* toggles = Find("Page/Toggles");
    auto* t2 = Find("Page/Toggles/T2")->GetComponent<Toggle>();
    Find("Page/Toggles/T2")->SetActive(false);  // not registered while inactive
    // the group goes first; the toggles keep working on their own
    DestroyImmediate(toggles->GetComponent<ToggleGroup>());
    app.Step(1.0 / 60);
    // The inactive toggle lets go of the group as well, so it does not keep a pointer to a
    // destroyed component.
    EXPECT_EQ(t2->group(), nullptr);
    Find("Page/Toggles/T2")->SetActive(true);
    t2->SetIsOn(true);
    auto* t1 = Find("Page/Toggles/T1")->GetComponent<Toggle>();
    // T1 was on from the start and stays on when T2 is switched on.
    EXPECT_TRUE(t1->isOn()) << "no group any more: both may be on";
    EXPECT_TRUE(t2->isOn());
}

}  // namespace

namespace {

// The window path: SDL events polled in the Input phase reach the canvas.
TEST(WindowInput, PolledSdlEventsClickAButton) {
    std::string error;
    gfx::WindowOptions options;
    options.title = "gui test";
    // Software rendering and no vsync, so the test needs no graphics hardware and does not wait
    // for a display.
    options.software = true;
    options.vsync = false;
    auto window = gfx::Renderer::CreateWindowed(options, &error);
    if (!window) GTEST_SKIP() << "no video device: " << error;
    App app;
    SceneRoot scenes(app);
    GuiSystem gui(app, window.get());
    gui.SetPollSdlEvents(true);
    Element* page = Element::Create("Page");
    Element* btnElement = Element::Create("Btn", page);
    btnElement->SetSizeDelta({200, 100});
    btnElement->AddComponent<Image>();
    int clicks = 0;
    btnElement->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    // The first frame runs before the button's position is read for the events.
    app.Step(1.0 / 60);
    SDL_PumpEvents();
    // Opening a window queues events of its own. They are pumped in and thrown away so that the
    // next frame sees just the pushed ones.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Vector2 s = gui.Scaler().CanvasToScreen(btnElement->WorldRect().center());
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = SDL_PRESSED;
    ev.button.x = static_cast<int>(s.x);
    ev.button.y = static_cast<int>(s.y);
    // SDL copies the event into its queue, so the same variable can be changed into the release
    // right after.
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
    ev.type = SDL_MOUSEBUTTONUP;
    ev.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    // Press and release are polled in the same frame and still make one click.
    app.Step(1.0 / 60);
    EXPECT_EQ(clicks, 1);

    // A filter that takes the presses (something drawn over the UI) keeps them from the button.
    int filtered = 0;
    // Returning true takes the event away from the UI; other kinds return false and go on as
    // usual.
    gui.SetSdlEventFilter([&](const SDL_Event& e) {
        if (e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP) return false;
        ++filtered;
        return true;
    });
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    ev.type = SDL_MOUSEBUTTONUP;
    ev.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    app.Step(1.0 / 60);
    // Press and release were both taken, so the click count stays at 1.
    EXPECT_EQ(filtered, 2);
    EXPECT_EQ(clicks, 1);
    gui.SetSdlEventFilter(nullptr);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // A quit event from the queue becomes a request on the app, which the caller reads; Step
    // itself returns normally.
    app.Step(1.0 / 60);
    EXPECT_TRUE(app.QuitRequested());
}

}  // namespace
