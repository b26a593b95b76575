// Save slots: names, labels and list titles with the number format, the rings of quick saves and
// autosaves by file time, quick save and autosave, loading from the menu, deleting, the script's
// files of the system save folder, and the slots of the spine's game table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>

#include "adv/flow/adv_command.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "adv/flow/varne_system_layer.h"
#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "platform/exits.h"
#include "scene/frame_layer.h"
#include "shell/shell_game.h"
#include "system/config.h"
#include "adv/save_fixture.h"
#include "system/system_internal.h"

namespace fs = std::filesystem;

namespace {

// A choice list open on the game screen.
void openChoice() {
  Select_add(1, u"はい");
  Select_begin(1);
}

struct SlotTexts {
  int slot;
  const char16_t* name;
  const char16_t* label;
  const char16_t* title;  // without a file
};

void ExpectTexts(const SlotTexts& c) {
  SCOPED_TRACE(c.slot);
  std::u16string text;
  SaveData_formatSlotName(c.slot, &text);
  EXPECT_EQ(text, c.name);
  SaveData_formatSlotLabel(c.slot, &text);
  EXPECT_EQ(text, c.label);
  EXPECT_FALSE(SaveData_formatSlotTitle(c.slot, &text));
  EXPECT_EQ(text, c.title);
}

TEST_F(SystemTest, SlotTextsFollowTheTableAndTheNumberFormat) {
  writeEngineIni(u"");
  loadSystemSettings();
  for (const SlotTexts& c : {
           SlotTexts{0, u"Save 1", u"No.1", u"   No.1  ----/--/-- --:--"},
           SlotTexts{47, u"Save 48", u"No.48", u"   No.48  ----/--/-- --:--"},
           SlotTexts{48, u"Quick Save 1", u"Quick No.1", u"Quick.1  ----/--/-- --:--"},
           SlotTexts{53, u"Quick Save 6", u"Quick No.6", u"Quick.6  ----/--/-- --:--"},
           SlotTexts{54, u"Auto Save 1", u"Auto No.1", u" Auto.1  ----/--/-- --:--"},
           SlotTexts{59, u"Auto Save 6", u"Auto No.6", u" Auto.6  ----/--/-- --:--"},
           SlotTexts{60, u"", u"", u"   No.61  ----/--/-- --:--"},
           SlotTexts{-1, u"", u"", u"   No.0  ----/--/-- --:--"},
       })
    ExpectTexts(c);
  EXPECT_TRUE(SaveData_isQuickSlot(48));
  EXPECT_FALSE(SaveData_isQuickSlot(54));
  EXPECT_TRUE(SaveData_isAutoSlot(59));
  EXPECT_FALSE(SaveData_isAutoSlot(60));

  // The format is a printf pattern: one integer conversion, nothing else.
  struct Format {
    const char16_t* format;
    const char16_t* name;  // of slot 2
    bool refused;
  } formats[] = {
      {u"%02d", u"Save 03", false},        {u"%3d", u"Save   3", false},      {u"#%d", u"Save #3", false},
      {u"%s", u"Save 3", true},            {u"%d%d", u"Save 3", true},        {u"%x", u"Save 3", true},
      {u"%5.2f", u"Save 3", true},         {u"%123d", u"Save 3", true},       {u"%n", u"Save 3", true},
      {u"%%d", u"Save 3", true},           {u"no number", u"Save 3", true},   {u"0123456789abcd%d", u"Save 3", true},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(Text_ToUtf8(f.format));
    Setup_resetForTests();
    writeEngineIni(u"[SYSTEM]\r\nSaveNumFormat=" + std::u16string(f.format) + u"\r\n");
    loadSystemSettings();
    clearLog();
    std::u16string name;
    SaveData_formatSlotName(2, &name);
    EXPECT_EQ(name, f.name);
    EXPECT_EQ(logged(u"SaveNumFormat"), f.refused);
  }
  Setup_resetForTests();
  writeEngineIni(u"[SYSTEM]\r\nSaveNumFormat=%02d\r\n");
  loadSystemSettings();
  ExpectTexts({2, u"Save 03", u"No.03", u"   No.03  ----/--/-- --:--"});
  ExpectTexts({49, u"Quick Save 02", u"Quick No.02", u"Quick.02  ----/--/-- --:--"});
}

TEST_F(SystemTest, AutosaveIsEnabledUnlessTheEngineIniSaysOtherwise) {
  struct Case {
    const char16_t* ini;
    bool enabled;
  } cases[] = {
      {u"", true},
      {u"[SYSTEM]\r\nEnableAutoSave=true\r\n", true},
      {u"[SYSTEM]\r\nEnableAutoSave=FALSE\r\n", false},
      {u"[SYSTEM]\r\nEnableAutoSave=1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.ini));
    Setup_resetForTests();
    writeEngineIni(c.ini);
    EXPECT_EQ(SaveData_isAutoSaveEnabled(), c.enabled);
  }
}

class SaveSlotsTest : public SaveTest {
protected:
  void SetUp() override {
    SaveTest::SetUp();
    tz = std::make_unique<EnvVar>("TZ", "UTC");
    tzset();
    VarneSystem_setGameInProgress(1);
  }
  void TearDown() override {
    tz.reset();
    tzset();
    SaveTest::TearDown();
  }
  // Sets the slot file's last-write time (seconds after 2024-03-05 14:07:09 UTC).
  void touch(int slot, int seconds) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1709647629 + seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, slotFile(slot).c_str(), times, 0), 0) << slotFile(slot);
  }
  void write(int slot, int seconds) {
    ASSERT_EQ(SaveData_saveSlot(slot), 1);
    touch(slot, seconds);
  }
  std::unique_ptr<EnvVar> tz;
};

