/*
 * Runs an editable text box: pointer, key and SDL text events change a TextEdit, and the result is
 * pushed to a Text component for display. Keyboard, text and drag input counts only between
 * OnSelect and OnDeselect. After an edit the handlers call UpdateLabel, directly or through
 * Changed; it picks the part of a long line to show and raises revision_. The caret graphic
 * compares that number and the blink state with what it last built to decide on a new mesh. An
 * index into the shown text plus drawStart_ gives the index into the full display text.
 */
#include "engine/gui/InputField.h"

#include "engine/base/App.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gui/Utf8.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine::gui {

const meta::TypeInfo& InputField::StaticType() {
    // The three accessors go through the setters, so writing "text" or "characterLimit" also
    // refreshes the label and can fire onValueChanged. The plain fields are bound straight to the
    // members and run none of that.
    static const auto type = meta::TypeInfo::Make<InputField, Selectable>("InputField")
        .Accessor<InputField>("text", [](InputField& f) { return f.text(); }, [](InputField& f, std::string v) { f.SetText(v); })
        .Accessor<InputField>("characterLimit", [](InputField& f) { return f.characterLimit(); }, [](InputField& f, int v) { f.SetCharacterLimit(v); })
        .Accessor<InputField>("lineType", [](InputField& f) { return f.lineType(); }, [](InputField& f, LineType v) { f.SetLineType(v); })
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("caretColor", &InputField::caretColor)
        .Field("selectionColor", &InputField::selectionColor)
        .Field("caretBlinkRate", &InputField::caretBlinkRate)
        .Field("caretWidth", &InputField::caretWidth)
        .Field("readOnly", &InputField::readOnly)
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField);
    return type;
}

// The field and its caret each forget the other when they go, whichever goes first.
InputField::~InputField() {
    if (caret_) caret_->owner = nullptr;
}

InputCaret::~InputCaret() {
    if (owner) owner->caret_ = nullptr;
}

// Without an App the clock stands at 0, so a focused field that started its blink at 0 shows a
// steady caret.
double InputField::Now() const {
    App* app = App::Current();
    return app ? app->GetTime().unscaledTime : 0.0;
}

// The label is refreshed before the event fires, so a listener finds the text and the label in
// step. Setting an equal text fires nothing.
void InputField::SetText(const std::string& v) {
    bool changed = edit_.SetText(v);
    UpdateLabel();
    if (changed) onValueChanged.Invoke(edit_.Text());
}

void InputField::SetTextWithoutNotify(const std::string& v) {
    edit_.SetText(v);
    UpdateLabel();
}

// A lower limit can cut the text, so the text before and after is compared and listeners hear only
// of a real change.
void InputField::SetCharacterLimit(int limit) {
    std::string before = edit_.Text();
    edit_.SetCharacterLimit(limit);
    UpdateLabel();
    if (edit_.Text() != before) onValueChanged.Invoke(edit_.Text());
}

void InputField::SetLineType(LineType t) {
    lineType_ = t;
    edit_.SetMultiLine(t != LineType::SingleLine);
}

void InputField::Awake() {
    Selectable::Awake();
    edit_.SetMultiLine(multiLine());
    // With rich text on, typed markup could be taken as formatting. Off, each typed character
    // stays a character, which the index arithmetic in IndexAt and the caret mesh relies on.
    if (textComponent) textComponent->SetSupportRichText(false);
    UpdateLabel();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    // Ends the edit while the component is still enabled, so onEndEdit fires and SDL text input
    // stops for a field that is switched off in mid-edit.
    if (focused_) DeactivateInputField();
    Selectable::OnDisable();
}

