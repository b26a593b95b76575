/*
 * Shows the message log as a scrolling list in which layers exist just for rows in or next to the
 * view. BacklogLayer_UpdateLog measures the log into a table of tops and heights;
 * Backlog_updateVisibleRows compares that table with the scroll offset, frees the rows that left
 * and builds those that came in. Keys, wheel and clicks move a selection of entry and segment,
 * Backlog_ensureVisible scrolls to it, and the owner hears of it through one callback. The state
 * is a single static object, so one list is live at a time. View size and margin must be set
 * before measuring, as they give the wrap width.
 */
#include "adv/message/backlog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adv/stage/media_path.h"
#include "adv/message/message_log.h"
#include "adv/message/text_state.h"
#include "base/rect.h"
#include "format/msg_text.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/gfx/gfx_math.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/layer_events.h"
#include "scene/rich_text3d.h"
#include "scene/scene_hooks.h"
#include "scene/sprite3d.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/image_name.h"
#include "svg/svg_layer2.h"
#include "widgets/widget_pointer.h"

namespace {

constexpr int kContentId = 1;
constexpr int kHoverTimer = 1, kQuickJumpTimer = 3;
// Speed of an animated scroll in content units: 250 units take half a second.
constexpr int kUnitsPerSecond = 500;
constexpr uint32_t kSelectionFill = 0x80FFA5B5, kHoverFill = 0x80FFFF00;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr float kRowTextScale = 1.25f;
constexpr float kFadeSeconds = 0.3f;
constexpr int kQuickJumpX = 180, kQuickJumpY = 10;
constexpr float kSeparatorWidth = 1256, kSeparatorHeight = 23;

// One log entry's place in the content, counted from the top of the log whatever the scroll. The
// height takes in the gap below the text, so the next entry's top is this top plus this height.
struct Span {
  int top = 0, height = 0;
};

// One clickable segment of an entry, with a rectangle for each line it wraps over.
struct HitList {
  int segment = 0;
  std::vector<RECT> rects;  // content units
};

// The layers and hit areas of one built row. The rectangles are in content units, so a scroll
// leaves them valid and moves just the content layer.
struct BacklogRow {
  int entry = -1;
  RECT rect{};
  FrameLayer* name = nullptr;
  FrameLayer* text = nullptr;  // the entry's
  FrameLayer* separator = nullptr;
  FrameLayer* jumpHover = nullptr;
  FrameLayer* jumpNormal = nullptr;
  RECT jump{};
  int segments = 0;
  std::vector<HitList> links;
};

// A button image. The rectangle is where the screen document places the element, which gives the
// offset between the two button states; the size is the image's own where it can be read.
struct Picture {
  Resource* image = nullptr;
  RECT rect{};  // the element's rectangle
  int width = 0, height = 0;
};

// A null layer means that no list is live. The pictures outlast the list, so a list created later
// uses them again.
struct BacklogState {
  FrameLayer* layer = nullptr;    // the live backlog (the tree holds it)
  FrameLayer* content = nullptr;  // one reference of ours
  std::vector<Span> spans;
  std::vector<BacklogRow> rows;
  int total = 0, offset = 0;
  int viewWidth = 0, viewHeight = 0;
  RECT hitArea{0, 0, 750, 650};
  int margin = 0;
  int nameSize = 20;
  float spacing = 25;
  BacklogPair selection, hover;
  int jumpHover = -1;  // visible-row index
  XmlNode* target = nullptr;
  SVGWidgetCallback callback = nullptr;
  uint32_t key = 0;
  // An animated scroll works out its position from this time, the start offset and the direction.
  // They are kept between scrolls so that the steps of a held key join into one movement.
  uint32_t startTime = 0;
  int startOffset = 0, direction = 0;
  bool scrolling = false;
  bool buttonsLoaded = false;
  Picture jumpNormal, jumpOver;
  Resource* separator = nullptr;
};

BacklogState& bl() {
  static BacklogState s;  // main thread
  return s;
}

void notify(FrameLayer* layer, int code, intptr_t data) {
  BacklogState& s = bl();
  SVGWidget_notify(s.callback, layer, s.target, code, data);
}

// The text is moved right by the margin, so its width gives that much up: a view of 750 with a
// margin of 50 leaves 700. Measuring and the text box share this value so that their line breaks
// can agree.
int rowWidth() { return bl().viewWidth - bl().margin; }

void place(FrameLayer* layer, float x, float y) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, 0);
  FrameLayer_setMatrix(layer, &m);
}

FrameLayer* picture(FrameLayer* parent, int id, Resource* image, float x, float y, float w, float h, const RectF* src) {
  FrameLayer* sprite = Sprite3D_create(id, parent);
  if (!sprite) return nullptr;
  // The sprite gets a reference of its own, since the same image serves many rows and has to
  // outlive each of them.
  Resource_addRef(image);
  Sprite3D_setTexture(sprite, image);
  RectF dst{x, y, x + w, y + h};
  Sprite3D_setDestRect(sprite, &dst);
  // Without a source rectangle the sprite shows the image's top-left w by h, so nothing is scaled.
  RectF whole{0, 0, w, h};
  Sprite3D_setSrcRect(sprite, src ? src : &whole);
  FrameLayer_SetVisible(sprite, 1);
  return sprite;
}

