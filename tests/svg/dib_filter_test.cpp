// The picture filters on generated bitmaps of every depth: the command words, the percentages
// and their clamp, the colours of "col", copies of depths a filter does not serve, seeded noise,
// size then mask, refused sizes, trims outside the picture, glyph pictures, colour keys (32-bit
// pictures keyed like 24-bit ones) and masks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "base/color.h"
#include "base/dib_image.h"
#include "common/log_capture.h"
#include "platform/random.h"
#include "platform/text.h"
#include "svg/dib_filter.h"

namespace {

struct DibFilterFree {
  void operator()(DibImage* d) const { DibImage_free(d); }
};
using DibFilterDib = std::unique_ptr<DibImage, DibFilterFree>;

// A bitmap whose pixel (x, y) is pixel(x, y) as 0xAARRGGBB (24 bits keep the colour, palette
// depths take the index from the low byte and the palette from palette(i)).
DibFilterDib Make(int bpp, int w, int h, const std::function<uint32_t(int, int)>& pixel,
         const std::function<uint32_t(int)>& palette = nullptr) {
  DibFilterDib d(DibImage_create(bpp, w, h));
  if (!d) return d;
  if (bpp <= 8 && palette)
    for (uint32_t i = 0; i < d->header.biClrUsed; ++i) {
      uint32_t c = palette(int(i));
      std::memcpy(DibImage_palette(d.get()) + 4 * i, &c, 4);
    }
  for (int y = 0; y < h; ++y) {
    uint8_t* row = DibImage_rowFromTop(d.get(), y);
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixel(x, y);
      if (bpp == 32) std::memcpy(row + 4 * x, &p, 4);
      if (bpp == 24) std::memcpy(row + 3 * x, &p, 3);
      if (bpp == 16) std::memcpy(row + 2 * x, &p, 2);
      if (bpp == 8) row[x] = uint8_t(p);
    }
  }
  return d;
}

// Pixel (x, y) of an 8-, 24- or 32-bit bitmap as 0xAARRGGBB (24 bits: alpha 0).
uint32_t DibFilterAt(const DibImage* d, int x, int y) {
  const uint8_t* row = DibImage_rowFromTop(d, y);
  uint32_t p = 0;
  int bpp = d->header.biBitCount;
  if (bpp == 8) return DibImage_paletteEntry(d, row[x]);
  std::memcpy(&p, row + (bpp / 8) * x, size_t(bpp / 8));
  return p;
}

bool SameBytes(const DibImage* a, const DibImage* b) {
  return a && b && DibImage_blockSize(a) == DibImage_blockSize(b) && std::memcmp(a, b, DibImage_blockSize(a)) == 0;
}

DibFilterDib Apply(const DibImage* d, const char16_t* filter) { return DibFilterDib(DibFilter_apply(d, filter)); }

std::string DibFilterU8(const char16_t* s) { return Text_ToUtf8(s); }

// Black, white and a grey in a row; 32 bits with alpha 0x80.
DibFilterDib ThreeGreys(int bpp) {
  const uint32_t colours[3] = {0x000000, 0xFFFFFF, 0x808080};
  return Make(bpp, 3, 1, [&](int x, int) { return bpp == 8 ? uint32_t(x) : (colours[x] | (bpp == 32 ? 0x80000000u : 0)); },
              [&](int i) { return i < 3 ? colours[i] : 0u; });
}

TEST(DibFilter, Inversion) {
  struct Case {
    const char16_t* filter;
    uint8_t black, white;  // what 0 and 255 become
  } cases[] = {
      {u"inv", 255, 0},      {u"INV", 255, 0},     {u"Inv 100", 255, 0}, {u"inv 50", 127, 128},
      {u"inv 0", 0, 255},    {u"inv 250", 255, 0},  // clamped to 100: no channel wraps
      {u"inv -40", 0, 255},
  };
  for (int bpp : {8, 24, 32})
    for (const Case& c : cases) {
      DibFilterDib src = ThreeGreys(bpp);
      DibFilterDib out = Apply(src.get(), c.filter);
      ASSERT_TRUE(out) << DibFilterU8(c.filter);
      EXPECT_EQ(out->header.biBitCount, bpp);
      EXPECT_EQ(DibFilterAt(out.get(), 0, 0) & 0xFFFFFF, c.black * 0x010101u) << DibFilterU8(c.filter) << " at " << bpp;
      EXPECT_EQ(DibFilterAt(out.get(), 1, 0) & 0xFFFFFF, c.white * 0x010101u) << DibFilterU8(c.filter) << " at " << bpp;
      if (bpp == 32) { EXPECT_EQ(DibFilterAt(out.get(), 0, 0) >> 24, 0x80u); }  // alpha untouched
      EXPECT_EQ(DibFilterAt(src.get(), 0, 0) & 0xFFFFFF, 0u);                // the source is not changed
    }
}

