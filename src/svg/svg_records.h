// The attribute records of SVG elements: what each render node reads from its element when it
// is built, keeping every value the engine animates or draws as a base value and an animated
// value, so that SMIL animation can overwrite the animated value every frame and a reset can
// restore it. With them: the length and unit rules, the transform records, the font and glyph
// tables, and the operation tables through which the node evaluation reaches a record without
// knowing its type.
//
// Records are plain structs owned by their node (SVGRecord_read / SVGRecord_free by node type).
// Texts are pooled strings; references are elements of the same document found by "url(#id)"
// or "#id" when the record is read (null for a missing id). Numbers that do not parse read as 0.
//
// Sections: animated value pairs; lengths and attribute readers; transform records; the records
// of the drawing elements; the records of fonts, clip paths, filter primitives and movies;
// operation tables; masks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "svg/transform.h"

struct Array;
struct AnimColor;
struct ColorValue;
struct Hash;
struct PooledString;
struct Resource;
struct SVGNode;
struct XmlAttr;
struct XmlNode;

// --- Animated value pairs ----------------------------------------------------------------------

// A number: both halves start at the value read.
struct SVGAnimFloat {
  float base = 0;
  float anim = 0;
};

void SVGAnimFloat_init(SVGAnimFloat* value, float number);
void SVGAnimFloat_reset(SVGAnimFloat* value);                      // anim := base
void SVGAnimFloat_style(SVGAnimFloat* value, const char16_t* text);  // base := plain number
// anim := base, then the animate element's number at the local time when it yields one;
// returns whether it did.
bool SVGAnimFloat_animate(SVGAnimFloat* value, const XmlNode* animate, float localTime);

// A keyword (visibility): both halves hold a reference on the same pooled string at first.
struct SVGAnimString {
  PooledString* base = nullptr;
  PooledString* anim = nullptr;
};

void SVGAnimString_init(SVGAnimString* value, const char16_t* text);
void SVGAnimString_reset(SVGAnimString* value);
void SVGAnimString_style(SVGAnimString* value, const char16_t* text);
// The animate element's keyword at the local time (at most 255 characters) becomes the animated
// string; no sample returns it to the base. Returns whether there was a sample.
bool SVGAnimString_animate(SVGAnimString* value, const XmlNode* animate, float localTime);
void SVGAnimString_free(SVGAnimString* value);

// --- Lengths and attribute readers --------------------------------------------------------------

enum SVGLengthUnit : int {
  SVG_UNIT_NONE = 0,  // no unit, and units the engine does not know
  SVG_UNIT_PX = 5,
  SVG_UNIT_CM = 6,
  SVG_UNIT_MM = 7,
  SVG_UNIT_IN = 8,
  SVG_UNIT_PT = 9,
  SVG_UNIT_PC = 10,
};

struct SVGLength {
  float value = 0;
  int unit = SVG_UNIT_NONE;
  const char16_t* text = u"";  // the source text (not owned)
};

// A number, then optionally a unit (blanks between them allowed): the unit is compared in place
// without regard to case. False (value 0) when the text does not start with a number.
bool SVGLength_parse(const char16_t* text, SVGLength* out);
// cm value / 2.54 x 96, mm value / 25.4 x 96, in value x 96; every other unit as it stands.
float SVGLength_toUser(const SVGLength* length);
float SVG_parseLength(const char16_t* text);  // the two steps; 0 for text that is no number

enum SVGUnitsKind : int {
  SVG_UNITS_OTHER = 0,
  SVG_UNITS_USER_SPACE = 1,  // "userSpaceOnUse" or empty
  SVG_UNITS_BOUNDING_BOX = 2,  // "objectBoundingBox"
};
int SVGUnits_parse(const char16_t* text);

