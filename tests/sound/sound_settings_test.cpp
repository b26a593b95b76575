// The sound-settings table: defaults of keys with and without a setting, clamping, the registry
// text of one setting, the value names, and a save and load through a registry store in a
// temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/registry.h"
#include "common/game_folder.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "sound/sound_settings.h"

namespace {

TEST(SoundSettings, KeysWithoutSettingReadTheDefaultsAndIgnoreChanges) {
  SoundSettings* table = SoundSettings_New();
  ASSERT_NE(table, nullptr);
  // The key is not in the table at first, so the checks up to the first add read the answers for a
  // missing setting, 80 and not muted. The two setters must drop their values without creating an
  // entry.
  uint32_t key = SoundKind_Key(3, 9);
  EXPECT_EQ(SoundSettings_Volume(table, key), 80);
  EXPECT_EQ(SoundSettings_Muted(table, key), 0);
  SoundSettings_SetVolume(table, key, 10);
  SoundSettings_SetMuted(table, key, 1);
  EXPECT_EQ(SoundSettings_Volume(table, key), 80);
  EXPECT_EQ(SoundSettings_Muted(table, key), 0);
  SoundSettings_Add(table, key);
  // 150 is stored as 100. That differs from the default 80, so the read after the second add can
  // tell a kept setting from one created again.
  SoundSettings_SetVolume(table, key, 150);
  SoundSettings_Add(table, key);  // a second add keeps the setting
  EXPECT_EQ(SoundSettings_Volume(table, key), 100);
  SoundSettings_SetVolume(table, key, -4);
  EXPECT_EQ(SoundSettings_Volume(table, key), 0);
  // With no table at all the volume is 0, not the 80 given for a key without a setting.
  EXPECT_EQ(SoundSettings_Volume(nullptr, key), 0);
  EXPECT_EQ(SoundSettings_HashKey(key), 3 + 9);
  SoundSettings_Free(table);
}

TEST(SoundSettings, OneSettingReadsItsRegistryText) {
  struct Case {
    const char16_t* text;  // null: the value is missing
    int muted, volume;     // from muted 1, volume 55
  } cases[] = {
      {u"true,150", 1, 100}, {u"False,-3", 0, 0},   {u"TRUE,40", 1, 40},   {u"yes,40", 0, 40},
      {u"True,", 1, 0},      {u"no comma", 0, 55},  {u"", 0, 55},          {nullptr, 0, 55},
      {u"True,12,7", 1, 12}, {u" True,9", 0, 9},
  };
  // Each case starts from muted 1 and volume 55, so a field the text sets can be told from one
  // left alone. Without a comma the volume keeps its 55 but the mute still falls to 0. The word is
  // matched in any case but not with a space before it, "True," gives volume 0, and "True,12,7"
  // stops reading at 12.
  for (const Case& c : cases) {
    SoundSetting setting{8, 1, 55};
    SoundSettings_ReadEntry(&setting, c.text);
    EXPECT_EQ(setting.muted, c.muted) << (c.text ? Text_ToUtf8(c.text) : "null");
    EXPECT_EQ(setting.volume, c.volume) << (c.text ? Text_ToUtf8(c.text) : "null");
  }
  SoundSetting muted{8, 1, 40};
  // The writer uses a capital first letter and no space after the comma, a form the reader
  // accepts.
  EXPECT_EQ(SoundSettings_WriteEntry(&muted), u"True,40");
  SoundSetting open{8, 0, 100};
  EXPECT_EQ(SoundSettings_WriteEntry(&open), u"False,100");
}

TEST(SoundSettings, ValueNamesOfTheKinds) {
  // For keys whose second number is 9, the name counts from one in two digits: first number 0
  // gives CV01 and 11 gives CV12.
  const std::pair<uint32_t, const char16_t*> cases[] = {
      {SoundKind_Key(0, 0), u"BGM"},      {SoundKind_Key(0, 4), u"MusicRoom"}, {SoundKind_Key(0, 8), u"Chara"},
      {SoundKind_Key(0, 9), u"CV01"},     {SoundKind_Key(11, 9), u"CV12"},     {SoundKind_Key(2, 6), u""},
      {SoundKind_Key(0, 10), u""},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(SoundSettings_ValueName(key), name) << std::hex << key;
}

class SoundSettingsStore : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    // The base set-up runs first because dir_ belongs to it.
    RegStore_SetFile(dir_ / "registry");
  }
  void TearDown() override {
    // The store's file is set for the whole process, so it is cleared here and does not carry over
    // into a later test.
    RegStore_SetFile({});
    GameFolderTest::TearDown();
  }
};

TEST_F(SoundSettingsStore, SavedSettingsLoadBackInTheSoundSubkey) {
  SoundSettings* table = SoundSettings_New();
  for (uint32_t key : {SoundKind_Key(0, 0), SoundKind_Key(0, 8), SoundKind_Key(1, 9), SoundKind_Key(1, 6)})
    SoundSettings_Add(table, key);
  SoundSettings_SetVolume(table, SoundKind_Key(0, 0), 35);
  SoundSettings_SetMuted(table, SoundKind_Key(1, 9), 1);
  ASSERT_TRUE(SoundSettings_Save(table, u"Software\\V\\T"));
  // Key (1, 9) is saved under CV02. Only its mute was changed, so the text carries the default
  // volume 80.
  char16_t* text = Registry_ReadUserString(u"Software\\V\\T\\Sound", u"CV02");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"True,80");
  free(text);
  // This replaces the value that Save wrote, so the 12 read further down can only come from the
  // registry text and not from the default.
  ASSERT_TRUE(Registry_WriteUserString(u"Software\\V\\T\\Sound", u"Chara", u"false,12"));

  SoundSettings* loaded = SoundSettings_New();
  // Key (0, 5) was not in the saved table, so it has no stored value. Muting it before the load
  // shows that loading clears the mute of such a key.
  for (uint32_t key : {SoundKind_Key(0, 0), SoundKind_Key(0, 8), SoundKind_Key(1, 9), SoundKind_Key(0, 5)})
    SoundSettings_Add(loaded, key);
  SoundSettings_SetMuted(loaded, SoundKind_Key(0, 5), 1);
  SoundSettings_Load(loaded, u"Software\\V\\T");
  EXPECT_EQ(SoundSettings_Volume(loaded, SoundKind_Key(0, 0)), 35);
  EXPECT_EQ(SoundSettings_Volume(loaded, SoundKind_Key(0, 8)), 12);
  EXPECT_EQ(SoundSettings_Muted(loaded, SoundKind_Key(1, 9)), 1);
  EXPECT_EQ(SoundSettings_Muted(loaded, SoundKind_Key(0, 5)), 0);  // missing: not muted, volume kept
  EXPECT_EQ(SoundSettings_Volume(loaded, SoundKind_Key(0, 5)), 80);
  SoundSettings_Free(loaded);
  SoundSettings_Free(table);
}

}  // namespace