TEST(DibFilter, UnknownCommandsFailAndAreLogged) {
  LogCapture log;
  DibFilterDib src = ThreeGreys(32);
  const char16_t* refused[] = {
      u"COL red", u"Col #fff", u"BLUR 2", u"Noise", u"SIZE 2 2", u"TRIM 0 0 1 1",  // these match as written only
      u"font 1", u"mask x", u"colorkey 3",  // these must be the whole text
      u"inverse", u"colour red", u"", u" inv",
      u"colxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 2",  // a word over 31 characters
  };
  for (const char16_t* f : refused) {
    log.clear();
    EXPECT_FALSE(Apply(src.get(), f)) << DibFilterU8(f);
    EXPECT_TRUE(log.contains(u"DIB fiter error '" + std::u16string(f) + u"'\n")) << DibFilterU8(f);
  }
  for (const char16_t* f : {u"FONT", u"ColorKey", u"MASK", u"inv\t30"}) EXPECT_TRUE(Apply(src.get(), f)) << DibFilterU8(f);
  EXPECT_FALSE(DibFilter_apply(nullptr, u"inv"));
  EXPECT_FALSE(DibFilter_apply(src.get(), nullptr));
}

// A grey ramp over 4 x 2 pixels.
DibFilterDib Ramp(int bpp) {
  return Make(bpp, 4, 2, [](int x, int y) { return uint32_t(0xFF000000u | (x * 60 + y * 20) * 0x010101u); });
}

TEST(DibFilter, TintColoursAndStrengths) {
  struct Case {
    const char16_t* filter;
    uint32_t colour;  // 0x00BBGGRR
    int strength;
  } cases[] = {
      {u"col red", 0x0000FF, 255},        {u"col red 50", 0x0000FF, 127},    {u"col RED 50", 0x0000FF, 127},
      {u"col #abc", 0x0C0B0A, 255},       // each digit the channel's value itself
      {u"col #AaBbCc 100", 0xCCBBAA, 255}, {u"col #12 80", 0, 204},           // neither 3 nor 6 digits: black
      {u"col nosuch", 0, 255},            {u"col", 0, 255},
      {u"col red 400", 0x0000FF, 255},    {u"col red -5", 0x0000FF, 0},     // clamped
  };
  for (int bpp : {24, 32}) {
    DibFilterDib src = Ramp(bpp);
    for (const Case& c : cases) {
      DibFilterDib got = Apply(src.get(), c.filter);
      DibFilterDib want(DibFilter_tint(src.get(), c.colour, c.strength));
      EXPECT_TRUE(SameBytes(got.get(), want.get())) << DibFilterU8(c.filter) << " at " << bpp;
    }
  }
  // The filter against the ramp itself: each channel moves halfway (127 / 255) toward the ramp
  // entry of the pixel's luminance.
  DibFilterDib grey = Make(32, 1, 1, [](int, int) { return 0xFF808080u; });
  DibFilterDib half = Apply(grey.get(), u"col red 50");
  uint8_t ramp[256 * 4];
  ColorFilter_buildGradient(ramp, 0x0000FF);
  int y = int(0.114478 * 128 + 0.586611 * 128 + 0.298912 * 128);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(int((DibFilterAt(half.get(), 0, 0) >> (8 * c)) & 255), 128 + (ramp[4 * y + c] - 128) * 127 / 255) << c;
  EXPECT_GT((DibFilterAt(half.get(), 0, 0) >> 16) & 255, 0xB0u);  // redder
  EXPECT_LT((DibFilterAt(half.get(), 0, 0) >> 8) & 255, 0x50u);
}

