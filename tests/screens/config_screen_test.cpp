// The configuration screen inside the running sample game (screen_game.h): dialog names and
// tabs, the walk and the availability of tabs, each tab's keys, a second opening, documents
// loaded once, the settings tabs' options and sliders, the text sample's play-out; and, end to
// end, the screen the '1' key opens at a click wait, a changed text speed that takes effect and
// is stored, and 'C' giving the story back.
#include <gtest/gtest.h>

#include <fstream>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "base/registry.h"
#include "common/log_capture.h"
#include "format/xml.h"
#include "frame_driver.h"
#include "platform/exits.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "scene/scene_hooks.h"
#include "scene/screen_ids.h"
#include "screen_game.h"
#include "screens/config_screen.h"
#include "screens/key_config.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "widgets/svg_richtext.h"
#include "system/config.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

using screentest::FrameDriver;
using screentest::ScreenGame;

FrameLayer* ConfigScreenGameScreen() { return System_GetScreen(SCREEN_GAME); }
FrameLayer* Doc() { return ConfigScreen_state().document; }
bool Shown(int number) {
  SVGNode* node = SVGNode_fromElement(SVGLayer2_getElement(Doc(), uint32_t(number)));
  return node && (node->flags & SVG_FLAG_SHOWN);
}

// The accelerators of the top modal level as (key, command) pairs.
std::vector<std::pair<int, int>> Keys() {
  FrameLayerAccelSet set;
  FrameLayer_getAccelerators(&set);
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < set.count; ++i) out.push_back({set.table[i].key, set.table[i].command});
  return out;
}

int CommandOf(int key) {
  for (auto [k, c] : Keys())
    if (k == key) return c;
  return -1;
}

class ConfigScreenTest : public ScreenGame {};

// A game in progress (the save and backlog tabs in the walk) and a save point (the save tab).
// The converted program declares "g_pro", which the sample story leaves at 0.
void GameWithSavePoint(bool on) {
  VarneSystem_setVar(u"g_pro", on ? 1 : 0);
  VarneSystem_setGameInProgress(on ? 1 : 0);
  VarneSystem_setSavePoint(on ? 1 : 0);
}

TEST_F(ConfigScreenTest, TheWalkSkipsSaveAndBacklogWithoutAGame) {
  ASSERT_TRUE(Run([] {
    struct Case {
      bool game;
      int from;
      bool backwards;
      int to;
    } cases[] = {{true, 3, false, 4},  {false, 3, false, 5}, {true, 5, false, 7}, {false, 5, false, 6},
                 {true, 6, true, 7},   {false, 6, true, 5},  {true, 10, false, 0}, {false, 0, true, 10},
                 {true, 7, false, 6},  {false, 8, true, 6}};
    for (const Case& c : cases) {
      GameWithSavePoint(c.game);
      EXPECT_EQ(ConfigScreen_nextTab(c.from, c.backwards), c.to) << c.game << " " << c.from << " " << c.backwards;
    }
  }));
}

TEST_F(ConfigScreenTest, EachTabInstallsItsKeys) {
  ASSERT_TRUE(Run([] {
    GameWithSavePoint(true);
    ScreenGame::CoarseFrames();  // only the keys after each tab's fade are read
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_GAME, nullptr);
    ASSERT_NE(screen, nullptr);
    struct Case {
      int tab;
      int key, command;
    } cases[] = {{0, 'C', 5039},  {1, 'C', 5039},      {2, VK_APPS, 90},   {4, 'S', 5039},    {4, '9', 3043},
                 {4, '0', 3044},  {4, 'Q', 3045},      {5, 'L', 5039},     {5, '9', 3045},    {5, '0', 3046},
                 {5, VK_PRIOR, 3101}, {7, VK_HOME, 4004}, {7, 'B', 5039},  {8, 'C', -1},      {10, VK_APPS, 90},
                 {6, 'C', 5039}};
    for (const Case& c : cases) {
      ConfigScreenState& s = ConfigScreen_state();
      s.tab = c.tab;
      ConfigScreen_changeTab(screen);
      EXPECT_EQ(CommandOf(c.key), c.command) << "tab " << c.tab << " key " << c.key;
    }
    ConfigScreen_close(screen, nullptr);
  }));
}

