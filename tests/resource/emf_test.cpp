// Enhanced metafiles drawn into pictures: small files written record by record (lines, filled
// polygons and fill modes, text, a bitmap, the world transform, mapping modes, clips and saved
// states, EMF+ records beside their GDI stand-ins, EMF+ clips and paths), checked by their
// pixels; an EMF+ bitmap held once however often drawn; hostile files cut short by the work
// budget while a busy picture draws whole; damaged files give no picture and a debug line; the
// IStream adapter's answers; names ending in ".emf" through the DIB chain, the tiled texture and
// the size by name; varnetool image writing one as a PNG.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/game_folder.h"
#include "common/png_compare.h"
#include "common/run_program.h"
#include "emf_fixtures.h"
#include "platform/vector/vector.h"
#include "resource/dib_res.h"
#include "resource/emf_reader.h"
#include "resource/emf_stream.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "stream/stream_io.h"

namespace {

using emftest::Emf;
using emftest::rgb;

// Takes y from the top row down, whatever order the rows are stored in, and gives the pixel as one
// 0xAARRGGBB word. It reads four bytes per pixel and checks no bounds, so the picture must be 32
// bits deep and hold (x, y).
uint32_t Px(const DibImage* d, int x, int y) {
  uint32_t v;
  std::memcpy(&v, DibImage_rowFromTop(d, y) + 4 * x, 4);
  return v;
}

class EmfTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    ResourceTypes_setup();
  }
  // The file written and drawn (owned by the caller), or null.
  DibImage* draw(const Emf& emf, const float* matrix = nullptr) {
    // One file name serves for successive calls, so a test that loops over cases overwrites the
    // file before it. A null matrix draws the picture at its own size.
    writeFile("pic.emf", emf.bytes());
    return GdipImage_loadMetafile(u"pic.emf", matrix);
  }
};

struct Probe {
  int x, y;
  uint32_t argb;  // 0: transparent (alpha 0, any colour)
};

// A probe of 0 looks at the alpha byte alone, because the colour under full transparency carries
// no meaning; other probes must match in all 32 bits. The checks are EXPECTs, so one failing probe
// does not hide the next. Coordinates print in decimal and the pixel in hexadecimal.
void ExpectProbes(const DibImage* image, std::initializer_list<Probe> probes, const char* what) {
  for (const Probe& p : probes) {
    uint32_t v = Px(image, p.x, p.y);
    if (p.argb == 0) EXPECT_EQ(v >> 24, 0u) << what << " at " << p.x << "," << p.y << ": " << std::hex << v;
    else EXPECT_EQ(v, p.argb) << what << " at " << p.x << "," << p.y << ": " << std::hex << v;
  }
}

TEST_F(EmfTest, ShapesTransformsAndClipsByTheirPixels) {
  // The arrays behind the probe lists live as long as the cases array, since the lists are
  // initialised inside it. A Case copied out to outlive that array would point at dead probes.
  struct Case {
    const char* what;
    Emf emf;
    std::initializer_list<Probe> probes;
  };
  // Probes sit where a wrong rule would show. The anisotropic case maps 200 units to 100, so the
  // rectangle 40..60 lands on 20..30. In the modified transform, mode 2 applies the new matrix
  // before the current one: (x + 5) * 2 gives 10..30 and leaves (5, 10) empty, where scaling first
  // would give 5..25 and fill it. The two squares overlap in 15..25, which decides between
  // even-odd and winding at (20, 20). The bitmap's last pixel has alpha 0 yet must come out opaque
  // white, so the source alpha is ignored.
  const Case cases[] = {
      {"a 4-pixel line (flat caps) across",
       Emf(40, 20).pen(1, 0x10200, 4, rgb(0, 0, 255)).select(1).moveTo(5, 10).lineTo(35, 10),
       {{20, 9, 0xFF0000FF}, {20, 11, 0xFF0000FF}, {20, 3, 0}, {2, 10, 0}, {38, 10, 0}}},
      {"a filled triangle, no outline",
       Emf(40, 40).brush(1, rgb(255, 0, 0)).select(1).nullPen().poly16(EMR_POLYGON16, {0, 0, 39, 0, 0, 39}),
       {{5, 5, 0xFFFF0000}, {30, 30, 0}, {35, 2, 0xFFFF0000}}},
      {"even-odd leaves the overlap of two squares empty",
       Emf(40, 40).brush(1, rgb(0, 128, 0)).select(1).nullPen().polyPolygon({{0, 0, 25, 0, 25, 25, 0, 25}, {15, 15, 40, 15, 40, 40, 15, 40}}),
       {{5, 5, 0xFF008000}, {20, 20, 0}, {35, 35, 0xFF008000}}},
      {"winding fills the overlap",
       Emf(40, 40).fillMode(2).brush(1, rgb(0, 128, 0)).select(1).nullPen().polyPolygon({{0, 0, 25, 0, 25, 25, 0, 25}, {15, 15, 40, 15, 40, 40, 15, 40}}),
       {{20, 20, 0xFF008000}}},
      {"the world transform moves and scales a rectangle",
       Emf(60, 30).brush(1, rgb(255, 255, 0)).select(1).nullPen().world(2, 0, 0, 2, 30, 0).rect(0, 0, 10, 10),
       {{40, 10, 0xFFFFFF00}, {10, 10, 0}, {40, 25, 0}}},
      {"a modified world transform (translation after a scale)",
       Emf(60, 30).brush(1, rgb(255, 255, 0)).select(1).nullPen().world(2, 0, 0, 2, 0, 0).world(1, 0, 0, 1, 5, 0, 2).rect(0, 0, 10, 10),
       {{15, 10, 0xFFFFFF00}, {5, 10, 0}}},
      {"an anisotropic mapping halves the logical units",
       Emf(40, 40).mapMode(8).windowExt(200, 200).viewportExt(100, 100).brush(1, rgb(0, 0, 0)).select(1).nullPen().rect(40, 40, 60, 60),
       {{25, 25, 0xFF000000}, {35, 35, 0}, {15, 15, 0}}},
      {"a clip rectangle cuts the fill, and restoring the state lifts it",
       Emf(40, 40).brush(1, rgb(255, 0, 255)).select(1).nullPen().saveDc().intersectClip(0, 0, 20, 40).rect(0, 0, 40, 20).restoreDc(-1).rect(0, 30, 40, 40),
       {{10, 10, 0xFFFF00FF}, {30, 10, 0}, {30, 35, 0xFFFF00FF}}},
      {"an ellipse with an outline",
       Emf(40, 40).brush(1, rgb(0, 255, 255)).select(1).pen(2, 0, 2, rgb(0, 0, 0)).select(2).ellipse(0, 0, 40, 40),
       {{20, 20, 0xFF00FFFF}, {20, 0, 0xFF000000}, {2, 2, 0}}},
      {"a bitmap stretched into a rectangle",
       Emf(40, 40).stretchDib(10, 10, 20, 20, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00FFFFFF}),
       {{14, 14, 0xFFFF0000}, {25, 14, 0xFF00FF00}, {14, 25, 0xFF0000FF}, {25, 25, 0xFFFFFFFF}, {5, 5, 0}}},
  };
  for (const Case& c : cases) {
    DibImage* image = draw(c.emf);
    ASSERT_NE(image, nullptr) << c.what;
    ExpectProbes(image, c.probes, c.what);
    DibImage_free(image);
  }
}

