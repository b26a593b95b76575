// The "TextEdit3D" class. Sections: state; refresh and notifications; scrolling; keys and
// characters; clipboard; mouse; focus and drawing; the class and its operations.
#include "widgets/text_edit3d.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "widgets/edit_font.h"
#include "widgets/edit_view.h"
#include "widgets/scroll_window.h"
#include "widgets/scrollbar3d.h"
#include "widgets/text_edit_ime.h"
#include "widgets/text_surface.h"
#include "widgets/widget_common.h"
#include "widgets/widget_pointer.h"

namespace {

// --- State -----------------------------------------------------------------------------------------------

constexpr int kDefaultFontSize = 21;
// Presses and selection changes share this timer, and TextEdit3D_releaseIme stops it by a literal
// 0, so the two values must change together.
constexpr int kEditTimer = 0;

// The clicks of all edits: the count of quick repeats, the deadline of the next and where the
// last press was.
struct Clicks {
  int count = 0;
  uint32_t deadline = 0;
  bool open = false;  // a deadline is running
  int x = 0, y = 0;
};

Clicks& clicks() {
  static Clicks c;
  return c;
}

int onCreate(FrameLayer* layer);

EditView* viewOf(const FrameLayer* layer) { return WidgetData_of<EditView>(layer, onCreate); }

const EditMeasure* measureOf(const EditView* v) { return EditView_measure(v); }

bool shiftHeld() { return Scene_keyHeld(VK_SHIFT); }
bool ctrlHeld() { return Scene_keyHeld(VK_CONTROL); }

// --- Refresh and notifications ---------------------------------------------------------------------------

void moveCaret(FrameLayer* layer, EditView* v) {
  int x = 0, y = 0, ox = 0, oy = 0;
  EditView_caretPoint(v, v->caret, &x, &y);
  TextEdit3D_scrollOffset(layer, &ox, &oy);
  // The caret point is in document pixels and the scroll window wants client pixels: a caret at y
  // 240 with the text scrolled by 72 goes to 168.
  ScrollWindow_setCaretPos(v->scroll, x - ox, y - oy);
}

// Keeps the caret's x as the goal for up, down and page moves. Those moves do not call this, so
// the goal survives a pass through a short line.
void takePreferredX(EditView* v) {
  int y = 0;
  EditView_caretPoint(v, v->caret, &v->preferredX, &y);
}

void notify(FrameLayer* layer, int code) { FrameLayer_notifyParent(layer->parent, layer->id, code, 0); }

// After a change of the text: widths, scrolling, the caret, and 768 then 4097.
void afterChange(FrameLayer* layer, EditView* v) {
  // The ranges come first because the scrolling after it works against them, and a line may just
  // have been added. Only the caret's line is measured; without wrapping the stored width can grow
  // here but not shrink.
  TextEdit3D_updateDocWidth(layer, v->caret.line, v->caret.line);
  TextEdit3D_scrollToCaret(layer, false);
  takePreferredX(v);
  // TextEdit3D_scrollToCaret places the caret only when it asks for a scroll, so it is placed
  // again here for a change that stays within the view.
  moveCaret(layer, v);
  notify(layer, TEXTEDIT_CHANGED);
  notify(layer, TEXTEDIT_SELECTION);
}

void replace(FrameLayer* layer, EditView* v, const char16_t* text, int32_t count) {
  if (EditView_replaceSelection(v, text, count)) afterChange(layer, v);
}

// --- Scrolling -------------------------------------------------------------------------------------------

// The scroll request of WM_HSCROLL / WM_VSCROLL with the position as a whole number.
void scrollBy(FrameLayer* layer, EditView* v, int bar, uint32_t code, int32_t position) {
  ScrollMessage info;
  info.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POSITION;
  ScrollWindow_getScrollInfo(v->scroll, bar, &info);
  int32_t old = info.position;
  int64_t next = old;
  switch (code) {
    case SB_LINEUP: next = int64_t(old) - 1; break;
    case SB_LINEDOWN: next = int64_t(old) + 1; break;
    case SB_PAGEUP: next = int64_t(old) - info.page; break;
    case SB_PAGEDOWN: next = int64_t(old) + info.page; break;
    // Only the track position is stored; the text moves on SB_THUMBTRACK, so this case leaves
    // before the position, the text and the caret are touched.
    case SB_THUMBPOSITION: {
      ScrollMessage track;
      track.mask = 0x10;
      track.trackPosition = position;
      ScrollWindow_setScrollInfo(v->scroll, bar, &track);
      return;
    }
    case SB_THUMBTRACK: next = position; break;
    case SB_TOP: next = info.min; break;
    // The range includes its last value, hence the 1: with max 100 and page 20 the last position
    // is 81, which shows 81 to 100.
    case SB_BOTTOM: next = int64_t(info.max) - info.page + 1; break;
    default: break;
  }
  ScrollMessage set;
  set.mask = SCROLL_MASK_POSITION | 0x08;
  set.position = static_cast<int32_t>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX));
  ScrollWindow_setScrollInfo(v->scroll, bar, &set);
  // The position is read back instead of trusting next, so the pixels move by what the scroll
  // window accepted; a request it limits would otherwise shift the text too far.
  int32_t now = bar == SCROLL_BAR_VERTICAL ? ScrollWindow_vscrollPos(v->scroll) : ScrollWindow_hscrollPos(v->scroll);
  moveCaret(layer, v);
  if (now == old) return;
  if (bar == SCROLL_BAR_VERTICAL) {
    ScrollWindow_scroll(v->scroll, 0, static_cast<int>(std::clamp<int64_t>((int64_t(old) - now) * v->lineHeight, INT32_MIN, INT32_MAX)));
  } else {
    ScrollWindow_scroll(v->scroll, static_cast<int>(std::clamp<int64_t>((int64_t(old) - now) * measureOf(v)->averageWidth, INT32_MIN, INT32_MAX)), 0);
    Ime3DScreen_setDirty();
  }
  // The composition is drawn at an origin taken from the scroll offset, so it has to be rebuilt
  // when that offset changes.
  if (TextEdit3D_composing(layer)) Ime3DScreen_setDirty();
}

