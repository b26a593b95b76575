// The text edits' input method: the window hook, the composition and the IME screen.
#include "widgets/text_edit_ime.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "shell/windows.h"
#include "widgets/edit_font.h"
#include "widgets/edit_view.h"
#include "widgets/scroll_window.h"
#include "widgets/text_edit3d.h"
#include "widgets/text_surface.h"
#include "widgets/widget_common.h"

namespace {

constexpr uint32_t kStringBytes = 256, kClauseBytes = 1024;
constexpr size_t kMaxUnits = kStringBytes / sizeof(char16_t);

// One state serves the whole program, since only one edit at a time can be the target. The surface
// is owned here and freed on release; target and screen are only borrowed layers.
struct ImeState {
  FrameLayer* target = nullptr;
  FrameLayer* screen = nullptr;
  TextSurface* surface = nullptr;
  EditComposition comp;
  // Set when text, cursor or scroll offset change and cleared in rebuild, which screenDraw runs at
  // the next drawing; several changes thus cost one rebuild.
  bool dirty = false;
  int32_t fontSize = 21;
  int count = 0;
};

ImeState& ime() {
  static ImeState s;
  return s;
}

HWND imeWindow(HWND given) { return given ? given : ImageWnd_get(); }

// Replacing the whole structure clears attributes, clauses and cursor along with the text. The
// surface keeps its picture until the next draw unless clearSurface is called too.
void emptyComposition() {
  ime().comp = EditComposition{};
  ime().dirty = true;
  Render_invalidate();
}

void clearSurface() {
  if (ime().surface) TextSurface_clear(ime().surface);
}

std::u16string readString(HWND window, uint32_t part) {
  char16_t units[kMaxUnits] = {};
  int32_t bytes = Window_ImmGetCompositionString(window, part, units, kStringBytes);
  // The call returns bytes, or a negative code on failure: 6 bytes give 3 units, a failure gives
  // an empty string.
  size_t n = std::clamp<int32_t>(bytes, 0, kStringBytes) / sizeof(char16_t);
  return std::u16string(units, n);
}

// The composition as the input method reports it, made safe: cut at 128 units, one attribute a
// unit, clause offsets kept while they ascend within the string (from 0, ending at its end), the
// cursor inside it.
void readComposition(HWND window) {
  EditComposition& c = ime().comp;
  c.text = readString(window, GCS_COMPSTR);
  int32_t n = static_cast<int32_t>(c.text.size());
  uint8_t attributes[kStringBytes] = {};
  int32_t count = std::clamp<int32_t>(Window_ImmGetCompositionString(window, GCS_COMPATTR, attributes, kStringBytes), 0, kStringBytes);
  c.attributes.assign(attributes, attributes + count);
  // Missing attributes are filled up with ATTR_INPUT and surplus ones dropped, so that text and
  // attributes can be indexed by the same unit.
  c.attributes.resize(static_cast<size_t>(n), ATTR_INPUT);
  uint32_t offsets[kClauseBytes / sizeof(uint32_t)] = {};
  int32_t bytes = std::clamp<int32_t>(Window_ImmGetCompositionString(window, GCS_COMPCLAUSE, offsets, kClauseBytes), 0, kClauseBytes);
  c.clauses.assign(1, 0);
  for (int32_t i = 0; i < bytes / 4; ++i) {
    uint32_t o = offsets[i];
    // For 5 units the offsets 0, 3, 2, 9 become 0, 3, 5: the 2 does not ascend, the 9 ends the
    // loop and the end is added below. Comparing unsigned keeps huge values from turning negative
    // in the cast.
    if (o > static_cast<uint32_t>(n)) break;
    if (static_cast<int32_t>(o) > c.clauses.back()) c.clauses.push_back(static_cast<int32_t>(o));
  }
  if (c.clauses.back() < n) c.clauses.push_back(n);
  // The cursor comes from an earlier message and may lie beyond a string that has become shorter.
  c.cursor = std::clamp(c.cursor, 0, n);
}

void traceFlags(uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char16_t* name;
  } kNames[] = {{GCS_COMPATTR, u"GCS_COMPATTR"},         {GCS_COMPCLAUSE, u"GCS_COMPCLAUSE"},
                {GCS_COMPREADATTR, u"GCS_COMPREADATTR"}, {GCS_COMPREADCLAUSE, u"GCS_COMPREADCLAUSE"},
                {GCS_COMPREADSTR, u"GCS_COMPREADSTR"},   {GCS_COMPSTR, u"GCS_COMPSTR"},
                {GCS_CURSORPOS, u"GCS_CURSORPOS"},       {GCS_DELTASTART, u"GCS_DELTASTART"},
                {GCS_RESULTCLAUSE, u"GCS_RESULTCLAUSE"}, {GCS_RESULTREADCLAUSE, u"GCS_RESULTREADCLAUSE"},
                {GCS_RESULTREADSTR, u"GCS_RESULTREADSTR"}, {GCS_RESULTSTR, u"GCS_RESULTSTR"},
                {CS_INSERTCHAR, u"CS_INSERTCHAR"},       {CS_NOMOVECARET, u"CS_NOMOVECARET"}};
  DebugLog(u"\nWM_IME_COMPOSITION (%d) %08X\n", static_cast<int>(Timer_GetTime()), flags);
  DebugLog(u"%d : %08X\n", ++ime().count, flags);
  for (const auto& n : kNames)
    if (flags & n.bit) DebugLog(u"%s\n", n.name);
}

