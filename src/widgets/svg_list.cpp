// SVGUILIST: the ui:listbox layer, its items, images, notifications and document events.
#include "widgets/svg_list.h"

#include <cmath>
#include <new>

#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "svg/transform.h"
#include "widgets/listbox3d.h"
#include "widgets/widget_attrs.h"
#include "widgets/widget_common.h"

namespace {

constexpr int32_t kListId = 1;
// Runs only while an item is hovered; onNotify starts and stops it.
constexpr int kModalTimer = 0;

// The images are held as references and resolved from the element at each use, so the element has
// to outlive the layer's use of them.
struct SVGUIListState {
  WidgetOwner bound;
  int32_t tabstop = 0;
  XmlNode* element = nullptr;  // the ui:listbox
  WidgetRef cursorImage, overImage, focusImage;
  float cursorWidth = 0, cursorHeight = 0;
  int32_t cursorType = 0;  // 1: the image's anchor on the item's left edge
};

// Declared early because SVGUIList_is, and through it stateOf, recognises the class by this
// function's address.
int onCreate(FrameLayer* layer);

SVGUIListState* stateOf(const FrameLayer* layer) {
  return SVGUIList_is(layer) ? static_cast<SVGUIListState*>(layer->data) : nullptr;
}

XmlNode* image(const SVGUIListState* s, const WidgetRef& ref) { return WidgetRef_resolve(ref, s->element); }

// Item -1 switches the picture off; an item whose rectangle cannot be had leaves the picture as it
// was. For the item (10, 20, 110, 60) with scroll 5 a centred picture goes to (60, 35), and with
// cursor type 1 to (10, 35).
void placeImage(FrameLayer* layer, const SVGUIListState* s, XmlNode* picture, int32_t item, bool immediate) {
  if (!picture) return;
  if (item == -1) {
    SVGElement_SetActive(picture, 0, 0);
    return;
  }
  FrameLayer* list = SVGUIList_getList(layer);
  RectF r;
  if (!ListBox3D_getItemRect(list, item, &r)) return;
  float scroll = ListBox3D_getScroll(list);
  float x = s->cursorType == 1 ? r.left : (r.left + r.right) / 2;
  float y = (r.top + r.bottom) / 2 - scroll;
  Affine matrix;
  Affine_translate(&matrix, x, y);
  // One size above 0 is enough to scale, and a size of 0 leaves its axis alone: an item 100 wide
  // with cursor width 50 and cursor height 0 gives the factors 2 and 1.
  if (s->cursorWidth > 0 || s->cursorHeight > 0) {
    float sx = s->cursorWidth != 0 ? (r.right - r.left) / s->cursorWidth : 1.0f;
    float sy = s->cursorHeight != 0 ? (r.bottom - r.top) / s->cursorHeight : 1.0f;
    Affine scale;
    Affine_scale(&scale, sx, sy);
    // The scale comes before the translation, so the picture grows about its own origin and its
    // position on the item is not scaled with it.
    Affine_multiply(&matrix, &scale, &matrix);
  }
  SVGNode_setMatrix(SVGNode_fromElement(picture), &matrix);
  SVGElement_SetActive(picture, 1, immediate ? 1 : 0);
}

// Shows one of the two pictures and switches the other off. The switching off must come first:
// without a focus image both references name the same picture, and the reverse order would hide
// what was just shown.
void placeCursorImages(FrameLayer* layer, const SVGUIListState* s, bool immediate) {
  FrameLayer* list = SVGUIList_getList(layer);
  int32_t cursor = ListBox3D_getCursor(list);
  XmlNode* cursorImage = image(s, s->cursorImage);
  XmlNode* focusImage = image(s, s->focusImage);
  if (list && FrameLayer_getFocus() == list) {
    SVGElement_SetActive(cursorImage, 0, 0);
    placeImage(layer, s, focusImage, cursor, immediate);
  } else {
    SVGElement_SetActive(focusImage, 0, 0);
    placeImage(layer, s, cursorImage, cursor, immediate);
  }
}

// Handles the list box child alone. The pictures are placed before the owner is called, so the
// owner finds them up to date; codes without a case here still reach it.
intptr_t onNotify(FrameLayer* layer, int childId, int code, intptr_t) {
  SVGUIListState* s = stateOf(layer);
  if (!s || childId != kListId) return 0;
  switch (code) {
    case LISTBOX3D_NOTIFY_CURSOR_MOVED: placeCursorImages(layer, s, false); break;
    case LISTBOX3D_NOTIFY_FOCUS_GAINED:
    case LISTBOX3D_NOTIFY_FOCUS_LEFT: placeCursorImages(layer, s, true); break;
    case LISTBOX3D_NOTIFY_HOVER_CHANGED: {
      int32_t hover = ListBox3D_getHover(SVGUIList_getList(layer));
      placeImage(layer, s, image(s, s->overImage), hover, false);
      // Starting the timer with the hover lets onTimer notice a modal screen that opens while the
      // pointer rests; once nothing is hovered there is nothing left to watch.
      if (hover != -1) FrameLayer_setTimer(layer, kModalTimer);
      else FrameLayer_killTimer(layer, kModalTimer);
      break;
    }
    default: break;
  }
  WidgetOwner_call(s->bound, layer, code, 0);
  return 0;
}

// A modal screen opened over the hovered list (one that is neither its owner nor above it) ends
// the hover.
void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  SVGUIListState* s = stateOf(layer);
  // Without a bound owner there is no screen to compare with the modal one, so the hover is left
  // alone.
  if (!s || timer->id != kModalTimer || !s->bound.owner) return;
  FrameLayer* modal = FrameLayer_modalTop();
  if (modal && !FrameLayer_isWithin(s->bound.owner, modal)) ListBox3D_clearHover(SVGUIList_getList(layer));
}

