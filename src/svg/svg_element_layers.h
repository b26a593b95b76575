// The layer classes of the SVG elements that are not sprites or widgets: "SVGGroup" (the
// container of svg, g, use, glyph and the document's top node), "SVGPath" (path data as
// coloured lines), "SVGLine" (one line) and "SVGText" (a text laid out glyph by glyph from the
// document's SVG fonts). Each class is registered by name on its first create.
//
// Built so far: "SVGGroup". The path, line and text classes are not built yet: their creators
// make no layer (the elements are then drawn without one) and their setters do nothing; a text
// has no glyphs.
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
FrameLayer* SVGPath_create(int32_t id, FrameLayer* parent);
void SVGPath_setPathData(FrameLayer* layer, const SVGPathData* data);  // not owned
void SVGPath_setColor(FrameLayer* layer, uint32_t abgr);

FrameLayer* SVGLine_create(int32_t id, FrameLayer* parent);
void SVGLine_setPoints(FrameLayer* layer, float x1, float y1, float x2, float y2);
void SVGLine_setColor(FrameLayer* layer, uint32_t abgr);

// The "SVGText" layer of a text element's node under parent, laid out (null when none is made).
FrameLayer* SVGText_createFromElement(SVGNode* node, FrameLayer* parent);
// Replaces the text and lays it out again.
void SVGText_setText(FrameLayer* layer, const char16_t* text);
// The built glyph copies, in text order: the time walk, the apply walk and the element events
// of a text continue into them.
int SVGText_glyphCount(const FrameLayer* layer);
XmlNode* SVGText_glyphAt(const FrameLayer* layer, int index);
