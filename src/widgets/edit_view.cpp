// Edit views. Sections: the wrap table; positions; pixels; editing with undo; drawing.
#include "widgets/edit_view.h"

#include <algorithm>
#include <cstddef>

#include "platform/debug_log.h"
#include "widgets/edit_font.h"
#include "widgets/scroll_window.h"
#include "widgets/text_surface.h"

namespace {

// --- The wrap table ----------------------------------------------------------------------------------

std::vector<WrapSegment>::const_iterator firstOf(const std::vector<WrapSegment>& wrap, int32_t line) {
  // The table is sorted by document line, so a binary search lands on the line's first segment.
  // For a line without segments it gives the first segment of a later line, or the end, which is
  // where new segments of that line belong.
  return std::lower_bound(wrap.begin(), wrap.end(), line, [](const WrapSegment& s, int32_t l) { return s.line < l; });
}

// The segments of one document line at the view's wrap width; at least one, each of at least
// one character.
void segmentsOf(const EditView* view, int32_t line, std::vector<WrapSegment>* out) {
  const char16_t* text = EditDoc_lineText(view->doc, line);
  int32_t n = EditDoc_lineLength(view->doc, line);
  // An empty line still gets one segment of length 0, so that it takes up a view line and the
  // caret can stand on it.
  if (n == 0) {
    out->push_back({line, 0, 0});
    return;
  }
  const EditMeasure* m = EditView_measure(view);
  for (int32_t start = 0; start < n;) {
    // Text_fit answers at least 1 while characters remain, so the loop ends even when the wrap
    // width is narrower than one character. Ten characters of 10 pixels at a width of 35 give
    // segments of 3, 3, 3 and 1.
    int32_t fit = Text_fit(m, text + start, n - start, view->wrapWidth);
    out->push_back({line, start, fit});
    start += fit;
  }
}

// -1 when there are no view lines.
int32_t lastViewLine(const EditView* view) { return EditView_lineCount(view) - 1; }

void invalidate(EditView* view, const RECT& r) { ScrollWindow_invalidate(view->scroll, &r); }

// --- Composition layout -------------------------------------------------------------------------------

// Where each character of the composition stands, laid out from the caret's point; the pen wraps
// to the next line at the client width in wrap mode. points has one more entry: the pen after.
struct Placed {
  int x, y, width;
};

std::vector<Placed> placeComposition(const EditView* view, const EditComposition& comp) {
  const EditMeasure* m = EditView_measure(view);
  int x = 0, y = 0;
  EditView_caretPoint(view, view->caret, &x, &y);
  RECT client = ScrollWindow_clientRect(view->scroll);
  bool wraps = EditView_wraps(view);
  std::vector<Placed> placed;
  placed.reserve(comp.text.size() + 1);
  for (char16_t c : comp.text) {
    int w = Text_advanceAt(m, c, x);
    // The test for x > 0 keeps a character wider than the client at the left edge instead of
    // leaving an empty line above it. With a client right of 100, a pen at 95 and an advance of
    // 12, the character would end at 107, so it goes to x 0 one line lower.
    if (wraps && x > 0 && x + w > client.right) {
      x = 0;
      y += view->lineHeight;
    }
    placed.push_back({x, y, w});
    x += w;
  }
  // The entry after the last character gives the cursor a place when it stands behind the whole
  // text. It has no width and is not wrapped.
  placed.push_back({x, y, 0});
  return placed;
}

}  // namespace

EditView* EditView_new() { return new EditView; }

void EditView_free(EditView* view) {
  if (!view) return;
  // Detaching comes before the delete, while the view passed to the document is still alive.
  if (view->doc) EditDoc_detachView(view->doc, view);
  delete view;
}

void EditView_attach(EditView* view, EditDoc* doc) {
  view->doc = doc;
  EditDoc_attachView(doc, view);
  // The table is built from view->doc, so the document has to be set first; without one the
  // rebuild leaves the table empty.
  EditView_rebuildWrap(view);
}

