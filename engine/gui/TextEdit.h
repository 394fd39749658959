#pragma once
// The editing model behind an input field: a text of code points, a caret, a selection, the IME
// composition that is being typed (not yet part of the text) and a character limit. It knows
// nothing of drawing or events, so every editing rule is tested on its own.
#include <string>
#include <string_view>

namespace engine::gui {

class TextEdit {
public:
    // 0 = no limit. Counted in code points.
    void SetCharacterLimit(int limit);
    int CharacterLimit() const { return limit_; }
    void SetMultiLine(bool multi) { multiLine_ = multi; }
    bool MultiLine() const { return multiLine_; }

    // Replaces the whole text (cut to the limit, line feeds dropped on a single line); the caret
    // goes to the end. Returns true when the text changed.
    bool SetText(std::string_view utf8);
    std::string Text() const;
    const std::u32string& Codes() const { return text_; }

    // Caret and selection in code points. The selection runs between the anchor and the caret.
    int Caret() const { return caret_; }
    int Anchor() const { return anchor_; }
    bool HasSelection() const { return caret_ != anchor_; }
    int SelectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    int SelectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::string SelectedText() const;
    void SetCaret(int pos, bool extendSelection = false);
    void Select(int anchor, int caret);
    void SelectAll();

    // Typing: replaces the selection with the text; what does not fit the limit is dropped.
    // Returns true when the text changed.
    bool Insert(std::string_view utf8);
    bool Backspace();
    bool Delete();
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void MoveHome(bool extend);  // start of the line
    void MoveEnd(bool extend);   // end of the line

    // IME composition (shown at the caret, not part of the text until committed).
    void SetComposition(std::string_view utf8, int cursor);
    const std::u32string& Composition() const { return composition_; }
    int CompositionCursor() const { return compositionCursor_; }
    void ClearComposition();

    // What the field shows: the text with the composition at the caret, and the caret's place in it.
    std::u32string Display() const;
    int DisplayCaret() const;

private:
    std::u32string Filter(std::u32string in) const;
    int Clamp(int pos) const;
    void DeleteSelection();

    std::u32string text_;
    std::u32string composition_;
    int compositionCursor_ = 0;
    int caret_ = 0;
    int anchor_ = 0;
    int limit_ = 0;
    bool multiLine_ = false;
};

}  // namespace engine::gui
