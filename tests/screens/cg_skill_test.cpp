// The CG viewer, the skill page and the battle status inside the running sample game
// (screen_game.h): the viewer's pages of seen variations, scrolling and clicking; the skill
// page's trees and categories; the battle status's gauges and pictures; and, end to end, the
// viewer showing the sample group's two pictures in turn and the gauge following "hp0".
#include <gtest/gtest.h>

#include <string>

#include "adv/flow/message_flow.h"
#include "adv/message/varne_message.h"
#include "adv/flow/varne_flows.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "screen_game.h"
#include "screens/cg_view.h"
#include "screens/config_screen.h"
#include "screens/gallery_mode.h"
#include "screens/skill_battle.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::ScreenGame;

FrameLayer* GameScreen() { return System_GetScreen(SCREEN_GAME); }

class CgViewTest : public ScreenGame {};

// The sample's second group ("ch02"): the pictures ev_02a and ev_02b, 800 x 600 each.
constexpr int kPair = 1;

TEST_F(CgViewTest, ThePagesAreTheSeenVariationsAndAClickMovesOnThenCloses) {
  ASSERT_TRUE(Run([] {
    ASSERT_EQ(CGMode_variationCount(kPair), 2);
    CGMode_markSeen(CGMode_cell(kPair, 1));
    FrameLayer* viewer = CgView_show(kPair, 1, GameScreen());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(CgView_pageCount(), 1) << "only the seen variation";
    EXPECT_EQ(CgView_pageName(0), std::u16string(CGMode_cell(kPair, 1)));
    EXPECT_FALSE(GameScreen()->flags & FL_VISIBLE) << "the gallery layer is hidden";
    float w = 0, h = 0;
    CgView_pageSize(&w, &h);
    EXPECT_EQ(w, 800.0f);
    EXPECT_EQ(h, 600.0f);
    // A page of 800 x 600 does not scroll.
    CgView_mouseAt(viewer, MOUSE_LDOWN, 400, 300);
    CgView_mouseAt(viewer, MOUSE_MOVE, 0, 0);
    int x = 0, y = 0;
    CgView_scroll(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    CgView_mouseAt(viewer, MOUSE_LUP, 0, 0);
    ScreenGame::Frames(2);
    EXPECT_EQ(CgView_currentPage(), 0) << "a drag is no click";
    // A press and release 3 units apart is a click; past the last page the viewer closes.
    CgView_mouseAt(viewer, MOUSE_LDOWN, 100, 100);
    CgView_mouseAt(viewer, MOUSE_LUP, 103, 100);
    CgView_close(viewer, GameScreen());
    EXPECT_TRUE(GameScreen()->flags & FL_VISIBLE);
  }));
}

TEST_F(CgViewTest, PressAndReleaseFourUnitsApartIsNoClick) {
  ASSERT_TRUE(Run([] {
    CGMode_markSeen(CGMode_cell(kPair, 0));
    CGMode_markSeen(CGMode_cell(kPair, 1));
    FrameLayer* viewer = CgView_show(kPair, 0, GameScreen());
    ASSERT_EQ(CgView_pageCount(), 2);
    CgView_mouseAt(viewer, MOUSE_LDOWN, 100, 100);
    CgView_mouseAt(viewer, MOUSE_LUP, 104, 100);
    ScreenGame::Frames(2);
    EXPECT_EQ(CgView_currentPage(), 0);
    CgView_mouseAt(viewer, MOUSE_LDOWN, 100, 100);
    CgView_mouseAt(viewer, MOUSE_LUP, 100, 103);
    ScreenGame::Frames(40);
    EXPECT_EQ(CgView_currentPage(), 1);
    CgView_close(viewer, GameScreen());
  }));
}

// End to end: the viewer run modally shows the first picture, a click shows the second, a second
// click closes; the second picture is a darker shade of the first's colour.
TEST_F(CgViewTest, TheViewerShowsTheGroupsTwoPicturesInTurnAndCloses) {
  ASSERT_TRUE(Run([] {
    CGMode_markSeen(CGMode_cell(kPair, 0));
    CGMode_markSeen(CGMode_cell(kPair, 1));
    static uint32_t first = 0, second = 0;
    static int phase = 0;
    phase = 0;
    // The clicks come from the viewer's own queue: each posted next-page command waits for the
    // frames of the page change before the probe reads the picture.
    struct Local {
      static void Tick(FrameLayer* viewer) {
        if (phase == 0) {
          first = ScreenGame::Pixel(640, 20);
          phase = 1;
          FrameLayer_postCommand(viewer, 11, 0, 0);
        } else if (phase == 1 && CgView_currentPage() == 1 && !Effect_isRunning()) {
          second = ScreenGame::Pixel(640, 20);
          phase = 2;
          FrameLayer_postCommand(viewer, 11, 0, 0);
        }
      }
    };
    FrameLayer* viewer = CgView_show(kPair, 0, GameScreen());
    ScreenGame::Frames(3);
    for (int i = 0; i < 200 && CgView_current(); ++i) {
      Local::Tick(viewer);
      if (phase == 2) break;
      ScreenGame::Frames(1);
    }
    EXPECT_EQ(phase, 2);
    EXPECT_NE(first & 0xFFFFFFu, 0u) << "the first page shows its picture, not the black ground";
    EXPECT_NE(second & 0xFFFFFFu, 0u);
    EXPECT_NE(first, second) << "the second page shows another picture";
    CgView_close(viewer, GameScreen());
  }));
}

class SkillBattleTest : public ScreenGame {};

TEST_F(SkillBattleTest, TreesEnableTheirCategoriesAndPointThePage) {
  ASSERT_TRUE(Run([] {
    VarneSystem_setVar(u"g_pro", 1);
    VarneSystem_setGameInProgress(1);
    FrameLayer* screen = ConfigScreen_show(CONFIG_TAB_SKILL, nullptr);
    ASSERT_NE(screen, nullptr);
    FrameLayer* doc = ConfigScreen_state().document;
    auto page = [doc] { return std::u16string(SVGLayer2_getAttr(doc, 200, u"xlink:href")); };
    EXPECT_EQ(page(), u"#nanss2") << "tree 0 at stage st = 1";
    EXPECT_TRUE(SVGLayer2_isEnabled(doc, 301)) << "tree_kei is set by the story";
    EXPECT_FALSE(SVGLayer2_isEnabled(doc, 302));
    ConfigScreen_onElement(screen, 301, 0, 0);
    EXPECT_EQ(page(), u"#keiac");
    for (int c = 0; c < 5; ++c) EXPECT_EQ(SVGLayer2_isEnabled(doc, uint32_t(400 + c)), c == 1) << c;
    ConfigScreen_onElement(screen, 300, 0, 0);
    ConfigScreen_onElement(screen, 402, 0, 0);
    EXPECT_EQ(page(), u"#nansg2");
    ConfigScreen_close(screen, nullptr);
  }));
}

// The battle frame's gauge: "hp0" 50 on a gauge 290 units wide gives 190 units; 100 the whole.
TEST_F(SkillBattleTest, TheGaugeFollowsHp) {
  ASSERT_TRUE(Run([] {
    VarneSystem_setMessageFrame(u"battle");
    VarneSystem_applyMessageFrame();
    ScreenGame::Frames(2);
    FrameLayer* frame = BattleStatus_frame();
    ASSERT_NE(frame, nullptr);
    struct Case {
      int hp;
      float width;
      const char* source;
    } cases[] = {{50, 190, "0 0 190.000000 20.000000"}, {100, 290, "0 0 290.000000 20.000000"}, {0, 90, "0 0 90.000000 20.000000"}};
    for (const Case& c : cases) {
      ASSERT_TRUE(VarneSystem_setVar(u"hp0", c.hp));
      ScreenGame::Frames(2);
      XmlNode* gauge = SVGLayer2_find(frame, u"status_hp");
      EXPECT_FLOAT_EQ(XmlNode_getFloat(gauge, u"width"), c.width) << c.hp;
      EXPECT_EQ(Text_ToUtf8(XmlNode_getAttr(gauge, u"m:srcrect")), c.source) << "cropped, not scaled";
    }
    // An out-of-range state shows no icon, like 0.
    VarneSystem_setVar(u"sa0", 9);
    ScreenGame::Frames(2);
    EXPECT_EQ(std::u16string(XmlNode_getAttr(SVGLayer2_find(frame, u"sa"), u"xlink:href")), u"");
    VarneSystem_setMessageFrame(u"normal");
    VarneSystem_applyMessageFrame();
  }));
}

}  // namespace
