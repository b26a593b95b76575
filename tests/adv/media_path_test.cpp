// Media paths on a temporary game folder: where CG pictures, masks, movies and thumbnails are
// found, the dummy-CG page and the error text of a picture found nowhere, and the name table.
#include <gtest/gtest.h>

#include <string>

#include "adv/media_path.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "system/setup.h"
#include "system/system_fixture.h"

namespace {

class MediaPathTest : public SystemTest {
protected:
  std::string cg(const char16_t* name) {
    std::u16string out;
    EXPECT_EQ(MediaPath_resolveCG(nullptr, name, &out), 1);
    return Text_ToUtf8(out);
  }
  static std::string path(int (*resolve)(const char16_t*, const char16_t*, std::u16string*), const char16_t* name) {
    std::u16string out;
    int found = resolve(u"", name, &out);
    return found ? Text_ToUtf8(out) : "none";
  }
};

TEST_F(MediaPathTest, CgPicturesAreFoundInTheDefaultFoldersInProbeOrder) {
  writeFile("data/picture/bg/sky.png", "x");
  writeFile("data/picture/bg/both.png", "x");
  writeFile("data/picture/bg/both.svg", "x");
  writeFile("data/picture/event/ev01.png", "x");
  struct Case {
    const char16_t* name;
    const char* path;
  } cases[] = {
      {u"sky", "data\\picture\\bg\\sky.png"},
      {u"sky?col=red", "data\\picture\\bg\\sky.png?col=red"},  // the query kept
      {u"both", "data\\picture\\bg\\both.svg"},                 // svg before png
      {u"ev01", "data\\picture\\event\\ev01.png"},
      {u"<slice9 width='4'>", "<slice9 width='4'>"},             // a tag as it stands
      {u"varne:///system/x.svg", "varne:///system/x.svg"},
  };
  for (const Case& c : cases) EXPECT_EQ(cg(c.name), c.path) << Text_ToUtf8(c.name);
}

TEST_F(MediaPathTest, TheAlternativeFoldersOfAsIniAreTriedInTurn) {
  writeFile("as.ini", "[GAME]\nREG=Software\\varne-test\\game\nEVENT=alt1\\;alt2\\\n");
  writeFile("alt2/far.png", "x");
  ASSERT_EQ(::Setup(u"GAME"), 1);
  EXPECT_EQ(cg(u"far"), "alt2\\far.png");
  ::Setup(u"");
}

TEST_F(MediaPathTest, APictureFoundNowhereIsTheDummyPageOfItsRowElseAnErrorText) {
  writeFile("system/dummycg.csv", "ev99,macro1,Not drawn yet,sketch\r\nev98,m,c,none\r\n");
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  EXPECT_EQ(cg(u"EV98?x=1"), Text_ToUtf8(u"varne:///system/dummycg/dummycg.svg?name=EV98&macro=m&comment=c&cg=none&width=" +
                                         Text_FromUtf8(std::to_string(width)) + u"&height=" +
                                         Text_FromUtf8(std::to_string(height))))
      << "no picture: the screen's size, and no query";
  clearLog();
  EXPECT_EQ(cg(u"nothing?x=1"), "?ERROR:nothing");
  EXPECT_TRUE(logged(u"CG error: nothing\r\n"));
  EXPECT_EQ(cg(u"..\\..\\..\\etc\\hostname"), "?ERROR:..\\..\\..\\etc\\hostname") << "nothing outside the roots";
}

TEST_F(MediaPathTest, MasksMoviesAndThumbnailsFollowTheirProbes) {
  writeFile("data/picture/mask/m1.png", "x");
  writeFile("data/picture/mask/m1.webp", "x");
  writeFile("data/picture/mask/m2.svg", "x");
  writeFile("data/movie/op.webm", "x");
  writeFile("data/picture/event/clip.mpg", "x");
  writeFile("system/Thumbnail/th1.png", "x");
  writeFile("data/extra/Thumbnail/th2.webp", "x");
  EXPECT_EQ(path(MediaPath_resolveMask, u"m1"), "data\\picture\\mask\\m1.webp");
  EXPECT_EQ(path(MediaPath_resolveMask, u"m2"), "none") << "a mask is no svg";
  EXPECT_EQ(path(MediaPath_resolveMask, u""), "none");
  EXPECT_EQ(path(MediaPath_resolveMask, u"http://example.com/m"), "http://example.com/m");
  EXPECT_EQ(path(MediaPath_resolveMovie, u"op"), ".\\data\\movie\\op.webm");
  EXPECT_EQ(path(MediaPath_resolveMovie, u"clip"), "data\\picture\\event\\clip.mpg");
  EXPECT_EQ(path(MediaPath_resolveMovie, u"none"), "none");
  std::u16string out;
  EXPECT_EQ(MediaPath_resolveThumbnail(u"th1", &out), 1);
  EXPECT_EQ(Text_ToUtf8(out), ".\\system\\Thumbnail\\th1.png");
  EXPECT_EQ(MediaPath_resolveThumbnail(u"th2", &out), 1);
  EXPECT_EQ(Text_ToUtf8(out), ".\\data\\extra\\Thumbnail\\th2.webp");
  EXPECT_EQ(MediaPath_resolveThumbnail(u"th3", &out), 0);
}

TEST_F(MediaPathTest, TheNameTableConvertsExactNamesOnly) {
  writeFile("data/system/nameconv.csv", cp932(u"花子,ハナコ\r\nTaro,太郎\r\n,blank\r\n"));
  NameConv_Load();
  EXPECT_EQ(NameConv_count(), 2);
  EXPECT_EQ(std::u16string(NameConv_Lookup(u"花子")), u"ハナコ");
  EXPECT_EQ(std::u16string(NameConv_Lookup(u"Taro")), u"太郎");
  const char16_t* other = u"taro";
  EXPECT_EQ(NameConv_Lookup(other), other) << "letter case counts; the name itself comes back";
  NameConv_free();
  EXPECT_EQ(std::u16string(NameConv_Lookup(u"花子")), u"花子");
}

}  // namespace