// Steps from `from` by `step` (at least 1) until `to` is reached; the end.
int64_t stepTo(int64_t from, int64_t to, int64_t step) {
  if (to == from) return from;
  // Rounds the number of steps up, so the result reaches or passes the goal: from 0 to 50 by 24
  // takes (50 + 23) / 24 = 3 steps and ends at 72.
  int64_t k = ((to > from ? to - from : from - to) + step - 1) / step;
  return to > from ? from + k * step : from - k * step;
}

// Rounds towards minus infinity where plain division rounds towards zero: -5 by 3 gives -((5 + 2)
// / 3) = -2, not -1. The divisor must be positive.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// --- Keys and characters ---------------------------------------------------------------------------------

void extendOrMove(FrameLayer* layer, EditView* v, EditPos pos, bool extend) {
  TextEdit3D_select(layer, extend ? v->anchor : pos, pos, false);
}

// Scrolls first and then moves the caret by the number of lines the view really moved, so the
// caret keeps its place on the screen. When the view cannot scroll further, the move is by 0
// lines.
void pageMove(FrameLayer* layer, EditView* v, uint32_t code) {
  int32_t before = ScrollWindow_vscrollPos(v->scroll);
  scrollBy(layer, v, SCROLL_BAR_VERTICAL, code, 0);
  int32_t lines = ScrollWindow_vscrollPos(v->scroll) - before;
  extendOrMove(layer, v, EditView_verticalMove(v, v->caret, lines, v->preferredX), shiftHeld());
}

// With shift the selection grows from the anchor. Without it an existing selection is only
// collapsed onto its anchor, and the target is reached by the next press.
void moveTo(FrameLayer* layer, EditView* v, EditPos target) {
  EditPos a, b;
  if (shiftHeld()) {
    if (EditView_isValidPos(v, target)) TextEdit3D_select(layer, v->anchor, target, false);
  } else if (EditView_getSelection(v, &a, &b)) {
    TextEdit3D_select(layer, v->anchor, v->anchor, false);
  } else {
    TextEdit3D_select(layer, target, target, false);
  }
  takePreferredX(v);
}

void horizontal(FrameLayer* layer, EditView* v, bool right) {
  bool shift = shiftHeld(), ctrl = ctrlHeld();
  EditPos a, b;
  if (!shift && !ctrl && EditView_getSelection(v, &a, &b)) {
    EditPos to = right ? b : a;
    TextEdit3D_select(layer, to, to, false);
  } else {
    EditPos pos = v->caret;
    if (ctrl) right ? EditView_nextWord(v, &pos) : EditView_prevWord(v, &pos);
    else right ? EditView_nextChar(v, &pos) : EditView_prevChar(v, &pos);
    extendOrMove(layer, v, pos, shift);
  }
  takePreferredX(v);
}