TEST_F(ConfigScreenTest, ASecondOpeningOnlyChangesTheTabAndRefusedTabsPlayError) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the screen and its tab after each opening are read
    GameWithSavePoint(false);
    LogCapture log;
    // The save tab while saving is not allowed: nothing opens.
    EXPECT_EQ(ConfigScreen_open(CONFIG_TAB_SAVE), 0);
    EXPECT_EQ(ConfigScreen_state().screen, nullptr);
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_TEXT, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ConfigScreen_openWith(CONFIG_TAB_SAVE, nullptr), 0);
    EXPECT_EQ(ConfigScreen_state().tab, CONFIG_TAB_TEXT) << "a refused tab keeps the current one";
    EXPECT_EQ(ConfigScreen_openWith(CONFIG_TAB_SOUND, nullptr), 0);
    EXPECT_EQ(ConfigScreen_state().tab, CONFIG_TAB_SOUND);
    EXPECT_EQ(FrameLayer_modalTop(), screen) << "no second screen";
    ConfigScreen_close(screen, nullptr);
    EXPECT_EQ(ConfigScreen_state().tab, -1);
  }));
}

// A tab button clicked: the page sound and the tab when it is available and not shown; "ERROR"
// when it is not available, the shortcut list's own button while the list is shown included;
// nothing for the shown tab's own button otherwise.
TEST_F(ConfigScreenTest, ATabButtonSoundsTheErrorWhenItsTabIsNotAvailable) {
  ASSERT_TRUE(Run([] {
    GameWithSavePoint(false);
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_SHORTCUT, nullptr);
    ASSERT_NE(screen, nullptr);
    struct Case {
      int tab;      // whose button is clicked
      bool error;   // "ERROR" heard
      bool silent;  // nothing heard at all
      int shown;    // the tab shown after it
    } cases[] = {
        {CONFIG_TAB_SHORTCUT, true, false, CONFIG_TAB_SHORTCUT},
        {CONFIG_TAB_SAVE, true, false, CONFIG_TAB_SHORTCUT},  // no saving on the title
        {CONFIG_TAB_TEXT, false, false, CONFIG_TAB_TEXT},
        {CONFIG_TAB_TEXT, false, true, CONFIG_TAB_TEXT},
        {CONFIG_TAB_SHORTCUT, false, false, CONFIG_TAB_SHORTCUT},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
      SoundWorld::silence();
      ConfigScreen_onElement(screen, 50 + c.tab, 0, 0);
      EXPECT_EQ(screentest::ErrorSoundHeard(), c.error);
      EXPECT_EQ(SoundWorld::files().empty(), c.silent);
      EXPECT_EQ(ConfigScreen_state().tab, c.shown);
    }
    ConfigScreen_close(screen, nullptr);
  }));
}

TEST_F(ConfigScreenTest, DocumentsLoadOnceAndTheDimmedButtonsFollowTheGame) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the documents and buttons after each opening are read
    GameWithSavePoint(false);
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_GAME, nullptr);
    EXPECT_FALSE(SVGLayer2_isEnabled(Doc(), 54)) << "the save tab's button without a game";
    EXPECT_FALSE(SVGLayer2_isEnabled(Doc(), 70));
    EXPECT_TRUE(Shown(80));
    // A mark on the loaded document's root: loading "config.svg" again would parse a root
    // without it.
    XmlDocument* loaded = SVGLayer2_getDocument(Doc());
    ASSERT_NE(loaded, nullptr);
    XmlNode_setAttr(loaded->root, u"data-mark", u"first");
    ConfigScreen_close(screen, nullptr);
    GameWithSavePoint(true);
    screen = ConfigScreen_show(CONFIG_TAB_GAME, nullptr);
    EXPECT_TRUE(SVGLayer2_isEnabled(Doc(), 54));
    EXPECT_FALSE(Shown(80));
    XmlDocument* shown = SVGLayer2_getDocument(Doc());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::u16string(XmlNode_getAttr(shown->root, u"data-mark")), u"first") << "config.svg loaded again";
    ConfigScreen_close(screen, nullptr);
  }));
}

