// SVGScrollBar: the ui:scrollbar layer, its position steps, slider images and document events.
#include "widgets/svg_scrollbar.h"

#include <new>

#include "scene/frame_layer.h"
#include "svg/transform.h"
#include "widgets/scrollbar3d.h"
#include "widgets/sq_bind.h"
#include "widgets/widget_attrs.h"
#include "widgets/widget_common.h"

namespace {

enum Image : int { kNormal = 0, kOver = 1, kFocus = 2, kImageCount = 3 };

// State of one scroll bar layer. The position itself is not kept here; it is read from the inner
// bar each time.
struct SVGScrollBarState {
  XmlNode* element = nullptr;
  WidgetOwner bound;
  // The image last chosen by updateImages, against which notifications are compared.
  int32_t imageState = kNormal;
  // Held as references and resolved through the element at each use.
  WidgetRef sliders[kImageCount];  // normal, over, focus
};

int onCreate(FrameLayer* layer);

SVGScrollBarState* stateOf(const FrameLayer* layer) {
  return SVGScrollBar_is(layer) ? static_cast<SVGScrollBarState*>(layer->data) : nullptr;
}

XmlNode* slider(const SVGScrollBarState* s, int image) { return WidgetRef_resolve(s->sliders[image], s->element); }

// The slider images moved to the centre of the thumb.
void placeSliders(FrameLayer* layer, const SVGScrollBarState* s) {
  RectF thumb;
  // Without a thumb rectangle the images keep their last matrix.
  if (!ScrollBar3D_getPart(SVGScrollBar_getBar(layer), SCROLLBAR3D_PART_THUMB, &thumb)) return;
  Affine move;
  // A thumb from 10 to 30 across and 0 to 8 down gives a move to (20, 4). The matrix is set anew,
  // not added to the previous one, so repeated calls do not drift.
  Affine_translate(&move, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
  for (int image = 0; image < kImageCount; ++image) SVGNode_setMatrix(SVGNode_fromElement(slider(s, image)), &move);
}

// Request 0 forces the choice and shows it at once; request 1 (a notification) acts only on a
// change and animates, but for the over image while the bar holds the focus.
void updateImages(FrameLayer* layer, SVGScrollBarState* s, int request) {
  FrameLayer* bar = SVGScrollBar_getBar(layer);
  bool focused = bar && FrameLayer_getFocus() == bar;
  // The pointer on the thumb wins over the focus, so a focused bar shows the over image while
  // hovered and returns to the focus image afterwards.
  int state = ScrollBar3D_getPointerPart(bar) == SCROLLBAR3D_PART_THUMB ? kOver : focused ? kFocus : kNormal;
  if (request == 1 && state == s->imageState) return;
  s->imageState = state;
  // All images are switched off before the chosen one is switched on. Several slots may refer to
  // the same "on" element, and switching off the others last would hide the image just shown.
  for (int image = 0; image < kImageCount; ++image) SVGElement_SetActive(slider(s, image), 0, 0);
  bool atOnce = request == 0 || (state == kOver && focused);
  SVGElement_SetActive(slider(s, state), 1, atOnce ? 1 : 0);
}

// Turns the inner bar's codes into a new position, then reports the outcome to the owner first and
// the script second. Focus and pointer codes only update the images and are passed on unchanged;
// unknown codes are ignored.
intptr_t onNotify(FrameLayer* layer, int childId, int code, intptr_t data) {
  SVGScrollBarState* s = stateOf(layer);
  FrameLayer* bar = SVGScrollBar_getBar(layer);
  if (!s || !bar || childId != 0) return 0;
  // The owner and the document's script may delete the bar (and with it its state): the node
  // is held, and each later step asks whether the state is still there.
  LayerRef hold(layer);
  // Compares the state pointer as well as the class, so a layer whose data has gone no longer
  // counts as alive.
  auto alive = [layer, s] { return stateOf(layer) == s; };
  int32_t before = ScrollBar3D_getPosition(bar);
  int32_t page = ScrollBar3D_getPage(bar);
  int32_t next = before;
  switch (code) {
    case SCROLLBAR3D_NOTIFY_STEP_TO_MAX: next = before + 1; break;
    case SCROLLBAR3D_NOTIFY_STEP_TO_MIN: next = before - 1; break;
    case SCROLLBAR3D_NOTIFY_PAGE_TO_MAX: next = before + page; break;
    case SCROLLBAR3D_NOTIFY_PAGE_TO_MIN: next = before - page; break;
    case SCROLLBAR3D_NOTIFY_SET_POSITION:
    // For these two codes the data carries the wanted position itself, not a distance.
    case SCROLLBAR3D_NOTIFY_DRAG_END: next = static_cast<int32_t>(data); break;
    case SCROLLBAR3D_NOTIFY_FOCUS_GAINED:
    case SCROLLBAR3D_NOTIFY_FOCUS_LEFT:
    case SCROLLBAR3D_NOTIFY_PART_ENTERED:
    case SCROLLBAR3D_NOTIFY_PART_LEFT:
      updateImages(layer, s, 1);
      WidgetOwner_call(s->bound, layer, code, data);
      return 0;
    default: return 0;
  }
  ScrollBar3D_setPosition(bar, next);
  // The position is read back because the bar clamps it. In a range of 0 to 100, a step from 100
  // asks for 101, reads back 100 and so reports no change; a page of 10 from 95 ends at 100 and
  // does.
  if (ScrollBar3D_getPosition(bar) != before) {
    placeSliders(layer, s);
    WidgetOwner_call(s->bound, layer, SCROLLBAR3D_NOTIFY_CHANGED, 0);
    // Must come before s->element is read, since the owner's handler may have deleted the state.
    if (!alive()) return 0;
    SqBind_dispatchEvent(s->element, u"onChange");
    if (!alive()) return 0;
  }
  // A page step counts as a finished drag, so the owner sees the drag end code for it too, after
  // any change report. Single steps and set-position requests do not get one.
  if (code == SCROLLBAR3D_NOTIFY_PAGE_TO_MAX || code == SCROLLBAR3D_NOTIFY_PAGE_TO_MIN ||
      code == SCROLLBAR3D_NOTIFY_DRAG_END) {
    WidgetOwner_call(s->bound, layer, SCROLLBAR3D_NOTIFY_DRAG_END, 0);
    if (!alive()) return 0;
    SqBind_dispatchEvent(s->element, u"onDragEnd");
  }
  return 0;
}

int onCreate(FrameLayer* layer) {
  layer->data = new (std::nothrow) SVGScrollBarState;
  if (!layer->data) return 0;
  FrameLayer* bar = ScrollBar3D_create(0, layer);
  ScrollBar3D_setThumbMin(bar, 16);
  // These are working defaults for a bar made without an element; createFromElement replaces them
  // from the record.
  ScrollBar3D_setFlags(bar, SCROLLBAR3D_UNPAGED);
  ScrollBar3D_setRange(bar, 0, 100);
  ScrollBar3D_setPosition(bar, 0);
  FrameLayer_SetVisible(bar, 1);
  FrameLayer_SetEnable(bar, 1);
  return 1;
}

}  // namespace

void SVGScrollBar_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<SVGScrollBarState>;
  c.onNotify = onNotify;
  c.onFocus = SVGWidget_onFocus;
  Widget_registerClass(u"SVGScrollBar", c);
}