void deleteForward(FrameLayer* layer, EditView* v) {
  DebugLog(u"[Delete]\n");
  EditPos a, b;
  if (!EditView_getSelection(v, &a, &b)) {
    EditPos next = v->caret;
    EditView_nextChar(v, &next);
    // Makes the next character the selection, so that one path deletes both cases. The view is set
    // directly, without the 4097 and the scrolling of TextEdit3D_select. If nothing follows the
    // caret, no selection results and the check below stops the deletion.
    EditView_setSelection(v, v->caret, next);
  }
  if (EditView_getSelection(v, &a, &b)) replace(layer, v, u"", 0);
}

void onKeyDown(FrameLayer* layer, EditView* v, uint32_t key) {
  bool ctrl = ctrlHeld();
  switch (key) {
    case VK_PRIOR: pageMove(layer, v, SB_PAGEUP); break;
    case VK_NEXT: pageMove(layer, v, SB_PAGEDOWN); break;
    case VK_END: moveTo(layer, v, ctrl ? EditView_endPos(v) : EditView_lineEnd(v, v->caret)); break;
    case VK_HOME: moveTo(layer, v, ctrl ? EditPos{0, 0} : EditView_lineStart(v, v->caret)); break;
    case VK_LEFT: horizontal(layer, v, false); break;
    case VK_RIGHT: horizontal(layer, v, true); break;
    case VK_UP:
    case VK_DOWN:
      extendOrMove(layer, v, EditView_verticalMove(v, v->caret, key == VK_UP ? -1 : 1, v->preferredX), shiftHeld());
      break;
    case VK_DELETE:
      if (!TextEdit3D_isReadOnly(layer)) deleteForward(layer, v);
      break;
    case VK_F5: {
      EditPos a, b;
      if (EditView_wordAt(v, v->caret, &a, &b)) TextEdit3D_select(layer, a, b, false);
      break;
    }
    default: break;
  }
}

void enterWithIndent(FrameLayer* layer, EditView* v) {
  // A wrapped line has several view lines but one indent, so the caret is turned into a document
  // position before the line's start is read.
  EditPos d = EditView_viewToDoc(v, v->caret);
  const char16_t* line = EditDoc_lineText(v->doc, d.line);
  // Counts the blanks before the caret only: with two tabs before "abc", a caret after the first
  // tab copies one, a caret inside "abc" copies both.
  int32_t run = 0;
  while (run < d.column && (line[run] == u' ' || line[run] == u'\t')) ++run;
  std::u16string text = u"\r\n" + std::u16string(line, static_cast<size_t>(run));
  replace(layer, v, text.data(), static_cast<int32_t>(text.size()));
}

void copySelection(FrameLayer* layer, EditView* v) {
  if (TextEdit3D_isPassword(layer)) return;  // a password never reaches the clipboard
  EditPos a, b;
  EditView_getSelection(v, &a, &b);
  EditDoc_copyToClipboard(v->doc, EditView_viewToDoc(v, a), EditView_viewToDoc(v, b));
}

void paste(FrameLayer* layer, EditView* v) {
  DebugLog(u"[Paste]\n");
  uint32_t start = Timer_GetTime();
  std::u16string text;
  if (!Window_GetClipboardText(&text)) return;
  replace(layer, v, text.data(), static_cast<int32_t>(text.size()));
  DebugLog(u"Paste Time = %d\n", static_cast<int>(Timer_GetTime() - start));
}

void onChar(FrameLayer* layer, EditView* v, uint32_t code) {
  bool readOnly = TextEdit3D_isReadOnly(layer);
  EditPos a, b;
  // Ctrl with a letter arrives as the letter's place in the alphabet: Ctrl+A is 1, Ctrl+C 3,
  // Ctrl+V 22, Ctrl+X 24, Ctrl+Y 25 and Ctrl+Z 26.
  switch (code) {
    case 1:
      DebugLog(u"[Select All]\n");
      TextEdit3D_select(layer, {0, 0}, EditView_endPos(v), false);
      return;
    case 3:
      DebugLog(u"[Copy]\n");
      copySelection(layer, v);
      return;
    case 8:
      if (readOnly) return;
      DebugLog(u"[Backspace]\n");
      if (!EditView_getSelection(v, &a, &b)) {
        EditPos prev = v->caret;
        EditView_prevChar(v, &prev);
        EditView_setSelection(v, prev, v->caret);
      }
      if (EditView_getSelection(v, &a, &b)) replace(layer, v, u"", 0);
      return;
    case 13:
      if (!readOnly && (v->options & EDIT_MULTILINE)) enterWithIndent(layer, v);
      return;
    case 22:
      if (!readOnly) paste(layer, v);
      return;
    case 24:
      // A password stops the whole cut, not just the copy, since deleting text that never reached
      // the clipboard would lose it.
      if (readOnly || TextEdit3D_isPassword(layer)) return;
      DebugLog(u"[Cat]\n");
      copySelection(layer, v);
      if (EditView_getSelection(v, &a, &b)) replace(layer, v, u"", 0);
      return;
    case 25:
      if (EditView_redo(v)) afterChange(layer, v);
      return;
    case 26:
      if (EditView_undo(v)) afterChange(layer, v);
      return;
    case 27:
      DebugLog(u"[Escape]\n");
      TextEdit3D_select(layer, v->caret, v->caret, false);
      return;
    default:
      break;
  }
  if (readOnly) return;
  if (code == u'\t' && !(v->options & EDIT_MULTILINE)) return;
  // Control characters no row above names are not typed into the text.
  if (code < 0x20 && code != u'\t') return;
  char16_t c = static_cast<char16_t>(code);
  replace(layer, v, &c, 1);
}

