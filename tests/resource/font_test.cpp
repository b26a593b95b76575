// Fonts and drawing contexts over IPAGothic copied into the game's font folder, the font list
// built from the archives, the disk and the installed faces, the selection and the system
// fonts, hand-built GSUB tables, and the font files FreeType reads through.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "platform/format.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "stream/archive.h"
#include "stream/archive_writer.h"

namespace {

// An engine ini of [SYSTEM] keys for the system-font readers.
std::map<std::u16string, std::u16string>& Ini() {
  static std::map<std::u16string, std::u16string> values;
  return values;
}

void ReadIni(const char16_t* section, const char16_t* key, const char16_t* def, char16_t* out, int outSize) {
  EXPECT_EQ(std::u16string(section), u"SYSTEM");
  auto found = Ini().find(key);
  std::u16string value = found == Ini().end() ? def : found->second;
  size_t n = std::min(value.size(), size_t(outSize - 1));
  std::memcpy(out, value.data(), n * sizeof(char16_t));
  out[n] = 0;
}

class FontTest : public FontFolderTest {
protected:
  void TearDown() override {
    Ini().clear();
    FontFolderTest::TearDown();
  }
  // A context with a new font selected; the context holds the only reference.
  static VX_DC* Context(int size, const char16_t* face) {
    VX_FONT* font = Font_create(size, face);
    if (!font) return nullptr;
    VX_DC* dc = FontDC_create(font);
    FontDC_selectFont(dc, font);
    Font_release(font);
    return dc;
  }
};

TEST_F(FontTest, TheListTakesFaceFilesOnceInBothFormsThenTheInstalledFaces) {
  std::string error;
  PackNode font{u"font", true, "", {}, {{u"A.otf", false, "a", {}, {}}, {u"B.otf.bak", false, "b", {}, {}}}};
  PackNode tree{u"", true, "", {}, {{u"data", true, "", {}, {font}}}};
  ASSERT_TRUE(LibArchive_writeTreeToFile(tree, 0, dir_ / "data1.dat", &error)) << error;
  writeFile("data/font/A.otf", "a");
  writeFile("data/font/C.bold.otf", "c");
  writeFile("data/font/D.ttf", "d");
  FontList_create();
  ASSERT_GE(FontList_count(), 4);
  std::vector<std::u16string> first;
  for (int i = 0; i < 4; i++) first.push_back(FontList_faceName(i));
  EXPECT_EQ(first, (std::vector<std::u16string>{u"A", u"@A", u"C", u"@C"}));
  for (int i = 0; i < 4; i++) EXPECT_EQ(FontList_isSystemFont(i), 0);
  EXPECT_EQ(FontList_find(u"B"), -1);
  EXPECT_EQ(FontList_find(u"D"), -1);
  EXPECT_EQ(FontList_find(u"c"), 2);  // without regard to case
  int installed = FontList_find(u"IPAGothic");
  ASSERT_GE(installed, 4);
  EXPECT_EQ(FontList_isSystemFont(installed), 1);
  EXPECT_EQ(FontList_find(u"@IPAGothic"), installed + 1);
  EXPECT_TRUE(logged(u"FontList: create\r\n"));
  EXPECT_TRUE(logged(Fmt_String(u"FONT(%d): IPAGothic\n", installed)));
}

TEST_F(FontTest, OnlyFacesWithTheirVerticalFormAreSelectable) {
  for (const char16_t* face : {u"X", u"@X", u"Y", u"@Z"}) FontList_add(face, 0);
  Ini()[u"SystemFont"] = u"x";
  FontList_setup(ReadIni);
  ASSERT_EQ(FontList_selectionCount(), 1);
  EXPECT_EQ(FontList_selectionItem(0), 0);
  EXPECT_EQ(FontList_selectionItem(1), -1);
  EXPECT_EQ(FontList_findSelectable(u"Y"), -1);
  EXPECT_EQ(FontList_variantIndex(0, 1), 1);
  EXPECT_EQ(FontList_variantIndex(0, 0), 0);
  EXPECT_EQ(FontList_variantIndex(3, 0), -1);
  EXPECT_EQ(std::u16string(FontList_getSystemFont()), u"X");
  // The message font follows the text direction of the system unit.
  FontList_select(0);
  EXPECT_EQ(std::u16string(FontList_getMessageFont()), u"X");
  ResourceHooks hooks{};
  hooks.isVerticalText = [](void*) { return true; };
  Resource_setHooks(&hooks);
  EXPECT_EQ(std::u16string(FontList_getMessageFont()), u"@X");
  EXPECT_EQ(std::u16string(FontList_variantFace(0)), u"X");
  Resource_setHooks(nullptr);
}

TEST_F(FontTest, SystemFontsStopAtTheFirstBlankKey) {
  Ini()[u"FONT01"] = u"A";
  Ini()[u"FONT02"] = u"";
  Ini()[u"FONT03"] = u"B";
  SystemFont_init(ReadIni);
  FontList_setup(ReadIni);
  EXPECT_EQ(SystemFont_count(), 1);
  EXPECT_EQ(std::u16string(SystemFont_name(1)), u"A");
  EXPECT_EQ(FontList_find(u"@A"), 1);
  EXPECT_EQ(FontList_find(u"B"), -1);
  EXPECT_EQ(std::u16string(RichString_getFace(1)), u"A");
  clearLog();
  SystemFont_use(2);
  EXPECT_TRUE(logged(u"Font ID error: 2\r\n"));
  EXPECT_EQ(FontList_getSelection(), 0);
  FontList_add(u"E", 0);
  FontList_add(u"@E", 0);
  FontList_setup(ReadIni);
  FontList_select(1);
  SystemFont_use(1);
  EXPECT_EQ(std::u16string(FontList_getCurrentFont()), u"A");
  // Without SystemFont the default system font is looked for.
  EXPECT_EQ(std::u16string(FontList_getSystemFont()), u"");
}

TEST_F(FontTest, FreeTypeMetricsAndVerticalExtents) {
  addFace("A.otf");
  VX_DC* dc = Context(20, u"A");
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->currentFont()->isFreeType(), 1);
  TEXTMETRICW tm{};
  ASSERT_EQ(FontDC_textMetrics(dc, &tm), 1);
  // IPAGothic: ascender 1802 of 2048 units.
  EXPECT_EQ(tm.tmHeight, 20);
  EXPECT_EQ(tm.tmAscent, 1802 * 20 / 2048);
  EXPECT_EQ(tm.tmDescent, 20 - 1802 * 20 / 2048);
  EXPECT_EQ(tm.tmAveCharWidth, 10);
  FontDC_destroy(dc);

