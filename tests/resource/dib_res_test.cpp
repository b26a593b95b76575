// Pictures by name: blanks, filtered names, "diff.csv" composites, named tables, deep-zoom
// pastes, ImageRes_open's WebP preference, metafile sizes, names that load themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/game_folder.h"
#include "image_fixtures.h"
#include "resource/dib_res.h"
#include "resource/emf_records.h"
#include "resource/image_file.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"

namespace {

using namespace imgtest;

// Reads a pixel of a 32-bit image as 0xAARRGGBB: the bytes lie as B, G, R, A, so a little-endian
// load puts alpha on top. y counts from the top row; nothing checks the bounds or the bit depth.
uint32_t Px32(const DibImage* d, int x, int y) {
  uint32_t v;
  std::memcpy(&v, DibImage_rowFromTop(d, y) + 4 * x, 4);
  return v;
}

// A flat RGBA PNG of one colour (0xAARRGGBB).
std::string FlatPng(int w, int h, uint32_t argb) {
  PngSpec s;
  s.width = w;
  s.height = h;
  // Channel 3 is alpha in the top byte; channels 0 to 2 shift by 16, 8 and 0. For 0xFF102030, c =
  // 1 gives 0x20.
  s.sample = [argb](int, int, int c) { return int((argb >> (c == 3 ? 24 : 16 - 8 * c)) & 255); };
  return Png(s);
}

class DibResTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    ResourceTypes_setup();
  }
  // The pointer is borrowed from the resource, so read pixels before releasing it.
  const DibImage* image(Resource* r) { return static_cast<const DibImage*>(Resource_data(r)); }
};

TEST_F(DibResTest, Blanks) {
  Resource* r = DibRes_open(u"x$24,8,8");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(image(r)->header.biBitCount, 24);
  EXPECT_EQ(image(r)->header.biWidth, 8);
  // Eight pixels of 3 bytes make a 24-byte row, already a multiple of 4, so there is no padding;
  // the size counts pixels without the header.
  EXPECT_EQ(Resource_size(r), 24 * 8);
  Resource_release(r);
  EXPECT_EQ(DibRes_open(u"x$24,8"), nullptr);
  EXPECT_EQ(DibRes_open(u"x$24,-8,8"), nullptr);
}

TEST_F(DibResTest, FilteredNames) {
  writeFile("bg/file.png", FlatPng(4, 4, 0xFF102030));
  static std::u16string seen;
  // The static outlives a run of the test, so a repeated run must not start with the old filter
  // text.
  seen.clear();
  ResourceHooks hooks{};
  // The lambda captures nothing and reaches seen because it is static. It changes only the copy's
  // first byte, blue, so 0xFF102030 becomes 0xFF102099 and a write to the shared base would show
  // up below.
  hooks.applyFilter = [](void*, const DibImage* in, const char16_t* filter) {
    seen = filter;
    DibImage* copy = DibImage_clone(in);
    DibImage_rowFromTop(copy, 0)[0] = 0x99;
    return copy;
  };
  Resource_setHooks(&hooks);
  Resource* f = DibRes_open(u"bg/file.png@blur 2");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(seen, u"blur 2");
  EXPECT_EQ(Px32(image(f), 0, 0), 0xFF102099u);
  // The base stayed cached (parked) as a resource of its own, unchanged.
  EXPECT_EQ(ResMan_parkedCount(ResourceTypeIds().dib), 1);
  // The other letter case must find the same cached base; being loaded already shows that it was
  // not opened afresh.
  Resource* base = Resource_open(u"BG/FILE.PNG", u"DIB");
  EXPECT_FALSE(Resource_isUnloaded(base));
  EXPECT_EQ(Px32(image(base), 0, 0), 0xFF102030u);
  Resource_release(base);
  Resource_release(f);
  // A missing base fails with its line; without a filter the name fails.
  EXPECT_EQ(DibRes_open(u"bg/none.png@blur 2"), nullptr);
  EXPECT_TRUE(logged(u"Ropen error : bg/none.png"));
  Resource_setHooks(nullptr);
  // The base file exists here, so the failure comes from the filter alone: no unfiltered picture
  // is handed back in its place.
  EXPECT_EQ(DibRes_open(u"bg/file.png@inv"), nullptr);
}