intptr_t onKey(FrameLayer* layer, int kind, uint32_t code, LPARAM lparam) {
  EditView* v = viewOf(layer);
  if (!v) return 0;
  if (kind == KEY_DOWN) {
    // Tab, Return and Escape go to the group on key down in both kinds of edit, up and down only
    // when there is a single line. A multi-line edit still breaks its line on Return, through
    // character 13 in onChar.
    bool single = !(v->options & EDIT_MULTILINE);
    if (((code == VK_UP || code == VK_DOWN) && single) || code == VK_TAB || code == VK_RETURN || code == VK_ESCAPE)
      return FrameLayer_groupKeyHandler(layer, kind, code, lparam);
    onKeyDown(layer, v, code);
  } else if (kind == KEY_CHAR) {
    onChar(layer, v, code);
  }
  return 0;
}

// --- Mouse -----------------------------------------------------------------------------------------------

void pointer(FrameLayer* layer, const EditView* v, int* x, int* y) {
  D3DXVECTOR2 p;
  Widget_getPointerPoint(&p);
  Widget_projectToLayer(layer, &p);
  *x = static_cast<int>(p.x) - v->rect.left;
  *y = static_cast<int>(p.y) - v->rect.top;
}

EditPos hitAt(FrameLayer* layer, const EditView* v, int x, int y) {
  int ox = 0, oy = 0;
  TextEdit3D_scrollOffset(layer, &ox, &oy);
  return EditView_hitTest(v, Int_saturatingAdd(x, ox), Int_saturatingAdd(y, oy));
}

void onPress(FrameLayer* layer, EditView* v) {
  int x = 0, y = 0;
  pointer(layer, v, &x, &y);
  Clicks& c = clicks();
  uint32_t now = Timer_GetTime();
  // The signed difference keeps working when the clock wraps: a deadline of 5 and a time of
  // 0xFFFFFFF0 are 21 apart. The pointer must not have moved by even one pixel.
  if (c.open && static_cast<int32_t>(c.deadline - now) > 0 && x == c.x && y == c.y) {
    ++c.count;
    EditPos a, b;
    if (c.count == 1) {
      if (EditView_wordAt(v, v->caret, &a, &b)) TextEdit3D_select(layer, a, b, false);
      c.deadline = now + Window_GetDoubleClickTime();
    } else if (c.count == 2) {
      // No new double-click time: repeats within this one only count.
      TextEdit3D_select(layer, EditView_lineStart(v, v->caret), EditView_lineEnd(v, v->caret), false);
    }
    return;
  }
  // Comes before the hit is selected, because onFocus selects the whole text of a single-line edit
  // and would overwrite the caret set below.
  if (FrameLayer_getFocus() != layer) FrameLayer_SetFocus(layer);
  // The capture must be held before the selection changes: TextEdit3D_select stops the timer when
  // this layer has no capture.
  FrameLayer_setCapture(layer);
  FrameLayer_setTimer(layer, kEditTimer);
  EditPos hit = hitAt(layer, v, x, y);
  extendOrMove(layer, v, hit, shiftHeld());
  takePreferredX(v);
  c.count = 0;
  c.x = x;
  c.y = y;
  c.deadline = now + Window_GetDoubleClickTime();
  c.open = true;
}

