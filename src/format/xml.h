// The XML tree every scenario tag, SVG screen, layout and data file is read into, its tolerant
// parser and its binary form (delayed tags saved with the game).
//
// Names and attribute values are pooled strings (resource/str_pool.h) shared across documents.
// Character data is a child with the empty name holding one empty-named attribute whose value
// (a plain string) is the text. Names compare without regard to case everywhere; values keep
// their case.
//
// The parser is not a validating one: it skips comments, declarations and processing
// instructions, decodes the five named entities and numeric references in text, drops tabs and
// line breaks from text, rewrites "_xHHHH_" escapes and a final "_N_" suffix in attribute values
// (not in values starting with "XMLID"), treats "br" as an element without content, lets an
// unmatched end tag close the open elements up to the one it names, and keeps what it has built
// when it meets something it cannot read. It has no CDATA sections and no DTD entities.
//
// Limits: a token (text run, value, name) keeps 131071 characters, an attribute name 63 (longer
// ones are cut, with a debug line); elements nest at most 256 deep (deeper content ends the
// parse); URL references are at most 259 characters and path components 255 (longer ones find
// nothing). The parse state is per call, so documents may be parsed on several threads at once;
// a document and its nodes belong to one thread at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct PooledString;
struct XmlDocument;
class BinSource;
class BinSink;
struct StreamIO;

struct XmlAttr {
  PooledString* name;
  PooledString* value;  // null for the text attribute (empty name), which uses text
  char16_t* text;       // heap copy of character data, else null
};

struct XmlNode {
  XmlDocument* document = nullptr;
  XmlNode* parent = nullptr;
  PooledString* name = nullptr;
  std::vector<XmlAttr> attrs;
  std::vector<XmlNode*> children;
  void* userData = nullptr;  // the owner's; a parsed document's root holds the document
};

// Called by the notify walks with (node, a, b, c) and with zeros while a node is freed.
using XmlNodeHook = void (*)(XmlNode* node, intptr_t a, intptr_t b, intptr_t c);

struct XmlDocument {
  XmlNode* root = nullptr;  // named "xml"
  std::u16string path;      // for resolving relative references
  std::unordered_map<std::u16string, XmlNode*>* ids = nullptr;  // folded id -> node; null until built
  XmlNodeHook hook = nullptr;
};

// Nodes.
XmlNode* XmlNode_create(const char16_t* name, XmlNode* parent);  // not linked into parent
XmlNode* XmlNode_appendNew(XmlNode* parent, const char16_t* name);
void XmlNode_appendChild(XmlNode* parent, XmlNode* node);
void XmlNode_insertChild(XmlNode* parent, int index, XmlNode* node);  // -1 appends
void XmlNode_insertBefore(XmlNode* parent, XmlNode* node, XmlNode* reference);
void XmlNode_setDocument(XmlNode* node, XmlDocument* doc);  // the whole subtree
void XmlNode_delete(XmlNode* node);
// Owns a node and its subtree, deleting them when it goes out of scope.
struct XmlNodeDeleter {
  void operator()(XmlNode* node) const { XmlNode_delete(node); }
};
using XmlNodePtr = std::unique_ptr<XmlNode, XmlNodeDeleter>;
XmlNode* XmlNode_clone(const XmlNode* node);
using XmlWalkFn = int (*)(XmlNode* node, void* user);
int XmlNode_walk(XmlNode* node, XmlWalkFn fn, void* user);
XmlNode* XmlNode_child(const XmlNode* node, int index);
int XmlNode_childCount(const XmlNode* node);
int XmlNode_indexOf(const XmlNode* node);
const char16_t* XmlNode_name(const XmlNode* node);  // "" for null
int XmlNode_findChild(const XmlNode* node, const char16_t* name);
int XmlNode_findChildFrom(const XmlNode* node, int start, const char16_t* name);