void deleteLayer(FrameLayer*& layer) {
  if (layer) FrameLayer_delete(layer);
  layer = nullptr;
}

// The row's layers go, except the text layer, which its log entry keeps (only detached). The row
// holds a reference of its own on it: the log may have freed its entries meanwhile (a new game, a
// load, the end of the run) while the list, kept with its screen, still had its rows.
void freeRow(BacklogRow& row) {
  deleteLayer(row.name);
  deleteLayer(row.separator);
  deleteLayer(row.jumpHover);
  deleteLayer(row.jumpNormal);
  if (row.text) {
    // A text layer deleted by its owner is still in memory through our reference, but it gets no
    // further calls apart from the release.
    if (!(row.text->flags & FL_DELETED)) {
      FrameLayer_SetVisible(row.text, 0);
      FrameLayer_setParent(row.text, nullptr);
    }
    FrameLayer_release(row.text);
  }
  row.text = nullptr;
}

void dropRows() {
  BacklogState& s = bl();
  for (size_t i = s.rows.size(); i-- > 0;) freeRow(s.rows[i]);
  s.rows.clear();
  // The hovered button is an index into the rows, which points at nothing once they are gone.
  s.jumpHover = -1;
}

// Touching edges do not count: a row ending at 100 is outside a view that starts at 100. The loops
// in Backlog_updateVisibleRows stop by the same rule, so a row is not built and freed in turn.
bool intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool holds(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

std::u16string shownName(int entry) { return NameConv_Lookup(MessageLog_getName(entry)); }

FrameLayer* makeTextLayer(int position, int entry, int width, int height) {
  FrameLayer* text = RichText3D_create(position, bl().content);
  if (!text) return nullptr;
  RichText3D_setFontScale(text, kRowTextScale);
  RichText3D_setAlignment(text, TextState_alignFromPosition(MessageLog_getFontPosition(entry)) & 0x0F);
  RichText3D_setStyle(text, MessageLog_getFlags(entry) | 0x8000);
  RichText3D_setFontSize(text, MessageLog_getFontSize(entry));
  RichText3D_setTextColor(text, kWhite);
  RichText3D_setOutlineColor(text, kBlack);
  RECT box{0, 0, width, height};
  RichText3D_setRect(text, &box);
  RichText3D_setText(text, MessageLog_getText(entry));
  RichText3D_addCache(text);
  // The log keeps the layer, so insertLog finds it when the entry scrolls in again and the text is
  // not laid out a second time.
  MessageLog_setRowLayer(entry, text);
  return text;
}

// Builds the layers and hit areas of one entry and puts the row at the given place in the list.
// The entry needs a span, so the log must have been measured since it last grew. The caller picks
// the position so that the rows stay in entry order without holes.
void insertLog(int position, int entry) {
  BacklogState& s = bl();
  DebugLog(u"insertLog %d : %d\r\n", position, entry);
  const Span& span = s.spans[size_t(entry)];
  BacklogRow row;
  row.entry = entry;
  row.rect = RECT{0, span.top, rowWidth(), span.top + span.height};
  float left = float(row.rect.left), top = float(row.rect.top);
  if (entry > 0 && s.separator) {
    RectF src{0, 0, kSeparatorWidth, kSeparatorHeight};
    // The separator lies across the gap above the entry, so the first entry has none. With a
    // spacing of 25 it starts (25 - 5) * 0.5 + 5 = 15 above the row's top.
    float y = top - ((s.spacing - 5) * 0.5f + 5);
    row.separator = picture(s.content, position, s.separator, left, y, kSeparatorWidth, kSeparatorHeight, &src);
  }
  if (s.jumpNormal.image) {
    float x = left + kQuickJumpX, y = top + kQuickJumpY;
    const Picture& n = s.jumpNormal;
    const Picture& o = s.jumpOver;
    row.jumpNormal = picture(s.content, 0, n.image, x, y, float(n.width), float(n.height), nullptr);
    if (o.image) {
      // The hover picture is shifted by the distance between the two elements in the screen
      // document: with the normal one at left 100 and the hover one at 96 it sits 4 units further
      // left.
      float dx = float(o.rect.left - n.rect.left), dy = float(o.rect.top - n.rect.top);
      row.jumpHover = picture(s.content, 0, o.image, x + dx, y + dy, float(o.rect.right - o.rect.left),
                              float(o.rect.bottom - o.rect.top), nullptr);
      // The hover picture lies ready but transparent, and setJumpHover fades it in and out.
      if (row.jumpHover) LayerAnim_fadeOut(row.jumpHover, 0);
    }
    row.jump = RECT{int(x), int(y), int(x) + n.width, int(y) + n.height};
  }
  std::u16string name = shownName(entry);
  if (!name.empty()) {
    if ((row.name = RichText3D_create(0, s.content))) {
      RichText3D_setFontScale(row.name, kRowTextScale);
      RichText3D_setAlignment(row.name, 0);
      RichText3D_setStyle(row.name, 0);
      // The 0.8 undoes the text scale of 1.25: a size of 20 becomes 16, which is drawn as 20
      // again.
      RichText3D_setFontSize(row.name, int(float(s.nameSize) * 0.8f));
      RichText3D_setTextColor(row.name, kWhite);
      RichText3D_setOutlineColor(row.name, kBlack);
      RECT box{0, 0, row.rect.right - row.rect.left, s.nameSize + 16};
      RichText3D_setRect(row.name, &box);
      RichText3D_setText(row.name, name.c_str());
      place(row.name, left, top);
      FrameLayer_SetVisible(row.name, 1);
    }
  }
  // An entry that was shown before brings its text layer along; it only needs a parent again,
  // because freeRow detached it.
  row.text = MessageLog_getRowLayer(entry);
  if (row.text) FrameLayer_setParent(row.text, s.content);
  else row.text = makeTextLayer(position, entry, row.rect.right - row.rect.left, span.height);
  if (row.text) {
    FrameLayer_addRef(row.text);  // released by freeRow
    place(row.text, left + float(s.margin), top);
    FrameLayer_SetVisible(row.text, 1);
  }
  const char16_t* text = MessageLog_getText(entry);
  row.segments = MsgText_SegmentCount(text);
  for (int k = 0; k < row.segments; ++k) {
    int first = 0, last = 0;
    MsgText_SegmentRange(text, k, &first, &last);
    // A last value below zero means that the segment runs to the end of the text, so it is kept. A
    // range such as 5 to 5 holds nothing to click and is left out.
    if (last >= 0 && last <= first) continue;
    // This call fills the line rectangles that the loop below reads by numbers from 1. They must
    // be copied before the next measuring replaces them.
    MessageLog_measure(rowWidth(), entry, k, nullptr);
    HitList hits;
    hits.segment = k;
    for (int n = 1, count = MessageLog_getLineRectCount(); n <= count; ++n) {
      RECT r{};
      MessageLog_getLineRect(n, &r);
      // Line rectangles are relative to the entry's text, so the margin and the span's top bring
      // them into content units.
      hits.rects.push_back(RECT{r.left + s.margin, r.top + span.top, r.right + s.margin, r.bottom + span.top});
    }
    row.links.push_back(std::move(hits));
  }
  // A position past the end appends the row, which keeps the insertion in range.
  ptrdiff_t at = std::min<ptrdiff_t>(position, ptrdiff_t(s.rows.size()));
  s.rows.insert(s.rows.begin() + at, std::move(row));
  if (s.jumpHover >= at) ++s.jumpHover;  // the hovered button's row moved down one place
}

// The segment of a row under a content point, else -1.
int rowSegmentAt(const BacklogRow& row, int x, int y) {
  for (const HitList& hits : row.links) {
    for (size_t k = 0; k < hits.rects.size(); ++k) {
      const RECT& r = hits.rects[k];
      if (holds(r, x, y)) return hits.segment;
      if (k + 1 < hits.rects.size()) {  // the gap between two lines of the segment
        const RECT& next = hits.rects[k + 1];
        // The gap belongs to the segment only where both lines have text: lines over 0 to 300 and
        // 0 to 120 are joined for x from 0 to 119.
        int left = std::max(r.left, next.left), right = std::min(r.right, next.right);
        if (x >= left && x < right && y >= r.bottom && y < next.top) return hits.segment;
      }
    }
  }
  return -1;
}

int segmentCount(int entry) { return MsgText_SegmentCount(MessageLog_getText(entry)); }

bool segmentHasText(int entry, int segment) {
  int first = 0, last = 0;
  MsgText_SegmentRange(MessageLog_getText(entry), segment, &first, &last);
  // A segment without an end is checked against the visible length of the whole entry instead.
  return last < 0 ? MsgText_VisibleLength(MessageLog_getText(entry)) > first : last > first;
}

void setJumpHover(int index) {
  BacklogState& s = bl();
  if (index == s.jumpHover) {
    // Nothing hovered (the hovered row may have gone with a scroll): nothing left to follow.
    if (index < 0 && s.layer) FrameLayer_killTimer(s.layer, kQuickJumpTimer);
    return;
  }
  // The old index is checked against the list, since rows may have been freed since it was set.
  if (s.jumpHover >= 0 && size_t(s.jumpHover) < s.rows.size() && s.rows[size_t(s.jumpHover)].jumpHover)
    LayerAnim_fadeOut(s.rows[size_t(s.jumpHover)].jumpHover, kFadeSeconds);
  s.jumpHover = index;
  if (index >= 0 && s.rows[size_t(index)].jumpHover) LayerAnim_fadeIn(s.rows[size_t(index)].jumpHover, kFadeSeconds);
  // The timer keeps looking while a button is lit, so the light also goes out when the list moves
  // under a resting pointer, which sends no mouse move.
  if (s.layer) {
    if (index >= 0) FrameLayer_setTimer(s.layer, kQuickJumpTimer);
    else FrameLayer_killTimer(s.layer, kQuickJumpTimer);
  }
}

void updateJumpHover(FrameLayer* layer) {
  BacklogState& s = bl();
  int found = -1;
  // With input off nothing counts as hovered, so a lit button fades out.
  if (FrameLayer_isInputEnabled(layer)) {
    int x = 0, y = 0;
    Backlog_toLayerPoint(layer, &x, &y);
    // The pointer comes in view coordinates and the button areas are in content units, so the
    // scroll is added.
    y += s.offset;
    for (size_t i = 0; i < s.rows.size() && found < 0; ++i)
      if (s.rows[i].jumpNormal && holds(s.rows[i].jump, x, y)) found = int(i);
  }
  setJumpHover(found);
}

bool keyHeld(uint32_t key) { return (Input_getKeyState(key) & 0x8000) != 0; }

// ---- the class ----

int onCreate(FrameLayer* layer) {
  BacklogState& s = bl();
  layer->inputMode |= IM_ALL_KEYS;
  layer->flags |= FL_TAB_STOP;
  s.layer = layer;
  s.content = Sprite3D_create(kContentId, layer);
  if (s.content) {
    // The reference keeps the pointer valid until onDestroy, whatever order the tree frees its
    // layers in.
    FrameLayer_addRef(s.content);
    FrameLayer_SetVisible(s.content, 1);
    FrameLayer_SetEnable(s.content, 1);
  }
  s.spans.reserve(32);
  s.rows.reserve(32);
  s.hitArea = RECT{0, 0, 750, 650};
  return 1;
}

void onDestroy(FrameLayer* layer) {
  BacklogState& s = bl();
  // A list that is destroyed after a newer one took over the state must leave that state alone.
  if (s.layer != layer) return;
  // The rows go first because their layers hang under the content layer, and the log's text layers
  // must be detached from it.
  dropRows();
  s.spans.clear();
  if (s.content) FrameLayer_release(s.content);
  s.content = nullptr;
  s.layer = nullptr;
  s.callback = nullptr;
  s.target = nullptr;
}

void onEvent(FrameLayer* layer, int code, intptr_t, void*) {
  if (code != LAYER_EVENT_DEVICE_RESET) return;
  // The rows are built anew from the spans, which stay valid, so neither the scroll position nor
  // the selection is lost.
  dropRows();
  Backlog_updateVisibleRows(layer);
}

void fillPair(const BacklogPair& pair, uint32_t colour) {
  BacklogState& s = bl();
  if (pair.entry < 0) return;
  const BacklogRow* row = nullptr;
  for (const BacklogRow& r : s.rows)
    if (r.entry == pair.entry) row = &r;
  const HitList* hits = nullptr;
  if (row && pair.segment >= 0)
    for (const HitList& h : row->links)
      if (h.segment == pair.segment) hits = &h;
  // A segment in a built row is filled line by line. In the other cases, such as a pair without a
  // segment or an entry out of view, one rectangle around the measured text is filled.
  if (hits && !hits->rects.empty()) {
    for (const RECT& r : hits->rects) {
      RectF f{float(r.left), float(r.top), float(r.right), float(r.bottom)};
      Render_fillRectBlend(&f, colour, BLEND_NORMAL);
    }
    return;
  }
  RECT r{};
  if (!Backlog_getSelectionRect(s.layer, pair, &r)) return;
  RectF f{float(r.left), float(r.top), float(r.right), float(r.bottom)};
  Render_fillRectBlend(&f, colour, BLEND_NORMAL);
}

void onDraw(FrameLayer*, FrameLayerDrawContext* context) {
  BacklogState& s = bl();
  if (s.scrolling) return;
  D3DXMATRIX shift, world;
  // Selection rectangles are in content units while this layer does not scroll, so the shift is
  // applied before the layer's own transform.
  D3DXMatrixTranslation(&shift, 0, float(-s.offset), 0);
  D3DXMatrixMultiply(&world, &shift, &context->world);
  Render_setTransform(D3DTS_WORLD, &world);
  fillPair(s.selection, kSelectionFill);
  fillPair(s.hover, kHoverFill);
}

// Moves the selection by one segment and goes on for as long as the key is held and the list
// scrolls. A step that needs no scroll ends the loop and leaves the next one to the key's repeat.
void stepKeys(FrameLayer* layer, uint32_t key, LPARAM flags) {
  BacklogState& s = bl();
  bool up = key == VK_UP || key == VK_PRIOR || key == VK_LEFT;
  s.key = key;
  if (!(uint32_t(flags) & 0x20000000)) {
    // With the clock and direction set here, Backlog_scrollBy continues from this moment for each
    // following step, so a held key gives one even movement and not a new start at every segment.
    s.startTime = Timer_GetTime();
    s.startOffset = s.offset;
    s.direction = up ? -1 : 1;
  }
  for (;;) {
    BacklogPair next;
    int before = s.offset;
    if (!Backlog_stepSelection(layer, s.selection, &next, up)) {
      // The owner is told when the selection cannot go further down; at the upper end the step
      // just stops.
      if (!up) notify(layer, BACKLOG_PAST_END, reinterpret_cast<intptr_t>(layer));
      break;
    }
    Backlog_ensureVisible(layer, next, true);
    // The layer is checked because the scroll handles messages, and one of them may have destroyed
    // the list.
    if (s.offset == before || !keyHeld(key) || !s.layer) break;
  }
  s.scrolling = false;
}

intptr_t onKey(FrameLayer* layer, int kind, uint32_t key, LPARAM flags) {
  BacklogState& s = bl();
  if (kind != KEY_DOWN) return 0;
  bool rows = !s.spans.empty();
  switch (key) {
    case VK_RETURN:
    case VK_SPACE:
    case 'Z':
      if (rows) notify(layer, BACKLOG_ACTIVATE, reinterpret_cast<intptr_t>(layer));
      return 1;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
      // Keys that arrive through the message pump of a running scroll are swallowed, so scrolls do
      // not nest.
      if (rows && !s.scrolling) stepKeys(layer, key, flags);
      return 1;
    case VK_HOME:
    case VK_END:
      return 1;
    default:
      return FrameLayer_groupKeyHandler(layer, kind, key, flags);
  }
}

intptr_t onMouse(FrameLayer* layer, int kind, WPARAM value) {
  BacklogState& s = bl();
  int x = 0, y = 0;
  Backlog_toLayerPoint(layer, &x, &y);
  BacklogPair hit;
  switch (kind) {
    case MOUSE_MOVE:
      Backlog_hitTest(layer, x, y, &hit);
      // Just a change of segment redraws. The timer started with it takes over from the mouse
      // moves and notices when the pointer is no longer over text.
      if (!(hit == s.hover)) {
        s.hover = hit;
        if (hit.entry >= 0) FrameLayer_setTimer(layer, kHoverTimer);
        else FrameLayer_killTimer(layer, kHoverTimer);
        Render_invalidate();
      }
      updateJumpHover(layer);
      return 0;
    case MOUSE_LDOWN:
      if (layer->flags & FL_TAB_STOP) FrameLayer_SetFocus(layer);
      Backlog_hitTest(layer, x, y, &hit);
      // Text wins over the quick-jump button where the two overlap, since the button is tried
      // second.
      if (hit.entry >= 0 && hit.segment >= 0) {
        DebugLog(u"hit = %d\n", hit.entry);
        // The selection is moved before the owner is notified, so its handler can read the clicked
        // pair with Backlog_getSelection.
        Backlog_ensureVisible(layer, hit, false);
        notify(layer, BACKLOG_ACTIVATE, reinterpret_cast<intptr_t>(layer));
      } else if (s.jumpHover >= 0 && size_t(s.jumpHover) < s.rows.size()) {
        // This notice carries the log entry's number, while the others carry the layer.
        notify(layer, BACKLOG_QUICK_JUMP, s.rows[size_t(s.jumpHover)].entry);
      }
      return 0;
    case MOUSE_HITTEST:
      // A lit quick-jump button takes the mouse even where it reaches outside the hit area.
      return holds(s.hitArea, x, y) || s.jumpHover >= 0 ? 1 : 0;
    case MOUSE_WHEEL:
      // A wheel notch acts as an arrow key, and normally as a single step: stepKeys goes on only
      // while the real key is down.
      if (!s.spans.empty() && !s.scrolling)
        stepKeys(layer, static_cast<int16_t>(HiWord(value)) < 0 ? VK_DOWN : VK_UP, 0);
      return 0;
    default:
      return 0;
  }
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  BacklogState& s = bl();
  if (timer->id == kQuickJumpTimer) {
    updateJumpHover(layer);
    return;
  }
  if (timer->id != kHoverTimer) return;
  int x = 0, y = 0;
  Backlog_toLayerPoint(layer, &x, &y);
  BacklogPair hit;
  Backlog_hitTest(layer, x, y, &hit);
  if (hit.entry >= 0) {
    if (FrameLayer_isInputEnabled(layer) && !(hit == s.hover)) {
      s.hover = hit;
      notify(layer, BACKLOG_HOVER, reinterpret_cast<intptr_t>(layer));
      Render_invalidate();
    }
    return;
  }
  // Once nothing is under the pointer, the hover is emptied, the owner is told one time and the
  // timer stops itself until a mouse move finds text again.
  s.hover = BacklogPair{};
  notify(layer, BACKLOG_HOVER, reinterpret_cast<intptr_t>(layer));
  FrameLayer_killTimer(layer, kHoverTimer);
  Render_invalidate();
}

int onShow(FrameLayer*, int) { return 1; }

void registerClass() {
  if (FrameLayer_findClass(u"VarneSystem_Backlog")) return;
  BacklogState& s = bl();
  // The default font size is read when the class is registered and not again for later lists. A
  // size of 20 gives a spacing of 25 between entries.
  s.nameSize = TextState_defaultFontSize();
  s.spacing = float(s.nameSize) * 1.25f;
  FrameLayerClass c{};
  std::memcpy(c.name, u"VarneSystem_Backlog", sizeof(u"VarneSystem_Backlog"));
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  c.onEvent = onEvent;
  c.onDraw = onDraw;
  c.onKey = onKey;
  c.onMouse = onMouse;
  c.onTimer = onTimer;
  c.onShow = onShow;
  FrameLayer_registerClass(&c);
}

bool loadPicture(FrameLayer* screen, const char16_t* element, Picture* out) {
  XmlNode* node = SVGLayer2_find(screen, (std::u16string(u"backlog#") + element).c_str());
  if (!node) return false;
  std::u16string path = SVGLayer2_resolvePath(screen, XmlNode_getAttr(node, u"xlink:href"));
  out->image = Image_loadByName(path.c_str());
  if (!out->image) return false;
  XmlRect r = XmlNode_getRect(node);
  out->rect = RECT{int(r.left), int(r.top), int(r.right), int(r.bottom)};
  // If the image's size cannot be read, the element's size in the document stands in, so the
  // button still has an area to click.
  if (!Image_getSizeByName(path.c_str(), &out->width, &out->height)) {
    out->width = out->rect.right - out->rect.left;
    out->height = out->rect.bottom - out->rect.top;
  }
  return true;
}

}  // namespace

