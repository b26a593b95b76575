// The records of the drawing and structure elements, their operation tables, lengths, the
// element helpers and the mask picture. (Fonts, clip paths, filter primitives, movies and the
// animated value pairs are in svg_font_records.cpp.)
//
// Sections: lengths and attribute readers; transform records; path data; record readers;
// operations; records by type; element helpers; masks.
#include "svg/svg_records.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "base/str_pool.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "shell/process.h"
#include "svg/color_value.h"
#include "svg/lex_chars.h"
#include "svg/smil.h"
#include "svg/spline.h"
#include "svg/svg_node.h"
#include "svg/svg_records_internal.h"

// --- Lengths and attribute readers ----------------------------------------------------------------

namespace {

// The six ASCII blanks. Any other character, a no-break space included, counts as part of the unit
// word.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

// The unit word at text (the run of non-blank units after the number, as "%s" would take it)
// compared with a two-letter unit without copying it.
bool unitIs(const char16_t* unit, size_t length, const char16_t* name) {
  // The length test comes first because the unit is not terminated where it ends: comparing two
  // characters alone would accept "pxx" as "px".
  return length == U16_Len(name) && U16_NICmp(unit, name, length) == 0;
}

}  // namespace

// Splits a text into number and unit. out->text borrows the caller's text, which must outlive out.
// On failure the value and the unit keep their defaults, though text may already be set. Traced:
// "12 mm" scans 12 with consumed 2, skips the blank, finds a unit word of length 2 and stores
// SVG_UNIT_MM.
bool SVGLength_parse(const char16_t* text, SVGLength* out) {
  *out = SVGLength{};
  if (!text) return false;
  out->text = text;
  double value = 0;
  int consumed = 0;
  // "%n" does not count as a conversion, so success is 1, not 2.
  if (Fmt_ScanS(text, u"%lf%n", &value, &consumed) != 1) return false;
  // "nan", "inf" and numbers past the float range are no length, as "abc" is.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return false;
  // Narrowed only after the range test above, since a double beyond FLT_MAX has no float to
  // become.
  out->value = static_cast<float>(value);
  const char16_t* unit = text + consumed;
  while (isBlank(*unit)) ++unit;
  size_t length = 0;
  while (unit[length] && !isBlank(unit[length])) ++length;
  struct Unit {
    const char16_t* name;
    int kind;
  };
  // A unit that is not listed is no failure. The default unit stays and the number is used as it
  // is, so "50%" gives 50.
  static const Unit kUnits[] = {{u"px", SVG_UNIT_PX}, {u"cm", SVG_UNIT_CM}, {u"mm", SVG_UNIT_MM},
                                {u"in", SVG_UNIT_IN}, {u"pt", SVG_UNIT_PT}, {u"pc", SVG_UNIT_PC}};
  for (const Unit& u : kUnits)
    if (unitIs(unit, length, u.name)) out->unit = u.kind;
  return true;
}

// Works at 96 user units to the inch: "1in" gives 96, "25.4mm" gives 25.4 / 25.4 x 96 = 96 and
// "5.08cm" gives 2 x 96 = 192.
float SVGLength_toUser(const SVGLength* length) {
  switch (length->unit) {
    case SVG_UNIT_CM: return length->value / 2.54f * 96.0f;
    case SVG_UNIT_MM: return length->value / 25.4f * 96.0f;
    case SVG_UNIT_IN: return length->value * 96.0f;
    default: return length->value;
  }
}

// Failure gives 0, so a caller cannot tell an unreadable length from a real "0". Callers that must
// know use SVGLength_parse.
float SVG_parseLength(const char16_t* text) {
  SVGLength length;
  if (!SVGLength_parse(text, &length)) return 0;
  return SVGLength_toUser(&length);
}

// The keywords are compared with regard to case. Null or empty text counts as userSpaceOnUse,
// while a misspelt keyword becomes SVG_UNITS_OTHER rather than the default.
int SVGUnits_parse(const char16_t* text) {
  if (!text || !*text || U16_Cmp(text, u"userSpaceOnUse") == 0) return SVG_UNITS_USER_SPACE;
  if (U16_Cmp(text, u"objectBoundingBox") == 0) return SVG_UNITS_BOUNDING_BOX;
  return SVG_UNITS_OTHER;
}

float SVGAttr_getFloat(const XmlNode* element, const char16_t* name, float def) {
  const char16_t* text = XmlNode_getAttr(element, name);
  // The default stands in only for an empty text. A text that is present but not a number goes
  // through the conversion and does not bring def back.
  return *text ? svglex::Finite(WStr_ToFloat(text)) : def;
}

