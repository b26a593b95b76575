// Rich-string layout with a drawing context whose characters all advance by the size
// (one unit = 10 pixels at the default size): words, kinsoku with hanging, paragraphs, ruby,
// alignment, vertical columns, codes, external characters, capacity, long texts; the face
// table and the rectangle cache.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "fake_text_context.h"
#include "font_fixture.h"
#include "format/msg_text.h"
#include "platform/text.h"
#include "image_fixtures.h"
#include "render/direct3d.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"

namespace {

struct Laid {
  std::vector<RichGlyph> glyphs;
  RECT bounds;
};

struct Options {
  int alignment = 0;
  const char16_t* face = u"Fake";
  int height = 1000;
  int flags = 0;
  int capacity = -1;  // -1: the visible length
};

class RichStringTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Installed faces: fonts from the GDI stand-in (the fallback face), whose size the fake
    // context reads back.
    FontList_add(u"Fake", 1);
    FontList_add(u"@Fake", 1);
  }

  static Laid Lay(const std::u16string& text, int width, Options o = {}) {
    Laid out;
    int n = o.capacity >= 0 ? o.capacity : MsgText_VisibleLength(text.c_str());
    out.glyphs.resize(size_t(n));
    RECT box{0, 0, width, o.height};
    FakeTextContext dc;
    MsgText_Lock();
    RichString_begin(&dc, o.alignment, 10, 0xFFFFFF, o.face, o.flags);
    int count = RichString_draw(&dc, text.c_str(), &box, out.glyphs.data(), n, &out.bounds);
    RichString_end(&dc);
    MsgText_Unlock();
    out.glyphs.resize(size_t(count));
    return out;
  }

  // The characters line by line (glyphs of equal cell tops), top to bottom.
  static std::vector<std::u16string> Lines(const Laid& l) {
    std::map<int, std::u16string> byTop;
    for (const RichGlyph& g : l.glyphs) byTop[g.cell.top] += char16_t(g.character);
    std::vector<std::u16string> lines;
    for (auto& [top, chars] : byTop) lines.push_back(chars);
    return lines;
  }

  LogCapture log_;
};

using Lines_t = std::vector<std::u16string>;

TEST_F(RichStringTest, KinsokuKeepsClosersUpAndOpenersDown) {
  struct Case {
    const char16_t* text;
    Lines_t lines;
  } cases[] = {
      {u"あいう」", {u"あいう」"}},             // 」 hangs past the box
      {u"あいうッ", {u"あい", u"うッ"}},        // ッ cannot hang: う goes down with it
      {u"あい「う", {u"あい", u"「う"}},        // 「 may not end a line
      {u"「あいう」", {u"「あい", u"う」"}},
      {u"あいう、え", {u"あいう、", u"え"}},    // 、 stays beyond the box
      {u"あい「", {u"あい「"}},                 // the paragraph's end is no break
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(Lay(c.text, 30)), c.lines) << Text_ToUtf8(c.text);
  Laid hanging = Lay(u"あいう」", 30);
  EXPECT_EQ(hanging.glyphs[3].cell.right, 40);
}