void onComposition(HWND window, FrameLayer* edit, uint32_t flags) {
  ImeState& s = ime();
  bool secret = TextEdit3D_isPassword(edit);
  traceFlags(flags);
  if (flags == 0) {
    emptyComposition();
    clearSurface();
  }
  // One message can carry a result and the next composition together. The result is inserted
  // first, so that the new composition starts from the caret after it.
  if (flags & GCS_RESULTSTR) {
    std::u16string result = readString(window, GCS_RESULTSTR);
    if (!secret) DebugLog(u"決定文字列 [%s]\n", result.c_str());
    s.comp.cursor = 0;
    // The composition must be gone before the insertion, because TextEdit3D_scrollToCaret would
    // otherwise follow the composition's cursor instead of the caret.
    emptyComposition();
    clearSurface();
    if (!TextEdit3D_isReadOnly(edit)) TextEdit3D_replaceSelection(edit, result.data(), static_cast<int32_t>(result.size()));
  }
  if (flags & GCS_COMPSTR) {
    readComposition(window);
    s.dirty = true;
    if (!secret) DebugLog(u"GCS_COMPSTR (%d): %s\n", static_cast<int>(s.comp.text.size() * 2), s.comp.text.c_str());
    Render_invalidate();
  }
  // Handled after the string, so that the cursor is limited by the length of the new text. For
  // this flag the return value is the position itself, not a size.
  if (flags & GCS_CURSORPOS) {
    s.comp.cursor = std::clamp<int32_t>(Window_ImmGetCompositionString(window, GCS_CURSORPOS, nullptr, 0), 0,
                                        static_cast<int32_t>(s.comp.text.size()));
    s.dirty = true;
    EditView* v = TextEdit3D_view(edit);
    TextEdit3D_updateDocWidth(edit, v->caret.line, v->caret.line);
    TextEdit3D_scrollToCaret(edit, false);
    Render_invalidate();
  }
}

// A point of the edit layer in the window's client coordinates: through the layer's world
// matrix to the logical screen, then scaled to the window.
void layerToWindow(FrameLayer* edit, HWND window, int* x, int* y) {
  D3DXMATRIX world;
  FrameLayer_worldMatrix(edit, &world);
  D3DXVECTOR2 p{static_cast<float>(*x), static_cast<float>(*y)};
  D3DXVec2TransformCoord(&p, &p, &world);
  int lw = 0, lh = 0;
  Screen_getLogicalSize(&lw, &lh);
  WndRect client;
  float sx = 1, sy = 1;
  // If either size is unknown or empty the scale stays 1. A client width of 1600 over a logical
  // width of 800 doubles x, so 100 becomes 200.
  if (lw > 0 && lh > 0 && Window_GetClientRect(window, &client) && client.right > 0 && client.bottom > 0) {
    sx = static_cast<float>(client.right) / static_cast<float>(lw);
    sy = static_cast<float>(client.bottom) / static_cast<float>(lh);
  }
  *x = static_cast<int>(p.x * sx);
  *y = static_cast<int>(p.y * sy);
}