FrameLayer* SVGScrollBar_create(int32_t id, FrameLayer* parent) {
  SVGScrollBar_registerClass();
  return FrameLayer_create(u"SVGScrollBar", id, parent);
}

bool SVGScrollBar_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

FrameLayer* SVGScrollBar_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element) {
  FrameLayer* layer = SVGScrollBar_create(id, parent);
  SVGScrollBarState* s = stateOf(layer);
  FrameLayer* bar = SVGScrollBar_getBar(layer);
  if (!s || !bar) return layer;
  SVGNode* node = SVGNode_fromElement(element);
  const SVGScrollBarAttrs* record =
      node && node->type == SVG_NODE_SCROLLBAR ? static_cast<SVGScrollBarAttrs*>(node->attributes) : nullptr;
  // The node's own record is preferred; otherwise a temporary one is read from the element and
  // freed at the end, after its last use.
  SVGScrollBarAttrs* own = record ? nullptr : SVGScrollBarAttrs_read(element);
  const SVGScrollBarAttrs* r = record ? record : own;
  s->element = element;
  if (r) {
    if (r->tabstop) {
      // The tab stop goes on the inner bar, not on the wrapping layer, because the inner bar is
      // the one that takes the input and whose focus updateImages tests.
      bar->flags |= FL_TAB_STOP;
      bar->inputMode |= IM_ALL_KEYS;
    }
    RectF rect = {r->x, r->y, r->x + r->width, r->y + r->height};
    ScrollBar3D_setRect(bar, &rect);
    ScrollBar3D_setThumbMin(bar, r->bar);
    uint32_t flags = r->align.kind == SVG_ALIGN_VERTICAL ? SCROLLBAR3D_UNPAGED | SCROLLBAR3D_VERTICAL : SCROLLBAR3D_UNPAGED;
    if (r->inverse) flags |= SCROLLBAR3D_INVERSE;
    ScrollBar3D_setFlags(bar, flags);
    ScrollBar3D_setRange(bar, r->min, r->max);
    // Follows the range because the position is clamped to it: with a range of 20 to 50, the 0
    // asked for here becomes 20.
    ScrollBar3D_setPosition(bar, 0);
    ScrollBar3D_setPage(bar, r->page);
    const XmlNode* found[kImageCount] = {r->sliderNormal, r->sliderOver, r->sliderFocus};
    const char16_t* names[kImageCount] = {u"slider-normal", u"slider-over", u"slider-focus"};
    for (int image = 0; image < kImageCount; ++image) {
      // The record tells only whether the image was found; the reference is made from the
      // attribute name. With neither the image nor "on" the slot keeps its empty reference.
      if (found[image]) s->sliders[image] = WidgetRef_of(element, names[image]);
      else if (r->on) s->sliders[image] = WidgetRef_of(element, u"on");
    }
  }
  SVGScrollBarAttrs_free(own);
  return layer;
}

