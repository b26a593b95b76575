// The document opener: any name the engine shows as a screen or a picture becomes an SVG
// document. SVG files and engine URLs are read (templates expand, svg_template.h); pictures,
// cursors, animated cursors, movies and the placeholder of a missing CG get a generated page
// (svg_gen.h).
//
// Names are owned texts of any length; an extension of 16 characters or more names no kind and
// opens nothing.
#pragma once
#include <cstdint>
#include <string>

struct XmlDocument;
struct XmlNode;

// What SVGDocument_open makes of a name.
enum SVGOpenKind : int {
  SVG_OPEN_NONE = 0,      // nothing opens (an empty name, an extension too long)
  SVG_OPEN_DUMMY_CG,      // '?' first: the dummy picture page of the rest
  SVG_OPEN_SVG,           // a '?' elsewhere, an svg file, or any other extension
  SVG_OPEN_IMAGE,         // mgf, csv, png, j2k, jpeg, bmp, jpg: a page showing the picture
  SVG_OPEN_CURSOR,        // cur
  SVG_OPEN_ANI,           // ani
  SVG_OPEN_MOVIE,         // webm, mpg, wmv: a looping movie page
};

// The kind, and the text the page builder or reader is given (the rest after '?' for the
// dummy picture, else the whole name, '@' options included). The extension is the text after
// the last '.' of the file part, up to an '@' that follows; any letter case.
SVGOpenKind SVGDocument_classify(const char16_t* name, std::u16string* argument);

// The document of a name, or null.
XmlDocument* SVGDocument_open(const char16_t* name);
// A path without '?' and without extension gets ".svg"; a path without '?' whose extension is
// not "svg" gives null; then XmlDocument_open (engine URLs and '?' queries expand).
XmlDocument* SVGDocument_openSvg(const char16_t* path);
// The first child of the document's top node named "svg", or null.
XmlNode* SVGDocument_rootElement(XmlDocument* document);
// Width and height of the svg element as lengths; false without document or svg element.
bool SVGDocument_getSize(XmlDocument* document, float* width, float* height);
// Opens the path with SVGDocument_openSvg, takes the size truncated to integers, frees it.
bool SVGDocument_getSizeByPath(const char16_t* path, int32_t* width, int32_t* height);
