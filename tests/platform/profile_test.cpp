// The private-profile functions: lookups with the Win32 rules, writes that keep the rest of the
// file, rereading per call, and atomic replacement.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array rather than a pointer
    // to a literal.
    char pattern[] = "/tmp/varne_profile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = fs::canonical(pattern);
    PathResolver_SetBase(dir_);
  }
  void TearDown() override {
    PathResolver_Reset();
    fs::remove_all(dir_);
  }
  // Binary mode keeps each \r\n as given. The temporary stream closes at the end of the statement,
  // so the bytes are in the file before the next profile call.
  void write(const std::string& bytes) { std::ofstream(dir_ / "cfg.ini", std::ios::binary) << bytes; }
  std::string read() const {
    std::ifstream in(dir_ / "cfg.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The marker default tells a missing entry from an empty one: "Empty=" gives "", a missing key
  // gives "<def>".
  std::u16string get(const char16_t* section, const char16_t* key, const char16_t* def = u"<def>") {
    char16_t out[64];
    Profile_GetString(u"cfg.ini", section, key, def, out, 64);
    return out;
  }
  fs::path dir_;
};

TEST_F(ProfileTest, LookupsFollowTheWin32Rules) {
  write("\xEF\xBB\xBF"
        "stray=before any section\r\n"
        "[Direct3D]\r\n"
        "  AspectRatio  =  16:10  \r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "; Comment=1\r\n"
        "no equals sign\r\n"
        "Empty=\r\n"
        "aspectratio=second\r\n"
        "[ direct3d ]\r\n"
        "Later=ignored: only the first section of a name counts\r\n"
        "[Window]\n"
        "Log=10,20,HIDE\n"
        "Unicode=花子\n");
  // Of two entries with one name the first wins, so aspectRATIO gives 16:10 and not "second". Half
  // keeps its quote because there is no closing one to pair with it.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  } cases[] = {
      {u"DIRECT3D", u"aspectRATIO", u"16:10"},  // names without regard to case, values trimmed
      {u"Direct3D", u"Quoted", u"  spaced  "},  // one pair of quotes removed
      {u"Direct3D", u"Single", u"x"},
      {u"Direct3D", u"Half", u"\"open"},
      {u"Direct3D", u"Comment", u"<def>"},
      {u"Direct3D", u"; Comment", u"<def>"},
      {u"Direct3D", u"no equals sign", u"<def>"},
      {u"Direct3D", u"Empty", u""},
      {u"Direct3D", u"Later", u"<def>"},
      {u"Direct3D", u"stray", u"<def>"},
      {u"Window", u"Log", u"10,20,HIDE"},
      {u"Window", u"Unicode", u"花子"},
      {u"Missing", u"Log", u"<def>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get(c.section, c.key), c.expected) << Text_ToUtf8(c.section) << "/" << Text_ToUtf8(c.key);
  // Room for three characters and the terminator: "10,20,HIDE" is cut to "10,", and the returned 3
  // leaves the terminator out.
  char16_t small[4];
  EXPECT_EQ(Profile_GetString(u"cfg.ini", u"Window", u"Log", nullptr, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"10,");
  EXPECT_EQ(get(u"Window", u"Log", nullptr), u"10,20,HIDE");
  EXPECT_EQ(Profile_GetString(u"missing.ini", u"Window", u"Log", nullptr, small, 4), 0);
  EXPECT_EQ(std::u16string(small), u"");
}

TEST_F(ProfileTest, IntegersAsTheWin32ReaderTakesThem) {
  // The default 5 is for a missing key only: "px" has no leading digits and gives 0, "12px" stops
  // at the p, and 99999999999 is held at the largest 32-bit int.
  write("[S]\nA=42\nB= -7 \nC=12px\nD=px\nE=99999999999\n");
  EXPECT_EQ(Profile_GetInt(u"cfg.ini", u"S", u"A", 5), 42);
  EXPECT_EQ(Profile_GetInt(u"cfg.ini", u"S", u"B", 5), -7);
  EXPECT_EQ(Profile_GetInt(u"cfg.ini", u"S", u"C", 5), 12);
  EXPECT_EQ(Profile_GetInt(u"cfg.ini", u"S", u"D", 5), 0);
  EXPECT_EQ(Profile_GetInt(u"cfg.ini", u"S", u"E", 5), 2147483647);
  EXPECT_EQ(Profile_GetInt(u"cfg.ini", u"S", u"F", 5), 5);
}

TEST_F(ProfileTest, WritesKeepEveryOtherByteOfTheFile) {
  const std::string before =
      "; user notes\r\n"
      "[DIRECT3D]\r\n"
      "AspectRatio=16:9   ; as chosen\r\n"
      "\r\n"
      "[WINDOW]\r\n"
      "Log=1,2,\r\n"
      "\r\n"
      "[SYSTEM]\r\n"
      "FPS=60\r\n";
  write(before);
  // The entry is found without regard to case, but its line takes the caller's spelling, so Log
  // becomes LOG. Trace then goes below the section's last entry, before the blank line, and NEW is
  // added at the end with the file's own CR LF.
  ASSERT_TRUE(Profile_WriteString(u"cfg.ini", u"window", u"LOG", u"5,6,HIDE"));
  ASSERT_TRUE(Profile_WriteString(u"cfg.ini", u"WINDOW", u"Trace", u"7,8,"));
  ASSERT_TRUE(Profile_WriteString(u"cfg.ini", u"NEW", u"Key", u"\"quoted\""));
  EXPECT_EQ(read(),
            "; user notes\r\n"
            "[DIRECT3D]\r\n"
            "AspectRatio=16:9   ; as chosen\r\n"
            "\r\n"
            "[WINDOW]\r\n"
            "LOG=5,6,HIDE\r\n"
            "Trace=7,8,\r\n"
            "\r\n"
            "[SYSTEM]\r\n"
            "FPS=60\r\n"
            "[NEW]\r\n"
            "Key=\"\"quoted\"\"\r\n");
  // Reading removes one pair of quotes, so the write added a pair around the value that already
  // had its own.
  EXPECT_EQ(get(u"NEW", u"Key"), u"\"quoted\"");  // reads back as written
  EXPECT_EQ(get(u"window", u"log"), u"5,6,HIDE");

  // A new file, and a file whose last line has no line end.
  fs::remove(dir_ / "cfg.ini");
  ASSERT_TRUE(Profile_WriteString(u"cfg.ini", u"WINDOW", u"Log", u"1,2,"));
  EXPECT_EQ(read(), "[WINDOW]\nLog=1,2,\n");
  // Without a line end added first, the new entry would run on as "Log=1,2,Other=3".
  write("[WINDOW]\nLog=1,2,");
  ASSERT_TRUE(Profile_WriteString(u"cfg.ini", u"WINDOW", u"Other", u"3"));
  EXPECT_EQ(read(), "[WINDOW]\nLog=1,2,\nOther=3\n");
}

TEST_F(ProfileTest, WritesThatWouldChangeOtherEntriesAreRefused) {
  write("[S]\nA=1\n");
  // Written as they stand, these would read back as something else: the line break starts a
  // section T, "A=B" becomes key A, and ";A" a comment. A null value is refused too, where Win32
  // would delete the key.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"S", u"A", u"1\n[T]\nB=2"}, {u"S", u"A=B", u"1"},     {u"S", u"[T]", u"1"}, {u"S", u";A", u"1"},
      {u"S]x", u"A", u"1"},         {u"S\r", u"A", u"1"},     {u"S", u"", u"1"},    {u"S", u"A", nullptr},
  };
  for (const Case& c : cases) EXPECT_FALSE(Profile_WriteString(u"cfg.ini", c.section, c.key, c.value));
  EXPECT_EQ(read(), "[S]\nA=1\n");
}

TEST_F(ProfileTest, EveryCallSeesTheFileAsItIsNow) {
  write("[S]\nA=1\n");
  EXPECT_EQ(get(u"S", u"A"), u"1");
  write("[S]\nA=2\n");  // an edit from outside the program
  EXPECT_EQ(get(u"S", u"A"), u"2");
  // The write has to start from the edited file; working from the earlier read would bring A=1
  // back.
  ASSERT_TRUE(Profile_WriteString(u"cfg.ini", u"S", u"B", u"3"));
  EXPECT_EQ(read(), "[S]\nA=2\nB=3\n");
}

TEST_F(ProfileTest, ACrashMidWriteLeavesTheOldFile) {
  write("[S]\nA=old\n");
  for (int point : {1, 2}) {
    Profile_SetCrashPointForTest(point);
    EXPECT_FALSE(Profile_WriteString(u"cfg.ini", u"S", u"A", u"new and longer"));
    EXPECT_TRUE(fs::exists(dir_ / "cfg.ini.tmp"));
    EXPECT_EQ(read(), "[S]\nA=old\n");
    EXPECT_EQ(get(u"S", u"A"), u"old");
  }
  // No crash point is cleared here, so each one holds for a single write. The leftover cfg.ini.tmp
  // must not stop this one.
  ASSERT_TRUE(Profile_WriteString(u"cfg.ini", u"S", u"A", u"new"));
  EXPECT_EQ(get(u"S", u"A"), u"new");
}

TEST_F(ProfileTest, NamesGoThroughTheResolver) {
  fs::create_directories(dir_ / "Data");
  std::ofstream(dir_ / "Data/Cfg.INI") << "[S]\nA=found\n";
  char16_t out[16];
  Profile_GetString(u".\\data\\cfg.ini", u"S", u"A", u"", out, 16);
  EXPECT_EQ(std::u16string(out), u"found");
  EXPECT_FALSE(Profile_WriteString(u"/etc/varne-profile-test.ini", u"S", u"A", u"1"));  // outside every root
  // The false result alone would not show that nothing was created.
  EXPECT_FALSE(fs::exists("/etc/varne-profile-test.ini"));
}

}  // namespace