// ---- operations ----

FrameLayer* VarneSystem_Backlog_create(int id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"VarneSystem_Backlog", id, parent);
}

// A new width changes the wrapping, but the spans keep the old measure until
// BacklogLayer_UpdateLog runs again. The same goes for the margin.
void Backlog_setView(FrameLayer*, int width, int height) {
  BacklogState& s = bl();
  s.viewWidth = width;
  s.viewHeight = height;
  s.hitArea = RECT{0, 0, width, height};
}

void Backlog_setMargin(FrameLayer*, int margin) { bl().margin = margin; }

void Backlog_setNotify(FrameLayer*, XmlNode* target, SVGWidgetCallback callback) {
  bl().target = target;
  bl().callback = callback;
}

void Backlog_initButtons(FrameLayer*, FrameLayer* screen) {
  BacklogState& s = bl();
  if (s.buttonsLoaded) return;
  // Set before loading, so the first call decides: later ones return at once, even if that one had
  // no screen or found no picture.
  s.buttonsLoaded = true;
  if (screen) {
    loadPicture(screen, u"qjump_n", &s.jumpNormal);
    loadPicture(screen, u"qjump_o", &s.jumpOver);
  }
  s.separator = Image_loadByName(u".\\data\\screen\\config\\line.png");
}

// Measures the whole log again and goes back to the top with nothing selected. No rows are built
// here: the list stays empty until Backlog_updateVisibleRows runs.
void BacklogLayer_UpdateLog(FrameLayer* layer) {
  BacklogState& s = bl();
  uint32_t start = Timer_GetTime();
  s.offset = 0;
  s.selection = s.hover = BacklogPair{};
  dropRows();
  s.spans.clear();
  TextRectCache_Clear();
  int sum = 0;
  for (int i = 0, n = MessageLog_count(); i < n; ++i) {
    // A text 60 high with a spacing of 25 takes 60 + 2 + 25 = 87 units. The last entry has no gap
    // below it and takes 62.
    float height = float(MessageLog_measureHeight(rowWidth(), i, -1)) + 2 + (i + 1 < n ? s.spacing : 0);
    int h = int(height);
    s.spans.push_back(Span{sum, h});
    DebugLog(u"%d : %d\n", i, h);
    sum += h;
  }
  s.total = sum;
  if (layer) Render_invalidate();
  DebugLog(u"BacklogLayer_UpdateLog %dms\r\n", int(Timer_GetTime() - start));
}