intptr_t onMouse(FrameLayer* layer, int kind, WPARAM wparam) {
  EditView* v = viewOf(layer);
  if (!v) return 0;
  switch (kind) {
    case MOUSE_LDOWN: onPress(layer, v); return 0;
    case MOUSE_MOVE:
      if (FrameLayer_getCapture() == layer) {
        int x = 0, y = 0;
        pointer(layer, v, &x, &y);
        TextEdit3D_select(layer, v->anchor, hitAt(layer, v, x, y), false);
      }
      return 0;
    case MOUSE_LUP:
      if (FrameLayer_getCapture() == layer) {
        FrameLayer_releaseCapture();
        FrameLayer_killTimer(layer, kEditTimer);
      }
      return 0;
    case MOUSE_WHEEL: {
      // Three lines a notch (a notch is 120).
      int delta = static_cast<int16_t>(HiWord(wparam));
      int64_t top = ScrollWindow_vscrollPos(v->scroll) - int64_t(3) * delta / 120;
      scrollBy(layer, v, SCROLL_BAR_VERTICAL, SB_THUMBTRACK, static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)));
      return 0;
    }
    case MOUSE_HITTEST: {
      D3DXVECTOR2 p;
      Widget_getPointerPoint(&p);
      Widget_projectToLayer(layer, &p);
      return p.x >= v->rect.left && p.x < v->rect.right && p.y >= v->rect.top && p.y < v->rect.bottom ? 1 : 0;
    }
    default: return 0;
  }
}

void onTimer(FrameLayer*, FrameLayerTimer*) {}  // timer 0 only runs while the button is held

// --- Focus and drawing -----------------------------------------------------------------------------------

void invalidateSelection(EditView* v) {
  EditPos a, b;
  if (EditView_getSelection(v, &a, &b)) EditView_invalidateRange(v, a, b);
}

void onFocus(FrameLayer* layer, int gained) {
  EditView* v = viewOf(layer);
  if (!v) return;
  v->focused = gained != 0;
  if (gained) {
    ScrollWindow_setCaretSize(v->scroll, v->caretWidth, v->lineHeight - 1);
    ScrollWindow_showCaret(v->scroll);
    moveCaret(layer, v);
    TextEdit3D_takeIme(layer);
    if (!(v->options & EDIT_MULTILINE)) TextEdit3D_select(layer, {0, 0}, EditView_endPos(v), false);
  } else {
    ScrollWindow_hideCaret(v->scroll);
    TextEdit3D_releaseIme(layer);
  }
  invalidateSelection(v);
}

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  EditView* v = viewOf(layer);
  if (!v || !v->scroll) return;
  Render_setTransform(D3DTS_WORLD, &context->world);
  RECT dirty = ScrollWindow_dirty(v->scroll);
  if (dirty.left >= dirty.right || dirty.top >= dirty.bottom) return;
  int ox = 0, oy = 0;
  TextEdit3D_scrollOffset(layer, &ox, &oy);
  // The origin first, so that the pass drops the items scrolled out of the area.
  TextSurface_setOrigin(ScrollWindow_textSurface(v->scroll), ox, oy);
  TextSurface* surface = ScrollWindow_beginText(v->scroll);
  TextSurface_setFontSize(surface, v->fontSize);
  TextSurface_setColor(surface, TextEdit3D_swapRedBlue(v->textColour));
  TextSurface_setMask(surface, TextEdit3D_isPassword(layer) ? 1 : 0);
  int32_t last = EditView_lineCount(v) - 1;
  int64_t below = std::max<int64_t>(600, v->rect.bottom - v->rect.top);
  int32_t first = static_cast<int32_t>(std::max<int64_t>(0, oy / std::max(1, v->lineHeight)));
  int32_t end = static_cast<int32_t>(std::min<int64_t>(last, (oy + below) / std::max(1, v->lineHeight)));
  for (int32_t line = first; line <= end; ++line) EditView_drawLine(v, surface, line);
  ScrollWindow_endText(v->scroll);
}

int onCreate(FrameLayer* layer) {
  auto* v = EditView_new();
  // Must be set before TextEdit3D_setRect below, which finds the view through the layer and would
  // otherwise return without doing anything. The scroll child and the document must exist by then
  // too, as both are used there.
  layer->data = v;
  layer->inputMode = IM_ALL_KEYS | IM_CHARS;
  layer->camera = 0;  // the design space, whatever the parent's; the scroll view inherits it
  v->scroll = ScrollWindow_create(0, layer);
  FrameLayer_SetVisible(v->scroll, 1);
  EditView_attach(v, EditDoc_new());
  RECT r{0, 0, 800, 600};
  TextEdit3D_setRect(layer, &r);
  return 1;
}

void onDestroy(FrameLayer* layer) {
  EditView* v = viewOf(layer);
  if (!v) return;
  // Done first, as the input method's state may hold a pointer to this layer and would keep it
  // past its end.
  TextEdit3D_releaseIme(layer);
  if (FrameLayer_getCapture() == layer) FrameLayer_releaseCapture();
  // The document is freed here and not with the view, so its pointer is saved before the view
  // goes; the view is attached to it and therefore goes first.
  EditDoc* doc = v->doc;
  EditView_free(v);
  EditDoc_free(doc);
  layer->data = nullptr;
}

