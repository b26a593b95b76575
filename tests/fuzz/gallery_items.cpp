// Fuzz target: the thumbnail pages' generated items from arbitrary texts (a table name and the
// "close" template's width, height, href and source rectangle). Each item is one element of its
// kind whose attributes are exactly the given values, whatever quotes or markup they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "screens/gallery_list.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Is(const XmlNode* node, const char16_t* name, const std::u16string& value) {
  return XmlNode_attrIndex(node, name) >= 0 && value == XmlNode_getAttr(node, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Five texts of UTF-16 units, split at U+0001; NUL ends nothing but is dropped.
  std::vector<std::u16string> parts(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 1 && parts.size() < 5) parts.emplace_back();
    else if (c != 0) parts.back() += c;
  }
  parts.resize(5);
  const std::u16string& name = parts[0];

  const int rect[4] = {125, 171, 322, 282};
  XmlNode* thumb = GalleryItem_thumbnail(u"t01", rect, name.c_str());
  Check(std::u16string(XmlNode_name(thumb)) == u"image" && XmlNode_attrCount(thumb) == 6);
  Check(Is(thumb, u"xlink:href", u"/data/picture/event/thumbnl/" + name + u".png"));
  Check(Is(thumb, u"id", u"t01") && Is(thumb, u"x", u"125") && Is(thumb, u"height", u"111"));
  XmlNode_delete(thumb);

  XmlNode* signs = GalleryItem_signs(u"d01", 125, 282, name.c_str());
  Check(std::u16string(XmlNode_name(signs)) == u"text" && XmlNode_attrIndex(signs, u"font-family") >= 0);
  Check(name.empty() ? XmlNode_childCount(signs) == 0
                     : XmlNode_childCount(signs) == 1 && Is(XmlNode_child(signs, 0), u"", name));
  XmlNode_delete(signs);

  XmlNode* close = XmlNode_create(u"image", nullptr);
  const char16_t* names[] = {u"width", u"height", u"xlink:href", u"m:srcrect"};
  int given = 0;
  for (int k = 0; k < 4; ++k)
    if (!parts[size_t(k) + 1].empty()) {
      XmlNode_setAttr(close, names[k], parts[size_t(k) + 1].c_str());
      ++given;
    }
  XmlNode* closed = GalleryItem_closed(u"c01", 125, 171, close);
  Check(std::u16string(XmlNode_name(closed)) == u"image" && XmlNode_attrCount(closed) == 3 + given);
  for (int k = 0; k < 4; ++k)
    if (!parts[size_t(k) + 1].empty()) Check(Is(closed, names[k], parts[size_t(k) + 1]));
  Check(Is(closed, u"id", u"c01") && Is(closed, u"x", u"125") && Is(closed, u"y", u"171"));
  XmlNode_delete(closed);
  XmlNode_delete(close);

  Check(Gallery_cutName(name.c_str()) == name.substr(0, name.find(u'?')));
  return 0;
}
