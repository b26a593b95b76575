// The extra screen inside the running sample game (screen_game.h): pages by tab and paging
// button (the first four cycle, the after-story stays), the return-to-title dimmed without a
// game in progress, the locked after-story tab, and the after-story player's state by command
// (play, pause with its position, back and forward while paused, resume, stop) and its close.
#include <gtest/gtest.h>

#include <string>

#include "scene/frame_layer.h"
#include "screen_game.h"
#include "screens/extra_screen.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::ScreenGame;

class ExtraScreenTest : public ScreenGame {};

TEST_F(ExtraScreenTest, PagesFollowTabsAndPagingButtonsAndTheExitsAreDimmedOutsideAGame) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the states after each page change are read
    VarneSystem_setGameInProgress(0);
    ExtraScreen_setMode(3);
    FrameLayer* screen = ExtraScreen_show(nullptr, 0);
    ASSERT_NE(screen, nullptr);
    FrameLayer* doc = ExtraScreen_document();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(SVGLayer2_isEnabled(doc, 1021)) << "no game in progress: no return to the title";
    EXPECT_FALSE(SVGLayer2_isEnabled(doc, 1004)) << "the after-story is locked";
    EXPECT_EQ(std::u16string(SVGLayer2_getAttr(doc, 1013, u"xlink:href")), u"./cg.svg") << "the movie page loaded";
    EXPECT_EQ(std::u16string(SVGLayer2_getAttr(doc, 1011, u"xlink:href")), u"") << "pages load on first showing";

    struct Step {
      int command;
      int mode;
    } steps[] = {{1016, 0}, {1015, 3}, {1015, 2}, {1016, 3}, {1001, 1}, {1001, 1}, {1004, 4}, {1016, 4}, {1015, 4}, {1000, 0}};
    for (const Step& s : steps) {
      ExtraScreen_onCommand(screen, s.command, 0, 0);
      EXPECT_EQ(ExtraScreen_getMode(), s.mode) << "after " << s.command;
    }
    EXPECT_EQ(std::u16string(SVGLayer2_getAttr(doc, 1011, u"xlink:href")), u"./music.svg");
    // Once every page was bound, the frame's paging buttons still send the frame's commands (the
    // music room binds the page buttons of its own document).
    for (int number : {1015, 1016}) {
      FrameLayer* button = SVGLayer2_getElementLayer(doc, uint32_t(number));
      ASSERT_NE(button, nullptr) << number;
      EXPECT_EQ(button->id, number) << "the number the frame's button sends";
    }
    ExtraScreen_onCommand(screen, 6, 0, 0);
    EXPECT_EQ(ScreenGame::ModalEnd(0), 2);
    ExtraScreen_close(screen);
    EXPECT_EQ(ExtraScreen_document(), nullptr);
    VarneSystem_setGameInProgress(1);
  }));
}

TEST_F(ExtraScreenTest, TheAfterStoryPlaysPausesSeeksAndStops) {
  ASSERT_TRUE(Run([] {
    VarneSystem_setVar(u"g_afterstory", 1);
    ExtraScreen_setMode(4);
    FrameLayer* screen = ExtraScreen_show(nullptr, 1);
    ASSERT_NE(screen, nullptr);
    FrameLayer* doc = ExtraScreen_document();
    EXPECT_EQ(AfterStory_state(), 1);

    ExtraScreen_onCommand(screen, 500, 0, 0);  // 'P'
    EXPECT_EQ(AfterStory_state(), 2);
    ScreenGame::Frames(40);
    ExtraScreen_onCommand(screen, 500, 0, 0);  // 'P' again: the pause
    EXPECT_EQ(AfterStory_state(), 3);
    int paused = AfterStory_pausePosition();
    ExtraScreen_onCommand(screen, 504, 0, 0);  // back 10 s while paused: the position only
    EXPECT_EQ(AfterStory_pausePosition(), std::max(paused - 10000, 0));
    EXPECT_EQ(AfterStory_state(), 3);
    ExtraScreen_onCommand(screen, 505, 0, 0);
    ExtraScreen_onCommand(screen, 505, 0, 0);
    EXPECT_EQ(AfterStory_pausePosition(), std::max(paused - 10000, 0) + 20000);
    EXPECT_GT(SVGLayer2_getScrollValue(doc, 503), 0) << "the bar follows the pause position";
    ExtraScreen_onCommand(screen, 501, 0, 0);  // resume
    EXPECT_EQ(AfterStory_state(), 2);
    ExtraScreen_onCommand(screen, 502, 0, 0);  // stop
    EXPECT_EQ(AfterStory_state(), 1);
    EXPECT_EQ(SVGLayer2_getScrollValue(doc, 503), 0);
    ExtraScreen_onCommand(screen, 502, 0, 0);  // stopped: nothing
    EXPECT_EQ(AfterStory_state(), 1);
    ExtraScreen_close(screen);
  }));
}

}  // namespace