// Opaque ink inside and outside a rectangle.
void CountInk(const DibImage* image, int l, int t, int r, int b, int* inside, int* outside) {
  *inside = *outside = 0;
  // The height is used as a positive row count, while Px turns y into a distance from the top. The
  // rectangle is half open: column r and row b count as outside.
  for (int y = 0; y < image->header.biHeight; y++)
    for (int x = 0; x < image->header.biWidth; x++) {
      // Pixels less than half covered are ignored, so the faint antialiased edge of a glyph just
      // past the rectangle does not count as ink outside it.
      if ((Px(image, x, y) >> 24) < 128) continue;
      (x >= l && x < r && y >= t && y < b ? *inside : *outside) += 1;
    }
}

TEST_F(EmfTest, TextIsDrawnInItsColourAtItsAlignment) {
  // "HH" 40 pixels high, top-aligned at (10, 10), each letter 30 pixels apart.
  Emf emf(100, 60);
  emf.font(1, -40, u"IPAGothic").select(1).textColor(rgb(0, 0, 255)).textAlign(0).text(10, 10, u"HH", 30);
  DibImage* image = draw(emf);
  ASSERT_NE(image, nullptr);
  int inside = 0, outside = 0;
  // Two advances of 30 from x = 10 end at 70, and the 40-pixel font reaches from 10 down to 50.
  CountInk(image, 10, 10, 70, 50, &inside, &outside);
  EXPECT_GT(inside, 300);  // two letters' stems and bars
  EXPECT_EQ(outside, 0);
  // The ink is blue, and the second letter is there.
  bool second = false;
  // The second letter's cell starts at 10 + 30 = 40, so ink from column 42 on cannot come from a
  // first letter that stays in its cell. The exact comparison needs one fully covered pixel in the
  // text colour.
  for (int y = 10; y < 50; y++)
    for (int x = 42; x < 70; x++)
      if (Px(image, x, y) == 0xFF0000FFu) second = true;
  EXPECT_TRUE(second);
  DibImage_free(image);
  // Right and baseline alignment put the same text left of and above the reference point.
  Emf right(100, 60);
  right.font(1, -40, u"IPAGothic").select(1).textColor(rgb(0, 0, 255)).textAlign(2 | 24).text(90, 50, u"HH", 30);
  image = draw(right);
  ASSERT_NE(image, nullptr);
  // Right alignment ends the 60-pixel text at x = 90, so it starts at 30. The bottom of 51 lets in
  // row 50, the row of the baseline itself, where the stems may leave some coverage.
  CountInk(image, 30, 10, 90, 51, &inside, &outside);
  EXPECT_GT(inside, 300);
  EXPECT_EQ(outside, 0);
  DibImage_free(image);
}

