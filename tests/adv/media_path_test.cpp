// Media paths on a temporary game folder: where CG pictures, masks, movies and thumbnails are
// found, the dummy-CG page and the error text of a picture found nowhere, and the name table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "adv/stage/media_path.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "story_folder.h"
#include "system/setup.h"
#include "system/system_fixture.h"

namespace {

// Puts one-byte files into the temporary game folder and compares the path string that each media
// lookup returns for a bare name. The tests write the files first, since a lookup answers from
// what exists on disk, then resolve names through the two helpers or, for thumbnails, directly.
// Results also depend on shared state that a test sets beforehand: the folders of as.ini, the
// story of the current context and the loaded name table. The last test leaves the files aside and
// checks that name table.
class MediaPathTest : public SystemTest {
protected:
  std::string cg(const char16_t* name) {
    std::u16string out;
    // Even a picture found nowhere counts as a success: the dummy page or the error text comes
    // back in out, so the cases tell a miss by the text alone.
    EXPECT_EQ(MediaPath_resolveCG(nullptr, name, &out), 1);
    return Text_ToUtf8(out);
  }
  static std::string path(int (*resolve)(const char16_t*, const char16_t*, std::u16string*), const char16_t* name) {
    std::u16string out;
    // Masks and movies do report a miss, as 0; out is then ignored and "none" stands for it.
    int found = resolve(u"", name, &out);
    return found ? Text_ToUtf8(out) : "none";
  }
};

TEST_F(MediaPathTest, CgPicturesAreFoundInTheDefaultFoldersInProbeOrder) {
  writeFile("data/picture/bg/sky.png", "x");
  writeFile("data/picture/bg/both.png", "x");
  writeFile("data/picture/bg/both.svg", "x");
  writeFile("data/picture/event/ev01.png", "x");
  // Names are given without an extension, and the one found goes in before the query:
  // "sky?col=red" is looked up as "sky" and becomes "sky.png?col=red". The tag and the varne
  // address need no file.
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
  // EVENT holds two folders split by a semicolon. alt1 is not created, so "far" is found only if
  // the search goes on to alt2.
  writeFile("as.ini", "[GAME]\nREG=Software\\varne-test\\game\nEVENT=alt1\\;alt2\\\n");
  writeFile("alt2/far.png", "x");
  ASSERT_EQ(::Setup(u"GAME"), 1);
  EXPECT_EQ(cg(u"far"), "alt2\\far.png");
  ::Setup(u"");
}

TEST_F(MediaPathTest, APictureFoundNowhereIsTheDummyPageOfItsRowElseAnErrorText) {
  // The columns are name, macro, comment and cg. The row ev98 matches the request EV98 in spite of
  // the letter case, and the page address carries the name as it was asked for.
  writeFile("system/dummycg.csv", "ev99,macro1,Not drawn yet,sketch\r\nev98,m,c,none\r\n");
  int width = 0, height = 0, backWidth = 0;
  Screen_getLogicalSize(&width, &height);
  Screen_getSize(&backWidth, nullptr);
  // With equal widths the expected address would match whichever of the two sizes the page was
  // given.
  ASSERT_NE(width, backWidth) << "the logical screen and the back buffer told apart";
  EXPECT_EQ(cg(u"EV98?x=1"), Text_ToUtf8(u"varne:///system/dummycg/dummycg.svg?name=EV98&macro=m&comment=c&cg=none&width=" +
                                         Text_FromUtf8(std::to_string(width)) + u"&height=" +
                                         Text_FromUtf8(std::to_string(height))))
      << "no picture: the logical screen's size, and no query";
  clearLog();
  EXPECT_EQ(cg(u"nothing?x=1"), "?ERROR:nothing");
  EXPECT_TRUE(logged(u"CG error: nothing\r\n"));
}

// A picture that exists just outside the game folder, named with ".." from the picture folders,
// is found nowhere: every probe stays inside the roots.
TEST_F(MediaPathTest, ANameWithDotDotStaysInsideTheRoots) {
  std::filesystem::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
  std::filesystem::create_directories(outside);
  // One file for each extension, so that pictures, masks, movies and thumbnails all have something
  // to hit if a probe leaves the game folder.
  for (const char* ext : {".png", ".webp", ".webm", ".svg"}) std::ofstream(outside / (std::string("leak") + ext)) << "x";
  // From data/picture/bg three steps up reach the game folder and the fourth its parent, where the
  // outside folder lies.
  std::u16string up = u"..\\..\\..\\..\\" + Text_FromUtf8(outside.filename().string()) + u"\\leak";
  // Proves that the name really leads to the file, so the misses below cannot come from a wrong
  // count of steps.
  ASSERT_TRUE(std::filesystem::exists(
      (dir_ / "data/picture/bg/../../../.." / outside.filename() / "leak.png").lexically_normal()));
  EXPECT_EQ(cg(up.c_str()), "?ERROR:" + Text_ToUtf8(up));
  EXPECT_EQ(path(MediaPath_resolveMask, up.c_str()), "none");
  EXPECT_EQ(path(MediaPath_resolveMovie, up.c_str()), "none");
  std::u16string out;
  EXPECT_EQ(MediaPath_resolveThumbnail(up.c_str(), &out), 0);
  std::filesystem::remove_all(outside);
}

// While the current context runs an additional story, its own folder is searched before the
// game's; outside the story the game's picture is found.
TEST_F(MediaPathTest, AnAdditionalStorysFolderComesFirst) {
  writeFile("data/picture/bg/sky.png", "x");
  writeFile("as/walk/data/picture/bg/sky.png", "x");
  writeFile("as/walk/data/picture/event/ev01.svg", "x");
  writeFile("data/picture/event/ev01.svg", "x");
  writeFile("data/picture/mask/m1.png", "x");
  writeFile("as/walk/data/picture/mask/m1.png", "x");
  writeFile("data/movie/op.webm", "x");
  writeFile("as/walk/data/movie/op.webm", "x");
  StoryFolder folder;
  // Each name goes through all three lookups, so a row also shows which of them do not see it: m1
  // lies in the mask folder and is an error as a picture, while ev01.svg in the event folder is
  // found both as a picture and as a movie.
  struct Case {
    bool inStory;
    const char16_t* name;
    std::string picture, mask, movie;
  } cases[] = {
      {true, u"sky", "as\\walk\\data\\picture\\bg\\sky.png", "none", "none"},
      {true, u"ev01", "as\\walk\\data\\picture\\event\\ev01.svg", "none", "as\\walk\\data\\picture\\event\\ev01.svg"},
      {true, u"m1", "?ERROR:m1", "as\\walk\\data\\picture\\mask\\m1.png", "none"},
      {true, u"op", "?ERROR:op", "none", "as\\walk\\data\\movie\\op.webm"},
      {false, u"sky", "data\\picture\\bg\\sky.png", "none", "none"},
      {false, u"m1", "?ERROR:m1", "data\\picture\\mask\\m1.png", "none"},
      {false, u"op", "?ERROR:op", "none", ".\\data\\movie\\op.webm"},
  };
  for (const Case& c : cases) {
    folder.enter(c.inStory);
    SCOPED_TRACE(Text_ToUtf8(c.name) + (c.inStory ? " in the story" : " outside"));
    EXPECT_EQ(cg(c.name), c.picture);
    EXPECT_EQ(path(MediaPath_resolveMask, c.name), c.mask);
    EXPECT_EQ(path(MediaPath_resolveMovie, c.name), c.movie);
  }
}

TEST_F(MediaPathTest, MasksMoviesAndThumbnailsFollowTheirProbes) {
  writeFile("data/picture/mask/m1.png", "x");
  // The same name as .png and .webp: the mask lookup takes the .webp.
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
  // A hit in data/movie starts with ".\" while one in the event folder does not, which matters to
  // code that compares these strings.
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
  // Three rows but a count of two: the row with an empty name is not taken in.
  writeFile("data/system/nameconv.csv", cp932(u"花子,ハナコ\r\nTaro,太郎\r\n,blank\r\n"));
  NameConv_Load();
  EXPECT_EQ(NameConv_count(), 2);
  EXPECT_EQ(std::u16string(NameConv_Lookup(u"花子")), u"ハナコ");
  EXPECT_EQ(std::u16string(NameConv_Lookup(u"Taro")), u"太郎");
  const char16_t* other = u"taro";
  // Both sides are pointers, so this compares addresses: a miss returns the caller's own string,
  // not a copy.
  EXPECT_EQ(NameConv_Lookup(other), other) << "letter case counts; the name itself comes back";
  NameConv_free();
  // After the table is freed a lookup still works and gives the name back unconverted.
  EXPECT_EQ(std::u16string(NameConv_Lookup(u"花子")), u"花子");
}

}  // namespace
