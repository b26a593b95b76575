// The route and story screens and the scene replay inside the running sample game
// (screen_game.h): route buttons set "route" and leave for "varnescenario" through the restart
// exit; the story screen lists only open entries, a locked one plays the error sound, a missing
// label asks its box and gives the screen back; the selected entry pulses; a replay sets
// "s_scene" and leaves through the restart exit.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "adv/flow/message_flow.h"
#include "adv/message/scene_root.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "platform/exits.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/screen_ids.h"
#include "frame_driver.h"
#include "screen_game.h"
#include "screens/gallery_mode.h"
#include "screens/route_story.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::ScreenGame;

FrameLayer* RouteStoryGameScreen() { return System_GetScreen(SCREEN_GAME); }

class RouteStoryTest : public ScreenGame {};

// Buttons 2 and 3 map to routes 3 and 2.
TEST_F(RouteStoryTest, RouteButtonsSetTheRouteAndLeaveForTheScenario) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the route and the exit after each button are read
    const int want[] = {0, 1, 3, 2, 4};
    for (int button = 0; button < 5; ++button) {
      FrameLayer* screen = RouteScreen_show(RouteStoryGameScreen());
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
    FrameLayer* screen = StoryScreen_show(RouteStoryGameScreen());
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
    FrameLayer* screen = StoryScreen_show(RouteStoryGameScreen());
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

// ---------------------------------------------------------------------------------------------
// End to end: at the first click wait the route screen opens as the dispatcher opens it; its
// five buttons show (the first with the focus); a click on the third sets "route" 3 and the
// story starts again at "varnescenario": its first line shows in the message window as it did
// when the game started (the window's pixels within 2, the blinking click-wait mark left out);
// the click wait the screen was opened at does not stand while the opening runs again.
namespace {

using screentest::Near;
using screentest::Script;
using screentest::StartScript;

struct Frame {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  WndRect dst{};
  // A point of the 1024 x 600 design in frame pixels and in the window's client coordinates.
  int fx(int x) const { return int(int64_t(x) * w / 1024); }
  int fy(int y) const { return int(int64_t(y) * h / 600); }
  int nx(int x) const { return dst.left + int(int64_t(fx(x)) * (dst.right - dst.left) / int64_t(w)); }
  int ny(int y) const { return dst.top + int(int64_t(fy(y)) * (dst.bottom - dst.top) / int64_t(h)); }
  uint32_t at(int x, int y) const { return px[size_t(fy(y)) * w + size_t(fx(x))] & 0xFFFFFF; }
};
bool Take(Frame* f) { return Headless_LastFrame(&f->px, &f->w, &f->h, &f->dst) && !f->px.empty(); }

struct RouteRun {
  Frame firstLine, routeScreen, again;
  int waited = 0;
  bool left = false, restarted = false;
  int clickWaitInOpening = 0;  // frames of the opening run again that still stood at a click wait
  int route = -1;
  bool done = false;
};
RouteRun* g_route = nullptr;

// Pixels of the message window (design y 370 to 600) that differ by more than 2 in a channel,
// but for the click-wait cursor at its bottom right (it bobs and fades in).
int WindowDifference(const Frame& a, const Frame& b) {
  if (a.w != b.w || a.h != b.h) return -1;
  int differing = 0;
  for (int y = a.fy(370); y < int(a.h); ++y)
    for (int x = 0; x < int(a.w); ++x) {
      if (x >= a.fx(945) && x < a.fx(985) && y >= a.fy(540)) continue;
      uint32_t p = a.px[size_t(y) * a.w + size_t(x)] & 0xFFFFFF, q = b.px[size_t(y) * b.w + size_t(x)] & 0xFFFFFF;
      differing += !Near(p, q, 2);
    }
  return differing;
}

// The story runs its opening again: the message window reveals the first line anew; then the
// story stands at its click wait (three frames, so that the line is drawn whole).
void AwaitFirstLineAgain() {
  RouteRun& r = *g_route;
  bool revealing = VarneMessage_getState(Cutin2_getMessage()) == 2;
  if (revealing) r.restarted = true;
  if (r.left && !r.restarted && VarneSystem_isWaitingClick()) ++r.clickWaitInOpening;
  r.waited = VarneSystem_isWaitingClick() && r.restarted && !revealing ? r.waited + 1 : 0;
  if (r.waited < 3) {
    Script().push_front({0, AwaitFirstLineAgain});
    return;
  }
  r.route = VarneSystem_getVar(u"route");
  r.done = Take(&r.again);
  App_exit();
}

TEST_F(RouteStoryTest, EndToEndTheThirdRouteButtonStartsTheStoryAtItsFirstLine) {
  RouteRun run;
  g_route = &run;
  bool left = false;
  Run([&left] {
    RouteRun& r = *g_route;
    ASSERT_TRUE(Take(&r.firstLine));
    StartScript();
    Script().push_back({40, [] {
      RouteRun& r = *g_route;
      Take(&r.routeScreen);
      // The third button: the pointer over it, then a click.
      Headless_MouseMove(r.routeScreen.nx(512), r.routeScreen.ny(330));
    }});
    Script().push_back({2, [] {
      const Frame& f = g_route->routeScreen;
      Headless_Button(0, true, f.nx(512), f.ny(330));
      Headless_Button(0, false, f.nx(512), f.ny(330));
    }});
    Script().push_back({0, AwaitFirstLineAgain});
    try {
      VarneSystem_openDialogByName(u"route", RouteStoryGameScreen());
    } catch (const ExitToMainLoop&) {
      left = true;
      g_route->left = true;
      throw;
    }
  });
  g_route = nullptr;
  EXPECT_TRUE(left) << "the route button leaves the screen for the scenario";
  ASSERT_TRUE(run.done) << "the story stood at a click wait again";
  EXPECT_EQ(run.route, 3);
  EXPECT_EQ(run.clickWaitInOpening, 0) << "the click wait the screen was opened at is over once the story runs again";
  // Each route button shows one of its pictures (the first one with the focus): not the
  // screen's dark ground.
  for (int i = 0; i < 5; ++i) {
    uint32_t c = run.routeScreen.at(430, 150 + 90 * i);
    EXPECT_FALSE(Near(c, run.routeScreen.at(300, 150 + 90 * i), 8)) << "button " << i << ": " << std::hex << c;
  }
  EXPECT_EQ(WindowDifference(run.firstLine, run.again), 0) << "the first line of varnescenario as at the start";
}


// End to end: at the first click wait the story screen opens as the dispatcher opens it, with
// the first entry's variable set: that entry shows its open picture and the locked one its
// locked picture; Enter plays the open entry's label, and the garden scene starts (its opening
// movie is recorded as seen).
struct StoryRun {
  uint32_t open = 0, locked = 0;
  bool seenBefore = true, played = false;
};
StoryRun* g_story = nullptr;

TEST_F(RouteStoryTest, EndToEndTheStoryScreenShowsOnlyTheOpenEntryAndEnterPlaysItsLabel) {
  StoryRun run;
  g_story = &run;
  bool left = false;
  Run([&left] {
    VarneSystem_setVar(u"drink", 1);
    StartScript();
    Script().push_back({40, [] {
      Frame f;
      ASSERT_TRUE(Take(&f));
      g_story->open = f.at(640, 200);
      g_story->locked = f.at(640, 310);
      g_story->seenBefore = CGMode_isSeen(u"op");
      screentest::Post(VK_RETURN);
    }});
    Script().push_back({0, [] {
      g_story->played = true;
      App_exit();
    }, [] { return CGMode_isSeen(u"op"); }});
    try {
      VarneSystem_openDialogByName(u"story", RouteStoryGameScreen());
    } catch (const ExitToMainLoop&) {
      left = true;
      throw;
    }
  });
  g_story = nullptr;
  EXPECT_TRUE(Near(run.open, 0x409060)) << "the open entry: " << std::hex << run.open;
  EXPECT_TRUE(Near(run.locked, 0x505058)) << "the locked entry: " << std::hex << run.locked;
  EXPECT_TRUE(left) << "Enter leaves the screen for the scenario";
  EXPECT_FALSE(run.seenBefore);
  EXPECT_TRUE(run.played) << "the garden scene's movie played";
}

}  // namespace