// The spans and the scroll stay, so Backlog_updateVisibleRows can bring the same rows back.
void Backlog_clearRows(FrameLayer* layer) {
  if (!layer) return;
  dropRows();
  Render_invalidate();
}

void Backlog_stopTimers(FrameLayer* layer) {
  if (!layer) return;
  FrameLayer_killTimer(layer, kHoverTimer);
  FrameLayer_killTimer(layer, kQuickJumpTimer);
}

// Halves the table down to the last entry that ends at or above the offset, or 0 if none does.
// That is the one just before the entry holding the offset: with four entries of 100 and an offset
// of 250, entry 1 ends at 200 and entry 2 at 300, so the answer is 1. Starting one early does no
// harm, as Backlog_updateVisibleRows walks on from there.
int Backlog_rowAt(int offset) {
  const std::vector<Span>& spans = bl().spans;
  int n = int(spans.size());
  // Up to two entries need no search. For more, the bounds start at least two apart, so the middle
  // lies strictly between them and every round narrows the range.
  if (n - 1 < 2) return 0;
  int lo = 0, hi = n - 1, candidate = 0;
  for (;;) {
    int mid = (lo + hi) / 2;
    const Span& span = spans[size_t(mid)];
    if (offset < span.top + span.height) {
      hi = mid;
      candidate = lo;
    } else {
      lo = mid;
      candidate = mid;
    }
    if (hi - candidate <= 1) return candidate;
  }
}