TEST_F(EmfTest, EmfPlusRecordsDrawAndTheirGdiStandInsStandAside) {
  // The data strings are put together first and wrapped into records further down. They hold no
  // record header; Emf::plus adds type, flags and sizes and pads the data to four bytes.
  std::string brush, pen, fill, lines;
  emftest::put32(&brush, 0xDBC01002u);
  emftest::put32(&brush, 0);  // solid
  emftest::put32(&brush, 0xFF00C000u);
  emftest::put32(&pen, 0xDBC01002u);
  for (uint32_t v : {0u, 0u, 2u}) emftest::put32(&pen, v);  // type, flags, unit pixel
  emftest::putF(&pen, 4);
  // A pen carries a whole brush object after its own fields, and that brush starts with the same
  // version word as a free-standing one. The four bytes are borrowed from the brush above, which
  // must therefore be filled in before this line.
  pen += brush.substr(0, 4);
  emftest::put32(&pen, 0);
  emftest::put32(&pen, 0xFFFF0000u);
  // The first word is an object slot here because the FillRects record below leaves flag 0x8000
  // clear. With that flag set, the same word would be read as an ARGB colour, as in the string's
  // data.
  emftest::put32(&fill, 0);  // brush object 0
  emftest::put32(&fill, 1);  // one rectangle
  for (float v : {0.f, 0.f, 20.f, 40.f}) emftest::putF(&fill, v);
  emftest::put32(&lines, 2);
  for (float v : {25.f, 10.f, 55.f, 10.f}) emftest::putF(&lines, v);
  // A 12-pixel font (unit pixel) and "H" in blue, direct colour, top-left of its rectangle.
  std::string font, string;
  emftest::put32(&font, 0xDBC01002u);
  emftest::putF(&font, 12);
  for (uint32_t v : {2u, 0u, 0u, 9u}) emftest::put32(&font, v);
  for (char16_t c : std::u16string(u"IPAGothic")) emftest::put16(&font, c);
  emftest::put32(&string, 0xFF0000FFu);
  emftest::put32(&string, 0xFFFFFFFFu);  // no string format
  emftest::put32(&string, 1);
  for (float v : {24.f, 14.f, 14.f, 14.f}) emftest::putF(&string, v);
  emftest::put16(&string, u'H');
  Emf emf(60, 40);
  // An object record's flags hold the object type in the high byte and the slot in the low one:
  // 0x100 is a brush in slot 0, 0x201 a pen in slot 1, 0x602 a font in slot 2. Drawing records
  // name the slot in their low byte, so DrawLines with 1 takes the pen and DrawString with 0x8002
  // takes font 2 and a direct colour. The GDI rectangle between the two comments must leave no
  // trace, while the one after GetDC must show.
  emf.plus({Emf::plusHeader(), {EmfPlusObject, 0x100, brush}, {EmfPlusObject, 0x201, pen}, {EmfPlusFillRects, 0, fill}, {EmfPlusObject, 0x602, font},
            {EmfPlusDrawString, 0x8002, string}})
      .brush(1, rgb(0, 0, 255)).select(1).rect(0, 0, 60, 40)  // the GDI stand-in: not drawn
      .plus({{EmfPlusDrawLines, 1, lines}, {EmfPlusGetDC, 0, ""}})
      .brush(2, rgb(255, 255, 0)).select(2).nullPen().rect(40, 30, 60, 40);  // after GetDC: drawn
  DibImage* image = draw(emf);
  ASSERT_NE(image, nullptr);
  ExpectProbes(image, {{10, 20, 0xFF00C000}, {40, 10, 0xFFFF0000}, {40, 25, 0}, {50, 35, 0xFFFFFF00}}, "EMF+");
  int blue = 0;  // pixels of the string's ink, pure blue at any coverage
  for (int y = 14; y < 28; y++)
    for (int x = 24; x < 38; x++) {
      uint32_t v = Px(image, x, y);
      // Antialiased edges have lower alpha, so testing for absent red and green, with any alpha
      // above 0, catches them as well as the solid core.
      blue += (v >> 24) > 0 && (v & 0xFFFF00u) == 0;
    }
  EXPECT_GT(blue, 12) << "the string";
  DibImage_free(image);
}

TEST_F(EmfTest, EmfPlusClipsCutTheirDrawingsUntilResetClip) {
  // Flag 0x8000 makes the first data word the colour itself, so these fills need no brush object.
  auto fill = [](uint32_t argb, float x, float y, float w, float h) {
    std::string d;
    emftest::put32(&d, argb);
    emftest::put32(&d, 1);
    for (float v : {x, y, w, h}) emftest::putF(&d, v);
    return Emf::Plus{EmfPlusFillRects, 0x8000, d};
  };
  std::string left;
  for (float v : {0.f, 0.f, 20.f, 40.f}) emftest::putF(&left, v);
  Emf emf(40, 40);
  // Both fills span the full width of 40. The first must stop at x = 20, where the clip ends, and
  // the second must reach x = 30 again, which shows that the reset lifted the clip.
  emf.plus({Emf::plusHeader(), {EmfPlusSetClipRect, 0x000, left}, fill(0xFFFF0000u, 0, 0, 40, 20),
            {EmfPlusResetClip, 0, ""}, fill(0xFF0000FFu, 0, 20, 40, 20)});
  DibImage* image = draw(emf);
  ASSERT_NE(image, nullptr);
  ExpectProbes(image, {{10, 10, 0xFFFF0000}, {30, 10, 0}, {10, 30, 0xFF0000FF}, {30, 30, 0xFF0000FF}}, "clips");
  DibImage_free(image);
}

