// Edit documents.
#include "widgets/edit_doc.h"

#include <algorithm>

#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "widgets/edit_view.h"

namespace {

// Views are called at once, in the order they were attached. A view must not attach or detach
// views from inside the call, as that would invalidate this loop over the vector.
void tell(EditDoc* doc, int kind, int32_t line) {
  for (EditView* view : doc->views) EditView_onDocChange(view, kind, line);
}

// Null gives an empty string; any negative length reads up to the terminating zero.
std::u16string piece(const char16_t* text, int32_t length) {
  if (!text) return {};
  return length < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(length));
}

}  // namespace

int EditPos_compare(EditPos a, EditPos b) {
  if (a.line != b.line) return a.line < b.line ? -1 : 1;
  return a.column < b.column ? -1 : a.column > b.column ? 1 : 0;
}

EditDoc* EditDoc_new() { return new EditDoc; }
// The views are plain pointers that the document does not own, so freeing it neither deletes nor
// notifies them.
void EditDoc_free(EditDoc* doc) { delete doc; }
void EditDoc_attachView(EditDoc* doc, EditView* view) { doc->views.push_back(view); }
void EditDoc_detachView(EditDoc* doc, EditView* view) {
  // Removes every entry for the view, even if it was attached twice; a view that is not attached
  // changes nothing.
  doc->views.erase(std::remove(doc->views.begin(), doc->views.end(), view), doc->views.end());
}

int32_t EditDoc_lineCount(const EditDoc* doc) { return static_cast<int32_t>(doc->lines.size()); }
int32_t EditDoc_lineLength(const EditDoc* doc, int32_t line) {
  return static_cast<int32_t>(doc->lines[static_cast<size_t>(line)].size());
}
// The pointer is into the stored string: use it before the next edit, because changing this line
// or inserting and removing lines can invalidate it.
const char16_t* EditDoc_lineText(const EditDoc* doc, int32_t line) { return doc->lines[static_cast<size_t>(line)].c_str(); }

// The line is tested first because EditDoc_lineLength indexes without a check. The column may
// equal the length, the place after the last character: "abc" accepts 0 to 3.
bool EditDoc_isValidPos(const EditDoc* doc, EditPos pos) {
  return pos.line >= 0 && pos.line < EditDoc_lineCount(doc) && pos.column >= 0 && pos.column <= EditDoc_lineLength(doc, pos.line);
}

// Relies on the document having at least one line; with none, the index would be -1.
EditPos EditDoc_endPos(const EditDoc* doc) {
  int32_t last = EditDoc_lineCount(doc) - 1;
  return {last, EditDoc_lineLength(doc, last)};
}

// An index equal to the line count appends; otherwise the line at that index and those after it
// move down by one.
void EditDoc_insertLine(EditDoc* doc, int32_t index, const char16_t* text, int32_t length) {
  doc->lines.insert(doc->lines.begin() + index, piece(text, length));
  tell(doc, EDIT_LINE_INSERTED, index);
}

void EditDoc_setLineText(EditDoc* doc, int32_t index, const char16_t* text, int32_t length) {
  doc->lines[static_cast<size_t>(index)] = piece(text, length);
  tell(doc, EDIT_LINE_CHANGED, index);
}

// Unlike the whole-line calls, count must be the real length, with no meaning for -1. The text
// goes in as it is, so line breaks have to be made with EditDoc_splitLine.
void EditDoc_InsertString(EditDoc* doc, EditPos pos, const char16_t* text, int32_t count) {
  std::u16string& line = doc->lines[static_cast<size_t>(pos.line)];
  line.insert(static_cast<size_t>(pos.column), text, static_cast<size_t>(count));
  tell(doc, EDIT_LINE_CHANGED, pos.line);
}