// Focus given to this layer is handed on to the list box, which is why placeCursorImages compares
// the focus with the list and not with the layer. Losing focus needs no step here.
void onFocus(FrameLayer* layer, int gained) {
  FrameLayer* list = gained ? SVGUIList_getList(layer) : nullptr;
  if (list) FrameLayer_SetFocus(list);
}

int onCreate(FrameLayer* layer) {
  // The allocation returns null on failure instead of throwing, and the 0 returned next reports
  // that the layer could not be set up.
  layer->data = new (std::nothrow) SVGUIListState;
  if (!layer->data) return 0;
  FrameLayer* list = ListBox3D_create(kListId, layer);
  FrameLayer_SetVisible(list, 1);
  FrameLayer_SetEnable(list, 1);
  return 1;
}

}  // namespace

void SVGUIList_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<SVGUIListState>;
  c.onNotify = onNotify;
  c.onTimer = onTimer;
  c.onFocus = onFocus;
  Widget_registerClass(u"SVGUILIST", c);
}

FrameLayer* SVGUIList_create(int32_t id, FrameLayer* parent) {
  SVGUIList_registerClass();
  return FrameLayer_create(u"SVGUILIST", id, parent);
}

bool SVGUIList_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

FrameLayer* SVGUIList_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element) {
  FrameLayer* layer = SVGUIList_create(id, parent);
  SVGUIListState* s = stateOf(layer);
  FrameLayer* list = SVGUIList_getList(layer);
  if (!s || !list) return layer;
  SVGNode* node = SVGNode_fromElement(element);
  const SVGListBoxAttrs* record =
      node && node->type == SVG_NODE_LISTBOX ? static_cast<SVGListBoxAttrs*>(node->attributes) : nullptr;
  // Read here only when the node carries no list box record. The layer then owns this copy until
  // it is freed below, after the values have been taken over.
  SVGListBoxAttrs* own = record ? nullptr : SVGListBoxAttrs_read(element);
  const SVGListBoxAttrs* r = record ? record : own;
  s->element = element;
  if (r) {
    s->tabstop = r->tabstop ? 1 : 0;
    if (r->tabstop) {
      list->inputMode |= IM_ALL_KEYS;
      list->flags |= FL_TAB_STOP;
    }
    // The private head holds the list's order: 0 for a horizontal align, the column-major flag for
    // any other.
    Layer_setPrivateHead(list, r->align.kind == SVG_ALIGN_HORIZONTAL ? 0u : uint32_t{LISTBOX3D_COLUMN_MAJOR});
    ListBox3D_setGrid(list, r->row, r->column);
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, r->x, r->y, 0);
    FrameLayer_setMatrix(list, &place);
    // The area starts at 0, 0 because the matrix above already carries x and y; adding them here
    // would move the list twice.
    RectF area = {0, 0, r->width, r->height};
    ListBox3D_setRect(list, &area);
    if (r->over) s->overImage = WidgetRef_of(element, u"over");
    if (r->cursor) s->cursorImage = WidgetRef_of(element, u"cursor");
    // The fallback copies the cursor reference, which may be unset itself; then neither state has
    // a picture.
    s->focusImage = r->focus ? WidgetRef_of(element, u"focus") : s->cursorImage;
    s->cursorWidth = r->cursorWidth;
    s->cursorHeight = r->cursorHeight;
  }
  // Read from the element and not from the record, so it is set even when no record could be had.
  s->cursorType = U16_ICmp(XmlNode_getAttr(element, u"cursor-type"), u"left") == 0 ? 1 : 0;
  // Null when the node's own record was used, so that record stays with the node.
  SVGListBoxAttrs_free(own);
  for (size_t index = 0; index < element->children.size(); ++index) {
    const XmlNode* child = element->children[index];
    if (U16_ICmp(XmlNode_name(child), u"ui:item") != 0) continue;
    float box[4];
    SVGNode_rect(child, box);
    // The count before the addition is the new item's index. With the children text, ui:item,
    // rect, ui:item, items 0 and 1 get the values 1 and 3, so an item's value and its index are
    // different numbers.
    int32_t item = ListBox3D_count(list);
    ListBox3D_addItem(list, static_cast<int32_t>(index));
    RectF rect = {box[0], box[1], box[2], box[3]};
    ListBox3D_setItemRect(list, item, &rect);
  }
  return layer;
}

