#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

RegValue Text(std::u16string_view s) {
  RegValue v;
  for (char16_t c : s) v.data.push_back(c & 0xFF), v.data.push_back(c >> 8);
  v.data.push_back(0), v.data.push_back(0);
  return v;
}

std::u16string TextOf(const RegValue& v) {
  std::u16string s;
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) s.push_back(static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8)));
  if (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ino_t Inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class RegStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varne-reg-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    file_ = dir_ / "varne" / "registry";
    RegStore_SetFile(file_);
  }
  void TearDown() override {
    RegStore_SetCrashPointForTest(0);
    fs::remove_all(dir_);
  }
  // Forgets what the store has read, so the next call reads the file as a new process would.
  void Reopen() { RegStore_SetFile(file_); }
  fs::path dir_, file_;
};

}  // namespace

TEST_F(RegStoreTest, RoundTripOfAwkwardValues) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  struct Case {
    std::u16string key, name;
    RegValue value;
  } cases[] = {
      {u"Software\\Brand\\Title", u"InstallDir", Text(u"/home/user/ゲーム 1")},
      {u"Software\\Brand\\Title", u"", Text(u"default value")},
      {u"Software\\Brand\\Title\\String", u"a\tb\nc%d\\e", Text(u"line1\r\nline2\t%41\x7f")},
      {u"Software\\Brand\\Title\\Key", u"empty", Text(u"")},
      {u"Software\\Brand\\Title\\Key", u"lone", Text(lone)},
      {u"Software\\Other Brand\\T", u"bin", RegValue{REGV_BINARY, {0, 1, 0xFF, 0x80}}},
      {u"Software\\Other Brand\\T", u"dword", RegValue{REGV_DWORD, {1, 0, 0, 0}}},
      {u"Software\\Other Brand\\T", u"odd", RegValue{REGV_SZ, {0x41, 0, 0x42}}},  // no terminator
      {u"Software\\Other Brand\\T", u"絵文字\U0001F600", Text(u"\U0001F600")},
  };
  for (const Case& c : cases) ASSERT_TRUE(RegStore_SetValue(c.key, c.name, c.value));
  Reopen();
  for (const Case& c : cases) {
    RegValue got;
    ASSERT_TRUE(RegStore_GetValue(c.key, c.name, &got));
    EXPECT_EQ(got.type, c.value.type);
    EXPECT_EQ(got.data, c.value.data);
  }
  // Every line of the file is one record: nothing in a value can break a line.
  std::string text = ReadFile(file_);
  size_t lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_EQ(lines, 1u + 7u + 9u);  // header, keys (with parents), values
  EXPECT_TRUE(RegStore_KeyExists(u"software\\brand"));
  EXPECT_FALSE(RegStore_KeyExists(u"software\\nobrand"));
}

TEST_F(RegStoreTest, KeysAndNamesIgnoreCase) {
  ASSERT_TRUE(RegStore_CreateKey(u"Software\\Brand\\Title"));
  ASSERT_TRUE(RegStore_SetValue(u"SOFTWARE\\brand\\TITLE\\", u"Volume", Text(u"80")));
  RegValue got;
  ASSERT_TRUE(RegStore_GetValue(u"software\\\\Brand\\title", u"VOLUME", &got));
  EXPECT_EQ(TextOf(got), u"80");
  ASSERT_TRUE(RegStore_SetValue(u"Software\\Brand\\Title", u"volume", Text(u"90")));
  ASSERT_TRUE(RegStore_GetValue(u"Software\\Brand\\Title", u"Volume", &got));
  EXPECT_EQ(TextOf(got), u"90");
  EXPECT_TRUE(RegStore_DeleteValue(u"software\\brand\\title", u"VOLUME"));
  EXPECT_FALSE(RegStore_GetValue(u"Software\\Brand\\Title", u"Volume", &got));
  EXPECT_FALSE(RegStore_DeleteValue(u"Software\\Brand\\Title", u"Volume"));
  EXPECT_TRUE(RegStore_KeyExists(u"Software\\Brand\\Title"));
}

