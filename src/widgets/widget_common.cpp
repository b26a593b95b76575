/*
 * Finds out what a widget layer is by asking the widget classes in turn, then reads its flags,
 * binds its owner or moves its focus. Binding stores an owner and handler with the element layer,
 * and WidgetOwner_call later uses such a pair to report to the screen. References to state
 * elements are kept as text and looked up again on each use.
 */
#include "widgets/widget_common.h"

#include "base/str_pool.h"
#include "format/xml.h"
#include "scene/frame_layer.h"
#include "widgets/button3d.h"
#include "widgets/listbox3d.h"
#include "widgets/scrollbar3d.h"
#include "widgets/svg_list.h"
#include "widgets/svg_movie.h"
#include "widgets/svg_scrollbar.h"
#include "widgets/svg_textedit.h"

void Widget_registerClass(const char16_t* name, FrameLayerClass slots) {
  // The first registration wins; slots passed later for a known name are dropped.
  if (FrameLayer_findClass(name)) return;
  std::char_traits<char16_t>::copy(slots.name, name, std::char_traits<char16_t>::length(name) + 1);
  FrameLayer_registerClass(&slots);
}

void WidgetOwner_call(const WidgetOwner& bound, FrameLayer* widget, int32_t code, intptr_t data) {
  if (!bound.owner || !bound.handler || !widget) return;
  bound.handler(bound.owner->parent, widget->id, code, data);
}

uint32_t Layer_getPrivateHead(FrameLayer* layer) {
  if (Button3D_is(layer)) return Button3D_getFlags(layer);
  if (ListBox3D_is(layer)) return ListBox3D_getFlags(layer);
  // The minimum is signed, so a negative one comes back as its bit pattern: -1 reads as
  // 0xFFFFFFFF.
  if (ScrollBar3D_is(layer)) return static_cast<uint32_t>(ScrollBar3D_getMin(layer));
  return 0;
}

void Layer_setPrivateHead(FrameLayer* layer, uint32_t value) {
  if (Button3D_is(layer)) Button3D_setFlags(layer, value);
  else if (ListBox3D_is(layer)) ListBox3D_setFlags(layer, value);
}

void SVGWidget_setOwner(FrameLayer* layer, FrameLayer* owner, SVGUIHandler handler) {
  WidgetOwner* bound = SVGUIList_ownerOf(layer);
  if (!bound) bound = SVGMMovie_ownerOf(layer);
  if (!bound) bound = SVGScrollBar_ownerOf(layer);
  if (!bound) bound = SVGUITextEdit_ownerOf(layer);
  if (!bound) return;
  bound->owner = owner;
  bound->handler = handler;
}

const char16_t* SVGWidget_firstText(const XmlNode* element) {
  // A text child is one with an empty name, and its characters are stored under the empty
  // attribute name.
  for (const XmlNode* child : element->children)
    if (StrPool_isEmpty(child->name)) return XmlNode_getAttr(child, u"");
  return u"";
}

void SVGWidget_onFocus(FrameLayer* layer, int gained) {
  FrameLayer* inner = gained ? FrameLayer_GetItem(layer, 0) : nullptr;
  if (inner) FrameLayer_SetFocus(inner);
}

WidgetRef WidgetRef_of(const XmlNode* element, const char16_t* attribute) {
  return WidgetRef{XmlNode_getAttr(element, attribute)};
}

XmlNode* WidgetRef_resolve(const WidgetRef& ref, XmlNode* from) {
  return ref.text.empty() || !from ? nullptr : XmlNode_findByUrl(from, ref.text.c_str());
}
