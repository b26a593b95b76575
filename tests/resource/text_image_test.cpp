// Text images on the headless device: keys, the three renderers (the game's face through
// FreeType, installed faces through the GDI stand-in horizontally and vertically), the
// textures in both depths, rebuilding from the parked bitmap, and the glyph draw of a bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "font_fixture.h"
#include "render/direct3d.h"
#include "render/render_fixture.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/text_image.h"
#include "scene/resource_draws.h"

namespace {

class TextImageTest : public FontFolderTest {
protected:
  void SetUp() override {
    FontFolderTest::SetUp();
    device(false);
    ResourceTypes_setup();
    addFace("T.otf");
    FontList_addFile(u"T.otf");               // 0 T, 1 @T
    FontList_add(u"IPAGothic", 1);            // 2
    FontList_add(u"@IPAGothic", 1);           // 3
  }
  void TearDown() override {
    for (Resource* r : opened_) Resource_release(r);
    ResMan_resetForTests();
    Direct3D_release();
    FontFolderTest::TearDown();
  }
  void device(bool hicolor) {
    Direct3D_release();
    Direct3DSettings s;
    s.backBufferWidth = 128;
    s.backBufferHeight = 72;
    s.hicolor = hicolor;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
  }
  Resource* Keep(Resource* r) {
    if (r) opened_.push_back(r);
    return r;
  }
  // The loaded bitmap of a text, kept open for the test.
  const TextBitmap* Bitmap(const char16_t* text, int size, int font) {
    Resource* r = Keep(TextBmp_open(text, size, font, 0));
    if (!r || !Resource_loadWait(r)) return nullptr;
    return static_cast<const TextBitmap*>(Resource_record(r));
  }
  static std::vector<uint8_t> Coverage(const TextBitmap* b) {
    return std::vector<uint8_t>(b->coverage(), b->coverage() + b->width * b->height);
  }
  static uint32_t Texel(IDirect3DTexture9* t, int x, int y) {
    D3DLOCKED_RECT lr;
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + size_t(x) * Gfx_BytesPerPixel(d.Format),
                Gfx_BytesPerPixel(d.Format));
    t->UnlockRect(0);
    return v;
  }
  std::vector<Resource*> opened_;
};

TEST_F(TextImageTest, OneObjectPerKey) {
  Resource* a = Keep(TextTex_open(u"あ", 20, 0, 0));
  ASSERT_TRUE(a);
  EXPECT_EQ(Keep(TextTex_openPlain(u"あ", 20, 0)), a);
  EXPECT_NE(Keep(TextTex_open(u"あ", 21, 0, 0)), a);
  EXPECT_NE(Keep(TextTex_open(u"あ", 20, 1, 0)), a);
  EXPECT_NE(Keep(TextTex_open(u"い", 20, 0, 0)), a);
  EXPECT_EQ(std::u16string(TextTex_text(a)), u"あ");
  // -1 is the current entry.
  FontList_setup(nullptr);
  FontList_select(1);  // the second selectable face: IPAGothic, entry 2
  ASSERT_EQ(FontList_getCurrentIndex(), 2);
  EXPECT_EQ(Keep(TextTex_open(u"あ", 20, -1, 0)), Keep(TextTex_open(u"あ", 20, 2, 0)));
  EXPECT_EQ(TextTex_open(u"", 20, 0, 0), nullptr);
  EXPECT_EQ(TextTex_open(nullptr, 20, 0, 0), nullptr);
  EXPECT_EQ(TextTex_texture(a), nullptr);  // not loaded by opening
}

