// The animated value pairs every record uses, and the records of the SVG font elements, of
// clipPath, of the engine's filter primitives m:feRasterScroll and m:feWater, and of m:movie.
//
// Sections: animated value pairs; fonts and glyphs; the font table; the other records; records
// and operations by type.
#include <new>
#include <string>

#include "base/hash.h"
#include "base/str_pool.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "platform/text.h"
#include "svg/smil.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"
#include "svg/svg_records_internal.h"

using namespace svgrec;

// --- Animated value pairs ------------------------------------------------------------------------------

namespace {

// The type check guards the cast: attributes points to a different record for each node type.
// Callers treat null as "no animation to sample".
const SmilAnimate* animateRecord(const XmlNode* animate) {
  SVGNode* node = SVGNode_fromElement(animate);
  return node && node->type == SVG_NODE_ANIMATE ? static_cast<const SmilAnimate*>(node->attributes) : nullptr;
}

// Takes over the caller's reference to value and adds none. The old reference goes first, so the
// caller must already hold one of its own, or the last reference to the same string could be
// dropped here.
void setString(PooledString** field, PooledString* value) {
  StrPool_release(*field);
  *field = value;
}

}  // namespace

void SVGAnimFloat_init(SVGAnimFloat* value, float number) { value->base = value->anim = number; }
void SVGAnimFloat_reset(SVGAnimFloat* value) { value->anim = value->base; }

void SVGAnimFloat_style(SVGAnimFloat* value, const char16_t* text) {
  value->base = WStr_ToFloat(text);
  value->anim = value->base;
}

// Restarts from base, so a failed sample leaves the unanimated number in effect. The base itself
// is not touched, which lets reset bring it back.
bool SVGAnimFloat_animate(SVGAnimFloat* value, const XmlNode* animate, float localTime) {
  value->anim = value->base;
  float sampled = 0;
  const SmilAnimate* record = animateRecord(animate);
  if (!record || !SmilAnimate_sampleNumber(record, localTime, &sampled)) return false;
  value->anim = sampled;
  return true;
}

// base and anim each own one reference, even while they point to the same string: intern supplies
// the first and addRef the second. SVGAnimString_free relies on this when it releases both.
void SVGAnimString_init(SVGAnimString* value, const char16_t* text) {
  value->base = StrPool_intern(text);
  StrPool_addRef(value->base);
  value->anim = value->base;
}

void SVGAnimString_reset(SVGAnimString* value) {
  // Equal pointers mean anim already shows the base and holds its reference, so nothing has to
  // change.
  if (value->anim == value->base) return;
  // setString consumes a reference, so one is added for it beforehand.
  StrPool_addRef(value->base);
  setString(&value->anim, value->base);
}

// A new base also ends the running animated value. After the first setString anim still holds its
// own reference to its old string, which the second one releases.
void SVGAnimString_style(SVGAnimString* value, const char16_t* text) {
  setString(&value->base, StrPool_intern(text));
  StrPool_addRef(value->base);
  setString(&value->anim, value->base);
}

bool SVGAnimString_animate(SVGAnimString* value, const XmlNode* animate, float localTime) {
  std::u16string sampled;
  const SmilAnimate* record = animateRecord(animate);
  if (!record || !SmilAnimate_sample(record, localTime, &sampled)) {
    // Without a usable sample the value falls back to the base instead of keeping the text of the
    // previous frame.
    SVGAnimString_reset(value);
    return false;
  }
  // While the animation stays on the same text the pool is left alone. Otherwise the reference
  // from StrPool_internView passes straight to anim.
  if (U16_Cmp(StrPool_text(value->anim), sampled.c_str()) != 0) setString(&value->anim, StrPool_internView(sampled));
  return true;
}

void SVGAnimString_free(SVGAnimString* value) {
  StrPool_release(value->anim);
  StrPool_release(value->base);
  value->anim = value->base = nullptr;
}

// --- Fonts and glyphs -----------------------------------------------------------------------------------