TEST_F(RichStringTest, WordsAreLettersWithTheirHyphenSpaceRunsAndSingleCharacters) {
  struct Case {
    const char16_t* text;
    int width;
    Lines_t lines;
  } cases[] = {
      {u"well-known", 70, {u"well-", u"known"}},
      {u"abc def", 50, {u"abc ", u"def"}},
      {u"abc def", 30, {u"abc ", u"def"}},   // the space hangs
      {u"漢字", 10, {u"漢", u"字"}},
      {u"abcdef", 30, {u"abcdef"}},          // a word is never split
      {u"ÀÉ_x'y", 30, {u"ÀÉ_x'y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(Lay(c.text, c.width)), c.lines) << Text_ToUtf8(c.text);
}

TEST_F(RichStringTest, ParagraphsFollowEachOtherWithoutEmptyLines) {
  Laid two = Lay(u"あ\n\nい", 100);
  Laid one = Lay(u"あ\nい", 100);
  ASSERT_EQ(two.glyphs.size(), 2u);
  // Lines are one and a half times the text height: ascent 8, descent 2 give 8 + 5 + 2.
  EXPECT_EQ(two.glyphs[1].cell.top - two.glyphs[0].cell.top, 15);
  EXPECT_EQ(two.glyphs[1].cell.top, one.glyphs[1].cell.top);
  // The soft break also ends a paragraph.
  std::u16string soft = u"あ";
  soft += {7, 4};
  soft += u"い";
  EXPECT_EQ(Lines(Lay(soft, 100)), (Lines_t{u"あ", u"い"}));
}

TEST_F(RichStringTest, RubySitsAboveItsBase) {
  std::u16string wide = u"前";
  wide += {7, 1};
  wide += u"漢";
  wide += {10};
  wide += u"かんじ";
  wide += {0};
  wide += u"後";
  Laid l = Lay(wide, 200);
  ASSERT_EQ(l.glyphs.size(), 6u);
  const RichGlyph &base = l.glyphs[1], &ka = l.glyphs[2], &ji = l.glyphs[4], &after = l.glyphs[5];
  EXPECT_EQ(ka.character, u'か');
  EXPECT_EQ(ka.size, 5);  // half the size
  EXPECT_EQ(ka.cell.left, base.cell.left);  // wider ruby starts at the run start...
  EXPECT_GT(ji.cell.right, base.cell.right);  // ...and runs past the base
  EXPECT_LE(ka.cell.bottom, base.cell.top);
  EXPECT_EQ(after.cell.left, 20);
  EXPECT_EQ(after.size, 10);  // back to the default size after the group

  std::u16string narrow = u"前";
  narrow += {7, 1};
  narrow += u"漢字";
  narrow += {10};
  narrow += u"か";
  narrow += {0};
  Laid n = Lay(narrow, 200);
  ASSERT_EQ(n.glyphs.size(), 4u);
  EXPECT_EQ(n.glyphs[3].cell.left, 10 + (20 - 5) / 2);  // centred over the run
}

TEST_F(RichStringTest, AlignmentJustifiesAllButTheLastLineOrPlacesTheBlock) {
  Laid justified = Lay(u"あいうえおか", 34);
  ASSERT_EQ(Lines(justified), (Lines_t{u"あいう", u"えおか"}));
  EXPECT_EQ(justified.glyphs[1].cell.left, 12);
  EXPECT_EQ(justified.glyphs[2].cell.right, 34);
  EXPECT_EQ(justified.glyphs[5].cell.right, 30);  // the last line stays left
  EXPECT_EQ(justified.glyphs[0].cell.top, 13 - 8);

  Options centred;
  centred.alignment = 0x10;
  centred.height = 100;
  Laid block = Lay(u"あいうえおか", 34, centred);
  EXPECT_EQ(block.glyphs[2].cell.right, 30);
  EXPECT_EQ(block.bounds.top, (100 - 30) / 2);
  EXPECT_EQ(block.bounds.bottom, (100 - 30) / 2 + 30);
  EXPECT_EQ(block.glyphs[0].cell.top, 35 + 13 - 8);

  struct Mode {
    int alignment;
    int firstLeft;
  } modes[] = {{1, 2}, {2, 4}, {4, 0}};  // centre, right, spread (gap 4 / 3, half before)
  for (const Mode& m : modes) {
    Options o;
    o.alignment = m.alignment;
    EXPECT_EQ(Lay(u"あいう", 34, o).glyphs[0].cell.left, m.firstLeft) << m.alignment;
  }
  // The alignment code last in the text applies to every line.
  std::u16string coded = u"あいうえおか";
  coded += {7, 2, 1};
  EXPECT_EQ(Lay(coded, 34).glyphs[0].cell.left, 2);
}

TEST_F(RichStringTest, VerticalColumnsStartAgainstTheRightEdge) {
  Options o;
  o.face = u"@Fake";
  o.height = 40;
  Laid l = Lay(u"あいうえおか", 100, o);
  ASSERT_EQ(l.glyphs.size(), 6u);
  // The column's right part holds its ruby: the first column's characters stand 13 - 8
  // pixels left of the edge.
  EXPECT_EQ(l.bounds.right, 100);
  EXPECT_EQ(l.glyphs[0].cell.right, 95);
  EXPECT_EQ(l.glyphs[0].cell.left, 85);
  EXPECT_EQ(l.glyphs[0].cell.top, 0);
  EXPECT_EQ(l.glyphs[1].cell.top, 10);  // down the column
  EXPECT_EQ(l.glyphs[4].cell.right, 95 - 15);  // the next column to the left
  EXPECT_EQ(l.glyphs[4].cell.top, 0);
  // An installed face's vertical image fills its cell.
  EXPECT_EQ(l.glyphs[0].ink.left, l.glyphs[0].cell.left);
  EXPECT_EQ(l.glyphs[0].ink.bottom, l.glyphs[0].cell.bottom);
}

// An installed face's glyph image is its whole cell: its ink is the cell on every line (lines
// keep room for ruby above their characters, so the baseline lies well below the cell's top).
TEST_F(RichStringTest, AnInstalledFacesHorizontalInkIsItsCell) {
  Laid l = Lay(u"abc def ghi", 40);
  ASSERT_EQ(Lines(l).size(), 3u);
  for (const RichGlyph& g : l.glyphs) {
    EXPECT_EQ(g.ink.top, g.cell.top) << char(g.character);
    EXPECT_EQ(g.ink.bottom, g.cell.bottom) << char(g.character);
    EXPECT_EQ(g.ink.left, g.cell.left) << char(g.character);
  }
}

TEST_F(RichStringTest, LeadingSpacesCountOnlyOnAParagraphsFirstLine) {
  Laid l = Lay(u"ab   cd", 30);
  EXPECT_EQ(Lines(l), (Lines_t{u"ab", u"   cd"}));
  EXPECT_EQ(l.glyphs[5].cell.left, 0);  // c: the spaces before it have no width
  Laid first = Lay(u"  ab", 100);
  EXPECT_EQ(first.glyphs[2].cell.left, 20);
}

TEST_F(RichStringTest, CodesSetColourSizeAndSlant) {
  std::u16string text;
  text += {1, 255, 0, 0, u'a', 2, u'b', 3, 20, u'c', 4, u'd', 7, 15, u'e', 7, 16, u'f', 7, 6, u'g'};
  Laid l = Lay(text, 1000);
  ASSERT_EQ(l.glyphs.size(), 7u);
  EXPECT_EQ(l.glyphs[0].colour, 0x0000FFu);  // red in the low byte
  EXPECT_EQ(l.glyphs[1].colour, 0xFFFFFFu);
  EXPECT_EQ(l.glyphs[2].size, 20);
  EXPECT_EQ(l.glyphs[2].cell.right - l.glyphs[2].cell.left, 20);
  EXPECT_EQ(l.glyphs[3].size, 10);
  EXPECT_EQ(l.glyphs[4].style, RICHGLYPH_SLANT);
  EXPECT_EQ(l.glyphs[5].style, 0);
  EXPECT_EQ(l.glyphs[6].textIndex, 20);
  EXPECT_TRUE(log_.contains(u">>>> fontSize 20\n"));
}

TEST_F(RichStringTest, ExternalCharactersTakeTheirRecordedSize) {
  RichString_SetExCharSize(3, 24, 16);
  EXPECT_TRUE(log_.contains(u"RichString_SetExCharSize(3,24,16)\n"));
  std::u16string text = u"a";
  text += {6, 3};
  text += u"b";
  Laid l = Lay(text, 1000);
  ASSERT_EQ(l.glyphs.size(), 3u);
  EXPECT_EQ(l.glyphs[1].character, 6);
  EXPECT_EQ(l.glyphs[1].exChar, 3);
  EXPECT_EQ(l.glyphs[1].cell.right - l.glyphs[1].cell.left, 24);
  EXPECT_EQ(l.glyphs[1].ink.bottom - l.glyphs[1].ink.top, 16);
  EXPECT_EQ(l.glyphs[2].cell.left, 34);
}

TEST_F(RichStringTest, NoRecordPastTheCapacity) {
  Options o;
  o.capacity = 3;
  Laid l = Lay(u"あいうえ", 1000, o);
  EXPECT_EQ(l.glyphs.size(), 3u);
  EXPECT_TRUE(log_.contains(u">>>>> error\n"));
}

TEST_F(RichStringTest, LongTextsAreLaidOutWhole) {
  // 300 paragraphs of 2,000 words.
  std::u16string text;
  int words = 0;
  for (int p = 0; p < 300; p++) {
    if (p) text += u"\n";
    text += p < 200 ? u"ab ab ab ab" : u"ab ab ab ";
    words += p < 200 ? 7 : 6;
  }
  ASSERT_EQ(words, 2000);
  for (int pass = 0; pass < 2; pass++) {  // the second reuses the grown tables
    Laid l = Lay(text, 60);
    ASSERT_EQ(int(l.glyphs.size()), MsgText_VisibleLength(text.c_str()));
    for (size_t i = 1; i < l.glyphs.size(); i++) ASSERT_GT(l.glyphs[i].textIndex, l.glyphs[i - 1].textIndex);
    EXPECT_GT(l.glyphs.back().cell.top, l.glyphs.front().cell.top + 299 * 15);
  }
  EXPECT_FALSE(log_.contains(u">>>>> error"));
}

TEST(RichStringFaces, SlotsOneToFifteen) {
  RichString_setFace(1, u"A");
  RichString_setFace(3, u"B");
  RichString_setFace(16, u"C");
  EXPECT_EQ(RichString_faceIndex(u"b"), 3);
  EXPECT_EQ(RichString_faceIndex(u"C"), 1);
  EXPECT_EQ(std::u16string(RichString_getFace(2)), u"A");
  EXPECT_EQ(std::u16string(RichString_getFace(3)), u"B");
}

TEST(TextRectCache, ListsByIdAndLine) {
  TextRectCache_Init();
  RECT a[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  TextRectCache_Store(7, 2, a, 2);
  std::vector<RECT> got;
  ASSERT_EQ(TextRectCache_Fetch(7, 2, &got), 1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].right, 7);
  TextRectCache_Store(7, 65536 + 2, a, 1);  // the line is taken as 16 bits
  ASSERT_EQ(TextRectCache_Fetch(7, 2, &got), 1);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(TextRectCache_Fetch(8, 2, &got), 0);
  TextRectCache_Clear();
  EXPECT_EQ(TextRectCache_Fetch(7, 2, &got), 0);
}

class ExtCharTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Direct3DSettings s;
    s.backBufferWidth = 64;
    s.backBufferHeight = 36;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
    ResourceTypes_setup();
  }
  void TearDown() override {
    ExtChar_releaseImages();
    ResMan_resetForTests();
    Direct3D_release();
    GameFolderTest::TearDown();
  }
  static bool ScreenFile(void* user, const char16_t* name, char16_t* path, int size) {
    auto* self = static_cast<ExtCharTest*>(user);
    std::u16string p = u".\\data\\screen\\" + std::u16string(name);
    std::string rel = "data/screen/" + Text_ToUtf8(name);
    for (char& c : rel) c = c == '\\' ? '/' : c;
    std::memcpy(path, p.c_str(), std::min<size_t>(p.size() + 1, size_t(size)) * 2);
    return std::filesystem::exists(self->dir_ / rel);
  }
};

TEST_F(ExtCharTest, PicturesFromTheScreenFolderWithTheirSizes) {
  imgtest::PngSpec spec;
  spec.width = 6;
  spec.height = 5;
  writeFile("data/screen/char/03.png", imgtest::Png(spec));
  ResourceHooks hooks = Resource_getHooks();
  ExtChar_loadImages();  // no screen files known yet: nothing
  EXPECT_EQ(ExtChar_image(3), nullptr);
  hooks.screenFileExists = ScreenFile;
  hooks.user = this;
  Resource_setHooks(&hooks);
  ExtChar_loadImages();
  ASSERT_NE(ExtChar_image(3), nullptr);
  EXPECT_EQ(ExtChar_image(103), ExtChar_image(3));
  EXPECT_EQ(ExtChar_image(5), nullptr);  // neither 5 nor 0
  EXPECT_TRUE(logged(u"RichString_SetExCharSize(3,6,5)\n"));
  writeFile("data/screen/char/00.png", imgtest::Png(spec));
  ExtChar_loadImages();
  EXPECT_EQ(ExtChar_image(5), ExtChar_image(0));
  // With the picture filters installed the pictures go through "font".
  static std::u16string filtered;
  hooks.applyFilter = [](void*, const DibImage* image, const char16_t* filter) {
    filtered = filter;
    return DibImage_clone(image);
  };
  Resource_setHooks(&hooks);
  ExtChar_loadImages();
  EXPECT_EQ(filtered, u"font");
  Resource_setHooks(nullptr);
}

}  // namespace
