#include "svg/gdip.h"

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "platform/vector/vector.h"
#include "svg/svg_gdip.h"

void Gdip_startup() { SVGGdip_initMapping(); }

void Gdip_shutdown() {}

DibImage* GdipImage_toDib(const Metafile* metafile, const float* matrix) {
  int width = 0, height = 0;
  if (!Metafile_renderSize(metafile, matrix, &width, &height)) {
    DebugLog(u"! GdipImage_toDib: the picture has no size that can be drawn\n");
    return nullptr;
  }
  DibImage* image = DibImage_create(32, width, height);  // zero-filled: drawn over
  if (!image) return nullptr;
  // The stored rows are bottom-up, as the bitmap keeps them.
  if (!Metafile_renderInto(metafile, matrix, DibImage_pixels(image), int(DibImage_stride(image)), true)) {
    DibImage_free(image);
    return nullptr;
  }
  DibImage_fillTransparent(image);
  return image;
}
