// The sample game's opening movie of the garden ("<movie src='op'>", which asks for the whole
// logical screen), headless on the fake clock: while it plays, its layer spans the scene's whole
// width (the page's 800 units) at the screen's proportions, and the presented frame shows its
// eight colour bars across the whole picture; once it has ended and the scene reached its first
// click wait, no movie layer is left and none of its pixels remain on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/flow/varne_flows.h"
#include "common/hang_limit.h"
#include "movie/movie.h"
#include "movie/movie3d.h"
#include "platform/window/headless.h"
#include "sample_game_fixture.h"
#include "scene/frame_layer.h"
#include "screens/gallery_mode.h"
#include "system/varne_system.h"

namespace {

// The frame's pixel at a back-buffer point (0xRRGGBB).
uint32_t FramePixel(const std::vector<uint32_t>& px, uint32_t width, int x, int y) {
  return px[size_t(y) * width + size_t(x)] & 0xFFFFFF;
}

bool MovieNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

FrameLayer* FindMovieLayer(FrameLayer* layer) {
  if (!layer || (layer->flags & FL_DELETED)) return nullptr;
  if (Movie3D_data(layer)) return layer;
  for (int i = 0; i < FrameLayer_childCount(layer); ++i)
    if (FrameLayer* found = FindMovieLayer(FrameLayer_childAt(layer, i))) return found;
  return nullptr;
}

constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
constexpr int kRows[] = {40, 360, 520};  // back-buffer rows through the bars (the strip lies below)

struct MovieRun {
  int step = 0;  // 0 jump, 1 wait for frames, 2 wait for a present, 3 sampled, 4 after the end
  bool jumped = false;
  int presents = 0;
  RectF rect{};
  std::vector<uint32_t> playing;  // the probes' colours while it played
  std::vector<uint32_t> after;    // and at the scene's first click wait
  bool layerLeft = false;         // a movie layer still in "back" after the end
  bool bgLeft = false;            // the "bg" layer of "back" still there
  HangLimit limit;
  int passes = 0;
};
MovieRun* g_movie = nullptr;

std::vector<uint32_t> Probes() {
  std::vector<uint32_t> px, colours;
  uint32_t w = 0, h = 0;
  WndRect dst;
  if (!Headless_LastFrame(&px, &w, &h, &dst) || w == 0) return colours;
  for (int row : kRows)
    for (int k = 0; k < 8; ++k) colours.push_back(FramePixel(px, w, int(w) * (2 * k + 1) / 16, row * int(h) / 720));
  return colours;
}

// Every frame, also inside the movie's wait: the movie's layer, its frames, the frame shown.
void MovieFrame(FrameLayer*, FrameLayerTimer*) {
  MovieRun& r = *g_movie;
  FrameLayer* movie = FindMovieLayer(Cutin2_find(u"back"));
  Movie3DData* d = Movie3D_data(movie);
  if (r.step == 1 && d && d->movie && d->state == MOVIE3D_PLAYING && Movie_framesUploaded(d->movie) >= 2) {
    r.rect = d->layerRect;
    r.presents = Headless_PresentCount();
    r.step = 2;
  } else if (r.step == 2 && Headless_PresentCount() > r.presents + 1) {
    r.playing = Probes();
    r.step = 3;
    SampleGame::CoarseFrames(true);  // the rest of the movie only leads to the scene after it
  }
}

void MoviePass() {
  MovieRun& r = *g_movie;
  ++r.passes;
  SampleGame::SoundFollowsClock();  // the movie's sound drains with the clock, so that it ends
  if (r.step == 0 && VarneSystem_isWaitingClick()) {
    r.step = 1;
    SampleGame::CoarseFrames(false);  // the movie's first frames come at the display's rate
    SampleGame::FrameProbe(u"MOVIEPROBE", 78, MovieFrame);
    Scenario_jumpToLabel(u"garden_garden_start");
  } else if (r.step == 3 && VarneSystem_isWaitingClick()) {
    r.after = Probes();
    FrameLayer* back = Cutin2_find(u"back");
    r.layerLeft = FindMovieLayer(back) != nullptr;
    r.bgLeft = LayerContainer_findLayer(back, u"bg") >= 0;
    r.step = 4;
  }
  if (r.step == 4 || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheOpeningMovieFillsTheScreenAndLeavesNothingBehind) {
  MovieRun run;
  g_movie = &run;
  CoarseFrames(true);  // the way to the first click wait
  EXPECT_EQ(RunGame(MoviePass), 0);
  g_movie = nullptr;
  ASSERT_EQ(run.step, 4) << "the movie and the scene after it were not reached";

  // The tag asks for the logical screen (1024 x 600): the page's whole width at its proportions,
  // centred on the 800 x 600 page.
  EXPECT_FLOAT_EQ(run.rect.left, 0);
  EXPECT_FLOAT_EQ(run.rect.right, 800);
  EXPECT_FLOAT_EQ(run.rect.top, 300 - 468.75f / 2);
  EXPECT_FLOAT_EQ(run.rect.bottom, 300 + 468.75f / 2);

  ASSERT_EQ(run.playing.size(), 24u);
  for (size_t i = 0; i < run.playing.size(); ++i)
    EXPECT_TRUE(MovieNear(run.playing[i], kBars[i % 8], 48))
        << "bar " << i % 8 << " on row " << kRows[i / 8] << ": " << std::hex << run.playing[i];

  EXPECT_FALSE(run.layerLeft) << "the movie's layer went with its end";
  EXPECT_FALSE(run.bgLeft) << "and the scenario layer that showed it";
  ASSERT_EQ(run.after.size(), 24u);
  for (size_t i = 0; i < run.after.size(); ++i) {
    uint32_t bar = kBars[i % 8];
    if (bar == 0xFFFFFF || bar == 0x000000) continue;  // the scene may have white or black there
    EXPECT_FALSE(MovieNear(run.after[i], run.playing[i], 24))
        << "the movie's bar " << i % 8 << " still shows on row " << kRows[i / 8];
  }
}

}  // namespace