TEST(DibFilter, TintAndBlurCopyOtherDepths) {
  for (int bpp : {1, 4, 8, 16}) {
    DibFilterDib src = Make(bpp, 5, 3, [](int x, int y) { return uint32_t(x + y); }, [](int i) { return uint32_t(i * 0x030201); });
    for (const char16_t* f : {u"col red", u"blur 2"}) {
      DibFilterDib out = Apply(src.get(), f);
      EXPECT_TRUE(SameBytes(out.get(), src.get())) << DibFilterU8(f) << " at " << bpp;
    }
  }
  DibFilterDib edge = Make(32, 16, 1, [](int x, int) { return x < 8 ? 0xFF000000u : 0xFFFFFFFFu; });
  for (const char16_t* f : {u"blur 0", u"blur", u"blur -3"}) EXPECT_TRUE(SameBytes(Apply(edge.get(), f).get(), edge.get())) << DibFilterU8(f);
  DibFilterDib blurred = Apply(edge.get(), u"blur 2");
  uint32_t left = DibFilterAt(blurred.get(), 7, 0) & 255, right = DibFilterAt(blurred.get(), 8, 0) & 255;
  EXPECT_GT(left, 0u);  // the edge spreads both ways
  EXPECT_LT(right, 255u);
  EXPECT_EQ(DibFilterAt(blurred.get(), 0, 0) & 255, 0u);
}

TEST(DibFilter, SeededNoise) {
  DibFilterDib palette = Make(8, 6, 3, [](int x, int) { return uint32_t(x); }, [](int i) { return uint32_t(0x00102030 + i); });
  DibFilterDib rgb = Make(24, 6, 3, [](int, int) { return 0x405060u; });
  DibFilterDib rgba = Make(32, 6, 3, [](int x, int) { return uint32_t(x * 40) << 24 | 0x405060u; });
  for (const DibImage* src : {palette.get(), rgb.get(), rgba.get()}) {
    int bpp = src->header.biBitCount;
    // Strength 0 keeps the colours; alpha is 255 but for 32-bit sources.
    Random_Seed(7);
    DibFilterDib still = Apply(src, u"noise 0");
    ASSERT_EQ(still->header.biBitCount, 32);
    for (int x = 0; x < 6; ++x) {
      uint32_t want = bpp == 8 ? DibImage_paletteEntry(src, uint32_t(x)) | 0xFF000000u
                      : bpp == 24 ? 0xFF405060u : DibFilterAt(src, x, 1);
      EXPECT_EQ(DibFilterAt(still.get(), x, 1), want) << bpp;
    }
    // Full strength: every channel is the low byte of one of the first 512 draws of the seed,
    // and the same seed gives the same bitmap.
    Random_Seed(7);
    std::set<uint32_t> table;
    for (int i = 0; i < 512; ++i) table.insert(uint32_t(Random_Next()) & 255);
    Random_Seed(7);
    DibFilterDib full = Apply(src, u"noise 100");
    Random_Seed(7);
    DibFilterDib again = Apply(src, u"noise");
    EXPECT_TRUE(SameBytes(full.get(), again.get()));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(table.count((DibFilterAt(full.get(), x, y) >> (8 * c)) & 255)) << x << "," << y;
  }
  DibFilterDib four = Make(4, 3, 2, [](int, int) { return 1u; }, [](int) { return 0xFFFFFFu; });
  DibFilterDib empty = Apply(four.get(), u"noise 100");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->header.biBitCount, 32);
  EXPECT_EQ(empty->header.biWidth, 3);
  EXPECT_EQ(DibFilterAt(empty.get(), 2, 1), 0u);
}

TEST(DibFilter, SizeThenMaskAndRefusedSizes) {
  DibFilterDib src = Make(32, 16, 8, [](int x, int) { return x < 8 ? 0xFF0000FFu : 0x80FFFFFFu; });
  DibFilterDib sized = Apply(src.get(), u"size 64 32");
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->header.biWidth, 64);
  EXPECT_EQ(sized->header.biHeight, 32);
  DibFilterDib mask = Apply(sized.get(), u"mask");
  ASSERT_TRUE(mask);
  EXPECT_EQ(DibFilterAt(mask.get(), 2, 5), 0x11FFFFFFu);   // blue: luma 18, alpha 0xFF x 18 >> 8
  EXPECT_EQ(DibFilterAt(mask.get(), 60, 5), 0x7FFFFFFFu);  // white at alpha 0x80: 0x80 x 255 >> 8
  DibFilterDib palette = Make(8, 4, 4, [](int, int) { return 1u; }, [](int) { return 0x00FF00u; });
  DibFilterDib sameDepth = Apply(palette.get(), u"size 2 2");
  ASSERT_TRUE(sameDepth);
  EXPECT_EQ(sameDepth->header.biBitCount, 8);
  for (const char16_t* f : {u"size 0 0", u"size 0 10", u"size 10", u"size", u"size -4 4", u"size 100000 2"})
    EXPECT_FALSE(Apply(src.get(), f)) << DibFilterU8(f);
}