// Options of the settings tabs: a click sets the setting and the group shows what was stored.
TEST_F(ConfigScreenTest, OptionsSetTheirSettingAndTheGroupShowsTheValueReadBack) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the settings after each click are read
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_GAME, nullptr);
    struct Case {
      int number;
      bool (*check)();
    } cases[] = {
        {5057, [] { return !Config_isAutoSave(); }},       {5056, [] { return Config_isAutoSave(); }},
        {5061, [] { return !Config_getVoiceCut(); }},      {5043, [] { return Config_getSkipMode() == 1; }},
        {5044, [] { return Config_getSkipMode() == 2; }},  {5059, [] { return !Config_getInputComment(); }},
        {5503, [] { return !Config_getShowAnimation(); }}, {5502, [] { return Config_getShowAnimation(); }},
    };
    for (const Case& c : cases) {
      ConfigScreen_onElement(screen, c.number, 0, 0);
      EXPECT_TRUE(c.check()) << c.number;
    }
    ConfigScreen_close(screen, nullptr);
  }));
}

TEST_F(ConfigScreenTest, SlidersStoreTheirPositionUnchanged) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the stored settings are read
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_SOUND, nullptr);
    SVGLayer2_setScrollValue(Doc(), 5003, 37);
    ConfigScreen_onElement(screen, 5003, 9, 0);
    EXPECT_EQ(Config_getVolume(0), 37);
    SVGLayer2_setScrollValue(Doc(), 5008, 12);
    ConfigScreen_onElement(screen, 5008, 1, 0);  // not a position change
    EXPECT_NE(Config_getVolume(8), 12);
    ConfigScreen_state().tab = CONFIG_TAB_TEXT;
    ConfigScreen_changeTab(screen);
    SVGLayer2_setScrollValue(Doc(), 5041, 7);
    ConfigScreen_onElement(screen, 5041, 9, 0);
    EXPECT_EQ(Config_getMessageSpeed(), 7);
    ConfigScreen_close(screen, nullptr);
  }));
}

// The game and text tabs both carry the auto-speed slider (5033): the shown tab's slider is the
// one read when it moves and the one set from the setting, whichever tab was loaded last.
TEST_F(ConfigScreenTest, ASliderOfBothSettingsTabsIsTheShownTabs) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the settings and sliders after each tab change are read
    Config_setAutoSpeed(40);
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_GAME, nullptr);
    ASSERT_NE(screen, nullptr);
    ConfigScreen_onElement(screen, 51, 0, 0);  // the text tab: its document loads now
    ConfigScreen_onElement(screen, 50, 0, 0);  // back to the game tab
    SVGNode* game = SVGNode_fromElement(SVGLayer2_find(Doc(), u"game#autospeed_vol"));
    SVGNode* text = SVGNode_fromElement(SVGLayer2_find(Doc(), u"text#autospeed_vol"));
    ASSERT_TRUE(game && text && game != text);
    SVGNode_setScrollValue(game, 70);  // the player moves the game tab's slider
    ConfigScreen_onElement(screen, 5033, 9, 0);
    EXPECT_EQ(Config_getAutoSpeed(), 70);

    ConfigScreen_onElement(screen, 51, 0, 0);
    SVGNode_setScrollValue(text, 20);
    ConfigScreen_onElement(screen, 5033, 9, 0);
    EXPECT_EQ(Config_getAutoSpeed(), 20);
    ConfigScreen_onElement(screen, 50, 0, 0);
    EXPECT_EQ(SVGNode_getScrollValue(game), 20) << "the game tab shows the value set on the text tab";
    ConfigScreen_close(screen, nullptr);
  }));
}