namespace {

// The character-sum hash with every unit folded, so that texts equal without regard to case
// (the tables' equality) always meet in one bucket.
int foldedSum(const void* key) {
  // A null key sums to 0, the same as an empty text. Texts with the same units in another order,
  // such as "ab" and "ba", share a sum and are told apart by the equality function.
  int sum = 0;
  for (auto* s = static_cast<const char16_t*>(key); s && *s; ++s) sum += U16_Fold(*s);
  return sum;
}

// The table stores glyph elements without a separate key, so the element's unicode attribute is
// read again for each comparison.
int glyphEquals(const void* value, const void* key) {
  return U16_ICmp(XmlNode_getAttr(static_cast<const XmlNode*>(value), u"unicode"), static_cast<const char16_t*>(key)) == 0;
}

// The font-family of a font element's last font-face child.
const char16_t* familyOf(const XmlNode* font) {
  SVGNode* node = SVGNode_fromElement(font);
  // Once the font's record exists, its stored family answers. The scan below serves an element
  // whose record has not been read, and lets the last font-face win just as readFont does.
  if (node && node->type == SVG_NODE_FONT && node->attributes)
    return StrPool_text(static_cast<SVGFontRecord*>(node->attributes)->face.fontFamily);
  const char16_t* family = u"";
  for (const XmlNode* child : font->children)
    if (NameIs(XmlNode_name(child), u"font-face")) family = XmlNode_getAttr(child, u"font-family");
  return family;
}

// The stored value is a font element and the key a family name. The name comes from familyOf, the
// same source SVGFontTable_add files the font under.
int fontEquals(const void* value, const void* key) {
  return U16_ICmp(familyOf(static_cast<const XmlNode*>(value)), static_cast<const char16_t*>(key)) == 0;
}

// Builds the record in one pass over the children: font-face supplies the metrics, glyph and
// missing-glyph go into the lookup table. The table holds the document's own elements, so
// SVGFont_findGlyph returns nodes and not copies.
SVGFontRecord* readFont(XmlNode* e) {
  auto* r = new SVGFontRecord;
  r->horizAdvX = Length(e, u"horiz-adv-x");
  r->glyphs = Hash_New(32, foldedSum, glyphEquals, nullptr);
  if (!r->glyphs) {
    // No family name has been interned yet, so deleting the record is the whole cleanup before the
    // throw.
    delete r;
    throw std::bad_alloc();
  }
  for (XmlNode* child : e->children) {
    const char16_t* name = XmlNode_name(child);
    if (NameIs(name, u"font-face")) {
      // A later font-face replaces an earlier one. Without this release, the name read before
      // would keep a reference nobody owns.
      StrPool_release(r->face.fontFamily);
      r->face.fontFamily = Text(child, u"font-family");
      r->face.unitsPerEm = Length(child, u"units-per-em");
    } else if (NameIs(name, u"glyph") || NameIs(name, u"missing-glyph")) {
      // Both kinds of glyph share one table and are filed under their unicode attribute.
      Hash_Insert(r->glyphs, XmlNode_getAttr(child, u"unicode"), child);
    }
  }
  return r;
}

// The family name is a counted pool reference, so it has to be given back before the record that
// points to it is deleted.
void freeFont(SVGFontRecord* r) {
  Hash_Free(r->glyphs);
  StrPool_release(r->face.fontFamily);
  delete r;
}

}  // namespace

// A null text is searched as the empty text, which finds an element filed under an empty unicode
// attribute.
XmlNode* SVGFont_findGlyph(const SVGFontRecord* font, const char16_t* unicode) {
  if (!font || !font->glyphs) return nullptr;
  return static_cast<XmlNode*>(Hash_Find(font->glyphs, unicode ? unicode : u""));
}

// --- The font table ---------------------------------------------------------------------------------------

Hash* SVGFontTable_new() { return Hash_New(16, foldedSum, fontEquals, nullptr); }
void SVGFontTable_free(Hash* table) { Hash_Free(table); }

// The family is hashed now but read again when fontEquals compares. A family that changed in
// between would leave the font in the bucket of its old name. A null table or font is refused with
// false.
bool SVGFontTable_add(Hash* table, XmlNode* font) {
  if (!table || !font) return false;
  return Hash_Insert(table, familyOf(font), font);
}

// Null stands for the empty family name here, as it does for the text in SVGFont_findGlyph.
XmlNode* SVGFontTable_find(const Hash* table, const char16_t* fontFamily) {
  if (!table) return nullptr;
  return static_cast<XmlNode*>(Hash_Find(table, fontFamily ? fontFamily : u""));
}

