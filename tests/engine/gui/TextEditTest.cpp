/*
 * Exercises the editing model behind a text field: text, caret, selection, character limit and
 * input method composition. Positions are counted in code points, and edits act at the caret or
 * replace the selection. Insert, Backspace and Delete return whether they changed anything, which
 * the edge cases rely on.
 */
#include "engine/gui/TextEdit.h"

#include <gtest/gtest.h>

using engine::gui::TextEdit;

TEST(TextEdit, TypesChineseAtTheCaretAndReplacesTheSelection) {
    TextEdit e;
    EXPECT_TRUE(e.Insert("你好"));
    // Two characters, although they take six bytes in UTF-8.
    EXPECT_EQ(e.Caret(), 2);
    e.SetCaret(1);
    EXPECT_TRUE(e.Insert("们"));
    EXPECT_EQ(e.Text(), "你们好");
    e.Select(0, 2);
    EXPECT_EQ(e.SelectedText(), "你们");
    EXPECT_TRUE(e.Insert("大家"));
    EXPECT_EQ(e.Text(), "大家好");
    EXPECT_EQ(e.Caret(), 2);
    EXPECT_FALSE(e.HasSelection());
}

TEST(TextEdit, CharacterLimitCountsCodePoints) {
    TextEdit e;
    e.SetCharacterLimit(3);
    EXPECT_TRUE(e.Insert("红包雨来了"));
    EXPECT_EQ(e.Text(), "红包雨");
    EXPECT_FALSE(e.Insert("x"));
    EXPECT_EQ(e.Text(), "红包雨");
    // replacing a selection frees room
    e.Select(1, 3);
    EXPECT_TRUE(e.Insert("ab"));
    EXPECT_EQ(e.Text(), "红ab");
    // a full field with a selection that the new text cannot replace keeps the selection
    e.SetText("abc");
    e.Select(0, 1);
    EXPECT_TRUE(e.Insert("xyz"));  // one char removed, one fits
    EXPECT_EQ(e.Text(), "xbc");
    // lowering the limit cuts the text
    e.SetCharacterLimit(2);
    EXPECT_EQ(e.Text(), "xb");
    EXPECT_LE(e.Caret(), 2);
}

TEST(TextEdit, SingleLineDropsLineFeedsMultiLineKeepsThem) {
    TextEdit single;
    single.Insert("a\nb\r\nc");
    EXPECT_EQ(single.Text(), "abc");
    TextEdit multi;
    multi.SetMultiLine(true);
    multi.Insert("a\r\nb\rc");
    EXPECT_EQ(multi.Text(), "a\nb\nc");
    // The text is "a\nb\nc", so b is at index 2, right after the first line feed. Home stops there
    // and not at 0.
    multi.SetCaret(3);  // after "b"
    multi.MoveHome(false);
    EXPECT_EQ(multi.Caret(), 2);
    multi.MoveEnd(true);
    EXPECT_EQ(multi.SelectedText(), "b");
}

TEST(TextEdit, BackspaceDeleteAndMovesAtTheEdges) {
    TextEdit e;
    EXPECT_FALSE(e.Backspace());
    EXPECT_FALSE(e.Delete());
    e.SetText("猜歌");
    // SetText leaves the caret at the end, so there is nothing to delete ahead of it.
    EXPECT_FALSE(e.Delete());
    EXPECT_TRUE(e.Backspace());
    EXPECT_EQ(e.Text(), "猜");
    e.SetCaret(0);
    EXPECT_FALSE(e.Backspace());
    EXPECT_TRUE(e.Delete());
    EXPECT_EQ(e.Text(), "");
    e.SetText("abcd");
    e.Select(1, 3);
    // With a selection, moving left only collapses it to its start at 1; it does not step on from
    // there.
    e.MoveLeft(false);
    EXPECT_EQ(e.Caret(), 1);
    EXPECT_FALSE(e.HasSelection());
    e.MoveRight(true);
    e.MoveRight(true);
    EXPECT_EQ(e.SelectedText(), "bc");
    e.SetCaret(99);
    EXPECT_EQ(e.Caret(), 4);
}

TEST(TextEdit, CompositionIsShownAtTheCaretButNotPartOfTheText) {
    TextEdit e;
    e.SetText("我爱");
    e.SetCaret(1);
    e.SetComposition("ni", 2);
    EXPECT_EQ(e.Text(), "我爱");
    EXPECT_EQ(e.Display(), U"我ni爱");
    // Caret 1 in the text plus 2 within the composition.
    EXPECT_EQ(e.DisplayCaret(), 3);
    e.ClearComposition();
    EXPECT_TRUE(e.Insert("你"));
    EXPECT_EQ(e.Text(), "我你爱");
    EXPECT_EQ(e.Display(), U"我你爱");
}
