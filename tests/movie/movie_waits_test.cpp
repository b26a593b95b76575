// The movie's waits, each with a wake of its own (movie/movie_waits.h): a change wakes only the
// waits it made ready, a wake handed to one waiter is never lost when another change comes before
// it runs, and a wait that ran out of time leaves the list. Plain threads on a lock of their own;
// the real-time limits only end a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/hang_limit.h"
#include "movie/movie_waits.h"

namespace {

// Polls f() under the lock until it holds or a minute went by (a hang).
template <class F>
bool EventuallyUnder(std::mutex& lock, F f) {
  HangLimit limit(60);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (f()) return true;
    }
    if (limit.reached()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Three threads wait for their own value to reach 2. Each counts the times its condition came out
// false on its own thread: once before it first sleeps, then once more for every time it was
// woken for nothing.
TEST(MovieWaits, AChangeWakesOnlyTheWaitsItMadeReady) {
  std::mutex lock;
  MovieWaitList waits;
  int value[3] = {0, 0, 0};
  int idleLooks[3] = {0, 0, 0};
  bool ended[3] = {false, false, false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; i++)
    threads.emplace_back([&, i] {
      std::thread::id self = std::this_thread::get_id();
      std::unique_lock<std::mutex> guard(lock);
      waits.wait(guard, [&, i, self] {
        bool ready = value[i] >= 2;
        if (!ready && std::this_thread::get_id() == self) idleLooks[i]++;
        return ready;
      });
      ended[i] = true;
    });
  // A thread that looked once is asleep on the list (it looked and slept under one hold of the lock).
  ASSERT_TRUE(EventuallyUnder(lock, [&] { return idleLooks[0] == 1 && idleLooks[1] == 1 && idleLooks[2] == 1; }));

  struct Step {
    int which, to;
    int woken;  // what wakeReady says
  } steps[] = {{0, 1, 0}, {1, 1, 0}, {0, 2, 1}, {2, 5, 1}, {1, 1, 0}};
  for (const Step& s : steps) {
    std::lock_guard<std::mutex> guard(lock);
    value[s.which] = s.to;
    EXPECT_EQ(waits.wakeReady(), s.woken) << "value " << s.which << " to " << s.to;
  }
  ASSERT_TRUE(EventuallyUnder(lock, [&] { return ended[0] && ended[2]; }));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_FALSE(ended[1]);
    EXPECT_EQ(idleLooks[0], 1);
    EXPECT_EQ(idleLooks[1], 1);  // the changes of value 1 made it ready at no time
    EXPECT_EQ(idleLooks[2], 1);
    // Waking all makes the one left look again; not ready, it sleeps on.
    waits.wakeAll();
  }
  ASSERT_TRUE(EventuallyUnder(lock, [&] { return idleLooks[1] == 2; }));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_FALSE(waits.empty());
    value[1] = 2;
    EXPECT_EQ(waits.wakeReady(), 1);
    EXPECT_TRUE(waits.empty());
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(ended[1]);
  EXPECT_EQ(idleLooks[1], 2);
}

// Items pushed back to back, each waking one waiter: every consumer takes one item and ends. A
// wake that went to a waiter already woken (or to nobody while one sleeps) leaves a consumer
// asleep beside an item, and the round hangs.
TEST(MovieWaits, NoItemIsLeftBesideASleepingConsumer) {
  constexpr int kConsumers = 8, kRounds = 100;
  for (int round = 0; round < kRounds; round++) {
    std::mutex lock;
    MovieWaitList waits;
    std::deque<int> items;
    int taken = 0, asleep = 0;
    std::vector<std::thread> consumers;
    for (int i = 0; i < kConsumers; i++)
      consumers.emplace_back([&] {
        std::unique_lock<std::mutex> guard(lock);
        bool looked = false;
        waits.wait(guard, [&] {
          if (items.empty() && !looked) {
            looked = true;  // on its own thread: it sleeps once this hold of the lock ends
            asleep++;
          }
          return !items.empty();
        });
        items.pop_front();
        taken++;
      });
    // Half the rounds push while the consumers still come; the others once they all sleep.
    if (round % 2) { EXPECT_TRUE(EventuallyUnder(lock, [&] { return asleep == kConsumers; })); }
    for (int i = 0; i < kConsumers; i++) {
      std::lock_guard<std::mutex> guard(lock);
      items.push_back(i);
      waits.wakeReady(1);
    }
    bool all = EventuallyUnder(lock, [&] { return taken == kConsumers; });
    if (!all) {
      // Free the sleepers so the threads can be joined, then fail the round.
      std::lock_guard<std::mutex> guard(lock);
      waits.wakeAll();
    }
    for (std::thread& t : consumers) t.join();
    ASSERT_TRUE(all) << "round " << round << ": " << taken << " of " << kConsumers << " items taken";
  }
}

// A wait with a deadline that passes ends not ready and leaves the list: a later change that
// makes its condition hold wakes nobody (and touches no waiter that is gone).
TEST(MovieWaits, AWaitThatRanOutOfTimeLeavesTheList) {
  std::mutex lock;
  MovieWaitList waits;
  bool ready = false;
  std::unique_lock<std::mutex> guard(lock);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waits.waitUntil(guard, [&] { return ready; }, start + std::chrono::milliseconds(20)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_TRUE(waits.empty());
  waits.sleepFor(guard, [&] { return ready; }, std::chrono::milliseconds(5));
  EXPECT_TRUE(waits.empty());
  ready = true;
  EXPECT_EQ(waits.wakeReady(), 0);
  // A condition that holds already does not sleep at all.
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(waits.waitUntil(guard, [&] { return ready; }, start + std::chrono::seconds(60)));
  waits.sleepUntilWoken(guard, [&] { return ready; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
