// Image fixtures made by the libraries themselves: PNGs of any colour type, depth and interlace
// through libpng's writer, lossless WebPs through libwebp's encoder, and cursor and animated
// cursor files built byte by byte.
#pragma once
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/dib_image.h"

namespace imgtest {

struct PngSpec {
  int width = 4, height = 3;
  int depth = 8;
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> alpha;  // tRNS of a palette image
  // Sample s (0-based) of pixel (x, y): the value written (16-bit samples use it whole).
  std::function<int(int x, int y, int s)> sample = [](int x, int y, int s) { return (x * 40 + y * 10 + s * 3) & 255; };
};

inline int SamplesPer(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    default: return 4;
  }
}

inline std::string Png(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) { static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n); },
      [](png_structp) {});
  png_set_IHDR(png, info, uint32_t(spec.width), uint32_t(spec.height), spec.depth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  if (!spec.alpha.empty()) png_set_tRNS(png, info, spec.alpha.data(), int(spec.alpha.size()), nullptr);
  png_write_info(png, info);
  int samples = SamplesPer(spec.colourType);
  size_t rowBytes = (size_t(spec.width) * samples * spec.depth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(size_t(spec.height), std::vector<uint8_t>(rowBytes));
  for (int y = 0; y < spec.height; y++)
    for (int x = 0; x < spec.width; x++)
      for (int s = 0; s < samples; s++) {
        int v = spec.sample(x, y, s);
        size_t bit = (size_t(x) * samples + s) * spec.depth;
        uint8_t* p = &rows[size_t(y)][bit / 8];
        if (spec.depth == 16) {
          p[0] = uint8_t(v >> 8);
          p[1] = uint8_t(v);
        } else if (spec.depth == 8) {
          p[0] = uint8_t(v);
        } else {
          p[0] |= uint8_t((v & ((1 << spec.depth) - 1)) << (8 - spec.depth - bit % 8));
        }
      }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A PNG of BGRA pixels (rows top first), through libpng's simplified writer.
inline std::string PngBgra(int w, int h, const std::vector<uint32_t>& bgra) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, bgra.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, bgra.data(), 0, nullptr);
  return out;
}

// A lossless WebP of BGRA pixels (rows top first).
inline std::string Webp(int w, int h, const std::vector<uint32_t>& bgra) {
  uint8_t* out = nullptr;
  size_t n = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(bgra.data()), w, h, w * 4, &out);
  std::string bytes(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return bytes;
}

// A zlib stream of `count` zero bytes that costs about 13 bits per 258 of them: one literal 0,
// then copies of 258 bytes at distance 1, in one block of the fixed codes. Built directly, since
// compressing gigabytes of zeros through zlib would take seconds.
inline std::string ZlibZeros(uint64_t count) {
  std::string out = "\x78\x01";
  uint32_t bits = 0;
  int held = 0;
  auto put = [&](uint32_t value, int n) {  // least significant bit first
    bits |= value << held;
    for (held += n; held >= 8; held -= 8, bits >>= 8) out.push_back(char(bits & 255));
  };
  auto code = [&](uint32_t value, int n) {  // a code is sent most significant bit first
    uint32_t reversed = 0;
    for (int i = 0; i < n; i++) reversed |= ((value >> i) & 1) << (n - 1 - i);
    put(reversed, n);
  };
  auto copy = [&] {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  };
  put(1, 1);  // the last block
  put(1, 2);  // fixed codes
  uint64_t left = count;
  if (left) code(0x30, 8), left--;  // literal 0
  for (; left >= 258 && held; left -= 258) copy();
  // Byte-aligned now: eight copies make 13 whole bytes, repeated as they are.
  size_t before = out.size();
  for (int i = 0; i < 8 && left >= 258; i++, left -= 258) copy();
  if (out.size() - before == 13 && left >= 8 * 258) {
    uint64_t blocks = left / (8 * 258);
    left -= blocks * 8 * 258;
    size_t filled = out.size() - before, total = size_t(blocks + 1) * 13;
    out.resize(before + total);
    for (; filled < total; filled *= 2)  // doubling copies of the pattern
      std::memcpy(&out[before + filled], &out[before], std::min(filled, total - filled));
  }
  for (; left >= 258; left -= 258) copy();
  for (; left; left--) code(0x30, 8);
  code(0, 7);  // end of block
  if (held) out.push_back(char(bits & 255));
  uint32_t adler = uint32_t(count % 65521) << 16 | 1;  // zeros: the first sum stays 1
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(adler >> shift));
  return out;
}

