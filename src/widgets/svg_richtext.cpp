/*
 * Turns a rich text element's attributes and text into settings of a text layer held as child 0.
 * Creation from an element gathers the attributes into a style value, applies it and then sets the
 * text, whose escapes are expanded first. The colour choices are shared by creation and by the
 * later restyling, so both use the same defaults. The restyling starts from the node and needs
 * both its record and a layer of this class.
 */
#include "widgets/svg_richtext.h"

#include <cmath>

#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "widgets/widget_common.h"
#include "scene/rich_text3d.h"
#include "svg/color_value.h"
#include "svg/svg_node.h"
#include "widgets/widget_attrs.h"

namespace {

constexpr size_t kTextUnits = 1024;  // with the terminating zero
constexpr char16_t kExternalCharacter = 6;

int onCreate(FrameLayer* layer) {
  // The class keeps no state of its own: the marker tells its layers apart.
  layer->data = layer;
  FrameLayer* text = RichText3D_create(0, layer);
  FrameLayer_SetVisible(text, 1);
  return 1;
}

void onDestroy(FrameLayer* layer) {
  // The data pointer was set to the layer itself at creation, so there is nothing to free; a null
  // here means the mark was already gone, and that is logged.
  if (!layer->data) DebugLog(u"err");
  layer->data = nullptr;
}

bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The node type is checked before the cast, because the attributes pointer has a different record
// behind it for other node types.
SVGRichTextAttrs* recordOf(SVGNode* node) {
  return node && node->type == SVG_NODE_RICHTEXT ? static_cast<SVGRichTextAttrs*>(node->attributes) : nullptr;
}

uint32_t textColour(const SVGRichTextAttrs* r) { return SVGColor_isGiven(r->color) ? r->color->argb : 0xFFFFFFFFu; }
uint32_t outlineColour(const SVGRichTextAttrs* r) { return SVGColor_isGiven(r->edgeColor) ? r->edgeColor->argb : 0u; }

void applyColours(FrameLayer* text, const SVGRichTextAttrs* r) {
  RichText3D_setTextColor(text, textColour(r));
  RichText3D_setOutlineColor(text, outlineColour(r));
}


}  // namespace

void SVGUIRichText_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  Widget_registerClass(u"SVGUIRICHTEXT", c);
}

FrameLayer* SVGUIRichText_create(int32_t id, FrameLayer* parent) {
  SVGUIRichText_registerClass();
  return FrameLayer_create(u"SVGUIRICHTEXT", id, parent);
}

bool SVGUIRichText_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

FrameLayer* SVGUIRichText_getText(FrameLayer* layer) {
  return SVGUIRichText_is(layer) ? FrameLayer_GetItem(layer, 0) : nullptr;
}

SVGUIRichTextStyle SVGUIRichText_style(const SVGRichTextAttrs* r, const XmlNode* element) {
  SVGUIRichTextStyle style;
  if (!r) return style;
  style.fontScale = SVGAttr_getFloat(element, u"font-scale", 1.0f);
  style.ruby = r->ruby;
  style.fontSize = r->fontsize;
  style.textColour = textColour(r);
  style.outlineColour = outlineColour(r);
  // The fraction is cut off toward zero, so a width of 99.9 gives a box 99 wide.
  style.box = {0, 0, static_cast<int>(std::trunc(r->width)), static_cast<int>(std::trunc(r->height))};
  // Line alignment 0 left, 1 centred, 2 right; the block 0x00 at the top, 0x10 centred, 0x20 at
  // the bottom.
  int line = r->align.kind == SVG_ALIGN_LEFT ? 0 : r->align.kind == SVG_ALIGN_RIGHT ? 2 : 1;
  int block = r->valign.kind == SVG_ALIGN_TOP ? 0x00 : r->valign.kind == SVG_ALIGN_BOTTOM ? 0x20 : 0x10;
  // The line value uses the low digit and the block value the high one, so they combine without
  // overlap: right and bottom give 0x22, centred lines at the top give 0x01.
  style.alignment = line | block;
  style.offsetX = r->x;
  style.offsetY = r->y;
  return style;
}

FrameLayer* SVGUIRichText_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element) {
  FrameLayer* layer = SVGUIRichText_create(id, parent);
  FrameLayer* text = SVGUIRichText_getText(layer);
  if (!text) return layer;
  SVGRichTextAttrs* record = recordOf(SVGNode_fromElement(element));
  // An element without a usable node record has its attributes read into a temporary one. Only
  // that one is freed below; the node's record stays with the node.
  SVGRichTextAttrs* own = record ? nullptr : SVGRichTextAttrs_read(element);
  const SVGRichTextAttrs* r = record ? record : own;
  if (r) {
    SVGUIRichTextStyle style = SVGUIRichText_style(r, element);
    RichText3D_setFontScale(text, style.fontScale);
    RichText3D_setFlag1(text, style.ruby ? 1 : 0);
    RichText3D_setFontSize(text, style.fontSize);
    RichText3D_setTextColor(text, style.textColour);
    RichText3D_setOutlineColor(text, style.outlineColour);
    RichText3D_setRect(text, &style.box);
    RichText3D_setAlignment(text, style.alignment);
    RichText3D_setOffsets(text, style.offsetX, style.offsetY, 0);
  }
  SVGRichTextAttrs_free(own);
  // Outside the test above, so the text is set even when no attributes could be had.
  SVGUIRichText_setText(layer, SVGWidget_firstText(element));
  return layer;
}

std::u16string SVGUIRichText_expand(const char16_t* text) {
  std::u16string out;
  const size_t room = kTextUnits - 1;
  // The room is tested before each token, and again before a token's second unit, so the result
  // cannot pass 1023 units.
  for (const char16_t* p = text ? text : u""; *p && out.size() < room;) {
    if (p[0] == u'%' && digit(p[1])) {
      char16_t number = static_cast<char16_t>(p[1] - u'0');
      p += 2;
      // At most two digits are taken: "%123" becomes code 6, the unit 12 and then a plain "3".
      // Looking at *p is within the text, since a digit was just passed and at worst the
      // terminator follows.
      if (digit(*p)) number = static_cast<char16_t>(number * 10 + (*p++ - u'0'));
      out += kExternalCharacter;
      if (out.size() < room) out += number;
    } else if (p[0] == u'%' && p[1]) {
      // Both units are copied together, so the second cannot start an escape: "%%5" stays "%%5". A
      // '%' at the very end has no partner and takes the last branch.
      out += *p++;
      if (out.size() < room) out += *p++;
    } else {
      out += *p++;
    }
  }
  return out;
}

void SVGUIRichText_setText(FrameLayer* layer, const char16_t* text) {
  if (FrameLayer* inner = SVGUIRichText_getText(layer)) RichText3D_setText(inner, SVGUIRichText_expand(text).c_str());
}

void SVGUIRichText_applyStyle(SVGNode* node) {
  SVGRichTextAttrs* r = recordOf(node);
  FrameLayer* text = node ? SVGUIRichText_getText(node->layer) : nullptr;
  if (!r || !text) return;
  applyColours(text, r);
  // Uses the animated value of the font family, which is why this has to run again as the document
  // is evaluated.
  RichText3D_setFontName(text, StrPool_text(r->fontFamily.anim));
}
