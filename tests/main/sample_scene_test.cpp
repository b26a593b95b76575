// The sample game's scene with layers, headless on the fake clock, its presented frames read
// back: the dawn background after its layer tag, half way through the cross-fade to noon (the
// mix of the two at the fade's progress, within 4) and after it (within 2); the choice window
// with its two choices; a click on the second, through the window's input, reaches "coffee".
// Then the story on to the garden scene: its opening movie plays on the scenario layers (the
// picture layer's document holds the movie layer, and presented frames show the movie's colour
// bars, and nothing the prologue left on the scene is drawn over it) and the scene goes on after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/stage/ol3d.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "common/hang_limit.h"
#include "common/pointer_input.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "sample_game_fixture.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDawn = 0xC8503C, kNoon = 0x3C78DC, kScenePlate = 0x203050;

struct FadeSample {
  float progress;
  uint32_t colour;
};

struct SceneRun {
  HangLimit limit;
  int passes = 0;
  FrameLayer* probe = nullptr;
  uint32_t dawn = 0;
  bool dawnSeen = false;
  std::vector<FadeSample> fade;
  uint32_t noon = 0;
  bool noonSeen = false;
  int idleAfterFade = 0;
  int plates = 0;      // plate runs down the probe column while the choices are open
  int clickX = -1, clickY = -1;
  int clickStep = 0;   // frames since the pointer came over the second choice
  bool coffee = false;
};
SceneRun* g_scene = nullptr;

struct SceneShot {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  WndRect dst{};
  // A frame pixel in the window's client coordinates.
  int nativeX(int x) const { return dst.left + int(int64_t(x) * (dst.right - dst.left) / int64_t(width)); }
  int nativeY(int y) const { return dst.top + int(int64_t(y) * (dst.bottom - dst.top) / int64_t(height)); }
  uint32_t at(double fx, double fy) const {
    return px[size_t(fy * height) * width + size_t(fx * width)] & 0xFFFFFF;
  }
};

bool SceneLastShot(SceneShot* shot) {
  return Headless_LastFrame(&shot->px, &shot->width, &shot->height, &shot->dst) && !shot->px.empty();
}

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

bool SceneNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

uint32_t Mix(uint32_t from, uint32_t to, float p) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    float v = float(Channel(from, shift)) * (1 - p) + float(Channel(to, shift)) * p;
    out |= uint32_t(v + 0.5f) << shift;
  }
  return out;
}

// The probe point: high on the right, where only the sky is drawn.
constexpr double kProbeX = 0.875, kProbeY = 0.1;

// Runs every frame, also inside waits where the main loop's passes stop. The progress it reads
// is the one the last presented frame was drawn with, or one frame on (1.6% of the fade) when
// the picture's timer runs first.
void SceneProbeTimer(FrameLayer*, FrameLayerTimer*) {
  SceneRun& r = *g_scene;
  FrameLayer* back = Cutin2_find(u"back");
  SceneLayer* sky = LayerContainer_getLayer(back, LayerContainer_findLayer(back, u"sky"));
  bool looking = !r.noonSeen || (Select_isActive() && r.clickX < 0);
  SceneShot shot;
  if (!sky || !sky->picture || !looking || !SceneLastShot(&shot)) {
    if (r.clickX >= 0 && r.clickStep >= 0 && ++r.clickStep == 3) {
      Headless_Button(0, true, r.clickX, r.clickY);
      Headless_Button(0, false, r.clickX, r.clickY);
      r.clickStep = -1;
    }
    return;
  }
  uint32_t colour = shot.at(kProbeX, kProbeY);
  int state = OL3D_getState(sky->picture);
  bool noon = sky->source.find(u"noon") != std::u16string::npos;
  if (!noon && state == OL3D_IDLE && OL3D_hasContent(sky->picture) && !r.dawnSeen && colour != 0) {
    r.dawn = colour;
    r.dawnSeen = true;
    SampleGame::CoarseFrames(false);  // the cross-fade is sampled at the display's rate
  } else if (noon && state == OL3D_CHANGING) {
    r.fade.push_back({OL3D_getProgress(sky->picture), colour});
  } else if (noon && state == OL3D_IDLE && !r.fade.empty() && !r.noonSeen && ++r.idleAfterFade == 3) {
    r.noon = colour;  // a few frames on, whatever order the layers' timers run in
    r.noonSeen = true;
    SampleGame::CoarseFrames(true);  // the choices' plates and the click stand still in any frame
  }
  // The choices: the plates down a column left of their texts, then the pointer over the second
  // and, two frames later, a click of the left button.
  if (Select_isActive() && Select_window() && r.clickX < 0) {
    int runs = 0;
    int second = -1, secondEnd = -1;
    bool inside = false;
    for (uint32_t y = 0; y < shot.height; ++y) {
      bool plate = SceneNear(shot.px[size_t(y) * shot.width + size_t(0.3 * shot.width)] & 0xFFFFFF, kScenePlate, 3);
      if (plate && !inside && ++runs == 2) second = int(y);
      if (!plate && inside && runs == 2 && secondEnd < 0) secondEnd = int(y);
      inside = plate;
    }
    r.plates = runs;
    if (runs == 2 && second >= 0 && secondEnd > second) {
      r.clickX = shot.nativeX(int(0.3 * shot.width));
      r.clickY = shot.nativeY((second + secondEnd) / 2);
      Headless_MouseMove(r.clickX, r.clickY);
    }
  } else if (r.clickX >= 0 && r.clickStep >= 0 && ++r.clickStep == 3) {
    Headless_Button(0, true, r.clickX, r.clickY);
    Headless_Button(0, false, r.clickX, r.clickY);
    r.clickStep = -1;
  }
}

