/*
 * Runs the folder, file time and file opening helpers against a real scratch tree. The fixture
 * makes a game folder, sets it as the resolver's base and places a second folder beside it, so a
 * test can tell a refused path from a missing one. Paths are given with backslashes and in a
 * different case than on disk, which the resolver has to match. Log lines are captured to check
 * which folders were made or refused.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/log_capture.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {
class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's tree.
    top_ = fs::temp_directory_path() / ("varne-files-" + std::to_string(getpid()));
    fs::remove_all(top_);
    game_ = top_ / "game";
    fs::create_directories(game_ / "Save");
    fs::create_directories(top_ / "outside");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test reads it.
    std::ofstream(game_ / "Save" / "Note.txt") << "hello";
    PathResolver_Reset();
    PathResolver_SetBase(game_);
    capture_ = std::make_unique<LogCapture>();
  }
  void TearDown() override {
    // Capturing ends first, and the resolver is reset before the folder it points to is deleted.
    capture_.reset();
    PathResolver_Reset();
    fs::remove_all(top_);
  }
  // Only the lines of Dir_CreatePath (the resolver explains its refusals too).
  std::u16string log() const {
    std::u16string out;
    for (const std::u16string& text : capture_->lines())
      if (!text.empty() && text[0] == u'[') out += text;
    return out;
  }
  void clearLog() { capture_->clear(); }
  fs::path top_, game_;
  std::unique_ptr<LogCapture> capture_;
};

TEST_F(FilesTest, DirExists) {
  struct Case {
    const char16_t* path;
    bool exists;
  } cases[] = {
      {u"save", true},         {u"SAVE\\", true},        {u"save\\note.txt", false},
      {u"save\\missing", false}, {u"..\\outside", false}, {u"", false},
  };
  // The outside folder does exist, so its false result comes from leaving the game folder. A file
  // does not count as a folder either.
  for (const Case& c : cases) EXPECT_EQ(Dir_Exists(c.path), c.exists);
  EXPECT_FALSE(Dir_Exists(nullptr));
}

TEST_F(FilesTest, CreatePathMakesEachMissingFolder) {
  EXPECT_EQ(Dir_CreatePath(u"save\\a\\b"), 1);
  EXPECT_EQ(log(), u"[make] save\\a\n[make] save\\a\\b\n");
  EXPECT_TRUE(fs::is_directory(game_ / "Save" / "a" / "b"));  // the existing folder's case kept
  clearLog();
  EXPECT_EQ(Dir_CreatePath(u"save\\a\\b\\"), 1);  // nothing left to make
  EXPECT_EQ(log(), u"");
  EXPECT_EQ(Dir_CreatePath(u"new/x"), 1);
  EXPECT_TRUE(fs::is_directory(game_ / "new" / "x"));
}

TEST_F(FilesTest, CreatePathAbsoluteInsideARoot) {
  std::u16string absolute = Text_FromUtf8((game_ / "abs" / "deep").string());
  EXPECT_EQ(Dir_CreatePath(absolute.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(game_ / "abs" / "deep"));
}

TEST_F(FilesTest, CreatePathFailures) {
  EXPECT_EQ(Dir_CreatePath(u"save\\note.txt\\x"), 0);  // a file in the way
  // Folders are made from the left and the first failure ends the call, so the log names the
  // prefix that failed and not the full path.
  EXPECT_EQ(log(), u"[error] CreateDirectory save\\note.txt\n");
  clearLog();
  EXPECT_EQ(Dir_CreatePath(u"..\\outside\\x"), 0);  // leaves the game folder
  EXPECT_EQ(log(), u"[error] CreateDirectory ..\n");
  EXPECT_FALSE(fs::exists(top_ / "outside" / "x"));
}

TEST_F(FilesTest, GetTimeIsLocalTime) {
  fs::path note = game_ / "Save" / "Note.txt";
  // The first entry is the access time and the second the modification time, which is the one
  // read; 250000000 ns become 250 ms.
  struct timespec times[2] = {{0, 0}, {1700000000, 250000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, note.c_str(), times, 0), 0);
  SYSTEMTIME st{};
  ASSERT_TRUE(File_GetTime(u"save\\NOTE.TXT", &st));
  time_t t = 1700000000;
  struct tm local {};
  // Expected fields come from the system's own conversion, so the test holds in any time zone.
  localtime_r(&t, &local);
  EXPECT_EQ(st.wYear, local.tm_year + 1900);
  EXPECT_EQ(st.wMonth, local.tm_mon + 1);
  EXPECT_EQ(st.wDay, local.tm_mday);
  EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
  EXPECT_EQ(st.wHour, local.tm_hour);
  EXPECT_EQ(st.wMinute, local.tm_min);
  EXPECT_EQ(st.wSecond, local.tm_sec);
  EXPECT_EQ(st.wMilliseconds, 250);
  EXPECT_FALSE(File_GetTime(u"save\\missing.txt", &st));
}

TEST(SysTime, Compare) {
  // The third field is the weekday, so this is day 10 of May 2024 at 12:30:45.500.
  SYSTEMTIME base{2024, 5, 3, 10, 12, 30, 45, 500};
  EXPECT_EQ(SysTime_Compare(&base, &base), 0);
  struct Case {
    uint16_t SYSTEMTIME::*field;
    int delta;
  } cases[] = {{&SYSTEMTIME::wYear, -1}, {&SYSTEMTIME::wMonth, 2},  {&SYSTEMTIME::wDay, -3},
               {&SYSTEMTIME::wHour, 4},  {&SYSTEMTIME::wMinute, 5}, {&SYSTEMTIME::wSecond, -6},
               {&SYSTEMTIME::wMilliseconds, 7}};
  for (const Case& c : cases) {
    SYSTEMTIME other = base;
    other.*(c.field) = static_cast<uint16_t>(other.*(c.field) + c.delta);
    // The result is the signed difference in the first field that differs: day 7 against day 10
    // gives -3.
    EXPECT_EQ(SysTime_Compare(&other, &base), c.delta);
  }
  SYSTEMTIME weekday = base;
  weekday.wDayOfWeek = 6;
  EXPECT_EQ(SysTime_Compare(&weekday, &base), 0);
  SYSTEMTIME later = base;
  later.wYear = 2025;
  later.wMonth = 1;  // the year decides first
  // The year gives 2025 - 2024 = 1, and the month difference of 1 - 5 is not reached.
  EXPECT_EQ(SysTime_Compare(&later, &base), 1);
}

TEST_F(FilesTest, OpenAnsi) {
  FILE* f = File_OpenAnsi(u"SAVE\\note.TXT", u"rb");
  ASSERT_TRUE(f);
  char text[8] = {};
  EXPECT_EQ(fread(text, 1, 5, f), 5u);
  EXPECT_STREQ(text, "hello");
  fclose(f);
  f = File_OpenAnsi(u"save\\new.bin", u"wb");
  ASSERT_TRUE(f);
  fclose(f);
  EXPECT_TRUE(fs::exists(game_ / "Save" / "new.bin"));
  EXPECT_EQ(File_OpenAnsi(u"save\\missing.bin", u"rb"), nullptr);
  EXPECT_EQ(File_OpenAnsi(u"..\\outside\\x.bin", u"wb"), nullptr);
  // A mode with a character outside ASCII is refused with null.
  EXPECT_EQ(File_OpenAnsi(u"save\\x.bin", u"wあ"), nullptr);
  EXPECT_FALSE(fs::exists(top_ / "outside" / "x.bin"));
}
}  // namespace