// An EMF+ path object of the points with their point types.
std::string PlusPath(const std::vector<float>& xy, const std::vector<uint8_t>& types) {
  // The count comes from the types, so xy must hold exactly two floats for each type byte. The
  // type bytes may end off a four-byte boundary; Emf::plus pads the data when it builds the
  // record.
  std::string d;
  emftest::put32(&d, 0xDBC01002u);
  emftest::put32(&d, uint32_t(types.size()));
  emftest::put32(&d, 0);  // float points
  for (float v : xy) emftest::putF(&d, v);
  for (uint8_t t : types) d.push_back(char(t));
  return d;
}

TEST_F(EmfTest, EmfPlusPathsThatDoNotBeginWithAStartPointBeginOneAtTheirFirstPoint) {
  // Point types: 0 start, 1 line, 3 Bezier point, 0x80 closes the figure.
  const std::vector<float> square = {5, 5, 35, 5, 35, 35, 5, 35};
  // Same layout as a free-standing pen object: unit pixel, width 4, then a nested solid brush in
  // blue. The pen goes into the filled cases too, though FillPath does not use it.
  std::string pen;
  emftest::put32(&pen, 0xDBC01002u);
  for (uint32_t v : {0u, 0u, 2u}) emftest::put32(&pen, v);
  emftest::putF(&pen, 4);
  emftest::put32(&pen, 0xDBC01002u);
  emftest::put32(&pen, 0);
  emftest::put32(&pen, 0xFF0000FFu);
  std::string red, penOne;
  emftest::put32(&red, 0xFFFF0000u);
  emftest::put32(&penOne, 1);
  struct Case {
    const char* what;
    std::vector<float> xy;
    std::vector<uint8_t> types;
    bool filled;
    std::initializer_list<Probe> probes;
  };
  // If the closed square lost its first point, the triangle left over would cover only x + y of 40
  // and more, and (8, 30) would be empty. The curve runs from (5, 5) to (5, 35) with control
  // points at x = 35; halfway along, x is (5 + 3 * 35 + 3 * 35 + 5) / 8 = 27.5. So (20, 20) lies
  // between curve and chord, and (32, 20) is filled only if the points are wrongly joined by
  // straight lines.
  const Case cases[] = {
      {"lines from the first point, closed and filled", square, {1, 1, 1, 0x81}, true,
       {{20, 20, 0xFFFF0000}, {8, 30, 0xFFFF0000}, {38, 20, 0}}},
      {"a Bezier curve from the first point, filled against its chord", square, {3, 3, 3, 3}, true,
       {{20, 20, 0xFFFF0000}, {32, 20, 0}, {38, 20, 0}}},
      {"a Bezier type and a line: one line from the first point", {5, 20, 35, 20}, {3, 1}, false,
       {{20, 20, 0xFF0000FF}, {20, 10, 0}}},
      {"two lines: one line from the first point", {5, 20, 35, 20}, {1, 1}, false,
       {{20, 20, 0xFF0000FF}, {20, 30, 0}}},
  };
  for (const Case& c : cases) {
    Emf emf(40, 40);
    // The path goes into slot 2, named by the low byte of both drawing records. FillPath with
    // 0x8002 takes its colour from the data; DrawPath with 2 takes the slot of the pen, 1, from
    // there instead.
    emf.plus({Emf::plusHeader(), {EmfPlusObject, 0x201, pen}, {EmfPlusObject, 0x302, PlusPath(c.xy, c.types)},
              c.filled ? Emf::Plus{EmfPlusFillPath, 0x8002, red} : Emf::Plus{EmfPlusDrawPath, 2, penOne}});
    DibImage* image = draw(emf);
    ASSERT_NE(image, nullptr) << c.what;
    ExpectProbes(image, c.probes, c.what);
    DibImage_free(image);
  }
}

