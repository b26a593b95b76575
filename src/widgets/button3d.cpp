/*
 * Turns the pointer, key and focus events of a frame layer into notify codes for its parent. One
 * record per layer, reached through dataOf, holds the flags and the hit rectangle that the
 * callbacks share. A first move sets the over flag and starts a timer; the timer callback then
 * polls until the pointer is gone, clears the flag and stops itself. Registering the class hands
 * these callbacks to the widget layer, and the public functions read or change the same record.
 */
#include "widgets/button3d.h"

#include "base/debug_opt.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "shell/process.h"
#include "mixer/system_sound.h"
#include "widgets/widget_common.h"
#include "widgets/widget_pointer.h"

namespace {

// Starting, matching and killing the hover poll must use this same id.
constexpr int kHoverTimer = 0;


struct Button3DData {
  uint32_t flags = 0;
  RectF rect = {0, 0, 0, 0};  // the hit area, layer-local
};

// Also serves as the class's identity: Button3D_is compares a layer's onCreate with this pointer,
// and dataOf passes it along for the lookup.
constexpr auto onCreate = WidgetData_create<Button3DData>;

Button3DData* dataOf(const FrameLayer* layer) { return WidgetData_of<Button3DData>(layer, onCreate); }

void notify(FrameLayer* layer, int code) {
  FrameLayer_notifyParent(layer->parent, layer->id, code, reinterpret_cast<intptr_t>(layer));
}

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  Button3DData* d = dataOf(layer);
  if (!d || !DebugOpt_getDrawDebug()) return;
  // The rectangle is layer-local, so the layer's world matrix has to be in place before the fill.
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_fillRect(&d->rect, FrameLayer_isInputEnabled(layer) ? 0x40FFFF00u : 0x400000FFu);
}

// Where its draw can reach (its hit area, drawn only as a debugging aid): a frame drawn in part
// leaves it out when that lies elsewhere.
void onBounds(FrameLayer* layer, FrameLayerBounds* bounds) {
  Button3DData* d = dataOf(layer);
  // An empty or inverted rectangle, such as the initial all-zero one, reports no bounds.
  if (d && d->rect.left < d->rect.right && d->rect.top < d->rect.bottom) FrameLayer_boundRect(layer, bounds, d->rect);
}

intptr_t onKey(FrameLayer* layer, int kind, uint32_t code, LPARAM) {
  if (kind == KEY_DOWN && code == VK_RETURN) notify(layer, BUTTON3D_NOTIFY_CLICK);
  return 0;
}

intptr_t onMouse(FrameLayer* layer, int kind, WPARAM) {
  Button3DData* d = dataOf(layer);
  if (!d) return 0;
  switch (kind) {
    case MOUSE_MOVE:
      // The flag lets only the first move of a hover start the timer and notify; later moves do
      // nothing until onTimer clears it.
      if (!(d->flags & BUTTON3D_OVER)) {
        d->flags |= BUTTON3D_OVER;
        FrameLayer_setTimer(layer, kHoverTimer);
        notify(layer, BUTTON3D_NOTIFY_ENTERED);
      }
      return 0;
    case MOUSE_LUP:
      // The focus call comes before the click notification, and the suppression is lifted again
      // before the parent hears of the click.
      if (layer->flags & FL_TAB_STOP) {
        SystemSound_Suppress(true);
        FrameLayer_SetFocus(layer);
        SystemSound_Suppress(false);
      }
      notify(layer, BUTTON3D_NOTIFY_CLICK);
      return 0;
    case MOUSE_HITTEST: return Button3D_hitTest(layer) ? 1 : 0;
    default: return 0;
  }
}

// The pointer still counts as over the button while this holds.
bool stillOver(FrameLayer* layer) {
  if (!System_isCursorShown()) return false;
  int x = 0, y = 0, w = 0, h = 0;
  Input_getCursorPos(&x, &y);
  Screen_getSize(&w, &h);
  if (x < 0 || y < 0 || x > w || y > h) return false;
  return FrameLayer_isInputEnabled(layer) && FrameLayer_getPointerTarget() == layer;
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  Button3DData* d = dataOf(layer);
  if (!d || timer->id != kHoverTimer || stillOver(layer)) return;
  // Cleared before the parent is told, so a parent that reads the flags sees the button as left,
  // and the next move counts as a new entry.
  d->flags &= ~BUTTON3D_OVER;
  notify(layer, BUTTON3D_NOTIFY_LEFT);
  FrameLayer_killTimer(layer, kHoverTimer);
}

void onFocus(FrameLayer* layer, int gained) { notify(layer, gained ? BUTTON3D_NOTIFY_FOCUS_GAINED : BUTTON3D_NOTIFY_FOCUS_LEFT); }

}  // namespace

void Button3D_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<Button3DData>;
  c.onDraw = onDraw;
  c.onBounds = onBounds;
  c.onKey = onKey;
  c.onMouse = onMouse;
  c.onTimer = onTimer;
  c.onFocus = onFocus;
  Widget_registerClass(u"Button3D", c);
}

FrameLayer* Button3D_create(int32_t id, FrameLayer* parent) {
  Button3D_registerClass();
  return FrameLayer_create(u"Button3D", id, parent);
}

bool Button3D_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

uint32_t Button3D_getFlags(FrameLayer* layer) {
  Button3DData* d = dataOf(layer);
  return d ? d->flags : 0;
}

// Replaces the whole word, hover bit included. Changing 0x4 to 0x2 under the pointer makes the
// next move send "entered" again, so combine with Button3D_getFlags to keep it.
void Button3D_setFlags(FrameLayer* layer, uint32_t flags) {
  if (Button3DData* d = dataOf(layer)) d->flags = flags;
}

bool Button3D_isOn(FrameLayer* layer) { return (Button3D_getFlags(layer) & BUTTON3D_ON) != 0; }

void Button3D_setOn(FrameLayer* layer, bool on) {
  Button3DData* d = dataOf(layer);
  if (!d) return;
  if (on) d->flags |= BUTTON3D_ON;
  else d->flags &= ~BUTTON3D_ON;
}

void Button3D_setRect(FrameLayer* layer, const RectF* rect) {
  Button3DData* d = dataOf(layer);
  if (!d || !rect) return;
  // The comparison only spares a needless redraw; the rectangle is stored either way.
  const bool moved = d->rect.left != rect->left || d->rect.top != rect->top || d->rect.right != rect->right ||
                     d->rect.bottom != rect->bottom;
  d->rect = *rect;
  if (moved && DebugOpt_getDrawDebug()) Render_invalidate();  // the drawn hit area moved
}

bool Button3D_hitTest(FrameLayer* layer) {
  Button3DData* d = dataOf(layer);
  return d && Widget_cursorHitsRect(layer, &d->rect);
}