TEST_F(DibResTest, DiffCsvComposites) {
  // The first line is the canvas size, the first row the base, and each later row a delta with its
  // x and y.
  writeFile("face/diff.csv", "800,600\r\nbase.png,0,0\r\nface01.png,120,40\r\nnoext.png,0,0\r\n");
  writeFile("face/base.png", FlatPng(800, 600, 0xFF0000FF));
  writeFile("face/face01.png", FlatPng(20, 10, 0xFFFF0000));
  writeFile("face/noext.png", FlatPng(2, 2, 0xFF00FF00));
  // Letter case and whatever follows the first dot do not matter when a delta is looked up.
  for (const char16_t* name : {u"face/face01.png", u"face/face01.bmp", u"face/FACE01.x.y"}) {
    Resource* r = DibRes_open(name);
    ASSERT_NE(r, nullptr);
    const DibImage* d = image(r);
    EXPECT_EQ(d->header.biWidth, 800);
    EXPECT_EQ(d->header.biHeight, 600);
    // The 20 x 10 delta at (120,40) covers x 120 to 139 and y 40 to 49; the probes sit on its
    // corners and just outside them.
    EXPECT_EQ(Px32(d, 119, 40), 0xFF0000FFu);
    EXPECT_EQ(Px32(d, 120, 40), 0xFFFF0000u);
    EXPECT_EQ(Px32(d, 139, 49), 0xFFFF0000u);
    EXPECT_EQ(Px32(d, 140, 50), 0xFF0000FFu);
    Resource_release(r);
  }
  // A name without "." gets ".png" for its delta.
  Resource* n = DibRes_open(u"face/noext");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Px32(image(n), 1, 1), 0xFF00FF00u);
  Resource_release(n);
  // A row naming a missing file leaves its part as the base shows it.
  Resource* m = DibRes_open(u"face/face02.png");
  ASSERT_NE(m, nullptr);
  // This point lies inside face01's rectangle, so blue also shows that no other row's delta was
  // pasted.
  EXPECT_EQ(Px32(image(m), 130, 45), 0xFF0000FFu);
  Resource_release(m);
  int w = 0, h = 0;
  // The size is that of the whole canvas, not of the 20 x 10 delta.
  EXPECT_EQ(DiffImage_size(u"face/face01.bmp", &w, &h), 1);
  EXPECT_EQ(w, 800);
  // A folder without "diff.csv" loads the file itself.
  writeFile("bg/a.png", FlatPng(3, 2, 0xFF123456));
  Resource* plain = DibRes_open(u"bg/a.png");
  EXPECT_EQ(image(plain)->header.biWidth, 3);
  Resource_release(plain);
  EXPECT_EQ(DiffImage_size(u"bg/a.png", &w, &h), 1);
  EXPECT_EQ(h, 2);
}

TEST_F(DibResTest, NamedTablesAndLoops) {
  // Placed at 1,1, c.png would cover both probed pixels, so red at either would reveal that it was
  // pasted.
  writeFile("set/pair.csv", "10,10\r\na.png,0,0\r\nb.png,5,5\r\nc.png,1,1\r\n");
  writeFile("set/a.png", FlatPng(10, 10, 0xFF0000FF));
  writeFile("set/b.png", FlatPng(10, 10, 0xFF00FF00));
  writeFile("set/c.png", FlatPng(10, 10, 0xFFFF0000));
  Resource* r = DibRes_open(u"set/pair.csv");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Px32(image(r), 4, 4), 0xFF0000FFu);
  EXPECT_EQ(Px32(image(r), 5, 5), 0xFF00FF00u);  // rows 1 and 2 only: c.png is not pasted
  Resource_release(r);
  // Tables naming each other: the inner load of an object already loading on this thread
  // fails instead of waiting for itself.
  writeFile("loop/a.csv", "4,4\r\nb.csv,0,0\r\n");
  writeFile("loop/b.csv", "4,4\r\na.csv,0,0\r\n");
  Resource* loop = DibRes_open(u"loop/a.csv");
  // Only the inner load fails; the outer table still yields a picture.
  ASSERT_NE(loop, nullptr);
  EXPECT_TRUE(logged(u"a load needs its own result"));
  Resource_release(loop);
}