TEST_F(EmfTest, AnEmfPlusBitmapIsHeldOnceHoweverOftenItIsDrawn) {
  // Two 64 x 64 bitmaps, drawn 300 and 100 times as 4 x 4 tiles.
  std::vector<Emf::Plus> records = {Emf::plusHeader(), {EmfPlusObject, 0x501, emftest::plusBitmap(64, 64, 0xFFFF0000u)},
                                    {EmfPlusObject, 0x502, emftest::plusBitmap(64, 64, 0xFF0000FFu)}};
  // The 400 tiles fill the 80 x 80 picture in 20 columns and 20 rows. The first 300 make 15 rows,
  // so red ends at y = 60 and blue begins there.
  for (int i = 0; i < 400; i++)
    records.push_back(
        {EmfPlusDrawImage, uint16_t(i < 300 ? 1 : 2), emftest::plusDrawImage(64, 64, float(i % 20 * 4), float(i / 20 * 4), 4, 4)});
  Emf emf(80, 80);
  emf.plus(records);
  std::string bytes = emf.bytes();
  std::string why;
  Metafile* m = Emf_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why);
  ASSERT_NE(m, nullptr) << why;
  // That is 32,768 bytes for the two bitmaps. A recording that kept a copy for each drawing would
  // hold 400 of them.
  EXPECT_EQ(Metafile_pictureBytes(m), 2u * 64 * 64 * 4);
  // The picture is drawn while the recording still exists and probed after that is freed, so the
  // DIB has to own its pixels.
  DibImage* image = GdipImage_toDib(m, nullptr);
  Metafile_free(m);
  ASSERT_NE(image, nullptr);
  ExpectProbes(image, {{1, 1, 0xFFFF0000}, {78, 58, 0xFFFF0000}, {2, 62, 0xFF0000FF}, {78, 78, 0xFF0000FF}}, "tiles");
  DibImage_free(image);
}

// Points of a polyline that runs down and up every row of a w x h picture, n times.
std::vector<int> Zigzag(int n, int w, int h) {
  std::vector<int> xy;
  // Each step moves one column right and wraps at w, while y flips between the top and bottom
  // rows: for w = h = 1024 the points are (0, 0), (1, 1023), (2, 0), (3, 1023). Nearly every
  // segment thus crosses the full height, which makes a short record costly to draw.
  for (int i = 0; i < n; i++) xy.push_back(i % w), xy.push_back(i % 2 ? h - 1 : 0);
  return xy;
}

// The recording's colour at (x, y) when replayed at scale (top row first).
uint32_t ReplayedAt(const Metafile* m, float scale, int x, int y) {
  // The same matrix must go to the size query and to the replay, since the buffer is allocated
  // from the size it gives. On failure the result is 1, which is not the marker's colour. The
  // caller must keep (x, y) inside the scaled picture.
  const float matrix[6] = {scale, 0, 0, scale, 0, 0};
  int w = 0, h = 0;
  if (!Metafile_renderSize(m, matrix, &w, &h)) return 1;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  if (!Metafile_renderInto(m, matrix, reinterpret_cast<uint8_t*>(pixels.data()), 4 * w, false)) return 1;
  return pixels[size_t(y) * size_t(w) + size_t(x)];
}

