// The image decoders over files of the game folder: PNG (colour types, depths, interlace,
// palettes with transparency, "mgf"), BMP (round trip and damaged headers), WebP with alpha,
// cursors and animated cursors, kinds by extension, header reads, truncated files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/game_folder.h"
#include "image_fixtures.h"
#include "resource/image_file.h"
#include "stream/stream_io.h"

namespace {

using namespace imgtest;

// Lets unique_ptr release a loaded or created image through DibImage_free. A Dib is empty when the
// loader gives null, and it frees its image even when a failed ASSERT leaves the test early.
struct DibDeleter {
  void operator()(DibImage* image) const { DibImage_free(image); }
};
using Dib = std::unique_ptr<DibImage, DibDeleter>;

// Reads one pixel as 0xAARRGGBB, with y counted down from the top row. It steps four bytes a
// pixel, so it holds only for 32-bit images; memcpy spares it any demand on the row's alignment.
uint32_t ImageFilePx32(const DibImage* d, int x, int y) {
  uint32_t v;
  std::memcpy(&v, DibImage_rowFromTop(d, y) + 4 * x, 4);
  return v;
}

class ImageFileTest : public GameFolderTest {
protected:
  // Writes the bytes under the part of the name before a comma, then loads by the full name.
  // "f.cur,2" thus writes f.cur and asks for its entry 2; without a comma, find gives npos and the
  // whole name is used. The name is widened char by char, so it has to be ASCII.
  Dib load(const std::string& name, const std::string& bytes) {
    writeFile(name.substr(0, name.find(',')), bytes);
    return Dib(DibImage_load(std::u16string(name.begin(), name.end()).c_str()));
  }
};

TEST_F(ImageFileTest, PngKinds) {
  // The expected depth is that of the decoded image, not of the PNG: 16-bit colour channels shrink
  // to 8, while grey with alpha and 16-bit grey give 16 bits a pixel. Plain 8-bit grey gives no
  // image at all.
  struct Case {
    const char* label;
    PngSpec spec;
    int bpp;  // 0: no image
  };
  PngSpec rgba, rgb16, grey8, greyAlpha8, grey16, greyAlpha16, rgba16;
  rgb16.colourType = PNG_COLOR_TYPE_RGB;
  rgb16.depth = 16;
  rgb16.sample = [](int x, int y, int s) { return (x * 4000 + y * 300 + s * 7000) & 0xFFFF; };
  grey8.colourType = PNG_COLOR_TYPE_GRAY;
  greyAlpha8.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  grey16.colourType = PNG_COLOR_TYPE_GRAY;
  grey16.depth = 16;
  greyAlpha16.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  greyAlpha16.depth = 16;
  rgba16.depth = 16;
  Case cases[] = {{"rgba", rgba, 32},        {"rgb16", rgb16, 24},          {"grey8", grey8, 0},
                  {"greyalpha8", greyAlpha8, 16}, {"grey16", grey16, 16}, {"greyalpha16", greyAlpha16, 16},
                  {"rgba16", rgba16, 32}};
  for (const Case& c : cases) {
    Dib d = load(std::string(c.label) + ".png", Png(c.spec));
    // A case without an image ends here, before the checks below would dereference null.
    if (!c.bpp) {
      EXPECT_EQ(d, nullptr) << c.label;
      continue;
    }
    ASSERT_NE(d, nullptr) << c.label;
    EXPECT_EQ(d->header.biBitCount, c.bpp) << c.label;
    EXPECT_EQ(d->header.biClrUsed, 0u) << c.label;
    EXPECT_EQ(d->header.biWidth, 4);
  }
  // Channel order and rows: blue, green, red, alpha; row 0 of the PNG is the top row.
  Dib d = load("order.png", Png(rgba));
  // The fixture's samples at x 1, y 2 are 60, 63, 66 and 69 for red, green, blue and alpha, so the
  // pixel reads 0x453C3F42.
  EXPECT_EQ(ImageFilePx32(d.get(), 1, 2), uint32_t(40 + 20 + 9) << 24 | uint32_t(60) << 16 | uint32_t(63) << 8 | 66u);
  // 16-bit RGB keeps the high bytes.
  Dib w = load("wide.png", Png(rgb16));
  // Row 1, pixel 2, at three bytes a pixel. Red was 2 * 4000 + 300 = 8300 = 0x206C, so 0x20 stays;
  // blue was 22300 = 0x571C, so 0x57 stays.
  const uint8_t* p = DibImage_rowFromTop(w.get(), 1) + 3 * 2;
  EXPECT_EQ(p[2], uint8_t(((2 * 4000 + 300) & 0xFFFF) >> 8));
  EXPECT_EQ(p[0], uint8_t(((2 * 4000 + 300 + 14000) & 0xFFFF) >> 8));
}

TEST_F(ImageFileTest, InterlacedMatchesPlain) {
  PngSpec plain;
  // Neither side is a multiple of 8, so the interlace passes also have to cope with partial 8 x 8
  // blocks at the right and bottom edges.
  plain.width = 13;
  plain.height = 11;
  PngSpec adam7 = plain;
  adam7.interlaced = true;
  Dib a = load("plain.png", Png(plain)), b = load("adam7.png", Png(adam7));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Compares the whole block, so a difference in the header fails as well as one in the pixels.
  EXPECT_EQ(std::memcmp(a.get(), b.get(), DibImage_blockSize(a.get())), 0);
}

TEST_F(ImageFileTest, PalettePngs) {
  PngSpec two;
  two.colourType = PNG_COLOR_TYPE_PALETTE;
  two.depth = 2;
  two.width = 5;
  two.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Two alpha values for three colours: the third entry has none and must come out opaque, as
  // 0xFF0000FF.
  two.alpha = {10, 20};
  two.sample = [](int x, int, int) { return x % 4; };  // index 3 is past the palette
  Dib d = load("two.png", Png(two));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->header.biBitCount, 2);
  EXPECT_EQ(d->header.biClrUsed, 3u);
  EXPECT_EQ(DibImage_paletteEntry(d.get(), 0), 0x0AFF0000u);
  EXPECT_EQ(DibImage_paletteEntry(d.get(), 1), 0x1400FF00u);
  EXPECT_EQ(DibImage_paletteEntry(d.get(), 2), 0xFF0000FFu);
  // The indices 0, 1, 2, 3 are packed two bits each with the leftmost pixel in the high bits.
  // Index 3 is kept here although the palette has no such entry; only the widening to 32 bits
  // turns it into 0.
  EXPECT_EQ(DibImage_rowFromTop(d.get(), 0)[0], 0b00011011);
  Dib wide(DibImage_to32(d.get()));
  EXPECT_EQ(ImageFilePx32(wide.get(), 3, 0), 0u);  // past the palette: 0
}

