// The names behind voices and system voices: the character key of a voice name and the
// column count of the system-voice table.
#include <gtest/gtest.h>

#include "common/game_folder.h"
#include "mixer/sound_path.h"
#include "mixer/system_sound.h"
#include "platform/text.h"

namespace {

TEST_F(GameFolderTest, TheSystemVoiceTableCountsItsHeaderColumns) {
  EXPECT_EQ(SystemVoice_ColumnCount(), 1);  // no table
  const std::pair<std::string, int> cases[] = {
      {"key,a,b,c,d\r\nok,1,2,3,4\r\n", 5}, {"key,a,,c\r\n", 3}, {"key\r\n", 1}, {"", 1}, {"key,a, ,*\r\n", 3}};
  for (const auto& [table, columns] : cases) {
    writeFile("data/system/systemvoice.csv", table);
    EXPECT_EQ(SystemVoice_ColumnCount(), columns) << table;
  }
}

TEST(SoundPath, TheCharacterKeyOfAVoiceName) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"v_abc001", u"abc"}, {u"v_Hana_01", u"Hana"}, {u"v_001", u""}, {u"bgm01", u""},
      {u"V_abc", u""},       {u"v_abcdefghijklmnopq", u"abcdefghijklmno"},
  };
  for (const auto& [voice, key] : cases) {
    std::u16string out;
    EXPECT_EQ(VoiceName_Character(voice, &out), *key != 0) << Text_ToUtf8(voice);
    EXPECT_EQ(out, key) << Text_ToUtf8(voice);
  }
}

}  // namespace