TEST_F(EmfTest, DrawingsCostTheWorkOfTheirReplayAndTheRestPastTheBudgetIsLeftOut) {
  // Each file ends with a blue marker over the whole picture, which is drawn only when the work
  // before it fits the budget.
  std::string image, marker, fullPicture;
  image = emftest::plusBitmap(64, 64, 0xFFFF0000u);
  emftest::put32(&marker, 0xFF0000FFu);
  emftest::put32(&marker, 1);
  for (float v : {0.f, 0.f, 1024.f, 1024.f}) emftest::putF(&marker, v);
  fullPicture = emftest::plusDrawImage(64, 64, 0, 0, 1024, 1024);
  // The marker selects its own brush and the null pen, so the state left by a case does not change
  // its look. A clip or transform left in force would still affect it, so a case has to undo those
  // itself.
  auto withMarker = [](Emf e) {
    return e.brush(9, rgb(0, 0, 255)).select(9).nullPen().rect(0, 0, 1024, 1024).bytes();
  };
  // The callback gets the round's index so that round 0 can create and select objects once, before
  // the repeated drawing.
  auto repeat = [](int n, const std::function<void(Emf&, int)>& draw) {
    Emf e(1024, 1024);
    for (int i = 0; i < n; i++) draw(e, i);
    return e;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool whole;
  };
  // The cases spend their work in different ways: covered area, edges crossing many rows, clip
  // edges, dashes, huge shapes, glyph outlines, bare state changes and bitmap drawing. The first
  // alone covers 2,100 * 1,024 * 1,024, about 2.2 thousand million pixels. The last case guards
  // the other side: a crowded but ordinary picture must still be drawn to its end.
  const Case cases[] = {
      {"2,100 fills of the whole picture",
       withMarker(repeat(2100, [](Emf& e, int i) {
         if (i == 0) e.brush(1, rgb(255, 0, 0)).select(1).nullPen();
         e.rect(0, 0, 1024, 1024);
       })), false},
      {"a polyline of 20,000 points down and up every row",
       withMarker(Emf(1024, 1024).pen(1, 0, 1, rgb(255, 0, 0)).select(1)
                      .poly16(EMR_POLYLINE16, Zigzag(20000, 1024, 1024))), false},
      {"a polygon of 40,000 points down and up every row",
       withMarker(Emf(1024, 1024).brush(1, rgb(255, 0, 0)).select(1).nullPen()
                      .poly16(EMR_POLYGON16, Zigzag(40000, 1024, 1024))), false},
      {"fills under a clip path of 2,048 edges",
       withMarker(repeat(100, [](Emf& e, int i) {
         // The state is saved before the clip path is selected, so that the restore in the last
         // round lifts the clip. Without it the marker would be cut to the zigzag too.
         if (i == 0)
           e.saveDc().raw(EMR_BEGINPATH, "").poly16(EMR_POLYGON16, Zigzag(2048, 1024, 1024)).raw(EMR_ENDPATH, "")
               .words(EMR_SELECTCLIPPATH, {5}).brush(1, rgb(255, 0, 0)).select(1).nullPen();
         e.rect(0, 0, 1024, 1024);
         if (i == 99) e.restoreDc(-1);
       })), false},
      {"a line in dashes of one pixel, millions of pixels long",
       withMarker(Emf(1024, 1024).words(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x10007, 1, 0, 0xFF, 0, 2, 1, 1}).select(1)
                      .moveTo(-4000000, 0).lineTo(4000000, 1000)), false},
      {"1,000 ellipses a million times larger than the picture",
       withMarker(repeat(1000, [](Emf& e, int i) {
         if (i == 0) e.brush(1, rgb(255, 0, 0)).select(1).nullPen();
         e.ellipse(-2000000, -2000000, 2000000, 2000000);
       })), false},
      {"2,000 lines a million pixels wide",
       withMarker(repeat(2000, [](Emf& e, int i) {
         if (i == 0) e.words(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x10000, 1000000, 0, 0xFF, 0, 0}).select(1);
         e.moveTo(0, i % 1024).lineTo(1024, 1023 - i % 1024);
       })), false},
      {"a text of 1,200 glyphs of 192-point outlines, a thousand pixels high",
       withMarker(Emf(1024, 1024).font(1, -1000, u"IPAGothic").select(1).textColor(rgb(255, 0, 0))
                      .text(0, 0, std::u16string(1200, u'\u9A6B'), 1)), false},
      {"states saved and restored 300,000 times",
       withMarker(repeat(300000, [](Emf& e, int) { e.saveDc().restoreDc(-1); })), false},
      {"an EMF+ bitmap drawn 300 times over the whole picture",
       [&] {
         std::vector<Emf::Plus> records = {Emf::plusHeader(), {EmfPlusObject, 0x501, image}};
         for (int i = 0; i < 300; i++) records.push_back({EmfPlusDrawImage, 1, fullPicture});
         records.push_back({EmfPlusFillRects, 0x8000, marker});
         return Emf(1024, 1024).plus(records).bytes();
       }(), false},
      {"3,000 outlined discs and 50 lines of text",
       withMarker(repeat(3000, [](Emf& e, int i) {
         if (i == 0)
           e.brush(1, rgb(255, 0, 0)).select(1).pen(2, 0, 2, rgb(0, 0, 0)).select(2).font(3, -20, u"IPAGothic").select(3);
         e.ellipse(i % 50 * 20, i / 50 * 17, i % 50 * 20 + 40, i / 50 * 17 + 40);
         if (i % 60 == 0) e.text(0, i / 60 * 20, u"Every legitimate picture draws whole.", 0);
       })), true},
  };
  for (const Case& c : cases) {
    std::string why;
    Metafile* m = Emf_read(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &why);
    ASSERT_NE(m, nullptr) << c.what << ": " << why;
    if (c.whole) {
      // Running out of budget is no failure: Emf_read still returns a recording and gives the
      // reason in why. An empty why therefore means that nothing was left out.
      EXPECT_EQ(why, "") << c.what;
      // Replaying at 1/16 turns 1024 x 1024 into 64 x 64, which keeps the check cheap; (32, 32) is
      // the middle, well inside the marker.
      EXPECT_EQ(ReplayedAt(m, 1.0f / 16, 32, 32), 0xFF0000FFu) << c.what;
    } else {
      EXPECT_EQ(why, "more drawings than are drawn; the rest is left out") << c.what;
      EXPECT_NE(ReplayedAt(m, 1.0f / 16, 32, 32), 0xFF0000FFu) << c.what;
    }
    Metafile_free(m);
  }
  // What counts is the picture as it will be drawn: 2,100 fills of a 64 x 64 picture fit, but not
  // when it is to be drawn 16 times larger.
  Emf e(64, 64);
  e.brush(1, rgb(255, 0, 0)).select(1).nullPen();
  for (int i = 0; i < 2100; i++) e.rect(0, 0, 64, 64);
  std::string small = e.brush(9, rgb(0, 0, 255)).select(9).rect(0, 0, 64, 64).bytes();
  // Unscaled, the fills cover 2,100 * 64 * 64, about 8.6 million pixels. Sixteen times larger each
  // way makes that 256 times as much, the same 2.2 thousand million as the first case above.
  const float larger[6] = {16, 0, 0, 16, 0, 0};
  for (const float* matrix : {static_cast<const float*>(nullptr), larger}) {
    std::string why;
    Metafile* m = Emf_read(reinterpret_cast<const uint8_t*>(small.data()), small.size(), &why, matrix);
    ASSERT_NE(m, nullptr);
    // Both recordings are replayed at scale 1, so the matrix given to Emf_read matters here only
    // through the budget. The marker must show exactly when no matrix was given.
    EXPECT_EQ(ReplayedAt(m, 1, 32, 32) == 0xFF0000FFu, matrix == nullptr) << why;
    Metafile_free(m);
  }
}