void rebuild() {
  ImeState& s = ime();
  DebugLog(u"Screen_Update\n");
  s.dirty = false;
  if (!s.surface) return;
  // Cleared before the test for an empty text below, so that an ended composition disappears.
  TextSurface_clear(s.surface);
  EditView* v = TextEdit3D_view(s.target);
  if (!v) return;
  RECT client = ScrollWindow_clientRect(v->scroll);
  int ox = 0, oy = 0;
  TextEdit3D_scrollOffset(s.target, &ox, &oy);
  TextSurface_setFontSize(s.surface, v->fontSize);
  TextSurface_setSize(s.surface, client.right - client.left, 0x7FFFFFFF);
  // The origin is the scroll offset, so the composition can be drawn in document coordinates like
  // the edit's own lines.
  TextSurface_setOrigin(s.surface, ox, oy);
  TextSurface_setColor(s.surface, 0xFFFFFFFF);
  TextSurface_setMask(s.surface, TextEdit3D_isPassword(s.target) ? 1 : 0);
  if (s.comp.text.empty()) return;
  TextSurface_begin(s.surface, nullptr);
  EditView_drawComposition(v, s.surface, s.comp);
  TextSurface_end(s.surface);
}

// --- The IME screen -------------------------------------------------------------------------------------------

void screenDraw(FrameLayer*, FrameLayerDrawContext* context) {
  ImeState& s = ime();
  if (s.dirty) rebuild();
  EditView* v = TextEdit3D_view(s.target);
  if (!v || !s.surface) return;
  RECT r = ScrollWindow_rect(v->scroll);
  D3DXMATRIX editWorld, move, world;
  FrameLayer_worldMatrix(s.target, &editWorld);
  D3DXMatrixTranslation(&move, static_cast<float>(r.left), static_cast<float>(r.top), 0);
  D3DXMatrixMultiply(&world, &move, &editWorld);
  Render_setTransform(D3DTS_WORLD, &world);
  RectF clip{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right), static_cast<float>(r.bottom)};
  // The clip rectangle is already in the edit's coordinates and takes the edit's matrix; the
  // surface starts at its own 0, 0 and needs the translated one.
  Render_setClip(&clip, &editWorld);
  TextSurface_draw(s.surface, context->alpha);
  Render_setClip(nullptr, nullptr);
}

void screenDestroy(FrameLayer* layer) {
  ImeState& s = ime();
  if (s.screen == layer) s.screen = nullptr;
  TextSurface_free(s.surface);
  s.surface = nullptr;
}

int screenCreate(FrameLayer*) { return 1; }

}  // namespace

FrameLayer* Ime3DScreen_create(int32_t id, FrameLayer* parent) {
  FrameLayerClass c{};
  c.onCreate = screenCreate;
  c.onDestroy = screenDestroy;
  c.onDraw = screenDraw;
  Widget_registerClass(u"IME3DSCREEN", c);
  FrameLayer* layer = FrameLayer_create(u"IME3DSCREEN", id, parent);
  if (layer) ime().screen = layer;
  return layer;
}

FrameLayer* Ime3DScreen_get() { return ime().screen; }
TextSurface* Ime3DScreen_surface() { return ime().surface; }

void Ime3DScreen_show(bool on) {
  ImeState& s = ime();
  FrameLayer_SetVisible(s.screen, on ? 1 : 0);
  if (s.target) s.dirty = true;
  Render_invalidate();
}

void Ime3DScreen_setFontSize(int32_t size) { ime().fontSize = size; }

void Ime3DScreen_setDirty() {
  ime().dirty = true;
  Render_invalidate();
}

