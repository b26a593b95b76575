// The title screen and the in-game menu inside the running sample game (screen_game.h): the
// title's bindings and entrance (cached between openings), its commands by code, its picture;
// the menu's button records driven each frame, its results by entry after the 0.3 s fade-out,
// cancel, and the fade-in of a second opening; the way back to the title (command 10122) over
// the title's movies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adv/flow/adv_command.h"
#include "adv/message/adv_overlays.h"
#include "adv/flow/screen_openers.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "mixer/system_sound.h"
#include "movie/movie_threads.h"
#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "render/direct3d.h"
#include "shell/app.h"
#include "shell/game_commands.h"
#include "shell/windows.h"
#include "scene/layer_anim.h"
#include "scene/screen_ids.h"
#include "frame_driver.h"
#include "screen_game.h"
#include "screens/title_screen.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

namespace fs = std::filesystem;
using screentest::Near;
using screentest::ScreenGame;

FrameLayer* TitleScreenGameScreen() { return System_GetScreen(SCREEN_GAME); }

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
    for (int entry : {10100, 10102, 10107, 10108, 10109, 10110, 10111, 10114, 10119})
      EXPECT_NE(SVGLayer2_getElement(doc, uint32_t(entry)), nullptr) << "the sample's title entry " << entry;
    EXPECT_EQ(SVGLayer2_getElement(doc, 10115), nullptr) << "no second extra story in the sample";
    ScreenGame::Frames(3);
    EXPECT_TRUE(Near(DesignPixel(20, 20), 0x2A3C5A)) << std::hex << DesignPixel(20, 20);
    EXPECT_TRUE(Near(DesignPixel(20, 540), 0x3C5A3C)) << std::hex << DesignPixel(20, 540);

    TitleScreen_onCommand(title, 10112, 5, 0);  // pointer over "return": a sound, nothing else
    TitleScreen_onCommand(title, 10109, 1, 0);
    EXPECT_EQ(ScreenGame::ModalEnd(0), ScreenGame::kNoModalEnd);
    TitleScreen_onCommand(title, 10112, 0, 0);  // "return" sends cancel to the document script
    EXPECT_EQ(FrameLayer_modalTop(), title) << "the title never ends its own loop";
    TitleScreen_close(title);
    EXPECT_EQ(title->parent, nullptr) << "closing detaches the cached title";

    FrameLayer* again = TitleScreen_show(TitleScreenGameScreen());
    EXPECT_EQ(again, title) << "the second opening takes the cached layer";
    EXPECT_EQ(again->parent, TitleScreenGameScreen());
    TitleScreen_close(again);
  }));
}

// A fast-forward still running when the story comes back to the title (to the next choice, with
// no choice left, or to the next scene) ends there: the title neither skips nor stays behind
// the now-loading overlay, and the menu and the input are back.
TEST_F(TitleScreenTest, AFastForwardThatReachesTheTitleEndsThere) {
  ASSERT_TRUE(Run([] {
    ScreenGame::CoarseFrames();  // only the states once the title stands are read
    for (bool scene : {false, true}) {
      SCOPED_TRACE(scene ? "to the next scene" : "to the next choice");
      if (scene) SceneSkip_setSceneSkip();
      VarneSystem_Menu_disable();  // as the question before it left it
      SceneSkip_start();
      ASSERT_TRUE(SceneSkip_isActive());
      FrameLayer* title = TitleScreen_show(nullptr);
      ASSERT_NE(title, nullptr);
      EXPECT_FALSE(SceneSkip_isActive());
      EXPECT_FALSE(SceneSkip_isSceneSkip());
      EXPECT_FALSE(NowLoading_isShown());
      EXPECT_TRUE(Input_isEnabled());
      EXPECT_FALSE(VarneSystem_Menu_isDisabled());
      TitleScreen_close(title);
    }
  }));
}

