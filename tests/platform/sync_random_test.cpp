#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/sync.h"

TEST(Random, SequenceOfTheCStandardGenerator) {
  Random_Seed(1);
  const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
  for (int e : expected) EXPECT_EQ(Random_Next(), e);
  Random_Seed(1);
  EXPECT_EQ(Random_Next(), 16838);
}

TEST(Event, AutoResetReleasesOneWaitManualStaysSet) {
  Event autoEvent(false, true);
  EXPECT_TRUE(autoEvent.Wait(0));
  EXPECT_FALSE(autoEvent.Wait(0));  // consumed by the first wait
  Event manual(true, false);
  EXPECT_FALSE(manual.Wait(0));
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.IsSet());
  // A waiter on another thread is released by Set.
  Event go;
  std::thread waiter([&] { EXPECT_TRUE(go.Wait()); });
  go.Set();
  waiter.join();
  EXPECT_FALSE(go.IsSet());
}

// A waiter may free the event as soon as its wait returns: the thread that set it must be done
// with the event by then (a loader job's event lives on its waiter's stack).
TEST(Event, TheWaiterMayFreeTheEventOnceItsWaitReturns) {
  for (int i = 0; i < 1000; ++i) {
    auto* event = new Event(i % 2 == 0);
    std::thread setter([event] { event->Set(); });
    while (!event->Wait(0)) {
    }
    delete event;
    setter.join();
  }
}

TEST(Clock, FakeSourceAndWrap) {
  FakeClock clock{0xFFFFFFF0u};
  Timer_SetSource(FakeClock_Source, &clock);
  uint32_t start = Timer_GetTime();
  clock.now += 0x20;
  EXPECT_EQ(Timer_GetTime() - start, 0x20u);  // unsigned differences across the wrap
  Timer_SetSource(nullptr, nullptr);
  EXPECT_NE(Timer_GetTime(), clock.now);
}
