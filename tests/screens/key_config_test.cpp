// The key assignment inside the running sample game (screen_game.h): the loading from the
// registry and the engine ini and the round trip through the registry, the dispatch's gating,
// the window's menu commands, the by-name entries, and the key page's drag and drop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "base/registry.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "screen_game.h"
#include "screens/config_screen.h"
#include "screens/key_config.h"
#include "shell/app.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

using screentest::ScreenGame;


class KeyConfigTest : public ScreenGame {};

std::u16string KeyPath() { return std::u16string(Setup_getRegistryKey()) + u"\\Key"; }

TEST_F(KeyConfigTest, TheIniGivesTheDefaultsAndTheRegistryOverridesThem) {
  ASSERT_TRUE(Run([] {
    // The sample game's [Shortcut]: Key1 GameConfig, Key2 Save, Key3 Load, Key4 Backlog.
    KeyConfig_load();
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key1")), u"GameConfig");
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"key4")), u"Backlog") << "slot names in any case";
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key5")), u"Disable");
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"MouseRButtonClick")), u"Menu");
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"NoSuchSlot")), u"");

    // The registry's values win; unknown names are "Disable"; the right click is "Menu" again.
    Registry_WriteUserString(KeyPath().c_str(), u"Key1", u"skip");
    Registry_WriteUserString(KeyPath().c_str(), u"Key2", u"NoSuchAction");
    Registry_WriteUserString(KeyPath().c_str(), u"MouseRButtonClick", u"Auto");
    KeyConfig_load();
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key1")), u"Skip");
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key2")), u"Disable");
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"MouseRButtonClick")), u"Menu");

    // Saved with the configuration and read back.
    KeyConfig_assign(u"Key7", u"QLoad");
    ASSERT_TRUE(saveConfig());
    KeyConfig_assign(u"Key7", u"Disable");
    KeyConfig_load();
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key7")), u"QLoad");
    char16_t* stored = Registry_ReadUserString(KeyPath().c_str(), u"Key7");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::u16string(stored), u"QLoad");
    free(stored);
  }));
}

TEST_F(KeyConfigTest, NamesGiveCommands) {
  struct Case {
    const char16_t* name;
    int command;
  } cases[] = {{u"yes", 6}, {u"YES", 6}, {u"No", 7}, {u"ok", 1}, {u"cancel", 2}, {u"Save", 1029},
               {u"minimize", 1060}, {u"Disable", -1}, {u"nothing", -1}};
  for (const Case& c : cases) EXPECT_EQ(KeyConfig_commandFromName(c.name), c.command) << Text_ToUtf8(c.name);
}

// The dispatch's gating: the game screen owns the keys, and only Skip, Minimize and Auto work
// while the script is not waiting for a click.
TEST_F(KeyConfigTest, TheDispatchWaitsForAClickExceptForSkipMinimizeAndAuto) {
  ASSERT_TRUE(Run([] {
    for (auto [slot, action] : {std::pair{u"Key1", u"Save"}, std::pair{u"Key2", u"Skip"}, std::pair{u"Key3", u"Disable"},
                                std::pair{u"MouseGestureUp", u"Auto"}})
      KeyConfig_assign(slot, action);
    ASSERT_TRUE(VarneSystem_isWaitingClick());
    EXPECT_EQ(KeyConfig_dispatch('3'), 0) << "Disable passes the key on";
    EXPECT_EQ(KeyConfig_dispatch('8'), 0);
    EXPECT_EQ(KeyConfig_commandForKey(KEY_INPUT_GESTURE_UP), GAME_CMD_AUTO);
    EXPECT_TRUE(KeyConfig_isAssigned('1', GAME_CMD_SAVE_SCREEN));
    EXPECT_FALSE(KeyConfig_isAssigned('1', GAME_CMD_SKIP));
    EXPECT_EQ(KeyConfig_commandForKey(99), -1);

    // A modal level above the game screen owns the keys: nothing passes.
    FrameLayer* modal = FrameLayer_create(u"Group", 5, FrameLayer_getRoot());
    FrameLayer_pushModal(modal);
    EXPECT_EQ(KeyConfig_dispatch('2'), 0);
    FrameLayer_popModal(modal);
  }));
}

TEST_F(KeyConfigTest, MinimizeQuitAndTheShortcutListAreMenuCommands) {
  ASSERT_TRUE(Run([] {
    struct Case {
      int command;
      int menu;
    } cases[] = {{GAME_CMD_MINIMIZE, CMD_MINIMIZE}, {GAME_CMD_END, CMD_END}, {GAME_CMD_SHORTCUT_LIST, CMD_SHORTCUT_LIST}};
    for (const Case& c : cases) {
      WinMsg msg;
      while (Window_PeekMessage(&msg, true)) {
      }
      EXPECT_EQ(KeyConfig_postCommand(c.command), 1);
      bool seen = false;
      while (Window_PeekMessage(&msg, true))
        if (msg.message == WM_COMMAND && msg.wparam == WPARAM(c.menu)) seen = true;
      EXPECT_TRUE(seen) << c.command;
    }
    EXPECT_EQ(KeyConfig_postCommand(-1), 0);
  }));
}

