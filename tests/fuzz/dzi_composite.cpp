// Fuzzes the tables behind pictures: deep-zoom descriptors pasting their tiles, "diff.csv"
// composites and tables named directly. The first byte picks which; the rest is the table's
// text (CP932 on disk), written into a game folder that holds a few small tiles and parts, one
// larger than a tile, so pastes clip on both sides. Loads go through the DIB type, whose
// cache is emptied after each input.
#include <png.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "resource/dib_res.h"
#include "resource/image_file.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "stream/stream_io.h"

namespace {

std::filesystem::path& folder() {
  static std::filesystem::path dir;
  return dir;
}

void put(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = folder() / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A flat RGBA PNG.
std::string png(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0x7F);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  png_image_write_to_memory(&image, nullptr, &bytes, 0, px.data(), 0, nullptr);
  std::string out(bytes, '\0');
  png_image_write_to_memory(&image, out.data(), &bytes, 0, px.data(), 0, nullptr);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  char pattern[] = "/tmp/varne_fuzz_dzi_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
  });
  PathResolver_SetBase(folder());
  StreamIOMan_Setup();
  ResourceTypes_setup();
  ResourceCache_shutdown();  // every load here runs on the fuzzing thread
  // Tiles (one larger than a tile, one a ".webp" that does not decode) and composite parts.
  put("z/tex/t0.png", png(256, 256));
  put("z/tex/t1.png", png(300, 300));
  put("z/tex/t2.webp", "RIFF");
  put("z/base.png", png(300, 200));
  put("z/a.png", png(20, 20));
  put("z/big.png", png(600, 10));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  DibImage* image = nullptr;
  switch (data[0] % 3) {
    case 0:
      put("z/d.dzi", text);
      image = DibImage_load(u"z/d.dzi");
      break;
    case 1:
      put("z/diff.csv", text);
      image = DiffImage_load(u"z/a.bmp");
      std::filesystem::remove(folder() / "z/diff.csv");
      break;
    default:
      put("z/t.csv", text);
      image = DiffImage_load(u"z/t.csv");
      break;
  }
  if (image && image->header.biBitCount != 32) __builtin_trap();
  DibImage_free(image);
  ResMan_purgeType(u"DIB");
  return 0;
}