float SVGAttr_getLength(const XmlNode* element, const char16_t* name, const char16_t* defText) {
  const char16_t* text = XmlNode_getAttr(element, name);
  // Here a text of blanks also takes the default, unlike in SVGAttr_getFloat. The default is a
  // text and is parsed too, so it may carry a unit; a null one gives 0.
  return SVG_parseLength(WStr_IsBlank(text) ? defText : text);
}

ColorValue* SVGAttr_getColor(const XmlNode* element, const char16_t* name, const char16_t* defText) {
  const char16_t* text = XmlNode_getAttr(element, name);
  return ColorValue_new(WStr_IsBlank(text) ? defText : text);
}

// --- Transform records ------------------------------------------------------------------------------

void SVGTransformRecord_read(SVGTransformRecord* record, const XmlNode* element) {
  // The list is temporary: the record keeps the composed matrix, not the single transforms.
  Array* list = TransformList_parse(XmlNode_getAttr(element, u"transform"));
  TransformList_compose(list, &record->base);
  TransformList_free(list);
  Affine_identity(&record->anim);
}

// --- Path data ---------------------------------------------------------------------------------------

SVGPathData* SVGPathData_read(const char16_t* text) {
  // An element without path data gets null, not an empty list, so users of a path record must
  // expect a null data pointer. Running out of memory gives the same answer.
  if (!text || !*text) return nullptr;
  SVGPathData* data = new (std::nothrow) SVGPathData;
  if (!data) return nullptr;
  data->segments = PathSegmentList_new();
  // Both parts exist or neither does: a returned SVGPathData always has a segment list.
  if (!data->segments) {
    delete data;
    return nullptr;
  }
  Spline_parsePath(data->segments, text);  // a text that stops parsing keeps what was read
  // Measured once, after parsing. Code that changes the segments later must measure again.
  data->length = Spline_pathLength(data->segments);
  return data;
}

void SVGPathData_free(SVGPathData* data) {
  // Null is normal here, since freePath passes on whatever SVGPathData_read returned.
  if (!data) return;
  PathSegmentList_free(data->segments);
  delete data;
}

// --- Record readers -----------------------------------------------------------------------------------

namespace svgrec {

// --- Helpers shared with svg_font_records.cpp

float Plain(const XmlNode* element, const char16_t* name, const char16_t* def) {
  const char16_t* text = XmlNode_getAttr(element, name);
  // def is a text and must not be null, as it is converted whenever the attribute is empty. No
  // unit is looked at here; Length below is the reader that converts units.
  return svglex::Finite(WStr_ToFloat(*text ? text : def));
}

// Has no default of its own: a missing or unreadable attribute gives 0.
float Length(const XmlNode* element, const char16_t* name) { return SVG_parseLength(XmlNode_getAttr(element, name)); }

// Returns a pooled string that the record owns; each free function gives it back with
// StrPool_release.
PooledString* Text(const XmlNode* element, const char16_t* name) { return StrPool_intern(XmlNode_getAttr(element, name)); }

// The element found belongs to its document. Records only borrow it, and their free functions
// leave it alone. An empty attribute gives null without a search.
XmlNode* Reference(XmlNode* element, const char16_t* name) {
  const char16_t* text = XmlNode_getAttr(element, name);
  return *text ? XmlNode_findByUrl(element, text) : nullptr;
}

XmlNode* InheritedReference(XmlNode* element, const char16_t* name) {
  // Looks beyond the element itself, so a filter set on a group also reaches the images and rects
  // below it. Unlike the plain attribute reader, this one's result is tested for null.
  const char16_t* text = XmlNode_getInheritedAttr(element, name);
  return text && *text ? XmlNode_findByUrl(element, text) : nullptr;
}

XmlNode* FirstChildNamed(const XmlNode* element, const char16_t* name) {
  // A negative index means there is no such child.
  int index = XmlNode_findChild(element, name);
  return index < 0 ? nullptr : XmlNode_child(element, index);
}

bool NameIs(const char16_t* a, const char16_t* b) { return U16_ICmp(a, b) == 0; }

}  // namespace svgrec

using namespace svgrec;

