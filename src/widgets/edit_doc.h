// The text of a text edit: an array of lines without line-break characters (never fewer than
// one), and the views attached to it, which it tells about every inserted (1), changed (2) and
// removed (3) line. Positions are (line, column) pairs; the document operations do not test
// them: callers keep them inside the document (EditDoc_isValidPos). Ranges copy with CR LF for
// each line break. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct EditView;

struct EditPos {
  int32_t line = 0, column = 0;
};
// By line, then by column: negative, 0 or positive.
int EditPos_compare(EditPos a, EditPos b);

enum : int { EDIT_LINE_INSERTED = 1, EDIT_LINE_CHANGED = 2, EDIT_LINE_REMOVED = 3 };

struct EditDoc {
  std::vector<std::u16string> lines{std::u16string()};
  std::vector<EditView*> views;
};

EditDoc* EditDoc_new();
void EditDoc_free(EditDoc* doc);
void EditDoc_attachView(EditDoc* doc, EditView* view);
void EditDoc_detachView(EditDoc* doc, EditView* view);

int32_t EditDoc_lineCount(const EditDoc* doc);
int32_t EditDoc_lineLength(const EditDoc* doc, int32_t line);
const char16_t* EditDoc_lineText(const EditDoc* doc, int32_t line);
bool EditDoc_isValidPos(const EditDoc* doc, EditPos pos);
EditPos EditDoc_endPos(const EditDoc* doc);

// length -1: the whole string.
void EditDoc_insertLine(EditDoc* doc, int32_t index, const char16_t* text, int32_t length);
void EditDoc_setLineText(EditDoc* doc, int32_t index, const char16_t* text, int32_t length);
void EditDoc_InsertString(EditDoc* doc, EditPos pos, const char16_t* text, int32_t count);
void EditDoc_splitLine(EditDoc* doc, EditPos pos);
bool EditDoc_deleteRange(EditDoc* doc, EditPos start, EditPos end);  // false for an empty range

bool EditDoc_prevPos(const EditDoc* doc, EditPos* pos);
bool EditDoc_nextPos(const EditDoc* doc, EditPos* pos);
bool EditDoc_prevWord(const EditDoc* doc, EditPos* pos);
bool EditDoc_nextWord(const EditDoc* doc, EditPos* pos);
// The run of the class of the character at pos; false at or past the line end.
bool EditDoc_wordAt(const EditDoc* doc, EditPos pos, EditPos* start, EditPos* end);
// 1 letters, digits and "_"; 2 tab and space; 3 Hiragana; 4 Katakana; 5 CJK ideographs; 6
// fullwidth digits and letters; 0 none (each such character is a word of its own).
int EditDoc_charClass(char16_t c);

int32_t EditDoc_rangeLength(const EditDoc* doc, EditPos start, EditPos end);  // line breaks count 2
std::u16string EditDoc_rangeText(const EditDoc* doc, EditPos start, EditPos end);  // empty when end < start
int32_t EditDoc_textLength(const EditDoc* doc);
// The whole text: at most capacity - 1 characters and a terminating zero.
void EditDoc_copyText(const EditDoc* doc, char16_t* buffer, int32_t capacity);
// The range on the clipboard as text; nothing for an empty range.
bool EditDoc_copyToClipboard(const EditDoc* doc, EditPos start, EditPos end);
