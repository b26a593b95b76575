// The title screen and the in-game menu inside the running sample game (screen_game.h): the
// title's bindings and entrance (cached between openings), its commands by code, its picture;
// the menu's button records driven each frame, its results by entry after the 0.3 s fade-out,
// cancel, and the fade-in of a second opening.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/log_capture.h"
#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/screens_services.h"
#include "scene/layer_anim.h"
#include "screen_game.h"
#include "screens/title_screen.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::Near;
using screentest::ScreenGame;

FrameLayer* GameScreen() { return System_GetScreen(300); }

// A design point (1024 x 576) of the last frame.
uint32_t DesignPixel(int x, int y) { return ScreenGame::Pixel(x * 5 / 4, y * 5 / 4); }

class TitleScreenTest : public ScreenGame {};

TEST_F(TitleScreenTest, TheTitleBindsItsEntriesActsOnClicksAndIsKeptBetweenOpenings) {
  ASSERT_TRUE(Run([] {
    FrameLayer* title = TitleScreen_show(nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(FrameLayer_modalTop(), title);
    FrameLayer* doc = TitleScreen_document();
    ASSERT_NE(doc, nullptr);
    FrameLayer* start = SVGLayer2_getElementLayer(doc, 10101);
    ASSERT_NE(start, nullptr) << "start_btn, found beside the include";
    EXPECT_EQ(start->id, 10101);
    EXPECT_NE(SVGLayer2_getElement(doc, 10020), nullptr) << "the main menu inside the include";
    EXPECT_EQ(SVGLayer2_getElement(doc, 10100), nullptr) << "no prologue in the sample";
    ScreenGame::Frames(3);
    EXPECT_TRUE(Near(DesignPixel(20, 20), 0x2A3C5A)) << std::hex << DesignPixel(20, 20);
    EXPECT_TRUE(Near(DesignPixel(20, 540), 0x3C5A3C)) << std::hex << DesignPixel(20, 540);

    {
      LogCapture log;
      TitleScreen_onCommand(title, 10112, 5, 0);  // pointer over "return": a sound, nothing else
      TitleScreen_onCommand(title, 10109, 1, 0);
      EXPECT_FALSE(log.contains(u"App_EndModal"));
    }
    TitleScreen_onCommand(title, 10112, 0, 0);  // "return" sends cancel to the document script
    EXPECT_EQ(FrameLayer_modalTop(), title) << "the title never ends its own loop";
    TitleScreen_close(title);
    EXPECT_EQ(title->parent, nullptr) << "closing detaches the cached title";

    FrameLayer* again = TitleScreen_show(GameScreen());
    EXPECT_EQ(again, title) << "the second opening takes the cached layer";
    EXPECT_EQ(again->parent, GameScreen());
    TitleScreen_close(again);
  }));
}

TEST_F(TitleScreenTest, TheMenuDrivesItsButtonsAndGivesTheChosenCommandAfterItsFade) {
  ASSERT_TRUE(Run([] {
    FrameLayer* menu = GameMenu_show(GameScreen());
    ASSERT_NE(menu, nullptr);
    FrameLayer* doc = GameMenu_document();
    ASSERT_NE(doc, nullptr);
    for (int n = 10000; n <= 10011; ++n) EXPECT_NE(SVGLayer2_getElementLayer(doc, uint32_t(n)), nullptr) << n;
    float on = GameMenu_property(10000, u"on");
    ASSERT_FALSE(std::isnan(on));
    EXPECT_EQ(GameMenu_property(int(on), u"blink"), 0.0f) << "the lit picture is held dark";
    float base = GameMenu_property(10000, u"base");
    EXPECT_GT(GameMenu_property(int(base), u"cx"), 0.0f);
    ScreenGame::Frames(25);
    EXPECT_TRUE(Near(DesignPixel(524 + 110, 84 + 30), 0x5070A0)) << "a plate: " << std::hex << DesignPixel(524 + 110, 84 + 30);

    struct Case {
      int entry;
      const char16_t* result;
    } cases[] = {{10006, u"App_EndModal 1004"}, {10009, u"App_EndModal 1030"}, {2, u"App_EndModal 2"}};
    for (const Case& c : cases) {
      LogCapture log;
      GameMenu_onCommand(menu, c.entry, 0, 0);
      EXPECT_FALSE(menu->flags & FL_ENABLED) << "disabled while it fades out";
      ScreenGame::Frames(12);
      EXPECT_FALSE(log.contains(u"App_EndModal ")) << "not before the fade's end";
      ScreenGame::Frames(12);
      EXPECT_TRUE(log.contains(c.result)) << c.entry;
      FrameLayer_SetEnable(menu, 1);
    }
    GameMenu_close(menu);

    // A second opening fades in from the alpha the last close left.
    menu = GameMenu_show(GameScreen());
    LayerAnimProps* props = LayerAnim_props(GameMenu_document());
    ScreenGame::Frames(9);
    EXPECT_NEAR(LayerAnim_get(props, u"alpha"), 0.71f, 0.03f);
    ScreenGame::Frames(15);
    EXPECT_EQ(LayerAnim_get(props, u"alpha"), 1.0f);
    GameMenu_close(menu);
  }));
}

// The program opens the title first (the harness's stand-in for it put back): a click on Start
// plays the story, whose first line then waits for its click.
TEST_F(TitleScreenTest, StartOnTheTitleGoesOnToTheStorysFirstLine) {
  static uint32_t sky = 0;
  static bool shown = false;
  bool ran = Run([] { EXPECT_TRUE(shown) << "the story came after the title"; }, [] {
    ScreensServices table = ScreensServices_get();
    table.TitleScreen_open = [](void*, FrameLayer* parent) {
      FrameLayer* title = TitleScreen_show(parent);
      if (!title) return 2;
      shown = true;
      ScreenGame::Frames(10);
      sky = DesignPixel(20, 20);
      Headless_MouseMove(640, 362);  // "start_btn" (1280 x 720 window)
      ScreenGame::Frames(2);
      Headless_Button(0, true, 640, 362);
      ScreenGame::Frames(1);
      Headless_Button(0, false, 640, 362);
      int result = App_ModalLoop();
      TitleScreen_close(title);
      return result;
    };
    ScreensServices_set(&table);
  });
  EXPECT_TRUE(Near(sky, 0x2A3C5A)) << std::hex << sky;
  EXPECT_TRUE(ran) << "the story's first line waits for its click";
}

}  // namespace
