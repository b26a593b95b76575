#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

class PathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    top_ = fs::temp_directory_path() / ("varne-paths-" + std::to_string(getpid()));
    fs::remove_all(top_);
    game_ = top_ / "Game";
    overlay_ = top_ / "overlay";
    other_ = top_ / "Other";
    fs::create_directories(game_ / "Data" / "System");
    fs::create_directories(game_ / "data2");
    fs::create_directories(overlay_);
    fs::create_directories(other_ / "Save");
    fs::create_directories(top_ / "secret");
    Touch(game_ / "Data" / "System" / "Varne.INI");
    Touch(game_ / "Data" / "BG.png");
    Touch(top_ / "secret" / "key.txt");
    PathResolver_Reset();
    PathResolver_SetBase(game_);
    PathResolver_AddRoot(other_);
  }
  void TearDown() override {
    PathResolver_Reset();
    fs::remove_all(top_);
  }
  static void Touch(const fs::path& p, const char* text = "x") { std::ofstream(p) << text; }
  void CheckEachKindOfChangeSeen();
  fs::path top_, game_, overlay_, other_;
};

}  // namespace

TEST_F(PathsTest, ResolvesReadsCaseInsensitively) {
  struct Case {
    std::u16string name;
    fs::path expected;  // empty: refused or not found
  } cases[] = {
      {u"data\\system\\varne.ini", game_ / "Data/System/Varne.INI"},
      {u".\\DATA/System\\VARNE.ini", game_ / "Data/System/Varne.INI"},
      {u"data\\\\bg.PNG", game_ / "Data/BG.png"},
      {u"data\\system\\..\\bg.png", game_ / "Data/BG.png"},
      {u"data", game_ / "Data"},
      {u".", game_},
      {u"data\\missing.png", {}},
      {u"data\\bg.png\\x", {}},
      {u"..\\secret\\key.txt", {}},                 // '..' leaving the game folder
      {u"data\\..\\..\\secret\\key.txt", {}},
      {u"nothing\\..\\..\\secret\\key.txt", {}},    // through a folder that does not exist
      {u"..\\..\\..\\..\\..\\..\\..\\..\\x", {}},
      {u"..\\Other\\save", other_ / "Save"},        // leaves one root for another: allowed
      {u"C:\\Windows\\win.ini", {}},                // drive letters
      {u"c:data\\bg.png", {}},
      {u"data\\a:b", {}},
      {u"/etc/passwd", {}},                         // absolute outside the roots
      {u"\\etc\\passwd", {}},
      {u"", {}},
      {u"data\\b\u0001.png", {}},
      {std::u16string(5000, u'a'), {}},             // over-long
      {std::u16string(300, u'a'), {}},              // over-long component
  };
  for (const Case& c : cases) {
    fs::path out;
    bool ok = PathResolver_Resolve(c.name, PathAccess::Read, &out);
    EXPECT_EQ(ok, !c.expected.empty()) << fs::path(c.name).string().substr(0, 80);
    if (ok) { EXPECT_EQ(out, c.expected) << fs::path(c.name).string(); }
  }
  // Absolute host paths inside a root are accepted, also through '\' separators.
  fs::path out;
  ASSERT_TRUE(PathResolver_Resolve((game_ / "data/system/varne.ini").u16string(), PathAccess::Read, &out));
  EXPECT_EQ(out, game_ / "Data/System/Varne.INI");
  std::u16string backslashed = (other_ / "SAVE").u16string();
  std::replace(backslashed.begin(), backslashed.end(), u'/', u'\\');
  ASSERT_TRUE(PathResolver_Resolve(backslashed, PathAccess::Read, &out));
  EXPECT_EQ(out, other_ / "Save");
}

TEST_F(PathsTest, WritesKeepMissingComponentsAndUseTheOverlay) {
  fs::path out;
  ASSERT_TRUE(PathResolver_Resolve(u"DATA\\NewDir\\File.txt", PathAccess::Write, &out));
  EXPECT_EQ(out, game_ / "Data/NewDir/File.txt");
  EXPECT_FALSE(PathResolver_Resolve(u"..\\secret\\new.txt", PathAccess::Write, &out));

  PathResolver_SetOverlay(overlay_);
  // Writes aimed at the game folder land in the overlay.
  ASSERT_TRUE(PathResolver_Resolve(u"data\\as\\story.txt", PathAccess::Write, &out));
  EXPECT_EQ(out, overlay_ / "data/as/story.txt");
  // Reads: the game folder while the overlay has nothing, then the overlay's copy first.
  ASSERT_TRUE(PathResolver_Resolve(u"data\\bg.png", PathAccess::Read, &out));
  EXPECT_EQ(out, game_ / "Data/BG.png");
  fs::create_directories(overlay_ / "data");
  Touch(overlay_ / "data" / "bg.png");
  ASSERT_TRUE(PathResolver_Resolve(u"DATA\\BG.PNG", PathAccess::Read, &out));
  EXPECT_EQ(out, overlay_ / "data/bg.png");
  // Other roots are not redirected.
  ASSERT_TRUE(PathResolver_Resolve((other_ / "save/x.dat").u16string(), PathAccess::Write, &out));
  EXPECT_EQ(out, other_ / "Save/x.dat");
}

