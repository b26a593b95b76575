// The save and load screen inside the running sample game (screen_game.h): modes, pages, saving
// with its question and badge, the cursor kept between openings, pooled items, thumbnails
// polled one a frame, both slot layouts, a save that fails told on screen; end to end, the
// screen the S key opens, read back from the presented frames; and a quick save into a full
// folder, told on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "common/sound_world.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "scene/screen_ids.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "screens/file_screen.h"
#include "screens/scroll_list.h"
#include "frame_driver.h"
#include "screen_game.h"
#include "shell/process.h"
#include "adv/save/save_data.h"
#include "system/config.h"
#include "adv/flow/adv_command.h"
#include "adv/save/save_file.h"
#include "shell/game_commands.h"
#include "shell/screens_services.h"
#include "stream/stream_io.h"

namespace {

using screentest::Near;
using screentest::Post;
using screentest::Script;
using screentest::ScreenGame;
using screentest::StartScript;

constexpr int kItemBase = 10034;

FrameLayer* FileScreenGameScreen() { return System_GetScreen(SCREEN_GAME); }
FrameLayer* Item(int slot) { return FrameLayer_GetItem(FileList_itemsContainer(), slot + kItemBase); }
bool FileScreenShown(FrameLayer* layer) { return layer && (layer->flags & FL_VISIBLE); }
bool BadgeShown(int slot) { return FileScreenShown(FrameLayer_GetItem(Item(slot), 10031)); }
std::string Label(int slot) { return Text_ToUtf8(RichText3D_getText(FrameLayer_GetItem(Item(slot), 10028))); }

std::string Bytes(int slot) {
  std::u16string path;
  SaveFile_slotPath(slot, &path);
  std::ifstream in(Text_ToUtf8(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Frames until the slot's thumbnail has come from the loader threads (its date shows with it),
// however long the loaders take on a busy machine.
void UntilThumbnail(int slot) {
  ScreenGame::Frames(10);
  for (int i = 0; i < 1000 && !FileScreenShown(FrameLayer_GetItem(Item(slot), 10029)); ++i) ScreenGame::Frames(1);
}

// The slot saved, its thumbnail's cached texture dropped so that the next request reads the file.
void SaveWithThumbnailUncached(int slot) {
  SaveData_save(slot);
  std::u16string path;
  SaveFile_slotPath(slot, &path);
  Resource* cached = Texture_openAsync(path.c_str());
  Resource_unload(cached);
  Resource_release(cached);
}

// The slot chosen on the list, then the frames its new item needs for its thumbnail.
void Choose(FrameLayer* screen, int slot) {
  ScrollList* l = FileList_current();
  ScrollList_setCursor(l, slot, 1);
  l->cursor = slot;
  FileScreen_onCommand(screen, 10004, 100, 0);
  UntilThumbnail(slot);
}

// The slots (0 to 9) whose thumbnails went in since the last look, lowest first: an item shows
// its date from the moment its thumbnail goes in.
struct Arrivals {
  std::set<int> seen;
  std::vector<int> operator()() {
    std::vector<int> slots;
    for (int slot = 0; slot < 10; ++slot)
      if (FileScreenShown(FrameLayer_GetItem(Item(slot), 10029)) && seen.insert(slot).second) slots.push_back(slot);
    return slots;
  }
};

// The cursor frame's yellow over a slot frame's red, whatever the pulse's alpha.
bool CursorAt(uint32_t rgb) { return (rgb >> 16) > 0xB0 && ((rgb >> 8) & 0xFF) > 0x50 && (rgb & 0xFF) < 0x50; }

class FileScreenTest : public ScreenGame {};

constexpr uint32_t kSaveFrame = 0xB04040;  // the save mode's frame of route 0

TEST_F(FileScreenTest, SwitchingToSaveOnPageEightJumpsToPageZeroAndPageButtonsSlideOrJump) {
  ASSERT_TRUE(Run([] {
    FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 0);
    ScrollList* l = FileList_current();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->pageCount, 10);
    ScrollList_scrollToPage(l, 8, 1);
    FileScreen_onCommand(screen, 10011, 0, 0);  // save_chk
    EXPECT_EQ(l->page, 0);
    EXPECT_EQ(l->pageCount, 8);
    EXPECT_FALSE(l->scrolling) << "the jump has no tween";

    FileScreen_onCommand(screen, 10016, 0, 0);  // the next page's button slides
    EXPECT_TRUE(l->scrolling);
    Frames(40);
    EXPECT_EQ(l->page, 1);
    FileScreen_onCommand(screen, 10019, 0, 0);  // page 5 jumps
    EXPECT_FALSE(l->scrolling);
    EXPECT_EQ(l->page, 4);
    FileScreen_onCommand(screen, 10019, 0, 0);  // the current page's button leaves it
    EXPECT_EQ(l->page, 4);
    EXPECT_FALSE(l->scrolling);
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

TEST_F(FileScreenTest, ASaveAsksBeforeOverwritingAndMovesTheBadge) {
  ASSERT_TRUE(Run([] {
    Config_setInputComment(false);
    FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 1);
    Choose(screen, 0);
    EXPECT_TRUE(SaveData_slotExists(0));
    EXPECT_EQ(FrameLayer_modalTop(), screen) << "a new slot is written without a question";
    EXPECT_TRUE(BadgeShown(0));
    Choose(screen, 1);
    EXPECT_EQ(FileList_newestSlot(), 1);
    EXPECT_TRUE(BadgeShown(1));
    EXPECT_FALSE(BadgeShown(0)) << "the badge left the slot that carried it";

    std::string before = Bytes(0);
    screentest::AskedTexts().clear();
    screentest::FrameDriver::start({screentest::AnswerBox(4)});
    Choose(screen, 0);
    ASSERT_EQ(screentest::AskedTexts().size(), 1u);
    EXPECT_EQ(Text_ToUtf8(screentest::AskedTexts()[0]), "No. 001 を上書きしますか？");
    EXPECT_EQ(Bytes(0), before) << "declining leaves the slot as it was";
    EXPECT_EQ(FileList_newestSlot(), 1);
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

// The another-story part of the record fails to be written while AnotherPartFails() holds:
// the screens' own writer runs, then reports a failure.
bool& AnotherPartFails() {
  static bool fails = false;
  return fails;
}
void FailableAnotherPart() {
  static bool (*writer)(void*, StreamIO*) = nullptr;
  ScreensServices screens = ScreensServices_get();
  writer = screens.VarneSystem_Another_writeStreamIO;
  screens.VarneSystem_Another_writeStreamIO = [](void* user, StreamIO* stream) {
    return writer(user, stream) && !AnotherPartFails();
  };
  ScreensServices_set(&screens);
  AnotherPartFails() = false;
}

// A save that fails (its file cannot be written, or a part of the record cannot be) leaves the
// slot empty, and the player is told on screen with the error sound; the next save, that goes
// through, is not.
TEST_F(FileScreenTest, ASaveThatFailsIsToldAndLeavesTheSlotEmpty) {
  ASSERT_TRUE(Run(
      [] {
        Config_setInputComment(false);
        screentest::RegisterRefusingWriteClass();
        FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 1);
        ScrollList* l = FileList_current();
        struct Case {
          const char* what;
          int slot;
          const char16_t* writeClass;
          bool anotherFails;
        } cases[] = {{"the file", 2, u"REFUSING_O", false}, {"the another-story part", 4, nullptr, true}};
        for (const Case& c : cases) {
          SCOPED_TRACE(c.what);
          SoundWorld::silence();
          screentest::AskedTexts().clear();
          screentest::FrameDriver::start({screentest::AnswerBox(3)});
          SaveData_setWriteClassForTests(c.writeClass);
          AnotherPartFails() = c.anotherFails;
          ScrollList_setCursor(l, c.slot, 1);
          l->cursor = c.slot;
          FileScreen_onCommand(screen, 10004, 100, 0);  // no thumbnail to wait for
          SaveData_setWriteClassForTests(nullptr);
          AnotherPartFails() = false;
          EXPECT_TRUE(screentest::ToldNotSaved()) << "the failed write is not passed over in silence";
          EXPECT_FALSE(SaveData_slotExists(c.slot));
          EXPECT_FALSE(BadgeShown(c.slot)) << "no badge for a slot that was not written";
          EXPECT_EQ(FrameLayer_modalTop(), screen) << "the box is gone, the screen stays";
        }
        SoundWorld::silence();
        screentest::AskedTexts().clear();
        Choose(screen, 3);
        EXPECT_TRUE(SaveData_slotExists(3));
        EXPECT_FALSE(screentest::ErrorSoundHeard());
        EXPECT_TRUE(screentest::AskedTexts().empty());
        FileScreen_close(screen, FileScreenGameScreen());
      },
      FailableAnotherPart));
}

// The comment box shows at most 20 characters of the slot's comment; closing it without
// writing keeps the whole comment, which the new save carries.
TEST_F(FileScreenTest, ClosingTheCommentBoxKeepsTheSlotsWholeComment) {
  ASSERT_TRUE(Run([] {
    const std::u16string comment = u"twenty-five characters!!!";
    ASSERT_EQ(comment.size(), 25u);
    SaveFile_setComment(comment.c_str());
    SaveData_save(0);
    ASSERT_EQ(std::u16string(SaveFile_slotComment(0)), comment);
    Config_setInputComment(true);
    FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 1);
    screentest::AskedTexts().clear();
    screentest::FrameDriver::start({screentest::AnswerBox(3), screentest::AnswerBox(4)});  // overwrite; close the box
    Choose(screen, 0);
    EXPECT_EQ(screentest::AskedTexts().size(), 2u);
    EXPECT_EQ(Text_ToUtf8(SaveFile_slotComment(0)), Text_ToUtf8(comment));
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

TEST_F(FileScreenTest, TheCursorIsSharedByBothModesAndItemsComeBackFromThePool) {
  ASSERT_TRUE(Run([] {
    FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 1);
    ScrollList_setCursor(FileList_current(), 14, 1);
    EXPECT_EQ(FileList_current()->page, 2);
    int poolBefore = FileList_pooledItems();
    FileScreen_close(screen, FileScreenGameScreen());
    int pooled = FileList_pooledItems();
    EXPECT_GE(pooled - poolBefore, 6) << "the items shown went to the pool";

    screen = FileScreen_show(FileScreenGameScreen(), 0);
    ScrollList* l = FileList_current();
    EXPECT_EQ(l->cursor, 14);
    EXPECT_EQ(l->page, 2);
    EXPECT_EQ(FileList_pooledItems(), pooled - 6) << "the page's six items were taken from the pool";
    EXPECT_EQ(Label(12), "No.13");
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

// The load screen's pages 8 and 9 under the default layout (quick ring 48, automatic ring 54) and
// under one whose rings lie past them (60 and 66 of 72 slots): the pages keep listing slots 48 to
// 59, named by the layout in use, and the badge follows the quick ring wherever it lies.
struct Layout {
  const char* label48;
  const char* label54;
  bool badge48;
};
const Layout* g_layout = nullptr;

void CheckPagesEightAndNine() {
  SaveData_save(48);
  FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 0);
  ScrollList_scrollToPage(FileList_current(), 8, 1);
  UntilThumbnail(48);
  EXPECT_EQ(Label(48), g_layout->label48);
  EXPECT_EQ(BadgeShown(48), g_layout->badge48);
  ScrollList_scrollToPage(FileList_current(), 9, 1);
  EXPECT_EQ(Label(54), g_layout->label54);
  FileScreen_close(screen, FileScreenGameScreen());
}

TEST_F(FileScreenTest, PagesEightAndNineUnderTheDefaultLayout) {
  static const Layout layout{"Quick No.01", "Auto No.01", true};
  g_layout = &layout;
  ASSERT_TRUE(Run(CheckPagesEightAndNine));
}

TEST_F(FileScreenTest, PagesEightAndNineWithTheRingsPastThem) {
  static const Layout layout{"No.49", "No.55", false};
  g_layout = &layout;
  SetSystemKeys({"SaveFileMax=72", "QuickSave=60", "AutoSave=66"});
  ASSERT_TRUE(Run(CheckPagesEightAndNine));
}

TEST_F(FileScreenTest, ThumbnailsArriveOneAFrameInSlotOrderAndAFailedOneIsDropped) {
  ASSERT_TRUE(Run([] {
    for (int slot : {0, 2}) {
      SaveWithThumbnailUncached(slot);
    }
    // Slot 1's file: slot 0's header with the picture cut off.
    std::u16string one;
    SaveFile_slotPath(1, &one);
    std::ofstream(Text_ToUtf8(one), std::ios::binary) << Bytes(0).substr(0, 8232 + 64);
    // The screen's opening transition runs frames inside FileScreen_show, so thumbnails may
    // already arrive there; those count for the order, and each frame stepped afterwards inserts
    // at most one.
    Arrivals inserted;
    FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 0);
    std::vector<std::vector<int>> perFrame;
    std::vector<int> duringShow = inserted();
    for (int frame = 0; frame < 30; ++frame) {
      Frames(1);
      std::vector<int> slots = inserted();
      if (!slots.empty()) perFrame.push_back(slots);
    }
    std::vector<int> order = duringShow;
    for (const auto& frame : perFrame) {
      EXPECT_EQ(frame.size(), 1u) << "at most one thumbnail a frame";
      order.insert(order.end(), frame.begin(), frame.end());
    }
    // The loads run on several loader threads: the poll takes the lowest slot whose picture
    // has arrived, so slot 2 comes first when its load ends before slot 0's.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, std::vector<int>({0, 2})) << "each saved slot once, the failed one dropped";
    EXPECT_TRUE(FileScreenShown(FrameLayer_GetItem(Item(0), 10030)));
    EXPECT_TRUE(FileScreenShown(FrameLayer_GetItem(Item(2), 10030)));
    EXPECT_FALSE(FileScreenShown(FrameLayer_GetItem(Item(1), 10029))) << "no date for a thumbnail that failed";
    FileScreen_close(screen, FileScreenGameScreen());
    // A thumbnail whose load has already failed when the next opening asks for it (held here
    // so that the failure stays known) is dropped as well, not inserted.
    Resource* failed = Texture_openAsync(one.c_str());
    Resource_load(failed, 1);
    ASSERT_TRUE(Resource_loadFailed(failed));
    screen = FileScreen_show(FileScreenGameScreen(), 0);
    Frames(3);
    for (int slot : inserted()) EXPECT_NE(slot, 1) << "the failed thumbnail inserted";
    EXPECT_FALSE(FileScreenShown(FrameLayer_GetItem(Item(1), 10029))) << "no date for a thumbnail that failed before";
    EXPECT_TRUE(FileScreenShown(FrameLayer_GetItem(Item(0), 10029)));
    FileScreen_close(screen, FileScreenGameScreen());
    Resource_release(failed);
  }));
}

// Thumbnails that have all arrived go in one a poll, lowest slot first.
TEST_F(FileScreenTest, ArrivedThumbnailsGoInOneAPollInSlotOrder) {
  ASSERT_TRUE(Run([] {
    std::u16string paths[2];
    for (int i = 0; i < 2; ++i) {
      int slot = i * 2;
      SaveData_save(slot);
      SaveFile_slotPath(slot, &paths[i]);
      Resource* cached = Texture_openAsync(paths[i].c_str());  // the next request reads the file
      Resource_unload(cached);
      Resource_release(cached);
    }
    FrameLayer* screen = FileScreen_newInstance(FileScreenGameScreen(), 0);  // no frame runs a poll
    for (const std::u16string& path : paths) {
      Resource* texture = Texture_openAsync(path.c_str());
      for (int i = 0; i < 1000000 && Resource_isUnloaded(texture) && !Resource_loadFailed(texture); ++i)
        std::this_thread::yield();
      EXPECT_FALSE(Resource_isUnloaded(texture));
      Resource_release(texture);
    }
    Arrivals inserted;
    inserted();
    for (int want : {0, 2}) {
      FileList_pollThumbnails();
      EXPECT_EQ(inserted(), std::vector<int>{want});
    }
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

// Leaving a page cancels the thumbnail requests of its slots: none of them goes in afterwards.
TEST_F(FileScreenTest, LeavingAPageCancelsItsThumbnailRequests) {
  ASSERT_TRUE(Run([] {
    for (int slot = 0; slot < 6; ++slot) {
      SaveWithThumbnailUncached(slot);
    }
    LogCapture log;
    FrameLayer* screen = FileScreen_newInstance(FileScreenGameScreen(), 0);  // page 0's requests queued
    ScrollList_scrollToPage(FileList_current(), 2, 1);             // and page 0 left at once
    Frames(30);
    // The items are gone with their page: only the log would show an insert for them.
    EXPECT_FALSE(log.contains(u"insertThumbnl ")) << "a thumbnail of the left page went in";
    EXPECT_EQ(Item(0), nullptr);
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

// Items come back from the pool holding the thumbnail of the slot they showed before: an item
// reused for a slot whose thumbnail fails to load shows no picture, not that other slot's.
TEST_F(FileScreenTest, AnItemFromThePoolShowsNoOtherSlotsThumbnail) {
  ASSERT_TRUE(Run([] {
    for (int slot = 0; slot < 6; ++slot) SaveData_save(slot);
    // Page 2's slots: slot 0's header with the picture cut off.
    for (int slot = 12; slot < 18; ++slot) {
      std::u16string path;
      SaveFile_slotPath(slot, &path);
      std::ofstream(Text_ToUtf8(path), std::ios::binary) << Bytes(0).substr(0, 8232 + 64);
    }
    FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 0);
    for (int slot = 0; slot < 6; ++slot) {
      UntilThumbnail(slot);
      ASSERT_TRUE(FileScreenShown(FrameLayer_GetItem(Item(slot), 10030))) << "slot " << slot;
    }
    ScrollList* l = FileList_current();
    ScrollList_scrollToPage(l, 1, 1);  // page 0's items go to the pool
    ScrollList_scrollToPage(l, 2, 1);  // and page 2 takes them
    for (int pass = 0; pass < 2; ++pass) {
      for (int slot = 12; slot < 18; ++slot) {
        ASSERT_NE(Item(slot), nullptr);
        EXPECT_FALSE(FileScreenShown(FrameLayer_GetItem(Item(slot), 10030))) << "slot " << slot << ", pass " << pass;
      }
      Frames(30);  // the loads fail meanwhile
    }
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

// A save whose comment holds 1,023 characters (as its file may hold them): the slot shows the
// head of it, cut with an ellipsis, and nothing of it reaches the slot below or the page buttons.
TEST_F(FileScreenTest, ASlotsLongCommentStaysInsideTheSlot) {
  ASSERT_TRUE(Run([] {
    SaveData_save(0);
    std::u16string path;
    SaveFile_slotPath(0, &path);
    {
      std::fstream file(Text_ToUtf8(path), std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(kSaveCommentOffset);
      for (int i = 0; i < 1023; ++i) file.put(char(0x42)).put(char(0x30));  // U+3042
      file.put(0).put(0);
    }
    ASSERT_EQ(std::u16string(SaveFile_slotComment(0)).size(), 1023u);
    FrameLayer* screen = FileScreen_show(FileScreenGameScreen(), 1);
    UntilThumbnail(0);
    ScreenGame::Frames(3);
    std::u16string shown = RichText3D_getText(FrameLayer_GetItem(Item(0), 10033));
    EXPECT_LT(shown.size(), 200u);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.empty() ? u'\0' : shown.back(), u'\u2026') << "the cut text ends with an ellipsis";
    // Slot 2's frame below slot 0, right of its number, and the row of page buttons: only their
    // own colours.
    int foreign = 0;
    for (int y = 400; y < 480; y += 4)
      for (int x = 300; x < 620; x += 4)
        if (!Near(ScreenGame::Pixel(x, y), kSaveFrame)) ++foreign;
    EXPECT_EQ(foreign, 0) << "the comment drew over the slot below";
    EXPECT_TRUE(Near(ScreenGame::Pixel(270 + 5, 660 + 18), 0x5070A0)) << "page 2's button: " << std::hex
                                                                       << ScreenGame::Pixel(270 + 5, 660 + 18);
    FileScreen_close(screen, FileScreenGameScreen());
  }));
}

// ---------------------------------------------------------------------------------------------
// End to end: S at the first click wait, read back from the presented frames.

constexpr uint32_t kBadge = 0xFFE030, kPageOn = 0x40A060;

TEST_F(FileScreenTest, EndToEndTheSKeyShowsSixFramesSavesWithABadgeAndPagesDown) {
  static int frameStart;
  ASSERT_TRUE(Run([] {
    Config_setInputComment(false);  // the save goes on without the comment box
    StartScript();
    Script().push_back({40, [] {
      for (int slot = 0; slot < 6; ++slot) {
        int left = (slot % 2) * 522 + 124, top = (slot / 2) * 164 + 171;
        EXPECT_TRUE(Near(Pixel(left + 300, top + 120), kSaveFrame)) << "frame of slot " << slot;
      }
      EXPECT_TRUE(CursorAt(Pixel(128, 171 + 75))) << "the cursor on slot 0";
      EXPECT_FALSE(CursorAt(Pixel(646 + 4, 171 + 75)));
      Post(VK_RETURN);
      frameStart = 0;
    }});
    for (int f = 1; f <= 8; ++f)
      Script().push_back({0, [f] {
        if (!frameStart && Near(Pixel(124 + 438, 171 + 126), kBadge)) frameStart = f;  // left of its word
      }});
    Script().push_back({0, [] {
      EXPECT_NE(frameStart, 0) << "the badge shows within 8 frames of Enter";
      EXPECT_TRUE(SaveData_slotExists(0));
      Post(VK_NEXT);
    }});
    Script().push_back({32, [] {
      EXPECT_EQ(FileList_current()->page, 1);
      EXPECT_TRUE(Near(Pixel(270 + 5, 660 + 18), kPageOn)) << "page 2's button is on (left of its number)";
      EXPECT_TRUE(CursorAt(Pixel(128, 171 + 75))) << "the cursor on the page's first slot";
      EXPECT_TRUE(Near(Pixel(124 + 300, 171 + 120), kSaveFrame));
      Post(VK_ESCAPE);
    }});
    Post('S');
    Frames(1);
    EXPECT_TRUE(Script().empty()) << "every step ran before the screen closed";
  }));
}

// ---------------------------------------------------------------------------------------------
// Quick save into a full save folder: the quick ring's next slot (49, older than 48) cannot be
// written. Its old file stays, no success is claimed, and the player is told on screen.

class QuickSaveTest : public ScreenGame {};

TEST_F(QuickSaveTest, AQuickSaveIntoAFullFolderIsToldOnScreenAndKeepsTheOldSlot) {
  ASSERT_TRUE(Run([] {
    ASSERT_EQ(SaveData_save(49), 1);
    ASSERT_EQ(SaveData_save(48), 1);  // the newest (at the same time, the lower slot)
    const std::string old48 = Bytes(48), old49 = Bytes(49);
    screentest::RegisterFullDiskWriteClass();
    SaveData_setWriteClassForTests(u"FULL_O");
    SoundWorld::silence();
    screentest::AskedTexts().clear();
    screentest::FrameDriver::start({screentest::AnswerBox(3)});
    FrameLayer_SendMessage(FileScreenGameScreen(), GAME_CMD_QUICK_SAVE, 0, 0);  // the window's Q.Save button
    SaveData_setWriteClassForTests(nullptr);
    EXPECT_TRUE(screentest::ToldNotSaved());
    for (const std::string& f : SoundWorld::files())
      EXPECT_EQ(f.find("qsave"), std::string::npos) << "no quick-save voice: " << f;
    EXPECT_EQ(Bytes(49), old49);
    EXPECT_EQ(Bytes(48), old48);
    EXPECT_FALSE(SaveData_isQuickSavePending());
    EXPECT_FALSE(VarneSystem_Menu_isDisabled()) << "the menu is back";
    EXPECT_EQ(FrameLayer_modalTop(), nullptr);
  }));
}

}  // namespace