// The attribute as a plain number (WStr_ToFloat), def when it is empty.
float SVGAttr_getFloat(const XmlNode* element, const char16_t* name, float def);
// The attribute, or defText when it is blank, as a length.
float SVGAttr_getLength(const XmlNode* element, const char16_t* name, const char16_t* defText);
// A new colour value of the attribute, or of defText when it is blank (null when memory runs
// out).
ColorValue* SVGAttr_getColor(const XmlNode* element, const char16_t* name, const char16_t* defText);

// --- Transform records ----------------------------------------------------------------------------

struct SVGTransformRecord {
  Affine base;  // the transform attribute parsed and composed (identity when it does not parse)
  Affine anim;  // written by the evaluation; identity after a reset
};

void SVGTransformRecord_read(SVGTransformRecord* record, const XmlNode* element);

// --- The records of the drawing elements -----------------------------------------------------------

// Path data with its measured length.
struct SVGPathData {
  Array* segments = nullptr;  // PathSegment list
  float length = 0;           // Spline_pathLength
};

// Null for empty text; a text that stops parsing keeps the segments read before.
SVGPathData* SVGPathData_read(const char16_t* text);
void SVGPathData_free(SVGPathData* data);

struct SVGImageRecord {
  SVGTransformRecord transform;
  SVGAnimFloat x, y, width, height;  // lengths
  SVGAnimFloat opacity;              // plain, default 1
  SVGAnimString visibility;
  PooledString* href = nullptr;      // xlink:href
  XmlNode* mask = nullptr;
  XmlNode* filter = nullptr;         // from the element's own "filter" or the nearest ancestor's
  XmlNode* clipPath = nullptr;
  float srcRect[4] = {0, 0, 0, 0};   // m:srcrect "x y width height" as left, top, right, bottom
  bool hasNinePatch = false;         // m:scaleGrid was given
  int32_t ninePatch[4] = {0, 0, 0, 0};
  int ninePatchMode = 0;             // 1 for m:scaleGridStyle "hideCenter"
  PooledString* pictureFilter = nullptr;  // m:filter: picture options
};

struct SVGRectRecord {
  SVGTransformRecord transform;
  SVGAnimFloat x, y, width, height;
  SVGAnimFloat opacity;
  AnimColor* fill = nullptr;
  XmlNode* filter = nullptr;  // inherited as for images
  XmlNode* clipPath = nullptr;
};

struct SVGGroupRecord {
  SVGTransformRecord transform;
  SVGAnimFloat opacity;
  AnimColor* fill = nullptr;
  SVGAnimString visibility;
  XmlNode* clipPath = nullptr;
  XmlNode* mask = nullptr;
};

struct SVGCircleRecord {
  SVGTransformRecord transform;
  SVGAnimFloat cx, cy, r;
  SVGAnimFloat opacity;
};

struct SVGUseRecord {
  SVGTransformRecord transform;
  SVGAnimFloat x, y, width, height;  // read and animated; they do not move the instance
  SVGAnimFloat opacity;
  SVGAnimString visibility;
  PooledString* href = nullptr;
  XmlNode* reference = nullptr;  // the referenced element, null when missing
  XmlNode* instance = nullptr;   // the built deep copy of the reference, owned
};

struct SVGPathRecord {
  SVGTransformRecord transform;
  PooledString* stroke = nullptr;
  SVGPathData* data = nullptr;  // null when "d" is empty
};

struct SVGTextPathRecord {
  PooledString* href = nullptr;
  SVGPathRecord* path = nullptr;  // read from the referenced element, null when missing
  std::u16string text;            // the text of the textPath's first child
};

struct SVGTextRecord {
  SVGTransformRecord transform;
  SVGAnimFloat x, y, dx, dy;
  SVGAnimFloat opacity;
  float fontSize = 30;  // a length; 30 when it reads as 0
  PooledString* fontFamily = nullptr;
  std::u16string text;  // the element's direct character data, in order
  SVGTextPathRecord* textPath = nullptr;  // of the last textPath child
  PooledString* writingMode = nullptr;
};

struct SVGLineRecord {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  PooledString* stroke = nullptr;
};