FrameLayer* SVGScrollBar_getBar(FrameLayer* layer) { return stateOf(layer) ? FrameLayer_GetItem(layer, 0) : nullptr; }

WidgetOwner* SVGScrollBar_ownerOf(FrameLayer* layer) {
  SVGScrollBarState* s = stateOf(layer);
  return s ? &s->bound : nullptr;
}

void SVGScrollBar_setOwner(FrameLayer* layer, FrameLayer* owner, SVGUIHandler handler) {
  // Replaces owner and handler together, so one screen at a time receives the reports.
  if (WidgetOwner* bound = SVGScrollBar_ownerOf(layer)) *bound = WidgetOwner{owner, handler};
}

int32_t SVGScrollBar_getPosition(FrameLayer* layer) { return ScrollBar3D_getPosition(SVGScrollBar_getBar(layer)); }

void SVGScrollBar_setPosition(FrameLayer* layer, int32_t position) {
  SVGScrollBarState* s = stateOf(layer);
  if (!s) return;
  ScrollBar3D_setPosition(SVGScrollBar_getBar(layer), position);
  placeSliders(layer, s);
}

int32_t SVGScrollBar_applyMessage(FrameLayer* layer, const ScrollMessage* message) {
  // The size field must match exactly, which rejects a record of another layout before any other
  // field is read.
  if (!message || message->size != sizeof(ScrollMessage)) return -1;
  FrameLayer* bar = SVGScrollBar_getBar(layer);
  // The range comes before the position so that the position is clamped to the new limits. Going
  // from 0–100 to 0–500 with position 300, the other order would stop at 100.
  if (message->mask & SCROLL_MASK_RANGE) ScrollBar3D_setRange(bar, message->min, message->max);
  if (message->mask & SCROLL_MASK_POSITION) SVGScrollBar_setPosition(layer, message->position);
  if (message->mask & SCROLL_MASK_PAGE) ScrollBar3D_setPage(bar, message->page);
  return ScrollBar3D_getPosition(bar);
}

void SVGScrollBar_refresh(FrameLayer* layer) {
  SVGScrollBarState* s = stateOf(layer);
  if (!s) return;
  // Request 0 skips the comparison with the stored image, so the images are set even when the
  // choice is the same as before.
  updateImages(layer, s, 0);
  placeSliders(layer, s);
}

// Enables or disables the wrapping layer, leaving the inner bar's own flag alone. Begin and start
// both follow the node's enabled flag, but only start also refreshes the images; reset and rewind
// disable whatever the flag says.
void SVGScrollBar_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags) {
  if (!stateOf(layer)) return;
  switch (code) {
    case SVG_EVENT_BEGIN: FrameLayer_SetEnable(layer, (nodeFlags & SVG_FLAG_ENABLED) ? 1 : 0); break;
    case SVG_EVENT_START:
      FrameLayer_SetEnable(layer, (nodeFlags & SVG_FLAG_ENABLED) ? 1 : 0);
      SVGScrollBar_refresh(layer);
      break;
    case SVG_EVENT_RESET:
    case SVG_EVENT_REWIND: FrameLayer_SetEnable(layer, 0); break;
    default: break;
  }
}
