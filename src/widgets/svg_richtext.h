// The layer class "SVGUIRICHTEXT": the layer of a ui:richtext element, a RICHTEXT3D (child id
// 0) set up from the element's record: font scale ("font-scale", default 1), ruby, font size,
// text colour ("color", white when not given), outline colour ("edge_color", none when not
// given), layout box (0, 0, width, height), alignment and offsets (x, y), and the text of the
// element's first text child. Each evaluation of the document applies the colours and the
// font-family again. Main thread only.
//
// Alignment: "left", "center" and "right" align the lines so, any other align centres them;
// valign "top" and "bottom" place the block so, any other valign centres it.
//
// Text escapes: a '%' followed by one or two decimal digits becomes the message text's code 6
// (an external character) followed by the number as one unit; any other '%' stays, and the
// character after it is taken as it stands. At most 1023 units are kept; when one unit of room
// is left for an escape only its code 6 is written.
#pragma once
#include <cstdint>
#include <string>

#include "base/rect.h"

struct FrameLayer;
struct SVGNode;
struct SVGRichTextAttrs;
struct XmlNode;

// What a ui:richtext sets on its RICHTEXT3D.
struct SVGUIRichTextStyle {
  float fontScale = 1;
  bool ruby = false;
  int fontSize = 0;
  uint32_t textColour = 0xFFFFFFFF;  // ARGB
  uint32_t outlineColour = 0;
  RECT box = {0, 0, 0, 0};
  int alignment = 0;
  float offsetX = 0, offsetY = 0;
};

void SVGUIRichText_registerClass();
FrameLayer* SVGUIRichText_create(int32_t id, FrameLayer* parent);  // with its shown RICHTEXT3D
bool SVGUIRichText_is(const FrameLayer* layer);
FrameLayer* SVGUIRichText_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element);
FrameLayer* SVGUIRichText_getText(FrameLayer* layer);  // the RICHTEXT3D

// The text with its escapes turned into codes, as it goes to the RICHTEXT3D.
std::u16string SVGUIRichText_expand(const char16_t* text);
void SVGUIRichText_setText(FrameLayer* layer, const char16_t* text);
// The colours and the current font-family of the node's record on its layer.
void SVGUIRichText_applyStyle(SVGNode* node);
// The settings of a record; the font scale is the element's "font-scale".
SVGUIRichTextStyle SVGUIRichText_style(const SVGRichTextAttrs* record, const XmlNode* element);
