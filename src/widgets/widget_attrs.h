// The attribute records of the widget elements of the SVG dialect (ui:button, ui:scrollbar,
// ui:richtext, ui:textedit, ui:listbox, ui:include), their operation tables, and the functions
// that switch a widget's state elements on and off.
//
// A render node of a widget type keeps its record (read when the node is built, freed with the
// node) and the type's operation table; the widget layers build themselves from the record.
// Reading rules shared by every record (keywords compare without regard to case):
//   boolean      true only for "true" in any case; missing: false
//   integer      the leading decimal integer of the text; missing: 0
//   length       SVG_parseLength; missing: 0
//   reference    "url(#id)" or "#id" resolved in the element's document; missing: none
//   colour       a colour value with its source text; an empty source text counts as absent
//   transform    the element's transform record; missing: identity
// Each record owns what it holds except element references.
//
// Sections: keyword values; records; readers and operation tables; state functions.
#pragma once
#include <cstdint>
#include <string>

#include "svg/svg_records.h"

struct ColorValue;
struct FrameLayer;
struct PooledString;
struct SVGNode;
struct XmlNode;

// --- Keyword values ---------------------------------------------------------------------------------

enum SVGAlignKind : int32_t {
  SVG_ALIGN_OTHER = 0,
  SVG_ALIGN_LEFT = 1,
  SVG_ALIGN_CENTER = 2,
  SVG_ALIGN_RIGHT = 3,
  SVG_ALIGN_TOP = 4,
  SVG_ALIGN_BOTTOM = 5,
  SVG_ALIGN_HORIZONTAL = 6,
  SVG_ALIGN_VERTICAL = 7,
};

// "align" and "valign".
struct SVGAlignValue {
  int32_t kind = SVG_ALIGN_OTHER;
  std::u16string text;
};

enum SVGImeModeKind : int32_t {
  SVG_IME_OTHER = 0,
  SVG_IME_ACTIVE = 1,
  SVG_IME_INACTIVE = 2,
  SVG_IME_DISABLED = 3,
};

// "ime-mode".
struct SVGImeModeValue {
  int32_t kind = SVG_IME_OTHER;
  std::u16string text;
};

void SVGAlignValue_read(SVGAlignValue* value, const char16_t* text);
void SVGImeModeValue_read(SVGImeModeValue* value, const char16_t* text);

// True when a colour attribute was given (its source text is not empty).
bool SVGColor_isGiven(const ColorValue* colour);

// --- Records ----------------------------------------------------------------------------------------

// What the records of the input widgets begin with: "tabstop", the box (lengths "x", "y",
// "width", "height") and the transform.
struct SVGWidgetBox {
  bool tabstop = false;
  float x = 0, y = 0, width = 0, height = 0;
  SVGTransformRecord* transform = nullptr;
};

// Node type 100. The "on" states have no "out" image.
struct SVGButtonAttrs : SVGWidgetBox {
  XmlNode* element = nullptr;  // the ui:button itself
  XmlNode* off = nullptr;
  XmlNode* offOver = nullptr;
  XmlNode* offOut = nullptr;
  XmlNode* offFocus = nullptr;
  XmlNode* offFocusOver = nullptr;
  XmlNode* offFocusOut = nullptr;
  XmlNode* on = nullptr;
  XmlNode* onFocus = nullptr;
  XmlNode* onOver = nullptr;
  XmlNode* onFocusOver = nullptr;
};

// Node type 101.
struct SVGScrollBarAttrs : SVGWidgetBox {
  SVGAlignValue align;
  bool inverse = false;
  float bar = 0;  // the smallest thumb length
  int32_t min = 0, max = 0, page = 0;
  XmlNode* on = nullptr;
  XmlNode* sliderNormal = nullptr;
  XmlNode* sliderOver = nullptr;
  XmlNode* sliderFocus = nullptr;
};

// Node type 102.
struct SVGRichTextAttrs : SVGWidgetBox {
  bool ruby = false;
  SVGAlignValue align;
  SVGAlignValue valign;
  int32_t fontsize = 0;
  SVGAnimString fontFamily;
  ColorValue* color = nullptr;
  ColorValue* edgeColor = nullptr;
  ColorValue* gradeColor = nullptr;
};

