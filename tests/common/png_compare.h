// Reading PNG files that tools wrote, and comparing them with committed golden images.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct PngPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> bgra;  // rows top-down, 0xAARRGGBB
  uint32_t at(uint32_t x, uint32_t y) const { return bgra[size_t(y) * width + x]; }
};

inline bool Png_read(const std::string& path, PngPixels* out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  out->width = image.width;
  out->height = image.height;
  out->bgra.resize(size_t(image.width) * image.height);
  return png_image_finish_read(&image, nullptr, out->bgra.data(), 0, nullptr) != 0;
}

// The picture at actualPath against the golden one: the same size, and at most maxOff pixels
// with a colour channel more than channelTolerance away.
inline testing::AssertionResult Png_matchesGolden(const std::string& actualPath, const std::string& goldenPath,
                                                  int channelTolerance, size_t maxOff) {
  PngPixels shot, golden;
  if (!Png_read(actualPath, &shot)) return testing::AssertionFailure() << "cannot read " << actualPath;
  if (!Png_read(goldenPath, &golden)) return testing::AssertionFailure() << "cannot read " << goldenPath;
  if (shot.width != golden.width || shot.height != golden.height)
    return testing::AssertionFailure() << "size " << shot.width << "x" << shot.height << ", golden " << golden.width
                                       << "x" << golden.height;
  size_t off = 0;
  for (size_t i = 0; i < shot.bgra.size(); i++)
    for (int sh = 0; sh < 24; sh += 8)
      if (std::abs(int((shot.bgra[i] >> sh) & 255) - int((golden.bgra[i] >> sh) & 255)) > channelTolerance) {
        off++;
        break;
      }
  if (off > maxOff) return testing::AssertionFailure() << off << " pixels differ (at most " << maxOff << " may)";
  return testing::AssertionSuccess();
}