void Backlog_updateVisibleRows(FrameLayer*) {
  BacklogState& s = bl();
  if (s.content) place(s.content, 0, float(-s.offset));
  RECT view{0, s.offset, s.viewWidth, s.offset + s.viewHeight};
  // Walking from the end keeps the indexes still to be visited right when a row is erased.
  for (size_t i = s.rows.size(); i-- > 0;) {
    if (intersects(s.rows[i].rect, view)) continue;
    freeRow(s.rows[i]);
    s.rows.erase(s.rows.begin() + ptrdiff_t(i));
    // The hovered button keeps its row: it goes with it, or moves up one place.
    if (int(i) == s.jumpHover) s.jumpHover = -1;
    else if (int(i) < s.jumpHover) --s.jumpHover;
  }
  int n = int(s.spans.size());
  if (n == 0 || !s.content) return;
  // After a long jump no row is left, so one is placed as a seed and the two loops below grow the
  // list up and down from it. They rely on the rows being consecutive entries, which is why each
  // stops at the first entry outside the view.
  if (s.rows.empty()) insertLog(0, Backlog_rowAt(s.offset));
  for (int j = s.rows.front().entry - 1; j >= 0; --j) {
    const Span& span = s.spans[size_t(j)];
    if (view.top >= span.top + span.height) break;
    insertLog(0, j);
  }
  for (int k = s.rows.back().entry + 1; k < n; ++k) {
    if (s.spans[size_t(k)].top >= view.bottom) break;
    insertLog(int(s.rows.size()), k);
  }
  Render_invalidate();
}

