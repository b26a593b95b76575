// The path, line and text layer classes are not built yet: no layer is made, nothing is set,
// a text has no glyphs.
#include "svg/svg_element_layers.h"

FrameLayer* SVGPath_create(int32_t, FrameLayer*) { return nullptr; }
void SVGPath_setPathData(FrameLayer*, const SVGPathData*) {}
void SVGPath_setColor(FrameLayer*, uint32_t) {}

FrameLayer* SVGLine_create(int32_t, FrameLayer*) { return nullptr; }
void SVGLine_setPoints(FrameLayer*, float, float, float, float) {}
void SVGLine_setColor(FrameLayer*, uint32_t) {}

FrameLayer* SVGText_createFromElement(SVGNode*, FrameLayer*) { return nullptr; }
void SVGText_setText(FrameLayer*, const char16_t*) {}
int SVGText_glyphCount(const FrameLayer*) { return 0; }
XmlNode* SVGText_glyphAt(const FrameLayer*, int) { return nullptr; }