TEST_F(DibResTest, DeepZoomPaste) {
  // After the 300 x 260 size and the 2 x 2 grid come rows of tile names, looked up in tex/ without
  // an extension. Cells start at multiples of 256, so the right column is 44 wide and the bottom
  // row 4 high; t3 must be clipped to 44 x 4.
  writeFile("zoom/a.dzi", "dzi\r\n300,260\r\n\r\n2,2\r\nt0,t1\r\n,t3\r\n");
  writeFile("zoom/tex/t0.png", FlatPng(256, 256, 0xFF0000FF));
  writeFile("zoom/tex/t1.webp", Webp(44, 256, std::vector<uint32_t>(44 * 256, 0xFF00FF00u)));  // no .png
  writeFile("zoom/tex/t3.png", FlatPng(300, 300, 0xFFFF0000));  // larger than a tile
  DibImage* d = DibImage_load(u"zoom/a.dzi");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->header.biWidth, 300);
  EXPECT_EQ(Px32(d, 255, 255), 0xFF0000FFu);
  EXPECT_EQ(Px32(d, 299, 0), 0xFF00FF00u);
  EXPECT_EQ(Px32(d, 0, 256), 0u);  // the empty cell
  EXPECT_EQ(Px32(d, 299, 259), 0xFFFF0000u);
  // This image was loaded directly rather than through a resource, so the caller frees it.
  DibImage_free(d);
  writeFile("zoom/b.dzi", "DZ\r\n4,4\r\n");
  EXPECT_EQ(DibImage_load(u"zoom/b.dzi"), nullptr);
}

TEST_F(DibResTest, ImageResOpenPrefersWebp) {
  writeFile("bg/room.png", FlatPng(2, 2, 0xFF000000));
  struct Case {
    // The order matters: the first case needs the folder without room.webp, which the second case
    // adds. Only the extension in the key changes; the filter suffix stays.
    bool webp;
    const char16_t* key;
  } cases[] = {{false, u"bg/room.png@blur 2"}, {true, u"bg/room.webp@blur 2"}};
  for (const Case& c : cases) {
    if (c.webp) writeFile("bg/room.webp", Webp(2, 2, std::vector<uint32_t>(4, 0xFF000000u)));
    Resource* r = ImageRes_open(u"bg/room.png@blur 2");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Resource_typeId(r), ResourceTypeIds().texture);
    // Opening only picks the type and key; nothing is decoded yet, so the filter needs no hook
    // here.
    EXPECT_TRUE(Resource_isUnloaded(r));
    EXPECT_EQ(std::u16string(static_cast<const TextureKey*>(Resource_key(r))->name), c.key);
    Resource_release(r);
  }
  // Neither this file nor the PSB exists, so the type comes from the name alone, whatever the
  // extension's case.
  Resource* emf = ImageRes_open(u"bg/a.emf");
  EXPECT_EQ(Resource_typeId(emf), ResourceTypeIds().imageTex);
  Resource_release(emf);
  Resource* psb = ImageRes_open(u"chara/a.PSB");
  EXPECT_EQ(Resource_typeId(psb), ResourceTypeIds().psb);
  EXPECT_EQ(Resource_loadWait(psb), 0);  // no motion player here
  Resource_release(psb);
}

TEST_F(DibResTest, EmfHeaderSize) {
  // A bare 88-byte header: record type at 0, bounds as left, top, right, bottom from 8, signature
  // at 40. The size is 110 - 10 by 70 - 20.
  std::string h(88, '\0');
  auto put = [&](int at, int32_t v) { std::memcpy(&h[size_t(at)], &v, 4); };
  put(0, EMR_HEADER);
  put(8, 10);
  put(12, 20);
  put(16, 110);
  put(20, 70);
  put(40, int32_t(ENHMETA_SIGNATURE));
  writeFile("a.emf", h);
  int w = -1, ht = -1;
  EXPECT_EQ(Emf_getSize(u"a.emf", nullptr, &w, &ht), 1);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(ht, 50);
  // The size is transformed as a point, so the offset counts: 100 * 0.5 + 0.2 = 50.2, and 50 *
  // 0.25 = 12.5 rounds up to 13.
  EXPECT_EQ(Emf_getSizeXform(u"a.emf", 0.5f, 0, 0, 0.25f, 0.2f, 0, &w, &ht), 1);
  EXPECT_EQ(w, 51);  // 50.2 rounded up
  EXPECT_EQ(ht, 13);
  // Eight bytes short of a full header, the file is refused and the outputs keep their old values.
  writeFile("b.emf", h.substr(0, 80));
  w = -1;
  EXPECT_EQ(Emf_getSize(u"b.emf", nullptr, &w, &ht), 0);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(GdipImage_loadMetafile(u"a.emf", nullptr), nullptr);
}

}  // namespace