TEST_F(PathsTest, SeesEntriesAddedAfterALookup) {
  fs::path out;
  EXPECT_FALSE(PathResolver_Resolve(u"data\\new.txt", PathAccess::Read, &out));
  Touch(game_ / "Data" / "NEW.txt");
  ASSERT_TRUE(PathResolver_Resolve(u"data\\new.Txt", PathAccess::Read, &out));
  EXPECT_EQ(out, game_ / "Data/NEW.txt");
  fs::rename(game_ / "Data" / "NEW.txt", game_ / "Data" / "Renamed.txt");
  EXPECT_FALSE(PathResolver_Resolve(u"data\\new.Txt", PathAccess::Read, &out));
}

// Lookups answer from kept listings; each change made after a lookup is seen by the next one,
// at once, as the disk shows it (folders changed within the same second included).
void PathsTest::CheckEachKindOfChangeSeen() {
  fs::path moved = top_.string() + "-moved";
  struct Case {
    const char* what;
    std::u16string name;
    fs::path before;  // empty: not found
    std::function<void()> change;
    fs::path after;
  } cases[] = {
      {"the exact name added beside one of another case", u"data\\bg.png", game_ / "Data/BG.png",
       [&] { Touch(game_ / "Data" / "bg.png"); }, game_ / "Data/bg.png"},
      {"a folder and file made below a missing one", u"data\\new\\a.txt", {},
       [&] { fs::create_directories(game_ / "Data" / "New"); Touch(game_ / "Data" / "New" / "A.TXT"); },
       game_ / "Data/New/A.TXT"},
      {"a file removed", u"data\\bg.png", game_ / "Data/bg.png", [&] { fs::remove(game_ / "Data" / "bg.png"); },
       game_ / "Data/BG.png"},
      {"a folder renamed", u"data\\system\\varne.ini", game_ / "Data/System/Varne.INI",
       [&] { fs::rename(game_ / "Data" / "System", game_ / "Data" / "Sys2"); }, {}},
      {"the same name in the renamed folder", u"data\\sys2\\VARNE.ini", game_ / "Data/Sys2/Varne.INI",
       [&] { fs::rename(game_ / "Data" / "Sys2", game_ / "data2" / "Sys2"); }, {}},
      {"a folder above the game folder moved and another game put in its place", u"data\\bg.png",
       game_ / "Data/BG.png",
       [&] {
         fs::rename(top_, moved);
         fs::create_directories(game_ / "DATA");
         Touch(game_ / "DATA" / "Bg.Png");
       },
       game_ / "DATA/Bg.Png"},
  };
  for (const Case& c : cases) {
    for (int step = 0; step < 2; ++step) {
      const fs::path& expected = step == 0 ? c.before : c.after;
      fs::path out;
      bool ok = PathResolver_Resolve(c.name, PathAccess::Read, &out);
      EXPECT_EQ(ok, !expected.empty()) << c.what << (step ? " (after)" : " (before)");
      if (ok) { EXPECT_EQ(out, expected) << c.what; }
      if (step == 0) c.change();
    }
  }
  fs::remove_all(moved);
}

TEST_F(PathsTest, SeesEachKindOfChangeRightAfterALookup) { CheckEachKindOfChangeSeen(); }

// Once the watches end (the program is ending), the listings they kept are no longer trusted:
// the same changes are seen from the disk.
TEST_F(PathsTest, SeesEachKindOfChangeOnceTheWatchesEnded) {
  fs::path out;
  ASSERT_TRUE(PathResolver_Resolve(u"data\\system\\varne.ini", PathAccess::Read, &out));  // listed and watched
  PathResolver_EndWatches();
  CheckEachKindOfChangeSeen();
}

TEST_F(PathsTest, RefusesRelativeNamesWithoutBase) {
  PathResolver_Reset();
  fs::path out;
  EXPECT_FALSE(PathResolver_Resolve(u"data\\bg.png", PathAccess::Read, &out));
}

// Threads of their own (a movie's jobs, the loader) can be resolving names when the process
// exits: what the resolver keeps must outlive the static destructors. The child process exits
// once a thread has resolved names (in a watched folder and in one listed on disk) and goes on
// resolving them; a thread that never gets that far ends the child with another code.
TEST_F(PathsTest, ResolvesWhileTheProcessExits) {
  EXPECT_EXIT(
      {
        static std::atomic<int> rounds{0};
        std::thread([] {
          for (;;) {
            fs::path out;
            PathResolver_Resolve(u"DATA\\system\\VARNE.ini", PathAccess::Read, &out);
            PathResolver_Resolve(u"data\\missing-file.png", PathAccess::Read, &out);
            rounds++;
          }
        }).detach();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (rounds.load() < 2)
          if (std::chrono::steady_clock::now() > limit) std::_Exit(3);
          else std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
