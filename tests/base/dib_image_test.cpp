// The DIB record: layout, blit clipping, rescale, depth conversion, the filters and their
// edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/dib_image.h"
#include "base/path.h"

namespace {

// Images are released through the library's own call, also when a failed ASSERT leaves a test
// early. The smart pointer skips the call for null.
struct DibDeleter {
  void operator()(DibImage* image) const { DibImage_free(image); }
};
using Dib = std::unique_ptr<DibImage, DibDeleter>;

// A 32-bit image whose pixel (x, y) is 0xAARRGGBB = f(x, y).
template <class F>
Dib Make32(int w, int h, F f) {
  // The result is not checked, so callers must pass a size that the create call accepts.
  Dib d(DibImage_create(32, w, h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v = f(x, y);
      // On a little-endian machine the value lands as blue, green, red, alpha. Copying bytes
      // avoids any alignment or aliasing rule for the row pointer.
      std::memcpy(DibImage_rowFromTop(d.get(), y) + 4 * x, &v, 4);
    }
  return d;
}

// Works for 32-bit images only, since it steps four bytes per pixel, and it does not check x.
uint32_t At(const DibImage* d, int x, int y) {
  uint32_t v;
  std::memcpy(&v, DibImage_rowFromTop(d, y) + 4 * x, 4);
  return v;
}

TEST(DibImage, CreateLayout) {
  struct Case {
    int bpp, w, h;
    uint32_t palette, stride, imageSize;
  } cases[] = {
      {8, 3, 2, 256, 4, 8}, {24, 3, 1, 0, 12, 12}, {2, 5, 1, 4, 4, 4},
      {1, 33, 2, 2, 8, 16}, {32, 2, 2, 0, 8, 16},  {16, 3, 1, 0, 8, 8},
  };
  for (const Case& c : cases) {
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and get 12, and
    // 33 pixels of 1 bit take 5 and get 8. The pixels follow a 40-byte header and 4 bytes per
    // palette entry, so the 8-bit case starts them at 40 + 1024 = 1064. Among the refused sizes
    // below, 65536 x 8193 at 32 bits needs 2147745792 bytes, just above 2^31.
    Dib d(DibImage_create(c.bpp, c.w, c.h));
    ASSERT_NE(d, nullptr) << c.bpp;
    EXPECT_EQ(d->header.biClrUsed, c.palette);
    EXPECT_EQ(DibImage_stride(d.get()), c.stride);
    EXPECT_EQ(d->header.biSizeImage, c.imageSize);
    EXPECT_EQ(DibImage_pixels(d.get()) - reinterpret_cast<uint8_t*>(d.get()), 40 + 4 * long(c.palette));
    EXPECT_EQ(DibImage_blockSize(d.get()), 40 + 4 * size_t(c.palette) + c.imageSize);
  }
  // Refused: bad depths, empty or oversized sides, blocks over 2^31.
  for (auto [bpp, w, h] : {std::tuple{3, 4, 4}, {32, 0, 4}, {32, 4, -1}, {8, 65537, 1}, {32, 65536, 8193}})
    EXPECT_EQ(DibImage_create(bpp, w, h), nullptr) << bpp << " " << w << "x" << h;
}

TEST(DibImage, BlitClipsBothImages) {
  struct Case {
    int dstW, srcW, srcH, dstX, dstY, srcL, srcT, srcR, srcB;
    int firstX, firstSrcX, columns, rows;  // where copying lands and how much
  } cases[] = {
      {900, 256, 256, 768, 0, 0, 0, 256, 256, 768, 0, 132, 64},  // a tile at the right edge
      {100, 256, 256, -10, 0, 0, 0, 256, 256, 0, 10, 100, 64},  // negative x starts inside
      {300, 100, 50, 0, 0, 0, 0, 256, 256, 0, 0, 100, 50},       // source smaller than asked
      {300, 100, 50, 5, 0, -20, 0, 30, 10, 25, 0, 30, 10},       // source left outside
  };
  for (const Case& c : cases) {
    // The low byte holds the source column and the next one the row. Alpha is 255 so that a copied
    // pixel is nonzero even at (0, 0) and can be told from the untouched target.
    Dib src = Make32(c.srcW, c.srcH, [](int x, int y) { return 0xFF000000u | uint32_t(y << 8 | x); });
    Dib dst(DibImage_create(32, c.dstW, 64));
    // At x = 768 in a target 900 wide, 900 - 768 = 132 columns fit. At x = -10 the first visible
    // column is source column 10. A source left of -20 shifts the start from 5 to 25, and source
    // columns 0 to 29 are all copied. The target height of 64 caps the rows in the first two
    // cases.
    DibImage_blit(dst.get(), c.dstX, c.dstY, c.srcR, c.srcB, src.get(), c.srcL, c.srcT);
    int copied = 0, rows = 0;
    for (int y = 0; y < 64; y++) {
      int inRow = 0;
      for (int x = 0; x < c.dstW; x++)
        if (At(dst.get(), x, y)) inRow++;
      copied = std::max(copied, inRow);
      rows += inRow > 0;
    }
    EXPECT_EQ(copied, c.columns) << c.dstX;
    EXPECT_EQ(rows, c.rows) << c.dstX;
    EXPECT_EQ(At(dst.get(), c.firstX, 0) & 0xFF, uint32_t(c.firstSrcX)) << c.dstX;
  }
  // 24 into 32 sets alpha; a palette depth into 32 copies nothing.
  Dib rgb(DibImage_create(24, 2, 1));
  // Byte 2 of a 24-bit pixel is red, hence 0x7F in the red position of the result.
  DibImage_rowFromTop(rgb.get(), 0)[2] = 0x7F;
  Dib dst(DibImage_create(32, 2, 1));
  DibImage_blit(dst.get(), 0, 0, 2, 1, rgb.get(), 0, 0);
  EXPECT_EQ(At(dst.get(), 0, 0), 0xFF7F0000u);
  Dib pal(DibImage_create(8, 2, 1));
  Dib zero(DibImage_create(32, 2, 1));
  DibImage_blit(zero.get(), 0, 0, 2, 1, pal.get(), 0, 0);
  EXPECT_EQ(At(zero.get(), 0, 0), 0u);
}

TEST(DibImage, CropOutsideKeepsTheOverlap) {
  Dib src = Make32(10, 10, [](int x, int y) { return 0xFF000000u | uint32_t(y * 10 + x); });
  RECT r = {5, 5, 25, 12};  // "trim 5 5 20 7" past the picture
  // The result has the full size of the rectangle, 20 x 7, but only 5 x 5 source pixels lie inside
  // it. Source (5, 5) holds 55 and lands at (0, 0), (9, 9) holds 99 and lands at (4, 4), and
  // everything beyond stays 0.
  Dib out(DibImage_crop(src.get(), &r));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->header.biWidth, 20);
  EXPECT_EQ(out->header.biHeight, 7);
  EXPECT_EQ(At(out.get(), 0, 0), 0xFF000000u | 55);
  EXPECT_EQ(At(out.get(), 4, 4), 0xFF000000u | 99);
  EXPECT_EQ(At(out.get(), 5, 0), 0u);
  EXPECT_EQ(At(out.get(), 0, 5), 0u);
}

TEST(DibImage, ScaleAveragesAndRepeats) {
  // The multiplication repeats one number in all four bytes; the largest, 15 * 8 = 120, still fits
  // a byte. Halving the size averages 2 x 2 blocks, so the top left becomes (0 + 8 + 32 + 40) / 4
  // = 20.
  Dib four = Make32(4, 4, [](int x, int y) { return uint32_t((y * 4 + x) * 8) * 0x01010101u; });
  Dib two(DibImage_create(32, 2, 2));
  DibImage_scaleInto(two.get(), four.get());
  EXPECT_EQ(At(two.get(), 0, 0) & 0xFF, uint32_t((0 + 1 + 4 + 5) * 8 / 4));
  EXPECT_EQ(At(two.get(), 1, 1) & 0xFF, uint32_t((10 + 11 + 14 + 15) * 8 / 4));
  Dib big(DibImage_create(32, 4, 4));
  DibImage_scaleInto(big.get(), two.get());
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(At(big.get(), x, y), At(two.get(), x / 2, y / 2));
  Dib rgb(DibImage_create(24, 2, 2));
  DibImage_scaleInto(rgb.get(), four.get());  // depths differ: nothing
  EXPECT_EQ(DibImage_rowFromTop(rgb.get(), 0)[0], 0);
}

TEST(DibImage, To32ReadsPalettesSafely) {
  Dib pal(DibImage_createWithPalette(2, 4, 1, 3));
  uint8_t* e = DibImage_palette(pal.get());
  // Entries are stored as blue, green, red, alpha, so 4, 5, 6, 128 reads back as 0x80060504.
  const uint8_t entries[12] = {1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255};
  std::memcpy(e, entries, 12);
  // The leftmost pixel uses the highest two bits. Index 3 has no entry in a palette of three and
  // must give 0 instead of reading the bytes behind the palette.
  DibImage_rowFromTop(pal.get(), 0)[0] = 0b00011011;  // indices 0, 1, 2, 3 (3 is past the palette)
  Dib out(DibImage_to32(pal.get()));
  EXPECT_EQ(At(out.get(), 0, 0), 0x00030201u);  // alpha 0: transparent
  EXPECT_EQ(At(out.get(), 1, 0), 0x80060504u);
  EXPECT_EQ(At(out.get(), 2, 0), 0xFF090807u);
  EXPECT_EQ(At(out.get(), 3, 0), 0u);
  Dib rgb(DibImage_create(24, 1, 1));
  DibImage_rowFromTop(rgb.get(), 0)[0] = 9;
  // 24-bit pixels have no alpha and become opaque. The temporary image lives until the end of the
  // full statement, so its raw pointer is valid for the read.
  EXPECT_EQ(At(Dib(DibImage_to32(rgb.get())).get(), 0, 0), 0xFF000009u);
  Dib grey(DibImage_create(16, 1, 1));
  EXPECT_EQ(At(Dib(DibImage_to32(grey.get())).get(), 0, 0), 0u);
}

TEST(DibImage, InvertTintAndPalettes) {
  Dib d = Make32(2, 1, [](int, int) { return 0x7F1E140Au; });  // b 10, g 20, r 30
  DibView v;
  // The view refers to the image's own pixels, so the filters' changes show up when the image is
  // read. The last argument of both filters is a strength, where 0 changes nothing.
  DibImage_getView(d.get(), &v);
  DibImage_invert(&v, nullptr, 0);
  EXPECT_EQ(At(d.get(), 0, 0), 0x7F1E140Au);
  DibImage_invert(&v, nullptr, 255);
  EXPECT_EQ(At(d.get(), 0, 0), 0x7FE1EBF5u);  // 225, 235, 245, alpha kept
  DibImage_tint(&v, nullptr, 0x0000FF, 0);
  EXPECT_EQ(At(d.get(), 0, 0), 0x7FE1EBF5u);
  // Full strength takes the ramp entry of the pixel's luminance: grey stays grey for a grey
  // tint, and a red tint of mid grey has red above blue.
  Dib g = Make32(1, 1, [](int, int) { return 0xFF808080u; });
  DibImage_getView(g.get(), &v);
  // The tint colour keeps red in its low byte, unlike the pixels, where the low byte is blue.
  DibImage_tint(&v, nullptr, 0x0000FF, 255);
  uint32_t t = At(g.get(), 0, 0);
  EXPECT_GT((t >> 16) & 255, t & 255);
  EXPECT_EQ(t >> 24, 255u);
  // Palette depths invert the entries.
  Dib p(DibImage_create(8, 1, 1));
  DibImage_palette(p.get())[0] = 10;
  DibImage_getView(p.get(), &v);
  DibImage_invert(&v, nullptr, 255);
  EXPECT_EQ(DibImage_palette(p.get())[0], 245);
}

TEST(DibImage, LuminanceRamp) {
  uint8_t table[1024];
  std::memset(table, 0xAB, sizeof table);
  const uint8_t dark[3] = {0, 64, 0};  // L 64: 0 .. 128
  DibImage_buildLuminanceRamp(table, dark);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[4 * 255], 128);
  EXPECT_EQ(table[3], 0xAB);  // the fourth byte is not written
  // The ramp always spans 2 * 128 - 1 steps of entries, but its ends depend on L: 64 puts the top
  // at 2 * 64 = 128, while 200 puts the bottom at 2 * 200 - 255 = 145.
  const uint8_t light[3] = {0, 200, 0};  // 145 .. 255
  DibImage_buildLuminanceRamp(table, light);
  EXPECT_EQ(table[0], 145);
  EXPECT_EQ(table[4 * 255 + 1], 255);
}

