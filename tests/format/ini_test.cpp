/*
 * Checks the INI cache against files that exist only in a map. Each lookup goes through an
 * IniCache, which asks its loader for the bytes of a path; FakeLoader takes them from g_files and
 * counts its calls in g_loads. Both are globals because the loader gets only a path and an output
 * string. The fixture points them at its own map before each test and brings a new cache, so no
 * parsed file carries over.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "format/ini.h"

namespace {

std::map<std::u16string, std::string>* g_files;
int g_loads;

// Failed loads are counted too, which is how the tests see whether a missing file is asked for
// again.
bool FakeLoader(const char16_t* path, std::string* bytes) {
  g_loads++;
  auto it = g_files->find(path);
  if (it == g_files->end()) return false;
  *bytes = it->second;
  return true;
}

struct IniTest : ::testing::Test {
  std::map<std::u16string, std::string> files;
  IniCache cache;
  void SetUp() override {
    g_files = &files;
    g_loads = 0;
    cache.loader = FakeLoader;
  }
  // Looks up one string with <def> as the default, so a key that is absent differs from one with
  // an empty value. Each call also checks that the returned count is the length of the text. The
  // buffer is fixed, so size must not exceed 1024.
  std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* path = u"a.ini",
                     int size = 1024) {
    char16_t out[1024];
    int n = IniCache_getString(&cache, section, key, u"<def>", out, size, path);
    EXPECT_EQ(size_t(n), std::u16string(out).size());
    return out;
  }
};

TEST_F(IniTest, LookupTable) {
  files[u"a.ini"] =
      "top=1\r\n"
      "[Link]\n"
      "Path= C:\\x ; comment\n"
      "path=D:\\y\n"
      "; whole-line comment\n"
      "noequals\n"
      "]stray\n"
      "[First]\n"
      "[Second]\n"
      "k=second\n"
      "[Third] k=same line\n"
      "empty=\n"
      "sp = a b  \n"
      "[ ]\n"
      "after=bad header keeps section\n"
      "last=no newline";
  struct { const char16_t* section; const char16_t* key; const char16_t* want; } cases[] = {
      {u"LINK", u"PATH", u" C:\\x "},     // spaces kept, comment cut, first occurrence wins
      {u"", u"top", u"1"},                 // key before any section; CR dropped
      {u"second", u"k", u"second"},        // two headers in a row: the second one counts
      {u"first", u"k", u"<def>"},
      {u"third", u"K", u"same line"},      // key on the header's line
      {u"third", u"empty", u""},
      {u"third", u"sp", u" a b  "},
      {u"third", u"after", u"bad header keeps section"},
      {u"third", u"last", u"no newline"},
      {u"link", u"noequals", u"<def>"},
      {u"link", u"missing", u"<def>"},
      {nullptr, u"top", u"<def>"},
      {u"", nullptr, u"<def>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Get(c.section, c.key), std::u16string(c.want))
        << (c.key ? std::string(c.key, c.key + std::u16string(c.key).size()) : "null");
}

TEST_F(IniTest, MissingFileIsReadOnce) {
  EXPECT_EQ(Get(u"s", u"k", u"none.ini"), u"<def>");
  EXPECT_EQ(Get(u"s", u"j", u"none.ini"), u"<def>");
  // Two different keys, one load: the failure itself is remembered.
  EXPECT_EQ(g_loads, 1);
  files[u"b.ini"] = "[s]\nk=v\n";
  EXPECT_EQ(Get(u"s", u"k", u"b.ini"), u"v");
  files[u"b.ini"] = "[s]\nk=changed\n";
  EXPECT_EQ(Get(u"s", u"k", u"b.ini"), u"v");  // parsed once per process
  // One load for none.ini and one for b.ini, whose later change goes unseen.
  EXPECT_EQ(g_loads, 2);
}

TEST_F(IniTest, OutputSizeIsHonoured) {
  files[u"a.ini"] = "[s]\nk=abcdef\n";
  char16_t out[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  // The size counts the terminator, so 4 leaves room for abc and a zero in out[3].
  EXPECT_EQ(IniCache_getString(&cache, u"s", u"k", u"", out, 4, u"a.ini"), 3);
  EXPECT_EQ(std::u16string(out), u"abc");
  // The first unit past the given size must still hold its filler.
  EXPECT_EQ(out[4], u'#');
  EXPECT_EQ(IniCache_getString(&cache, u"s", u"k", u"", out, 0, u"a.ini"), 0);
}

TEST_F(IniTest, Integers) {
  files[u"a.ini"] = "[s]\nn=  42abc\nw=abc\nneg=-7\n";
  EXPECT_EQ(IniCache_getInt(&cache, u"s", u"n", 5, u"a.ini"), 42);
  // The default stands in only for a missing key. A value that is there but has no digits gives 0.
  EXPECT_EQ(IniCache_getInt(&cache, u"s", u"w", 5, u"a.ini"), 0);
  EXPECT_EQ(IniCache_getInt(&cache, u"s", u"neg", 5, u"a.ini"), -7);
  EXPECT_EQ(IniCache_getInt(&cache, u"s", u"missing", 5, u"a.ini"), 5);
  EXPECT_EQ(IniCache_getInt(&cache, u"s", u"missing", -123, u"a.ini"), -123);
}

TEST_F(IniTest, Cp932ValuesAreDecoded) {
  // TITLE=テスト in CP932, and a byte sequence that is not CP932 kept byte by byte.
  files[u"a.ini"] = "[Game]\nTITLE=\x83\x65\x83\x58\x83\x67\nraw=\x81\n";
  EXPECT_EQ(Get(u"game", u"title"), u"テスト");
  // 0x81 is the first half of a two-byte CP932 character, and the line ends before the second
  // half.
  EXPECT_EQ(Get(u"game", u"raw"), std::u16string(1, char16_t(0x81)));
}

TEST_F(IniTest, LongValuesAreCut) {
  files[u"a.ini"] = "[s]\nk=" + std::string(3000, 'x') + "\n";
  // The buffer would hold 1023 characters and a terminator, but the value comes back one shorter
  // than that.
  EXPECT_EQ(Get(u"s", u"k").size(), 1022u);
}

}  // namespace