// Without animation the offset is set at once. With it the call is modal: it handles messages
// itself and returns when the target is reached or the program quits. The target is used as given
// and not limited to the log's height.
void Backlog_scrollBy(FrameLayer* layer, int target, bool animate) {
  BacklogState& s = bl();
  if (target == s.offset) return;
  if (!animate) {
    s.offset = target;
    notify(layer, BACKLOG_SCROLLED, reinterpret_cast<intptr_t>(layer));
    Backlog_updateVisibleRows(layer);
    return;
  }
  s.scrolling = true;
  if ((target - s.offset) * s.direction <= 0) {  // no key set the scroll up, or it runs the other way
    s.direction = target > s.offset ? 1 : -1;
    s.startTime = Timer_GetTime();
    s.startOffset = s.offset;
  }
  for (;;) {
    uint32_t stepStart = Timer_GetTime();
    // The position follows the clock and not the number of rounds, so slow frames do not slow the
    // scroll: from offset 100, after 200 ms downwards, it is 100 + 200 * 500 / 1000 = 200. The
    // last step is cut to the target.
    int64_t position = int64_t(s.startOffset) + int64_t(stepStart - s.startTime) * s.direction * kUnitsPerSecond / 1000;
    bool done = s.direction >= 0 ? position >= target : position <= target;
    if (done) position = target;
    s.offset = int(position);
    notify(layer, BACKLOG_SCROLLED, reinterpret_cast<intptr_t>(layer));
    Backlog_updateVisibleRows(layer);
    if (done || !bl().layer) break;
    if (!App_pumpMessage() && App_isQuitting()) break;
    if (keyHeld(VK_SHIFT)) s.startTime -= Timer_GetTime() - stepStart;  // twice the speed
  }
  s.scrolling = false;
}