TEST_F(RegStoreTest, CrashMidWriteKeepsTheOldValue) {
  ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"InstallDir", Text(u"old")));
  const std::string before = ReadFile(file_);
  for (int point : {1, 2}) {
    RegStore_SetCrashPointForTest(point);
    EXPECT_FALSE(RegStore_SetValue(u"Software\\B\\T", u"InstallDir", Text(u"new and longer")));
    EXPECT_TRUE(fs::exists(fs::path(file_.string() + ".tmp")));  // the interrupted write
    EXPECT_EQ(ReadFile(file_), before);
    Reopen();
    RegValue got;
    ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"InstallDir", &got));
    EXPECT_EQ(TextOf(got), u"old");
  }
  // The next write succeeds over the stale temporary file.
  ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"InstallDir", Text(u"new")));
  Reopen();
  RegValue got;
  ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"InstallDir", &got));
  EXPECT_EQ(TextOf(got), u"new");
}

// Values written again as they stand (as every start writes its settings) leave the file as it
// is, not replaced by a copy; a changed one replaces it.
TEST_F(RegStoreTest, TheSameValuesWrittenAgainLeaveTheFileAlone) {
  ASSERT_TRUE(RegStore_SetValues({{u"Software\\B\\T", u"A", Text(u"one")}, {u"Software\\B\\T", u"B", Text(u"two")}}));
  const ino_t first = Inode(file_);
  ASSERT_NE(first, 0u);
  Reopen();
  ASSERT_TRUE(RegStore_SetValues({{u"Software\\B\\T", u"A", Text(u"one")}, {u"Software\\B\\T", u"B", Text(u"two")}}));
  EXPECT_EQ(Inode(file_), first);
  ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"B", Text(u"three")));
  EXPECT_NE(Inode(file_), first);
  Reopen();
  RegValue got;
  ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"B", &got));
  EXPECT_EQ(TextOf(got), u"three");
}

TEST_F(RegStoreTest, ABatchIsWrittenWholeOrNotAtAll) {
  ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"Volume", Text(u"80")));
  std::vector<RegWrite> batch = {
      {u"Software\\B\\T", u"Volume", Text(u"60")},
      {u"Software\\B\\T\\Sound", u"BGM", Text(u"True,70")},
      {u"Software\\B\\T\\Key", u"Enter", RegValue{REGV_DWORD, {13, 0, 0, 0}}},
  };
  for (int point : {1, 2}) {
    RegStore_SetCrashPointForTest(point);
    EXPECT_FALSE(RegStore_SetValues(batch));
    Reopen();
    RegValue got;
    ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"Volume", &got));
    EXPECT_EQ(TextOf(got), u"80");
    EXPECT_FALSE(RegStore_KeyExists(u"Software\\B\\T\\Sound"));
  }
  ASSERT_TRUE(RegStore_SetValues(batch));
  Reopen();
  for (const RegWrite& w : batch) {
    RegValue got;
    ASSERT_TRUE(RegStore_GetValue(w.key, w.name, &got));
    EXPECT_EQ(got.data, w.value.data);
  }
  EXPECT_TRUE(RegStore_SetValues({}));
  EXPECT_FALSE(RegStore_SetValues({{u"\\", u"Root", Text(u"x")}}));  // no values at the root
}

TEST_F(RegStoreTest, RereadsWhenAnotherWriterChangedTheFile) {
  ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"x", Text(u"1")));
  RegValue got;
  ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"x", &got));
  // Another process replaces the file (as the atomic writer does: a new file renamed over).
  fs::path other = dir_ / "other";
  std::ofstream(other) << "varne-registry 1\nK\tSoftware\\B\\T\nV\tx\t1\ts2\nV\tbad line\n";
  fs::rename(other, file_);
  ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"x", &got));
  EXPECT_EQ(TextOf(got), u"2");
  // A damaged file (truncated last line, garbage) keeps what is readable.
  std::ofstream(other) << "varne-registry 1\nK\tSoftware\\B\\T\nV\tx\t1\ts3\nV\ty\t1\tzz\nV\tz\t1\ts4";
  fs::rename(other, file_);
  ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"x", &got));
  EXPECT_EQ(TextOf(got), u"3");
  EXPECT_FALSE(RegStore_GetValue(u"Software\\B\\T", u"y", &got));
  EXPECT_FALSE(RegStore_GetValue(u"Software\\B\\T", u"z", &got));
}

