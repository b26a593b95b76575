// The document opener.
#include "svg/svg_opener.h"

#include <cstdint>
#include <string_view>

#include "base/path.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/svg_gen.h"
#include "svg/svg_records.h"

namespace {

// Extensions of 16 characters or more name no kind.
constexpr size_t kExtensionMax = 15;

// One row of the extension table. The text is lower case without the dot, and U16_IEquals lets
// "PNG" match "png".
struct ExtensionKind {
  const char16_t* extension;
  SVGOpenKind kind;
};

// An extension missing here is no error: it falls through to SVG_OPEN_SVG. A new row must fit
// within kExtensionMax characters, since longer extensions are refused before the table is
// searched.
constexpr ExtensionKind kKinds[] = {
    {u"mgf", SVG_OPEN_IMAGE},  {u"csv", SVG_OPEN_IMAGE},  {u"png", SVG_OPEN_IMAGE}, {u"j2k", SVG_OPEN_IMAGE},
    {u"jpeg", SVG_OPEN_IMAGE}, {u"bmp", SVG_OPEN_IMAGE},  {u"jpg", SVG_OPEN_IMAGE}, {u"cur", SVG_OPEN_CURSOR},
    {u"ani", SVG_OPEN_ANI},    {u"webm", SVG_OPEN_MOVIE}, {u"mpg", SVG_OPEN_MOVIE}, {u"wmv", SVG_OPEN_MOVIE},
};

// A length truncated toward zero, held inside the 32-bit range (NaN gives 0).
int32_t truncated(float value) {
  // Only NaN differs from itself; converting it to an integer would be undefined.
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2^31, as INT32_MAX has no exact float. From there up the
  // answer is INT32_MAX, which keeps the cast below in range.
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

SVGOpenKind SVGDocument_classify(const char16_t* name, std::u16string* argument) {
  // Cleared before name is read, so name must not point into *argument.
  argument->clear();
  if (!name || !*name) return SVG_OPEN_NONE;
  std::u16string_view text(name);
  if (text[0] == u'?') {
    argument->assign(text.substr(1));
    return SVG_OPEN_DUMMY_CG;
  }
  argument->assign(text);
  // Tested before the extension, because a query may end like a picture: "page?pic=a.png" is a
  // document, not a png.
  if (text.find(u'?') != std::u16string_view::npos) return SVG_OPEN_SVG;
  // Only the file part is searched, so the dot in "v1.2/title" starts no extension.
  std::u16string_view file(Path_GetFileName(name));
  size_t dot = file.rfind(u'.');
  if (dot == std::u16string_view::npos) return SVG_OPEN_SVG;
  std::u16string_view extension = file.substr(dot + 1);
  size_t at = extension.find(u'@');
  if (at != std::u16string_view::npos) extension = extension.substr(0, at);
  // Measured after the '@' cut, so long options do not count. The refused name still stands in
  // argument.
  if (extension.size() > kExtensionMax) {
    DebugLog(u"! SVGDocument_open : extension too long : %s\n", name);
    return SVG_OPEN_NONE;
  }
  for (const ExtensionKind& k : kKinds)
    if (U16_IEquals(extension, k.extension)) return k.kind;
  return SVG_OPEN_SVG;
}

XmlDocument* SVGDocument_open(const char16_t* name) {
  std::u16string argument;
  // The openers get argument, not name: "?a.png" reaches the dummy page as "a.png". The caller
  // frees the document.
  switch (SVGDocument_classify(name, &argument)) {
    case SVG_OPEN_DUMMY_CG: return SVGGen_openDummyCgPage(argument.c_str());
    case SVG_OPEN_SVG: return SVGDocument_openSvg(argument.c_str());
    case SVG_OPEN_IMAGE: return SVGGen_openImagePage(argument.c_str());
    case SVG_OPEN_CURSOR: return SVGGen_openCursorPage(argument.c_str());
    case SVG_OPEN_ANI: return SVGGen_openAniPage(argument.c_str());
    case SVG_OPEN_MOVIE: return SVGGen_openMoviePage(argument.c_str(), nullptr, 1);
    default: return nullptr;
  }
}

XmlDocument* SVGDocument_openSvg(const char16_t* path) {
  if (!path || !*path) return nullptr;
  std::u16string name(path);
  // "title" becomes "title.svg" and "title.svg" stays. "notes.txt" is classified as SVG but ends
  // here with null.
  if (name.find(u'?') == std::u16string::npos) {
    const char16_t* extension = Path_GetExtension(name.c_str());
    if (!extension) name += u".svg";
    else if (!U16_IEquals(extension, u"svg")) return nullptr;
  }
  return XmlDocument_open(name.c_str());
}

XmlNode* SVGDocument_rootElement(XmlDocument* document) {
  if (!document || !document->root) return nullptr;
  for (XmlNode* child : document->root->children)
    if (U16_ICmp(XmlNode_name(child), u"svg") == 0) return child;
  return nullptr;
}

// Either output may be null. On false both are left untouched; a missing or unreadable length
// gives 0 and still counts as found.
bool SVGDocument_getSize(XmlDocument* document, float* width, float* height) {
  XmlNode* svg = SVGDocument_rootElement(document);
  if (!svg) return false;
  if (width) *width = SVG_parseLength(XmlNode_getAttr(svg, u"width"));
  if (height) *height = SVG_parseLength(XmlNode_getAttr(svg, u"height"));
  return true;
}

bool SVGDocument_getSizeByPath(const char16_t* path, int32_t* width, int32_t* height) {
  XmlDocument* document = SVGDocument_openSvg(path);
  float w = 0, h = 0;
  bool found = SVGDocument_getSize(document, &w, &h);
  // The sizes are already plain floats in w and h, so the document can go before they are used.
  XmlDocument_free(document);
  if (!found) return false;
  if (width) *width = truncated(w);
  if (height) *height = truncated(h);
  return true;
}
