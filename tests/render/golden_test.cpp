// The test scene of varnetool gfx-demo against its committed golden image.
// Tolerance: a channel may differ by 2; at most 0.5% of the pixels (edge pixels whose coverage
// can flip with floating-point contraction between compilers) may differ by more.
#include <png.h>

#include <cstdlib>
#include <vector>

#include "render/gfx_demo.h"
#include "render_fixture.h"

namespace {

TEST(GfxDemo, MatchesGolden) {
  Direct3DSettings s;
  s.backBufferWidth = 320;
  s.backBufferHeight = 180;
  Direct3D_setSettings(s);
  ASSERT_TRUE(Direct3D_init(nullptr));
  ASSERT_TRUE(GfxDemo_draw());
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(Direct3D_device()->GetLastPresentedFrame(&px, &w, &h));
  Direct3D_release();

  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, VARNE_TEST_DATA "/render/gfx_demo.png"));
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> golden(static_cast<size_t>(image.width) * image.height);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, golden.data(), 0, nullptr));
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  size_t off = 0;
  for (size_t i = 0; i < px.size(); i++)
    for (int sh = 0; sh < 24; sh += 8)
      if (std::abs(static_cast<int>((px[i] >> sh) & 255) - static_cast<int>((golden[i] >> sh) & 255)) > 2) {
        off++;
        break;
      }
  EXPECT_LE(off, px.size() / 200) << off << " pixels differ";
}

}  // namespace