void Backlog_scrollTo(FrameLayer* layer, int offset) { Backlog_scrollBy(layer, offset, false); }
int Backlog_getScroll(FrameLayer*) { return bl().offset; }
int Backlog_getTotalHeight(FrameLayer*) { return bl().total; }
void Backlog_getViewSize(FrameLayer*, int* width, int* height) {
  if (width) *width = bl().viewWidth;
  if (height) *height = bl().viewHeight;
}

void Backlog_getSelection(FrameLayer*, BacklogPair* out) { *out = bl().selection; }

void Backlog_scrollToSelection(FrameLayer* layer, BacklogPair pair) { Backlog_ensureVisible(layer, pair, false); }

void Backlog_ensureVisible(FrameLayer* layer, BacklogPair pair, bool animate) {
  BacklogState& s = bl();
  // Choosing the same pair again does nothing at all: no scroll brings it back into view and no
  // notice is sent.
  if (pair == s.selection) return;
  RECT current{};
  // If the old selection had been scrolled out of sight, the way to the new one may be long, so
  // the list jumps there.
  if (Backlog_getSelectionRect(layer, s.selection, &current) &&
      (current.bottom < s.offset || current.top > s.offset + s.viewHeight))
    animate = false;
  s.selection = pair;
  Render_invalidate();
  RECT r{};
  if (!Backlog_getSelectionRect(layer, pair, &r)) return;
  // Scrolls just far enough to show the whole rectangle: with a view of 650 at offset 0, one from
  // 700 to 740 leads to offset 90. If it already fits, the notice is still sent, so the owner
  // hears of the new selection either way.
  if (r.top < s.offset) Backlog_scrollBy(layer, r.top, animate);
  else if (r.bottom > s.offset + s.viewHeight) Backlog_scrollBy(layer, r.bottom - s.viewHeight, animate);
  else notify(layer, BACKLOG_SCROLLED, reinterpret_cast<intptr_t>(layer));
}

