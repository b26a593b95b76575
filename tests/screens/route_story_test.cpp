// The route and story screens and the scene replay inside the running sample game
// (screen_game.h): route buttons set "route" and leave for "varnescenario" through the restart
// exit; the story screen lists only open entries, a locked one plays the error sound, a missing
// label asks its box and gives the screen back; the selected entry pulses; a replay sets
// "s_scene" and leaves through the restart exit.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/exits.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "frame_driver.h"
#include "screen_game.h"
#include "screens/gallery_mode.h"
#include "screens/route_story.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::ScreenGame;

FrameLayer* GameScreen() { return System_GetScreen(300); }

class RouteStoryTest : public ScreenGame {};

// Buttons 2 and 3 map to routes 3 and 2.
TEST_F(RouteStoryTest, RouteButtonsSetTheRouteAndLeaveForTheScenario) {
  ASSERT_TRUE(Run([] {
    const int want[] = {0, 1, 3, 2, 4};
    for (int button = 0; button < 5; ++button) {
      FrameLayer* screen = RouteScreen_show(GameScreen());
      bool left = false;
      try {
        RouteScreen_onCommand(screen, 10200 + button, 0, 0);
      } catch (const ExitToMainLoop&) {
        left = true;
      }
      EXPECT_TRUE(left) << "button " << button;
      EXPECT_EQ(VarneSystem_getVar(u"route"), want[button]) << "button " << button;
      EXPECT_EQ(VarneSystem_getVar(u"f"), 1);
      RouteStory_close(screen);
    }
  }));
}

TEST_F(RouteStoryTest, TheStoryScreenListsOpenEntriesPulsesTheSelectionAndRefusesALockedOne) {
  ASSERT_TRUE(Run([] {
    VarneSystem_setVar(u"drink", 1);  // opens the first entry; the second stays locked
    FrameLayer* screen = StoryScreen_show(GameScreen());
    FrameLayer* doc = FrameLayer_GetItem(screen, 100);
    EXPECT_EQ(StoryScreen_entriesPerPage(), 2);
    EXPECT_EQ(StoryScreen_pageCount(), 1);
    EXPECT_TRUE(StoryTable_isAvailable(0));
    EXPECT_FALSE(StoryTable_isAvailable(1));
    EXPECT_EQ(SVGLayer2_getListCursor(doc, 10000), 0) << "the cursor on the first open entry";
    Frames(5);
    EXPECT_EQ(LayerAnim_get(SVGLayer2_getAnimProps(doc, 10300), u"alpha"), 1.0f) << "the open picture shows";
    EXPECT_EQ(LayerAnim_get(SVGLayer2_getAnimProps(doc, 10301), u"alpha"), 0.0f);

    // The pulse of the selected entry: in at 0.25 s, half at 0.75 s, whole again at 1.25 s.
    StoryScreen_onCommand(screen, 10000, 1, 0);
    EXPECT_EQ(StoryScreen_selected(), 0);
    LayerAnimProps* pulse = SVGLayer2_getAnimProps(doc, 10200);
    float at[3];
    int marks[3] = {16, 47, 78};  // frames of 16 ms: 0.25, 0.75 and 1.25 s
    for (int frame = 1, k = 0; k < 3; ++frame) {
      Frames(1);
      if (frame == marks[k]) at[k++] = LayerAnim_get(pulse, u"alpha");
    }
    EXPECT_NEAR(at[0], 1.0f, 0.05f);
    EXPECT_NEAR(at[1], 0.5f, 0.05f);
    EXPECT_NEAR(at[2], 1.0f, 0.05f);

    // The locked entry plays the error sound and nothing else.
    SVGLayer2_setListCursor(doc, 10000, 1);
    StoryScreen_onCommand(screen, 10000, 100, 0);
    EXPECT_EQ(FrameLayer_modalTop(), screen) << "no box";
    RouteStory_close(screen);
  }));
}

TEST_F(RouteStoryTest, AMissingStoryLabelAsksItsBoxAndTheScreenTakesInputAgain) {
  std::ofstream(game / "data" / "extra" / "story.csv", std::ios::binary) << "garden_garden_start,drink\r\nno_such_label,drink\r\n";
  ASSERT_TRUE(Run([] {
    VarneSystem_setVar(u"drink", 1);
    FrameLayer* screen = StoryScreen_show(GameScreen());
    FrameLayer* doc = FrameLayer_GetItem(screen, 100);
    SVGLayer2_setListCursor(doc, 10000, 1);
    screentest::AskedTexts().clear();
    screentest::FrameDriver::start({screentest::AnswerBox(3)});
    StoryScreen_onCommand(screen, 10000, 100, 0);
    ASSERT_EQ(screentest::AskedTexts().size(), 1u);
    EXPECT_EQ(Text_ToUtf8(screentest::AskedTexts()[0]), "ストーリーの実行に失敗しました。");
    EXPECT_TRUE(screen->flags & FL_ENABLED) << "the screen takes input again";
    RouteStory_close(screen);
  }));
}

TEST_F(RouteStoryTest, AReplaySetsTheSceneFlagAndLeavesThroughTheRestartExit) {
  ASSERT_TRUE(Run([] {
    ASSERT_GT(SceneMode_count(), 0);
    EXPECT_FALSE(SceneMode_replay(99)) << "no such scene";
    EXPECT_FALSE(SceneMode_isReplaying());
    bool left = false;
    try {
      SceneMode_replay(0);
    } catch (const ExitToMainLoop&) {
      left = true;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(SceneMode_isReplaying());
    EXPECT_EQ(VarneSystem_getVar(u"s_scene"), 1);
    SceneMode_endReplay();
    EXPECT_EQ(VarneSystem_getVar(u"s_scene"), 0);
  }));
}

}  // namespace