  dc = Context(24, u"@A");
  ASSERT_TRUE(dc);
  SIZE extent{};
  ASSERT_EQ(FontDC_textExtent(dc, u"あい", -1, &extent), 1);
  EXPECT_EQ(extent.cx, 48);  // two vertical advances of one em
  EXPECT_EQ(extent.cy, 24);
  EXPECT_EQ(std::u16string(FontDC_getFaceName(dc)), u"@A");
  FontDC_destroy(dc);

  EXPECT_EQ(Font_create(24, u"Missing"), nullptr);
  EXPECT_TRUE(logged(u"FreeType: init\r\n"));
}

// No font is made at a size of no pixels or past the largest (a damaged save's font size of
// millions of pixels made one whose metrics overflowed): FreeType and GDI fonts alike.
TEST_F(FontTest, NoFontIsMadeOutsideOneToTheLargestSize) {
  addFace("A.otf");
  FontList_add(u"IPAGothic", 1);
  for (const char16_t* face : {u"A", u"IPAGothic"}) {
    for (int size : {0, -1, -16777196, kFontMaxSize + 1, 16711700, INT_MAX})
      EXPECT_EQ(Font_create(size, face), nullptr) << size;
    for (int size : {1, kFontMaxSize}) {
      VX_FONT* font = Font_create(size, face);
      EXPECT_NE(font, nullptr) << size;
      Font_release(font);
    }
  }
}