void ScenePass() {
  SceneRun& r = *g_scene;
  ++r.passes;
  if (!r.probe) {
    FrameLayerClass cls{};
    std::u16string name = u"SCENEPROBE";
    std::copy(name.begin(), name.end(), cls.name);
    cls.onTimer = SceneProbeTimer;
    FrameLayer_registerClass(&cls);
    r.probe = FrameLayer_create(u"SCENEPROBE", 78, FrameLayer_getRoot());
    FrameLayer_setTimer(r.probe, 1);
  }
  const char16_t* text = MessageLog_getCurrentText();
  if (r.clickStep < 0 && text && std::u16string_view(text).find(u"coffee") != std::u16string_view::npos) r.coffee = true;
  if (!r.coffee && VarneSystem_isWaitingClick()) VarneSystem_advanceMessage();
  if (r.coffee || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheSceneCrossFadesItsSkyAndAClickOnTheSecondChoiceReachesCoffee) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  SceneRun run;
  g_scene = &run;
  CoarseFrames(true);  // up to the dawn sky standing: only its first settled frame is read
  EXPECT_EQ(RunGame(ScenePass), 0);
  g_scene = nullptr;

  ASSERT_TRUE(run.dawnSeen) << "the dawn sky was shown";
  EXPECT_TRUE(SceneNear(run.dawn, kDawn, 2)) << std::hex << run.dawn;
  ASSERT_FALSE(run.fade.empty()) << "the cross-fade was seen";
  const FadeSample* half = &run.fade.front();
  for (const FadeSample& s : run.fade)
    if (std::abs(s.progress - 0.5f) < std::abs(half->progress - 0.5f)) half = &s;
  EXPECT_NEAR(half->progress, 0.5f, 0.1f);
  EXPECT_TRUE(SceneNear(half->colour, Mix(kDawn, kNoon, half->progress), 4))
      << std::hex << half->colour << " at " << half->progress << " for " << Mix(kDawn, kNoon, half->progress);
  ASSERT_TRUE(run.noonSeen) << "the cross-fade ended";
  EXPECT_TRUE(SceneNear(run.noon, kNoon, 2)) << std::hex << run.noon;
  EXPECT_EQ(run.plates, 2) << "two choices";
  EXPECT_TRUE(run.coffee) << "the second choice leads to the coffee";
}

}  // namespace

// ---- the opening movie of the garden scene ----------------------------------------------------