LRESULT TextEdit3D_wndHook(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  ImeState& s = ime();
  // Stands before the target test, so that a composition ending after the focus has gone is
  // forgotten as well.
  if (message == WM_IME_ENDCOMPOSITION) emptyComposition();
  if (!s.target) return Window_DefProc(window, message, wparam, lparam);
  switch (message) {
    case WM_MOVE: {
      // The form is set again unchanged, so that the input method places its candidate window anew
      // against the moved window.
      CandidateForm form;
      if (Window_ImmGetCandidateWindow(imeWindow(window), &form)) Window_ImmSetCandidateWindow(imeWindow(window), &form);
      return 0;
    }
    case WM_IME_COMPOSITION:
      // Not passed on to the default procedure, which would show the system's own composition
      // window and deliver the result as characters, inserting it a second time.
      onComposition(imeWindow(window), s.target, static_cast<uint32_t>(lparam));
      return 0;
    case WM_IME_NOTIFY:
      if (wparam == IMN_CHANGECANDIDATE || wparam == IMN_OPENCANDIDATE) TextEdit3D_placeCandidate(s.target);
      return Window_DefProc(window, message, wparam, lparam);
    default:
      return 0;
  }
}

void TextEdit3D_takeIme(FrameLayer* edit) {
  EditView* v = TextEdit3D_view(edit);
  if (!v) return;
  ImeState& s = ime();
  s.target = edit;
  // The surface is made for one screen scale, so a new target gets a new one.
  TextSurface_free(s.surface);
  float sx = 1, sy = 1;
  Layer_getScreenScale(edit, &sx, &sy);
  s.surface = TextSurface_new(sx, sy);
  s.comp = EditComposition{};
  Window_ImeSetEditTarget(true);
  FrameLayer_setImeOpen(v->imeMode == 1 && !(v->options & EDIT_NOIME));
  Ime3DScreen_setFontSize(v->fontSize);
  Ime3DScreen_show(true);
  TextEdit3D_placeCandidate(edit);
}

void TextEdit3D_releaseIme(FrameLayer* edit) {
  ImeState& s = ime();
  // An edit that is not the target changes nothing, so a late release cannot take the input method
  // from an edit that has gained it since.
  if (!edit || s.target != edit) return;
  Ime3DScreen_show(false);
  FrameLayer_killTimer(edit, 0);
  s.target = nullptr;
  s.comp = EditComposition{};
  Window_ImmCloseCandidate(ImageWnd_get());
  Window_ImeSetEditTarget(false);
  TextSurface_free(s.surface);
  s.surface = nullptr;
}

FrameLayer* TextEdit3D_imeTarget() { return ime().target; }
const EditComposition& TextEdit3D_composition() { return ime().comp; }

bool TextEdit3D_composing(const FrameLayer* edit) {
  return edit && ime().target == edit && !ime().comp.text.empty();
}

void TextEdit3D_placeCandidate(FrameLayer* edit) {
  EditView* v = TextEdit3D_view(edit);
  HWND window = ImageWnd_get();
  if (!v || !window) return;
  RECT caret = EditView_caretRect(v, v->caret);
  int ox = 0, oy = 0;
  TextEdit3D_scrollOffset(edit, &ox, &oy);
  int clauseX = 0, clauseWidth = 0;
  EditView_targetClause(v, ime().comp, &clauseX, &clauseWidth);
  // From document to layer pixels: with the caret at x 300, a scroll of 160, a clause 20 further
  // on and the edit at 50, left is 210.
  int left = caret.left - ox + clauseX + v->rect.left, top = caret.top - oy + v->rect.top;
  int right = left + clauseWidth, bottom = top + v->fontSize;
  layerToWindow(edit, window, &left, &top);
  layerToWindow(edit, window, &right, &bottom);
  CandidateForm form;
  form.style = CFS_EXCLUDE;
  form.x = left;
  form.y = top;
  // The candidate list is to keep clear of this area, the clause itself and 4 window pixels below
  // it.
  form.area = {left, top, right, bottom + 4};
  Window_ImmSetCandidateWindow(window, &form);
}

void TextEdit3D_imeResetForTests() {
  ImeState& s = ime();
  // Freed before the state is overwritten, as the only pointer to it goes with it.
  TextSurface_free(s.surface);
  s = ImeState{};
}
