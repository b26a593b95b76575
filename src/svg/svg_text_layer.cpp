// The "SVGText" layer class: a text element laid out from the document's SVG fonts, one built
// copy of a glyph element per character.
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "svg/spline.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"

namespace {

// SVG's default units-per-em, taken when a font-face gives none (or a value that is not
// positive), so that the scale stays finite.
constexpr float kDefaultUnitsPerEm = 1000.0f;

struct TextData {
  SVGNode* owner = nullptr;                 // the text element's node
  const SVGPathRecord* path = nullptr;      // the path a textPath follows, else null
  float fontSize = 30;                      // user units
  int vertical = 0;                         // writing-mode "tb"
  std::u16string text;
  std::vector<XmlNode*> glyphs;             // built glyph copies, in text order (owned)
};

TextData* dataOf(const FrameLayer* layer) { return layer ? static_cast<TextData*>(layer->data) : nullptr; }

// Frees the nodes of a built copy (leaves first, with their layers) and the copy itself.
void freeNodes(XmlNode* element) {
  for (XmlNode* child : element->children) freeNodes(child);
  SVGNode_free(SVGNode_fromElement(element));
}

void freeGlyphs(TextData* d) {
  for (XmlNode* copy : d->glyphs) {
    freeNodes(copy);
    XmlNode_delete(copy);
  }
  d->glyphs.clear();
}

int textCreate(FrameLayer* layer) {
  layer->data = new (std::nothrow) TextData;
  if (!layer->data) DebugLog(u"! SVGText: out of memory\n");
  return 1;
}

void textDestroy(FrameLayer* layer) {
  auto* d = dataOf(layer);
  if (!d) return;
  freeGlyphs(d);
  delete d;
  layer->data = nullptr;
}

// A glyph drawing text in its own font would lay itself out without end: a text inside a glyph
// (a copy being built lies under the text it belongs to) gets no glyphs of its own.
bool insideGlyph(const XmlNode* element) {
  for (const XmlNode* e = element ? element->parent : nullptr; e; e = e->parent)
    if (SVGNode_classify(XmlNode_name(e)) == SVG_NODE_GLYPH) return true;
  return false;
}

float advanceOf(XmlNode* copy) {
  SVGNode* node = SVGNode_fromElement(copy);
  if (!node || node->type != SVG_NODE_GLYPH || !node->attributes) return 0;
  return static_cast<SVGGlyphRecord*>(node->attributes)->horizAdvX;
}

// Builds one copy of glyph as if it were a child of the text, so that its layers go under the
// text's layer.
XmlNode* buildCopy(SVGNode* owner, const XmlNode* glyph, const SVGFontRecord* font, char16_t character) {
  XmlNode* copy = XmlNode_clone(glyph);
  copy->parent = owner->element;
  SVGDocument_buildNode(owner->state, copy);
  copy->parent = nullptr;
  SVGNode* node = SVGNode_fromElement(copy);
  if (node && node->type == SVG_NODE_GLYPH && node->attributes) {
    auto* r = static_cast<SVGGlyphRecord*>(node->attributes);
    if (r->horizAdvX == 0) r->horizAdvX = font->horizAdvX;
  }
  if (node && node->layer) {
    char16_t text[2] = {character, 0};
    FrameLayer_setText(node->layer, text);
  }
  return copy;
}

void place(XmlNode* copy, const PathPoint& anchor, const PathPoint& direction, float half, float scale) {
  SVGNode* node = SVGNode_fromElement(copy);
  if (!node || !node->layer) return;
  float length = std::hypot(direction.x, direction.y);
  float angle = 0;
  if (length > 0) {
    float c = direction.x / length;
    angle = std::acos(c < -1 ? -1 : c > 1 ? 1 : c);
    if (direction.y > 0) angle = -angle;
  }
  // Centred on its advance, outlines flipped (font y points up), turned along the direction.
  D3DXMATRIX centre, size, turn, move, m;
  D3DXMatrixTranslation(&centre, -half, 0, 0);
  D3DXMatrixScaling(&size, scale, -scale, 1);
  D3DXMatrixRotationZ(&turn, -angle);
  D3DXMatrixTranslation(&move, anchor.x, anchor.y, 0);
  D3DXMatrixMultiply(&m, &centre, &size);
  D3DXMatrixMultiply(&m, &m, &turn);
  D3DXMatrixMultiply(&m, &m, &move);
  FrameLayer_setMatrix(node->layer, &m);
}

void layout(TextData* d) {
  freeGlyphs(d);
  SVGNode* owner = d->owner;
  if (!owner || !owner->state || !owner->attributes || insideGlyph(owner->element)) return;
  auto* record = static_cast<SVGTextRecord*>(owner->attributes);
  SVGNode* fontNode = SVGNode_fromElement(SVGFontTable_find(owner->state->fonts, StrPool_text(record->fontFamily)));
  if (!fontNode || fontNode->type != SVG_NODE_FONT || !fontNode->attributes) return;
  auto* font = static_cast<SVGFontRecord*>(fontNode->attributes);

  for (char16_t character : d->text) {
    if (character == u'\t') continue;
    if (owner->state->nodeCount >= kSVGMaxDocumentNodes) {
      DebugLog(u"! svg text : the document holds %d nodes, the rest of the text is not laid out\n",
               owner->state->nodeCount);
      break;
    }
    char16_t key[2] = {character, 0};
    const XmlNode* glyph = SVGFont_findGlyph(font, key);
    if (!glyph) glyph = SVGFont_findGlyph(font, u"");  // the missing-glyph
    if (!glyph) continue;                                // dropped: the next glyph takes its place
    d->glyphs.push_back(buildCopy(owner, glyph, font, character));
  }

  float unitsPerEm = font->face.unitsPerEm > 0 ? font->face.unitsPerEm : kDefaultUnitsPerEm;
  float scale = d->fontSize / unitsPerEm;
  const Array* path = d->path && d->path->data ? d->path->data->segments : nullptr;
  float pen = 0;
  if (d->vertical && !d->glyphs.empty()) pen = advanceOf(d->glyphs[0]) / 2 * scale;
  for (XmlNode* copy : d->glyphs) {
    float advance = advanceOf(copy);
    float half = advance / 2;
    float along = pen + half * scale;
    PathPoint anchor, direction{1, 0};
    if (path) Spline_pointOnPath(path, along, &anchor, &direction);
    else if (d->vertical) anchor = {0, along};
    else anchor = {along, 0};
    place(copy, anchor, direction, half, scale);
    pen += advance * scale;
  }
}

}  // namespace

