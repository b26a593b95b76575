#include "svg/gdip.h"

#include <cstring>
#include <vector>

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "platform/vector/vector.h"
#include "svg/svg_gdip.h"

void Gdip_startup() { SVGGdip_initMapping(); }

void Gdip_shutdown() {}

DibImage* GdipImage_toDib(const Metafile* metafile, const float* matrix) {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!Metafile_render(metafile, matrix, &width, &height, &pixels)) {
    DebugLog(u"! GdipImage_toDib: the picture has no size that can be drawn\n");
    return nullptr;
  }
  DibImage* image = DibImage_create(32, width, height);
  if (!image) return nullptr;
  for (int y = 0; y < height; ++y)
    std::memcpy(DibImage_rowFromTop(image, y), pixels.data() + size_t(y) * size_t(width), size_t(width) * 4);
  DibImage_fillTransparent(image);
  return image;
}