TEST_F(SaveSlotsTest, RingsWriteAfterTheNewestFileAndWrapAndEqualTimesPickTheLowerSlot) {
  EXPECT_EQ(SaveData_findNewestSlot(48, 53), -1);
  EXPECT_EQ(SaveData_nextRingSlot(48), 48);
  write(48, 0);
  write(49, 60);
  EXPECT_EQ(SaveData_findNewestSlot(48, 53), 49);
  EXPECT_EQ(SaveData_nextRingSlot(48), 50);
  write(53, 120);
  EXPECT_EQ(SaveData_nextRingSlot(48), 48);  // after the last slot of the ring, the first
  touch(49, 120);                            // 49 and 53 equally new: the lower one counts
  EXPECT_EQ(SaveData_findNewestSlot(48, 53), 49);
  EXPECT_EQ(SaveData_nextRingSlot(48), 50);
  EXPECT_EQ(SaveData_nextRingSlot(54), 54);  // the other ring is still empty

  std::u16string text;
  EXPECT_TRUE(SaveData_formatSlotTitle(48, &text));
  EXPECT_EQ(text, u"Quick.1  03/05/2024 14:07");
  EXPECT_TRUE(SaveData_formatSlotDate(53, &text));
  EXPECT_EQ(text, u"03/05/2024 14:09");
  EXPECT_FALSE(SaveData_formatSlotDate(50, &text));
  EXPECT_EQ(text, u"");
  SYSTEMTIME t;
  ASSERT_TRUE(SaveData_slotTime(49, &t));
  EXPECT_EQ(t.wYear * 10000 + t.wMonth * 100 + t.wDay, 20240305);
  EXPECT_EQ(t.wHour * 10000 + t.wMinute * 100 + t.wSecond, 140909);
}

