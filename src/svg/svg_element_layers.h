// The layer classes of the SVG elements that are not sprites or widgets: "SVGGroup" (the
// container of svg, g, use, glyph and the document's top node), "SVGPath" (path data as
// coloured lines), "SVGLine" (one line) and "SVGText" (a text laid out glyph by glyph from the
// document's SVG fonts). Each class is registered by name on its first create.
//
// Colours: the path and line layers keep the stroke in the order the render-node builder hands
// them over, red and blue exchanged (0xAABBGGRR). The device takes ARGB vertex colours, so the
// draw slots exchange the two bytes back: a stroke written "red" draws red.
//
// Text: a text has no draw slot of its own. Each character becomes a deep copy of the font's
// glyph (or missing-glyph) element, built under the text's layer as a group whose path children
// draw the outline; the copies are placed one after the other along the baseline, down a
// vertical line, or along the path of a textPath. A text whose font-family names no font of the
// document lays nothing out. The font's units-per-em scales the outlines to the font size; a
// font-face without a positive units-per-em counts as 1000 (the SVG default), so no glyph
// matrix is ever infinite.
#pragma once
#include <cstdint>

struct FrameLayer;
struct SVGNode;
struct SVGPathData;
struct XmlNode;

// A group has no private data: its create slot makes the layer visible and enabled.
void SVGGroup_registerClass();
FrameLayer* SVGGroup_create(int32_t id, FrameLayer* parent);

// Colours are 0xAABBGGRR (red and blue exchanged).
void SVGPath_registerClass();
FrameLayer* SVGPath_create(int32_t id, FrameLayer* parent);
void SVGPath_setPathData(FrameLayer* layer, const SVGPathData* data);  // not owned
void SVGPath_setColor(FrameLayer* layer, uint32_t abgr);

void SVGLine_registerClass();
FrameLayer* SVGLine_create(int32_t id, FrameLayer* parent);
void SVGLine_setPoints(FrameLayer* layer, float x1, float y1, float x2, float y2);
void SVGLine_setColor(FrameLayer* layer, uint32_t abgr);

// The lines a path layer draws, in drawing order, given to sink (x0, y0, x1, y1). The segments
// are walked with a start point S, a current point C and a previous point P (all first the
// first segment's point): moves set all three and draw nothing; a line goes from P to C; a
// closepath from C to S; H and V draw from P's x or y to C; a cubic draws 31 chords; quadratic
// and smooth curves are skipped without moving C. After each drawn segment P := C.
using SVGLineSink = void (*)(void* user, float x0, float y0, float x1, float y1);
void SVGPath_traceLines(const SVGPathData* data, SVGLineSink sink, void* user);
// The stroke's alpha scaled by the accumulated alpha of the draw, truncated: 0 when nothing
// is to be drawn, else the colour with that alpha byte.
uint32_t SVGPath_strokeColour(uint32_t abgr, float alpha);

void SVGText_registerClass();
FrameLayer* SVGText_create(int32_t id, FrameLayer* parent);
// The "SVGText" layer of a text element's node (id 0) under parent, laid out; it becomes the
// node's layer before its glyphs are built. Null without a parent layer (a text under defs).
FrameLayer* SVGText_createFromElement(SVGNode* node, FrameLayer* parent);
// Replaces the text and lays it out again.
void SVGText_setText(FrameLayer* layer, const char16_t* text);
// The built glyph copies, in text order: the time walk, the apply walk and the element events
// of a text continue into them. A copy's layer text is its character.
int SVGText_glyphCount(const FrameLayer* layer);
XmlNode* SVGText_glyphAt(const FrameLayer* layer, int index);
