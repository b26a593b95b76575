// Shared by the two files of the attribute records (svg_records.cpp, svg_font_records.cpp).
#pragma once
#include <cstdint>

struct PooledString;
struct SVGElementOps;
struct XmlNode;

namespace svgrec {

// Attribute readers: a plain number (def when the attribute is empty), a length, a pooled text,
// a reference through the id index ("url(#id)" or "#id"), the same taken from the element or its
// nearest ancestor carrying the attribute, the first child of a name.
float Plain(const XmlNode* element, const char16_t* name, const char16_t* def);
float Length(const XmlNode* element, const char16_t* name);
PooledString* Text(const XmlNode* element, const char16_t* name);
XmlNode* Reference(XmlNode* element, const char16_t* name);
XmlNode* InheritedReference(XmlNode* element, const char16_t* name);
XmlNode* FirstChildNamed(const XmlNode* element, const char16_t* name);
bool NameIs(const char16_t* a, const char16_t* b);  // without regard to case

// The records of font, glyph, clipPath, m:feRasterScroll, m:feWater and m:movie (the other types
// give null).
void* ReadEngineRecord(uint32_t type, XmlNode* element);
void FreeEngineRecord(uint32_t type, void* record);
const SVGElementOps* EngineOps(uint32_t type);

}  // namespace svgrec
