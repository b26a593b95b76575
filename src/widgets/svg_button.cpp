// SVGButton: the ui:button layer, its state images, notifications and document events.
#include "widgets/svg_button.h"

#include <new>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "widgets/button3d.h"
#include "widgets/sq_bind.h"
#include "widgets/widget_attrs.h"
#include "widgets/widget_common.h"

namespace {

// Indexes into SVGButtonState::slots. SVGButton_createFromElement never fills kOnOut and
// kOnFocusOut, so a button that is on returns to its plain or focus image when the pointer leaves.
enum Slot : int {
  kOn, kOnOver, kOnOut, kOnFocus, kOnFocusOver, kOnFocusOut,
  kOff, kOffOver, kOffOut, kOffFocus, kOffFocusOver, kOffFocusOut,
  kSlotCount,
};

struct SVGButtonState {
  XmlNode* element = nullptr;  // the ui:button
  WidgetOwner bound;
  int32_t tabstop = 0;
  // A slot whose text is empty has no image; refreshState relies on this to choose between an
  // "out" image and the resting one.
  WidgetRef slots[kSlotCount];
};

int onCreate(FrameLayer* layer);

// The class is checked before data is cast, so a null layer or one of another class gives null,
// and the public functions can take any layer.
SVGButtonState* stateOf(const FrameLayer* layer) {
  return SVGButton_is(layer) ? static_cast<SVGButtonState*>(layer->data) : nullptr;
}

XmlNode* slotElement(const SVGButtonState* s, int slot) { return WidgetRef_resolve(s->slots[slot], s->element); }

void switchOffAll(const SVGButtonState* s) {
  // Ten of the twelve slots are switched off; the two left out are those that
  // SVGButton_createFromElement leaves empty.
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (slot != kOnOut && slot != kOnFocusOut) SVGElement_SetActive(slotElement(s, slot), 0, 0);
}

// The state element of a pair: the "on" slot when the button is on, else the "off" one.
int pick(bool on, int onSlot, int offSlot) { return on ? onSlot : offSlot; }

// What the button does with each notification of its Button3D: the refresh, the debug line, the
// owner code (the same) and the script event.
struct Reaction {
  int code;
  int mode;
  const char16_t* line;  // null: none
  const char16_t* event;
};

// The codes must differ from row to row: onNotify does not leave its loop after a match, so a
// second row with the same code would react twice. A code without a row is ignored.
constexpr Reaction kReactions[] = {
    {BUTTON3D_NOTIFY_CLICK, SVGBUTTON_REFRESH_PLAIN, nullptr, u"onClick"},
    {BUTTON3D_NOTIFY_FOCUS_GAINED, SVGBUTTON_REFRESH_FOCUS, u"GETFOCUS\n", u"onSetFocus"},
    {BUTTON3D_NOTIFY_FOCUS_LEFT, SVGBUTTON_REFRESH_FOCUS, u"KILLFOCUS\n", u"onKillFocus"},
    {BUTTON3D_NOTIFY_ENTERED, SVGBUTTON_REFRESH_POINTER, u"OVER\n", u"onOver"},
    {BUTTON3D_NOTIFY_LEFT, SVGBUTTON_REFRESH_POINTER, u"OUT\n", u"onOut"},
};

intptr_t onNotify(FrameLayer* layer, int childId, int code, intptr_t) {
  SVGButtonState* s = stateOf(layer);
  // Child 0 is the Button3D made in onCreate; notifications from other children are ignored.
  if (!s || childId != 0) return 0;
  // The owner may delete the button (and its state) from its handler: then no script event.
  LayerRef hold(layer);
  for (const Reaction& r : kReactions) {
    if (r.code != code) continue;
    // The image changes first, so the owner and the script both run with the new state already
    // shown.
    SVGButton_refreshState(layer, r.mode);
    if (r.line) DebugLog(u"%s", r.line);
    WidgetOwner_call(s->bound, layer, code, 0);
    if (stateOf(layer) != s) return 0;
    SqBind_dispatchEvent(s->element, r.event);
  }
  return 0;
}

int onCreate(FrameLayer* layer) {
  layer->data = new (std::nothrow) SVGButtonState;
  if (!layer->data) return 0;
  FrameLayer_SetEnable(layer, 1);
  // The id 0 is what SVGButton_getButton looks up and what onNotify expects as the sender.
  FrameLayer* button = Button3D_create(0, layer);
  FrameLayer_SetVisible(button, 1);
  FrameLayer_SetEnable(button, 1);
  return 1;
}

void showOrHide(FrameLayer* layer, SVGButtonState* s) {
  // The caller has already seen that the document shows the node; here the layer's own flag
  // decides. A layer that is hidden gets its images switched off instead of being brought back.
  if (layer->flags & FL_VISIBLE) {
    FrameLayer_SetVisible(layer, 1);
    SVGButton_refreshState(layer, SVGBUTTON_REFRESH_PLAIN);
  } else {
    switchOffAll(s);
  }
}

}  // namespace

