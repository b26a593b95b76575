// What the widget layer classes share: the owner a screen binds to a widget element, the
// shared accessors that answer by the layer's class, the shared focus slot, and the references
// from a widget to the document elements that show its states.
//
// Widget layers come in pairs: the element layer of a ui: element holds the owner and the bound
// handler and wraps one inner input layer (id 0; id 1 under a list), which reports to it
// through the notify slot. Every owner call is made as handler(owner's parent, the element
// layer's id, code, data) and skipped while owner or handler is null. Main thread only.
#pragma once
#include <cstdint>
#include <new>
#include <string>

#include "scene/frame_layer.h"
#include "svg/svg_node.h"

struct XmlNode;

// Registers a widget class under its name once (a later call finds it registered): the slots
// given, with the name copied in.
void Widget_registerClass(const char16_t* name, FrameLayerClass slots);

// The create and destroy slots of a class whose private data is a T made with its defaults. The
// create slot is the class's mark: WidgetData_of answers only for layers made by it.
template <class T>
int WidgetData_create(FrameLayer* layer) {
  layer->data = new (std::nothrow) T;
  return layer->data ? 1 : 0;
}
template <class T>
void WidgetData_destroy(FrameLayer* layer) {
  delete static_cast<T*>(layer->data);
  layer->data = nullptr;
}
// The private data of a layer whose class was created by create; null for null and others.
template <class T>
T* WidgetData_of(const FrameLayer* layer, int (*create)(FrameLayer*)) {
  return layer && layer->cls && layer->cls->onCreate == create ? static_cast<T*>(layer->data) : nullptr;
}

// The screen that bound a widget element and its handler; both null until bound.
struct WidgetOwner {
  FrameLayer* owner = nullptr;
  SVGUIHandler handler = nullptr;
};

// handler(owner's parent, the widget layer's id, code, data) when owner and handler are set.
void WidgetOwner_call(const WidgetOwner& bound, FrameLayer* widget, int32_t code, intptr_t data);

// The first word of a layer's private data, by its class: the flags of a Button3D or a
// LISTBOX3D, the minimum of a ScrollBar3D; 0 for other classes and null.
uint32_t Layer_getPrivateHead(FrameLayer* layer);
// The same word written (the flags of a Button3D or a LISTBOX3D); other classes are left alone.
void Layer_setPrivateHead(FrameLayer* layer, uint32_t value);

// Stores owner and handler silently in a scroll bar, list, text edit or movie element layer; other
// classes are left alone.
void SVGWidget_setOwner(FrameLayer* layer, FrameLayer* owner, SVGUIHandler handler);
// The character data of the element's first text child ("" when none).
const char16_t* SVGWidget_firstText(const XmlNode* element);
// The focus slot of the input widgets: focus arriving moves on to the inner layer, child id 0.
void SVGWidget_onFocus(FrameLayer* layer, int gained);

// A widget's reference to a state element of its document. The text of the reference is kept
// and resolved when the element is needed, so an element that the document rebuilt (an
// attribute set by a screen or a script replaces it with a copy) is found again instead of
// being used after it was freed.
struct WidgetRef {
  std::u16string text;  // "url(#id)" or "#id"; empty: none
};

// The reference of the element's attribute (empty when the attribute is).
WidgetRef WidgetRef_of(const XmlNode* element, const char16_t* attribute);
// The element the reference names in from's document; null for an empty reference or a
// missing element.
XmlNode* WidgetRef_resolve(const WidgetRef& ref, XmlNode* from);
