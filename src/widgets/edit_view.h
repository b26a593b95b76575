// The view of an edit document: the selection and caret, the undo and redo stacks, the wrap
// table that cuts document lines into view lines, and the mapping between positions and pixels.
// Selection and caret are view positions (view lines count segments of the wrap table in wrap
// mode, document lines otherwise); undo records keep document positions. The view keeps its
// wrap table in step with every change of the document and invalidates the pixels of its
// scroll view that must be drawn again. Pixels are in the view's document space, before
// scrolling. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rect.h"
#include "widgets/edit_doc.h"

struct EditMeasure;
struct FrameLayer;
struct TextSurface;

// The option word of a text edit.
enum : uint32_t {
  EDIT_MULTILINE = 0x4,
  EDIT_PASSWORD = 0x20,
  EDIT_NOHIDESEL = 0x100,
  EDIT_WRAP = 0x400,
  EDIT_READONLY = 0x800,
  EDIT_NOIME = 0x80000,
  EDIT_VSCROLL = 0x200000,
};

inline constexpr uint32_t kEditSelectionColour = 0xFFFFBEC1;

struct WrapSegment {
  int32_t line = 0, start = 0, length = 0;
};

struct EditUndoRecord {
  EditPos start, end;  // document positions
  std::u16string text;
};

struct EditView {
  EditDoc* doc = nullptr;
  int32_t docWidth = 0;
  int32_t sizedLines = -1;  // the line count the scroll ranges were last set for
  std::vector<EditUndoRecord> undo, redo;
  uint32_t textColour = 0xFFFFFFFF;  // red and blue exchanged (0xAABBGGRR)
  uint32_t edgeColour = 0;           // stored only
  RECT rect{};
  EditPos caret;
  int32_t fontSize = 21;
  int32_t lineHeight = 24;
  int32_t caretWidth = 2, caretHeight = 23;
  int32_t preferredX = 0;
  EditPos anchor, caretEnd;
  std::vector<WrapSegment> wrap;
  int32_t wrapWidth = 0x7FFFFFFF;
  int32_t imeMode = 0;
  uint32_t options = 0;
  bool focused = false;
  FrameLayer* scroll = nullptr;  // the "WINDOW" child
};

EditView* EditView_new();
// Detaches from the document (which stays).
void EditView_free(EditView* view);
void EditView_attach(EditView* view, EditDoc* doc);
const EditMeasure* EditView_measure(const EditView* view);
bool EditView_wraps(const EditView* view);

// The rectangle; the wrap table is built again at the scroll view's client width.
void EditView_setRect(EditView* view, const RECT* rect);
void EditView_rebuildWrap(EditView* view);
// The change callback of the document (kind 1 inserted, 2 changed, 3 removed).
void EditView_onDocChange(EditView* view, int kind, int32_t line);

int32_t EditView_lineCount(const EditView* view);
// The document line, start column and length of a view line.
WrapSegment EditView_lineInfo(const EditView* view, int32_t viewLine);
int32_t EditView_lineLength(const EditView* view, int32_t viewLine);
const char16_t* EditView_lineText(const EditView* view, int32_t viewLine);  // from the segment's start
EditPos EditView_viewToDoc(const EditView* view, EditPos pos);
EditPos EditView_docToView(const EditView* view, EditPos pos);
bool EditView_isValidPos(const EditView* view, EditPos pos);
// The first view line of a document line.
int32_t EditView_firstViewLine(const EditView* view, int32_t docLine);

void EditView_setSelection(EditView* view, EditPos anchor, EditPos caret);
// Ordered; true when the selection is not empty.
bool EditView_getSelection(const EditView* view, EditPos* start, EditPos* end);
std::u16string EditView_selectedText(const EditView* view);

void EditView_caretPoint(const EditView* view, EditPos pos, int* x, int* y);
RECT EditView_caretRect(const EditView* view, EditPos pos);
EditPos EditView_hitTest(const EditView* view, int x, int y);
EditPos EditView_verticalMove(const EditView* view, EditPos pos, int32_t lines, int preferredX);
EditPos EditView_lineStart(const EditView* view, EditPos pos);  // of pos's document line
EditPos EditView_lineEnd(const EditView* view, EditPos pos);
bool EditView_prevChar(const EditView* view, EditPos* pos);
bool EditView_nextChar(const EditView* view, EditPos* pos);
bool EditView_prevWord(const EditView* view, EditPos* pos);
bool EditView_nextWord(const EditView* view, EditPos* pos);
bool EditView_wordAt(const EditView* view, EditPos pos, EditPos* start, EditPos* end);
EditPos EditView_endPos(const EditView* view);

// Replaces the selection with text as one undo step; false when nothing changed (an empty text
// and no selection).
bool EditView_replaceSelection(EditView* view, const char16_t* text, int32_t count);
// Inserts text at the caret (no selection): LF, CR and CR LF break lines in a multi-line view
// and are dropped in a single-line one.
void EditView_insertText(EditView* view, const char16_t* text, int32_t count);
bool EditView_undo(EditView* view);
bool EditView_redo(EditView* view);

// The union of the pixel bands of two view lines (-1: the last).
void EditView_invalidateLines(EditView* view, int32_t from, int32_t to);
void EditView_invalidateRange(EditView* view, EditPos start, EditPos end);
// The selection behind the line (when focused or nohidesel), then its characters.
void EditView_drawLine(EditView* view, TextSurface* surface, int32_t viewLine);

// The composition laid out from the caret's point: a background per clause (clause i runs from
// offsets[i] to offsets[i + 1]; colour by its first attribute), the text, and the cursor
// rectangle after cursor characters. The pen wraps at the client width in wrap mode only.
struct EditComposition {
  std::u16string text;
  std::vector<uint8_t> attributes;
  std::vector<int32_t> clauses;  // starts, ascending, within the text; then the end
  int32_t cursor = 0;
};
void EditView_drawComposition(EditView* view, TextSurface* surface, const EditComposition& comp);
RECT EditView_compositionCaret(const EditView* view, const EditComposition& comp);
// The x and width of the clause under conversion, from the caret (0, 0 when there is none).
void EditView_targetClause(const EditView* view, const EditComposition& comp, int* x, int* width);