const EditMeasure* EditView_measure(const EditView* view) {
  // Looked up anew on each call, so a change of font size or of the password option takes effect
  // at the next measurement. The wrap table keeps its old cuts until it is rebuilt.
  return EditFont_get(view->fontSize, (view->options & EDIT_PASSWORD) != 0);
}

bool EditView_wraps(const EditView* view) { return (view->options & EDIT_WRAP) != 0; }

void EditView_setRect(EditView* view, const RECT* rect) {
  // A null rect keeps the stored rectangle but still rebuilds the table, which picks up a changed
  // client width of the scroll view.
  if (rect) view->rect = *rect;
  EditView_rebuildWrap(view);
}

void EditView_rebuildWrap(EditView* view) {
  RECT client = ScrollWindow_clientRect(view->scroll);
  // Without a scroll view the width is the largest int, so lines are in effect not cut. The table
  // is built with or without EDIT_WRAP; the position functions consult it only in wrap mode.
  view->wrapWidth = view->scroll ? std::max(1, static_cast<int>(client.right - client.left)) : 0x7FFFFFFF;
  view->wrap.clear();
  if (!view->doc) return;
  for (int32_t i = 0; i < EditDoc_lineCount(view->doc); ++i) segmentsOf(view, i, &view->wrap);
  ScrollWindow_invalidate(view->scroll, nullptr);
}

