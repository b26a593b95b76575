// The ui:textedit layer.
#include "widgets/svg_textedit.h"

#include "format/xml.h"
#include "scene/frame_layer.h"
#include "svg/color_value.h"
#include "svg/svg_node.h"
#include "widgets/edit_view.h"
#include "widgets/text_edit3d.h"
#include "widgets/widget_attrs.h"
#include "widgets/widget_common.h"

namespace {

struct SVGTextEditState {
  WidgetOwner bound;  // first, as the owner setter writes it
  XmlNode* element = nullptr;
};

int onCreate(FrameLayer* layer);

// Returns the state only for layers created through this onCreate, so the other functions use a
// null result as their test for a foreign layer.
SVGTextEditState* stateOf(const FrameLayer* layer) { return WidgetData_of<SVGTextEditState>(layer, onCreate); }

int onCreate(FrameLayer* layer) {
  // The state is made before the child edit; if that fails, no edit is created and 0 is returned.
  if (!WidgetData_create<SVGTextEditState>(layer)) return 0;
  FrameLayer* edit = TextEdit3D_create(0, layer);
  FrameLayer_SetEnable(edit, 1);
  FrameLayer_SetVisible(edit, 1);
  return 1;
}

// Only children 1 and 2 are passed on; the edit is child 0, so its codes stay here.
intptr_t onNotify(FrameLayer* layer, int childId, int, intptr_t) {
  SVGTextEditState* s = stateOf(layer);
  // The handler is called directly with the parent of the bound owner, not with this layer, and
  // gets the child id with zeros for the remaining arguments. Both pointers are tested because a
  // layer starts out unbound.
  if (s && (childId == 1 || childId == 2) && s->bound.owner && s->bound.handler)
    s->bound.handler(s->bound.owner->parent, childId, 0, 0);
  return 0;
}

}  // namespace

void SVGUITextEdit_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<SVGTextEditState>;
  c.onNotify = onNotify;
  c.onFocus = SVGWidget_onFocus;
  Widget_registerClass(u"SVGUITEXTEDIT", c);
}

FrameLayer* SVGUITextEdit_create(int32_t id, FrameLayer* parent) {
  SVGUITextEdit_registerClass();
  return FrameLayer_create(u"SVGUITEXTEDIT", id, parent);
}

bool SVGUITextEdit_is(const FrameLayer* layer) { return stateOf(layer) != nullptr; }

FrameLayer* SVGUITextEdit_getEdit(FrameLayer* layer) { return stateOf(layer) ? FrameLayer_GetItem(layer, 0) : nullptr; }

WidgetOwner* SVGUITextEdit_ownerOf(FrameLayer* layer) {
  SVGTextEditState* s = stateOf(layer);
  return s ? &s->bound : nullptr;
}

// The edit takes its colours with red and blue exchanged: 0xFF102030 goes in as 0xFF302010.
uint32_t SVGUITextEdit_editColour(uint32_t argb) { return TextEdit3D_swapRedBlue(argb); }

FrameLayer* SVGUITextEdit_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element) {
  FrameLayer* layer = SVGUITextEdit_create(id, parent);
  SVGTextEditState* s = stateOf(layer);
  if (!s) return layer;
  s->element = element;
  FrameLayer* edit = SVGUITextEdit_getEdit(layer);
  SVGNode* node = SVGNode_fromElement(element);
  auto* r = node && node->type == SVG_NODE_TEXTEDIT ? static_cast<const SVGTextEditAttrs*>(node->attributes) : nullptr;
  // There is no fallback reading of the attributes here: without a node of the right type the edit
  // keeps its creation settings and the element's text is not set.
  if (!r) return layer;
  if (r->tabstop) edit->flags |= FL_TAB_STOP;
  TextEdit3D_setFontSize(edit, r->fontsize);
  // The defaults need no conversion, since opaque white and 0 read the same with red and blue
  // exchanged.
  uint32_t text = SVGColor_isGiven(r->color) ? SVGUITextEdit_editColour(r->color->argb) : 0xFFFFFFFFu;
  uint32_t edge = SVGColor_isGiven(r->edgeColor) ? SVGUITextEdit_editColour(r->edgeColor->argb) : 0u;
  TextEdit3D_setColors(edit, text, edge);
  auto bit = [](bool on, uint32_t flag) { return on ? flag : 0u; };
  // Each true attribute adds its flag and each false one adds 0, so the options are built whole
  // and set in one call.
  uint32_t options = bit(r->readonly, EDIT_READONLY) | bit(r->wrap, EDIT_WRAP) | bit(r->nohidesel, EDIT_NOHIDESEL) |
                     bit(r->vscroll, EDIT_VSCROLL) | bit(r->password, EDIT_PASSWORD) | bit(r->noime, EDIT_NOIME) |
                     bit(r->multiline, EDIT_MULTILINE);
  TextEdit3D_setOptions(edit, options);
  // The corners are cut to integers after the addition, not the sizes. With x 10.6 and width 20.6
  // the edges are 10 and 31, so the box is 21 wide.
  RECT rect{static_cast<int>(r->x), static_cast<int>(r->y), static_cast<int>(r->x + r->width), static_cast<int>(r->y + r->height)};
  TextEdit3D_setRect(edit, &rect);
  TextEdit3D_setImeMode(edit, r->imeMode.kind);
  // The text passes through the same setter that screens use, and only the element's first text
  // child is taken.
  SVGUITextEdit_setText(layer, SVGWidget_firstText(element));
  return layer;
}

// Returns the edit's own answer unchanged.
int SVGUITextEdit_setText(FrameLayer* layer, const char16_t* text) { return TextEdit3D_setText(SVGUITextEdit_getEdit(layer), text); }

void SVGUITextEdit_copyText(FrameLayer* layer, char16_t* buffer, int32_t capacity) {
  TextEdit3D_copyText(SVGUITextEdit_getEdit(layer), buffer, capacity);
}

int32_t SVGUITextEdit_getTextLength(FrameLayer* layer) { return TextEdit3D_getTextLength(SVGUITextEdit_getEdit(layer)); }

void SVGUITextEdit_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags) {
  if (!stateOf(layer)) return;
  // Start follows the node's enabled flag and rewind disables the layer. Begin and reset change
  // nothing here, unlike for the scroll bar.
  if (code == SVG_EVENT_START) FrameLayer_SetEnable(layer, (nodeFlags & SVG_FLAG_ENABLED) ? 1 : 0);
  else if (code == SVG_EVENT_REWIND) FrameLayer_SetEnable(layer, 0);
}