namespace {

// The four values are read as lengths, so units are converted: a width of "1in" becomes 96. They
// become the base values that animations start from.
void readBox(const XmlNode* e, SVGAnimFloat* x, SVGAnimFloat* y, SVGAnimFloat* w, SVGAnimFloat* h) {
  SVGAnimFloat_init(x, Length(e, u"x"));
  SVGAnimFloat_init(y, Length(e, u"y"));
  SVGAnimFloat_init(w, Length(e, u"width"));
  SVGAnimFloat_init(h, Length(e, u"height"));
}

// Turns x, y, width and height into corners: "10 20 30 40" gives (10, 20, 40, 60). Numbers missing
// at the end stay 0, so "10 20" gives the empty rectangle (10, 20, 10, 20).
void readSrcRect(const XmlNode* e, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  const char16_t* text = XmlNode_getAttr(e, u"m:srcrect");
  if (WStr_IsBlank(text)) return;
  float x = 0, y = 0, w = 0, h = 0;
  Fmt_ScanS(text, u"%f %f %f %f", &x, &y, &w, &h);
  // Each number is made finite before the sums, so one bad number cannot spread into the right or
  // bottom edge.
  x = svglex::Finite(x), y = svglex::Finite(y), w = svglex::Finite(w), h = svglex::Finite(h);
  out[0] = x, out[1] = y, out[2] = x + w, out[3] = y + h;
}

// Allocates with plain new, as the readers below do. Running out of memory therefore throws, and
// the caller has to catch it; SVGRecord_read and SVGMask_loadImage both do.
SVGImageRecord* readImage(XmlNode* e) {
  auto* r = new SVGImageRecord;
  SVGTransformRecord_read(&r->transform, e);
  readBox(e, &r->x, &r->y, &r->width, &r->height);
  SVGAnimFloat_init(&r->opacity, Plain(e, u"opacity", u"1"));
  SVGAnimString_init(&r->visibility, XmlNode_getAttr(e, u"visibility"));
  r->href = Text(e, u"xlink:href");
  // mask, filter and clipPath are borrowed elements, which is why freeImage does not mention them.
  r->mask = Reference(e, u"mask");
  r->filter = InheritedReference(e, u"filter");
  r->clipPath = Reference(e, u"clip-path");
  readSrcRect(e, r->srcRect);
  const char16_t* grid = XmlNode_getAttr(e, u"m:scaleGrid");
  if (!WStr_IsBlank(grid)) {
    // Set for any text that is not blank. Numbers the scan does not reach keep the values the
    // record was created with.
    r->hasNinePatch = true;
    Fmt_ScanS(grid, u"%d %d %d %d", &r->ninePatch[0], &r->ninePatch[1], &r->ninePatch[2], &r->ninePatch[3]);
  }
  r->ninePatchMode = U16_Cmp(XmlNode_getAttr(e, u"m:scaleGridStyle"), u"hideCenter") == 0 ? 1 : 0;
  r->pictureFilter = Text(e, u"m:filter");
  return r;
}

// Releases the keyword value and the two pooled strings. Transform and numbers lie inside the
// record and go with it.
void freeImage(SVGImageRecord* r) {
  SVGAnimString_free(&r->visibility);
  StrPool_release(r->href);
  StrPool_release(r->pictureFilter);
  delete r;
}

SVGRectRecord* readRect(XmlNode* e) {
  auto* r = new SVGRectRecord;
  SVGTransformRecord_read(&r->transform, e);
  readBox(e, &r->x, &r->y, &r->width, &r->height);
  SVGAnimFloat_init(&r->opacity, Plain(e, u"opacity", u"1"));
  // The colour is a separate object owned by the record; freeRect must free it before the record
  // goes.
  r->fill = AnimColor_new(XmlNode_getAttr(e, u"fill"));
  r->filter = InheritedReference(e, u"filter");
  r->clipPath = Reference(e, u"clip-path");
  return r;
}

void freeRect(SVGRectRecord* r) {
  AnimColor_free(r->fill);
  delete r;
}

// Of a group's values only the colour and the visibility keyword need their own release in
// freeGroup. The clip path and mask are borrowed elements.
SVGGroupRecord* readGroup(XmlNode* e) {
  auto* r = new SVGGroupRecord;
  SVGTransformRecord_read(&r->transform, e);
  SVGAnimFloat_init(&r->opacity, Plain(e, u"opacity", u"1"));
  r->fill = AnimColor_new(XmlNode_getAttr(e, u"fill"));
  SVGAnimString_init(&r->visibility, XmlNode_getAttr(e, u"visibility"));
  r->clipPath = Reference(e, u"clip-path");
  r->mask = Reference(e, u"mask");
  return r;
}

void freeGroup(SVGGroupRecord* r) {
  AnimColor_free(r->fill);
  SVGAnimString_free(&r->visibility);
  delete r;
}

// Every value lies inside the record, so there is no freeCircle and SVGRecord_free deletes it
// directly. A pooled or allocated member added here would need one.
SVGCircleRecord* readCircle(XmlNode* e) {
  auto* r = new SVGCircleRecord;
  SVGTransformRecord_read(&r->transform, e);
  SVGAnimFloat_init(&r->cx, Length(e, u"cx"));
  SVGAnimFloat_init(&r->cy, Length(e, u"cy"));
  SVGAnimFloat_init(&r->r, Length(e, u"r"));
  SVGAnimFloat_init(&r->opacity, Plain(e, u"opacity", u"1"));
  return r;
}

// The instance is made by the builder, which knows how deep instances already nest.
SVGUseRecord* readUse(XmlNode* e) {
  auto* r = new SVGUseRecord;
  SVGTransformRecord_read(&r->transform, e);
  readBox(e, &r->x, &r->y, &r->width, &r->height);
  SVGAnimFloat_init(&r->opacity, Plain(e, u"opacity", u"1"));
  SVGAnimString_init(&r->visibility, XmlNode_getAttr(e, u"visibility"));
  r->href = Text(e, u"xlink:href");
  // The referenced element is only looked up. Nothing is copied until the builder fills the
  // instance.
  r->reference = Reference(e, u"xlink:href");
  return r;
}

// The instance is owned and deleted here, while the reference it was copied from still belongs to
// the document.
void freeUse(SVGUseRecord* r) {
  SVGAnimString_free(&r->visibility);
  StrPool_release(r->href);
  XmlNode_delete(r->instance);  // its nodes hear event 0 and go with it
  delete r;
}

// Also called by readTextPath on the element a textPath refers to, so it must cope with an element
// that has no stroke or path data. The data pointer is then null.
SVGPathRecord* readPath(const XmlNode* e) {
  auto* r = new SVGPathRecord;
  SVGTransformRecord_read(&r->transform, e);
  r->stroke = Text(e, u"stroke");
  r->data = SVGPathData_read(XmlNode_getAttr(e, u"d"));
  return r;
}

void freePath(SVGPathRecord* r) {
  // A textPath without a target has no path, and freeTextPath passes that null on.
  if (!r) return;
  StrPool_release(r->stroke);
  SVGPathData_free(r->data);
  delete r;
}

// The character data of the element's direct text children (the empty-named children).
std::u16string directText(const XmlNode* e) {
  // Joins the text pieces in document order and skips what lies inside child elements:
  // "ab<tspan>c</tspan>de" gives "abde". The character data is stored under the empty attribute
  // name.
  std::u16string text;
  for (const XmlNode* child : e->children)
    if (StrPool_isEmpty(child->name)) text += XmlNode_getAttr(child, u"");
  return text;
}

SVGTextPathRecord* readTextPath(XmlNode* e) {
  auto* r = new SVGTextPathRecord;
  r->href = Text(e, u"xlink:href");
  // Reads a path record of its own from the target instead of sharing the one on the target's
  // node, so either can be freed first.
  if (XmlNode* target = Reference(e, u"xlink:href")) r->path = readPath(target);
  // Only the first child is asked for text. Later children of the textPath add nothing.
  if (XmlNode* first = XmlNode_child(e, 0)) r->text = XmlNode_getAttr(first, u"");
  return r;
}

void freeTextPath(SVGTextPathRecord* r) {
  if (!r) return;
  StrPool_release(r->href);
  freePath(r->path);
  delete r;
}

SVGTextRecord* readText(XmlNode* e) {
  auto* r = new SVGTextRecord;
  SVGTransformRecord_read(&r->transform, e);
  SVGAnimFloat_init(&r->x, Length(e, u"x"));
  SVGAnimFloat_init(&r->y, Length(e, u"y"));
  SVGAnimFloat_init(&r->dx, Length(e, u"dx"));
  SVGAnimFloat_init(&r->dy, Length(e, u"dy"));
  SVGAnimFloat_init(&r->opacity, Plain(e, u"opacity", u"1"));
  r->fontSize = Length(e, u"font-size");
  // A missing, unreadable or zero size becomes 30, so a text cannot ask for size 0.
  if (r->fontSize == 0) r->fontSize = 30;
  r->fontFamily = Text(e, u"font-family");
  r->text = directText(e);
  for (XmlNode* child : e->children)
    if (NameIs(XmlNode_name(child), u"textPath")) {
      // The last textPath child wins. The record of an earlier one is freed first, or it would
      // leak; on the first round this is a call with null.
      freeTextPath(r->textPath);
      r->textPath = readTextPath(child);
    }
  r->writingMode = Text(e, u"writing-mode");
  return r;
}

void freeText(SVGTextRecord* r) {
  StrPool_release(r->fontFamily);
  StrPool_release(r->writingMode);
  freeTextPath(r->textPath);
  delete r;
}

// The ends are plain floats without an animated part, and SVGRecord_ops has no entry for lines
// among its own tables.
SVGLineRecord* readLine(const XmlNode* e) {
  auto* r = new SVGLineRecord;
  r->x1 = Length(e, u"x1");
  r->y1 = Length(e, u"y1");
  r->x2 = Length(e, u"x2");
  r->y2 = Length(e, u"y2");
  r->stroke = Text(e, u"stroke");
  return r;
}

SVGMaskRecord* readMask(const XmlNode* e) {
  auto* r = new SVGMaskRecord;
  SVGTransformRecord_read(&r->transform, e);
  // Mask boxes are read as plain numbers, not as lengths like the box of an image.
  SVGAnimFloat_init(&r->x, Plain(e, u"x", u"0"));
  SVGAnimFloat_init(&r->y, Plain(e, u"y", u"0"));
  SVGAnimFloat_init(&r->width, Plain(e, u"width", u"0"));
  SVGAnimFloat_init(&r->height, Plain(e, u"height", u"0"));
  // Borrowed from the document. Null when the mask has no image child.
  r->image = FirstChildNamed(e, u"image");
  return r;
}

// Keeps both the reference's text and the element it finds. The text is owned and released in
// SVGRecord_free; the element is borrowed and may be null.
SVGHrefRecord* readHref(XmlNode* e) {
  auto* r = new SVGHrefRecord;
  r->href = Text(e, u"xlink:href");
  r->element = Reference(e, u"xlink:href");
  return r;
}

// --- Operations ------------------------------------------------------------------------------------------

template <class R>
R* rec(SVGNode* node) {
  // An unchecked cast: R must be the record type that SVGRecord_read makes for the node's type.
  // The tables in SVGRecord_ops keep the two in step. A node without record gives null, which each
  // operation tests for.
  return static_cast<R*>(node->attributes);
}

// What a named value of a record takes part in: the style operation, the reset, the animate
// operation.
enum : unsigned { STYLE = 1, RESET = 2, ANIMATE = 4 };

// One named value of a record: a number, a keyword, a colour, or (style only) the transform.
struct Field {
  // The names are compared without regard to case, for style attributes as well as for an
  // animation's attributeName.
  const char16_t* name;
  // A sum of the bits above. A value whose bit is missing is passed over by that operation.
  unsigned roles;
  // At most one of the three pointers is set, and it points to a value of the record. A field is
  // therefore valid only as long as its record.
  SVGAnimFloat* number = nullptr;
  SVGAnimString* keyword = nullptr;
  AnimColor* colour = nullptr;
  bool matrix = false;
};

// SRA is 1 + 2 + 4 = 7 and RA is 2 + 4 = 6: RA values can be animated and reset but not set by
// style.
constexpr unsigned SRA = STYLE | RESET | ANIMATE, RA = RESET | ANIMATE;

Field number(const char16_t* name, unsigned roles, SVGAnimFloat* value) { return {name, roles, value}; }
Field keyword(const char16_t* name, unsigned roles, SVGAnimString* value) { return {name, roles, nullptr, value}; }
Field colour(const char16_t* name, unsigned roles, AnimColor* value) { return {name, roles, nullptr, nullptr, value}; }
Field matrixField() { return {u"transform", STYLE, nullptr, nullptr, nullptr, true}; }

// The named values of each record: its style names, what its reset restores besides the
// animated matrix, its animate names. A fixed list, since the reset runs for every node every
// frame.
struct Fields {
  // Seven is the longest list in use, that of the image record. An eighth entry would not compile
  // until this array grows.
  Field items[7];
  int count;
  const Field* begin() const { return items; }
  const Field* end() const { return items + count; }
};

template <class... F>
Fields list(F... fields) {
  // Slots beyond the given fields are zeroed and have a null name. count keeps the loops away from
  // them.
  return {{fields...}, static_cast<int>(sizeof...(F))};
}

Fields fieldsOf(SVGGroupRecord* r) {
  // A group's fill can be animated but not styled, since it lacks the STYLE bit.
  return list(number(u"opacity", SRA, &r->opacity), colour(u"fill", RA, r->fill),
              keyword(u"visibility", SRA, &r->visibility));
}
Fields fieldsOf(SVGImageRecord* r) {
  // Fills all seven slots: opacity, visibility, the four box values and the transform.
  return list(number(u"opacity", SRA, &r->opacity), keyword(u"visibility", ANIMATE, &r->visibility),
              number(u"x", SRA, &r->x), number(u"y", SRA, &r->y), number(u"width", SRA, &r->width),
              number(u"height", SRA, &r->height), matrixField());
}
Fields fieldsOf(SVGRectRecord* r) {
  // Fill and opacity take styles; the box answers only to animation and reset.
  return list(colour(u"fill", SRA, r->fill), number(u"opacity", SRA, &r->opacity), number(u"x", RA, &r->x),
              number(u"y", RA, &r->y), number(u"width", RA, &r->width), number(u"height", RA, &r->height));
}
Fields fieldsOf(SVGCircleRecord* r) {
  // No value has the STYLE bit, in step with kCircleOps, which has no style operation.
  return list(number(u"cx", RA, &r->cx), number(u"cy", RA, &r->cy), number(u"r", RA, &r->r),
              number(u"opacity", RA, &r->opacity));
}
Fields fieldsOf(SVGUseRecord* r) {
  return list(number(u"opacity", SRA, &r->opacity), keyword(u"visibility", RA, &r->visibility),
              number(u"x", RA, &r->x), number(u"y", RA, &r->y), number(u"width", RA, &r->width),
              number(u"height", RA, &r->height));
}
Fields fieldsOf(SVGTextRecord* r) {
  // The position and both offsets can be styled as well as animated. The transform entry serves
  // style only, as transform animations do not pass through animateOp.
  return list(number(u"opacity", SRA, &r->opacity), number(u"x", SRA, &r->x), number(u"y", SRA, &r->y),
              number(u"dx", SRA, &r->dx), number(u"dy", SRA, &r->dy), matrixField());
}
Fields fieldsOf(SVGMaskRecord* r) {
  // There is no opacity in a mask record, so its table has no primary value.
  return list(number(u"x", RA, &r->x), number(u"y", RA, &r->y), number(u"width", RA, &r->width),
              number(u"height", RA, &r->height));
}

template <class R>
void styleOp(SVGNode* node, const std::vector<XmlAttr>* attributes) {
  R* r = rec<R>(node);
  if (!r || !attributes) return;
  // The list is a copy, but its pointers lead into the record, so writing through them changes the
  // node.
  const Fields fields = fieldsOf(r);
  // Attributes are taken in their given order, so of two with the same name the later one stands.
  // Names the list does not hold are ignored.
  for (const XmlAttr& a : *attributes) {
    const char16_t* value = XmlAttr_value(a);
    for (const Field& f : fields) {
      if (!(f.roles & STYLE) || !NameIs(StrPool_text(a.name), f.name)) continue;
      if (f.number) SVGAnimFloat_style(f.number, value);
      if (f.keyword) SVGAnimString_style(f.keyword, value);
      if (f.colour) AnimColor_set(f.colour, value);
      if (f.matrix) {
        // Follows SVGTransformRecord_read: the new transform replaces the base instead of being
        // multiplied onto it, and the animated matrix goes back to identity.
        Array* list = TransformList_parse(value);
        TransformList_compose(list, &r->transform.base);
        TransformList_free(list);
        Affine_identity(&r->transform.anim);
      }
    }
  }
}

template <class R>
void resetOp(SVGNode* node) {
  R* r = rec<R>(node);
  if (!r) return;
  // The temporary list lives until the loop ends, because the range for binds it to a reference.
  for (const Field& f : fieldsOf(r)) {
    if (!(f.roles & RESET)) continue;
    if (f.number) SVGAnimFloat_reset(f.number);
    if (f.keyword) SVGAnimString_reset(f.keyword);
    if (f.colour) AnimColor_refresh(f.colour);
  }
  // Done for every record type. Matrices evaluated for the last frame must not pile up on this
  // one's.
  Affine_identity(&r->transform.anim);
}

template <class R>
void animateOp(SVGNode* node, const XmlNode* animate, float t) {
  R* r = rec<R>(node);
  SVGNode* animation = SVGNode_fromElement(animate);
  // The type test protects the cast below: only an SVG_NODE_ANIMATE node holds a SmilAnimate.
  // Transform and motion animations are left alone here.
  if (!r || !animation || animation->type != SVG_NODE_ANIMATE || !animation->attributes) return;
  const char16_t* name = StrPool_text(static_cast<SmilAnimate*>(animation->attributes)->attributeName);
  for (const Field& f : fieldsOf(r)) {
    if (!(f.roles & ANIMATE) || !NameIs(name, f.name)) continue;
    if (f.number) SVGAnimFloat_animate(f.number, animate, t);
    if (f.keyword) SVGAnimString_animate(f.keyword, animate, t);
    if (f.colour) AnimColor_interpolate(f.colour, animate, t);
    // Names are unique within a list, so one animation drives one value. A name that is not found
    // changes nothing.
    return;
  }
}

template <class R>
SVGAnimFloat* primaryOf(SVGNode* node) {
  R* r = rec<R>(node);
  // Points into the record and must not be kept beyond the node's life.
  return r ? &r->opacity : nullptr;
}
template <class R>
SVGAnimString* visibilityOf(SVGNode* node) {
  R* r = rec<R>(node);
  return r ? &r->visibility : nullptr;
}
template <class R>
SVGTransformRecord* transformOf(SVGNode* node) {
  R* r = rec<R>(node);
  return r ? &r->transform : nullptr;
}
template <class R>
bool boxBounds(SVGNode* node, float out[4]) {
  R* r = rec<R>(node);
  if (!r) return false;
  // Uses the animated values, so the box follows running animations; the transform is not applied.
  // An x of 10 and a width of 30 give a right edge of 40.
  out[0] = r->x.anim;
  out[1] = r->y.anim;
  out[2] = r->x.anim + r->width.anim;
  out[3] = r->y.anim + r->height.anim;
  return true;
}

template <class R>
constexpr SVGElementOps opsOf(SVGAnimFloat* (*primary)(SVGNode*), SVGAnimString* (*visibility)(SVGNode*),
                              bool (*bounds)(SVGNode*, float*), bool style) {
  // The order must match the members of SVGElementOps. Transform, reset and animate are filled for
  // every type; a null entry means that the type does not serve that operation.
  return {primary, visibility, transformOf<R>, bounds, style ? styleOp<R> : nullptr, resetOp<R>, animateOp<R>};
}

// A group has no box of its own, hence no bounds operation.
const SVGElementOps kGroupOps =
    opsOf<SVGGroupRecord>(primaryOf<SVGGroupRecord>, visibilityOf<SVGGroupRecord>, nullptr, true);
const SVGElementOps kImageOps = opsOf<SVGImageRecord>(primaryOf<SVGImageRecord>, visibilityOf<SVGImageRecord>,
                                                      boxBounds<SVGImageRecord>, true);
// Rect records hold no visibility value, so that entry has to be null: visibilityOf would not
// compile for them.
const SVGElementOps kRectOps =
    opsOf<SVGRectRecord>(primaryOf<SVGRectRecord>, nullptr, boxBounds<SVGRectRecord>, true);
const SVGElementOps kCircleOps = opsOf<SVGCircleRecord>(primaryOf<SVGCircleRecord>, nullptr, nullptr, false);
// A use has x, y, width and height that can be animated, but offers no bounds.
const SVGElementOps kUseOps =
    opsOf<SVGUseRecord>(primaryOf<SVGUseRecord>, visibilityOf<SVGUseRecord>, nullptr, true);
const SVGElementOps kTextOps = opsOf<SVGTextRecord>(primaryOf<SVGTextRecord>, nullptr, nullptr, true);
// Only transform, reset and animate are served. A mask's box can therefore move with time,
// although the mask answers no opacity or bounds query.
const SVGElementOps kMaskOps = opsOf<SVGMaskRecord>(nullptr, nullptr, nullptr, false);

}  // namespace