namespace {

struct SceneMovieRun {
  HangLimit limit;
  int passes = 0;
  int frames = 0;
  FrameLayer* probe = nullptr;
  bool chose = false;
  bool playing = false;     // the garden's picture layer played its movie
  bool movieLayer = false;  // through a MOVIE3D layer in its document
  int barFrames = 0;        // presented frames showing the movie's yellow and cyan bars
  int sunProbed = 0;        // pixels looked at where the prologue's sun stood, while it played
  int sunPixels = 0;        // of those, the sun's colour (a layer over the movie)
  bool garden = false;      // the garden scene's first line after the movie
};
SceneMovieRun* g_sceneMovie = nullptr;

FrameLayer* FindClass(FrameLayer* layer, const char16_t* name) {
  if (!layer) return nullptr;
  if (layer->cls && std::u16string_view(layer->cls->name) == name) return layer;
  for (int i = 0; i < FrameLayer_childCount(layer); ++i)
    if (FrameLayer* found = FindClass(FrameLayer_childAt(layer, i), name)) return found;
  return nullptr;
}

bool HasClass(FrameLayer* layer, const char16_t* name) { return FindClass(layer, name) != nullptr; }

// The prologue put a sun (96 x 96, yellow 0xFFDC3C) at 560, 140 of the page: the frame around that
// place, mapped through the movie's layer (whose space is the page's), shows the movie's red and
// blue bars there, not the sun.
void ProbeSunPlace(SceneMovieRun& r, FrameLayer* movie, const SceneShot& shot) {
  float left = 0, top = 0, right = 0, bottom = 0;
  if (!movie || !Pointer_layerToBackBuffer(movie, 470, 80, &left, &top) ||
      !Pointer_layerToBackBuffer(movie, 690, 270, &right, &bottom))
    return;
  for (int y = std::max(0, int(top)); y < std::min(int(shot.height), int(bottom)); y += 2)
    for (int x = std::max(0, int(left)); x < std::min(int(shot.width), int(right)); x += 2) {
      ++r.sunProbed;
      if (SceneNear(shot.px[size_t(y) * shot.width + size_t(x)] & 0xFFFFFF, 0xFFDC3C, 40)) ++r.sunPixels;
    }
}

// Every frame, also inside the movie's wait (every fifth frame looked at, until the movie has
// been seen on the screen).
void MovieProbeTimer(FrameLayer*, FrameLayerTimer*) {
  SceneMovieRun& r = *g_sceneMovie;
  if (++r.frames == 30000) Headless_ClickCloseBox();  // a bound, also inside waits
  if (r.barFrames > 0 || r.frames % 5) return;
  FrameLayer* back = Cutin2_find(u"back");
  SceneLayer* bg = LayerContainer_getLayer(back, LayerContainer_findLayer(back, u"bg"));
  if (!bg || !bg->picture || !OL3D_isPlaying(bg->picture)) return;
  r.playing = true;
  r.movieLayer |= HasClass(bg->picture, u"MOVIE3D");
  SceneShot shot;
  if (!SceneLastShot(&shot)) return;
  bool yellow = false, cyan = false;
  for (uint32_t x = 0; x < shot.width; x += 4) {
    uint32_t c = shot.px[size_t(shot.height / 3) * shot.width + x] & 0xFFFFFF;
    yellow |= SceneNear(c, 0xFFFF00, 40);
    cyan |= SceneNear(c, 0x00FFFF, 40);
  }
  if (yellow && cyan) {
    r.barFrames++;
    ProbeSunPlace(r, FindClass(bg->picture, u"MOVIE3D"), shot);
    SampleGame::CoarseFrames(true);  // the rest of the movie only leads to the garden's first line
  }
}

void SceneMoviePass() {
  SceneMovieRun& r = *g_sceneMovie;
  ++r.passes;
  SampleGame::SoundFollowsClock();
  if (!r.probe) {
    FrameLayerClass cls{};
    std::u16string name = u"MOVIEPROBE";
    std::copy(name.begin(), name.end(), cls.name);
    cls.onTimer = MovieProbeTimer;
    FrameLayer_registerClass(&cls);
    r.probe = FrameLayer_create(u"MOVIEPROBE", 79, FrameLayer_getRoot());
    FrameLayer_setTimer(r.probe, 1);
  }
  if (Select_isActive() && Select_window() && !r.chose) {
    ChoiceWindow_onCommand(200, 0);  // the first choice, as a click on it reports
    r.chose = true;
    SampleGame::CoarseFrames(false);  // the movie's frames come at the display's rate
  }
  const char16_t* text = MessageLog_getCurrentText();
  if (r.playing && text && std::u16string_view(text).find(u"flowers") != std::u16string_view::npos) r.garden = true;
  if (VarneSystem_isWaitingClick()) VarneSystem_advanceMessage();
  if (r.garden || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheGardenSceneOpensWithItsMovieOnTheScenarioLayers) {
  ASSERT_TRUE(fs::exists(game / "data/movie/op.webm")) << "the sample game is built with its movie";
  SceneMovieRun run;
  g_sceneMovie = &run;
  CoarseFrames(true);  // the prologue up to its choice
  EXPECT_EQ(RunGame(SceneMoviePass), 0);
  g_sceneMovie = nullptr;
  EXPECT_TRUE(run.chose);
  ASSERT_TRUE(run.playing) << "the garden's background layer played the movie";
  EXPECT_TRUE(run.movieLayer) << "through the movie layer";
  EXPECT_GT(run.barFrames, 0) << "frames of the movie were shown";
  EXPECT_GT(run.sunProbed, 0);
  EXPECT_EQ(run.sunPixels, 0) << "the movie is on top of the scene while it plays: no sun over it";
  EXPECT_TRUE(run.garden) << "the scene goes on after the movie";
}

}  // namespace