void SVGButton_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<SVGButtonState>;
  c.onNotify = onNotify;
  c.onFocus = SVGWidget_onFocus;
  Widget_registerClass(u"SVGButton", c);
}

FrameLayer* SVGButton_create(int32_t id, FrameLayer* parent) {
  SVGButton_registerClass();
  return FrameLayer_create(u"SVGButton", id, parent);
}

// Recognises the layer by its class's onCreate function, which is private to this code, so no
// class name has to be compared.
bool SVGButton_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

FrameLayer* SVGButton_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element) {
  FrameLayer* layer = SVGButton_create(id, parent);
  SVGButtonState* s = stateOf(layer);
  if (!s) return layer;
  SVGNode* node = SVGNode_fromElement(element);
  // Uses the attributes already held by the element's render node when that node is a button;
  // otherwise they are read from the element into own, which this function must free.
  const SVGButtonAttrs* record = node && node->type == SVG_NODE_BUTTON ? static_cast<SVGButtonAttrs*>(node->attributes) : nullptr;
  SVGButtonAttrs* own = record ? nullptr : SVGButtonAttrs_read(element);
  const SVGButtonAttrs* r = record ? record : own;
  s->element = element;
  if (r) {
    // Turns position and size into edges: x 10, y 20, width 100 and height 30 become 10, 20, 110,
    // 50.
    RectF hit = {r->x, r->y, r->x + r->width, r->y + r->height};
    SVGButton_setRect(layer, &hit);
    SVGButton_setTabStop(layer, r->tabstop);
    // A slot names the element only where the record found it.
    auto take = [&](int slot, const XmlNode* found, const char16_t* attribute) {
      if (found) s->slots[slot] = WidgetRef_of(element, attribute);
    };
    take(kOff, r->off, u"off");
    take(kOffOver, r->offOver, u"off_over");
    take(kOffOut, r->offOut, u"off_out");
    take(kOffFocus, r->offFocus, u"off_focus");
    take(kOffFocusOver, r->offFocusOver, u"off_focusover");
    take(kOffFocusOut, r->offFocusOut, u"off_focusout");
    take(kOn, r->on, u"on");
    take(kOnFocus, r->onFocus, u"on_focus");
    take(kOnOver, r->onOver, u"on_over");
    take(kOnFocusOver, r->onFocusOver, u"on_focusover");
  }
  // The slots are made from the element and the attribute names, not from the record, so nothing
  // here still needs own. It is null when the node's record was used, and that record stays with
  // the node.
  SVGButtonAttrs_free(own);
  return layer;
}

FrameLayer* SVGButton_getButton(FrameLayer* layer) { return stateOf(layer) ? FrameLayer_GetItem(layer, 0) : nullptr; }

void SVGButtonLayer_SetOwner(FrameLayer* layer, FrameLayer* owner, SVGUIHandler handler) {
  SVGButtonState* s = stateOf(layer);
  if (!s) return;
  // Replaces the earlier pair. onNotify passes the handler each code listed in kReactions, before
  // the script event.
  s->bound.owner = owner;
  s->bound.handler = handler;
  DebugLog(u"SVGButtonLayer_SetOwner %p, %p, %p\n", static_cast<void*>(layer), static_cast<void*>(owner),
           reinterpret_cast<void*>(handler));
}

void SVGButton_setChecked(FrameLayer* layer, bool on) {
  if (!stateOf(layer)) return;
  Button3D_setOn(SVGButton_getButton(layer), on);
  // A hidden button just keeps its new state; the refresh made when it is shown picks the right
  // image.
  if (layer->flags & FL_VISIBLE) SVGButton_refreshState(layer, SVGBUTTON_REFRESH_PLAIN);
}

void SVGButton_setRect(FrameLayer* layer, const RectF* rect) { Button3D_setRect(SVGButton_getButton(layer), rect); }