// --- Records by type ---------------------------------------------------------------------------------------

void* SVGRecord_read(uint32_t type, XmlNode* element) {
  // Makes the record for a node type. The record must go back to SVGRecord_free with the same
  // type, since a void pointer carries no type of its own.
  if (!element) return nullptr;
  // The readers throw when memory runs out. The exception ends here, and callers see null instead.
  try {
    switch (type) {
      case SVG_NODE_SVG: {
        auto* r = new SVGSvgRecord;
        r->x = Length(element, u"x");
        r->y = Length(element, u"y");
        return r;
      }
      case SVG_NODE_G: return readGroup(element);
      case SVG_NODE_IMAGE: return readImage(element);
      case SVG_NODE_PATH: return readPath(element);
      case SVG_NODE_RECT: return readRect(element);
      case SVG_NODE_TEXT: return readText(element);
      case SVG_NODE_LINE: return readLine(element);
      case SVG_NODE_ANIMATE: return SmilAnimate_read(element);
      case SVG_NODE_ANIMATE_TRANSFORM: return SmilTransform_read(element);
      case SVG_NODE_ANIMATE_MOTION: return SmilMotion_read(element);
      case SVG_NODE_MPATH: return readHref(element);
      case SVG_NODE_AUDIO: return SmilAudio_read(element);
      case SVG_NODE_CIRCLE: return readCircle(element);
      case SVG_NODE_MASK: return readMask(element);
      case SVG_NODE_USE: return readUse(element);
      // Types without a case above are left to the reader in svg_font_records.cpp.
      default: return ReadEngineRecord(type, element);
    }
  } catch (const std::bad_alloc&) {
    DebugLog(u"! SVGRecord_read: out of memory (%s)\n", XmlNode_name(element));
    return nullptr;
  }
}

