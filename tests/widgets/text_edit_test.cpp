// The text edit: document and view (ranges, words, columns, the wrap table), keys and
// characters, undo and redo, the clipboard, notifications, clicks and the wheel, and the
// composition of the input method.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/window/headless.h"
#include "widgets/text_edit_fixture.h"
#include "widgets/text_surface.h"

namespace widgettest {
namespace {

constexpr uint32_t kMulti = EDIT_MULTILINE;

TEST_F(TextEditTest, DocumentEditsRangesAndCopies) {
  FrameLayer* edit = Edit(kMulti, u"abcdef");
  // The document object outlives TextEdit3D_setText, so this pointer stays in use after the texts
  // are replaced below.
  EditDoc* doc = TextEdit3D_view(edit)->doc;
  EditDoc_splitLine(doc, {0, 3});
  // Whatever break went in, the text reads back with CR LF between lines.
  EXPECT_EQ(Text(edit), u"abc\r\ndef");
  EXPECT_EQ(EditDoc_lineLength(doc, 1), 3);
  TextEdit3D_setText(edit, u"abc\ndef\nghi");
  EXPECT_TRUE(EditDoc_deleteRange(doc, {0, 2}, {2, 1}));
  EXPECT_EQ(Text(edit), u"abhi");
  // An empty range deletes nothing and returns false.
  EXPECT_FALSE(EditDoc_deleteRange(doc, {0, 1}, {0, 1}));
  TextEdit3D_setText(edit, u"a\r\rb");  // CR alone breaks too
  EXPECT_EQ(Text(edit), u"a\r\n\r\nb");
  // Each break counts as two units: 1 + 2 + 2 + 1.
  EXPECT_EQ(TextEdit3D_getTextLength(edit), 6);
  char16_t small[4];
  // The size includes the terminator, so a buffer of 4 takes three units of text.
  TextEdit3D_copyText(edit, small, 4);
  EXPECT_EQ(std::u16string(small), u"a\r\n");
}

TEST_F(TextEditTest, WordsFollowTheCharacterClasses) {
  FrameLayer* edit = Edit(kMulti, u"abc def,x\nひらがなカタカナ漢字ＡＢ1");
  EditDoc* doc = TextEdit3D_view(edit)->doc;
  struct Case {
    bool next;
    EditPos from;
    EditPos to;
  } cases[] = {
      {true, {0, 0}, {0, 3}},  {true, {0, 3}, {0, 4}},  {false, {0, 7}, {0, 4}}, {true, {0, 7}, {0, 7}},  // the comma
      {true, {0, 9}, {1, 0}},  {true, {1, 0}, {1, 4}},  {true, {1, 4}, {1, 8}},  {true, {1, 8}, {1, 10}},
      {true, {1, 10}, {1, 12}}, {false, {1, 13}, {1, 12}}, {false, {1, 0}, {0, 9}},
  };
  for (const Case& c : cases) {
    EditPos p = c.from;
    // Both functions move the position in place. At a line end, next goes to the start of the
    // following line; at a line start, previous goes to the end of the line before.
    c.next ? EditDoc_nextWord(doc, &p) : EditDoc_prevWord(doc, &p);
    EXPECT_EQ(EditPos_compare(p, c.to), 0) << (c.next ? "next" : "prev") << " from " << c.from.line << ":" << c.from.column
                                           << " gave " << p.line << ":" << p.column;
  }
  EditPos a, b;
  EXPECT_TRUE(EditDoc_wordAt(doc, {1, 9}, &a, &b));
  EXPECT_EQ(a.column, 8);
  EXPECT_EQ(b.column, 10);
  EXPECT_FALSE(EditDoc_wordAt(doc, {0, 9}, &a, &b)) << "at the line end";
}

TEST_F(TextEditTest, ColumnsRoundPastTheMiddleOfACharacter) {
  // The middle itself still belongs to the left side: for "a" over 0-4, x 2 gives column 0 and x 3
  // gives column 1. The tab covers 0-16 and turns at 9; the "b" after it covers 16-20 and turns at
  // 19. Positions outside the text are clamped to its ends.
  struct Case {
    const char16_t* text;
    int x, column;
  } cases[] = {{u"ab", -3, 0}, {u"ab", 0, 0}, {u"ab", 2, 0}, {u"ab", 3, 1}, {u"ab", 4, 1}, {u"ab", 6, 1},
               {u"ab", 7, 2},  {u"ab", 99, 2}, {u"\tb", 8, 0},  {u"\tb", 9, 1}, {u"\tb", 18, 1}, {u"\tb", 19, 2}};
  for (const Case& c : cases) {
    std::u16string t = c.text;
    EXPECT_EQ(Text_columnAtX(&measure_, t.data(), static_cast<int>(t.size()), c.x), c.column) << c.x;
  }
  EXPECT_EQ(Text_advanceAt(&measure_, u'\t', 10), 6) << "a tab at 10 goes to 16";
  // "a" ends at 4, the tab runs on to 16 and "b" ends at 20.
  EXPECT_EQ(Text_extent(&measure_, u"a\tb", 3), 20);
  EXPECT_EQ(Text_fit(&measure_, u"abc", 3, 1), 1) << "a character wider than the width still fits alone";
  // The plain sum would overflow a 32-bit integer; it stops at the largest value here and at the
  // smallest below.
  EXPECT_EQ(Int_saturatingAdd(0x7FFFFFF0, 0x100), 0x7FFFFFFF);
  EXPECT_EQ(Int_saturatingAdd(INT32_MIN + 1, -5), INT32_MIN);
}

TEST_F(TextEditTest, TheWrapTableKeepsInStepWithEveryChange) {
  // 64 pixels of client: 16 characters a view line.
  FrameLayer* edit = Edit(kMulti | EDIT_WRAP, u"short\n0123456789012345678901234567890123\n\nend");
  EditView* v = TextEdit3D_view(edit);
  // Compares the table kept up by the edits with one built from scratch. The rebuild replaces the
  // kept table, so every step starts from a correct one and a mismatch points at the latest
  // change.
  auto check = [&](const char* step) {
    std::vector<WrapSegment> kept = v->wrap;
    EditView_rebuildWrap(v);
    ASSERT_EQ(kept.size(), v->wrap.size()) << step;
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].line, v->wrap[i].line) << step << " " << i;
      EXPECT_EQ(kept[i].start, v->wrap[i].start) << step << " " << i;
      EXPECT_EQ(kept[i].length, v->wrap[i].length) << step << " " << i;
    }
  };
  check("start");
  // One line for "short", three for the 34 digits (16 + 16 + 2), one for the empty line and one
  // for "end".
  EXPECT_EQ(EditView_lineCount(v), 6);
  // The fixed seed makes every run take the same steps, so a failing step number can be
  // reproduced.
  std::mt19937 random(7);
  for (int step = 0; step < 60; ++step) {
    EditPos end = EditView_endPos(v);
    EditPos at{static_cast<int32_t>(random() % (end.line + 1)), 0};
    // The added 1 lets the position fall on the line end as well, here and for the last line
    // above.
    at.column = static_cast<int32_t>(random() % (EditView_lineLength(v, at.line) + 1));
    EditPos other = EditView_verticalMove(v, at, static_cast<int32_t>(random() % 3), static_cast<int>(random() % 60));
    // About half the steps use an empty selection, which makes the replacement a pure insertion.
    TextEdit3D_select(edit, at, random() % 2 ? at : other, false);
    static const char16_t* kTexts[] = {u"x", u"\r\n", u"0123456789abcdefghij", u"", u"a\nb\nc"};
    const char16_t* text = kTexts[random() % 5];
    TextEdit3D_replaceSelection(edit, text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
    check(("step " + std::to_string(step)).c_str());
    // Only some steps are undone, so the text keeps drifting while undo is still tested against
    // the wrap table.
    if (random() % 4 == 0) Type(u"\x1a");  // an undo
    check(("undo " + std::to_string(step)).c_str());
  }
  // In wrap mode End goes to the end of the document line, past its view lines.
  TextEdit3D_setText(edit, u"0123456789012345678901234567890123");
  Press(VK_END);
  EXPECT_EQ(Sel(edit), "2:2-2:2");
}