// Runs on each gain of focus but does its work once. A "Caret" child that already carries an
// InputCaret is taken over instead of adding a second one. If no child can be created, caret_
// stays null and the next focus tries again.
void InputField::EnsureCaret() {
    if (caret_ || !textComponent) return;
    Element* host = textComponent->element();
    Element* child = host->FindChild("Caret");
    if (child) caret_ = child->GetComponent<InputCaret>();
    if (!caret_) {
        child = Element::Create("Caret", host);
        if (!child) return;
        // Full-stretch anchors with a zero size delta give the caret the text's rect. Together
        // with the shared pivot this lets it use the text's layout coordinates unchanged.
        child->SetAnchors({0, 0}, {1, 1});
        child->SetSizeDelta({0, 0});
        child->SetPivot(host->Pivot());
        child->SetAnchoredPosition({0, 0});
        caret_ = child->AddComponent<InputCaret>();
    }
    // Both pointers must be set as a pair, because each destructor clears the other side through
    // its own.
    caret_->owner = this;
    // The caret lies over the text and would otherwise catch the clicks meant for the field.
    caret_->SetRaycastTarget(false);
}

void InputField::UpdateLabel() {
    // Raised even when the text stays the same, since a moved caret or a new selection also needs
    // a fresh caret mesh.
    ++revision_;
    std::u32string shown = edit_.Display();
    drawStart_ = 0;
    if (textComponent && lineType_ == LineType::SingleLine && !shown.empty()) {
        // one line: show the window of characters around the caret that fits the box
        Rect r = textComponent->GetPixelAdjustedRect();
        TextSettings ts = textComponent->Settings();
        // Wrapping and best fit are turned off so that the advances measured are those of one
        // unbroken line at the set font size.
        ts.horizontalOverflow = HorizontalWrapMode::Overflow;
        ts.verticalOverflow = VerticalWrapMode::Overflow;
        ts.bestFit = false;
        std::vector<StyledChar> chars(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) chars[i].code = shown[i];
        TextLayout all = LayoutText(chars, ts, r, gfx::GlyphAtlas::Active());
        float total = 0;
        for (const auto& c : all.chars) total += c.advance;
        // Example with advances of 10 and a box 50 wide: ten characters with the caret at 10 and
        // an old start of 0 give start 5, showing 5 to 9. Moving the caret to 3 gives start 3,
        // showing 3 to 7. Deleting down to seven characters from start 5 with the caret at 7 pulls
        // the start back to 2, so no room is wasted on the right.
        if (total > r.width && r.width > 0) {
            int n = static_cast<int>(shown.size());
            int caret = std::clamp(edit_.DisplayCaret(), 0, n);
            // Starting from the previous window keeps the text still while the caret moves inside
            // it; the text scrolls only when the caret would leave the box.
            int start = std::clamp(lastDrawStart_, 0, n);
            if (caret < start) start = caret;
            auto width = [&](int from, int to) {
                float w = 0;
                for (int i = from; i < to; ++i) w += all.chars[static_cast<size_t>(i)].advance;
                return w;
            };
            while (start < caret && width(start, caret) > r.width) ++start;
            // use the room left after the caret, then fill up from the left
            int end = caret;
            while (end < n && width(start, end + 1) <= r.width) ++end;
            while (start > 0 && width(start - 1, end) <= r.width) --start;
            drawStart_ = start;
            shown = shown.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        }
    }
    // Kept apart from drawStart_, which is reset to 0 at the top of each call before the old value
    // is needed.
    lastDrawStart_ = drawStart_;
    if (textComponent) textComponent->SetText(utf8::Encode(shown));
    // Composition text counts as content here, so the placeholder goes away before anything is
    // committed.
    if (placeholder) placeholder->SetEnabled(edit_.Codes().empty() && edit_.Composition().empty());
    if (caret_) caret_->SetVerticesDirty();
}

void InputField::Changed() {
    blinkStart_ = Now();
    UpdateLabel();
    onValueChanged.Invoke(edit_.Text());
}