intptr_t onMessage(FrameLayer* layer, uint32_t message, WPARAM wparam, LPARAM) {
  EditView* v = viewOf(layer);
  if (!v || (message != WM_HSCROLL && message != WM_VSCROLL)) return 0;
  scrollBy(layer, v, message == WM_VSCROLL ? SCROLL_BAR_VERTICAL : SCROLL_BAR_HORIZONTAL, LoWord(wparam), HiWord(wparam));
  return 0;
}

void registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  c.onDraw = onDraw;
  c.onKey = onKey;
  c.onMouse = onMouse;
  c.onTimer = onTimer;
  c.onFocus = onFocus;
  c.onMessage = onMessage;
  Widget_registerClass(u"TextEdit3D", c);
}

// The scroll ranges for a document of width pixels and lines view lines.
void setDocSize(EditView* v, int32_t width, int32_t lines) {
  DebugLog(u"Wnd_SetDocSize %d, %d\n", width, lines);
  RECT client = ScrollWindow_clientRect(v->scroll);
  const EditMeasure* m = measureOf(v);
  ScrollMessage h;
  h.mask = 0x0B;
  h.min = 0;
  h.max = 0x7FFFFFFF;
  h.page = (client.right - client.left) / m->averageWidth;
  ScrollWindow_setScrollInfo(v->scroll, SCROLL_BAR_HORIZONTAL, &h);
  ScrollMessage vi;
  vi.mask = 0x0F;
  vi.min = 0;
  vi.max = lines;
  vi.page = (client.bottom - client.top + v->lineHeight) / std::max(1, v->lineHeight);
  vi.position = ScrollWindow_vscrollPos(v->scroll);
  ScrollWindow_setScrollInfo(v->scroll, SCROLL_BAR_VERTICAL, &vi);
}

}  // namespace

// --- Operations ----------------------------------------------------------------------------------------------

FrameLayer* TextEdit3D_create(int32_t id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"TextEdit3D", id, parent);
}

bool TextEdit3D_is(const FrameLayer* layer) { return viewOf(layer) != nullptr; }
EditView* TextEdit3D_view(const FrameLayer* layer) { return viewOf(layer); }

FrameLayer* TextEdit3D_scrollView(const FrameLayer* layer) {
  EditView* v = viewOf(layer);
  return v ? v->scroll : nullptr;
}

bool TextEdit3D_isReadOnly(const FrameLayer* layer) {
  EditView* v = viewOf(layer);
  return v && (v->options & EDIT_READONLY);
}

bool TextEdit3D_isPassword(const FrameLayer* layer) {
  EditView* v = viewOf(layer);
  return v && (v->options & EDIT_PASSWORD);
}

void TextEdit3D_scrollOffset(FrameLayer* layer, int* x, int* y) {
  EditView* v = viewOf(layer);
  *x = *y = 0;
  if (!v) return;
  // Positions count average character widths across and lines down, so a vertical position of 3 at
  // line height 24 is 72 pixels. The products are formed in 64 bits and then clamped.
  int64_t ox = int64_t(ScrollWindow_hscrollPos(v->scroll)) * measureOf(v)->averageWidth;
  int64_t oy = int64_t(ScrollWindow_vscrollPos(v->scroll)) * v->lineHeight;
  *x = static_cast<int>(std::clamp<int64_t>(ox, INT32_MIN, INT32_MAX));
  *y = static_cast<int>(std::clamp<int64_t>(oy, INT32_MIN, INT32_MAX));
}

void TextEdit3D_setFontSize(FrameLayer* layer, int32_t size) {
  EditView* v = viewOf(layer);
  if (!v) return;
  v->fontSize = size < 1 ? kDefaultFontSize : size;
  v->lineHeight = v->fontSize + 3;
  v->caretHeight = v->lineHeight - 1;
  // Without wrapping the stored width otherwise only grows, so it has to start from 0 to fit a
  // smaller font.
  v->docWidth = 0;
  // No line count equals -1, so TextEdit3D_updateDocWidth cannot take its early return and the
  // page sizes are computed anew.
  v->sizedLines = -1;
  EditView_rebuildWrap(v);
  TextEdit3D_updateDocWidth(layer, 0, EditView_lineCount(v) - 1);
  if (FrameLayer_getFocus() == layer) {
    ScrollWindow_hideCaret(v->scroll);
    ScrollWindow_setCaretSize(v->scroll, v->caretWidth, v->lineHeight - 1);
    ScrollWindow_showCaret(v->scroll);
    moveCaret(layer, v);
    Ime3DScreen_setFontSize(v->fontSize);
  }
}

