// The GDI stand-in over the installed IPA fonts: what is listed, metrics and extents of a
// LOGFONT, one-bit text drawn into a bitmap, 65-level glyph outlines, names that are not
// installed, and the image composition the text images use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/font_config.h"
#include "platform/fonts/fonts.h"

namespace {

LOGFONTW LogFont(const char16_t* face, int size) {
  LOGFONTW lf{};
  lf.lfHeight = -size;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; i++) lf.lfFaceName[i] = face[i];
  return lf;
}

std::vector<std::u16string> Listed(int charSet) {
  std::vector<std::u16string> names;
  Gdi_enumFontFamilies(
      charSet,
      [](void* user, const LOGFONTW* font, int type) {
        if (type == TRUETYPE_FONTTYPE) static_cast<std::vector<std::u16string>*>(user)->push_back(font->lfFaceName);
      },
      &names);
  return names;
}

// A context with a font of the face selected, and the font.
struct Context {
  explicit Context(const char16_t* face, int size) {
    LOGFONTW lf = LogFont(face, size);
    font = Gdi_createFontIndirect(&lf);
    dc = Gdi_createCompatibleDC();
    if (font) Gdi_selectFont(dc, font);
  }
  ~Context() {
    Gdi_selectFont(dc, Gdi_stockSystemFont());
    Gdi_deleteDC(dc);
    Gdi_deleteFont(font);
  }
  GdiFont* font;
  GdiDC* dc;
};

TEST(GdiFonts, ListsJapaneseFamiliesInBothFormsAndTheDefaultFace) {
  std::vector<std::u16string> names = Listed(SHIFTJIS_CHARSET);
  auto has = [&](const std::u16string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(has(u"IPAGothic"));
  EXPECT_TRUE(has(u"@IPAGothic"));
  EXPECT_TRUE(has(u"ＭＳ ゴシック"));
  EXPECT_TRUE(has(u"@ＭＳ ゴシック"));
  EXPECT_FALSE(has(u"DejaVu Sans"));  // no Japanese coverage
  // Each face directly followed by its vertical form.
  for (size_t i = 0; i + 1 < names.size(); i += 2) EXPECT_EQ(u"@" + names[i], names[i + 1]);
}

TEST(GdiFonts, MissingFacesDrawWithTheFallback) {
  std::string ipa, missing, chosen;
  ASSERT_TRUE(Gdi_faceFile(u"IPAGothic", &ipa, nullptr));
  ASSERT_TRUE(Gdi_faceFile(u"@ＭＳ ゴシック", &missing, nullptr));
  EXPECT_EQ(missing, ipa);
  Gdi_setFallbackFace(u"IPAMincho");
  ASSERT_TRUE(Gdi_faceFile(u"No Such Face", &chosen, nullptr));
  EXPECT_NE(chosen, ipa);
  EXPECT_NE(chosen.find("ipam"), std::string::npos) << chosen;
}

// The first face listed is what a game without faces of its own draws with: the fallback face,
// whatever other Japanese faces the machine has (one whose name sorts first included); only
// when the fallback is missing too, the default face, drawn with fontconfig's best match.
TEST(GdiFonts, TheFallbackIsListedFirstBeforeACompetingJapaneseFace) {
  {
    CompetingFontConfig fonts(std::filesystem::path(testing::TempDir()) / "competing_fonts");
    fonts.use();
    Gdi_resetForTests();  // the installed faces read again, under that configuration
    std::vector<std::u16string> names = Listed(SHIFTJIS_CHARSET);
    ASSERT_GE(names.size(), 4u);
    EXPECT_NE(std::find(names.begin(), names.end(), CompetingFontConfig::kCompetingFace), names.end())
        << "the competing face is installed";
    EXPECT_EQ(names[0], u"IPAGothic");
    EXPECT_EQ(names[1], u"@IPAGothic");

    Gdi_setFallbackFace(u"No Such Fallback");
    names = Listed(SHIFTJIS_CHARSET);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], u"ＭＳ ゴシック");
    EXPECT_EQ(names[1], u"@ＭＳ ゴシック");
    std::string drawn;
    EXPECT_TRUE(Gdi_faceFile(u"ＭＳ ゴシック", &drawn, nullptr));
    EXPECT_FALSE(drawn.empty());
  }
  Gdi_resetForTests();  // back to the machine's faces for the tests after this one
}