// The key page: an icon dragged from one target onto another swaps the two; one dropped off every
// target empties its source.
TEST_F(KeyConfigTest, DraggingBetweenTargetsSwapsAndDroppingOutsideEmpties) {
  ASSERT_TRUE(Run([] {
    KeyConfig_assign(u"Key1", u"Skip");
    KeyConfig_assign(u"Key2", u"Auto");
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_KEY, nullptr);
    ASSERT_NE(screen, nullptr);
    float one[4], two[4];
    KeyConfigPage_targetRect(0, one);
    KeyConfigPage_targetRect(1, two);
    ASSERT_GT(one[2], one[0]) << "the target key_1 is in the document";
    EXPECT_EQ(std::u16string(KeyConfigPage_iconSuffix(KeyConfigPage_shown(0))), u"skip");
    float cx = (one[0] + one[2]) / 2, cy = (one[1] + one[3]) / 2;
    float dx = two[0] - one[0];
    EXPECT_EQ(KeyConfigPage_mouseAt(screen, MOUSE_HITTEST, cx, cy), 1);
    KeyConfigPage_mouseAt(screen, MOUSE_LDOWN, cx, cy);
    KeyConfigPage_mouseAt(screen, MOUSE_MOVE, cx + dx, cy);
    KeyConfigPage_mouseAt(screen, MOUSE_LUP, cx + dx, cy);
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key1")), u"Auto");
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key2")), u"Skip");
    EXPECT_EQ(std::u16string(KeyConfigPage_iconSuffix(KeyConfigPage_shown(1))), u"skip");

    // key_2's icon dropped far from every target.
    float c2x = (two[0] + two[2]) / 2, c2y = (two[1] + two[3]) / 2;
    KeyConfigPage_mouseAt(screen, MOUSE_LDOWN, c2x, c2y);
    KeyConfigPage_mouseAt(screen, MOUSE_MOVE, c2x + 1500, c2y + 2000);
    KeyConfigPage_mouseAt(screen, MOUSE_LUP, c2x + 1500, c2y + 2000);
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key2")), u"Disable");
    EXPECT_EQ(KeyConfigPage_shown(1), 0);
    EXPECT_EQ(KeyConfigPage_mouseAt(screen, MOUSE_HITTEST, -500, -500), 0);
    ScreenGame::Frames(40);  // the fly-away ends and goes
    EXPECT_EQ(KeyConfigPage_element(u"fly_1"), nullptr);

    // An icon of the palette (the sample draws each as a group of a plate and its action's name)
    // dragged onto key_3.
    float icon[4], three[4];
    KeyConfigPage_iconRect(13, icon);  // "click"
    KeyConfigPage_targetRect(2, three);
    ASSERT_GT(icon[2], icon[0]) << "the palette's icon has its rectangle";
    float ix = (icon[0] + icon[2]) / 2, iy = (icon[1] + icon[3]) / 2;
    float tx = (three[0] + three[2]) / 2, ty = (three[1] + three[3]) / 2;
    KeyConfigPage_mouseAt(screen, MOUSE_LDOWN, ix, iy);
    KeyConfigPage_mouseAt(screen, MOUSE_MOVE, tx, ty);
    KeyConfigPage_mouseAt(screen, MOUSE_LUP, tx, ty);
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key3")), u"Click");
    EXPECT_EQ(std::u16string(KeyConfigPage_iconSuffix(KeyConfigPage_shown(2))), u"click");
    ConfigScreen_close(screen, nullptr);
  }));
}

// A click on a target's icon (a press and a release with no move between) leaves the key as it
// was; a drag that the screen's closing cuts short leaves no dragged icon on the page.
TEST_F(KeyConfigTest, AClickOnAnIconKeepsItsKeyAndAClosedScreenEndsTheDrag) {
  ASSERT_TRUE(Run([] {
    KeyConfig_assign(u"Key1", u"Skip");
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_KEY, nullptr);
    ASSERT_NE(screen, nullptr);
    float one[4];
    KeyConfigPage_targetRect(0, one);
    float cx = (one[0] + one[2]) / 2, cy = (one[1] + one[3]) / 2;
    KeyConfigPage_mouseAt(screen, MOUSE_LDOWN, cx, cy);
    KeyConfigPage_mouseAt(screen, MOUSE_LUP, cx, cy);
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key1")), u"Skip");
    EXPECT_EQ(std::u16string(KeyConfigPage_iconSuffix(KeyConfigPage_shown(0))), u"skip");

    KeyConfigPage_mouseAt(screen, MOUSE_LDOWN, cx, cy);
    ASSERT_NE(KeyConfigPage_element(u"drag"), nullptr);
    ConfigScreen_close(screen, nullptr);  // cancel pressed mid-drag
    screen = ConfigScreen_show(CONFIG_TAB_KEY, nullptr);
    EXPECT_EQ(KeyConfigPage_element(u"drag"), nullptr);
    EXPECT_EQ(KeyConfigPage_mouseAt(screen, MOUSE_MOVE, cx + 500, cy), 0) << "no drag goes on";
    EXPECT_EQ(std::u16string(KeyConfig_actionNameOfSlot(u"Key1")), u"Skip");
    ConfigScreen_close(screen, nullptr);
  }));
}

}  // namespace