TEST_F(EmfTest, DamagedFilesGiveNoPictureAndALogLine) {
  std::string good = Emf(20, 20).brush(1, rgb(255, 0, 0)).select(1).rect(0, 0, 10, 10).bytes();
  std::string withText = Emf(20, 20).text(0, 0, u"ab", 5).bytes();
  // Offsets count from the start of the file. 4 is the header's own size, 16 and 32 are the right
  // edges of bounds and frame, 40 is the signature, and 92 = 88 + 4 is the size field of the first
  // record. In the text record, 44 follows type and size (8), bounds (16), mode (4), two scales
  // (8) and the point (8), and holds the character count.
  auto patched = [](std::string s, size_t at, uint32_t v) {
    std::memcpy(&s[at], &v, 4);
    return s;
  };
  // The first record after the header starts at 88; CREATEBRUSHINDIRECT is 24 bytes long.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut inside a record", good.substr(0, 100)},
      {"no end-of-file record", good.substr(0, good.size() - 20)},
      {"a record size not in four-byte steps", patched(good, 92, 26)},
      {"a record size past the end", patched(good, 92, 4000)},
      {"a record size below eight", patched(good, 92, 4)},
      {"not an EMF header", patched(good, 40, 0x12345678)},
      {"a header record shorter than a header", patched(good, 4, 40)},
      {"a text record whose string runs past it", patched(withText, 88 + 44, 1000)},
      {"a polygon whose count runs past it", Emf(20, 20).words(EMR_POLYGON16, {0, 0, 0, 0, 50000, 1, 2}).bytes()},
      {"a frame and bounds without size", patched(patched(good, 16, 0), 32, 0)},
      {"", ""},
  };
  for (const Case& c : cases) {
    writeFile("bad.emf", c.bytes);
    // Cleared for each case, so that the line looked for below cannot be left over from an earlier
    // one.
    clearLog();
    EXPECT_EQ(GdipImage_loadMetafile(u"bad.emf", nullptr), nullptr) << c.what;
    EXPECT_TRUE(logged(u"! GdipImage_loadMetafile: ")) << c.what;
  }
  EXPECT_EQ(GdipImage_loadMetafile(u"missing.emf", nullptr), nullptr);
  EXPECT_TRUE(logged(u"! GdipImage_loadMetafile: cannot open missing.emf"));
  writeFile("good.emf", good);
  // The unpatched file must draw, which ties the refusals above to the damage done and not to the
  // base file.
  DibImage* image = GdipImage_loadMetafile(u"good.emf", nullptr);
  ASSERT_NE(image, nullptr);
  DibImage_free(image);
}

TEST_F(EmfTest, SizesUnderATransformAndThroughTheDibChain) {
  writeFile("bg/pic.emf", Emf(30, 20).brush(1, rgb(255, 0, 0)).select(1).nullPen().rect(0, 0, 30, 20).bytes());
  int w = 0, h = 0;
  // This call gives only the size. The width is 30 * 2 + 0.5 = 60.5 and the height 20 * 0.5 = 10,
  // so the translation counts towards the size and a part pixel takes a whole one.
  ASSERT_TRUE(GdipImage_loadFileXform(u"bg/pic.emf", 2, 0, 0, 0.5f, 0.5f, 0, &w, &h));
  EXPECT_EQ(w, 61);  // 60.5 rounded up
  EXPECT_EQ(h, 10);
  DibImage* scaled = GdipImage_loadMetafileXform(u"bg/pic.emf", 2, 0, 0, 0.5f, 0.5f, 0);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->header.biWidth, 61);
  EXPECT_EQ(scaled->header.biHeight, 10);
  EXPECT_EQ(Px(scaled, 30, 5), 0xFFFF0000u);
  DibImage_free(scaled);
  EXPECT_FALSE(GdipImage_loadFileXform(u"bg/none.emf", 1, 0, 0, 1, 0, 0, &w, &h));
  // The DIB chain draws a name ending in ".emf"; its size by name needs no drawing.
  Resource* dib = DibRes_open(u"bg/pic.emf");
  ASSERT_NE(dib, nullptr);
  auto* image = static_cast<const DibImage*>(Resource_data(dib));
  EXPECT_EQ(image->header.biBitCount, 32);
  EXPECT_EQ(image->header.biWidth, 30);
  EXPECT_EQ(Px(image, 15, 10), 0xFFFF0000u);
  Resource_release(dib);
  // Reset so that the sizes checked next must come from DiffImage_size and not from the call
  // above.
  w = h = 0;
  EXPECT_EQ(DiffImage_size(u"bg/pic.emf", &w, &h), 1);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  // ImageRes_open makes it an IMAGETEX, measured by name before it loads.
  Resource* tiles = ImageRes_open(u"bg/pic.emf");
  ASSERT_EQ(Resource_typeId(tiles), ResourceTypeIds().imageTex);
  Resource_release(tiles);
}