TEST_F(ImageFileTest, MgfSignatureAndTruncation) {
  std::string bytes = Png(PngSpec{});
  std::string mgf = bytes;
  // Replaces just the 8 signature bytes; the chunks after them stay those of the PNG, so both
  // names must decode to the same image.
  std::memcpy(&mgf[0], "VarneGF\0", 8);
  Dib m = load("fx.mgf", mgf);
  Dib p = load("fx.png", bytes);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::memcmp(m.get(), p.get(), DibImage_blockSize(p.get())), 0);
  // The cuts fall inside the signature, inside the first chunk, halfway, and one byte before the
  // closing 12-byte IEND chunk.
  for (size_t cut : {size_t(4), size_t(30), bytes.size() / 2, bytes.size() - 13})
    EXPECT_EQ(load("cut.png", bytes.substr(0, cut)), nullptr) << cut;
}

TEST_F(ImageFileTest, BmpRoundTripAndDamagedHeaders) {
  // Three pixels of 24 bits take 9 bytes, padded to a row of 12. Byte 8 is the last one before the
  // padding, so the round trip covers both ends of the pixel data.
  Dib src(DibImage_create(24, 3, 2));
  DibImage_rowFromTop(src.get(), 0)[0] = 7;
  DibImage_rowFromTop(src.get(), 1)[8] = 9;
  StreamIO* out = StreamIO_Open(u"pic.bmp", u"FILE_O");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(DibImage_writeBmp(src.get(), out), 1);
  StreamIO_Close(out);
  std::string file = readFile("pic.bmp");
  EXPECT_EQ(file.size(), 54u + 12 * 2);
  // The file was written as pic.bmp; the lookup has to find it without regard to case.
  Dib back(DibImage_load(u"PIC.BMP"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::memcmp(back.get(), src.get(), DibImage_blockSize(src.get())), 0);
  BitmapInfoHeader h;
  EXPECT_EQ(DibImage_readInfo(u"pic.bmp", &h), 1);
  EXPECT_EQ(h.biWidth, 3);

  // Gives a copy of the good file with one little-endian field overwritten, so each case below
  // fails for that field alone. Height 1000, for example, asks for 12000 bytes of rows where the
  // file holds 24.
  auto damaged = [&](size_t at, uint32_t value, int bytes) {
    std::string b = file;
    std::memcpy(&b[at], &value, size_t(bytes));
    return b;
  };
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"magic", damaged(0, 0x4D43, 2)},         {"header size", damaged(14, 12, 4)},
      {"planes", damaged(26, 2, 2)},            {"compression", damaged(30, 1, 4)},
      {"height", damaged(22, 1000, 4)},         {"negative height", damaged(22, uint32_t(-2), 4)},
      {"palette", damaged(46, 300, 4)},         {"file size", damaged(2, 20, 4)},
      {"short", file.substr(0, file.size() - 1)}, {"depth", damaged(28, 5, 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(load("bad.bmp", c.bytes), nullptr) << c.label;
}

TEST_F(ImageFileTest, WebpWithAlpha) {
  std::vector<uint32_t> px = {0x80112233u, 0xFF445566u, 0x00000000u, 0xFFFFFFFFu, 0x20ABCDEFu, 0xFF010203u};
  Dib d = load("a.webp", Webp(3, 2, px));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->header.biBitCount, 32);
  // Pixels of alpha 0 are not compared, since a WebP encoder may change the colour under full
  // transparency.
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++)
      if (px[size_t(y * 3 + x)] >> 24) { EXPECT_EQ(ImageFilePx32(d.get(), x, y), px[size_t(y * 3 + x)]) << x << "," << y; }
  EXPECT_EQ(load("junk.webp", "RIFF\x10\0\0\0WEBPVP8 junk"), nullptr);
  EXPECT_TRUE(logged(u"WebP error : decoding failed."));
}