struct KeyCase {
  const char* name;
  uint32_t options;
  const char16_t* text;
  // Run with the edit focused and its caret at the start, so keys and characters sent here reach
  // that edit.
  std::function<void()> act;
  const char16_t* result;
  const char* selection;  // "" when not checked
};

TEST_F(TextEditTest, KeysAndCharactersEditAsTheWin32EditDoes) {
  // Control characters arrive as WM_CHAR with the letter's place in the alphabet: Z gives 26, Y
  // gives 25.
  auto ctrl = [](char16_t c) { Send(WM_CHAR, c - u'A' + 1); };
  const KeyCase cases[] = {
      {"typing then two undos and two redos", 0, u"",
       [&] {
         Type(u"ab");
         ctrl(u'Z');
         // The table is built before any edit exists, so the action finds its edit through the
         // pad. Each typed character is an undo step of its own, which is why one undo leaves "a".
         EXPECT_EQ(Text(pad_ ? FrameLayer_GetItem(pad_, 0) : nullptr), u"a");
         ctrl(u'Z');
         ctrl(u'Y');
         ctrl(u'Y');
       },
       u"ab", "0:2-0:2"},
      {"typing after an undo empties the redo stack", 0, u"",
       [&] {
         Type(u"ab");
         ctrl(u'Z');
         Type(u"c");
         ctrl(u'Y');
       },
       u"ac", ""},
      {"Enter indents as far as the caret's column", kMulti, u"    abc",
       [&] {
         // The caret ends at column 6, past the four leading spaces, so the new line gets all four
         // before the "c" that moves down.
         Press(VK_HOME);
         for (int i = 0; i < 6; ++i) Press(VK_RIGHT);
         Type(u"\r");
       },
       u"    ab\r\n    c", "1:4-1:4"},
      {"Enter at column 2 takes two spaces", kMulti, u"    abc",
       [&] {
         // Only two of the four spaces lie before the caret. The new line gets two more in front
         // of the two it keeps, and the caret stands after the added ones.
         Press(VK_HOME);
         Press(VK_RIGHT);
         Press(VK_RIGHT);
         Type(u"\r");
       },
       u"  \r\n    abc", "1:2-1:2"},
      {"Enter types nothing in a single-line edit", 0, u"ab", [&] { Type(u"\r"); }, u"ab", ""},
      {"Home with a selection and without Shift stays at the anchor", 0, u"abcd",
       [&] {
         // The anchor stays at 4 while Shift+Left takes the caret to 2; Home then goes to 4, not
         // to 0.
         Press(VK_END);
         Press(VK_LEFT, true);
         Press(VK_LEFT, true);
         Press(VK_HOME);
       },
       u"abcd", "0:4-0:4"},
      {"Left collapses a selection to its start", 0, u"abcd",
       [&] {
         // The selection is 3-4 with the caret at 3. Left only collapses it and does not step on
         // to 2.
         Press(VK_END);
         Press(VK_LEFT, true);
         Press(VK_LEFT);
       },
       u"abcd", "0:3-0:3"},
      {"Ctrl+Right and Ctrl+Shift+Left move by words", 0, u"abc def",
       [&] {
         // The two word steps stop at 3, before the space, and at 4, before "def".
         Press(VK_HOME);
         Press(VK_RIGHT, false, true);
         Press(VK_RIGHT, false, true);
         Press(VK_LEFT, true, true);
       },
       u"abc def", "0:4-0:3"},  // back over the space only
      {"Backspace and Delete join lines", kMulti, u"ab\ncd",
       [&] {
         Press(VK_DOWN);
         Press(VK_HOME);
         Type(u"\b");
         Press(VK_END);
         Press(VK_LEFT);
         Press(VK_DELETE);
       },
       u"abc", "0:3-0:3"},
      {"a read-only edit undoes but takes no typing", EDIT_READONLY, u"xyz",
       [&] {
         // Typing, Backspace, Delete, cut (24) and paste (22) must all leave "xyz". The undo then
         // takes back the setting of the text itself, so the result is empty.
         Type(u"q\b");
         Press(VK_DELETE);
         Send(WM_CHAR, 24);
         Window_SetClipboardText(u"p");
         Send(WM_CHAR, 22);
         EXPECT_EQ(Text(FrameLayer_GetItem(pad_, 0)), u"xyz");
         ctrl(u'Z');
       },
       u"", ""},
      {"a pasted line break is dropped in a single-line edit", 0, u"",
       [&] {
         Window_SetClipboardText(u"a\r\nb");
         Send(WM_CHAR, 22);
       },
       u"ab", "0:2-0:2"},
      {"and breaks the line in a multi-line edit", kMulti, u"",
       [&] {
         Window_SetClipboardText(u"a\r\nb");
         Send(WM_CHAR, 22);
       },
       u"a\r\nb", "1:1-1:1"},
      {"a Tab is typed only in a multi-line edit", 0, u"", [&] { Type(u"\ta"); }, u"a", ""},
      {"", kMulti, u"", [&] { Type(u"\ta"); }, u"\ta", ""},
      {"control characters of no row are not typed", 0, u"", [&] { Type(u"\x02\x07z"); }, u"z", ""},
      {"Escape collapses the selection at its caret end", 0, u"abc",
       [&] {
         // The anchor is 0 and the caret 1, so Escape leaves the caret at 1.
         Press(VK_HOME);
         Press(VK_RIGHT, true);
         Type(u"\x1b");
       },
       u"abc", "0:1-0:1"},
      {"Up and Down move in a multi-line edit, keeping the x", kMulti, u"abcd\nx\nabcd",
       [&] {
         // The line "x" has only column 1 to offer, yet the next Down returns to column 4, because
         // the x from before the short line is remembered.
         Press(VK_END);
         Press(VK_DOWN);
         Press(VK_DOWN);
       },
       u"abcd\r\nx\r\nabcd", "2:4-2:4"},
      {"F5 selects the word at the caret", 0, u"ab cd",
       [&] {
         // The caret stands at 4, inside "cd", and the selection grows both ways to 3-5.
         Press(VK_END);
         Press(VK_LEFT);
         Press(VK_F5);
       },
       u"ab cd", "0:3-0:5"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameLayer* edit = Edit(c.options, c.text);
    if (!(c.options & kMulti)) {
      EXPECT_EQ(Sel(edit), "0:0-0:" + std::to_string(std::char_traits<char16_t>::length(c.text)))
          << "focus selects a single-line edit's text";
    }
    // Collapses the selection that focus made in a single-line edit: its anchor is 0, so Home
    // leaves the caret at 0:0.
    Press(VK_HOME);
    c.act();
    EXPECT_EQ(Text(edit), c.result);
    if (*c.selection) { EXPECT_EQ(Sel(edit), c.selection); }
    // Deleted before the next case, so that item 0 of the pad is again the edit under test.
    FrameLayer_delete(edit);
  }
}

TEST_F(TextEditTest, SingleLineEditsPassUpDownTabAndEnterToTheFocusGroup) {
  FrameLayer* edit = Edit(0, u"ab");
  Press(VK_RIGHT);  // the focus selected everything: Right collapses to the end
  for (uint32_t key : {VK_UP, VK_DOWN, VK_TAB, VK_RETURN}) {
    Press(key);
    EXPECT_EQ(Sel(edit), "0:2-0:2") << key;
  }
  // The new edit takes the focus from the first one, so the next key goes to it.
  FrameLayer* multi = Edit(kMulti, u"ab\ncd");
  Press(VK_DOWN);
  EXPECT_EQ(Sel(multi), "1:0-1:0") << "a multi-line edit moves";
}

TEST_F(TextEditTest, ChangesNotifyTheParentAndAnEmptyUndoStaysSilent) {
  FrameLayer* edit = Edit(0);
  Type(u"a");
  // One typed character sends the two notifications in this order, and an undo sends the same
  // pair.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 0 768 0", "notify 0 4097 0"}));
  Send(WM_CHAR, 26);
  Send(WM_CHAR, 26);  // nothing left to undo
  // Two undos were sent but only the first had a step to take back, so there is one pair and not
  // two.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 0 768 0", "notify 0 4097 0"}));
  Press(VK_LEFT);  // at the start already: nothing changes
  EXPECT_TRUE(TakeHeard().empty());
  // Setting the text is one undo step.
  TextEdit3D_setText(edit, u"one\ntwo");
  TextEdit3D_setText(edit, u"three");
  // Takes back only the setting of "three"; the text set before it returns whole and selected.
  Send(WM_CHAR, 26);
  EXPECT_EQ(Text(edit), u"onetwo") << "single-line: the break was dropped";
  EXPECT_EQ(Sel(edit), "0:0-0:6");
}

TEST_F(TextEditTest, CopyCutAndPasteGoThroughTheClipboardButNotForPasswords) {
  // The character outside the basic plane takes two UTF-16 units, and the empty line tests two
  // breaks in a row. Both must survive the round trip through the clipboard.
  FrameLayer* edit = Edit(kMulti, u"a\U00020B9F\n\nb");
  // 1 selects all and 3 copies; further down, 24 cuts and 22 pastes.
  Send(WM_CHAR, 1);
  Send(WM_CHAR, 3);
  std::u16string clip;
  ASSERT_TRUE(Window_GetClipboardText(&clip));
  EXPECT_EQ(clip, u"a\U00020B9F\r\n\r\nb");
  Send(WM_CHAR, 24);
  EXPECT_EQ(Text(edit), u"");
  Send(WM_CHAR, 22);
  EXPECT_EQ(Text(edit), u"a\U00020B9F\r\n\r\nb");

  // With the clipboard emptied first, a failing read below shows that neither the copy nor the cut
  // put the password there.
  Headless_ClearClipboard();
  FrameLayer* secret = Edit(EDIT_PASSWORD, u"hunter2");
  Send(WM_CHAR, 3);
  Send(WM_CHAR, 24);
  EXPECT_FALSE(Window_GetClipboardText(&clip));
  EXPECT_EQ(Text(secret), u"hunter2") << "a cut of a password does nothing";
  EXPECT_EQ(TextEdit3D_getTextLength(secret), 7) << "the screens still read what was entered";
}

TEST_F(TextEditTest, ClicksPlaceTheCaretThenSelectTheWordAndTheLine) {
  FrameLayer* edit = Edit(kMulti, u"ab cd\nef");
  // "c" covers 12-16 with its middle at 14, so 15 places the caret after it, at column 4.
  Point(15, 3);  // past the middle of "c" (4 pixels a character)
  Frame();
  // The fixture's own Press takes a key and hides the mouse one, which must therefore be named by
  // its class.
  WidgetTest::Press();
  Release();
  EXPECT_EQ(Sel(edit), "0:4-0:4");
  // The clock is moved by hand: a short gap lets the next press count as a further click at the
  // same place.
  scene_test::W().clock.now += 100;
  WidgetTest::Press();
  Release();
  EXPECT_EQ(Sel(edit), "0:3-0:5") << "the second click selects the word";
  scene_test::W().clock.now += 100;
  WidgetTest::Press();
  Release();
  EXPECT_EQ(Sel(edit), "0:0-0:5") << "the third the line";
  WidgetTest::Press();
  Release();
  EXPECT_EQ(Sel(edit), "0:0-0:5") << "the fourth nothing more";
  scene_test::W().clock.now += 600;
  WidgetTest::Press();
  Release();
  EXPECT_EQ(Sel(edit), "0:4-0:4") << "too late: a new first click";
}

TEST_F(TextEditTest, TheWheelScrollsThreeLinesANotchAndTheCaretIsScrolledTo) {
  std::u16string lines;
  // Every line ends in a break, so there are 21 lines, the last one empty.
  for (int i = 0; i < 20; ++i) lines += u"line\n";
  FrameLayer* edit = Edit(kMulti | EDIT_VSCROLL, lines.c_str());
  FrameLayer* view = TextEdit3D_scrollView(edit);
  Point(10, 10);
  Frame();
  // The wheel distance is signed and sits in the high word. Going through 16 bits keeps the sign
  // of -120 from spreading into the bits above it.
  Send(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16, MakeLParam(10, 10));
  EXPECT_EQ(ScrollWindow_vscrollPos(view), 3);
  // Two notches up would be six lines, but only three lie above.
  Send(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(240)) << 16, MakeLParam(10, 10));
  EXPECT_EQ(ScrollWindow_vscrollPos(view), 0) << "the top stays the top";
  // Four lines of 11 fit into 48: the fifth line down scrolls by one.
  for (int i = 0; i < 4; ++i) Press(VK_DOWN);
  EXPECT_EQ(ScrollWindow_vscrollPos(view), 1);
  Press(VK_END, false, true);
  EXPECT_EQ(ScrollWindow_vscrollPos(view), 20 - 4 + 1);
  Press(VK_PRIOR);
  // 59 / 11 is 5, so the top goes from 17 to 12.
  EXPECT_EQ(ScrollWindow_vscrollPos(view), 20 - 4 + 1 - 5) << "a page is (48 + 11) / 11 lines";
}