TEST_F(EmfTest, TheStreamAdapterAnswersAsIStreamDoes) {
  // 2,503 bytes in all; the seeks, the short read and the copy below are worked out from this
  // length.
  writeFile("s.bin", std::string(2500, 'x') + "end");
  CStreamIO* a = CStreamIO::create(StreamIO_Open(u"s.bin", u"FILE"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CStreamIO::create(nullptr), nullptr);
  void* object = nullptr;
  EXPECT_EQ(a->QueryInterface(nullptr, &object), E_NOTIMPL);
  // A new adapter starts with one reference, so AddRef answers 2 and Release goes back to 1. The
  // last Release at the end of the test must then answer 0.
  EXPECT_EQ(a->AddRef(), 2u);
  EXPECT_EQ(a->Release(), 1u);
  uint64_t position = 0;
  // Origin 2 counts from the end: 2,503 - 3 = 2,500, where "end" starts. Origin 1 is the current
  // position, and 3 is no origin at all, hence the failure below.
  EXPECT_EQ(a->Seek(-3, 2, &position), S_OK);
  EXPECT_EQ(position, 2500u);
  char tail[8] = {};
  uint32_t read = 0;
  EXPECT_EQ(a->Read(tail, 8, &read), S_OK);  // a short read is still S_OK
  EXPECT_EQ(read, 3u);
  EXPECT_STREQ(tail, "end");
  EXPECT_EQ(a->Seek(0, 3, &position), E_FAIL);
  STATSTG st;
  // The null pointer says that the new position is not wanted. Position 7 is chosen so that a Stat
  // that moved the stream to measure it, without moving back, would be noticed.
  a->Seek(7, 0, nullptr);
  EXPECT_EQ(a->Stat(&st, 0), S_OK);
  EXPECT_EQ(st.cbSize, 2503u);
  EXPECT_EQ(st.type, STGTY_STREAM);
  ASSERT_NE(st.pwcsName, nullptr);
  EXPECT_EQ(st.pwcsName[0], u'\0');
  // The name is an allocated empty string that belongs to the caller, so it is freed here. With
  // STATFLAG_NONAME the pointer is null and nothing needs freeing.
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(a->Seek(0, 1, &position), S_OK);
  EXPECT_EQ(position, 7u);  // Stat kept the position
  EXPECT_EQ(a->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);
  // CopyTo: blocks of 1,024 bytes until the count is used up or a read comes short.
  CStreamIO* out = CStreamIO::create(StreamIO_Open(u"copy.bin", u"FILE_O"));
  ASSERT_NE(out, nullptr);
  uint64_t copied = 0, written = 0;
  // Copying starts at the current position, 7, so 2,503 - 7 = 2,496 bytes are left, fewer than the
  // 5,000 asked for. They go in blocks of 1,024, 1,024 and 448, and the short third block ends the
  // copy with S_OK.
  EXPECT_EQ(a->CopyTo(out, 5000, &copied, &written), S_OK);
  EXPECT_EQ(copied, 2496u);
  EXPECT_EQ(written, 2496u);
  // Dropping the only reference closes the output stream, which has to happen before the file's
  // size on disk is read.
  out->Release();
  EXPECT_EQ(std::filesystem::file_size(dir_ / "copy.bin"), 2496u);
  for (HRESULT r : {a->SetSize(1), a->Commit(0), a->Revert(), a->LockRegion(0, 1, 0), a->UnlockRegion(0, 1, 0)})
    EXPECT_EQ(r, E_NOTIMPL);
  CStreamIO* copy = nullptr;
  EXPECT_EQ(a->Clone(&copy), E_NOTIMPL);
  EXPECT_EQ(a->Release(), 0u);  // closes the stream
}

TEST_F(EmfTest, VarnetoolImageWritesTheDrawnMetafile) {
  writeFile("pic.emf", Emf(40, 30).brush(1, rgb(255, 0, 0)).select(1).nullPen().rect(0, 0, 20, 30).brush(2, rgb(0, 0, 255)).select(2).ellipse(20, 0, 40, 30).bytes());
  std::string png = (dir_ / "out.png").string();
  std::string tool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
  // The shell changes to the test's folder because pic.emf is a relative name, while the PNG path
  // is given in full. Quotes keep paths with spaces whole, and the tool's output is thrown away,
  // so a failure shows only in the exit status.
  std::string command = "cd '" + dir_.string() + "' && '" + tool + "' image pic.emf '" + png + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  PngPixels shot;
  ASSERT_TRUE(Png_read(png, &shot));
  ASSERT_EQ(shot.width, 40u);
  ASSERT_EQ(shot.height, 30u);
  // The probes hit the middle of each shape: the red rectangle fills columns 0 to 19, and the blue
  // ellipse is centred on (30, 15).
  EXPECT_EQ(shot.at(10, 15), 0xFFFF0000u);
  EXPECT_EQ(shot.at(30, 15), 0xFF0000FFu);
  EXPECT_EQ(shot.at(21, 1) >> 24, 0u);  // outside the ellipse
}

}  // namespace