void EditView_onDocChange(EditView* view, int kind, int32_t line) {
  auto& wrap = view->wrap;
  // firstOf answers a const iterator; going through its offset gives a mutable one into the same
  // table.
  auto first = wrap.begin() + (firstOf(wrap, line) - wrap.cbegin());
  auto last = first;
  while (last != wrap.end() && last->line == line) ++last;
  std::vector<WrapSegment> fresh;
  // The fresh segments are read from the document, so this has to be called after the document has
  // changed, with line as the index of the inserted or changed line, or the one the removed line
  // had.
  if (kind != EDIT_LINE_REMOVED) segmentsOf(view, line, &fresh);
  int shift = kind == EDIT_LINE_INSERTED ? 1 : kind == EDIT_LINE_REMOVED ? -1 : 0;
  auto from = kind == EDIT_LINE_INSERTED ? first : last;
  for (auto it = from; it != wrap.end(); ++it) it->line += shift;
  if (kind == EDIT_LINE_INSERTED) {
    wrap.insert(first, fresh.begin(), fresh.end());
  } else {
    // The erase invalidates the iterators from first on, so the place is kept as an index for the
    // insertion that follows.
    size_t at = static_cast<size_t>(first - wrap.begin());
    wrap.erase(first, last);
    wrap.insert(wrap.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
  }
  // A changed number of segments moves everything below, so the pixels are invalidated down to the
  // bottom. The minimum covers the removal of the last line, whose index no longer exists.
  EditView_invalidateLines(view, std::min(line, EditDoc_lineCount(view->doc) - 1), -1);
}

// --- Positions -------------------------------------------------------------------------------------------

int32_t EditView_lineCount(const EditView* view) {
  if (!view->doc) return 0;
  return EditView_wraps(view) ? static_cast<int32_t>(view->wrap.size()) : EditDoc_lineCount(view->doc);
}

WrapSegment EditView_lineInfo(const EditView* view, int32_t viewLine) {
  // The view line is used as an index without a check; callers have to pass one below
  // EditView_lineCount.
  if (EditView_wraps(view)) return view->wrap[static_cast<size_t>(viewLine)];
  return {viewLine, 0, EditDoc_lineLength(view->doc, viewLine)};
}

int32_t EditView_lineLength(const EditView* view, int32_t viewLine) { return EditView_lineInfo(view, viewLine).length; }

const char16_t* EditView_lineText(const EditView* view, int32_t viewLine) {
  WrapSegment s = EditView_lineInfo(view, viewLine);
  return EditDoc_lineText(view->doc, s.line) + s.start;
}

EditPos EditView_viewToDoc(const EditView* view, EditPos pos) {
  if (!EditView_wraps(view)) return pos;
  const WrapSegment& s = view->wrap[static_cast<size_t>(pos.line)];
  return {s.line, s.start + pos.column};
}

EditPos EditView_docToView(const EditView* view, EditPos pos) {
  if (!EditView_wraps(view)) return pos;
  // The walk below goes on while the column lies at or past a segment's end and the line has
  // another segment. A column on a wrap boundary thus belongs to the start of the next segment:
  // with segments 0 to 10 and 10 to 20, column 10 gives the second segment at column 0, and column
  // 20 stays there at column 10. The document line must be in the table.
  auto it = firstOf(view->wrap, pos.line);
  auto end = view->wrap.cend();
  while (it + 1 != end && (it + 1)->line == pos.line && pos.column >= it->start + it->length) ++it;
  return {static_cast<int32_t>(it - view->wrap.cbegin()), pos.column - it->start};
}

int32_t EditView_firstViewLine(const EditView* view, int32_t docLine) {
  if (!EditView_wraps(view)) return docLine;
  return static_cast<int32_t>(firstOf(view->wrap, docLine) - view->wrap.cbegin());
}

bool EditView_isValidPos(const EditView* view, EditPos pos) {
  // The line is checked before EditView_lineLength uses it as an index. A column equal to the
  // length is valid: it is the place after the last character.
  return pos.line >= 0 && pos.line < EditView_lineCount(view) && pos.column >= 0 &&
         pos.column <= EditView_lineLength(view, pos.line);
}

EditPos EditView_endPos(const EditView* view) {
  // Needs at least one view line, since the last one's length is looked up without a check.
  int32_t last = lastViewLine(view);
  return {last, EditView_lineLength(view, last)};
}

void EditView_setSelection(EditView* view, EditPos anchor, EditPos caret) {
  // caret and caretEnd are set together: the selection is read from anchor and caretEnd, while
  // insertion works at caret.
  view->anchor = anchor;
  view->caretEnd = caret;
  view->caret = caret;
}

bool EditView_getSelection(const EditView* view, EditPos* start, EditPos* end) {
  // Either end may come first, depending on the direction of selecting. Both outputs are filled
  // even for an empty selection, and the editing functions rely on that to find the caret's place.
  bool forward = EditPos_compare(view->anchor, view->caretEnd) <= 0;
  *start = forward ? view->anchor : view->caretEnd;
  *end = forward ? view->caretEnd : view->anchor;
  return EditPos_compare(*start, *end) != 0;
}

std::u16string EditView_selectedText(const EditView* view) {
  EditPos a, b;
  EditView_getSelection(view, &a, &b);
  // Going through document positions keeps wrap boundaries out of the text, as they are no
  // characters of the document.
  return EditDoc_rangeText(view->doc, EditView_viewToDoc(view, a), EditView_viewToDoc(view, b));
}

// --- Pixels ----------------------------------------------------------------------------------------------

void EditView_caretPoint(const EditView* view, EditPos pos, int* x, int* y) {
  *x = *y = 0;
  // An invalid position leaves the point at 0, 0. A valid one is measured from the start of its
  // view line, so tab stops restart on every wrapped segment.
  if (EditView_lineCount(view) == 0 || !EditView_isValidPos(view, pos)) return;
  *x = Text_extent(EditView_measure(view), EditView_lineText(view, pos.line), pos.column);
  *y = pos.line * view->lineHeight;
}

RECT EditView_caretRect(const EditView* view, EditPos pos) {
  int x = 0, y = 0;
  EditView_caretPoint(view, pos, &x, &y);
  return {x, y, x + 2, y + view->lineHeight};
}

EditPos EditView_hitTest(const EditView* view, int x, int y) {
  int32_t line = y < 0 ? 0 : std::min(y / std::max(1, view->lineHeight), lastViewLine(view));
  line = std::max(0, line);
  return {line, Text_columnAtX(EditView_measure(view), EditView_lineText(view, line), EditView_lineLength(view, line), x)};
}

EditPos EditView_verticalMove(const EditView* view, EditPos pos, int32_t lines, int preferredX) {
  int64_t target = std::clamp<int64_t>(int64_t(pos.line) + lines, 0, lastViewLine(view));
  int32_t line = static_cast<int32_t>(target);
  // The column comes from preferredX and not from pos.column, so a caller that keeps the same x
  // gets back to its place after crossing a short line.
  return {line, Text_columnAtX(EditView_measure(view), EditView_lineText(view, line), EditView_lineLength(view, line), preferredX)};
}

EditPos EditView_lineStart(const EditView* view, EditPos pos) {
  // Column 0 of the document line maps to its first segment, so from a wrapped continuation this
  // goes up to where the line really begins.
  return EditView_docToView(view, {EditView_viewToDoc(view, pos).line, 0});
}

EditPos EditView_lineEnd(const EditView* view, EditPos pos) {
  int32_t line = EditView_viewToDoc(view, pos).line;
  return EditView_docToView(view, {line, EditDoc_lineLength(view->doc, line)});
}

namespace {

// A document step applied to a view position.
bool docStep(const EditView* view, EditPos* pos, bool (*step)(const EditDoc*, EditPos*)) {
  // The step is taken in document positions, so a wrap boundary does not count as a character.
  // When the step fails, the caller's position stays as it was.
  EditPos d = EditView_viewToDoc(view, *pos);
  if (!step(view->doc, &d)) return false;
  *pos = EditView_docToView(view, d);
  return true;
}

}  // namespace

bool EditView_prevChar(const EditView* view, EditPos* pos) { return docStep(view, pos, EditDoc_prevPos); }
bool EditView_nextChar(const EditView* view, EditPos* pos) { return docStep(view, pos, EditDoc_nextPos); }
bool EditView_prevWord(const EditView* view, EditPos* pos) { return docStep(view, pos, EditDoc_prevWord); }
bool EditView_nextWord(const EditView* view, EditPos* pos) { return docStep(view, pos, EditDoc_nextWord); }

bool EditView_wordAt(const EditView* view, EditPos pos, EditPos* start, EditPos* end) {
  EditPos a, b;
  // start and end are left untouched when there is no word.
  if (!EditDoc_wordAt(view->doc, EditView_viewToDoc(view, pos), &a, &b)) return false;
  *start = EditView_docToView(view, a);
  *end = EditView_docToView(view, b);
  return true;
}

// --- Editing with undo ------------------------------------------------------------------------------------

namespace {

void deleteSelection(EditView* view) {
  EditPos a, b;
  EditView_getSelection(view, &a, &b);
  // The start is kept as a document position because the deletion can change the wrap table, after
  // which the old view positions may name other places. It is mapped back only when the table is
  // up to date again.
  EditPos start = EditView_viewToDoc(view, a);
  EditDoc_deleteRange(view->doc, start, EditView_viewToDoc(view, b));
  EditPos at = EditView_docToView(view, start);
  EditView_setSelection(view, at, at);
}

void insertAtCaret(EditView* view, const char16_t* text, int32_t count) {
  // Empty runs are normal here: EditView_insertText passes one between two adjacent line breaks.
  if (count <= 0) return;
  EditPos d = EditView_viewToDoc(view, view->caret);
  EditDoc_InsertString(view->doc, d, text, count);
  // The mapping needs the wrap table as it is after the insertion, so the document's change
  // callback must have run by now. Three characters put in at column 5 leave the caret at document
  // column 8, on whichever segment holds it.
  EditPos at = EditView_docToView(view, {d.line, d.column + count});
  EditView_setSelection(view, at, at);
}

void splitAtCaret(EditView* view) {
  EditPos d = EditView_viewToDoc(view, view->caret);
  EditDoc_splitLine(view->doc, d);
  // The text after the caret has become the next document line, and the caret goes to its start.
  EditPos at = EditView_docToView(view, {d.line + 1, 0});
  EditView_setSelection(view, at, at);
}

// Selects the document range from..to, replaces it with text and answers the record of what the
// replacement removed (start, the end after insertion, the text taken).
EditUndoRecord replaceRange(EditView* view, EditPos from, EditPos to, const std::u16string& text) {
  EditView_setSelection(view, EditView_docToView(view, from), EditView_docToView(view, to));
  // The text has to be read before the deletion takes it away.
  EditUndoRecord taken{from, to, EditView_selectedText(view)};
  deleteSelection(view);
  EditView_insertText(view, text.data(), static_cast<int32_t>(text.size()));
  // The insertion leaves anchor and caret together after the new text. Replacing columns 2 to 5
  // with two characters gives a record from 2 to 4 holding the three removed ones; applying that
  // record brings the old text back.
  taken.end = EditView_viewToDoc(view, view->anchor);
  return taken;
}

}  // namespace

void EditView_insertText(EditView* view, const char16_t* text, int32_t count) {
  bool multiline = (view->options & EDIT_MULTILINE) != 0;
  int32_t start = 0;
  // The loop runs one step past the text to insert the last run; text[count] itself is not read,
  // as end is tested first. "ab", CR LF, "cd" becomes the run "ab", a split and the run "cd".
  for (int32_t i = 0; i <= count; ++i) {
    bool end = i == count;
    if (!end && text[i] != u'\r' && text[i] != u'\n') continue;
    insertAtCaret(view, text + start, i - start);
    if (end) break;
    // Skipping the LF makes CR LF a single break.
    if (text[i] == u'\r' && i + 1 < count && text[i + 1] == u'\n') ++i;
    // A single-line view makes no split, so the next run continues right behind the previous one.
    if (multiline) splitAtCaret(view);
    start = i + 1;
  }
}

bool EditView_replaceSelection(EditView* view, const char16_t* text, int32_t count) {
  EditPos a, b;
  bool selected = EditView_getSelection(view, &a, &b);
  // An empty text with a selection is still an edit: it deletes the selection.
  if (count <= 0 && !selected) return false;
  // Redo records hold positions in the text as it was before this edit, so they cannot be applied
  // any more.
  view->redo.clear();
  EditPos start = EditView_viewToDoc(view, a);
  // Both the range and its text are taken before the deletion. The end is provisional and is
  // replaced below by the end of the inserted text, so that the record covers what undo has to
  // take out.
  EditUndoRecord record{start, EditView_viewToDoc(view, b), EditView_selectedText(view)};
  deleteSelection(view);
  EditView_insertText(view, text, std::max(0, count));
  record.end = EditView_viewToDoc(view, view->anchor);
  view->undo.push_back(std::move(record));
  return true;
}

bool EditView_undo(EditView* view) {
  if (view->undo.empty()) return false;
  EditUndoRecord record = std::move(view->undo.back());
  view->undo.pop_back();
  // replaceRange does not touch the stacks, unlike EditView_replaceSelection, which would clear
  // redo. Its answer is the inverse of the record just applied and goes on the other stack.
  EditUndoRecord redo = replaceRange(view, record.start, record.end, record.text);
  DebugLog(u"%d - %d\n", redo.start.column, redo.end.column);
  // Leaves the restored text selected, with the caret at its end.
  EditView_setSelection(view, EditView_docToView(view, record.start), view->caret);
  view->redo.push_back(std::move(redo));
  DebugLog(u"[Undo] %d [Redo] %d\n", static_cast<int>(view->undo.size()), static_cast<int>(view->redo.size()));
  return true;
}

bool EditView_redo(EditView* view) {
  if (view->redo.empty()) return false;
  EditUndoRecord record = std::move(view->redo.back());
  view->redo.pop_back();
  // The mirror of undo, except that no selection is made: the caret stays collapsed after the text
  // put back.
  EditUndoRecord undo = replaceRange(view, record.start, record.end, record.text);
  DebugLog(u"%d - %d\n", undo.start.column, undo.end.column);
  view->undo.push_back(std::move(undo));
  DebugLog(u"[Undo] %d [Redo] %d\n", static_cast<int>(view->undo.size()), static_cast<int>(view->redo.size()));
  return true;
}

// --- Drawing ----------------------------------------------------------------------------------------------

void EditView_invalidateLines(EditView* view, int32_t from, int32_t to) {
  if (!view->scroll || !view->doc) return;
  int32_t lh = view->lineHeight;
  // from and to are document lines here. In wrap mode a band covers all segments of its line.
  auto band = [&](int32_t docLine, int32_t* top, int32_t* bottom) {
    if (docLine < 0) {  // the last line: everything below it goes too (lines removed from under it)
      *top = Int_saturatingAdd(0, static_cast<int32_t>(std::min<int64_t>(int64_t(lastViewLine(view)) * lh, INT32_MAX)));
      *bottom = 0x7FFFFFFF;
      return;
    }
    int64_t first = EditView_firstViewLine(view, docLine);
    int64_t next = docLine + 1 < EditDoc_lineCount(view->doc) ? EditView_firstViewLine(view, docLine + 1) : EditView_lineCount(view);
    *top = static_cast<int32_t>(std::min<int64_t>(first * lh, INT32_MAX));
    *bottom = static_cast<int32_t>(std::min<int64_t>(next * lh, INT32_MAX));
  };
  int32_t t1, b1, t2, b2;
  band(from, &t1, &b1);
  band(to, &t2, &b2);
  // Minimum and maximum make the order of from and to irrelevant.
  invalidate(view, RECT{0, std::min(t1, t2), 0x7FFFFFFF, std::max(b1, b2)});
}

void EditView_invalidateRange(EditView* view, EditPos start, EditPos end) {
  if (!view->scroll || EditView_lineCount(view) == 0) return;
  if (EditPos_compare(start, end) > 0) std::swap(start, end);
  int32_t top = ScrollWindow_vscrollPos(view->scroll);
  RECT client = ScrollWindow_clientRect(view->scroll);
  // The scroll position is taken as a view line number. Dividing by the font size reaches further
  // than the line height would when the font is smaller: a client bottom of 480 gives 22 lines at
  // 21, against 20 at 24.
  int64_t visibleLast = int64_t(top) + client.bottom / std::max(1, view->fontSize);
  int32_t last = static_cast<int32_t>(std::min<int64_t>({int64_t(end.line), visibleLast, int64_t(lastViewLine(view))}));
  const EditMeasure* m = EditView_measure(view);
  for (int32_t line = std::max(start.line, top); line <= last; ++line) {
    int32_t y = line * view->lineHeight;
    // The whole line is invalidated, whichever columns changed. The 2 extra pixels match those
    // that EditView_drawLine adds to the selection.
    int width = Text_extent(m, EditView_lineText(view, line), EditView_lineLength(view, line));
    invalidate(view, RECT{0, y, width + 2, y + view->lineHeight});
  }
}

void EditView_drawLine(EditView* view, TextSurface* surface, int32_t viewLine) {
  const char16_t* text = EditView_lineText(view, viewLine);
  int32_t length = EditView_lineLength(view, viewLine);
  int32_t top = viewLine * view->lineHeight;
  EditPos a, b;
  // a and b are filled only when the first part holds, so the order of the tests matters.
  if ((view->focused || (view->options & EDIT_NOHIDESEL)) && EditView_getSelection(view, &a, &b) && a.line <= viewLine &&
      viewLine <= b.line) {
    const EditMeasure* m = EditView_measure(view);
    int left = a.line == viewLine ? Text_extent(m, text, a.column) : 0;
    // Lines inside the selection are covered over their full length. The 2 pixels added make a
    // selected empty line visible; with advances of 10, columns 1 to 3 give a rectangle from 10 to
    // 32.
    int right = Text_extent(m, text, b.line == viewLine ? b.column : length) + 2;
    RECT r{left, top, right, top + view->lineHeight};
    TextSurface_addRect(surface, &r, kEditSelectionColour);
  }
  TextSurface_addGlyphRun(surface, 0, top, text, length);
}

void EditView_drawComposition(EditView* view, TextSurface* surface, const EditComposition& comp) {
  if (comp.text.empty()) return;
  std::vector<Placed> placed = placeComposition(view, comp);
  int32_t n = static_cast<int32_t>(comp.text.size());
  // A background behind each clause, one rectangle per line it spans.
  for (size_t c = 0; c + 1 < comp.clauses.size(); ++c) {
    int32_t from = comp.clauses[c], to = comp.clauses[c + 1];
    // Empty clauses are skipped before the attribute of their first character is read.
    if (from >= to) continue;
    uint32_t colour = comp.attributes[static_cast<size_t>(from)] == 1 ? kEditSelectionColour : 0xFF000080;
    // i to j is a run of characters on the same line. A clause of characters 0 to 5 that wraps
    // before character 4 gives two rectangles, for 0 to 3 and for 4 to 5.
    for (int32_t i = from; i < to;) {
      int32_t j = i;
      while (j + 1 < to && placed[static_cast<size_t>(j + 1)].y == placed[static_cast<size_t>(i)].y) ++j;
      const Placed& p = placed[static_cast<size_t>(i)];
      const Placed& q = placed[static_cast<size_t>(j)];
      RECT r{p.x, p.y, q.x + q.width, p.y + view->lineHeight};
      TextSurface_addRect(surface, &r, colour);
      i = j + 1;
    }
  }
  // A glyph run has one origin, so the text is cut at the same line changes, this time regardless
  // of clauses. It is added after the backgrounds to lie on top of them.
  for (int32_t i = 0; i < n;) {
    int32_t j = i;
    while (j + 1 < n && placed[static_cast<size_t>(j + 1)].y == placed[static_cast<size_t>(i)].y) ++j;
    TextSurface_addGlyphRun(surface, placed[static_cast<size_t>(i)].x, placed[static_cast<size_t>(i)].y, comp.text.data() + i, j - i + 1);
    i = j + 1;
  }
  RECT cursor = EditView_compositionCaret(view, comp);
  // The cursor inverts what is beneath it; the former mode is put back so that later rectangles
  // are drawn as before.
  int32_t old = TextSurface_setRectMode(surface, TEXT_SURFACE_INVERT);
  TextSurface_addRect(surface, &cursor, 0xFFFFFFFF);
  TextSurface_setRectMode(surface, old);
}

RECT EditView_compositionCaret(const EditView* view, const EditComposition& comp) {
  std::vector<Placed> placed = placeComposition(view, comp);
  // A cursor outside the text is moved to the nearest end; the upper bound is valid because
  // placeComposition adds an entry after the last character.
  const Placed& p = placed[static_cast<size_t>(std::clamp<int32_t>(comp.cursor, 0, static_cast<int32_t>(comp.text.size())))];
  return {p.x, p.y, p.x + 2, p.y + view->lineHeight};
}

void EditView_targetClause(const EditView* view, const EditComposition& comp, int* x, int* width) {
  *x = *width = 0;
  const EditMeasure* m = EditView_measure(view);
  int before = 0;
  for (size_t c = 0; c + 1 < comp.clauses.size(); ++c) {
    int32_t from = comp.clauses[c], to = comp.clauses[c + 1];
    // Each clause is measured on its own, without wrapping, and the widths are summed. With
    // clauses of 30 and 20 pixels and the second one marked 1, x is 30 and width 20.
    int w = Text_extent(m, comp.text.data() + from, to - from);
    if (from < to && comp.attributes[static_cast<size_t>(from)] == 1) {
      *x = before;
      *width = w;
      return;
    }
    before += w;
  }
}