void SVGText_registerClass() {
  if (FrameLayer_findClass(u"SVGText")) return;
  FrameLayerClass c{};
  std::memcpy(c.name, u"SVGText", sizeof(u"SVGText"));
  c.onCreate = textCreate;
  c.onDestroy = textDestroy;
  FrameLayer_registerClass(&c);
}

FrameLayer* SVGText_create(int32_t id, FrameLayer* parent) {
  SVGText_registerClass();
  return FrameLayer_create(u"SVGText", id, parent);
}

FrameLayer* SVGText_createFromElement(SVGNode* node, FrameLayer* parent) {
  if (!node || !parent) return nullptr;
  FrameLayer* layer = SVGText_create(0, parent);
  TextData* d = dataOf(layer);
  if (!d) return layer;
  node->layer = layer;  // the glyph copies are built under it
  d->owner = node;
  auto* record = static_cast<SVGTextRecord*>(node->attributes);
  if (!record) return layer;
  d->fontSize = record->fontSize;
  d->vertical = U16_ICmp(StrPool_text(record->writingMode), u"tb") == 0 ? 1 : 0;
  if (record->textPath) {
    d->path = record->textPath->path;
    d->text = record->textPath->text;
  } else {
    d->text = record->text;
  }
  layout(d);
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, record->x.base + record->dx.base, record->y.base + record->dy.base, 0);
  FrameLayer_setMatrix(layer, &move);
  return layer;
}

void SVGText_setText(FrameLayer* layer, const char16_t* text) {
  TextData* d = dataOf(layer);
  if (!d) return;
  d->text = text ? text : u"";
  layout(d);
}

int SVGText_glyphCount(const FrameLayer* layer) {
  TextData* d = dataOf(layer);
  return d ? static_cast<int>(d->glyphs.size()) : 0;
}

XmlNode* SVGText_glyphAt(const FrameLayer* layer, int index) {
  TextData* d = dataOf(layer);
  if (!d || index < 0 || static_cast<size_t>(index) >= d->glyphs.size()) return nullptr;
  return d->glyphs[size_t(index)];
}