void EditDoc_splitLine(EditDoc* doc, EditPos pos) {
  std::u16string& line = doc->lines[static_cast<size_t>(pos.line)];
  std::u16string rest = line.substr(static_cast<size_t>(pos.column));
  bool cut = pos.column < static_cast<int32_t>(line.size());
  if (cut) {
    line.resize(static_cast<size_t>(pos.column));
    tell(doc, EDIT_LINE_CHANGED, pos.line);
  }
  doc->lines.insert(doc->lines.begin() + pos.line + 1, std::move(rest));
  tell(doc, EDIT_LINE_INSERTED, pos.line + 1);
}

bool EditDoc_deleteRange(EditDoc* doc, EditPos start, EditPos end) {
  if (EditPos_compare(start, end) >= 0) return false;
  // Built before anything is erased, while both positions still refer to the old lines: the head
  // of the first line plus the tail of the last.
  std::u16string joined = doc->lines[static_cast<size_t>(start.line)].substr(0, static_cast<size_t>(start.column)) +
                          doc->lines[static_cast<size_t>(end.line)].substr(static_cast<size_t>(end.column));
  if (end.line > start.line) {
    doc->lines.erase(doc->lines.begin() + start.line + 1, doc->lines.begin() + end.line + 1);
    for (int32_t i = start.line + 1; i <= end.line; ++i) tell(doc, EDIT_LINE_REMOVED, start.line + 1);
  }
  doc->lines[static_cast<size_t>(start.line)] = std::move(joined);
  tell(doc, EDIT_LINE_CHANGED, start.line);
  return true;
}

// A line break counts as one step: from column 0 the position goes to the end of the line above.
// At the document start it stays put and the result is false.
bool EditDoc_prevPos(const EditDoc* doc, EditPos* pos) {
  if (pos->column > 0) {
    --pos->column;
    return true;
  }
  if (pos->line == 0) return false;
  --pos->line;
  pos->column = EditDoc_lineLength(doc, pos->line);
  return true;
}

bool EditDoc_nextPos(const EditDoc* doc, EditPos* pos) {
  if (pos->column < EditDoc_lineLength(doc, pos->line)) {
    ++pos->column;
    return true;
  }
  if (pos->line + 1 >= EditDoc_lineCount(doc)) return false;
  ++pos->line;
  pos->column = 0;
  return true;
}

int EditDoc_charClass(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_') return 1;
  if (c == u'\t' || c == u' ') return 2;
  if (c >= 0x3040 && c <= 0x309F) return 3;
  if (c >= 0x30A0 && c <= 0x30FF) return 4;
  if (c >= 0x4E00 && c <= 0x9FFF) return 5;
  // One unbroken range, so the fullwidth signs between the digits and the letters fall in this
  // class too.
  if (c >= 0xFF10 && c <= 0xFF5A) return 6;
  return 0;
}

// The end column is exclusive. In "ab, cd", column 1 gives 0 to 2, and the comma at column 2 gives
// 2 to 3. The outputs are written only on success.
bool EditDoc_wordAt(const EditDoc* doc, EditPos pos, EditPos* start, EditPos* end) {
  const std::u16string& line = doc->lines[static_cast<size_t>(pos.line)];
  int32_t n = static_cast<int32_t>(line.size());
  if (pos.column < 0 || pos.column >= n) return false;
  int cls = EditDoc_charClass(line[static_cast<size_t>(pos.column)]);
  int32_t a = pos.column, b = pos.column + 1;
  if (cls != 0) {
    while (a > 0 && EditDoc_charClass(line[static_cast<size_t>(a - 1)]) == cls) --a;
    while (b < n && EditDoc_charClass(line[static_cast<size_t>(b)]) == cls) ++b;
  }
  *start = {pos.line, a};
  *end = {pos.line, b};
  return true;
}