// A store an editor saved: CR LF line ends, a UTF-8 signature, or both. Every value is read, and
// the next write keeps them (as plain LF lines), with nothing set aside.
TEST_F(RegStoreTest, AStoreSavedByAnEditorIsReadWhole) {
  const std::string lf = "varne-registry 1\nK\tSoftware\\B\\T\nV\tName\t1\tsTaro\nV\tVolume\t1\ts80\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {crlf, "\xEF\xBB\xBF" + lf, "\xEF\xBB\xBF" + crlf}) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << text;
    Reopen();
    RegValue got;
    ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"Name", &got));
    EXPECT_EQ(TextOf(got), u"Taro");
    ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"Volume", &got));
    EXPECT_EQ(TextOf(got), u"80");
    ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"Other", Text(u"1")));
    Reopen();
    ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"Name", &got));
    EXPECT_EQ(TextOf(got), u"Taro");
    EXPECT_FALSE(fs::exists(file_.string() + ".unreadable"));
    fs::remove(file_);
  }
}

// A store that cannot be read whole is renamed aside, as it was, before the first write replaces
// it; standard error says so once, and the new file keeps what could be read.
TEST_F(RegStoreTest, AStoreNotReadWholeIsKeptAsideBeforeTheFirstWrite) {
  struct Case {
    const char* what;
    std::string text;
    bool keepsName;  // what could be read is in the new file
  } cases[] = {
      {"not a store", "hello\n", false},
      {"a later version", "varne-registry 2\nK\tSoftware\\B\\T\nV\tName\t1\tsTaro\n", false},
      {"UTF-16", std::string("\xFF\xFEv\0a\0r\0n\0e\0", 12), false},
      {"a damaged line", "varne-registry 1\nK\tSoftware\\B\\T\nV\tName\t1\tsTaro\nV\tbad\n", true},
      {"a cut last line", "varne-registry 1\nK\tSoftware\\B\\T\nV\tName\t1\tsTaro\nV\tVolume\t1\ts8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << c.text;
    Reopen();
    RegValue got;
    EXPECT_EQ(RegStore_GetValue(u"Software\\B\\T", u"Name", &got), c.keepsName);
    EXPECT_EQ(ReadFile(file_), c.text) << "reading changes nothing";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"Other", Text(u"1")));
    ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"Other", Text(u"2")));
    std::string said = testing::internal::GetCapturedStderr();
    const fs::path aside = file_.string() + ".unreadable";
    EXPECT_EQ(ReadFile(aside), c.text);
    EXPECT_FALSE(fs::exists(file_.string() + ".unreadable-2")) << "the second write found a good store";
    EXPECT_NE(said.find(aside.string()), std::string::npos) << said;
    EXPECT_EQ(said.find(aside.string()), said.rfind(aside.string())) << "said once: " << said;
    Reopen();
    ASSERT_TRUE(RegStore_GetValue(u"Software\\B\\T", u"Other", &got));
    EXPECT_EQ(TextOf(got), u"2");
    EXPECT_EQ(RegStore_GetValue(u"Software\\B\\T", u"Name", &got), c.keepsName);
  }
  // An earlier store kept aside is not replaced: the next one takes the next name.
  std::ofstream(file_, std::ios::binary) << "hello again\n";
  Reopen();
  ASSERT_TRUE(RegStore_SetValue(u"Software\\B\\T", u"Other", Text(u"3")));
  EXPECT_EQ(ReadFile(file_.string() + ".unreadable-2"), "hello again\n");
  EXPECT_EQ(ReadFile(file_.string() + ".unreadable"), cases[4].text);
}