TEST_F(TextEditTest, TheCompositionReplacesTheSelectionAndIsReadSafely) {
  FrameLayer* edit = Edit(0, u"abc");
  // The focus given in Edit is what makes this edit the target and turns text input on.
  EXPECT_EQ(TextEdit3D_imeTarget(), edit);
  EXPECT_TRUE(Window_TextInputOn());
  // A composition of 200 units with the clause under conversion past 128: cut at 128 units,
  // the offsets beyond it dropped, the cursor clamped.
  Headless_Compose(std::u16string(200, u'あ'), 150, 20);
  WinMsg msg;
  // Empties the queue, so that the edit gets the composition only through the hook calls below, in
  // the order written here.
  while (Window_PeekMessage(&msg, true)) {}
  TextEdit3D_wndHook(nullptr, WM_IME_STARTCOMPOSITION, 0, 0);
  TextEdit3D_wndHook(nullptr, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
  const EditComposition& c = TextEdit3D_composition();
  EXPECT_EQ(c.text.size(), 128u);
  EXPECT_EQ(c.attributes.size(), 128u);
  // Only the start at 0 lies within the cut text, and the list is closed with the new end, 128.
  EXPECT_EQ(c.clauses, (std::vector<int32_t>{0, 128}));
  EXPECT_EQ(c.cursor, 128);
  EXPECT_TRUE(TextEdit3D_composing(edit));
  // Starting from -1 shows that the call really writes both values, even when both come out as 0.
  int x = -1, width = -1;
  EditView_targetClause(TextEdit3D_view(edit), c, &x, &width);
  EXPECT_EQ(x, 0) << "no clause under conversion left: the area starts at the caret";
  EXPECT_EQ(width, 0);
  // A cancel clears the IME screen's surface at once.
  TextEdit3D_wndHook(nullptr, WM_IME_COMPOSITION, 0, 0);
  EXPECT_FALSE(TextEdit3D_composing(edit));
  // The result replaces the selection (everything, as focus selected it).
  Headless_Compose(u"にほん", 0, 3);
  Headless_Text(u"日本");
  while (Window_PeekMessage(&msg, true)) {}
  TextEdit3D_wndHook(nullptr, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  EXPECT_EQ(Text(edit), u"日本");
  // Replacing "abc" with two characters counts as one change and sends one pair of notifications.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 0 768 0", "notify 0 4097 0"}));
  // Read-only: the result is dropped and the composition emptied.
  TextEdit3D_setOptions(edit, EDIT_READONLY);
  Headless_Compose(u"か", 1, 0);
  Headless_Text(u"蚊");
  while (Window_PeekMessage(&msg, true)) {}
  // Composition and result come in one message, so the read-only edit has to deal with both at
  // once.
  TextEdit3D_wndHook(nullptr, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_RESULTSTR);
  TextEdit3D_wndHook(nullptr, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(Text(edit), u"日本");
  EXPECT_FALSE(TextEdit3D_composing(edit));
  // Focus leaving releases the input method.
  FrameLayer_SetFocus(nullptr);
  EXPECT_EQ(TextEdit3D_imeTarget(), nullptr);
  EXPECT_FALSE(Window_TextInputOn());
}

TEST_F(TextEditTest, AnEditWithoutFontSizeOrWithATinyClientStillWorks) {
  // A size below 1 keeps the default; a view narrower than one character still wraps.
  FrameLayer* edit = Edit(kMulti | EDIT_WRAP);
  TextEdit3D_setFontSize(edit, 0);
  // The default is 21, and it also replaces the 8 that Edit had set.
  EXPECT_EQ(TextEdit3D_view(edit)->fontSize, 21);
  RECT narrow{0, 0, 2, 30};
  TextEdit3D_setRect(edit, &narrow);
  TextEdit3D_setText(edit, u"abc");
  // The client is 2 pixels wide and a character 4, so each view line takes a single character; a
  // line must take at least one for the wrapping to end.
  EXPECT_EQ(EditView_lineCount(TextEdit3D_view(edit)), 3);
  Press(VK_END, false, true);
  EXPECT_EQ(Sel(edit), "2:1-2:1");
}

}  // namespace
}  // namespace widgettest

namespace widgettest {
namespace {

// Three different widths, so that a sum shows which characters were measured: a star 5, "i" 2, the
// rest 9.
int Proportional(void*, char16_t c) { return c == u'*' ? 5 : c == u'i' ? 2 : 9; }

TEST_F(TextEditTest, APasswordIsMeasuredOnItsStars) {
  // A copy, so the measure installed for the fixture keeps its equal advances.
  EditMeasure m = measure_;
  m.advance = Proportional;
  EXPECT_EQ(Text_extent(&m, u"iW\t", 3), 2 + 9 + 5) << "the tab to 16";
  m.mask = true;
  EXPECT_EQ(Text_extent(&m, u"iW\t", 3), 5 + 5 + 5) << "every character, the tab too, a star";
  // Each star is 5 wide, so the second covers 5-10; 9 is past its middle and gives column 2.
  EXPECT_EQ(Text_columnAtX(&m, u"iWi", 3, 9), 2);
}

}  // namespace
}  // namespace widgettest

namespace widgettest {
namespace {

// Whatever camera its parent stands on, an edit stands on the design-space camera (0), and so
// does the scroll view that draws its text.
TEST_F(TextEditTest, AnEditStandsOnTheDesignCameraWhateverItsParentStandsOn) {
  for (int camera : {0, 3, 4, 6}) {
    // Set before the edit is created, so an edit that took over its parent's camera would fail for
    // 3, 4 and 6.
    FrameLayer_setCamera(pad_, camera);
    FrameLayer* edit = TextEdit3D_create(0, pad_);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->camera, 0) << "under a parent on camera " << camera;
    // The scroll view is a layer of its own and has to be checked apart from the edit.
    EXPECT_EQ(TextEdit3D_scrollView(edit)->camera, 0) << "under a parent on camera " << camera;
    FrameLayer_delete(edit);
  }
}

}  // namespace
}  // namespace widgettest