inline std::string PngChunk(const char* type, const std::string& data) {
  std::string s;
  s.reserve(data.size() + 12);
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(data.size() >> shift));
  s.append(type, 4);
  s += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(uint32_t(crc) >> shift));
  return s;
}

// A PNG whose every row is zero (filter 0, pixels 0) however large it declares itself: a small
// file that inflates to height x (1 + row bytes). A palette image gets one black entry.
inline std::string PngBomb(uint32_t width, uint32_t height, int colourType, int depth) {
  std::string ihdr;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(char(v >> shift));
  ihdr += {char(depth), char(colourType), 0, 0, 0};
  uint64_t rowBytes = (uint64_t(width) * uint64_t(SamplesPer(colourType)) * uint64_t(depth) + 7) / 8;
  std::string png = "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", ihdr);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png += PngChunk("PLTE", std::string(3, '\0'));
  return png + PngChunk("IDAT", ZlibZeros(uint64_t(height) * (1 + rowBytes))) + PngChunk("IEND", "");
}

inline void PutU16(std::string* s, uint32_t v) {
  s->push_back(char(v));
  s->push_back(char(v >> 8));
}
inline void PutU32(std::string* s, uint32_t v) {
  PutU16(s, v);
  PutU16(s, v >> 16);
}

// One cursor image: info header (height doubled), palette, colour rows, mask rows (bottom-up).
struct CursorImage {
  int width = 2, height = 2, bpp = 32;
  std::vector<uint32_t> palette;               // entries 0x00RRGGBB
  std::function<uint32_t(int x, int y)> pixel;  // index or 0xAARRGGBB, y from the top
  std::function<bool(int x, int y)> masked = [](int, int) { return false; };
  int headerWidth = 0;  // 0: the width

  std::string bytes() const {
    int hw = headerWidth ? headerWidth : width;
    std::string s;
    PutU32(&s, 40);
    PutU32(&s, uint32_t(hw));
    PutU32(&s, uint32_t(height * 2));
    PutU16(&s, 1);
    PutU16(&s, uint32_t(bpp));
    for (int i = 0; i < 4; i++) PutU32(&s, 0);
    PutU32(&s, uint32_t(palette.size()));
    PutU32(&s, 0);
    for (uint32_t e : palette) PutU32(&s, e);
    size_t stride = DibImage_strideFor(bpp, hw), maskStride = DibImage_strideFor(1, hw);
    for (int y = height - 1; y >= 0; y--) {
      std::string row(stride, '\0');
      for (int x = 0; x < width; x++) {
        uint32_t v = pixel(x, y);
        if (bpp == 32) std::memcpy(&row[size_t(x) * 4], &v, 4);
        if (bpp == 8) row[size_t(x)] = char(v);
        if (bpp == 4) row[size_t(x / 2)] = char(uint8_t(row[size_t(x / 2)]) | (v & 15) << ((x & 1) ? 0 : 4));
      }
      s += row;
    }
    for (int y = height - 1; y >= 0; y--) {
      std::string row(maskStride, '\0');
      for (int x = 0; x < width; x++)
        if (masked(x, y)) row[size_t(x / 8)] = char(uint8_t(row[size_t(x / 8)]) | (0x80 >> (x % 8)));
      s += row;
    }
    return s;
  }
};

// A cursor file; offsetFix lets a test damage an entry's offset.
inline std::string Cursor(const std::vector<CursorImage>& images, uint32_t badOffset = 0) {
  std::string s;
  PutU16(&s, 0);
  PutU16(&s, 2);
  PutU16(&s, uint32_t(images.size()));
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  std::string data;
  for (const CursorImage& i : images) {
    std::string b = i.bytes();
    s.push_back(char(i.width));
    s.push_back(char(i.height));
    s.push_back(0);
    s.push_back(0);
    PutU32(&s, 0);
    PutU32(&s, uint32_t(b.size()));
    PutU32(&s, badOffset ? badOffset : offset + uint32_t(data.size()));
    data += b;
  }
  return s + data;
}

inline std::string Chunk(const std::string& id, const std::string& data) {
  std::string s = id;
  PutU32(&s, uint32_t(data.size()));
  s += data;
  if (data.size() % 2) s.push_back('\0');
  return s;
}

inline std::string Ani(const std::vector<std::string>& cursors) {
  std::string frames = "fram";
  for (const std::string& c : cursors) frames += Chunk("icon", c);
  std::string anih(36, '\0');
  return Chunk("RIFF", "ACON" + Chunk("anih", anih) + Chunk("LIST", frames));
}

}  // namespace imgtest