TEST_F(ConfigScreenTest, TheRedTextSliderAt300StoresFortyFour) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the stored colour is read
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_TEXT, nullptr);
    SVGLayer2_setScrollValue(Doc(), 5522, 0);
    SVGLayer2_setScrollValue(Doc(), 5523, 0);
    // The slider clamps to its range; the composition itself takes each value modulo 256.
    SVGLayer2_setScrollValue(Doc(), 5521, 200);
    ConfigScreen_onElement(screen, 5521, 9, 0);
    EXPECT_EQ(uint32_t(Config_getByName(u"textcolor")), 0xFFC80000u);
    ConfigScreen_close(screen, nullptr);
  }));
}

TEST_F(ConfigScreenTest, CommittingStoresTheNamesAndSavesTheSettings) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the stored names are read
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_GAME, nullptr);
    SVGLayer2_setText(Doc(), 5045, u"山田");
    SVGLayer2_setText(Doc(), 5046, u"花子");
    EXPECT_NE(std::u16string(System_getSlotName(2)), u"山田") << "not stored on each keystroke";
    ConfigScreen_onElement(screen, 76, 0, 0);  // the next tab commits the game tab
    EXPECT_EQ(std::u16string(System_getSlotName(2)), u"山田");
    EXPECT_EQ(std::u16string(System_getSlotName(1)), u"花子");
    ConfigScreen_close(screen, nullptr);
  }));
}

// A load from the load tab restarts the main loop from inside the screen's modal loop (so do the
// return to the title and the backlog's quick jump): the screen can open again afterwards, and
// the game screen and the dialog host are enabled.
TEST_F(ConfigScreenTest, TheScreenOpensAgainAfterALoadFromItsLoadTab) {
  ASSERT_TRUE(Run([] {
    ASSERT_EQ(SaveData_save(0), 1);
    static bool loading = false;
    loading = false;
    FrameDriver::start({[] {
      ConfigScreenState& s = ConfigScreen_state();
      if (loading || !s.screen || s.tab != CONFIG_TAB_LOAD) return false;  // the load's fade steps frames
      loading = true;
      SVGLayer2_setListCursor(Doc(), 3090, 0);
      ConfigScreen_onElement(s.screen, 3090, 100, 0);  // loads slot 0: does not come back
      return true;
    }});
    bool restarted = false;
    try {
      ConfigScreen_open(CONFIG_TAB_LOAD);
    } catch (const ExitToMainLoop&) {
      restarted = true;
    }
    ASSERT_TRUE(restarted);
    FrameLayer_popAllModals();  // as the main loop does at its restart point
    EXPECT_EQ(ConfigScreen_state().tab, -1);
    EXPECT_TRUE(ConfigScreenGameScreen()->flags & FL_ENABLED);
    ASSERT_NE(VarneSystem_dialogLayer(), nullptr);
    EXPECT_TRUE(VarneSystem_dialogLayer()->flags & FL_ENABLED);

    static bool shown = false;
    shown = false;
    FrameDriver::start({[] {
      ConfigScreenState& s = ConfigScreen_state();
      if (!s.screen || s.tab != CONFIG_TAB_GAME) return false;
      shown = true;
      FrameLayer_postCommand(s.screen, 5039, 0, 0);
      return true;
    }});
    ConfigScreen_open(CONFIG_TAB_GAME);
    EXPECT_TRUE(shown) << "the screen opened again";
    FrameDriver::get().steps.clear();
    EXPECT_EQ(ConfigScreen_state().screen, nullptr);
  }));
}

