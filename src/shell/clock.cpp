/*
 * Keeps two independent times fed by one replaceable real-time source. The engine side expects
 * Clock_setTick to store a target first, after which repeated Clock_advance calls consume due
 * wake-ups one by one until now reaches that target. The game side adds up real time since its
 * last sample in GameTimer_update, then tests the pending wait against the result. GameTimer_wait
 * arms that wait and hands App_waitWhile a callback that reads the waiting flag, so something must
 * keep updating the timer, or call GameTimer_finishWait, for the wait to end.
 */
#include "shell/clock.h"

#include <atomic>
#include <vector>

#include "base/debug_opt.h"
#include "platform/debug_log.h"
#include "platform/sync.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/process.h"
#include "shell/shell_game.h"

namespace {

struct TimeSource {
  TimerSource source = nullptr;
  void* context = nullptr;
  void (*sleep)(uint32_t, void*) = nullptr;
};

struct EngineClock {
  uint32_t now = 0;
  uint32_t tick = 0;
  int pauseDepth = 0;
  uint32_t pauseStart = 0;
  uint32_t pausedTotal = 0;
  std::vector<uint32_t> wakeups;  // ascending
};

struct GameTimer {
  RecursiveLock lock;
  uint32_t time = 0;
  uint32_t lastReal = 0;
  uint32_t origin = 0;
  std::atomic<bool> paused{false};
  bool waiting = false;  // main thread
  uint32_t waitStart = 0;
  float waitSeconds = 0;
  uint32_t waitEnd = 0;
};

TimeSource& timeSource() {
  static TimeSource s;  // set by tests before anything runs
  return s;
}

EngineClock& engineClock() {
  static EngineClock c;  // main thread only
  return c;
}

GameTimer& gameTimer() {
  static GameTimer timer;
  return timer;
}

}  // namespace

uint32_t Clock_realTime() {
  return timeSource().source ? timeSource().source(timeSource().context) : Timer_GetTime();
}

bool Clock_isReal() { return !timeSource().source && Timer_isReal(); }

void Clock_sleep(uint32_t ms) {
  if (timeSource().sleep) timeSource().sleep(ms, timeSource().context);
  else Thread_Sleep(ms);
}

// One context pointer serves both callbacks. A null source or a null sleep falls back to the
// platform function separately.
void Clock_setSource(TimerSource source, void* context, void (*sleep)(uint32_t, void*)) {
  timeSource() = {source, context, sleep};
}

uint32_t Clock_now() { return engineClock().now; }
uint32_t Clock_getTick() { return engineClock().tick; }
void Clock_setTick(uint32_t tick) { engineClock().tick = tick; }
uint32_t Clock_adjusted(uint32_t realTime) { return realTime - engineClock().pausedTotal; }
bool Clock_isPaused() { return engineClock().pauseDepth > 0; }

// Nested calls return 0 on resume until the outermost one. Pausing at 1000 and 1200, then resuming
// at 1500 and 1800, returns 1, 2, 0 and 800, and 800 joins pausedTotal.
uint32_t Clock_pause(int flag) {
  EngineClock& c = engineClock();
  if (flag) {
    if (c.pauseDepth++ == 0) c.pauseStart = Clock_realTime();
    return static_cast<uint32_t>(c.pauseDepth);
  }
  if (c.pauseDepth == 0) {
    DebugLog(u"! Clock_pause: resume without a pause\n");
    return 0;
  }
  if (--c.pauseDepth == 0) {
    uint32_t spent = Clock_realTime() - c.pauseStart;
    c.pausedTotal += spent;
    return spent;
  }
  return 0;
}

// With wake-ups 110 and 125 and tick 130, three calls set now to 110, 125 and 130 and return 1, 1
// and 0. A wake-up beyond the tick stays registered, and a pause freezes both now and the list.
int Clock_advance() {
  EngineClock& c = engineClock();
  if (c.pauseDepth != 0) return 0;
  if (!c.wakeups.empty() && c.wakeups.front() <= c.tick) {
    c.now = c.wakeups.front();
    c.wakeups.erase(c.wakeups.begin());
    return 1;
  }
  c.now = c.tick;
  return 0;
}

int Clock_update() {
  int woke = Clock_advance();
  FrameLayer_tickTimers();
  return woke;
}

void Clock_addWakeup(uint32_t time) {
  auto& list = engineClock().wakeups;
  // A time already passed is dropped; one equal to now is kept and makes the next unpaused advance
  // return 1.
  if (time < engineClock().now) return;
  if (list.empty()) {
    list.push_back(time);
    return;
  }
  if (time == list.front()) return;
  if (time < list.front()) {
    list.insert(list.begin(), time);
    return;
  }
  // The time is later than the front here, so the search starts at the second entry. Keeping the
  // order lets Clock_advance look at the front alone.
  auto it = list.begin() + 1;
  while (it != list.end() && *it <= time) ++it;
  list.insert(it, time);
}

void Clock_freeWakeups() {
  engineClock().wakeups.clear();
  engineClock().wakeups.shrink_to_fit();
}