void TextEdit3D_setRect(FrameLayer* layer, const RECT* rect) {
  EditView* v = viewOf(layer);
  if (!v || !rect) return;
  ScrollWindow_setRect(v->scroll, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  EditView_setRect(v, rect);
  v->sizedLines = -1;
  TextEdit3D_updateDocWidth(layer, 0, EditView_lineCount(v) - 1);
}

void TextEdit3D_setOptions(FrameLayer* layer, uint32_t options) {
  EditView* v = viewOf(layer);
  if (!v) return;
  v->options = options;
  ScrollWindow_setFlags(v->scroll, options);
  EditView_rebuildWrap(v);
  EditView_setSelection(v, EditView_docToView(v, EditView_viewToDoc(v, v->anchor)), v->caret);
  v->sizedLines = -1;
  TextEdit3D_updateDocWidth(layer, 0, EditView_lineCount(v) - 1);
}

void TextEdit3D_setImeMode(FrameLayer* layer, int32_t kind) {
  // Takes effect at the next focus, when TextEdit3D_takeIme reads it; 1 opens the input method
  // unless EDIT_NOIME is set.
  if (EditView* v = viewOf(layer)) v->imeMode = kind;
}

void TextEdit3D_setColors(FrameLayer* layer, uint32_t text, uint32_t edge) {
  EditView* v = viewOf(layer);
  if (!v) return;
  v->textColour = text | 0xFF000000u;
  v->edgeColour = edge;
  ScrollWindow_invalidate(v->scroll, nullptr);
}

int TextEdit3D_setText(FrameLayer* layer, const char16_t* text) {
  EditView* v = viewOf(layer);
  if (!v) return 0;
  // Set on the view directly, so that the parent is not told of a selection that exists only for
  // the replacement.
  EditView_setSelection(v, {0, 0}, EditView_endPos(v));
  // The copy turns null into an empty text and stays valid if the caller's pointer leads into the
  // document being replaced.
  std::u16string copy = text ? text : u"";
  replace(layer, v, copy.data(), static_cast<int32_t>(copy.size()));
  TextEdit3D_select(layer, {0, 0}, {0, 0}, false);
  takePreferredX(v);
  return 1;
}

void TextEdit3D_copyText(FrameLayer* layer, char16_t* buffer, int32_t capacity) {
  if (EditView* v = viewOf(layer)) EditDoc_copyText(v->doc, buffer, capacity);
}

int32_t TextEdit3D_getTextLength(FrameLayer* layer) {
  EditView* v = viewOf(layer);
  return v ? EditDoc_textLength(v->doc) : 0;
}

void TextEdit3D_replaceSelection(FrameLayer* layer, const char16_t* text, int32_t count) {
  if (EditView* v = viewOf(layer)) replace(layer, v, text, count);
}

void TextEdit3D_select(FrameLayer* layer, EditPos anchor, EditPos caret, bool centre) {
  EditView* v = viewOf(layer);
  if (!v) return;
  if (!EditView_isValidPos(v, anchor)) anchor = EditView_endPos(v);
  if (!EditView_isValidPos(v, caret)) caret = EditView_endPos(v);
  // An unchanged selection ends here: no 4097, no scrolling, and centre has no effect.
  if (EditPos_compare(anchor, v->anchor) == 0 && EditPos_compare(caret, v->caretEnd) == 0) return;
  if (FrameLayer_getFocus() == layer && TextEdit3D_composing(layer)) Ime3DScreen_setDirty();
  // The old range is marked while it is still known, and the new one after the change; leaving out
  // either would keep outdated highlighting on the surface.
  invalidateSelection(v);
  EditView_setSelection(v, anchor, caret);
  invalidateSelection(v);
  notify(layer, TEXTEDIT_SELECTION);
  FrameLayer_setTimer(layer, kEditTimer);
  // Outside a drag the timer is stopped at once; it keeps running only while this layer holds the
  // capture.
  if (FrameLayer_getCapture() != layer) FrameLayer_killTimer(layer, kEditTimer);
  TextEdit3D_scrollToCaret(layer, centre);
  moveCaret(layer, v);
}

void TextEdit3D_scrollToCaret(FrameLayer* layer, bool centre) {
  EditView* v = viewOf(layer);
  if (!v || EditView_lineCount(v) == 0) return;
  RECT target = EditView_caretRect(v, v->caret);
  // During a composition the point to keep in view is the cursor inside the composition, not the
  // caret in the document.
  if (TextEdit3D_composing(layer)) target = EditView_compositionCaret(v, TextEdit3D_composition());
  int ox = 0, oy = 0;
  TextEdit3D_scrollOffset(layer, &ox, &oy);
  RECT c = ScrollWindow_clientRect(v->scroll);
  int64_t left = ox, top = oy, right = int64_t(ox) + c.right, bottom = int64_t(oy) + c.bottom;
  int64_t lh = std::max(1, v->lineHeight);
  int32_t topLine = ScrollWindow_vscrollPos(v->scroll);
  if (centre) {
    ScrollMessage info;
    info.mask = SCROLL_MASK_PAGE;
    ScrollWindow_getScrollInfo(v->scroll, SCROLL_BAR_VERTICAL, &info);
    scrollBy(layer, v, SCROLL_BAR_VERTICAL, SB_THUMBTRACK, v->caret.line - info.page / 2);
  } else if (target.top < top) {
    int64_t line = floorDiv(stepTo(top, target.top, lh), lh);
    if (line == topLine) --line;
    scrollBy(layer, v, SCROLL_BAR_VERTICAL, SB_THUMBTRACK, static_cast<int32_t>(line));
  } else if (int64_t(target.top) + lh > bottom) {
    int64_t line = floorDiv(stepTo(bottom, int64_t(target.top) + lh, lh) - c.bottom, lh);
    if (line == topLine) ++line;
    scrollBy(layer, v, SCROLL_BAR_VERTICAL, SB_THUMBTRACK, static_cast<int32_t>(std::min<int64_t>(line, INT32_MAX)));
  }
  if (EditView_wraps(v)) return;  // wrapped lines never reach beyond the client width
  const EditMeasure* m = measureOf(v);
  // Sideways the view jumps by 16 average characters, at most half the client width, so typing at
  // the edge does not scroll on each character.
  int64_t step = std::max<int64_t>(1, std::min<int64_t>(16 * int64_t(m->averageWidth), c.right / 2));
  int32_t hpos = ScrollWindow_hscrollPos(v->scroll);
  if (target.left < left) {
    int64_t pos = floorDiv(stepTo(left, target.left, step), m->averageWidth);
    if (pos == hpos) --pos;
    scrollBy(layer, v, SCROLL_BAR_HORIZONTAL, SB_THUMBTRACK, static_cast<int32_t>(std::max<int64_t>(pos, INT32_MIN)));
  } else if (target.right > right) {
    // With width 800, average width 10 and the view at 0, a target ending at 805 moves the right
    // edge to 960, so the left edge is at 160, position 16.
    int64_t pos = floorDiv(stepTo(right, target.right, step) - c.right, m->averageWidth);
    if (pos == hpos) ++pos;
    DebugLog(u"scroll : %d\n", static_cast<int>(pos));
    scrollBy(layer, v, SCROLL_BAR_HORIZONTAL, SB_THUMBTRACK, static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX)));
  }
}