TEST(DibFilter, TrimOutsideThePictureIsClipped) {
  DibFilterDib src = Make(32, 4, 4, [](int x, int y) { return 0xFF000000u | uint32_t(y * 4 + x + 1); });
  DibFilterDib out = Apply(src.get(), u"trim -2 -1 6 6");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->header.biWidth, 6);
  EXPECT_EQ(out->header.biHeight, 6);
  EXPECT_EQ(DibFilterAt(out.get(), 0, 0), 0u);
  EXPECT_EQ(DibFilterAt(out.get(), 2, 1), DibFilterAt(src.get(), 0, 0));
  EXPECT_EQ(DibFilterAt(out.get(), 5, 4), DibFilterAt(src.get(), 3, 3));
  EXPECT_EQ(DibFilterAt(out.get(), 5, 5), 0u);
  DibFilterDib inside = Apply(src.get(), u"trim 1 2 2 1");
  ASSERT_TRUE(inside);
  EXPECT_EQ(DibFilterAt(inside.get(), 1, 0), DibFilterAt(src.get(), 2, 2));
  for (const char16_t* f : {u"trim 0 0 0 4", u"trim", u"trim 2147483647 0 5 5"}) EXPECT_FALSE(Apply(src.get(), f)) << DibFilterU8(f);
}

TEST(DibFilter, FontColorKeyAndMaskByDepth) {
  auto palette = [](int i) { return i == 0 ? 0x112233u : 0x40C080u; };
  // The top-left pixel is the key: index 0 / colour 0x112233.
  DibFilterDib p8 = Make(8, 2, 2, [](int x, int y) { return uint32_t(x == 0 && y == 0 ? 0 : 1); }, palette);
  DibFilterDib p24 = Make(24, 2, 2, [](int x, int y) { return x == 0 ? 0x112233u : 0x40C080u + uint32_t(y); });
  DibFilterDib p32 = Make(32, 2, 2, [](int x, int y) { return x == 0 ? (y ? 0x10112233u : 0xFF112233u) : 0x6040C080u; });
  DibFilterDib p4 = Make(4, 2, 2, [](int, int) { return 0u; }, palette);
  struct Case {
    const DibImage* src;
    const char16_t* filter;
    int bpp;                        // of the result, 0 for null
    uint32_t topLeft, bottomRight;  // 0xAARRGGBB (24-bit results: the colour)
  } cases[] = {
      {p8.get(), u"font", 32, 0x22FFFFFF, 0xC0FFFFFF},     // alpha = the palette colour's green
      {p24.get(), u"font", 32, 0x22FFFFFF, 0xC0FFFFFF},
      {p32.get(), u"font", 32, 0x22FFFFFF, 0xC0FFFFFF},
      {p4.get(), u"font", 0, 0, 0},
      {p8.get(), u"colorkey", 32, 0, 0xFF40C080},
      {p24.get(), u"colorkey", 32, 0, 0xFF40C081},
      {p32.get(), u"colorkey", 32, 0, 0x6040C080},          // keyed by colour whatever its alpha; others kept
      {p4.get(), u"colorkey", 0, 0, 0},
      {p8.get(), u"mask", 24, 0x1F1F1F, 0xA0A0A0},          // grey of the luma
      {p24.get(), u"mask", 32, 0x1FFFFFFF, 0xA0FFFFFF},
      {p32.get(), u"mask", 32, 0x1EFFFFFF, 0x3CFFFFFF},     // (alpha x luma) >> 8
      {p4.get(), u"mask", 0, 0, 0},
  };
  for (const Case& c : cases) {
    DibFilterDib out = Apply(c.src, c.filter);
    std::string what = DibFilterU8(c.filter) + " of " + std::to_string(c.src->header.biBitCount);
    if (!c.bpp) {
      EXPECT_FALSE(out) << what;
      continue;
    }
    ASSERT_TRUE(out) << what;
    EXPECT_EQ(out->header.biBitCount, c.bpp) << what;
    uint32_t colour = c.bpp == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    EXPECT_EQ(DibFilterAt(out.get(), 0, 0) & colour, c.topLeft) << what;
    EXPECT_EQ(DibFilterAt(out.get(), 1, 1) & colour, c.bottomRight) << what;
  }
  // The second key pixel of the 32-bit picture (another alpha) is keyed as well.
  EXPECT_EQ(DibFilterAt(Apply(p32.get(), u"colorkey").get(), 0, 1), 0u);
}

}  // namespace