bool Clock_firstWakeup(uint32_t* time) {
  const auto& list = engineClock().wakeups;
  if (list.empty()) return false;
  *time = list.front();
  return true;
}

int Clock_wakeupCount() { return static_cast<int>(engineClock().wakeups.size()); }

void Clock_reset() {
  Clock_freeWakeups();
  engineClock().now = engineClock().tick = 0;
  engineClock().pauseDepth = 0;
  engineClock().pauseStart = engineClock().pausedTotal = 0;
}

void GameTimer_init() {
  GameTimer& t = gameTimer();
  LockGuard guard(t.lock);
  t.lastReal = t.origin = Clock_realTime();
}

uint32_t GameTimer_now() {
  GameTimer& t = gameTimer();
  LockGuard guard(t.lock);
  return t.time;
}

bool GameTimer_isPaused() { return gameTimer().paused.load(); }
bool GameTimer_isWaiting() { return gameTimer().waiting; }

// Sampling lastReal again keeps real time from before the jump from being added on top of the new
// value.
void GameTimer_set(uint32_t ms) {
  GameTimer& t = gameTimer();
  LockGuard guard(t.lock);
  t.time = ms;
  t.lastReal = Clock_realTime();
}

void GameTimer_pause() {
  GameTimer& t = gameTimer();
  LockGuard guard(t.lock);
  t.paused = true;
  DebugLog(u"[%d] pause time\r\n", static_cast<int>(t.time));
}

void GameTimer_resume() {
  GameTimer& t = gameTimer();
  LockGuard guard(t.lock);
  t.paused = false;
  // Without this new sample the next update would add the whole pause to the game time.
  t.lastReal = Clock_realTime();
  DebugLog(u"[%d] resume time\r\n", static_cast<int>(t.time));
}

void GameTimer_update() {
  GameTimer& t = gameTimer();
  {
    LockGuard guard(t.lock);
    if (!t.paused) {
      uint32_t now = Clock_realTime();
      uint32_t factor = 1;
      if (System_IsSkipping()) factor = ShellGame_call(&ShellGame::Config_getSkipSpeedHigh) ? 4 : 2;
      // For 16 ms of real time this adds 16, 32 or 64 ms. The unsigned difference stays right when
      // the real clock wraps.
      t.time += factor * (now - t.lastReal);
      t.lastReal = now;
    }
  }
  GameTimer_checkWait();
}

void GameTimer_checkWait() {
  GameTimer& t = gameTimer();
  if (!t.waiting) return;
  uint32_t elapsed = GameTimer_now() - t.waitStart;
  // A wait of 0.5 s started at 2000 still holds at 2499 and ends at 2500; skipping ends it at
  // once.
  if (!(t.waitSeconds > static_cast<float>(elapsed) / 1000.0f) || System_IsSkipping())
    t.waiting = false;
}

void GameTimer_finishWait() {
  GameTimer& t = gameTimer();
  if (!t.waiting) return;
  t.waiting = false;
  // Ending early moves the game time forward to the planned end; a time already past it is not
  // turned back.
  if (GameTimer_now() < t.waitEnd) GameTimer_set(t.waitEnd);
}

void GameTimer_wait(float seconds) {
  GameTimer& t = gameTimer();
  uint32_t start = GameTimer_now();
  // Fractions of a millisecond are cut off. Going through int64_t keeps a negative product
  // defined, where a direct cast to unsigned would not be.
  uint32_t end = start + static_cast<uint32_t>(static_cast<int64_t>(seconds * 1000.0f));
  t.waitEnd = end;
  if (seconds == 0.0f) return;
  if (ShellGame_call(&ShellGame::VarneSystem_isEffectSkip)) return;
  // Skipping jumps straight to the end of the wait, whereas the effect skip above returns with the
  // game time unchanged.
  if (System_IsSkipping()) {
    GameTimer_set(end);
    return;
  }
  t.waiting = true;
  t.waitStart = start;
  t.waitSeconds = seconds;
  if (!DebugOpt_getAutoClick()) App_waitWhile(GameTimer_isWaitingCallback, nullptr);
  ShellGame_call(&ShellGame::VarneSystem_nextText);
}

void GameTimer_waitMs(uint32_t ms) { GameTimer_wait(static_cast<float>(ms) / 1000.0f); }

int GameTimer_isWaitingCallback(void*) { return GameTimer_isWaiting() ? 1 : 0; }

// Pauses, jumps and skip speed do not affect this, since origin changes only in GameTimer_init and
// GameTimer_reset.
uint32_t GameTimer_realElapsed() {
  GameTimer& t = gameTimer();
  LockGuard guard(t.lock);
  return Clock_realTime() - t.origin;
}

void GameTimer_reset() {
  GameTimer& t = gameTimer();
  LockGuard guard(t.lock);
  t.time = t.lastReal = t.origin = 0;
  t.paused = false;
  t.waiting = false;
  t.waitStart = t.waitEnd = 0;
  t.waitSeconds = 0;
}