bool Backlog_findLink(BacklogPair from, BacklogPair* out, bool backwards) {
  int n = MessageLog_count();
  if (from.entry < 0 && !backwards) from = BacklogPair{0, -1};
  if (from.entry >= n) from = BacklogPair{n - 1, -1};
  if (!backwards) {
    // The search starts after the given segment and enters each later entry at segment 0, passing
    // over segments without text. A segment of -1 therefore begins with the entry's first one.
    for (int e = from.entry, s = from.segment + 1; e < n; ++e, s = 0)
      for (int count = segmentCount(e); s < count; ++s)
        if (segmentHasText(e, s)) return *out = BacklogPair{e, s}, true;
    return false;
  }
  if (from.entry < 0) return false;
  // Going back, a segment of -1 means behind the last one, because the inner loop counts down
  // before it looks. From entry 3, segment 0, the search moves to entry 2 and tries its last
  // segment first.
  for (int e = from.entry, s = from.segment < 0 ? segmentCount(from.entry) : from.segment; e >= 0;) {
    while (--s >= 0)
      if (segmentHasText(e, s)) return *out = BacklogPair{e, s}, true;
    if (--e >= 0) s = segmentCount(e);
  }
  return false;
}

bool Backlog_stepSelection(FrameLayer*, BacklogPair from, BacklogPair* out, bool backwards) {
  return Backlog_findLink(from, out, backwards);
}

// The rectangle is in content units and comes from fresh measuring, so it works for entries whose
// row is not built, which is what scrolling to them needs.
bool Backlog_getSelectionRect(FrameLayer*, BacklogPair pair, RECT* out) {
  BacklogState& s = bl();
  if (pair.entry < 0 || size_t(pair.entry) >= s.spans.size()) return false;
  RECT r{};
  MessageLog_measure(rowWidth(), pair.entry, pair.segment, &r);
  int top = s.spans[size_t(pair.entry)].top;
  *out = RECT{r.left, r.top + top, r.right, r.bottom + top};
  return true;
}

bool Backlog_hitTest(FrameLayer*, int x, int y, BacklogPair* out) {
  BacklogState& s = bl();
  *out = BacklogPair{};
  const RECT& area = s.hitArea;
  // An empty hit area sets no limit. The result says just that the point was inside the area;
  // whether text was hit shows in the pair, whose entry stays below zero otherwise.
  if (area.right > area.left && area.bottom > area.top && !holds(area, x, y)) return false;
  y += s.offset;
  for (const BacklogRow& row : s.rows) {
    if (y < row.rect.top || y >= row.rect.bottom) continue;
    int segment = rowSegmentAt(row, x, y);
    if (segment >= 0) {
      *out = BacklogPair{row.entry, segment};
      break;
    }
  }
  return true;
}

// The point is relative to the layer and leaves the scroll out; callers that compare it with
// content units add the offset.
void Backlog_toLayerPoint(FrameLayer* layer, int* x, int* y) {
  D3DXVECTOR2 point{};
  Widget_getPointerPoint(&point);
  Widget_projectToLayer(layer, &point);
  *x = int(point.x);
  *y = int(point.y);
}

int Backlog_visibleRowCount() { return int(bl().rows.size()); }
// The index counts the built rows from the top and is not a log entry; outside the list it gives
// -1, and the layer getters below give null.
int Backlog_visibleRowEntry(int index) {
  const auto& rows = bl().rows;
  return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)].entry : -1;
}
bool Backlog_spanOf(int entry, int* top, int* height) {
  const auto& spans = bl().spans;
  // For an entry without a span the two outputs are left untouched.
  if (entry < 0 || size_t(entry) >= spans.size()) return false;
  *top = spans[size_t(entry)].top;
  *height = spans[size_t(entry)].height;
  return true;
}
FrameLayer* Backlog_rowSeparator(int index) {
  const auto& rows = bl().rows;
  return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)].separator : nullptr;
}
FrameLayer* Backlog_rowName(int index) {
  const auto& rows = bl().rows;
  return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)].name : nullptr;
}
FrameLayer* Backlog_rowJumpHover(int index) {
  const auto& rows = bl().rows;
  return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)].jumpHover : nullptr;
}
BacklogPair Backlog_getHover() { return bl().hover; }

// The tree and the resources are gone by now (the engine reset frees them first): forget them.
void Backlog_resetForTests() { bl() = BacklogState{}; }