// Attributes.
const char16_t* XmlNode_getAttr(const XmlNode* node, const char16_t* name);  // "" when missing
const char16_t* XmlNode_getAttrDefault(const XmlNode* node, const char16_t* name, const char16_t* def);
const char16_t* XmlAttrList_get(const std::vector<XmlAttr>* list, const char16_t* name);  // null when missing
const char16_t* XmlNode_getInheritedAttr(const XmlNode* node, const char16_t* name);
int XmlNode_attrIndex(const XmlNode* node, const char16_t* name);
int XmlNode_attrCount(const XmlNode* node);
const char16_t* XmlNode_attrName(const XmlNode* node, int index);
const char16_t* XmlNode_attrValue(const XmlNode* node, int index);
const char16_t* XmlAttr_value(const XmlAttr& attr);
float XmlNode_getFloat(const XmlNode* node, const char16_t* name);
float XmlNode_getFloatDefault(const XmlNode* node, const char16_t* name, float def);
int Xml_parseFloat(const char16_t* text, float* out);
int Xml_parseInt(const char16_t* text, int* out);
struct XmlRect { float left, top, right, bottom; };
XmlRect XmlNode_getRect(const XmlNode* node);
void XmlNode_addAttr(XmlNode* node, const char16_t* name, const char16_t* value);
void XmlNode_setAttr(XmlNode* node, const char16_t* name, const char16_t* value);
void XmlNode_setFloat(XmlNode* node, const char16_t* name, float number);
std::u16string XmlFloat_format(float number);  // "%.3f" without trailing zeros
void XmlNode_setList(XmlNode* node, const char16_t* name, const std::vector<std::u16string>& list);
std::vector<std::u16string> XmlValue_splitList(const char16_t* text);
void XmlNode_setText(XmlNode* node, const char16_t* text);
XmlNode* XmlNode_findByUrl(XmlNode* node, const char16_t* reference);
void XmlNode_notifyAll(XmlNode* node, intptr_t a, intptr_t b, intptr_t c);
void XmlNode_fireUnload(XmlNode* node);
int XmlNode_notAncestor(const XmlNode* node, const XmlNode* candidate);

// Binary form: name, u32 attribute count, (name, value) pairs, u32 child count, children; all
// strings length-prefixed. Reading builds the subtree detached and links it under the parent
// only when all of it was read; damaged data gives null and leaves the parent unchanged.
bool XmlNode_writeBinary(const XmlNode* node, BinSink* sink);
XmlNode* XmlNode_readBinary(XmlNode* parent, BinSource* src);
bool XmlNode_writeBinary(const XmlNode* node, StreamIO* stream);
XmlNode* XmlNode_readBinary(XmlNode* parent, StreamIO* stream);

// Documents.
XmlDocument* XmlDocument_new(const char16_t* path);
// Parses UTF-16 text. Never null: malformed input gives the tree built so far.
XmlDocument* XmlDocument_parseText(std::u16string_view text, const char16_t* path);
XmlDocument* XmlDocument_parseUtf8(std::string_view utf8, const char16_t* path);
// Parses a stream: a MEM_IO stream as UTF-16 little-endian units, any other through its getc
// (code points or units). Null only for a null stream.
XmlDocument* XmlDocument_parse(StreamIO* stream, const char16_t* path);
// A file path ("UTF8_I"), or an engine URL ("varne://..." or a path with '?') whose text comes
// from the URL opener. Null when nothing can be read.
XmlDocument* XmlDocument_open(const char16_t* path);
// The page generator for engine URLs (installed by the SVG code): a stream holding the
// generated page (the caller rewinds, parses and closes it), or null when generation failed.
using XmlUrlOpener = StreamIO* (*)(const char16_t* url);
void XmlDocument_setUrlOpener(XmlUrlOpener opener);
void XmlDocument_free(XmlDocument* doc);
int XmlDocument_walk(XmlDocument* doc, XmlWalkFn fn, void* user);
XmlNode* XmlDocument_findByUrl(XmlDocument* doc, const char16_t* reference);
void XmlDocument_notifyAll(XmlDocument* doc, intptr_t a, intptr_t b, intptr_t c);
XmlNode* XmlDocument_findPath(XmlDocument* doc, const char16_t* path);
// A file path for a reference made in the document: "/x" is relative to the program's folder,
// a reference without ':' relative to the document's folder, anything with ':' stays as it is.
std::u16string XmlDocument_resolvePath(const XmlDocument* doc, const char16_t* reference);
void XmlDocument_rebuildIds(XmlDocument* doc);