void TextEdit3D_updateDocWidth(FrameLayer* layer, int32_t firstLine, int32_t lastLine) {
  EditView* v = viewOf(layer);
  if (!v || EditView_lineCount(v) == 0) return;
  RECT c = ScrollWindow_clientRect(v->scroll);
  int32_t width = v->docWidth;
  if (EditView_wraps(v)) {
    width = c.right - c.left;
  } else {
    const EditMeasure* m = measureOf(v);
    int widest = 0;
    int32_t last = std::min(lastLine, EditView_lineCount(v) - 1);
    for (int32_t line = std::max(0, firstLine); line <= last; ++line)
      widest = std::max(widest, Text_extent(m, EditView_lineText(v, line), EditView_lineLength(v, line)));
    int x = 0, y = 0;
    EditView_caretPoint(v, v->caret, &x, &y);
    widest = std::max(widest, x);
    int64_t step = std::max<int64_t>(1, std::min<int64_t>(16 * int64_t(m->averageWidth), (c.right - c.left) / 2));
    // The width grows in steps too: from 0 to a widest line of 500 by 160 gives 640, so that not
    // each typed character changes the scroll ranges.
    if (widest > width) width = static_cast<int32_t>(std::min<int64_t>(stepTo(width, widest, step), INT32_MAX));
  }
  int32_t lines = EditView_lineCount(v);
  if (width == v->docWidth && lines == v->sizedLines) return;
  v->docWidth = width;
  v->sizedLines = lines;
  setDocSize(v, width, lines);
}

uint32_t TextEdit3D_swapRedBlue(uint32_t colour) {
  // 0x80112233 becomes 0xFF332211; a second call restores the colour except for its alpha, which
  // stays 0xFF.
  return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

void TextEdit3D_resetForTests() {
  clicks() = Clicks{};
  TextEdit3D_imeResetForTests();
  EditFont_resetForTests();
}