TEST_F(FontTest, InstalledFacesAreGdiFontsThatMeasureWholeStrings) {
  FontList_add(u"IPAGothic", 1);
  VX_DC* dc = Context(16, u"IPAGothic");
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->currentFont()->isFreeType(), 0);
  EXPECT_NE(Font_gdiHandle(dc->currentFont()), nullptr);
  SIZE all{}, two{};
  ASSERT_EQ(FontDC_textExtent(dc, u"漢字", -1, &all), 1);
  ASSERT_EQ(FontDC_textExtent(dc, u"漢字", 2, &two), 1);
  EXPECT_EQ(all.cx, 32);
  EXPECT_EQ(all.cx, two.cx);
  RECT r{};
  ASSERT_EQ(FontDC_charRect(dc, u'漢', &r), 1);
  EXPECT_EQ(r.right, 16);
  FontDC_destroy(dc);
}

// A context of fixed extents.
class FixedDC : public VX_DC {
public:
  int textExtent(const char16_t*, int, SIZE* size) override {
    *size = {300, 24};
    return 1;
  }
  int textOut(int, int, const char16_t*, int) override { return 1; }
  void setTarget(GdiBitmap*) override {}
  void selectFont(VX_FONT*) override {}
  int textMetrics(TEXTMETRICW*) override { return 0; }
  int charRect(char16_t, RECT*) override { return 0; }
  VX_FONT* currentFont() override { return nullptr; }
};

TEST(FontDC, PackedExtentsHoldTheHeightAboveTheWidth) {
  FixedDC dc;
  EXPECT_EQ(FontDC_textExtentPacked(&dc, u"x", 1), 24 * 65536 + 300);
  EXPECT_EQ(FontDC_textExtentPacked(nullptr, u"x", 1), 0);
}

// ---- GSUB ----------------------------------------------------------------------------------------

// Builds GSUB tables: a 'vert' feature (and maybe another) over a lookup list.
class Gsub {
public:
  // A single substitution, format 1 (delta) or 2 (substitutes), with coverage format 1 (the
  // glyphs listed) or 2 (ranges of start, end, start index).
  struct Sub {
    int format;
    std::vector<uint16_t> data;  // format 1: {delta}; format 2: the substitutes
    int coverageFormat;
    std::vector<uint16_t> coverage;
  };
  struct Lookup {
    int type;
    std::vector<Sub> subs;
  };

  std::vector<uint8_t> build(const std::vector<Lookup>& lookups, const std::vector<int>& vertLookups,
                             bool otherFeatureFirst = false) {
    b_.clear();
    u32(0x00010000);
    size_t header = b_.size();
    u16(0);  // script list (empty, at the end)
    u16(0);  // feature list
    u16(0);  // lookup list
    // Feature list.
    patch(header + 2, b_.size());
    size_t features = b_.size();
    std::vector<uint32_t> tags;
    if (otherFeatureFirst) tags.push_back(0x6C696761);  // 'liga'
    tags.push_back(0x76657274);                      // 'vert'
    u16(uint16_t(tags.size()));
    std::vector<size_t> offsetSlots;
    for (uint32_t tag : tags) {
      u32(tag);
      offsetSlots.push_back(b_.size());
      u16(0);
    }
    for (size_t f = 0; f < tags.size(); f++) {
      patch(offsetSlots[f], b_.size() - features);
      u16(0);
      const std::vector<int> indices = tags[f] == 0x76657274 ? vertLookups : std::vector<int>{0};
      u16(uint16_t(indices.size()));
      for (int i : indices) u16(uint16_t(i));
    }
    // Lookup list.
    patch(header + 4, b_.size());
    size_t list = b_.size();
    u16(uint16_t(lookups.size()));
    std::vector<size_t> lookupSlots;
    for (size_t i = 0; i < lookups.size(); i++) {
      lookupSlots.push_back(b_.size());
      u16(0);
    }
    for (size_t i = 0; i < lookups.size(); i++) {
      size_t lookup = b_.size();
      patch(lookupSlots[i], lookup - list);
      u16(uint16_t(lookups[i].type));
      u16(0);
      u16(uint16_t(lookups[i].subs.size()));
      std::vector<size_t> subSlots;
      for (size_t s = 0; s < lookups[i].subs.size(); s++) {
        subSlots.push_back(b_.size());
        u16(0);
      }
      for (size_t s = 0; s < lookups[i].subs.size(); s++) {
        const Sub& sub = lookups[i].subs[s];
        size_t at = b_.size();
        patch(subSlots[s], at - lookup);
        u16(uint16_t(sub.format));
        size_t coverageSlot = b_.size();
        u16(0);
        if (sub.format == 2) u16(uint16_t(sub.data.size()));
        for (uint16_t v : sub.data) u16(v);
        patch(coverageSlot, b_.size() - at);
        u16(uint16_t(sub.coverageFormat));
        u16(uint16_t(sub.coverageFormat == 1 ? sub.coverage.size() : sub.coverage.size() / 3));
        for (uint16_t v : sub.coverage) u16(v);
      }
    }
    patch(header, b_.size());
    u16(0);
    return b_;
  }

private:
  void u16(uint16_t v) {
    b_.push_back(uint8_t(v >> 8));
    b_.push_back(uint8_t(v));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v >> 16));
    u16(uint16_t(v));
  }
  void patch(size_t at, size_t value) {
    b_[at] = uint8_t(value >> 8);
    b_[at + 1] = uint8_t(value);
  }
  std::vector<uint8_t> b_;
};