TEST_F(ImageFileTest, CursorsAndAnimatedCursors) {
  CursorImage eight;
  eight.width = eight.height = 4;
  eight.bpp = 8;
  eight.palette = {0x000000FFu, 0x0000FF00u};
  // The columns hold the indices 0, 1, 2, 0, and the mask hides only the last pixel of the top
  // row. The colour checks below therefore use row 1.
  eight.pixel = [](int x, int) { return uint32_t(x % 3); };  // 2 is past the palette
  eight.masked = [](int x, int y) { return x == 3 && y == 0; };
  CursorImage deep;
  deep.width = deep.height = 2;
  deep.pixel = [](int x, int y) { return 0x80000000u | uint32_t(x * 16 + y); };
  CursorImage four = eight;
  four.bpp = 4;
  std::string file = Cursor({eight, deep, four});
  struct Case {
    const char* suffix;
    int width;  // 0: no image
  } cases[] = {{"", 4}, {",1", 2}, {",2", 4}, {",-1", 2}, {",3", 0}, {",-5", 0}};
  // The number after the comma counts entries from 0, and no number means entry 0. -1 gives the 2
  // x 2 entry rather than the last one, which is 4 wide; 3 is past the end and -5 is refused.
  for (const Case& c : cases) {
    Dib d = load(std::string("a.cur") + c.suffix, file);
    if (!c.width) {
      EXPECT_EQ(d, nullptr) << c.suffix;
      continue;
    }
    ASSERT_NE(d, nullptr) << c.suffix;
    EXPECT_EQ(d->header.biWidth, c.width) << c.suffix;
  }
  Dib d = load("b.cur", file);
  EXPECT_EQ(ImageFilePx32(d.get(), 0, 1), 0xFF0000FFu);  // palette entry 0, mask clear
  EXPECT_EQ(ImageFilePx32(d.get(), 1, 1), 0xFF00FF00u);
  EXPECT_EQ(ImageFilePx32(d.get(), 2, 1), 0xFF000000u);  // index past the palette reads 0
  EXPECT_EQ(ImageFilePx32(d.get(), 3, 0) >> 24, 0u);      // masked
  Dib f = load("f.cur,2", file);
  // The 4-bit entry has the same pixels as the 8-bit one, so both must widen to the same block.
  // Swapped nibbles would exchange columns 0 and 1.
  EXPECT_EQ(std::memcmp(f.get(), d.get(), DibImage_blockSize(d.get())), 0);  // nibbles high first

  // Entries that do not fit: an offset past the file, a width wider than its rows.
  EXPECT_EQ(load("off.cur", Cursor({eight}, 100000)), nullptr);
  CursorImage narrow = eight;
  narrow.headerWidth = 2;
  EXPECT_EQ(load("narrow.cur", Cursor({narrow})), nullptr);
  std::string cut = Cursor({eight});
  EXPECT_EQ(load("cut.cur", cut.substr(0, cut.size() - 5)), nullptr);

  CursorImage red = deep, blue = deep;
  red.pixel = [](int, int) { return 0xFFFF0000u; };
  blue.pixel = [](int, int) { return 0xFF0000FFu; };
  // For an animated cursor the number picks the frame, not the entry. The 2 x 2 entry is second in
  // the first frame and first in the second, so taking a fixed position would fail one of the two
  // checks.
  std::string ani = Ani({Cursor({eight, red}), Cursor({blue, eight})});
  Dib second = load("w.ani,1", ani);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ImageFilePx32(second.get(), 0, 0), 0xFF0000FFu);  // the second frame's deepest entry
  EXPECT_EQ(ImageFilePx32(load("w.ani", ani).get(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(load("w.ani,2", ani), nullptr);
  BitmapInfoHeader h;
  EXPECT_EQ(DibImage_readInfo(u"w.ani,1", &h), 1);
  EXPECT_EQ(h.biWidth, 2);
  EXPECT_EQ(DibImage_readInfo(u"a.cur", &h), 1);
  EXPECT_EQ(h.biWidth, 4);
  // The header read reports the depth stored in the file, while the loaded image of the same entry
  // has 32 bits a pixel.
  EXPECT_EQ(h.biBitCount, 8);
}

TEST_F(ImageFileTest, KindsAndHeaders) {
  // The kind comes from the extension after the last separator, in any case. In "dir.png/x" the
  // dot belongs to the folder, so the file has no kind.
  struct Case {
    const char16_t* name;
    int kind;
  } cases[] = {{u"a.PNG", 2}, {u"a.png", 2}, {u"b\\a.Png", 2}, {u"x.jpeg", 3}, {u"x.JPG", 3}, {u"m.mgf", 4},
               {u"c.cur", 5}, {u"c.ani", 6},  {u"s.svg", 7},     {u"w.webp", 9}, {u"d.dzi", 10}, {u"noext", 0},
               {u"a.tga", 0}, {u"dir.png/x", 0}};
  for (const Case& c : cases) EXPECT_EQ(ImageFile_kind(c.name), c.kind);
  std::string png = Png(PngSpec{});
  writeFile("photo.jpeg", png);
  // The content is a good PNG, but the name chooses the decoder, so nothing loads.
  EXPECT_EQ(DibImage_load(u"photo.jpeg"), nullptr);
  // A name without extension loads nothing, but its header reads as a BMP.
  Dib src(DibImage_create(32, 5, 6));
  StreamIO* out = StreamIO_Open(u"plain", u"FILE_O");
  DibImage_writeBmp(src.get(), out);
  StreamIO_Close(out);
  EXPECT_EQ(DibImage_load(u"plain"), nullptr);
  int w = 0, h = 0;
  EXPECT_EQ(DibImage_getFileSize(u"plain", &w, &h), 1);
  EXPECT_EQ(w, 5);
  writeFile("p.png", png);
  EXPECT_EQ(DibImage_getFileSize(u"p.png", &w, &h), 1);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(DibImage_getFileSize(u"missing.png", &w, &h), 0);
  // A failed read clears the width, which still held the value from p.png.
  EXPECT_EQ(w, 0);
}

}  // namespace