TEST(DibImage, BlurWeightsAndRefusedSigmas) {
  int w[300];
  ASSERT_EQ(DibImage_blurWeights(1.5f, w, 300), 5);
  // Each weight is 1024 * exp(-d * d / (2 * sigma * sigma)) cut to an integer: with sigma 1.5, a
  // distance of 1 gives 819.9 and becomes 819, and a distance of 2 gives 420.98 and becomes 420.
  const int expected[5] = {420, 819, 1024, 819, 420};
  for (int i = 0; i < 5; i++) EXPECT_EQ(w[i], expected[i]);
  EXPECT_EQ(DibImage_blurWeights(100.0f, w, 300), 257);  // above 64 is 64
  // NaN compares false with everything, so a check such as `sigma <= 0` alone would let it
  // through. With no weights, the blur must leave the image identical byte for byte.
  for (float sigma : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(DibImage_blurWeights(sigma, w, 300), 0);
    Dib d = Make32(5, 5, [](int x, int y) { return 0xFF000000u | uint32_t(x * 40 + y); });
    Dib scratch(DibImage_create(32, 5, 5));
    Dib before(DibImage_clone(d.get()));
    DibView a, b;
    DibImage_getRowView(scratch.get(), &a);
    DibImage_getRowView(d.get(), &b);
    // The first view is working space and the second is the image, which also receives the result.
    // Both row views must be freed separately from their images.
    DibImage_gaussianBlur(&a, &b, sigma);
    EXPECT_EQ(std::memcmp(d.get(), before.get(), DibImage_blockSize(d.get())), 0) << sigma;
    DibView_freeRows(&a);
    DibView_freeRows(&b);
  }
}

