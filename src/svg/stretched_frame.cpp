/*
 * Renders an SVG document, stretched to a requested size, into a bitmap, or hands back the stretch
 * alone. Both public calls refuse to nest on one thread, open the document, and pass its size and
 * layout rectangles to the rasteriser as one shared set-up. That set-up starts in setStretch and
 * holds the rasteriser's lock until SVGGdip_endCanvas, so the mapping or drawing must come between
 * the two. The document belongs to the call that opened it and is freed there.
 */
#include "svg/stretched_frame.h"

#include <string>

#include "base/dib_image.h"
#include "base/path.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "resource/res_man.h"
#include "svg/svg_gdip.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"

namespace {

RectF boundsOf(XmlDocument* document, const char16_t* id) {
  float r[4];
  SVGNode_bounds(XmlDocument_findByUrl(document, id), r);  // zeros for a missing element
  return RectF{r[0], r[1], r[2], r[3]};
}

// Takes the rasteriser's lock and sets the stretch of the document to width x height.
void setStretch(XmlDocument* document, float width, float height) {
  // Both stay 0 when the document has no svg element, which leaves the whole rectangle empty.
  float w = 0, h = 0;
  StretchedFrame_documentSize(document, &w, &h);
  RectF message = boundsOf(document, u"#message");
  RectF center = boundsOf(document, u"#center");
  RectF fixed = boundsOf(document, u"#fixed");
  RectF whole = {0, 0, w, h};
  RectF target = {0, 0, width, height};
  D3DXVECTOR2 centre = {(center.left + center.right) / 2, (center.top + center.bottom) / 2};
  SVGGdip_setTransform(&message, &whole, &fixed, &centre, &target, 1.0f);
}

int drawTopLevel(XmlNode* element, void*) { return SVGGdip_drawElement(0, element); }

bool refuseNested(const char16_t* path) {
  // Asked before setStretch, since a nested set-up would replace the stretch that the outer
  // rendering still uses.
  if (!SVGGdip_renderingHere()) return false;
  DebugLog(u"! frame %s: a frame is already being rendered on this thread\n", path);
  return true;
}

}  // namespace

XmlDocument* StretchedFrame_openDocument(const char16_t* path) {
  if (!path || !*path) return nullptr;
  std::u16string name = path;
  if (name.find(u'?') == std::u16string::npos) {
    const char16_t* ext = Path_GetExtension(Path_GetFileName(name.c_str()));
    // "a" becomes "a.svg" and "a.SVG" passes, while "a.png" is refused.
    if (!ext) name += u".svg";
    else if (!ResourceKey_equalNoCase(ext, u"svg")) return nullptr;
  }
  XmlDocument* document = XmlDocument_open(name.c_str());
  if (document) XmlDocument_rebuildIds(document);
  return document;
}

bool StretchedFrame_documentSize(const XmlDocument* document, float* width, float* height) {
  XmlNode* svg = document ? XmlNode_child(document->root, XmlNode_findChild(document->root, u"svg")) : nullptr;
  if (!svg) return false;
  *width = SVGAttr_getLength(svg, u"width", u"0");
  *height = SVGAttr_getLength(svg, u"height", u"0");
  return true;
}

DibImage* SVGDocument_renderStretched(const char16_t* path, float width, float height,
                                      const SVGTransformRecord* transform) {
  if (!path || refuseNested(path)) return nullptr;
  XmlDocument* document = StretchedFrame_openDocument(path);
  if (!document) {
    DebugLog(u"! frame %s: the document does not open\n", path);
    return nullptr;
  }
  Affine matrix;
  Affine_identity(&matrix);
  if (transform) matrix = transform->base;
  DibImage* image = nullptr;
  try {
    setStretch(document, width, height);
    // A refused canvas skips the drawing only: endCanvas must still run to end what setStretch
    // began.
    if (SVGGdip_beginCanvas(0, 0, width, height)) XmlNode_walk(document->root, drawTopLevel, nullptr);
    image = SVGGdip_endCanvas(&matrix);
  } catch (...) {
    // Ends the set-up and drops a partly drawn bitmap before the exception goes on.
    DibImage_free(SVGGdip_endCanvas(nullptr));
    XmlDocument_free(document);
    throw;
  }
  XmlDocument_free(document);
  return image;
}

bool SVGDocument_setStretchTransform(const char16_t* path, float width, float height, NineSlice* mapping) {
  if (!path || !mapping || refuseNested(path)) return false;
  XmlDocument* document = StretchedFrame_openDocument(path);
  if (!document) return false;
  setStretch(document, width, height);
  // Copied while the set-up still stands, because the next rendering replaces it.
  SVGGdip_mapping(mapping);
  SVGGdip_endCanvas(nullptr);  // no canvas: only ends the set-up
  XmlDocument_free(document);
  return true;
}
