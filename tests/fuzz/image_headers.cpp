// Fuzzes the size checks of the PNG and WebP decoders: the input chooses a header (a PNG IHDR of
// any colour type and depth, a WebP lossless header, or a WebP extended header naming its
// canvas) with a declared size, and the rest of the input becomes the image data (for PNG,
// deflated into one IDAT, or taken raw). Sizes are either small or over the pixel bound, so
// decoding stays cheap: a size over the bound must give no image, and an image must have the
// size its header declared.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "resource/image_file.h"

namespace {

void putBig32(std::string* s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s->push_back(char(v >> shift));
}
void putLittle(std::string* s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) s->push_back(char(v >> (8 * i)));
}

std::string pngChunk(const char* type, const std::string& data) {
  std::string s;
  putBig32(&s, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  s += body;
  putBig32(&s, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return s;
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
  std::string rest() const { return at < size ? std::string(reinterpret_cast<const char*>(data + at), size - at) : ""; }
};

// A side: small (1..256) when the bit is clear, else large enough that the two sides together
// pass the pixel bound whatever the other side is (the other side is then made large too).
void sides(Reader& r, uint32_t largest, uint32_t* width, uint32_t* height) {
  uint32_t kind = r.take(1), w = r.take(2), h = r.take(2);
  if (kind & 1) {
    uint32_t least = 8193;  // 8193 x 8193 is past 2^26
    *width = least + w % (largest - least + 1);
    *height = least + h % (largest - least + 1);
  } else {
    *width = 1 + w % 256;
    *height = 1 + h % 256;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  if (size < 8 || size > (1u << 16)) return 0;
  Reader r{data, size};
  uint32_t form = r.take(1) % 3;
  uint32_t width = 0, height = 0;
  std::string file;
  int kind = IMAGE_KIND_PNG;
  if (form == 0) {
    sides(r, 1000000, &width, &height);  // libpng refuses sides above a million itself
    static const int types[] = {0, 2, 3, 4, 6};
    static const int depths[] = {1, 2, 4, 8, 16};
    uint32_t pick = r.take(1), packing = r.take(1);
    std::string ihdr;
    putBig32(&ihdr, width);
    putBig32(&ihdr, height);
    ihdr += {char(depths[(pick >> 3) % 5]), char(types[pick % 5]), 0, 0, char((pick >> 6) & 1)};
    std::string pixels = r.rest(), idat;
    if (packing & 1) {
      idat = pixels;  // raw: whatever zlib makes of it
    } else {
      uLongf packed = compressBound(uLong(pixels.size()));
      idat.resize(packed);
      compress(reinterpret_cast<Bytef*>(idat.data()), &packed, reinterpret_cast<const Bytef*>(pixels.data()),
               uLong(pixels.size()));
      idat.resize(packed);
    }
    file = "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr) + pngChunk("PLTE", std::string(48, '\x40')) +
           pngChunk("IDAT", idat) + pngChunk("IEND", "");
  } else {
    kind = IMAGE_KIND_WEBP;
    sides(r, form == 1 ? 16384 : 1u << 24, &width, &height);
    std::string lossless = {'\x2f'};
    putLittle(&lossless, ((width - 1) & 0x3FFF) | ((height - 1) & 0x3FFF) << 14 | (r.take(1) & 1) << 28, 4);
    lossless += r.rest();
    std::string chunks;
    if (form == 2) {  // an extended header names the canvas; the lossless data follows
      std::string vp8x = {'\x10', 0, 0, 0};
      putLittle(&vp8x, width - 1, 3);
      putLittle(&vp8x, height - 1, 3);
      chunks = "VP8X";
      putLittle(&chunks, uint32_t(vp8x.size()), 4);
      chunks += vp8x;
    }
    chunks += "VP8L";
    putLittle(&chunks, uint32_t(lossless.size()), 4);
    chunks += lossless;
    if (lossless.size() % 2) chunks.push_back('\0');
    file = "RIFF";
    putLittle(&file, uint32_t(4 + chunks.size()), 4);
    file += "WEBP" + chunks;
  }
  DibImage* image = ImageFile_decodeMemory(kind, file.data(), int(file.size()), 0);
  bool over = uint64_t(width) * height > uint64_t(kDibMaxPixels);
  if (image && over) __builtin_trap();  // a size over the bound was decoded
  if (image && (uint32_t(image->header.biWidth) != width || uint32_t(image->header.biHeight) != height))
    __builtin_trap();  // for an extended WebP, the canvas and the lossless size must agree to decode
  DibImage_free(image);
  return 0;
}