// Node type 103.
struct SVGTextEditAttrs : SVGWidgetBox {
  int32_t fontsize = 0;
  ColorValue* color = nullptr;
  ColorValue* edgeColor = nullptr;
  ColorValue* gradeColor = nullptr;
  bool password = false, readonly = false, multiline = false, noime = false, wrap = false, nohidesel = false,
       vscroll = false;
  int32_t maxlength = 0;
  SVGImeModeValue imeMode;
};

// Node type 104.
struct SVGListBoxAttrs : SVGWidgetBox {
  float cursorWidth = 0, cursorHeight = 0;
  SVGAlignValue align;
  int32_t row = 0, column = 0;
  XmlNode* cursor = nullptr;
  XmlNode* over = nullptr;
  XmlNode* focus = nullptr;
};

// Node type 105.
struct SVGIncludeAttrs {
  SVGTransformRecord* transform = nullptr;
  SVGAnimFloat opacity;               // default 1
  PooledString* href = nullptr;       // xlink:href
  bool enable = true;                 // "enable", true when missing
};

// --- Readers and operation tables --------------------------------------------------------------------

// Each returns a new record, or null when memory runs out; each free accepts null.
// SVGButtonAttrs_read also gives the element's render node (when it has one) the button's
// operation table, in which every operation is empty.
SVGButtonAttrs* SVGButtonAttrs_read(XmlNode* element);
SVGScrollBarAttrs* SVGScrollBarAttrs_read(XmlNode* element);
SVGRichTextAttrs* SVGRichTextAttrs_read(XmlNode* element);
SVGTextEditAttrs* SVGTextEditAttrs_read(XmlNode* element);
SVGListBoxAttrs* SVGListBoxAttrs_read(XmlNode* element);
SVGIncludeAttrs* SVGIncludeAttrs_read(XmlNode* element);
void SVGButtonAttrs_free(SVGButtonAttrs* record);
void SVGScrollBarAttrs_free(SVGScrollBarAttrs* record);
void SVGRichTextAttrs_free(SVGRichTextAttrs* record);
void SVGTextEditAttrs_free(SVGTextEditAttrs* record);
void SVGListBoxAttrs_free(SVGListBoxAttrs* record);
void SVGIncludeAttrs_free(SVGIncludeAttrs* record);

// The record of a widget node type (100 to 105) and its release; null for other types.
void* SVGWidgetAttrs_read(uint32_t type, XmlNode* element);
void SVGWidgetAttrs_free(uint32_t type, void* record);
// The operation table of a widget node type: ui:button every operation empty; ui:richtext
// transform and style ("color", "edge-color", "font-family"); ui:include primary value
// (opacity), transform, reset and animate (attributeName "opacity" only). Null for the others.
const SVGElementOps* SVGWidgetAttrs_ops(uint32_t type);

// --- State functions -----------------------------------------------------------------------------------

// Switches a state element: its primary value becomes 1 (on) or 0 (off). Off ends its
// animations; on and immediate restarts them as if begun the element's animation length ago
// (they stand at their end state at once); on and not immediate restarts them from now. 0 for a
// missing element, else 1.
int SVGElement_SetActive(XmlNode* element, int on, int immediate);
// The primary value back to the authored "opacity" (read as a number, default 1).
void SVGElement_restoreOpacity(XmlNode* element);
// The element an attribute refers to: none for an empty attribute; a reference that does not
// resolve writes "svg link error : %s\n" with the attribute text and gives none.
XmlNode* SVGElement_linkAttr(XmlNode* element, const char16_t* name);

using SVGWidgetCallback = void (*)(FrameLayer* layer, XmlNode* element, int32_t code, intptr_t data);
// callback(layer, element, code, data), only when both exist, the layer is enabled and not
// deleted.
void SVGWidget_notify(SVGWidgetCallback callback, FrameLayer* layer, XmlNode* element, int32_t code, intptr_t data);