// One blink period is 1 / caretBlinkRate with the caret on in its first half: at 0.85 that is
// about 1.18 s, on for 0.59 s. Restarting blinkStart_ therefore shows the caret at once. A rate of
// 0 or less means a steady caret.
bool InputField::CaretVisible() const {
    if (!focused_) return false;
    if (caretBlinkRate <= 0) return true;
    double period = 1.0 / caretBlinkRate;
    double t = std::fmod(Now() - blinkStart_, period);
    return t < period / 2;
}

void InputField::ActivateInputField() {
    if (auto* es = EventSystem::Current()) es->SetSelected(element());
    else OnSelect();
}

// Goes through the event system when this element is the selected one, so that the selection there
// is cleared too; otherwise the edit is ended directly.
void InputField::DeactivateInputField() {
    auto* es = EventSystem::Current();
    if (es && es->Selected() == element()) es->SetSelected(nullptr);
    else OnDeselect();
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    // A repeated select must not move the caret to the end or restart text input.
    if (focused_) return;
    focused_ = true;
    EnsureCaret();
    edit_.SetCaret(static_cast<int>(edit_.Codes().size()));
    blinkStart_ = Now();
    // The SDL calls are made only with video running, so the field also works without a window.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SetImeRect();
        SDL_StartTextInput();
    }
    UpdateLabel();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    // onEndEdit fires once per edit: a second call finds focused_ already false and stops here.
    // Since the flag drops before the event, a listener also sees the field as unfocused.
    if (!focused_) return;
    focused_ = false;
    // Uncommitted IME text is dropped, not added to the text that onEndEdit reports.
    edit_.ClearComposition();
    edit_.SetCaret(edit_.Caret());
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    UpdateLabel();
    onEndEdit.Invoke(edit_.Text());
}

void InputField::SetImeRect() {
    auto* gui = GuiSystem::Current();
    if (!gui || !textComponent) return;
    Rect world = textComponent->element()->WorldRect();
    Rect screen = gui->Scaler().CanvasToScreen(world);
    SDL_Rect r{static_cast<int>(screen.x), static_cast<int>(screen.y), static_cast<int>(screen.width), static_cast<int>(screen.height)};
    SDL_SetTextInputRect(&r);
}

// Picks the line by height, then the first character whose middle lies right of the point. A point
// above or below the text falls on the first or last line. The result counts from the start of the
// full display text.
int InputField::IndexAt(Vector2 p) {
    if (!textComponent) return 0;
    const TextLayout& layout = textComponent->Layout();
    if (layout.lines.empty()) return 0;
    Vector2 local = textComponent->element()->WorldToLocal(p);
    size_t li = 0;
    while (li + 1 < layout.lines.size() && local.y < layout.lines[li].top - layout.lines[li].height) ++li;
    const auto& line = layout.lines[li];
    int end = line.end;
    // A point past the end of a line must land before its newline; the index after it belongs to
    // the next line.
    if (end > line.first && layout.chars[static_cast<size_t>(end - 1)].code == U'\n') --end;
    for (int i = line.first; i < end; ++i) {
        const auto& c = layout.chars[static_cast<size_t>(i)];
        // With penX 20 and advance 10, x = 24 gives this character's index and x = 25 moves on to
        // the next.
        if (local.x < c.penX + c.advance / 2) return i + drawStart_;
    }
    return end + drawStart_;
}