void SVGRecord_free(uint32_t type, void* record) {
  if (!record) return;
  // Must mirror the switch in SVGRecord_read: a type added there needs its case here, or its
  // record would reach FreeEngineRecord.
  switch (type) {
    case SVG_NODE_SVG: delete static_cast<SVGSvgRecord*>(record); break;
    case SVG_NODE_G: freeGroup(static_cast<SVGGroupRecord*>(record)); break;
    case SVG_NODE_IMAGE: freeImage(static_cast<SVGImageRecord*>(record)); break;
    case SVG_NODE_PATH: freePath(static_cast<SVGPathRecord*>(record)); break;
    case SVG_NODE_RECT: freeRect(static_cast<SVGRectRecord*>(record)); break;
    case SVG_NODE_TEXT: freeText(static_cast<SVGTextRecord*>(record)); break;
    case SVG_NODE_LINE: {
      auto* r = static_cast<SVGLineRecord*>(record);
      // The stroke name is the only thing a line record owns.
      StrPool_release(r->stroke);
      delete r;
      break;
    }
    case SVG_NODE_ANIMATE: SmilAnimate_free(static_cast<SmilAnimate*>(record)); break;
    case SVG_NODE_ANIMATE_TRANSFORM: SmilTransform_free(static_cast<SmilTransform*>(record)); break;
    case SVG_NODE_ANIMATE_MOTION: SmilMotion_free(static_cast<SmilMotion*>(record)); break;
    case SVG_NODE_MPATH: {
      auto* r = static_cast<SVGHrefRecord*>(record);
      // Only the text is released; the element found through it belongs to the document.
      StrPool_release(r->href);
      delete r;
      break;
    }
    case SVG_NODE_AUDIO: SmilAudio_free(static_cast<SmilAudio*>(record)); break;
    case SVG_NODE_CIRCLE: delete static_cast<SVGCircleRecord*>(record); break;
    case SVG_NODE_MASK: delete static_cast<SVGMaskRecord*>(record); break;
    case SVG_NODE_USE: freeUse(static_cast<SVGUseRecord*>(record)); break;
    default: FreeEngineRecord(type, record); break;
  }
}