TEST_F(SaveSlotsTest, QuickSavesGoRoundTheRingAndSayTheyWereSaved) {
  SoundWorld sound(dir_, nullptr);
  sound.ogg("data/voice/qs.ogg", 500);
  writeFile("data/system/systemvoice.csv", "key,a\nqsave,qs\n");
  std::vector<int> written;
  for (int i = 0; i < 7; ++i) {
    fake.calls.clear();
    fake.menuOffAtRender = fake.menuOffAtNotice = false;
    SoundChannel_StopVoice(0);
    VarneSystem_requestQuickSave();
    // The ADV menu is off from the screen's picture to the notice, and on again after it.
    EXPECT_TRUE(fake.menuOffAtRender);
    EXPECT_TRUE(fake.menuOffAtNotice);
    EXPECT_FALSE(VarneSystem_Menu_isDisabled());
    EXPECT_TRUE(SoundChannel_IsPlaying(9)) << "the \"qsave\" voice";
    // The notice answers by itself: the player need not dismiss it.
    EXPECT_EQ(fake.since("timed box"), (std::vector<std::string>{"timed box mb_yes セーブしました。"}));
    EXPECT_FALSE(fake.called("box mb_yes セーブしました。"));
    EXPECT_FALSE(SaveData_isQuickSavePending());
    EXPECT_EQ(SaveFile_pendingThumbnail(), nullptr);  // made for the save, freed after it
    int newest = SaveData_findNewestSlot(48, 53);
    written.push_back(newest);
    touch(newest, i);
  }
  EXPECT_EQ(written, (std::vector<int>{48, 49, 50, 51, 52, 53, 48}));

  // Where quick saving is not allowed, nothing happens.
  struct Case {
    const char* name;
    std::function<void()> set, undo;
  } cases[] = {
      {"screen 443", [] { VarneSystem_setActiveScreenId(443); }, [] { VarneSystem_setActiveScreenId(300); }},
      {"screen 1002", [] { VarneSystem_setActiveScreenId(1002); }, [] { VarneSystem_setActiveScreenId(300); }},
      {"a modal layer", [this] { FrameLayer_pushModal(gameScreen); }, [this] { FrameLayer_popModal(gameScreen); }},
      {"a scene replay", [this] { fake.sceneReplay = true; }, [this] { fake.sceneReplay = false; }},
      {"no autosave allowed", [] { VarneSystem_setAutoSaveAllowed(0); }, [] { VarneSystem_setAutoSaveAllowed(1); }},
      {"no game", [] { VarneSystem_setGameInProgress(0); }, [] { VarneSystem_setGameInProgress(1); }},
      {"a choice off a save point", [] { openChoice(); VarneSystem_setSavePoint(0); },
       [] { Select_clear(); VarneSystem_setSavePoint(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    fake.calls.clear();
    EXPECT_FALSE(VarneSystem_canQuickSave());
    VarneSystem_requestQuickSave();
    EXPECT_TRUE(fake.calls.empty());
    c.undo();
  }
  // A choice at a save point may be quick-saved.
  openChoice();
  EXPECT_TRUE(VarneSystem_canQuickSave());
  // Without a request nothing is saved.
  fake.calls.clear();
  SaveData_quickSave();
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SaveSlotsTest, AnAutosaveIsMadeOncePerMessageWhenTheSettingAndTheScriptAllowIt) {
  Config_setAutoSave(false);
  VarneSystem_autoSave();
  EXPECT_FALSE(SaveData_slotExists(54));
  EXPECT_EQ(VarneSystem_state().autoSaved, 0);

  Config_setAutoSave(true);
  SaveFile_setComment(u"typed by the player");
  VarneSystem_autoSave();
  EXPECT_TRUE(SaveData_slotExists(54));
  EXPECT_TRUE(logged(u"[AutoSave 0]\n"));
  EXPECT_EQ(SaveText(readHost(slotFile(54)), 6184), u"");  // autosaves carry no comment
  EXPECT_EQ(SaveFile_pendingThumbnail(), nullptr);
  touch(54, 0);
  VarneSystem_autoSave();  // the same message: nothing more
  EXPECT_FALSE(SaveData_slotExists(55));
  VarneSystem_clearAutoSaved();
  VarneSystem_autoSave();
  EXPECT_TRUE(SaveData_slotExists(55));
  EXPECT_TRUE(logged(u"[AutoSave 1]\n"));

  // Not at a save point: the attempt counts, nothing is written.
  VarneSystem_clearAutoSaved();
  VarneSystem_setSavePoint(0);
  touch(55, 1);
  VarneSystem_autoSave();
  EXPECT_EQ(VarneSystem_state().autoSaved, 1);
  EXPECT_FALSE(SaveData_slotExists(56));
  // The script can forbid it.
  VarneSystem_clearAutoSaved();
  VarneSystem_setSavePoint(1);
  VarneSystem_setAutoSaveAllowed(0);
  VarneSystem_autoSave();
  EXPECT_EQ(VarneSystem_state().autoSaved, 0);
  EXPECT_FALSE(SaveData_slotExists(56));
}

TEST_F(SaveSlotsTest, LoadingFromTheMenuLeavesAutoAndSkipLoadsTheSlotAndRestartsTheLoop) {
  VarneSystem_setVar(u"plain", 7);
  ASSERT_EQ(SaveData_saveSlot(7), 1);
  SaveFile_freeThumbnail();
  VarneSystem_setVar(u"plain", 0);
  VarneSystem_enterAutoMode();
  SkipMode_enter(1);
  EXPECT_THROW(SaveData_loadSlotFromMenu(7), ExitToMainLoop);
  EXPECT_FALSE(VarneSystem_isAutoMode());
  EXPECT_FALSE(VarneSystem_isSkipMode());
  EXPECT_EQ(VarneSystem_getVar(u"plain"), 7);  // the slot's game
}

TEST_F(SaveSlotsTest, DeletingSlotsAndClearingRingsRemovesTheirFilesOnly) {
  for (int slot : {3, 48, 50, 53, 54, 59}) write(slot, slot);
  SaveData_clearQuickSlots();
  for (int slot : {48, 50, 53}) EXPECT_FALSE(SaveData_slotExists(slot)) << slot;
  EXPECT_TRUE(SaveData_slotExists(54));
  SaveData_clearAutoSlots();
  EXPECT_FALSE(SaveData_slotExists(54));
  EXPECT_FALSE(SaveData_slotExists(59));
  EXPECT_EQ(SaveData_deleteSlot(3), 1);
  EXPECT_EQ(SaveData_deleteSlot(3), 1);  // already gone
  EXPECT_FALSE(SaveData_slotExists(3));
  EXPECT_EQ(SaveData_saveSlot(60), 0);  // not a slot
  EXPECT_EQ(SaveData_loadSlot(60), 0);

  // The menu bar reaches the slots through the spine's game table.
  ShellGame game{};
  VarneSystem_fillShellGame(&game);
  write(50, 0);
  EXPECT_EQ(game.SaveData_slotsPerPage(game.user), 6);
  EXPECT_EQ(game.SaveData_firstQuickSlot(game.user), 48);
  EXPECT_EQ(game.SaveData_firstAutoSlot(game.user), 54);
  EXPECT_TRUE(game.SaveData_slotExists(game.user, 50));
  EXPECT_FALSE(game.SaveData_slotExists(game.user, 51));
  EXPECT_TRUE(game.SaveFile_load(game.user, Text_FromUtf8(slotFile(50)).c_str()));
  EXPECT_FALSE(game.SaveFile_load(game.user, Text_FromUtf8(slotFile(51)).c_str()));
}

TEST_F(SaveSlotsTest, GlobalAndReadDataGoToTheSystemSaveFolderAndComeBack) {
  ScenarioProcessor* main = VarneSystem_getMainContext();
  ScenarioProcessor* append = addAppendContext();
  VarneSystem_setVar(u"g_seen", 4);
  ScenarioProcessor_MarkLabelRead(main, u"title");
  ScenarioProcessor_MarkLabelRead(append, u"main");
  ASSERT_EQ(SaveData_save(0), 1);
  fs::path system = user_ / "data/ヴァルネ/花子の庭/save";
  for (const char* file : {"global.dat", "read.dat", "appendread.dat"}) EXPECT_TRUE(fs::exists(system / file)) << file;

  main = VarneSystem_createMainContext(nullptr, nullptr);  // a fresh program, as after a restart
  std::vector<uint8_t> image = CompileImage(kSaveProgram);
  ASSERT_TRUE(ScenarioProcessor_LoadImage(main, image.data(), image.size()));
  clearLog();
  SaveData_loadGlobal();
  SaveData_loadRead();
  EXPECT_EQ(VarneSystem_getVar(u"g_seen"), 4);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(main, u"title"), 1);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(main, u"main"), 0);
  EXPECT_TRUE(logged(u"load: " + Text_FromUtf8((system / "global.dat").string()) + u"\r\n"));
  EXPECT_TRUE(logged(u"load: " + Text_FromUtf8((system / "read.dat").string()) + u"\r\n"));
}

// With the system save folder's files unwritable (each path taken by a folder, as a full or
// read-only folder refuses them), a slot save still succeeds: its result is the slot's, the old
// data files stay, and the player is told once that the game's progress was not saved; told
// again only after the files were written once more.
TEST_F(SaveSlotsTest, DataFilesThatCannotBeWrittenAreToldOnceAndLeaveTheSlotsResultAlone) {
  fs::path system = user_ / "data/ヴァルネ/花子の庭/save";
  const std::string notice = "box mb_yes ゲームの進行状況を保存できませんでした。";
  auto block = [&](bool on) {
    for (const char* file : {"global.dat", "read.dat"}) {
      fs::remove_all(system / file);
      if (on) fs::create_directories(system / file);
    }
  };
  auto notices = [&] { return std::count(fake.calls.begin(), fake.calls.end(), notice); };
  struct Step {
    bool blocked;
    long notices;  // told so far
  } steps[] = {{true, 1}, {true, 1}, {false, 1}, {false, 1}, {true, 2}};
  int slot = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(slot);
    block(step.blocked);
    EXPECT_EQ(SaveData_save(slot), 1);
    EXPECT_TRUE(fs::exists(slotFile(slot)));
    EXPECT_EQ(notices(), step.notices);
    EXPECT_EQ(fs::is_regular_file(system / "global.dat"), !step.blocked);
    ++slot;
  }
}

}  // namespace
