// Fuzzes the tables behind pictures: deep-zoom descriptors pasting their tiles, "diff.csv"
// composites and tables named directly. The first byte picks which; the rest is the table's
// text (CP932 on disk), written into a game folder that holds a few small tiles and parts, one
// larger than a tile, so pastes clip on both sides. Loads go through the DIB type, whose
// cache is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../resource/image_fixtures.h"
#include "base/dib_image.h"
#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "resource/dib_res.h"
#include "resource/image_file.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "stream/stream_io.h"

namespace {

// A flat grey PNG.
std::string png(int w, int h) { return imgtest::PngBgra(w, h, std::vector<uint32_t>(size_t(w) * h, 0x7F7F7F7F)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_dzi");
  ResourceTypes_setup();
  ResourceCache_shutdown();  // every load here runs on the fuzzing thread
  // Tiles (one larger than a tile, one a ".webp" that does not decode) and composite parts.
  FuzzFolder_put("z/tex/t0.png", png(256, 256));
  FuzzFolder_put("z/tex/t1.png", png(300, 300));
  FuzzFolder_put("z/tex/t2.webp", "RIFF");
  FuzzFolder_put("z/base.png", png(300, 200));
  FuzzFolder_put("z/a.png", png(20, 20));
  FuzzFolder_put("z/big.png", png(600, 10));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  DibImage* image = nullptr;
  switch (data[0] % 3) {
    case 0:
      FuzzFolder_put("z/d.dzi", text);
      image = DibImage_load(u"z/d.dzi");
      break;
    case 1:
      FuzzFolder_put("z/diff.csv", text);
      image = DiffImage_load(u"z/a.bmp");
      std::filesystem::remove(FuzzFolder() / "z/diff.csv");
      break;
    default:
      FuzzFolder_put("z/t.csv", text);
      image = DiffImage_load(u"z/t.csv");
      break;
  }
  if (image && image->header.biBitCount != 32) __builtin_trap();
  DibImage_free(image);
  ResMan_purgeType(u"DIB");
  return 0;
}