// The tables are shared by all nodes of a type and live as long as the program, so nobody frees
// them. Each must be built for the record type that SVGRecord_read returns for the same node type.
const SVGElementOps* SVGRecord_ops(uint32_t type) {
  switch (type) {
    case SVG_NODE_G: return &kGroupOps;
    case SVG_NODE_IMAGE: return &kImageOps;
    case SVG_NODE_RECT: return &kRectOps;
    case SVG_NODE_TEXT: return &kTextOps;
    case SVG_NODE_CIRCLE: return &kCircleOps;
    case SVG_NODE_MASK: return &kMaskOps;
    case SVG_NODE_USE: return &kUseOps;
    default: return EngineOps(type);
  }
}

// --- Element helpers -----------------------------------------------------------------------------------------

void SVGNode_rect(const XmlNode* element, float out[4]) {
  // Each value is truncated before the sums. An x of 1.6 and a width of 2.7 give 1 + 2 = 3 as
  // right edge, where truncating the sum 4.3 would give 4.
  float x = std::trunc(svglex::Finite(WStr_ToFloat(XmlNode_getAttr(element, u"x"))));
  float y = std::trunc(svglex::Finite(WStr_ToFloat(XmlNode_getAttr(element, u"y"))));
  float w = std::trunc(svglex::Finite(WStr_ToFloat(XmlNode_getAttr(element, u"width"))));
  float h = std::trunc(svglex::Finite(WStr_ToFloat(XmlNode_getAttr(element, u"height"))));
  out[0] = x, out[1] = y, out[2] = x + w, out[3] = y + h;
}