TEST(GdiFonts, MetricsAndExtentsOfANegativeHeight) {
  Context c(u"IPAGothic", 20);
  ASSERT_TRUE(c.font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(Gdi_getTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);  // the em is the height asked for
  SIZE one{}, two{};
  ASSERT_TRUE(Gdi_getTextExtentPoint32(c.dc, u"漢", 1, &one));
  ASSERT_TRUE(Gdi_getTextExtentPoint32(c.dc, u"漢字", 2, &two));
  EXPECT_EQ(one.cx, 20);  // a full-width character is one em
  EXPECT_EQ(two.cx, 40);
  EXPECT_EQ(two.cy, tm.tmHeight);
  SIZE bad{};
  EXPECT_FALSE(Gdi_getTextExtentPoint32(c.dc, u"x", -1, &bad));
}

TEST(GdiFonts, TextOutDrawsOneBitGlyphsOverTheBackground) {
  Context c(u"IPAGothic", 32);
  GdiBitmap* b = Gdi_createBitmap(40, 40, false);
  ASSERT_TRUE(b);
  Gdi_selectBitmap(c.dc, b);
  Gdi_setTextColor(c.dc, 0xFFFFFF);
  Gdi_setBkColor(c.dc, 0x000080);
  ASSERT_TRUE(Gdi_textOut(c.dc, 4, 4, u"■", 1));
  std::set<uint32_t> colours(b->pixels, b->pixels + 40 * 40);
  EXPECT_EQ(colours, (std::set<uint32_t>{0xFF000000u, 0xFF000080u, 0xFFFFFFFFu}));  // no grey: one-bit
  EXPECT_EQ(b->pixels[20 * 40 + 20], 0xFFFFFFFFu);  // inside the square
  EXPECT_EQ(b->pixels[0], 0xFF000000u);             // outside the cell: untouched
  Gdi_selectBitmap(c.dc, nullptr);
  Gdi_freeBitmap(b);
}

TEST(GdiFonts, GlyphOutlinesHave65LevelsInPaddedRows) {
  Context c(u"IPAGothic", 24);
  GLYPHMETRICS gm{};
  uint32_t needed = Gdi_getGlyphOutlineGray8(c.dc, u'あ', &gm, 0, nullptr);
  ASSERT_NE(needed, GDI_ERROR);
  ASSERT_GT(gm.gmBlackBoxX, 0u);
  uint32_t pitch = (gm.gmBlackBoxX + 3) & ~3u;
  EXPECT_EQ(needed, pitch * gm.gmBlackBoxY);
  std::vector<uint8_t> levels(needed);
  EXPECT_EQ(Gdi_getGlyphOutlineGray8(c.dc, u'あ', &gm, needed, levels.data()), needed);
  EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 64);
  EXPECT_GT(gm.gmptGlyphOrigin.y, 0);  // the box starts above the baseline
  EXPECT_EQ(gm.gmCellIncX, 24);
  // A blank has no data.
  EXPECT_EQ(Gdi_getGlyphOutlineGray8(c.dc, u' ', &gm, 0, nullptr), 0u);
}

TEST(GdiFonts, VerticalFacesRunAlongTheColumnWithTheirVerticalForms) {
  Context v(u"@IPAGothic", 24);
  SIZE extent{};
  ASSERT_TRUE(Gdi_getTextExtentPoint32(v.dc, u"漢字", 2, &extent));
  EXPECT_EQ(extent.cx, 48);  // two vertical advances
  // Without a substitution hook the glyph is the horizontal one; with it, 、 takes its
  // vertical form (another black box).
  GLYPHMETRICS plain{}, vertical{};
  Gdi_getGlyphOutlineGray8(v.dc, u'、', &plain, 0, nullptr);
  GdiHooks hooks{};
  hooks.verticalGlyph = [](void*, const uint8_t*, size_t, int glyph) { return glyph + 1; };
  Gdi_setHooks(&hooks);
  Gdi_getGlyphOutlineGray8(v.dc, u'、', &vertical, 0, nullptr);
  Gdi_setHooks(nullptr);
  EXPECT_TRUE(plain.gmBlackBoxX != vertical.gmBlackBoxX || plain.gmBlackBoxY != vertical.gmBlackBoxY ||
              plain.gmptGlyphOrigin.x != vertical.gmptGlyphOrigin.x);
}

TEST(GdiFonts, DrawImageBlendsSourceOverExactly) {
  GdiBitmap* dst = Gdi_createBitmap(3, 1, false);
  GdiBitmap* src = Gdi_createBitmap(3, 1, true);
  ASSERT_TRUE(dst && src);
  uint32_t alphas[3] = {0, 125, 251};
  for (int i = 0; i < 3; i++) src->pixels[i] = alphas[i] << 24 | 0xFFFFFF;
  Gdi_drawImage(dst, src, 0, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(dst->pixels[i] & 0xFF, alphas[i]) << i;  // white over black: alpha
  Gdi_drawImage(dst, src, 5, 0);  // wholly outside: nothing
  Gdi_freeBitmap(src);
  Gdi_freeBitmap(dst);
  EXPECT_EQ(Gdi_createBitmap(0, 4, true), nullptr);
  EXPECT_EQ(Gdi_createBitmap(16385, 1, true), nullptr);
}

}  // namespace