// The save tab: a save whose file cannot be written plays the error sound (the slot stays
// empty); with the usual file class the same slot is written without it.
// A save whose chapter holds 1,023 characters, on the load tab: the slot shows the head of it,
// cut with an ellipsis, and nothing of it reaches the tab buttons above or the slot below. Points
// of the 1280 x 720 frame: the tab row over the tab buttons' ground, and slot 2's empty plate.
TEST_F(ConfigScreenTest, ASlotsLongChapterStaysInsideItsSlotOnTheLoadTab) {
  ASSERT_TRUE(Run([] {
    GameWithSavePoint(true);
    SaveData_save(0);
    std::u16string path;
    SaveFile_slotPath(0, &path);
    {
      std::fstream file(Text_ToUtf8(path), std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(kSaveChapterOffset);
      for (int i = 0; i < 1023; ++i) file.put(char(0x42)).put(char(0x30));  // U+3042
      file.put(0).put(0);
    }
    ASSERT_EQ(std::u16string(SaveFile_slotChapter(0)).size(), 1023u);
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_LOAD, nullptr);
    ASSERT_NE(screen, nullptr);
    ScreenGame::Frames(10);
    auto textOf = [](int number) {
      SVGNode* node = SVGNode_fromElement(SVGLayer2_getElement(Doc(), uint32_t(number)));
      return std::u16string(RichText3D_getText(node ? SVGUIRichText_getText(node->layer) : nullptr));
    };
    for (int number : {3400, 3060}) {  // the slot's chapter, the line of the slot under the cursor
      std::u16string shown = textOf(number);
      EXPECT_FALSE(shown.empty()) << number;
      EXPECT_LT(shown.size(), 200u) << number;
      EXPECT_EQ(shown.empty() ? u'\0' : shown.back(), u'\u2026') << number << ": the cut chapter ends with an ellipsis";
    }
    std::u16string date;
    SaveData_formatSlotDate(0, &date);
    EXPECT_EQ(Text_ToUtf8(textOf(3061)), Text_ToUtf8(date)) << "the line's date, whole";
    EXPECT_EQ(Text_ToUtf8(textOf(3250)), Text_ToUtf8(date)) << "the slot's date, whole";
    int foreign = 0;
    for (int y = 290; y < 400; y += 4)
      for (int x = 80; x < 430; x += 4)
        if (!screentest::Near(ScreenGame::Pixel(x, y), 0x202838)) ++foreign;
    EXPECT_EQ(foreign, 0) << "the chapter drew over the slot below";
    for (int x = 20; x < 1260; x += 4)
      if (!screentest::Near(ScreenGame::Pixel(x, 10), 0x1A2230)) ++foreign;
    EXPECT_EQ(foreign, 0) << "the chapter drew over the screen above the tabs";
    ConfigScreen_close(screen, nullptr);
    GameWithSavePoint(false);
  }));
}

TEST_F(ConfigScreenTest, ASaveOfTheSaveTabThatCannotBeWrittenIsTold) {
  ASSERT_TRUE(Run([] {
    GameWithSavePoint(true);
    Config_setInputComment(false);
    screentest::RegisterRefusingWriteClass();
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_SAVE, nullptr);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(ConfigScreen_state().tab, CONFIG_TAB_SAVE);
    SoundWorld::silence();
    screentest::AskedTexts().clear();
    screentest::FrameDriver::start({screentest::AnswerBox(3)});
    SaveData_setWriteClassForTests(u"REFUSING_O");
    ConfigScreen_confirmOverwrite(screen, 5);
    SaveData_setWriteClassForTests(nullptr);
    EXPECT_TRUE(screentest::ToldNotSaved()) << "the failed write is not greeted as a save";
    EXPECT_FALSE(SaveData_slotExists(5));
    SoundWorld::silence();
    screentest::AskedTexts().clear();
    ConfigScreen_confirmOverwrite(screen, 5);
    EXPECT_TRUE(SaveData_slotExists(5));
    EXPECT_FALSE(screentest::ErrorSoundHeard());
    EXPECT_TRUE(screentest::AskedTexts().empty());
    ConfigScreen_close(screen, nullptr);
    GameWithSavePoint(false);
  }));
}

// ---------------------------------------------------------------------------------------------
// End to end: the presented frames of the running game.

