// Additional stories inside the running sample game (screen_game.h), with the sample's story
// folder beside the program and further stories written into both roots: which folders are
// listed and in what order (root, character, folder name), a launch that runs the story's
// context, the saved state round trip (and a save of a story that is no longer listed), a saved
// state that does not go into its stream whole, and a story whose files lie outside its folder,
// which does not launch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "screen_game.h"
#include "screens/another_story.h"
#include "script/processor.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

using screentest::ScreenGame;

class AnotherStoryTest : public ScreenGame {
protected:
  void SetUp() override {
    ScreenGame::SetUp();
    fs::copy(fs::path(VARNE_BINARY_DIR) / "game" / "アナザーストーリー", game / "アナザーストーリー",
             fs::copy_options::recursive);
  }
};

void Story(const fs::path& folder, const std::string& info, const std::string& scenario = "") {
  fs::create_directories(folder);
  std::ofstream(folder / "config.cfg", std::ios::binary) << "[Info]\r\n" << info << "[Scenario]\r\n" << scenario;
}

std::string LastName(int i) {
  const AnotherStory* s = AnotherStory_get(i);
  if (!s) return "";
  std::string folder = Text_ToUtf8(s->folder);
  return folder.substr(folder.find_last_of("\\/") + 1);
}

TEST_F(AnotherStoryTest, TheListIsOrderedByRootCharacterAndFolderAndSkipsWhatItMust) {
  fs::path local = game / "アナザーストーリー";
  Story(local / "c_three", "Character=3\r\n");
  Story(local / "b_two", "Character=2\r\nStoryType=14\r\n");
  Story(local / "a_two", "Character=2\r\n");
  Story(local / "zero", "Title=0abc\r\nCharacter=2\r\n");
  Story(local / "type15", "StoryType=15\r\nCharacter=2\r\n");
  Story(local / "nobody", "Title=no character\r\n");
  ASSERT_TRUE(Run([] {
    fs::path user = Text_ToUtf8(Setup_anotherStoryFolder());
    Story(user / "mine", "Character=1\r\n");
    AnotherStory_enumerate();
    std::vector<std::string> names;
    for (int i = 0; i < AnotherStory_count(); ++i) names.push_back(LastName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"garden_walk", "a_two", "b_two", "c_three", "mine"}));
    const AnotherStory* untitled = AnotherStory_get(1);
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(Text_ToUtf8(untitled->title), "(無題)");
    EXPECT_EQ(untitled->storyType, 9);
    EXPECT_EQ(Text_ToUtf8(untitled->comment), "コメント無し");
    EXPECT_EQ(AnotherStory_findByName(u"B_TWO"), 2);
    EXPECT_EQ(AnotherStory_findByName(u"draft"), -1) << "a title beginning with 0 is not listed";
    EXPECT_EQ(AnotherStory_get(AnotherStory_count()), nullptr);
  }));
}

TEST_F(AnotherStoryTest, ALaunchRunsTheStoryAndItsSavedStateComesBack) {
  ASSERT_TRUE(Run([] {
    AnotherStory_enumerate();
    int walk = AnotherStory_findByName(u"garden_walk");
    ASSERT_GE(walk, 0);
    ScenarioProcessor* main = VarneSystem_currentContext();
    ASSERT_EQ(AnotherStory_launch(walk), 1);
    EXPECT_TRUE(VarneSystem_inAnotherStory());
    EXPECT_EQ(VarneSystem_currentContext()->parent, main);
    EXPECT_EQ(AnotherStory_currentIndex(), walk);
    AnotherStory_setActive();

    StreamIO* saved = StreamIO_Open(nullptr, u"MEM_IO");
    ASSERT_EQ(VarneSystem_Another_writeStreamIO(saved), 1);
    // Back in the main program, then the save read: the story is started again and takes the
    // saved state.
    VarneSystem_popContext();
    AnotherStory_clearCurrent();
    AnotherStory_clearActive();
    StreamIO_Seek(saved, 0, 0);
    EXPECT_EQ(VarneSystem_Another_readStreamIO(saved), 1);
    EXPECT_TRUE(AnotherStory_isActive());
    EXPECT_TRUE(VarneSystem_inAnotherStory());
    EXPECT_EQ(AnotherStory_currentIndex(), walk);

    // The same save once the story is no longer listed: read past, the main program stays.
    AnotherStory_clear();
    StreamIO_Seek(saved, 0, 0);
    int end = 0;
    {
      StreamIO* probe = StreamIO_Open(nullptr, u"MEM_IO");
      VarneSystem_Another_writeStreamIO(probe);
      end = StreamIO_Tell(probe);
      StreamIO_Close(probe);
    }
    EXPECT_EQ(VarneSystem_Another_readStreamIO(saved), 0);
    EXPECT_EQ(StreamIO_Tell(saved), end) << "the saved state is read past";
    EXPECT_EQ(VarneSystem_currentContext(), main);
    EXPECT_FALSE(AnotherStory_isActive());
    EXPECT_TRUE(AnotherStory_getFolder().empty());
    StreamIO_Close(saved);

    // Outside any story: the flag alone; reading it gives 0.
    StreamIO* plain = StreamIO_Open(nullptr, u"MEM_IO");
    VarneSystem_Another_writeStreamIO(plain);
    EXPECT_EQ(StreamIO_Tell(plain), 4);
    StreamIO_Seek(plain, 0, 0);
    EXPECT_EQ(VarneSystem_Another_readStreamIO(plain), 0);
    StreamIO_Close(plain);
  }));
}

