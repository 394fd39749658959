/*
 * Keeps one string of code points with two positions in it, the caret and the anchor, and the
 * selection is whatever lies between them. Text from outside is decoded from UTF-8 and passes
 * through Filter before it is stored, and it is encoded again on the way out. Each edit leaves
 * both positions within the text and, while a limit is set, the text within that limit. The
 * composition is held apart and joined to the text only in the copy that Display returns.
 */
#include "engine/gui/TextEdit.h"

#include "engine/gui/Utf8.h"

#include <algorithm>

namespace engine::gui {

void TextEdit::SetCharacterLimit(int limit) {
    limit_ = std::max(0, limit);
    // Shortening can leave the caret or anchor past the end, so both are clamped. With 8
    // characters, anchor 2 and caret 8, a limit of 5 gives anchor 2 and caret 5.
    if (limit_ > 0 && static_cast<int>(text_.size()) > limit_) {
        text_.resize(static_cast<size_t>(limit_));
        caret_ = Clamp(caret_);
        anchor_ = Clamp(anchor_);
    }
}

std::u32string TextEdit::Filter(std::u32string in) const {
    std::u32string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c == U'\r') {
            // "\r\n" and a lone "\r" both end a line
            if (i + 1 < in.size() && in[i + 1] == U'\n') continue;
            c = U'\n';
        }
        // Tested after the carriage return was turned into a line feed, so on a single line
        // "a\r\nb" becomes "ab".
        if (c == U'\n' && !multiLine_) continue;
        if (c < 0x20 && c != U'\n' && c != U'\t') continue;
        if (c == 0x7F) continue;
        out.push_back(c);
    }
    return out;
}

// The text's size is itself a valid position: the caret after the last character.
int TextEdit::Clamp(int pos) const { return std::clamp(pos, 0, static_cast<int>(text_.size())); }

bool TextEdit::SetText(std::string_view utf8) {
    std::u32string next = Filter(utf8::Decode(utf8));
    if (limit_ > 0 && static_cast<int>(next.size()) > limit_) next.resize(static_cast<size_t>(limit_));
    bool changed = next != text_;
    text_ = std::move(next);
    caret_ = anchor_ = static_cast<int>(text_.size());
    return changed;
}

std::string TextEdit::Text() const { return utf8::Encode(text_); }

std::string TextEdit::SelectedText() const {
    return utf8::Encode(std::u32string_view(text_).substr(static_cast<size_t>(SelectionStart()),
                                                          static_cast<size_t>(SelectionEnd() - SelectionStart())));
}

void TextEdit::SetCaret(int pos, bool extend) {
    caret_ = Clamp(pos);
    if (!extend) anchor_ = caret_;
}

void TextEdit::Select(int anchor, int caret) {
    anchor_ = Clamp(anchor);
    caret_ = Clamp(caret);
}

void TextEdit::SelectAll() { Select(0, static_cast<int>(text_.size())); }

void TextEdit::DeleteSelection() {
    // Both ends are read before the erase, as they derive from the caret and anchor. An empty
    // selection erases nothing.
    int s = SelectionStart(), e = SelectionEnd();
    text_.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
    caret_ = anchor_ = s;
}

bool TextEdit::Insert(std::string_view utf8) {
    std::u32string add = Filter(utf8::Decode(utf8));
    bool hadSelection = HasSelection();
    // Checked before the selection is deleted, so input made only of filtered characters leaves
    // the selection alone.
    if (add.empty()) {
        return false;
    }
    // Kept for the comparison at the end: replacing "a" with "a" reports no change.
    std::u32string before = text_;
    if (hadSelection) DeleteSelection();
    if (limit_ > 0) {
        // Room is measured after the deletion. In "hello" with "ll" selected and a limit of 5,
        // inserting "abc" finds room for 2 and gives "heabo", caret 4.
        int room = limit_ - static_cast<int>(text_.size());
        if (room <= 0) {
            text_ = before;  // nothing fits: the selection stays as it was
            return false;
        }
        if (static_cast<int>(add.size()) > room) add.resize(static_cast<size_t>(room));
    }
    text_.insert(static_cast<size_t>(caret_), add);
    caret_ += static_cast<int>(add.size());
    anchor_ = caret_;
    return text_ != before;
}

bool TextEdit::Backspace() {
    if (HasSelection()) {
        DeleteSelection();
        return true;
    }
    if (caret_ == 0) return false;
    text_.erase(static_cast<size_t>(caret_ - 1), 1);
    anchor_ = --caret_;
    return true;
}

bool TextEdit::Delete() {
    if (HasSelection()) {
        DeleteSelection();
        return true;
    }
    if (caret_ >= static_cast<int>(text_.size())) return false;
    text_.erase(static_cast<size_t>(caret_), 1);
    return true;
}

void TextEdit::MoveLeft(bool extend) {
    // Without extend, a selection collapses to its near edge instead of moving one further.
    if (HasSelection() && !extend) SetCaret(SelectionStart());
    else SetCaret(caret_ - 1, extend);
}

void TextEdit::MoveRight(bool extend) {
    if (HasSelection() && !extend) SetCaret(SelectionEnd());
    else SetCaret(caret_ + 1, extend);
}

void TextEdit::MoveHome(bool extend) {
    int p = caret_;
    while (p > 0 && text_[static_cast<size_t>(p - 1)] != U'\n') --p;
    SetCaret(p, extend);
}

void TextEdit::MoveEnd(bool extend) {
    int p = caret_;
    int n = static_cast<int>(text_.size());
    while (p < n && text_[static_cast<size_t>(p)] != U'\n') ++p;
    SetCaret(p, extend);
}

void TextEdit::SetComposition(std::string_view utf8, int cursor) {
    composition_ = Filter(utf8::Decode(utf8));
    // The cursor is clamped to the filtered length, which may be shorter than the input.
    compositionCursor_ = std::clamp(cursor, 0, static_cast<int>(composition_.size()));
}

void TextEdit::ClearComposition() {
    composition_.clear();
    compositionCursor_ = 0;
}

std::u32string TextEdit::Display() const {
    if (composition_.empty()) return text_;
    std::u32string shown = text_;
    shown.insert(static_cast<size_t>(caret_), composition_);
    return shown;
}

// With the caret at 2 and the composition cursor at 1, the shown caret is 3.
int TextEdit::DisplayCaret() const { return caret_ + (composition_.empty() ? 0 : compositionCursor_); }

}  // namespace engine::gui
