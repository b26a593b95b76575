// Fuzz target: any text as a frame document, stretched to 64 x 64 by the rasteriser (pictures it
// names are looked up in an empty game folder). The result is null or a 64 x 64 32-bit
// bitmap, and no rendering stays open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/dib_image.h"
#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "resource/res_man.h"
#include "svg/image_name.h"
#include "svg/stretched_frame.h"
#include "svg/svg_gdip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_frame");
  ResourceTypes_setup();
  ResourceHooks hooks = Resource_getHooks();
  Picture_fillResourceHooks(&hooks);
  Resource_setHooks(&hooks);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFolder_put("frame.svg", std::string(reinterpret_cast<const char*>(data), size));
  DibImage* image = SVGDocument_renderStretched(u"frame.svg", 64, 64, nullptr);
  if (image && (image->header.biWidth != 64 || image->header.biHeight != 64 || image->header.biBitCount != 32)) abort();
  if (SVGGdip_renderingHere()) abort();
  DibImage_free(image);
  return 0;
}