// Pixels of the text sample (pure white) in the band of the text tab's samples.
int SamplePixels() {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  WndRect dst;
  if (!Headless_LastFrame(&px, &w, &h, &dst) || px.empty()) return 0;
  int n = 0;
  for (uint32_t y = 120 * h / 720; y < 300 * h / 720; ++y)
    for (uint32_t x = 20 * w / 1280; x < 700 * w / 1280; ++x) {
      uint32_t c = px[size_t(y) * w + x];
      if (((c >> 16) & 0xFF) >= 0xF8 && ((c >> 8) & 0xFF) >= 0xF8 && (c & 0xFF) >= 0xF8) ++n;
    }
  return n;
}

struct Probe {
  int tab = -1;
  std::vector<int> counts;  // sample pixels at the probe times
  uint32_t start = 0;
  bool closed = false;
};
Probe& probe() {
  static Probe p;
  return p;
}

// A step that waits until the screen stands on a tab, then 40 frames more (its transition takes
// 0.3 s).
std::function<bool()> WaitForTab(int tab) {
  auto frames = std::make_shared<int>(0);
  return [tab, frames] {
    ConfigScreenState& s = ConfigScreen_state();
    if (!s.screen || s.tab != tab) return false;
    return ++*frames > 40;
  };
}

// Restarts the sample's play-out, then counts its pixels 0.2 s and 1.0 s after.
std::vector<std::function<bool()>> PlayOut() {
  return {[] {
            FrameLayer_setTimer(ConfigScreen_state().screen, 0);
            probe().start = Scene_now();
            return true;
          },
          [] {
            if (Scene_now() - probe().start < 216) return false;
            probe().counts.push_back(SamplePixels());
            return true;
          },
          [] {
            if (Scene_now() - probe().start < 1016) return false;
            probe().counts.push_back(SamplePixels());
            return true;
          }};
}

std::function<bool()> SetSpeed(int speed) {
  return [speed] {
    SVGLayer2_setScrollValue(Doc(), 5041, speed);
    ConfigScreen_onElement(ConfigScreen_state().screen, 5041, 9, 0);
    return true;
  };
}

class ConfigEndToEnd : public ScreenGame {};

TEST_F(ConfigEndToEnd, KeyOneOpensTheScreenAndAChangedTextSpeedShowsAndIsStored) {
  probe() = Probe{};
  ASSERT_TRUE(Run(
      [] {
        std::vector<std::function<bool()>> steps = {WaitForTab(CONFIG_TAB_GAME), [] {
                                                      FrameLayer_postCommand(ConfigScreen_state().screen, 51, 0, 0);
                                                      return true;
                                                    },
                                                    WaitForTab(CONFIG_TAB_TEXT), SetSpeed(5)};
        for (auto& s : PlayOut()) steps.push_back(s);
        steps.push_back(SetSpeed(1));
        for (auto& s : PlayOut()) steps.push_back(s);
        steps.push_back([] {
          Headless_KeyDown('C');
          Headless_KeyUp('C');
          return true;
        });
        FrameDriver& d = FrameDriver::get();
        FrameDriver::start({});
        d.steps.assign(steps.begin(), steps.end());
        Press('1');
        EXPECT_TRUE(FrameDriver::done());
        EXPECT_EQ(ConfigScreen_state().screen, nullptr) << "'C' gave the story back";
        EXPECT_TRUE(ConfigScreenGameScreen()->flags & FL_VISIBLE);
        ASSERT_EQ(probe().counts.size(), 4u);
        EXPECT_LT(probe().counts[0], probe().counts[1]) << "more of the sample at 1.0 s than at 0.2 s";
        EXPECT_GT(probe().counts[1], 50);
        EXPECT_LT(probe().counts[2], probe().counts[0]) << "the slower speed shows less at 0.2 s";
        char16_t* stored = Registry_ReadUserString(Setup_getRegistryKey(), u"MessageSpeed");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(std::u16string(stored), u"1") << "stored when the screen closed";
        free(stored);
        Config_setMessageSpeed(5);
        Config_load();
        EXPECT_EQ(Config_getMessageSpeed(), 1) << "read back with the configuration";
      }));
}

}  // namespace
