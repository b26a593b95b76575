/*
 * Checks the periodic time events and the MMTimer built on them against a fake clock. Callbacks
 * run on the events' own threads, and a test drives them by advancing the clock and then calling
 * TimeEvent_Pump. Counter carries the state shared between test and callback: atomics for the
 * counts and the event id, and a mutex with a condition for holding a callback open.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "common/fake_time.h"
#include "platform/audio/time_events.h"
#include "platform/clock.h"
#include "sound/mmtimer.h"
#include "sound_fixture.h"

namespace {

class TimerTest : public ::testing::Test {
protected:
  // Waiting here lets the event threads end while clock_ still exists, as members are destroyed
  // only after TearDown.
  void TearDown() override { TimeEvent_WaitThreadsEnded(); }
  void advance(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock_.advance(10);
      TimeEvent_Pump();
    }
  }
  FakeTime clock_{5000};
};

struct Counter {
  std::atomic<int> calls{0};
  // The call count starts at 1, so -1 never matches and the callback does not kill its event
  // unless a test asks for it.
  std::atomic<int> killAfter{-1};
  std::atomic<uint32_t> id{0};
  // A gate that holds the callback until the test opens it.
  std::mutex mutex;
  std::condition_variable cond;
  bool hold = false;
  bool inside = false;
};

void CountProc(uint32_t, uint32_t, void* user, uintptr_t, uintptr_t) {
  Counter* c = static_cast<Counter*>(user);
  const int n = ++c->calls;
  if (n == c->killAfter.load()) TimeEvent_Kill(c->id.load());  // from its own thread
  std::unique_lock<std::mutex> lock(c->mutex);
  // Set and announced under the mutex, so a test can wait until the callback is really running.
  // With hold false the wait below returns at once.
  c->inside = true;
  c->cond.notify_all();
  c->cond.wait(lock, [&] { return !c->hold; });
  c->inside = false;
}

}  // namespace

TEST_F(TimerTest, PeriodicCallsFollowTheClock) {
  Counter c;
  const uint32_t id = TimeEvent_Set(200, 1, CountProc, &c);
  ASSERT_NE(id, 0u);
  advance(190);
  EXPECT_EQ(c.calls.load(), 0);
  advance(10);
  EXPECT_EQ(c.calls.load(), 1);
  advance(1000);
  // 1000 ms more at a 200 ms period is five further calls, six in all.
  EXPECT_EQ(c.calls.load(), 6);
  EXPECT_EQ(TimeEvent_Kill(id), kTimeNoError);
  advance(400);
  EXPECT_EQ(c.calls.load(), 6);
  EXPECT_EQ(TimeEvent_Kill(id), kTimeInvalidParam);
  EXPECT_EQ(TimeEvent_Set(0, 1, CountProc, &c), 0u);
}

TEST_F(TimerTest, ACallbackMayKillItsOwnEvent) {
  Counter c;
  c.killAfter = 2;
  // The id is stored after the event exists. That is early enough, because no call comes before
  // the clock has moved 100 ms.
  c.id = TimeEvent_Set(100, 1, CountProc, &c);
  ASSERT_NE(c.id.load(), 0u);
  advance(500);
  EXPECT_EQ(c.calls.load(), 2);
  EXPECT_EQ(TimeEvent_LiveCount(), 0);
  TimeEvent_WaitThreadsEnded();  // the thread ended by itself
}

TEST_F(TimerTest, TicksWhileTheCallbackRunsAreSkipped) {
  Counter c;
  c.hold = true;
  const uint32_t id = TimeEvent_Set(100, 1, CountProc, &c);
  clock_.advance(100);
  {
    // Wake the thread without waiting for it (it will block inside the callback).
    std::unique_lock<std::mutex> lock(c.mutex);
    std::thread([] { TimeEvent_Pump(); }).detach();
    // The wait releases the mutex, which the callback needs before it can set inside.
    c.cond.wait(lock, [&] { return c.inside; });
  }
  clock_.advance(450);  // four ticks pass while the callback is busy
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.hold = false;
    c.cond.notify_all();
  }
  TimeEvent_Pump();
  EXPECT_EQ(c.calls.load(), 1);
  // The clock stood at 550 ms after the start. The ticks at 200, 300, 400 and 500 were dropped,
  // not made up later, and the period was not restarted from the callback's return.
  advance(50);  // the next tick on the grid: 600 ms after the start
  EXPECT_EQ(c.calls.load(), 2);
  TimeEvent_Kill(id);
}

TEST_F(TimerTest, MMTimerSkipsACallWhileBusyAndCountsRunningTimers) {
  // Static so that the lambda can use it without a capture, which a plain function pointer
  // requires. It therefore keeps its value between runs and is reset below.
  static std::atomic<int> calls{0};
  calls = 0;
  MMTimer timer;
  MMTimer_Init(&timer);
  EXPECT_GE(timer.caps.periodMin, 1u);
  auto proc = [](uint32_t, uint32_t, void*, uintptr_t, uintptr_t) { ++calls; };
  MMTimer_Start(&timer, 200, proc, nullptr);
  EXPECT_NE(timer.id.load(), 0u);
  EXPECT_EQ(MMTimer_RunningCount(), 1);
  EXPECT_EQ(TimePeriod_Depth(), 1);
  // Set by hand to stand for a call still in progress; the direct callback must then return
  // without calling proc.
  timer.busy = 1;
  MMTimer_Callback(0, 0, &timer, 0, 0);
  EXPECT_EQ(calls.load(), 0);
  timer.busy = 0;
  advance(200);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(MMTimer_Stop(&timer), 1);
  EXPECT_EQ(MMTimer_Stop(&timer), 1);  // a second stop counts nothing
  EXPECT_EQ(MMTimer_RunningCount(), 0);
  EXPECT_EQ(TimePeriod_Depth(), 0);
  MMTimer_WaitIdle(&timer);
}