TEST_F(TitleScreenTest, TheMenuDrivesItsButtonsAndGivesTheChosenCommandAfterItsFade) {
  ASSERT_TRUE(Run([] {
    FrameLayer* menu = GameMenu_show(TitleScreenGameScreen());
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
      int result;
    } cases[] = {{10006, GAME_CMD_HIDE_WINDOW}, {10009, GAME_CMD_CONFIG}, {2, GAME_CMD_CANCEL}};
    for (const Case& c : cases) {
      GameMenu_onCommand(menu, c.entry, 0, 0);
      EXPECT_FALSE(menu->flags & FL_ENABLED) << "disabled while it fades out";
      EXPECT_EQ(ScreenGame::ModalEnd(12), ScreenGame::kNoModalEnd) << "not before the fade's end";
      EXPECT_EQ(ScreenGame::ModalEnd(12), c.result) << c.entry;
      FrameLayer_SetEnable(menu, 1);
    }
    GameMenu_close(menu);

    // A second opening fades in from the alpha the last close left.
    menu = GameMenu_show(TitleScreenGameScreen());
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
    ScreenOpeners_register(u"title", {[](void*, FrameLayer* parent) -> int32_t {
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
    }, nullptr});
  });
  EXPECT_TRUE(Near(sky, 0x2A3C5A)) << std::hex << sky;
  EXPECT_TRUE(ran) << "the story's first line waits for its click";
}

// The window made smaller than the design's 1280 x 720: the back buffer follows the client, the
// pointer reads in its pixels, and a click on "start_btn" at the scaled place still starts the
// story.
TEST_F(TitleScreenTest, AtASmallerWindowThePointerStillHitsStart) {
  static int backW = 0, backH = 0, cursorX = -1, cursorY = -1;
  backW = backH = 0;
  cursorX = cursorY = -1;
  bool ran = Run([] {}, [] {
    ScreenOpeners_register(u"title", {[](void*, FrameLayer* parent) -> int32_t {
      FrameLayer* title = TitleScreen_show(parent);
      if (!title) return 2;
      Window_Resize(AppWnd_getMain(), 960, 540 + Window_MenuBarHeight(), false);
      ScreenGame::Frames(10);
      Screen_getSize(&backW, &backH);
      std::vector<uint32_t> px;
      uint32_t w = 0, h = 0;
      WndRect dst;
      if (!Headless_LastFrame(&px, &w, &h, &dst) || w == 0 || h == 0) return 2;
      // "start_btn" stands at (640, 362) of the design's 1280 x 720.
      int x = dst.left + 640 * (dst.right - dst.left) / 1280, y = dst.top + 362 * (dst.bottom - dst.top) / 720;
      Headless_MouseMove(x, y);
      ScreenGame::Frames(2);
      Input_getCursorPos(&cursorX, &cursorY);
      Headless_Button(0, true, x, y);
      ScreenGame::Frames(1);
      Headless_Button(0, false, x, y);
      // A click that missed would leave the title waiting: the driver's limit ends it.
      static bool left = false;
      left = false;
      screentest::FrameDriver::start({[] { return left; }});
      int result = App_ModalLoop();
      left = true;
      TitleScreen_close(title);
      return result;
    }, nullptr});
  });
  EXPECT_EQ(backW, 960);
  EXPECT_EQ(backH, 540);
  EXPECT_NEAR(cursorX, 480, 1) << "back-buffer pixels";
  EXPECT_NEAR(cursorY, 271, 1);
  EXPECT_TRUE(ran) << "the click started the story";
}

// ---- the way back to the title over its movies ---------------------------------------------

// What each frame showed while the title went back over a movie (a probe layer's timer, which
// also runs inside the command's waits). The movie is found on the frame by its colour: its top
// row, and on a row below it the columns of its colour and of its white bar.
struct MovieFrame {
  bool titleShown = false;
  bool playing = false;       // the "bg" layer of "back" plays its movie
  int bgm = -1;               // the system BGM's number
  int left = -1, right = -1;  // the movie's first and last columns on the row
  int barLeft = -1;           // the bar's first column
  float bar() const { return float(barLeft - left) / float(right - left + 1); }  // 0 at the movie's left
};
struct MovieWatch {
  FrameLayer* title = nullptr;
  uint32_t ground = 0;  // the movie's colour
  std::vector<MovieFrame> frames;
};
MovieWatch* g_watch = nullptr;

SceneLayer* BackgroundLayer() {
  FrameLayer* back = Cutin2_find(u"back");
  return back ? LayerContainer_getLayer(back, LayerContainer_findLayer(back, u"bg")) : nullptr;
}