struct SVGMaskRecord {
  SVGTransformRecord transform;
  SVGAnimFloat x, y, width, height;  // plain, default 0
  XmlNode* image = nullptr;          // the first image child: the mask picture
};

struct SVGHrefRecord {
  PooledString* href = nullptr;
  XmlNode* element = nullptr;
};

struct SVGSvgRecord {
  float x = 0, y = 0;  // lengths; width, height and viewBox neither scale nor clip
};

// --- Fonts, clip paths, filter primitives and movies ---------------------------------------------

struct SVGFontFaceRecord {
  PooledString* fontFamily = nullptr;
  float unitsPerEm = 0;
};

struct SVGFontRecord {
  float horizAdvX = 0;
  SVGFontFaceRecord face;      // of the last font-face child
  Hash* glyphs = nullptr;      // 32 buckets: glyph and missing-glyph elements by unicode text
};

struct SVGGlyphRecord {
  PooledString* unicode = nullptr;
  float horizAdvX = 0;
};

struct SVGUnitsRecord {
  int kind = SVG_UNITS_USER_SPACE;
  PooledString* text = nullptr;
};

struct SVGClipRecord {
  SVGTransformRecord transform;
  SVGUnitsRecord units;     // clipPathUnits
  XmlNode* rect = nullptr;  // the first rect child: the clip shape
};

struct SVGRasterScrollRecord {
  SVGAnimFloat amp, cycle, phase;  // plain, default 0
};

struct SVGWaterRecord {
  SVGAnimFloat ox, oy;
};

struct SVGMovieRecord {
  SVGAnimFloat x, y, width, height;  // plain, default 0
  SVGAnimFloat opacity;              // plain, default 1
  PooledString* href = nullptr;
  XmlNode* mask = nullptr;
  XmlNode* filter = nullptr;  // inherited
  XmlNode* clipPath = nullptr;
  int loop = 0;  // 1 when "loop" is "true" in any case
};

// The glyph element entered under the unicode text (compared without regard to case; the first
// entered wins), or null.
XmlNode* SVGFont_findGlyph(const SVGFontRecord* font, const char16_t* unicode);
// The document font table: font elements by the font-family of their font-face (16 buckets,
// compared without regard to case).
Hash* SVGFontTable_new();
void SVGFontTable_free(Hash* table);
bool SVGFontTable_add(Hash* table, XmlNode* font);  // under its face's font-family
XmlNode* SVGFontTable_find(const Hash* table, const char16_t* fontFamily);

// --- Operation tables and records by node type ------------------------------------------------------

// One static table per node type, filled on first use. Every slot may be null.
struct SVGElementOps {
  SVGAnimFloat* (*primary)(SVGNode* node);          // the opacity
  SVGAnimString* (*visibility)(SVGNode* node);
  SVGTransformRecord* (*transform)(SVGNode* node);
  bool (*bounds)(SVGNode* node, float out[4]);      // left, top, right, bottom (animated)
  void (*style)(SVGNode* node, const std::vector<XmlAttr>* attributes);
  void (*reset)(SVGNode* node);
  void (*animate)(SVGNode* node, const XmlNode* animate, float localTime);
};

// The record of a node type read from the element (null for types without one, and when memory
// runs out), its release, and the type's operation table (null for types without one). The
// records of the widget types come from the widgets (WidgetsServices); the SMIL records from smil.h.
void* SVGRecord_read(uint32_t type, XmlNode* element);
void SVGRecord_free(uint32_t type, void* record);
const SVGElementOps* SVGRecord_ops(uint32_t type);

// --- Masks ----------------------------------------------------------------------------------------

// The picture of a mask element's first image child, its href resolved against the document
// with "@mask" appended (the picture filter turns it into an alpha mask); out = the image's
// (x, y, x + width, y + height). While the game skips the picture is only opened, otherwise
// loaded. Null when the mask has no image child or the picture fails.
Resource* SVGMask_loadImage(const XmlNode* mask, float out[4]);
