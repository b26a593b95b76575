// The pixel bound of one picture (kDibMaxPixels): files that declare more pixels than it, from
// small files that would inflate to gigabytes, are refused from their headers before anything is
// allocated or inflated, with the file's name in the log; so are files whose headers declare
// rows the file does not hold; a blank name asking for more is refused likewise; a picture at
// the bound is still made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "common/game_folder.h"
#include "common/peak_memory.h"
#include "image_fixtures.h"
#include "resource/dib_res.h"
#include "resource/image_file.h"

namespace {

using namespace imgtest;

std::u16string PictureBoundU16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A lossless WebP of one colour whose header is then made to declare width x height: every
// code of a one-colour picture has a single symbol, so its pixels take no bits at all and the
// small file decodes to any size it declares.
std::string WebpBomb(int width, int height) {
  std::string webp = Webp(16, 16, std::vector<uint32_t>(256, 0xFF336699u));
  size_t at = webp.find("VP8L");
  if (at == std::string::npos) return {};
  uint8_t* bits = reinterpret_cast<uint8_t*>(&webp[at + 9]);  // after the tag, the size and 0x2F
  uint32_t header = uint32_t(bits[0]) | uint32_t(bits[1]) << 8 | uint32_t(bits[2]) << 16 | uint32_t(bits[3]) << 24;
  header = (header & ~0x0FFFFFFFu) | uint32_t(width - 1) | uint32_t(height - 1) << 14;
  for (int i = 0; i < 4; i++) bits[i] = uint8_t(header >> (8 * i));
  return webp;
}

// A cursor whose one entry of 1 x 255 pixels declares rows 65536 pixels wide at 255 bits: half
// a gigabyte of rows, from a file of 62 bytes (the directory, the entry and its info header).
std::string CursorBomb() {
  std::string c;
  PutU16(&c, 0);
  PutU16(&c, 2);  // a cursor
  PutU16(&c, 1);  // one entry
  c += {1, char(255), 0, 0};
  PutU32(&c, 0);
  PutU32(&c, 40);  // bytes
  PutU32(&c, 22);  // offset
  for (uint32_t v : {40u, 65536u, 510u}) PutU32(&c, v);
  PutU16(&c, 1);
  PutU16(&c, 255);
  for (int i = 0; i < 6; i++) PutU32(&c, 0);
  return c;
}

// A BMP whose header declares 8000 x 8000 at 32 bits and a file large enough for it.
std::string BmpBomb() {
  std::string b = "BM";
  PutU32(&b, 0x7FFFFFFF);
  PutU32(&b, 0);
  PutU32(&b, 54);
  for (uint32_t v : {40u, 8000u, 8000u}) PutU32(&b, v);
  PutU16(&b, 1);
  PutU16(&b, 32);
  for (int i = 0; i < 6; i++) PutU32(&b, 0);
  return b + std::string(64, '\0');
}

class PictureBoundTest : public GameFolderTest {};

TEST_F(PictureBoundTest, DeclaredSizesOverTheBoundAreRefusedBeforeAnythingIsInflated) {
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* logged;  // the decoder's own line
  } cases[] = {
      {"just_over.png", PngBomb(8193, 8192, PNG_COLOR_TYPE_RGB_ALPHA, 8), u"PNG: 8193 x 8192 pixels refused"},
      {"rgb.png", PngBomb(16000, 16000, PNG_COLOR_TYPE_RGB, 8), u"PNG: 16000 x 16000 pixels refused"},
      {"rgba.png", PngBomb(20000, 20000, PNG_COLOR_TYPE_RGB_ALPHA, 8), u"PNG: 20000 x 20000 pixels refused"},
      {"palette.png", PngBomb(60000, 30000, PNG_COLOR_TYPE_PALETTE, 8), u"PNG: 60000 x 30000 pixels refused"},
      {"effect.mgf", "VarneGF" + std::string(1, '\0') + PngBomb(9000, 9000, PNG_COLOR_TYPE_RGB, 8).substr(8),
       u"PNG: 9000 x 9000 pixels refused"},
      {"bomb.webp", WebpBomb(16000, 16000), u"WebP: 16000 x 16000 pixels refused"},
      {"zoom.dzi", "DZI\r\n16000,16000\r\n1\r\n1,1\r\na\r\n", u"DziImage_loadDib: 16000 x 16000 refused"},
      // Within the bound, but the rows the header declares are not in the file.
      {"cursor.cur", CursorBomb(), u"Cursor_read: the entry's rows need 534773760 bytes"},
      {"short.bmp", BmpBomb(), u"Bmp_read: sizes do not fit the file"},
  };
  for (const Case& c : cases) writeFile(std::string("bomb/") + c.name, c.bytes);
  PeakMemory memory;
  auto start = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearLog();
    std::u16string name = PictureBoundU16(std::string("bomb/") + c.name);
    DibImage* image = DibImage_load(name.c_str());
    EXPECT_EQ(image, nullptr);
    DibImage_free(image);
    EXPECT_TRUE(logged(c.logged));
    EXPECT_TRUE(logged(name));
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("seconds", std::to_string(seconds));
  if (memory.growth() >= 0) { EXPECT_LT(memory.growth(), 100 << 20) << "peak growth in bytes"; }
  RecordProperty("peak_growth_bytes", std::to_string(memory.growth()));
}

TEST_F(PictureBoundTest, BlankNamesOverTheBoundAreRefusedAndOneAtTheBoundIsMade) {
  struct Case {
    const char16_t* name;
    bool made;
  } cases[] = {
      {u"$24,23170,23170", false}, {u"$8,8193,8192", false}, {u"$32,65536,1025", false},
      {u"$8,8192,8192", true},     {u"$1,65536,1024", true}, {u"$32,1,1", true},
  };
  PeakMemory memory;
  for (const Case& c : cases) {
    clearLog();
    DibImage* image = DibImage_fromName(c.name);  // zero-filled: its pages are not touched
    EXPECT_EQ(image != nullptr, c.made) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    if (!c.made) { EXPECT_TRUE(logged(c.name)); }
    DibImage_free(image);
  }
  if (memory.growth() >= 0) { EXPECT_LT(memory.growth(), 100 << 20); }
}

// A file within the bound still decodes whole; the header alone still reports a size over it.
TEST_F(PictureBoundTest, WithinTheBoundDecodesAndHeadersStillTellTheDeclaredSize) {
  writeFile("ok/zero.png", PngBomb(300, 200, PNG_COLOR_TYPE_RGB, 8));
  DibImage* image = DibImage_load(u"ok/zero.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->header.biWidth, 300);
  EXPECT_EQ(image->header.biHeight, 200);
  DibImage_free(image);
  writeFile("ok/big.png", PngBomb(16000, 16000, PNG_COLOR_TYPE_RGB, 8).substr(0, 33) + PngChunk("IDAT", ""));
  int width = 0, height = 0;
  EXPECT_EQ(DibImage_getFileSize(u"ok/big.png", &width, &height), 1);
  EXPECT_EQ(width, 16000);
  EXPECT_EQ(height, 16000);
}

}  // namespace
