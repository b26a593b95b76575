// The sample game at rest, headless on the fake clock: at its first click wait, with the click
// mark kept still (the message frame's script does not blink it), and at its title once the
// title has come in, nothing on screen changes, so over five seconds of game time the loop
// presents no frame, and steps frames only at the resting loop's longest gap (nothing on screen
// runs an animation that could change a pixel: the wait mark's path does not move, the title's
// included documents stand).
#include <gtest/gtest.h>

#include <fstream>

#include "adv/flow/message_flow.h"
#include "common/hang_limit.h"
#include "render/direct3d.h"
#include "shell/app.h"
#include "effects/effects.h"
#include "main/sample_game_fixture.h"
#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "system/varne_system.h"

namespace {

constexpr uint32_t kSettleMs = 1000;  // the window's fade and the line's reveal are over
constexpr uint32_t kTitleSettleMs = 4000;  // the title's logo and its fade in are over
constexpr uint32_t kRestMs = 5000;
constexpr int kProbeId = 93;

struct RestRun {
  bool (*atRest)();
  uint32_t settleMs;
  HangLimit limit;
  uint32_t waitStart = 0, restStart = 0;
  int presentsBefore = 0, framesBefore = 0;
  int presents = -1;  // over the rest; -1 until it has passed
  int frames = -1;    // stepped over the rest
  bool closeClicked = false;
};

// At most one frame each longest gap of a resting loop, with a few to spare.
constexpr int kMaxRestFrames = static_cast<int>(kRestMs / kAppIdleFrameGapMax) + 10;
RestRun* g_rest = nullptr;

bool AtClickWait() { return VarneSystem_isWaitingClick() && !FrameLayer_modalTop() && !Effect_isRunning(); }

// The title on top of the modal levels, shown and taking input, with no effect running.
bool AtTitle() {
  FrameLayer* top = FrameLayer_modalTop();
  return top && std::u16string(top->cls->name) == u"zelTitle" && (top->flags & FL_ENABLED) &&
         (top->flags & FL_VISIBLE) && !Effect_isRunning();
}

void RestPass() {
  RestRun& r = *g_rest;
  // The fixture's box answerer fires in every frame through a timer that would keep frames
  // coming; no box comes up here, so its state stands, as the game's own layers' do.
  if (FrameLayerClass* answerer = FrameLayer_findClass(u"BOXANSWER"))
    answerer->timerState = [](FrameLayer*, const FrameLayerTimer*) -> uint64_t { return 1; };
  const bool atRest = r.atRest();
  const uint32_t now = Timer_GetTime();
  if (r.presents < 0) {
    if (!atRest) {
      r.waitStart = r.restStart = 0;
    } else if (!r.waitStart) {
      r.waitStart = now;
    } else if (!r.restStart && now - r.waitStart >= r.settleMs) {
      r.restStart = now;
      r.presentsBefore = Headless_PresentCount();
      r.framesBefore = Render_frameCount();
    } else if (r.restStart && now - r.restStart >= kRestMs) {
      r.presents = Headless_PresentCount() - r.presentsBefore;
      r.frames = Render_frameCount() - r.framesBefore;
    }
  }
  // Once: a click each pass would keep the end question's loop busy with clicks, never resting,
  // so that the fake clock stood still under it.
  if ((r.presents >= 0 || r.limit.reached()) && !r.closeClicked) {
    r.closeClicked = true;
    Headless_ClickCloseBox();
  }
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, AStillClickWaitPresentsNoFrame) {
  std::ofstream(game / "data" / "screen" / "messageframe" / "normal.nut") << "function onStart() {}\n";
  RestRun run{AtClickWait, kSettleMs, {}};
  g_rest = &run;
  EXPECT_EQ(RunGame(RestPass), 0);
  g_rest = nullptr;
  if (FrameLayerClass* answerer = FrameLayer_findClass(u"BOXANSWER")) answerer->timerState = nullptr;
  ASSERT_GE(run.presents, 0) << "the click wait never stood for " << kSettleMs + kRestMs << " ms";
  EXPECT_EQ(run.presents, 0);
  EXPECT_LE(run.frames, kMaxRestFrames);
}

// The title's modal loop runs no pass of the main loop: a probe layer's timer looks, one that
// keeps no frame coming of its own (its state stands).
TEST_F(SampleGame, TheTitleAtRestPresentsNoFrame) {
  RestRun run{AtTitle, kTitleSettleMs, {}};
  g_rest = &run;
  auto installProbe = [] {
    if (FrameLayer_GetItem(FrameLayer_getRoot(), kProbeId)) return;
    FrameLayer* layer = FrameProbe(u"RESTPROBE", kProbeId, [](FrameLayer*, FrameLayerTimer*) { RestPass(); });
    layer->cls->timerState = [](FrameLayer*, const FrameLayerTimer*) -> uint64_t { return 1; };
  };
  EXPECT_EQ(RunGame(installProbe, nullptr, true), 0);
  g_rest = nullptr;
  if (FrameLayerClass* answerer = FrameLayer_findClass(u"BOXANSWER")) answerer->timerState = nullptr;
  ASSERT_GE(run.presents, 0) << "the title never stood for " << kTitleSettleMs + kRestMs << " ms";
  EXPECT_EQ(run.presents, 0);
  EXPECT_LE(run.frames, kMaxRestFrames);
}

}  // namespace