// --- The other records ------------------------------------------------------------------------------------

namespace {

// The unicode text is a pool reference owned by the record; FreeEngineRecord returns it.
SVGGlyphRecord* readGlyph(const XmlNode* e) {
  auto* r = new SVGGlyphRecord;
  r->unicode = Text(e, u"unicode");
  r->horizAdvX = Length(e, u"horiz-adv-x");
  return r;
}

// Keeps the units both as a parsed kind and as their original text. The rect is a plain pointer to
// a child element, which FreeEngineRecord leaves alone.
SVGClipRecord* readClip(const XmlNode* e) {
  auto* r = new SVGClipRecord;
  SVGTransformRecord_read(&r->transform, e);
  const char16_t* units = XmlNode_getAttr(e, u"clipPathUnits");
  r->units.kind = SVGUnits_parse(units);
  r->units.text = StrPool_intern(units);
  r->rect = FirstChildNamed(e, u"rect");
  return r;
}

SVGRasterScrollRecord* readRasterScroll(const XmlNode* e) {
  auto* r = new SVGRasterScrollRecord;
  SVGAnimFloat_init(&r->amp, Plain(e, u"amp", u"0"));
  SVGAnimFloat_init(&r->cycle, Plain(e, u"cycle", u"0"));
  SVGAnimFloat_init(&r->phase, Plain(e, u"phase", u"0"));
  return r;
}

SVGWaterRecord* readWater(const XmlNode* e) {
  auto* r = new SVGWaterRecord;
  SVGAnimFloat_init(&r->ox, Plain(e, u"ox", u"0"));
  SVGAnimFloat_init(&r->oy, Plain(e, u"oy", u"0"));
  return r;
}

// Of the fields read here only href is released by FreeEngineRecord. The filter is looked up with
// InheritedReference, while mask and clip-path use the plain Reference.
SVGMovieRecord* readMovie(XmlNode* e) {
  auto* r = new SVGMovieRecord;
  SVGAnimFloat_init(&r->x, Plain(e, u"x", u"0"));
  SVGAnimFloat_init(&r->y, Plain(e, u"y", u"0"));
  SVGAnimFloat_init(&r->width, Plain(e, u"width", u"0"));
  SVGAnimFloat_init(&r->height, Plain(e, u"height", u"0"));
  // Defaults to 1 where the geometry defaults to 0, so a movie without the attribute is not made
  // transparent.
  SVGAnimFloat_init(&r->opacity, Plain(e, u"opacity", u"1"));
  r->href = Text(e, u"xlink:href");
  r->mask = Reference(e, u"mask");
  r->filter = InheritedReference(e, u"filter");
  r->clipPath = Reference(e, u"clip-path");
  r->loop = NameIs(XmlNode_getAttr(e, u"loop"), u"true") ? 1 : 0;
  return r;
}

// A number field of a record by its animate name.
struct NumberField {
  // Ties an attribute name to the address of a number inside one record. Such tables are built on
  // the stack for each call, so the addresses need to last no longer than that call.
  const char16_t* name;
  SVGAnimFloat* value;
};

template <size_t N>
void resetNumbers(const NumberField (&fields)[N]) {
  for (const NumberField& f : fields) SVGAnimFloat_reset(f.value);
}

template <size_t N>
void animateNumbers(const NumberField (&fields)[N], const XmlNode* animate, float t) {
  // Picks the field whose name matches the animation's attributeName and samples that one alone.
  // An animation of an attribute missing from the table leaves the record as it was.
  const SmilAnimate* record = animateRecord(animate);
  if (!record) return;
  for (const NumberField& f : fields)
    if (NameIs(StrPool_text(record->attributeName), f.name)) {
      // The result can be ignored, because a failed sample has already put the base value back.
      SVGAnimFloat_animate(f.value, animate, t);
      return;
    }
}

// Generates the reset and animate functions of one record type from a single field list, so the
// two cannot drift apart. The list is expanded where the record pointer is called r, so entries
// must be written as &r->field. A node without a record is skipped.
#define RECORD_NUMBER_OPS(Record, ...)                                                   \
  void reset##Record(SVGNode* node) {                                                    \
    if (auto* r = static_cast<Record*>(node->attributes)) {                              \
      const NumberField fields[] = {__VA_ARGS__};                                        \
      resetNumbers(fields);                                                              \
    }                                                                                    \
  }                                                                                      \
  void animate##Record(SVGNode* node, const XmlNode* animate, float t) {                 \
    if (auto* r = static_cast<Record*>(node->attributes)) {                              \
      const NumberField fields[] = {__VA_ARGS__};                                        \
      animateNumbers(fields, animate, t);                                                \
    }                                                                                    \
  }

