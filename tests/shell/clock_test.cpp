// The engine clock and the game timer on a fake clock.
#include "shell_fixture.h"

namespace {

class ClockTest : public ShellTest {};

TEST_F(ClockTest, EachWakeupBeforeTheTickGetsItsOwnTimerPass) {
  Clock_addWakeup(110);
  Clock_addWakeup(105);
  Clock_setTick(120);
  while (Clock_update()) {
  }
  EXPECT_EQ(timerPasses, (std::vector<uint32_t>{105, 110, 120}));
  EXPECT_EQ(Clock_now(), 120u);
  EXPECT_EQ(Clock_wakeupCount(), 0);
}

TEST_F(ClockTest, WakeupListRules) {
  Clock_setTick(100);
  Clock_advance();  // now 100
  Clock_addWakeup(99);   // in the past: dropped
  Clock_addWakeup(100);  // exactly now: kept, pops at the next step
  Clock_addWakeup(100);  // equal to the first: one node
  Clock_addWakeup(130);
  Clock_addWakeup(120);
  Clock_addWakeup(130);  // equal to a later node: inserted after it
  EXPECT_EQ(Clock_wakeupCount(), 4);
  Clock_setTick(200);
  std::vector<uint32_t> stops;
  while (Clock_advance()) stops.push_back(Clock_now());
  EXPECT_EQ(stops, (std::vector<uint32_t>{100, 120, 130, 130}));
}

TEST_F(ClockTest, PausedTimeIsCutOutOfEngineTime) {
  Clock_setTick(Clock_adjusted(clock.now()));
  Clock_update();
  EXPECT_EQ(Clock_now(), 1000u);
  EXPECT_EQ(Clock_pause(1), 1u);
  EXPECT_EQ(Clock_pause(1), 2u);
  clock.advance(2000);
  Clock_setTick(5000);
  EXPECT_EQ(Clock_advance(), 0);
  EXPECT_EQ(Clock_now(), 1000u);  // paused: unchanged, timers still run at that time
  timerPasses.clear();
  Clock_update();
  EXPECT_EQ(timerPasses, std::vector<uint32_t>{1000});
  EXPECT_EQ(Clock_pause(0), 0u);
  EXPECT_EQ(Clock_pause(0), 2000u);
  EXPECT_EQ(Clock_adjusted(clock.now()), clock.now() - 2000);
  Clock_setTick(Clock_adjusted(clock.now()));
  Clock_update();
  EXPECT_EQ(Clock_now(), 1000u);  // the layers never see the two seconds
}

TEST_F(ClockTest, UnmatchedResumeKeepsTheDepthAtZero) {
  EXPECT_EQ(Clock_pause(0), 0u);
  EXPECT_FALSE(Clock_isPaused());
  Clock_setTick(50);
  Clock_advance();
  EXPECT_EQ(Clock_now(), 50u);  // the clock still runs
  EXPECT_EQ(Clock_pause(1), 1u);
  EXPECT_TRUE(Clock_isPaused());
  Clock_pause(0);
  EXPECT_FALSE(Clock_isPaused());
}

TEST_F(ClockTest, GameTimerSpeedsWhileSkippingAndPause) {
  GameTimer_init();
  struct Step {
    bool skip, high, pause;
    uint32_t advance, expected;
  } steps[] = {
      {false, false, false, 100, 100},  // real speed
      {true, false, false, 100, 300},   // skipping: x2
      {true, true, false, 100, 700},    // high skip speed: x4
      {false, false, true, 100, 700},   // paused: stands still
      {false, false, false, 50, 750},   // resumed: goes on from where it stood
  };
  bool paused = false;
  for (const Step& s : steps) {
    game.skipMode = s.skip;
    game.skipSpeedHigh = s.high;
    if (s.pause && !paused) GameTimer_pause();
    if (!s.pause && paused) GameTimer_resume();
    paused = s.pause;
    clock.advance(s.advance);
    GameTimer_update();
    EXPECT_EQ(GameTimer_now(), s.expected);
  }
  EXPECT_EQ(GameTimer_realElapsed(), 450u);
}

TEST_F(ClockTest, TimedWaitWhileSkippingEndsAtOnceWithTheTimeMovedOn) {
  GameTimer_init();
  GameTimer_set(1000);
  game.skipMode = true;
  GameTimer_wait(1.5f);
  EXPECT_EQ(GameTimer_now(), 2500u);
  EXPECT_FALSE(GameTimer_isWaiting());
  EXPECT_FALSE(game.called("nextText"));
  GameTimer_wait(0);
  EXPECT_EQ(GameTimer_now(), 2500u);
  EXPECT_FALSE(game.called("nextText"));
}

TEST_F(ClockTest, TimedWaitCutShortWhenSkippingBegins) {
  App_setMainThread();
  GameTimer_init();
  int frames = 0;
  game.onFrame = [&] {
    if (++frames == 100) game.skipMode = true;
  };
  GameTimer_wait(1.0f);
  EXPECT_FALSE(GameTimer_isWaiting());
  EXPECT_LT(GameTimer_now(), 1000u);
  EXPECT_GE(frames, 100);
  EXPECT_TRUE(game.called("nextText"));
}

TEST_F(ClockTest, TimedWaitRunsItsLengthThenFinishWaitJumpsToItsEnd) {
  App_setMainThread();
  GameTimer_init();
  GameTimer_wait(0.2f);  // frame steps sleep 1 ms each on the fake clock
  EXPECT_FALSE(GameTimer_isWaiting());
  EXPECT_GE(GameTimer_now(), 200u);
  EXPECT_LT(GameTimer_now(), 220u);
  // A click cuts a running wait short: the game time jumps to the wait's end.
  int frames = 0;
  uint32_t start = GameTimer_now();
  game.onFrame = [&] {
    if (++frames == 10) GameTimer_finishWait();
  };
  GameTimer_wait(5.0f);
  EXPECT_EQ(GameTimer_now(), start + 5000);
}

}  // namespace