// Looks the child up only under a layer of this class, since another class may use the same child
// id for something else.
FrameLayer* SVGUIList_getList(FrameLayer* layer) { return stateOf(layer) ? FrameLayer_GetItem(layer, kListId) : nullptr; }

// Points into the layer's state, so it must not be kept beyond the layer's life.
WidgetOwner* SVGUIList_ownerOf(FrameLayer* layer) {
  SVGUIListState* s = stateOf(layer);
  return s ? &s->bound : nullptr;
}

int32_t SVGUIList_count(FrameLayer* layer) { return ListBox3D_count(SVGUIList_getList(layer)); }
int32_t SVGUIList_getCursor(FrameLayer* layer) { return ListBox3D_getCursor(SVGUIList_getList(layer)); }
int32_t SVGUIList_getHover(FrameLayer* layer) { return ListBox3D_getHover(SVGUIList_getList(layer)); }

void SVGUIList_setCursor(FrameLayer* layer, int32_t i) {
  SVGUIListState* s = stateOf(layer);
  FrameLayer* list = SVGUIList_getList(layer);
  if (!s || !list) return;
  int32_t before = ListBox3D_getCursor(list);
  ListBox3D_setCursor(list, i);
  // The cursor is read back and compared, so the pictures are placed again only if the list box
  // really ended on another item.
  if (ListBox3D_getCursor(list) != before) placeCursorImages(layer, s, false);
}

bool SVGUIList_getItemRect(FrameLayer* layer, int32_t i, RectF* out) {
  return ListBox3D_getItemRect(SVGUIList_getList(layer), i, out);
}

int32_t SVGUIList_setItemFlags(FrameLayer* layer, int32_t i, int32_t flags) {
  return ListBox3D_setItemFlags(SVGUIList_getList(layer), i, flags);
}

bool SVGUIList_selectFirstEnabled(FrameLayer* layer) { return layer && ListBox3D_selectEnabled(SVGUIList_getList(layer)); }

void SVGUIList_hideImages(FrameLayer* layer) {
  SVGUIListState* s = stateOf(layer);
  if (!s) return;
  SVGElement_SetActive(image(s, s->overImage), 0, 0);
  // A cursor that is still set keeps its picture; only the hover picture goes off in every case.
  if (ListBox3D_getCursor(SVGUIList_getList(layer)) == -1) SVGElement_SetActive(image(s, s->cursorImage), 0, 0);
}

// Begin and start both take the enabled state from the node's flags, but only begin also clears
// the pictures. Reset and rewind disable the layer whatever the flags say.
void SVGUIList_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags) {
  if (!stateOf(layer)) return;
  switch (code) {
    case SVG_EVENT_BEGIN:
      FrameLayer_SetEnable(layer, (nodeFlags & SVG_FLAG_ENABLED) ? 1 : 0);
      SVGUIList_hideImages(layer);
      break;
    case SVG_EVENT_START: FrameLayer_SetEnable(layer, (nodeFlags & SVG_FLAG_ENABLED) ? 1 : 0); break;
    case SVG_EVENT_RESET:
    case SVG_EVENT_REWIND: FrameLayer_SetEnable(layer, 0); break;
    default: break;
  }
}
