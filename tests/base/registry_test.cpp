/*
 * Checks the registry calls against a store kept in a file. The fixture points the store at an
 * emptied directory before each test and removes the directory afterwards, so values can be
 * written, read back without regard to case and loaded again from disk. Strings that the read
 * calls allocate go through Owned, which frees them.
 */
#include "base/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry_store.h"

namespace fs = std::filesystem;

namespace {
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varne-registry-" + std::to_string(getpid()));
    // The path depends only on the process id, so the tests of one run share it and leftovers must
    // go before the store is pointed there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    RegStore_SetFile(dir_ / "registry");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Takes ownership of an allocated result. Null becomes a marker text, so a missing value can't
  // pass for an empty one.
  static std::u16string Owned(char16_t* s) {
    std::u16string out = s ? s : u"<null>";
    free(s);
    return out;
  }
  fs::path dir_;
};

constexpr const char16_t* kKey = u"Software\\Brand\\Title";

TEST_F(RegistryTest, WriteReadRoundTrip) {
  EXPECT_EQ(Registry_ReadUserString(kKey, u"InstallDir"), nullptr);
  ASSERT_TRUE(Registry_WriteUserString(kKey, u"InstallDir", u"/games/タイトル"));
  ASSERT_TRUE(Registry_WriteUserString(kKey, u"Empty", u""));
  EXPECT_EQ(Owned(Registry_ReadUserString(kKey, u"InstallDir")), u"/games/タイトル");
  EXPECT_EQ(Owned(Registry_ReadUserString(u"SOFTWARE\\brand\\TITLE", u"installdir")), u"/games/タイトル");
  EXPECT_EQ(Owned(Registry_ReadUserString(kKey, u"Empty")), u"");
  EXPECT_EQ(Registry_ReadUserString(kKey, u"Missing"), nullptr);

  // A second store on the same file sees the values (they were written at once).
  RegStore_SetFile(dir_ / "registry");
  EXPECT_EQ(Owned(Registry_ReadAlloc(HKEY_CURRENT_USER, kKey, u"InstallDir")), u"/games/タイトル");
}

TEST_F(RegistryTest, ReadStringBufferRules) {
  // Six characters and the terminator need seven units, so a capacity of 8 succeeds and 6 fails.
  ASSERT_TRUE(Registry_WriteUserString(kKey, u"Name", u"abcdef"));
  char16_t buffer[8] = u"keep";
  // Missing key: 0, buffer untouched.
  EXPECT_EQ(Registry_ReadString(HKEY_CURRENT_USER, u"Software\\Nothing", u"Name", buffer, 8), 0);
  EXPECT_EQ(std::u16string(buffer), u"keep");
  // Missing value: 0, buffer emptied.
  EXPECT_EQ(Registry_ReadString(HKEY_CURRENT_USER, kKey, u"Other", buffer, 8), 0);
  EXPECT_EQ(std::u16string(buffer), u"");
  EXPECT_EQ(Registry_ReadString(HKEY_CURRENT_USER, kKey, u"Name", buffer, 8), 1);
  EXPECT_EQ(std::u16string(buffer), u"abcdef");
  // Too long for the buffer: 0 and empty, never cut or overrun.
  EXPECT_EQ(Registry_ReadString(HKEY_CURRENT_USER, kKey, u"Name", buffer, 6), 0);
  EXPECT_EQ(std::u16string(buffer), u"");
}

TEST_F(RegistryTest, KeysAndRoots) {
  EXPECT_EQ(Registry_Open(HKEY_CURRENT_USER, kKey), nullptr);
  RegistryKey* key = Registry_Create(HKEY_CURRENT_USER, kKey);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->disposition, REG_CREATED_NEW_KEY);
  EXPECT_TRUE(Registry_SetString(key, u"Volume", u"80"));
  // Registry_Query takes its capacity in bytes: "80" with its terminator needs 6, which fits the 8
  // here but not the 4 of the smaller buffer below.
  char16_t value[4];
  EXPECT_TRUE(Registry_Query(key, u"Volume", value, sizeof value));
  EXPECT_EQ(std::u16string(value), u"80");
  char16_t small[2];
  EXPECT_FALSE(Registry_Query(key, u"Volume", small, sizeof small));
  Registry_Close(key);
  key = Registry_Create(HKEY_CURRENT_USER, kKey);
  EXPECT_EQ(key->disposition, REG_OPENED_EXISTING_KEY);
  Registry_Close(key);
  key = Registry_Open(HKEY_CURRENT_USER, u"Software\\Brand");  // parents exist too
  EXPECT_TRUE(key);
  Registry_Close(key);
  // The same path exists under the current user by now, yet the other roots neither open, create
  // nor read it.
  EXPECT_EQ(Registry_Open(HKEY_LOCAL_MACHINE, kKey), nullptr);
  EXPECT_EQ(Registry_Create(HKEY_LOCAL_MACHINE, kKey), nullptr);
  EXPECT_EQ(Registry_ReadAlloc(HKEY_CLASSES_ROOT, kKey, u"Volume"), nullptr);
}
}  // namespace
