/*
 * Turns one inline tag into a bitmap or a size. The text is parsed into a node that is owned here
 * and freed on return; the tag name and the extension of its href then choose between a metafile
 * and a stretched frame. Loading and sizing take the same branches in the same order, metafile
 * first, so a change to the choice in one needs the same change in the other.
 */
#include "svg/image_tag.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "base/dib_image.h"
#include "base/hooks.h"
#include "base/path.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "platform/text.h"
#include "resource/dib_res.h"
#include "shell/adv_services.h"
#include "svg/dib_filter.h"
#include "svg/stretched_frame.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"

namespace {

struct NodeDeleter {
  void operator()(XmlNode* node) const { XmlNode_delete(node); }
};
using TagNode = std::unique_ptr<XmlNode, NodeDeleter>;

TagNode parse(const char16_t* text) {
  if (!text || text[0] != u'<') return nullptr;
  AdvServices adv = AdvServices_get();
  // The node handed back by the parser belongs to the caller; TagNode frees it on every return
  // path.
  return TagNode(Hook_call(adv, &AdvServices::parseTag, text));
}

bool isSlice9(const XmlNode* tag) { return U16_ICmp(XmlNode_name(tag), u"slice9") == 0; }

// An image tag whose href names a metafile.
bool isMetafileImage(const XmlNode* tag) {
  if (U16_ICmp(XmlNode_name(tag), u"image") != 0) return false;
  const char16_t* ext = Path_GetExtension(XmlNode_getAttr(tag, u"xlink:href"));
  return ext && U16_ICmp(ext, u"emf") == 0;
}

// The tag's transform as the six numbers m11, m12, m21, m22, dx, dy.
void tagMatrix(const XmlNode* tag, float m[6]) {
  std::unique_ptr<SVGTransformRecord> transform(SVGNode_transform(tag));
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  // A tag without a transform record gets the identity, so callers can pass the six numbers on
  // without a check.
  std::memcpy(m, transform ? transform->base.m : identity, sizeof identity);
}

// The attribute as a number truncated to an integer; false when it is no int.
bool truncated(const XmlNode* tag, const char16_t* name, int* out) {
  float v = std::trunc(SVGAttr_getFloat(tag, name, 0));
  // Negated so that NaN fails as well. The lower bound is exclusive, so -2147483648 itself is
  // refused.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return false;
  *out = int(v);
  return true;
}

}  // namespace

DibImage* ImageTag_load(const char16_t* text) {
  TagNode tag = parse(text);
  if (tag && isMetafileImage(tag.get())) {
    float m[6];
    tagMatrix(tag.get(), m);
    return GdipImage_loadMetafileXform(XmlNode_getAttr(tag.get(), u"xlink:href"), m[0], m[1], m[2], m[3], m[4], m[5]);
  }
  if (!tag || !isSlice9(tag.get())) return nullptr;
  std::unique_ptr<SVGTransformRecord> transform(SVGNode_transform(tag.get()));
  DibImage* image = SVGDocument_renderStretched(XmlNode_getAttr(tag.get(), u"xlink:href"),
                                                SVGAttr_getFloat(tag.get(), u"width", 0),
                                                SVGAttr_getFloat(tag.get(), u"height", 0), transform.get());
  const char16_t* filter = XmlNode_getAttr(tag.get(), u"m:filter");
  if (image && !WStr_IsBlank(filter)) {
    // The filter makes a new bitmap and leaves its source alone, so the unfiltered one is freed
    // here in either case. A failing filter leaves image null, and the whole load then gives null.
    DibImage* filtered = DibFilter_apply(image, filter);
    DibImage_free(image);
    image = filtered;
  }
  return image;
}

bool ImageTag_getSize(const char16_t* text, int* width, int* height) {
  TagNode tag = parse(text);
  int w = 0, h = 0;
  if (tag && isMetafileImage(tag.get())) {
    float m[6];
    tagMatrix(tag.get(), m);
    return GdipImage_loadFileXform(XmlNode_getAttr(tag.get(), u"xlink:href"), m[0], m[1], m[2], m[3], m[4], m[5], width, height);
  }
  // Both numbers go into locals first, so a bad height does not leave the caller with a new width
  // and an old height.
  if (!tag || !isSlice9(tag.get()) || !truncated(tag.get(), u"width", &w) || !truncated(tag.get(), u"height", &h))
    return false;
  *width = w, *height = h;
  return true;
}
