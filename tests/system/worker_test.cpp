// The worker thread: jobs handed over from the main thread's wait loop, nested waits, the
// engine's exits leaving a wait, and the stop at shut-down. The wait loop steps frames without
// a window, so each pass sleeps through the spine's clock, which the test replaces: its sleep
// is where the test acts "during the wait".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/exits.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "system/varne_system.h"

namespace {

struct Journal {
  std::mutex lock;
  std::vector<std::string> events;
  void note(const std::string& e) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(e);
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }
};

Journal g_journal;
std::atomic<bool> g_release{false};
std::atomic<bool> g_firstStarted{false};
std::atomic<bool> g_firstEnded{false};
std::function<void(int pass)> g_onSleep;  // called with the number of the sleep
int g_sleeps = 0;

// Job "first": runs until the test releases it.
int32_t First(intptr_t argument) {
  g_journal.note("first starts");
  g_firstStarted.store(true);
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  g_journal.note("first ends");
  g_firstEnded.store(true);
  return static_cast<int32_t>(argument);
}

int32_t Second(intptr_t argument) {
  g_journal.note("second runs");
  return static_cast<int32_t>(argument) * 2;
}

uint32_t g_fakeNow = 1000;

class WorkerTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_journal.events.clear();
    g_release = false;
    g_firstStarted = false;
    g_firstEnded = false;
    g_sleeps = 0;
    g_onSleep = nullptr;
    App_setMainThread();
    Clock_setSource([](void*) { return g_fakeNow; }, nullptr, [](uint32_t ms, void*) {
      g_fakeNow += ms;
      int pass = ++g_sleeps;
      if (g_onSleep) g_onSleep(pass);
    });
    VarneSystem_startThread();
  }
  void TearDown() override {
    g_release = true;
    VarneSystem_stopThread();
    Clock_setSource(nullptr, nullptr, nullptr);
    g_onSleep = nullptr;
  }
  // The worker takes "first" on its own time; the tests act once it has.
  static void WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 60000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    ASSERT_TRUE(flag.load());
  }
};

TEST_F(WorkerTest, JobsFromNestedWaitsRunInTheOrderGiven) {
  int32_t nested = -1;
  g_onSleep = [&](int pass) {
    if (pass == 1) {
      WaitFor(g_firstStarted);
      // While "first" runs, a frame of its wait gives the worker "second", which must wait
      // behind it.
      nested = VarneSystem_runOnThread(Second, 21);
    } else if (pass == 2) {
      g_release = true;  // from inside the nested wait
    }
  };
  EXPECT_EQ(VarneSystem_runOnThread(First, 7), 7);
  EXPECT_EQ(nested, 42);
  EXPECT_EQ(g_journal.get(), (std::vector<std::string>{"first starts", "first ends", "second runs"}));
}

TEST_F(WorkerTest, AnExitWhileJobsWaitOrRunLeavesNoAccessToThem) {
  g_onSleep = [&](int pass) {
    if (pass == 1) {
      WaitFor(g_firstStarted);
      VarneSystem_runOnThread(Second, 1);  // queued behind "first"
    }
    if (pass == 2) throw ExitToMainLoop{};  // both waits are left
  };
  EXPECT_THROW(VarneSystem_runOnThread(First, 3), ExitToMainLoop);
  g_onSleep = nullptr;
  // "first" is still running with its callers gone; it finishes into its own record.
  g_release = true;
  WaitFor(g_firstEnded);
  // "second" had not started: its caller took it out of the queue.
  EXPECT_EQ(VarneSystem_runOnThread(Second, 5), 10);
  EXPECT_EQ(g_journal.get(), (std::vector<std::string>{"first starts", "first ends", "second runs"}));
}

TEST_F(WorkerTest, StopFinishesTheRunningJobAndDropsTheQueuedOnes) {
  int32_t dropped = -1;
  g_onSleep = [&](int pass) {
    if (pass == 1) {
      WaitFor(g_firstStarted);
      dropped = VarneSystem_runOnThread(Second, 1);
    }
    if (pass == 2) {
      g_release = true;
      VarneSystem_stopThread();  // "first" ends first; "second" never runs
    }
  };
  EXPECT_EQ(VarneSystem_runOnThread(First, 3), 3);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(g_journal.get(), (std::vector<std::string>{"first starts", "first ends"}));
  // Without a worker a job runs on the caller's thread.
  EXPECT_EQ(VarneSystem_runOnThread(Second, 4), 8);
}

TEST_F(WorkerTest, IsJobDoneIsTheWaitLoopsCondition) {
  EXPECT_EQ(VarneSystem_isJobDone(nullptr), 0);
  EXPECT_EQ(VarneSystem_runOnThread(nullptr, 1), 0);
  EXPECT_EQ(VarneSystem_runOnThread(Second, 6), 12);
}

}  // namespace