TEST_F(TextImageTest, UnloadedSizesAreMeasuredWithoutRendering) {
  Resource* r = Keep(TextTex_open(u"あい", 24, 0, 0));
  int before = TextBmp_renderCount();
  int w = 0, h = 0;
  TextTex_size(r, &w, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(TextBmp_renderCount(), before);
  EXPECT_TRUE(Resource_isUnloaded(r));
  TextTex_size(nullptr, &w, &h);
  EXPECT_EQ(w + h, 0);
}

TEST_F(TextImageTest, TheGameFaceFillsTheFirstCharactersBox) {
  const TextBitmap* b = Bitmap(u"■", 24, 0);
  ASSERT_TRUE(b);
  VX_FONT* font = Font_create(24, u"T");
  VX_DC* dc = FontDC_create(font);
  FontDC_selectFont(dc, font);
  Font_release(font);
  RECT box{};
  ASSERT_EQ(FontDC_charRect(dc, u'■', &box), 1);
  FontDC_destroy(dc);
  EXPECT_EQ(b->width, box.right - box.left);
  EXPECT_EQ(b->height, box.bottom - box.top);
  EXPECT_EQ(b->coverage()[(b->height / 2) * b->width + b->width / 2], 255);  // inside the square
  // What lies beyond the first character's box is cut off.
  const TextBitmap* longer = Bitmap(u"■■x", 24, 0);
  ASSERT_TRUE(longer);
  EXPECT_EQ(Coverage(longer), Coverage(b));
  // The texture: white, alpha the coverage.
  Resource* t = Keep(TextTex_open(u"■", 24, 0, 0));
  ASSERT_TRUE(Resource_loadWait(t));
  int w = 0, h = 0;
  TextTex_size(t, &w, &h);
  EXPECT_EQ(w, b->width);
  EXPECT_EQ(h, b->height);
  IDirect3DTexture9* texture = TextTex_texture(t);
  ASSERT_TRUE(texture);
  EXPECT_EQ(Texel(texture, w / 2, h / 2), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(texture, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// The cell height of an installed face at a size, through the stand-in.
int CellHeight(const char16_t* face, int size) {
  LOGFONTW lf{};
  lf.lfHeight = -size;
  std::memcpy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
  GdiFont* f = Gdi_createFontIndirect(&lf);
  GdiDC* dc = Gdi_createCompatibleDC();
  Gdi_selectFont(dc, f);
  TEXTMETRICW tm{};
  Gdi_getTextMetrics(dc, &tm);
  Gdi_selectFont(dc, Gdi_stockSystemFont());
  Gdi_deleteDC(dc);
  Gdi_deleteFont(f);
  return tm.tmHeight;
}

TEST_F(TextImageTest, InstalledFacesDrawAtFourTimesTheSizeIn17Levels) {
  // A size whose cell at four times is a multiple of 4, so that every box holds 16 pixels.
  int size = 12;
  while (CellHeight(u"IPAGothic", size * 4) % 4) size++;
  const TextBitmap* b = Bitmap(u"漢字", size, 2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 2 * size);
  EXPECT_EQ(b->height, CellHeight(u"IPAGothic", size * 4) / 4);
  std::set<int> levels;
  for (int k = 0; k <= 16; k++) levels.insert(k * 255 / 16);
  std::vector<uint8_t> seen = Coverage(b);
  for (uint8_t v : seen) EXPECT_TRUE(levels.count(v)) << int(v);
  std::set<uint8_t> distinct(seen.begin(), seen.end());
  EXPECT_GT(distinct.size(), 3u);  // edges take intermediate values
}

TEST_F(TextImageTest, VerticalInstalledFacesDrawTheGlyphOutline) {
  const TextBitmap* b = Bitmap(u"漢字", 24, 3);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, CellHeight(u"IPAGothic", 24));  // the text height
  EXPECT_EQ(b->height, 24);  // the first character's advance
  std::vector<uint8_t> seen = Coverage(b);
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 251);  // level 64
  // A blank has no outline, so no bitmap.
  Resource* blank = Keep(TextBmp_open(u"　", 24, 3, 0));
  EXPECT_FALSE(Resource_loadWait(blank));
}

TEST(GlyphBitmap, LevelsBecomeWhiteWithAlphaOf65ths) {
  const uint8_t levels[4] = {0, 32, 64, 64};  // one row, pitch 4
  GdiBitmap* b = GlyphBitmap_create(levels, 4, 3, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->pixels[0], 0x00FFFFFFu);
  EXPECT_EQ(b->pixels[1], 0x7DFFFFFFu);  // 125
  EXPECT_EQ(b->pixels[2], 0xFBFFFFFFu);  // 251
  Gdi_freeBitmap(b);
}

TEST_F(TextImageTest, SixteenBitTexturesKeepTheTopFourBitsOfCoverage) {
  device(true);
  TextBitmap* b = TextBitmap_create(3, 1);
  const uint8_t coverage[3] = {0xB7, 0x00, 0xFF};
  std::memcpy(b->coverage(), coverage, 3);
  IDirect3DTexture9* t = TextTex_createTexture(b);
  ASSERT_TRUE(t);
  D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_A4R4G4B4);
  EXPECT_EQ(Texel(t, 0, 0), 0xBFFFu);
  EXPECT_EQ(Texel(t, 1, 0), 0x0FFFu);
  EXPECT_EQ(Texel(t, 2, 0), 0xFFFFu);
  t->Release();
  device(false);
  t = TextTex_createTexture(b);
  EXPECT_EQ(Texel(t, 0, 0), 0xB7FFFFFFu);
  t->Release();
  TextBitmap_free(b);
}

TEST_F(TextImageTest, ATextureDroppedComesBackFromItsParkedBitmap) {
  Resource* t = Keep(TextTex_open(u"字", 30, 0, 0));
  int before = TextBmp_renderCount();
  ASSERT_TRUE(Resource_loadWait(t));
  EXPECT_EQ(TextBmp_renderCount(), before + 1);
  EXPECT_EQ(ResMan_parkedCount(ResourceTypeIds().textBmp), 1);
  // What a device reset does to the text textures.
  ResMan_purgeType(u"TextTex");
  EXPECT_TRUE(Resource_isUnloaded(t));
  ASSERT_TRUE(Resource_loadWait(t));
  EXPECT_NE(TextTex_texture(t), nullptr);
  EXPECT_EQ(TextBmp_renderCount(), before + 1);  // not rendered again
}

TEST_F(TextImageTest, ABarIsDrawnWithItsJunctionCopies) {
  ASSERT_TRUE(Direct3D_beginScene());
  SetScreenCamera(128, 72);
  RectF dst{0, 0, 16, 16}, src{0, 0, 16, 16};
  EXPECT_EQ(Render_drawTextRes(&dst, &src, Keep(TextTex_open(u"―", 24, 0, 0))), 6);  // left, top, bottom
  EXPECT_EQ(Render_drawTextRes(&dst, &src, Keep(TextTex_open(u"あ", 24, 0, 0))), 9);  // every side
  EXPECT_EQ(Render_drawTextRes(&dst, &src, Keep(TextTex_open(u"　", 24, 0, 0))), 0);  // blank
  EXPECT_EQ(Render_drawTextResStyled(&dst, &src, Keep(TextTex_open(u"―", 24, 0, 0)), 2), 3);
  Direct3D_endScene();
}

}  // namespace