void FindMovie(const std::vector<uint32_t>& px, uint32_t w, uint32_t h, uint32_t ground, MovieFrame* f) {
  auto at = [&](uint32_t x, uint32_t y) { return px[size_t(y) * w + x] & 0xFFFFFF; };
  for (uint32_t y = 0; y + 8 < h; y += 2)
    for (uint32_t x = 0; x < w; x += 4)
      if (Near(at(x, y), ground, 16)) {
        for (uint32_t c = 0; c < w; ++c) {
          uint32_t colour = at(c, y + 8);
          bool white = Near(colour, 0xFFFFFF, 24);
          if (!white && !Near(colour, ground, 16)) continue;
          if (f->left < 0) f->left = int(c);
          f->right = int(c);
          if (white && f->barLeft < 0) f->barLeft = int(c);
        }
        return;
      }
}

void MovieWatchTimer(FrameLayer*, FrameLayerTimer*) {
  if (!g_watch) return;
  // The game's clock is fake and moves as fast as the frames come, while the movie decodes on
  // threads of its own in real time: each frame waits until the movie shows what is due, so the
  // frames drawn are the same however loaded the machine is.
  EXPECT_TRUE(MovieThreads_waitCaughtUp(20000)) << "the movie caught up with the clock";
  MovieFrame f;
  f.titleShown = (g_watch->title->flags & FL_VISIBLE) != 0;
  f.bgm = SystemSound_SystemBgm();
  SceneLayer* bg = BackgroundLayer();
  f.playing = bg && bg->picture && OL3D_isPlaying(bg->picture);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  WndRect dst;
  if (f.playing && Headless_LastFrame(&px, &w, &h, &dst) && w > 0) FindMovie(px, w, h, g_watch->ground, &f);
  g_watch->frames.push_back(f);
}

// The document script sends 10122 to come back to the title: the title goes out, the next movie
// ("pv1", then "pv2") plays once to its end on the scenario's background with the
// BGM stopped, then the title comes back with its BGM.
TEST_F(TitleScreenTest, ComingBackToTheTitlePlaysItsMoviesInTurnOnceEach) {
  ASSERT_TRUE(fs::exists(game / "data/picture/event/pv1.webm")) << "the sample game is built with its movies";
  ASSERT_TRUE(Run([] {
    // The title stands over no story: its movies come on an empty stage.
    tag(u"<layerclear parent='chara'>");
    tag(u"<layerclear parent='back'>");
    FrameLayer* title = TitleScreen_show(nullptr);
    ASSERT_NE(title, nullptr);
    FrameLayerClass cls{};
    std::memcpy(cls.name, u"MOVIEWATCH", sizeof(u"MOVIEWATCH"));
    cls.onTimer = MovieWatchTimer;
    FrameLayer_registerClass(&cls);
    FrameLayer_setTimer(FrameLayer_create(u"MOVIEWATCH", 76, FrameLayer_getRoot()), 1);
    const int titleBgm = SystemSound_BgmNumber(u"TITLE");
    ASSERT_GT(titleBgm, 0) << "the sample names its title BGM";

    struct Case {
      const char* movie;
      uint32_t ground;
    } cases[] = {{"pv1", 0xB03030}, {"pv2", 0x3050B0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.movie);
      MovieWatch watch;
      watch.title = title;
      watch.ground = c.ground;
      g_watch = &watch;
      FrameLayer_SendMessage(title, 10122, 0, 0);
      g_watch = nullptr;

      std::vector<const MovieFrame*> shown;
      for (const MovieFrame& f : watch.frames)
        if (f.playing && f.barLeft >= 0 && f.right > f.left) shown.push_back(&f);
      ASSERT_GE(shown.size(), 20u) << "frames of the movie were shown";
      float last = -1;
      int moves = 0;
      for (const MovieFrame* f : shown) {
        EXPECT_FALSE(f->titleShown) << "the title is out while its movie plays";
        EXPECT_EQ(f->bgm, 0) << "the BGM is stopped under the movie";
        EXPECT_GE(f->bar(), last) << "the bar never goes back: the movie plays once";
        moves += f->bar() > last;
        last = f->bar();
      }
      EXPECT_GE(moves, 10) << "the frames change over time";
      EXPECT_LT(shown.front()->bar(), 0.15f) << "from the movie's start";
      EXPECT_GT(shown.back()->bar(), 0.85f) << "to its end";
      EXPECT_TRUE(title->flags & FL_VISIBLE) << "the title is back";
      EXPECT_EQ(SystemSound_SystemBgm(), titleBgm) << "with its BGM";
      SceneLayer* bg = BackgroundLayer();
      EXPECT_FALSE(bg && bg->picture && OL3D_isPlaying(bg->picture)) << "the movie has ended";
    }
    TitleScreen_close(title);
  }));
}

}  // namespace