int Vertical(const std::vector<uint8_t>& table, int glyph, size_t size = SIZE_MAX) {
  GsubTable t{table.data(), std::min(size, table.size())};
  return Gsub_findVerticalGlyph(&t, glyph);
}

TEST(Gsub, VerticalFormsThroughSingleSubstitutions) {
  Gsub g;
  Gsub::Sub delta2{1, {2}, 1, {100, 150}};
  Gsub::Sub listed{2, {900, 901, 902}, 1, {300, 310, 320}};
  Gsub::Sub ranges{2, {10, 11, 12, 13, 14, 15, 16, 17}, 2, {200, 203, 0, 400, 403, 4}};
  Gsub::Lookup ligatures{4, {delta2}};
  struct Case {
    const char* name;
    std::vector<Gsub::Lookup> lookups;
    std::vector<int> vert;
    int glyph, want;
  } cases[] = {
      {"format 1 adds its delta", {{1, {delta2}}}, {0}, 100, 102},
      {"a glyph the coverage lacks stays", {{1, {delta2}}}, {0}, 101, 101},
      {"format 2 by coverage index", {{1, {listed}}}, {0}, 310, 901},
      {"coverage ranges count from their start index", {{1, {ranges}}}, {0}, 402, 16},
      {"the first range", {{1, {ranges}}}, {0}, 200, 10},
      {"between ranges", {{1, {ranges}}}, {0}, 300, 300},
      {"a second subtable", {{1, {listed, delta2}}}, {0}, 150, 152},
      {"a lookup of another type is passed over", {ligatures, {1, {listed}}}, {0, 1}, 300, 900},
      {"an index past the lookup count", {{1, {delta2}}}, {5}, 100, 100},
      {"the delta wraps at 65536", {{1, {{1, {0xFFFF}, 1, {100}}}}}, {0}, 100, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(Vertical(g.build(c.lookups, c.vert), c.glyph), c.want) << c.name;
  // Only 'vert' features count.
  EXPECT_EQ(Vertical(g.build({{1, {listed}}, {1, {delta2}}}, {1}, true), 100), 102);
  std::vector<uint8_t> t = g.build({ligatures, {1, {delta2}}}, {0, 1});
  GsubTable table{t.data(), t.size()};
  EXPECT_EQ(Gsub_lookupSingle(&table, 0, 100), -1);
  EXPECT_EQ(Gsub_lookupSingle(&table, 1, 100), 102);
  EXPECT_EQ(Gsub_lookupSingle(&table, 2, 100), -1);
}

TEST(Gsub, TruncatedTablesLeaveTheGlyph) {
  Gsub g;
  std::vector<uint8_t> t = g.build({{1, {{1, {2}, 2, {90, 110, 0}}}}}, {0});
  ASSERT_EQ(Vertical(t, 100), 102);
  for (size_t size = 0; size < t.size(); size++) {
    int got = Vertical(t, 100, size);
    // The script list sits at the end: a table cut only there still works.
    if (got != 100) { EXPECT_GE(size, t.size() - 2) << size; }
  }
  EXPECT_EQ(Vertical(t, 70000), 70000);
  GsubTable empty{nullptr, 0};
  EXPECT_EQ(Gsub_findVerticalGlyph(&empty, 5), 5);
}

TEST_F(FontTest, IpaGothicTakesItsVerticalPunctuation) {
  addFace("G.otf");
  VX_DC* v = Context(32, u"@G");
  ASSERT_TRUE(v);
  RECT vr{};
  ASSERT_EQ(FontDC_charRect(v, u'、', &vr), 1);
  // The vertical comma sits in the top right of its cell (the horizontal one, laid out
  // vertically, would sit bottom left): its box starts right of the column's centre line and
  // near the top.
  EXPECT_GT(vr.left, 0);
  EXPECT_LT(vr.top, 16);
  // The corner bracket turns: wider than high.
  ASSERT_EQ(FontDC_charRect(v, u'「', &vr), 1);
  EXPECT_GT(vr.right - vr.left, vr.bottom - vr.top);
  FontDC_destroy(v);
}

// ---- font files ----------------------------------------------------------------------------------

TEST_F(FontTest, FontFilesClampEverySeekAndReadNothingPastTheEnd) {
  writeFile("data/font/f.bin", "0123456789");
  FontFile* f = FontFile_open(u".\\data\\font\\f.bin");
  ASSERT_EQ(f->length, 10);
  char buffer[16] = {};
  struct Step {
    long offset;
    int whence;
    long position;
  } steps[] = {{4, 0, 4}, {3, 1, 7}, {-2, 2, 8}, {100, 0, 10}, {-100, 1, 0}, {5, 2, 10}, {LONG_MAX, 1, 10}, {LONG_MIN, 1, 0}};
  for (const Step& s : steps) {
    EXPECT_EQ(FontFile_seek(f, s.offset, s.whence), 0);
    EXPECT_EQ(FontFile_tell(f), s.position) << s.offset << " " << s.whence;
  }
  EXPECT_EQ(FontFile_seek(f, 0, 7), -1);
  FontFile_seek(f, 8, 0);
  EXPECT_EQ(FontFile_read(buffer, 3, 4, f), 0u);  // two bytes left: no whole element
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(FontFile_tell(f), 10);
  EXPECT_EQ(FontFile_read(buffer, 1, 5, f), 0u);
  FontFile_seek(f, 2, 0);
  EXPECT_EQ(FontFile_read(buffer, 2, 3, f), 3u);
  EXPECT_EQ(std::string(buffer, 6), "234567");
  FontFile_close(f);
  // The file stays open with the length it had. Shortened in place since, it gives what is left
  // and nothing past it.
  writeFile("data/font/f.bin", "changed");
  f = FontFile_open(u".\\data\\font\\f.bin");
  EXPECT_EQ(f->length, 10);
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(FontFile_read(buffer, 1, 10, f), 7u);
  EXPECT_EQ(std::string(buffer), "changed");
  EXPECT_EQ(FontFile_read(buffer, 1, 10, f), 0u);
  FontFile_close(f);
  // A file that cannot be read gives an empty handle and is not remembered.
  f = FontFile_open(u".\\data\\font\\none.bin");
  EXPECT_EQ(f->length, 0);
  FontFile_close(f);
  writeFile("data/font/none.bin", "now");
  f = FontFile_open(u".\\data\\font\\none.bin");
  EXPECT_EQ(f->length, 3);
  FontFile_close(f);
}

TEST_F(FontTest, AFontFileInAnArchiveIsReadFromTheArchiveBeforeTheLooseFile) {
  std::string error;
  PackNode font{u"font", true, "", {}, {{u"g.bin", false, "archived", {}, {}}}};
  PackNode tree{u"", true, "", {}, {{u"data", true, "", {}, {font}}}};
  ASSERT_TRUE(LibArchive_writeTreeToFile(tree, 0, dir_ / "data1.dat", &error)) << error;
  writeFile("data/font/g.bin", "loose file");
  DataArchives_openAll();
  FontFile* f = FontFile_open(u".\\data\\font\\g.bin");
  ASSERT_EQ(f->length, 8);
  char buffer[16] = {};
  EXPECT_EQ(FontFile_read(buffer, 1, 16, f), 8u);
  EXPECT_EQ(std::string(buffer), "archived");
  FontFile_close(f);
}

}  // namespace
