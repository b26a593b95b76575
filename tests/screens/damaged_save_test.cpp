// Damaged saves of the sample game, loaded as a quick load reads them (screen_game.h): a save
// made at the story's first click wait with one field changed. A damaged another-story flag is
// refused before anything changes; a damaged font size of the message window loads without
// making a font of that size. Either way the game stands at its click wait, and the save
// itself loads again.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "adv/flow/message_flow.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "platform/text.h"
#include "screen_game.h"
#include "screens/another_story.h"
#include "script/processor.h"
#include "system/varne_system.h"

namespace {

using screentest::ScreenGame;

class DamagedSaveTest : public ScreenGame {};

std::string SlotPath() {
  std::u16string path;
  SaveFile_slotPath(48, &path);
  return Text_ToUtf8(path);
}

// The quick slot's file, saved at the first click wait.
std::string SaveHere() {
  EXPECT_EQ(SaveData_save(48), 1);
  std::ifstream in(SlotPath(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Write(const std::string& bytes) { std::ofstream(SlotPath(), std::ios::binary | std::ios::trunc) << bytes; }

uint32_t U32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The undamaged save loads, back at its click wait.
void LoadsAgain(const std::string& file) {
  Write(file);
  EXPECT_EQ(SaveData_loadSlot(48), 1);
  EXPECT_TRUE(VarneSystem_isWaitingClick());
}

// The another-story flag, the i32 after the processor state, is 0 in a save of the main story.
// Any other value would read what follows as a story's folder and state, and the rest of the
// record with it (the game then stood on a black screen, no longer waiting): the load is refused
// before it changes anything.
TEST_F(DamagedSaveTest, ADamagedAnotherStoryFlagIsRefusedAndTheGameStays) {
  ASSERT_TRUE(Run([] {
    const std::string file = SaveHere();
    // The header (8232 bytes), "ROU1" with its i32, the record's name, save value and kind, then
    // "SPST" with its size and body: the flag follows.
    ASSERT_EQ(file.compare(8268, 4, "SPST"), 0);
    size_t flag = 8276 + U32(file, 8272);
    ASSERT_EQ(U32(file, flag), 0u) << "no story runs";
    ScenarioProcessor* main = VarneSystem_currentContext();
    for (uint8_t value : {uint8_t(1), uint8_t(2), uint8_t(0x80), uint8_t(0xFF)}) {
      SCOPED_TRACE(int(value));
      std::string damaged = file;
      damaged[flag] = char(value);
      Write(damaged);
      EXPECT_EQ(SaveData_loadSlot(48), 0);
      EXPECT_TRUE(VarneSystem_isWaitingClick()) << "the game stands where it stood";
      EXPECT_EQ(VarneSystem_currentContext(), main);
      EXPECT_FALSE(AnotherStory_isActive());
    }
    LoadsAgain(file);
  }));
}

// The message window's record holds its font size (20) before its draw flags and its face
// ("ipag", the sample's message font). A size changed to millions of pixels, or below zero, made
// fonts of it whose metrics overflowed: no font is made at a size past the largest, and the
// record still loads.
TEST_F(DamagedSaveTest, ADamagedFontSizeOfTheMessageWindowMakesNoFontOfIt) {
  ASSERT_TRUE(Run([] {
    const std::string file = SaveHere();
    const std::string face("i\0p\0a\0g\0\0\0", 10);
    size_t at = file.find(face, 8232);
    ASSERT_NE(at, std::string::npos);
    size_t size = at - 8;
    ASSERT_EQ(U32(file, size), 20u);
    struct Case {
      size_t byte;
      uint8_t value;
    } cases[] = {{2, 0xFF}, {3, 0x02}, {3, 0x7F}, {3, 0xFF}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.byte) + ": " + std::to_string(c.value));
      std::string damaged = file;
      damaged[size + c.byte] = char(c.value);
      Write(damaged);
      EXPECT_EQ(SaveData_loadSlot(48), 1);
      ScreenGame::Frames(3);  // the text laid out and drawn at that size
      EXPECT_TRUE(VarneSystem_isWaitingClick());
    }
    LoadsAgain(file);
  }));
}

// Damage of every kind the reader meets: a save whose header, sizes or processor state are not
// whole is refused before it changes anything (the variable set after saving keeps its value),
// one whose quick-jump part is damaged loads with the rest; either way the game stands at its
// click wait, and the save itself loads again.
TEST_F(DamagedSaveTest, EachKindOfDamageIsRefusedUntouchedOrLoaded) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the states after each load are read
    const std::string file = SaveHere();
    const int32_t route = VarneSystem_getVar(u"route");
    ASSERT_EQ(file.compare(8232, 4, "ROU1"), 0);
    ASSERT_EQ(file.compare(8268, 4, "SPST"), 0);
    const size_t dataEnd = 8232 + U32(file, 12);
    const size_t state = 8276, stateEnd = state + U32(file, 8272);
    const size_t quickJump = file.find("QJI1", stateEnd);
    ASSERT_LT(quickJump, dataEnd);
    auto set = [](size_t at, char value) {
      return [=](std::string* bytes) { (*bytes)[at] = value; };
    };
    auto cut = [](size_t size) {
      return [=](std::string* bytes) { bytes->resize(size); };
    };
    struct Case {
      const char* damage;
      std::function<void(std::string*)> apply;
      bool loads;
    } cases[] = {
        {"magic", set(0, 'X'), false},
        {"version", set(4, 2), false},
        {"header size", set(9, 0x7F), false},
        {"data size past the file", set(15, 0x7F), false},
        {"thumbnail size past the file", set(23, 0x7F), false},
        {"cut inside the header", cut(100), false},
        {"cut inside the processor state", cut((state + stateEnd) / 2), false},
        {"cut inside the thumbnail", cut(file.size() - 1), false},
        {"processor state size past the data", set(8275, 0x7F), false},
        {"processor state size short", set(8272, char(uint8_t(file[8272]) - 1)), false},
        {"empty", cut(0), false},
        {"quick-jump part damaged", set(quickJump + 8, char(0xFF)), true},
        {"quick-jump tag damaged", set(quickJump, 'X'), true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.damage);
      std::string damaged = file;
      c.apply(&damaged);
      ASSERT_NE(damaged, file);
      Write(damaged);
      ASSERT_NE(VarneSystem_setVar(u"route", route + 1), 0);
      ScenarioProcessor* context = VarneSystem_currentContext();
      EXPECT_EQ(SaveData_loadSlot(48), c.loads ? 1 : 0);
      EXPECT_EQ(VarneSystem_getVar(u"route"), c.loads ? route : route + 1) << "the game's state";
      if (!c.loads) EXPECT_EQ(VarneSystem_currentContext(), context);
      ScreenGame::Frames(3);
      EXPECT_TRUE(VarneSystem_isWaitingClick()) << "the game stands at its click wait";
      EXPECT_FALSE(AnotherStory_isActive());
      LoadsAgain(file);
      EXPECT_EQ(VarneSystem_getVar(u"route"), route);
    }
  }));
}

}  // namespace