// A stream that takes at most Budget() bytes, as the record's stream does once it runs out of
// room.
size_t& Budget() {
  static size_t budget = 0;
  return budget;
}
void RegisterBudgetClass() {
  StreamIOClass c{};
  StreamIOClass_setName(c, u"BUDGET_O");
  c.open = [](const StreamArg&, const char16_t*) -> void* { return new size_t(0); };
  c.write = [](void* object, const void*, int count) {
    size_t* used = static_cast<size_t*>(object);
    size_t n = std::min(size_t(count), Budget() > *used ? Budget() - *used : 0);
    *used += n;
    return int(n);
  };
  c.close = [](void* object) {
    delete static_cast<size_t*>(object);
    return 0;
  };
  StreamIO_RegisterClass(c);
}

// The saved state that does not go into the stream whole says so, wherever the stream runs out
// of room: in the flag, the folder, the state's size or the state; with room for all of it the
// writer succeeds. Outside a story the flag alone is the state.
TEST_F(AnotherStoryTest, AStateThatDoesNotGoIntoTheStreamWholeIsReported) {
  ASSERT_TRUE(Run([] {
    AnotherStory_enumerate();
    ASSERT_EQ(AnotherStory_launch(AnotherStory_findByName(u"garden_walk")), 1);
    AnotherStory_setActive();
    StreamIO* whole = StreamIO_Open(nullptr, u"MEM_IO");
    ASSERT_EQ(VarneSystem_Another_writeStreamIO(whole), 1);
    size_t size = size_t(StreamIO_Tell(whole));
    StreamIO_Close(whole);
    size_t folderEnd = 4 + 4 + 2 * (AnotherStory_getFolder().size() + 1);
    ASSERT_GT(size, folderEnd + 4);
    RegisterBudgetClass();
    auto written = [](size_t budget) {
      Budget() = budget;
      StreamIO* stream = StreamIO_Open(nullptr, u"BUDGET_O");
      int result = VarneSystem_Another_writeStreamIO(stream);
      StreamIO_Close(stream);
      return result;
    };
    for (size_t budget : {size_t(0), size_t(3), size_t(6), folderEnd - 1, folderEnd + 2, size - 1})
      EXPECT_EQ(written(budget), 0) << budget << " of " << size << " bytes";
    EXPECT_EQ(written(size), 1);

    VarneSystem_popContext();
    AnotherStory_clearCurrent();
    AnotherStory_clearActive();
    EXPECT_EQ(written(3), 0);
    EXPECT_EQ(written(4), 1);
  }));
}

TEST_F(AnotherStoryTest, AStoryNamingAFileOutsideItsFolderDoesNotLaunch) {
  fs::path local = game / "アナザーストーリー";
  fs::copy_file(local / "garden_walk" / "walk.txt", local / "outside.txt");
  Story(local / "escape", "Character=1\r\n", "InitialFile=..\\outside.txt\r\nMacroFile=macro.txt\r\n");
  Story(local / "absolute", "Character=1\r\n", "InitialFile=/etc/hostname\r\n");
  ASSERT_TRUE(Run([&] {
    AnotherStory_enumerate();
    for (const char16_t* name : {u"escape", u"absolute"}) {
      int i = AnotherStory_findByName(name);
      ASSERT_GE(i, 0);
      EXPECT_EQ(AnotherStory_launch(i), 0) << Text_ToUtf8(name);
      EXPECT_FALSE(VarneSystem_inAnotherStory());
      EXPECT_TRUE(AnotherStory_getFolder().empty());
    }
  }));
  EXPECT_FALSE(fs::exists(local / "_error.txt")) << "nothing is written beside the outside file";
}

}  // namespace
