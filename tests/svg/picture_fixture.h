// Pictures of frame documents: a temporary game folder with the resource types and the picture
// wiring of the resource group, frame documents written into it and rendered, the pixels of
// the bitmaps, and golden comparisons (VARNE_UPDATE_GOLDEN=1 rewrites the golden files).
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dib_image.h"
#include "common/game_folder.h"
#include "common/png_compare.h"
#include "platform/text.h"
#include "resource/image_fixtures.h"
#include "resource/res_man.h"
#include "svg/image_name.h"
#include "svg/stretched_frame.h"
#include "svg/svg_records.h"

namespace pictest {

struct Free {
  void operator()(DibImage* d) const { DibImage_free(d); }
};
using Dib = std::unique_ptr<DibImage, Free>;

// Pixel (x, y) from the top of a 32-bit bitmap as 0xAARRGGBB.
inline uint32_t At(const DibImage* d, int x, int y) {
  uint32_t v;
  std::memcpy(&v, DibImage_rowFromTop(d, y) + 4 * x, 4);
  return v;
}

// A 32-bit bitmap as an RGBA PNG.
inline bool WriteDibPng(const std::string& path, const DibImage* d) {
  int w = d->header.biWidth, h = d->header.biHeight;
  std::vector<uint32_t> top(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(&top[size_t(y) * size_t(w)], DibImage_rowFromTop(d, y), size_t(w) * 4);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, top.data(), 0, nullptr) != 0;
}

// The PNG at actual against tests/data/svg/<golden>; VARNE_UPDATE_GOLDEN=1 copies it there.
inline testing::AssertionResult MatchesGolden(const std::string& actual, const std::string& golden, int tolerance,
                                              size_t maxOff) {
  std::string path = std::string(VARNE_TEST_DATA) + "/svg/" + golden;
  if (std::getenv("VARNE_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(actual, path, std::filesystem::copy_options::overwrite_existing);
  }
  return Png_matchesGolden(actual, path, tolerance, maxOff) << " (VARNE_UPDATE_GOLDEN=1 rewrites " << path << ")";
}

class PictureTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    ResourceTypes_setup();
    ResourceHooks hooks = Resource_getHooks();
    Picture_fillResourceHooks(&hooks);
    Resource_setHooks(&hooks);
  }
  void TearDown() override {
    ResMan_resetForTests();
    GameFolderTest::TearDown();
  }

  // Writes the document text as name (UTF-8) and renders it at width x height, scaled by
  // scale when it is not 1.
  Dib Render(const std::string& name, const std::u16string& text, float width, float height, float scale = 1) {
    writeFile(name, Text_ToUtf8(text));
    SVGTransformRecord transform;
    Affine_scale(&transform.base, scale, scale);
    Affine_identity(&transform.anim);
    return Dib(SVGDocument_renderStretched(Text_FromUtf8(name).c_str(), width, height, &transform));
  }

  // The bitmap as a PNG in the game folder, compared with the golden.
  testing::AssertionResult Golden(const DibImage* d, const std::string& golden, int tolerance = 8, size_t maxOff = 2) {
    std::string actual = (dir_ / std::filesystem::path(golden).filename()).string();
    if (!d || !WriteDibPng(actual, d)) return testing::AssertionFailure() << "no picture for " << golden;
    return MatchesGolden(actual, golden, tolerance, maxOff);
  }
};

}  // namespace pictest
