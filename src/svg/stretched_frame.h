// Stretched frames: a frame document (window frames, balloons) rendered to a bitmap of any
// size. The document is stretched around its layout elements: "message" is the part that
// grows (the borders around it keep their size), "center" gives the point that the "fixed"
// part follows unstretched. A missing element counts as a zero rectangle.
//
// Frame documents are opened through the XML reader (StretchedFrame_openDocument); renderings
// run on any thread, one at a time (the rasteriser's lock, svg_gdip.h).
#pragma once

struct DibImage;
struct NineSlice;
struct SVGTransformRecord;
struct XmlDocument;

// The document at path stretched to width x height and rendered under the record's base matrix
// (null: identity): the bitmap's size is (width, height) under that matrix, rounded up. Null
// when the document does not open, the size cannot be drawn, or a rendering is already running
// on this thread (a frame that names itself).
DibImage* SVGDocument_renderStretched(const char16_t* path, float width, float height,
                                      const SVGTransformRecord* transform);
// The same set-up without drawing: *mapping gets a copy of the stretch (base matrix identity),
// through which the caller maps points with NineSlice_mapPoint. False when the document does
// not open.
bool SVGDocument_setStretchTransform(const char16_t* path, float width, float height, NineSlice* mapping);

// An SVG document by path, with its id index built: a path with a '?' query as it stands, a
// path without extension with ".svg" appended, any other extension than "svg" (any case)
// refused. Null when it cannot be read. The caller frees it with XmlDocument_free.
XmlDocument* StretchedFrame_openDocument(const char16_t* path);
// The width and height of the document's svg element as lengths; false without one.
bool StretchedFrame_documentSize(const XmlDocument* document, float* width, float* height);