SVGTransformRecord* SVGNode_transform(const XmlNode* element) {
  // Answers null instead of throwing, as it may be called outside the try block of SVGRecord_read.
  SVGTransformRecord* record = new (std::nothrow) SVGTransformRecord;
  if (record) SVGTransformRecord_read(record, element);
  return record;
}

void SVGNode_totalTransform(const XmlNode* element, Affine* out) {
  Affine_identity(out);
  // Reads the attributes and not the nodes, so it also works on a document for which no nodes were
  // built, as in the preloader.
  for (const XmlNode* e = element; e; e = e->parent) {
    SVGTransformRecord own;
    SVGTransformRecord_read(&own, e);
    // The output is also the first input, so Affine_multiply has to allow that.
    Affine_multiply(out, out, &own.base);
  }
}

void SVGNode_srcRect(const XmlNode* element, float out[4]) { readSrcRect(element, out); }

// --- Masks -------------------------------------------------------------------------------------------------------

Resource* SVGMask_loadImage(const XmlNode* mask, float out[4]) {
  // Zeroed first, so that a mask without a usable image leaves an empty box. Once the image
  // element has been read the box stays set, even if the picture then fails to load.
  out[0] = out[1] = out[2] = out[3] = 0;
  XmlNode* image = mask ? FirstChildNamed(mask, u"image") : nullptr;
  if (!image || !*XmlNode_getAttr(image, u"xlink:href")) return nullptr;
  std::u16string name;
  try {
    // A short-lived record, read as for an image node, just to get the box and the href. Nothing
    // has animated it, so the base values are the right ones.
    SVGImageRecord* r = readImage(image);
    out[0] = r->x.base;
    out[1] = r->y.base;
    out[2] = r->x.base + r->width.base;
    out[3] = r->y.base + r->height.base;
    // Built before freeImage, which releases the href text. The string is a copy and stays valid
    // for the load below.
    name = XmlDocument_resolvePath(image->document, StrPool_text(r->href)) + u"@mask";
    freeImage(r);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Both calls get the same name, and their result is handed on unchecked, so the caller must
  // expect null.
  if (System_IsSkipping()) return ImageRes_open(name.c_str());
  return ImageRes_load(name.c_str());
}