void InputField::OnPointerDown(PointerEventData& d) {
    Selectable::OnPointerDown(d);
    if (d.button != PointerButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    // Focus comes first, because OnSelect puts the caret at the end and would overwrite the
    // clicked position.
    if (auto* es = EventSystem::Current()) es->SetSelected(element());
    else OnSelect();
    edit_.ClearComposition();
    if (d.clickCount >= 2) {
        edit_.SelectAll();
    } else {
        // The layout may still hold the composition just cleared, so the index is capped at the
        // length of the committed text.
        int at = std::min(IndexAt(d.position), static_cast<int>(edit_.Codes().size()));
        edit_.SetCaret(at);
        dragAnchor_ = at;
    }
    blinkStart_ = Now();
    UpdateLabel();
}

void InputField::OnDrag(PointerEventData& d) {
    if (!focused_ || d.button != PointerButton::Left) return;
    int at = std::min(IndexAt(d.position), static_cast<int>(edit_.Codes().size()));
    // dragAnchor_ stays where the button went down, so the selection can grow to either side of
    // it.
    edit_.Select(dragAnchor_, at);
    UpdateLabel();
}

void InputField::OnTextInput(std::string_view utf8) {
    if (!focused_ || readOnly || !IsInteractable()) return;
    // The committed text replaces the composition; leaving both would show it twice. The label
    // needs a refresh even when nothing is inserted.
    edit_.ClearComposition();
    if (edit_.Insert(utf8)) Changed();
    else UpdateLabel();
}

// Composition changes only what is displayed, so onValueChanged stays silent until OnTextInput
// commits. An empty string ends the composition.
void InputField::OnTextEditing(std::string_view utf8, int cursor) {
    if (!focused_ || readOnly) return;
    if (utf8.empty()) edit_.ClearComposition();
    else edit_.SetComposition(utf8, cursor);
    UpdateLabel();
}

void InputField::OnKeyDown(int32_t key, uint16_t mods) {
    if (!focused_) return;
    // while the IME composes, keys belong to it
    if (!edit_.Composition().empty()) return;
    bool shift = (mods & KMOD_SHIFT) != 0;
    // KMOD_GUI is the Command key on macOS, so the shortcuts work with either key.
    bool ctrl = (mods & (KMOD_CTRL | KMOD_GUI)) != 0;
    bool changed = false;
    switch (key) {
        case SDLK_BACKSPACE: if (!readOnly) changed = edit_.Backspace(); break;
        case SDLK_DELETE: if (!readOnly) changed = edit_.Delete(); break;
        case SDLK_LEFT: edit_.MoveLeft(shift); break;
        case SDLK_RIGHT: edit_.MoveRight(shift); break;
        case SDLK_HOME: edit_.MoveHome(shift); break;
        case SDLK_END: edit_.MoveEnd(shift); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // In the other line types, and in a read-only field, Return ends the edit. OnDeselect
            // has then refreshed the label, hence the early return.
            if (lineType_ == LineType::MultiLineNewline && !readOnly) {
                changed = edit_.Insert("\n");
            } else {
                DeactivateInputField();
                return;
            }
            break;
        case SDLK_ESCAPE:
            DeactivateInputField();
            return;
        case SDLK_a:
            if (ctrl) edit_.SelectAll();
            break;
        case SDLK_c:
        case SDLK_x:
            if (ctrl && edit_.HasSelection() && SDL_WasInit(SDL_INIT_VIDEO)) {
                SDL_SetClipboardText(edit_.SelectedText().c_str());
                // With a selection present, Backspace removes it. A read-only field still copies
                // on cut but keeps its text.
                if (key == SDLK_x && !readOnly) changed = edit_.Backspace();
            }
            break;
        case SDLK_v:
            if (ctrl && !readOnly && SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
                char* clip = SDL_GetClipboardText();
                if (clip) {
                    changed = edit_.Insert(clip);
                    // SDL hands over ownership of the clipboard string, so it must be released
                    // with SDL_free.
                    SDL_free(clip);
                }
            }
            break;
        // Keys not handled here leave the blink phase and the label alone.
        default: return;
    }
    blinkStart_ = Now();
    if (changed) Changed();
    else UpdateLabel();
}

// ---------------------------------------------------------------- caret

const meta::TypeInfo& InputCaret::StaticType() {
    static const auto type = meta::TypeInfo::Make<InputCaret, Graphic>("InputCaret");
    return type;
}

bool InputCaret::NeedsRebuild() const {
    if (!owner) return false;
    return owner->CaretVisible() != builtVisible_ || owner->revision_ != builtRevision_;
}

void InputCaret::OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>&) {
    if (!owner || !owner->textComponent) return;
    // Recorded before the unfocused return, so that losing focus leads to one rebuild that empties
    // the mesh and not to a request on each check.
    builtVisible_ = owner->CaretVisible();
    builtRevision_ = owner->revision_;
    if (!owner->focused_) return;
    Text* text = owner->textComponent;
    const TextLayout& layout = text->Layout();
    // the caret's host has the text's rect and pivot, so the text's local space is ours too
    auto quad = [&](float x0, float y0, float x1, float y1, Color c) {
        UIVertex q[4];
        q[0] = {{x0, y0, 0}, c, {0, 0}};
        q[1] = {{x0, y1, 0}, c, {0, 0}};
        q[2] = {{x1, y1, 0}, c, {0, 0}};
        q[3] = {{x1, y0, 0}, c, {0, 0}};
        vh.AddUIVertexQuad(q);
    };
    const TextEdit& edit = owner->edit_;
    if (edit.HasSelection() && edit.Composition().empty()) {
        // Selection indices are moved into the visible window: 3 to 9 with drawStart_ 5 becomes 0
        // to 4, and the part scrolled off on the left is dropped.
        int from = std::max(0, edit.SelectionStart() - owner->drawStart_);
        int to = edit.SelectionEnd() - owner->drawStart_;
        for (int i = from; i < to && i < static_cast<int>(layout.chars.size()); ++i) {
            const auto& c = layout.chars[static_cast<size_t>(i)];
            if (!c.visible || c.line >= static_cast<int>(layout.lines.size())) continue;
            const auto& line = layout.lines[static_cast<size_t>(c.line)];
            // The minimum width of 4 keeps characters with little or no advance visible in the
            // selection.
            quad(c.penX, line.top - line.height, c.penX + std::max(c.advance, 4.0f), line.top, owner->selectionColor);
        }
        return;
    }
    if (!builtVisible_) return;
    // UpdateLabel leaves drawStart_ at or below the display caret, which keeps k from going
    // negative.
    int k = edit.DisplayCaret() - owner->drawStart_;
    float x = 0, top = 0, height = 0;
    Rect r = text->GetPixelAdjustedRect();
    // With no line to take measurements from, the font size stands in for the height and the
    // alignment gives the x position.
    if (layout.lines.empty()) {
        height = static_cast<float>(text->fontSize());
        x = r.xMin() + r.width * AlignmentOnAxis(text->alignment(), 0);
        top = r.yMax();
    } else if (k < static_cast<int>(layout.chars.size()) && layout.chars[static_cast<size_t>(k)].visible) {
        const auto& c = layout.chars[static_cast<size_t>(k)];
        const auto& line = layout.lines[static_cast<size_t>(std::min<int>(c.line, static_cast<int>(layout.lines.size()) - 1))];
        x = c.penX;
        top = line.top;
        height = line.height;
    } else if (k > 0 && k - 1 < static_cast<int>(layout.chars.size())) {
        const auto& c = layout.chars[static_cast<size_t>(k - 1)];
        int li = std::min<int>(c.line, static_cast<int>(layout.lines.size()) - 1);
        const auto& line = layout.lines[static_cast<size_t>(li)];
        // After a trailing newline there is no character to stand at yet, so the caret goes one
        // line height down, to where the next line will start.
        if (c.code == U'\n') {
            x = r.xMin() + r.width * AlignmentOnAxis(text->alignment(), 0);
            top = line.top - line.height;
        } else {
            x = c.penX + c.advance;
            top = line.top;
        }
        height = line.height;
    } else {
        const auto& line = layout.lines.front();
        x = r.xMin() + (r.width - line.width) * AlignmentOnAxis(text->alignment(), 0);
        top = line.top;
        height = line.height;
    }
    quad(x, top - height, x + owner->caretWidth, top, owner->caretColor);
}

}  // namespace engine::gui