TEST(DibImage, BlurKeepsColourOutOfTransparentPixels) {
  // An opaque red column beside transparent green: the colour of the red pixels may not take
  // green in, while alpha spreads over every pixel.
  Dib d = Make32(9, 3, [](int x, int) { return x < 4 ? 0xFFFF0000u : 0x0000FF00u; });
  Dib scratch(DibImage_create(32, 9, 3));
  DibView a, b;
  DibImage_getRowView(scratch.get(), &a);
  DibImage_getRowView(d.get(), &b);
  DibImage_gaussianBlur(&a, &b, 1.5f);
  EXPECT_EQ(At(d.get(), 3, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_LT(At(d.get(), 3, 1) >> 24, 255u);
  EXPECT_GT(At(d.get(), 5, 1) >> 24, 0u);
  EXPECT_EQ(At(d.get(), 8, 1), 0x0000FF00u);  // no coloured pixel in its window: kept
  DibView_freeRows(&a);
  DibView_freeRows(&b);
}

TEST(DibImage, FillTransparentTakesTheMeanColour) {
  // When a partly transparent pixel exists, the opaque black one is left out, as it would darken
  // the mean. The second image has no such pixel, so the opaque colour is used instead. The filled
  // pixel keeps alpha 0.
  Dib d = Make32(3, 1, [](int x, int) { return x == 0 ? 0x80102030u : x == 1 ? 0xFF000000u : 0u; });
  DibImage_fillTransparent(d.get());
  EXPECT_EQ(At(d.get(), 2, 0), 0x00102030u);  // from the half-transparent pixel only
  Dib o = Make32(2, 1, [](int x, int) { return x == 0 ? 0xFF204060u : 0u; });
  DibImage_fillTransparent(o.get());
  EXPECT_EQ(At(o.get(), 1, 0), 0x00204060u);
}

TEST(HrefPath, Resolve) {
  struct Case {
    const char16_t* base;
    const char16_t* href;
    const char16_t* expected;
  } cases[] = {
      {u"data\\dzi\\a.dzi", u"http://x/y.png", u"http://x/y.png"},
      {u"data1.dat|screen|a.svg", u"../b.png", u"data1.dat|screen|..|b.png"},
      {u"data1.dat|screen|a.svg", u"./tex/c.png", u"data1.dat|screen|tex|c.png"},
      {u"data/screen/a.svg?page=2", u"./img/b.png", u"data/screen/img/b.png"},
      {u"data/screen/a.svg", u"../b.png", u"data/screen/../b.png"},
      {u"data\\screen\\a.svg?x/y", u"..\\img/b.png", u"data\\img\\b.png"},
      {u"data\\dzi\\a.dzi", u".\\tex\\t0.png", u"data\\dzi\\tex\\t0.png"},
      {u"a.dzi", u"../../b.png", u"..\\..\\b.png"},
  };
  // The file name and any query are cut from the base before the reference is joined, so the slash
  // in "?x/y" does not influence the separator. Only the backslash form folds ".." into its parent
  // folder; paths with '|' or '/' keep it as a segment. With no folder left to remove, as for
  // "a.dzi", the ".." parts stay in front.
  for (const Case& c : cases) EXPECT_EQ(HrefPath_resolve(c.base, c.href), c.expected);
}

}  // namespace