// A number takes part in animation only through its entry here. For example, attributeName "cycle"
// passes over the amp entry, matches the second one and samples into r->cycle.
RECORD_NUMBER_OPS(SVGRasterScrollRecord, {u"amp", &r->amp}, {u"cycle", &r->cycle}, {u"phase", &r->phase})
RECORD_NUMBER_OPS(SVGWaterRecord, {u"ox", &r->ox}, {u"oy", &r->oy})
RECORD_NUMBER_OPS(SVGMovieRecord, {u"x", &r->x}, {u"y", &r->y}, {u"width", &r->width}, {u"height", &r->height},
                  {u"opacity", &r->opacity})

const SVGElementOps kRasterScrollOps = {nullptr, nullptr, nullptr, nullptr, nullptr, resetSVGRasterScrollRecord,
                                        animateSVGRasterScrollRecord};
// These tables are filled by position: five empty slots, then reset and animate. A member inserted
// earlier in SVGElementOps would shift the functions into the wrong slots.
const SVGElementOps kWaterOps = {nullptr, nullptr, nullptr, nullptr, nullptr, resetSVGWaterRecord,
                                 animateSVGWaterRecord};
const SVGElementOps kMovieOps = {nullptr, nullptr, nullptr, nullptr, nullptr, resetSVGMovieRecord,
                                 animateSVGMovieRecord};

}  // namespace

// --- Records and operations by type -------------------------------------------------------------------------

namespace svgrec {

// The result loses its static type, so the caller must keep the node type with it and pass the
// same one to FreeEngineRecord. Types not handled here give null.
void* ReadEngineRecord(uint32_t type, XmlNode* element) {
  switch (type) {
    case SVG_NODE_FONT: return readFont(element);
    case SVG_NODE_GLYPH: return readGlyph(element);
    case SVG_NODE_CLIP_PATH: return readClip(element);
    case SVG_NODE_RASTER_SCROLL: return readRasterScroll(element);
    case SVG_NODE_WATER: return readWater(element);
    case SVG_NODE_MOVIE: return readMovie(element);
    default: return nullptr;
  }
}

// The type must be the one the record was read with, since it selects the cast and thereby which
// delete runs and which pool references are returned. An unlisted type frees nothing.
void FreeEngineRecord(uint32_t type, void* record) {
  switch (type) {
    case SVG_NODE_FONT: freeFont(static_cast<SVGFontRecord*>(record)); break;
    case SVG_NODE_GLYPH: {
      auto* r = static_cast<SVGGlyphRecord*>(record);
      StrPool_release(r->unicode);
      delete r;
      break;
    }
    case SVG_NODE_CLIP_PATH: {
      auto* r = static_cast<SVGClipRecord*>(record);
      StrPool_release(r->units.text);
      delete r;
      break;
    }
    case SVG_NODE_RASTER_SCROLL: delete static_cast<SVGRasterScrollRecord*>(record); break;
    case SVG_NODE_WATER: delete static_cast<SVGWaterRecord*>(record); break;
    case SVG_NODE_MOVIE: {
      auto* r = static_cast<SVGMovieRecord*>(record);
      StrPool_release(r->href);
      delete r;
      break;
    }
    default: break;
  }
}

// Fonts, glyphs and clip paths have records but no operations, so they give null like an unknown
// type, and callers must allow for it.
const SVGElementOps* EngineOps(uint32_t type) {
  switch (type) {
    case SVG_NODE_RASTER_SCROLL: return &kRasterScrollOps;
    case SVG_NODE_WATER: return &kWaterOps;
    case SVG_NODE_MOVIE: return &kMovieOps;
    default: return nullptr;
  }
}

}  // namespace svgrec
