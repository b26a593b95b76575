/*
 * Finds a picture or its size by taking the name apart as text. Both lookups cut the filter
 * options off at the '@'. Loading then tries each known extension against the file system and puts
 * the options back before the name goes to ImageRes_load, while the size lookup drops them and
 * asks one header reader after another. The last function puts the size lookup, the filters and
 * the tag functions into the resource hooks, so those slots work only after it has run.
 */
#include "svg/image_name.h"

#include <cmath>
#include <string>

#include "base/hooks.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "resource/deep_zoom.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "stream/stream_forms.h"
#include "svg/dib_filter.h"
#include "svg/image_tag.h"
#include "svg/stretched_frame.h"

namespace {

// The order is the priority: the first extension whose file exists wins.
constexpr const char16_t* kExtensions[] = {u"dzi", u"webm", u"emf", u"webp", u"png", u"svg"};

// The name split into the picture (before the first '@' of its file part) and the options
// (from that '@', empty without one).
void splitOptions(const char16_t* name, std::u16string* picture, std::u16string* options) {
  std::u16string text = name;
  // The search for '@' starts after the last separator, so an '@' in a folder name is kept:
  // "pics@2\a.png@inv 50" splits into "pics@2\a.png" and "@inv 50".
  size_t file = text.find_last_of(u"\\/|");
  size_t at = text.find(u'@', file == std::u16string::npos ? 0 : file + 1);
  *picture = text.substr(0, at);
  *options = at == std::u16string::npos ? std::u16string() : text.substr(at);
}

// The picture without its extension ("a\b.png" gives "a\b").
std::u16string stem(const std::u16string& picture) {
  size_t file = picture.find_last_of(u"\\/|");
  size_t dot = picture.rfind(u'.');
  // A dot before the last separator belongs to a folder: "v1.2\logo" has no extension and comes
  // back whole.
  if (dot == std::u16string::npos || (file != std::u16string::npos && dot < file)) return picture;
  return picture.substr(0, dot);
}

// The size stored in a save file's thumbnail (the save files answer through the resource hooks).
bool saveThumbnailSize(const char16_t* path, int* width, int* height) {
  return Hook_call(Resource_getHooks(), &ResourceHooks::thumbnailSize, path, width, height);
}

bool svgDocumentSize(const char16_t* path, int* width, int* height) {
  XmlDocument* document = StretchedFrame_openDocument(path);
  float w = 0, h = 0;
  bool found = StretchedFrame_documentSize(document, &w, &h);
  XmlDocument_free(document);
  w = std::trunc(w), h = std::trunc(h);
  // The negated comparison refuses NaN too. Converting NaN or a value outside the int range to int
  // would be undefined.
  if (!found || !(std::fabs(w) < 2147483648.0f && std::fabs(h) < 2147483648.0f)) return false;
  *width = int(w), *height = int(h);
  return true;
}

}  // namespace

Resource* Image_loadByName(const char16_t* name) {
  if (!name || !*name) return nullptr;
  if (name[0] == u'<') return ImageRes_load(name);
  std::u16string picture, options;
  splitOptions(name, &picture, &options);
  std::u16string base = stem(picture) + u".";
  for (const char16_t* ext : kExtensions) {
    std::u16string candidate = base + ext;
    if (File_Exists(candidate.c_str())) return ImageRes_load((candidate + options).c_str());
  }
  DebugLog(u"! Image_loadByName : no picture of %s\n", name);
  return ImageRes_load((base + u"svg").c_str());
}

bool Image_getSizeByName(const char16_t* name, int* width, int* height) {
  if (!name) return false;
  std::u16string picture, options;
  splitOptions(name, &picture, &options);
  size_t dollar = picture.find(u'$');
  int w = 0, h = 0;
  if (dollar != std::u16string::npos) {
    int bits = 0;
    // All three numbers must be read: "$32,640,480" gives 640 x 480, "$32,640" fails. The bit
    // depth is read just to step over it.
    if (Fmt_ScanS(picture.c_str() + dollar + 1, u"%d,%d,%d", &bits, &w, &h) != 3) return false;
  } else if (!saveThumbnailSize(picture.c_str(), &w, &h) && !DZI_getFileSize(picture.c_str(), &w, &h) &&
             !DiffImage_size(picture.c_str(), &w, &h) && !svgDocumentSize(picture.c_str(), &w, &h)) {
    return false;
  }
  *width = w, *height = h;
  return true;
}

void Picture_fillResourceHooks(ResourceHooks* hooks) {
  // The lambdas capture nothing, so they convert to plain function pointers; the hook's context
  // argument is ignored.
  hooks->applyFilter = [](void*, const DibImage* image, const char16_t* filter) { return DibFilter_apply(image, filter); };
  hooks->markupLoad = [](void*, const char16_t* name) { return ImageTag_load(name); };
  hooks->markupGetSize = [](void*, const char16_t* name, int* width, int* height) {
    return ImageTag_getSize(name, width, height);
  };
  hooks->imageSizeByName = [](void*, const char16_t* name, int* width, int* height) {
    return Image_getSizeByName(name, width, height);
  };
}