void SVGButton_setTabStop(FrameLayer* layer, bool on) {
  SVGButtonState* s = stateOf(layer);
  FrameLayer* button = SVGButton_getButton(layer);
  if (!s || !button) return;
  s->tabstop = on ? 1 : 0;
  // The flags go on the inner Button3D, not on this layer, because that is the one that holds the
  // focus. Both change together, so a button that takes Enter keys through here is also a tab
  // stop.
  if (on) {
    button->inputMode |= IM_ENTER_KEYS;
    button->flags |= FL_TAB_STOP;
  } else {
    button->inputMode &= ~IM_ENTER_KEYS;
    button->flags &= ~FL_TAB_STOP;
  }
}

void SVGButton_refreshState(FrameLayer* layer, int mode) {
  SVGButtonState* s = stateOf(layer);
  FrameLayer* button = SVGButton_getButton(layer);
  if (!s || !button) return;
  bool on = Button3D_isOn(button);
  bool focused = FrameLayer_getFocus() == button;
  bool over = (Button3D_getFlags(button) & BUTTON3D_OVER) != 0;
  // All images go off before one is chosen, so two states are not left showing together.
  switchOffAll(s);
  int slot = -1;
  bool atOnce = true;
  auto given = [&](int k) { return !s->slots[k].text.empty(); };
  switch (mode) {
    case SVGBUTTON_REFRESH_PLAIN:
      // Focus and pointer together come first, then focus, then pointer. A button that is off,
      // focused and under the pointer gets kOffFocusOver, at once.
      if (focused && over) slot = pick(on, kOnFocusOver, kOffFocusOver);
      else if (focused) slot = pick(on, kOnFocus, kOffFocus);
      else if (over) slot = pick(on, kOnOver, kOffOver);
      else slot = pick(on, kOn, kOff);
      break;
    case SVGBUTTON_REFRESH_POINTER: {
      // The "out" image is used when the pointer has left and the element names one. For a button
      // that is off and unfocused, that is kOffOut; without off_out it is kOff, switched at once.
      int out = focused ? pick(on, kOnFocusOut, kOffFocusOut) : pick(on, kOnOut, kOffOut);
      if (over) {
        slot = focused ? pick(on, kOnFocusOver, kOffFocusOver) : pick(on, kOnOver, kOffOver);
        atOnce = false;
      } else if (given(out)) {
        slot = out;
        atOnce = false;
      } else {
        slot = focused ? pick(on, kOnFocus, kOffFocus) : pick(on, kOn, kOff);
      }
      break;
    }
    case SVGBUTTON_REFRESH_FOCUS:
      // Under the pointer the image is switched at once; elsewhere atOnce is false, both for
      // gaining and for losing the focus.
      if (over) {
        slot = focused ? pick(on, kOnFocusOver, kOffFocusOver) : pick(on, kOnOver, kOffOver);
      } else {
        slot = focused ? pick(on, kOnFocus, kOffFocus) : pick(on, kOn, kOff);
        atOnce = false;
      }
      break;
    // Leaves before slot is used, since it is still -1 here and would index outside the array. A
    // new mode must set slot.
    default: return;
  }
  SVGElement_SetActive(slotElement(s, slot), 1, atOnce ? 1 : 0);
}

void SVGButton_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags) {
  SVGButtonState* s = stateOf(layer);
  if (!s) return;
  switch (code) {
    case SVG_EVENT_BEGIN:
    case SVG_EVENT_START:
      FrameLayer_SetEnable(layer, (nodeFlags & SVG_FLAG_ENABLED) ? 1 : 0);
      // When the node is not shown, the layer and its images are left as they are; just the
      // enabled state follows the document.
      if (nodeFlags & SVG_FLAG_SHOWN) showOrHide(layer, s);
      break;
    case SVG_EVENT_RESET:
    case SVG_EVENT_REWIND: {
      FrameLayer_SetEnable(layer, 0);
      // The four "out" slots are not in this list, so their opacity is not restored here.
      static constexpr int kRestored[] = {kOff, kOffFocus, kOffOver, kOffFocusOver, kOn, kOnFocus, kOnOver, kOnFocusOver};
      for (int slot : kRestored) SVGElement_restoreOpacity(slotElement(s, slot));
      break;
    }
    case SVG_EVENT_SHOWN:
      FrameLayer_SetVisible(layer, 1);
      // The layer is made visible first and then refreshed, so a change made by
      // SVGButton_setChecked while it was hidden appears now.
      SVGButton_refreshState(layer, SVGBUTTON_REFRESH_PLAIN);
      break;
    case SVG_EVENT_HIDDEN:
      switchOffAll(s);
      FrameLayer_SetVisible(layer, 0);
      break;
    default: break;
  }
}