// Looks at the character before the position and goes back over its run; blanks form a run of
// their own. In "ab  cd", column 6 goes to 4, then 2, then 0. From column 0 it moves only to the
// end of the line above.
bool EditDoc_prevWord(const EditDoc* doc, EditPos* pos) {
  if (pos->column == 0) return EditDoc_prevPos(doc, pos);
  const std::u16string& line = doc->lines[static_cast<size_t>(pos->line)];
  int cls = EditDoc_charClass(line[static_cast<size_t>(pos->column - 1)]);
  if (cls == 0) return true;
  while (pos->column > 0 && EditDoc_charClass(line[static_cast<size_t>(pos->column - 1)]) == cls) --pos->column;
  return true;
}

bool EditDoc_nextWord(const EditDoc* doc, EditPos* pos) {
  const std::u16string& line = doc->lines[static_cast<size_t>(pos->line)];
  int32_t n = static_cast<int32_t>(line.size());
  if (pos->column >= n) {
    // From a line end the step crosses the break and also skips the next line's leading blanks:
    // with "  cd" below, it lands on column 2. False is returned only at the document end.
    if (!EditDoc_nextPos(doc, pos)) return false;
    const std::u16string& next = doc->lines[static_cast<size_t>(pos->line)];
    while (pos->column < static_cast<int32_t>(next.size()) && EditDoc_charClass(next[static_cast<size_t>(pos->column)]) == 2)
      ++pos->column;
    return true;
  }
  int cls = EditDoc_charClass(line[static_cast<size_t>(pos->column)]);
  if (cls == 0) return true;
  while (pos->column < n && EditDoc_charClass(line[static_cast<size_t>(pos->column)]) == cls) ++pos->column;
  return true;
}

int32_t EditDoc_rangeLength(const EditDoc* doc, EditPos start, EditPos end) {
  if (EditPos_compare(start, end) >= 0) return 0;
  if (start.line == end.line) return end.column - start.column;
  // Each crossed break adds 2. For the lines "abc", "de" and "f", the range (0,1) to (2,1) gives 4
  // for the rest of the first line, 4 for the second and 1 for the last: 9 in all.
  int64_t n = EditDoc_lineLength(doc, start.line) - start.column + 2;
  for (int32_t i = start.line + 1; i < end.line; ++i) n += EditDoc_lineLength(doc, i) + 2;
  n += end.column;
  // The sum is kept in 64 bits and capped, so a huge text cannot wrap to a negative length.
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

std::u16string EditDoc_rangeText(const EditDoc* doc, EditPos start, EditPos end) {
  std::u16string out;
  if (EditPos_compare(start, end) >= 0) return out;
  out.reserve(static_cast<size_t>(EditDoc_rangeLength(doc, start, end)));
  for (int32_t i = start.line; i <= end.line; ++i) {
    const std::u16string& line = doc->lines[static_cast<size_t>(i)];
    // Only the first line starts at a column and only the last stops at one; a range within one
    // line uses both limits.
    size_t from = i == start.line ? static_cast<size_t>(start.column) : 0;
    size_t to = i == end.line ? static_cast<size_t>(end.column) : line.size();
    out.append(line, from, to - from);
    if (i < end.line) out += u"\r\n";
  }
  return out;
}

int32_t EditDoc_textLength(const EditDoc* doc) { return EditDoc_rangeLength(doc, {0, 0}, EditDoc_endPos(doc)); }

void EditDoc_copyText(const EditDoc* doc, char16_t* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  std::u16string all = EditDoc_rangeText(doc, {0, 0}, EditDoc_endPos(doc));
  // One place is kept for the terminating zero: "abcdef" with capacity 5 is copied as "abcd".
  size_t n = std::min(all.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(all.data(), n, buffer);
  buffer[n] = 0;
}

bool EditDoc_copyToClipboard(const EditDoc* doc, EditPos start, EditPos end) {
  // Returning here leaves the clipboard's present contents alone.
  if (EditPos_compare(start, end) >= 0) return false;
  return Window_SetClipboardText(EditDoc_rangeText(doc, start, end));
}
