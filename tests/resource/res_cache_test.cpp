// The loader threads: requests and cancels, the frame throttle (fake frame counter and fake
// clock), the wait, stops, and many threads requesting, cancelling and releasing at once.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "render/direct3d.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "test_type.h"

namespace {

using restest::counters;
using namespace std::chrono_literals;

// Polls the condition on the calling thread about once a millisecond. The condition is tried
// before the deadline is looked at, so it runs at least once. The limit is real time, independent
// of the fake clock.
bool eventually(const std::function<bool()>& f, std::chrono::milliseconds limit = 5000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Gives every test a fresh manager with the type "T" and a fake clock, so the cost of a load is
// set by the test and not by the machine.
class LoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResMan_init();
    restest::Register(u"T");
    counters().clock = &clock_;
  }
  // Held loads are let go before the reset. The shared counters must drop their pointer to clock_
  // before the fixture is destroyed.
  void TearDown() override {
    counters().open();
    ResMan_resetForTests();
    counters().clock = nullptr;
  }
  // Moves to a fresh frame, so its budget is unspent.
  void nextFrame() {
    // The frame is counted first, so that the throttle call sees the new number before the test
    // spends any time in it.
    Render_countFrame();
    ResourceCache_throttle();
  }
  FakeTime clock_;
};

TEST_F(LoaderTest, RequestsAndCancels) {
  // With the budget overspent the request stays in the queue, which makes the checks below
  // independent of how fast the loaders are.
  ResourceCache_addFrameTime(100);  // nothing starts this frame
  Resource* r = Resource_open(u"a", u"T");
  EXPECT_EQ(ResourceCache_request(r), 1);
  EXPECT_EQ(ResourceCache_request(r), 0);  // already queued: no second reference
  // One reference belongs to the caller and one to the queue; the cancel gives back the second.
  EXPECT_EQ(Resource_refCount(r), 2);
  EXPECT_TRUE(Resource_isQueued(r));
  ResourceCache_cancel(r);
  EXPECT_FALSE(Resource_isQueued(r));
  EXPECT_EQ(Resource_refCount(r), 1);
  EXPECT_EQ(ResourceCache_queueLength(), 0);
  Resource_release(r);  // the owner's release frees it
  EXPECT_EQ(counters().keyFrees, 1);
  EXPECT_EQ(ResourceCache_request(nullptr), 0);
  Resource* loaded = Resource_openLoad(u"b", u"T");
  EXPECT_EQ(ResourceCache_request(loaded), 0);
  Resource_release(loaded);
}

// Probes both sides of the limit: after 15 ms of loading another load may start in the same frame,
// after 16 ms it must wait for the next.
TEST_F(LoaderTest, FrameBudget) {
  struct Case {
    uint32_t loadMs;
    bool secondStartsThisFrame;
  } cases[] = {{15, true}, {16, false}};
  for (const Case& c : cases) {
    nextFrame();
    counters().loadMs = c.loadMs;
    // Each case uses keys of its own, since the same key could bring back an object already loaded
    // by the case before.
    Resource* first = Resource_open(c.loadMs == 15 ? u"f15" : u"f16", u"T");
    ASSERT_EQ(ResourceCache_request(first), 1);
    // Waiting for the loaders to be idle as well makes sure the first load is over before the
    // second is requested.
    ASSERT_TRUE(eventually([&] { return !Resource_isUnloaded(first) && !ResourceCache_isBusy(); }));
    // The second load costs nothing, so the first alone decides whether the budget is spent.
    counters().loadMs = 0;
    Resource* second = Resource_open(c.loadMs == 15 ? u"s15" : u"s16", u"T");
    ASSERT_EQ(ResourceCache_request(second), 1);
    if (c.secondStartsThisFrame) {
      EXPECT_TRUE(eventually([&] { return !Resource_isUnloaded(second); }));
    } else {
      // That nothing happens can be checked only by watching for a while; the frame number stands
      // still during these 60 ms.
      std::this_thread::sleep_for(60ms);
      EXPECT_TRUE(Resource_isUnloaded(second)) << "a load started after 16 ms in one frame";
      // The capture starts before the frame is counted, so the line about the finished frame, one
      // load and 16 ms, falls inside it.
      LogCapture log;
      Render_countFrame();
      EXPECT_TRUE(eventually([&] { return !Resource_isUnloaded(second); }));
      EXPECT_TRUE(log.contains(u"processCount = 1 (16)"));
    }
    Resource_release(first);
    Resource_release(second);
  }
}

TEST_F(LoaderTest, OffscreenRenderIgnoresTheBudget) {
  nextFrame();
  ResourceCache_addFrameTime(50);
  // The throttle answers 0 when no load may start and 1 when one may. The same 50 ms are refused
  // without the hook and accepted with it.
  EXPECT_EQ(ResourceCache_throttle(), 0);
  ResourceHooks hooks{};
  hooks.isOffscreenRender = [](void*) { return true; };
  Resource_setHooks(&hooks);
  EXPECT_EQ(ResourceCache_throttle(), 1);
  Resource* r = Resource_open(u"shot", u"T");
  ResourceCache_request(r);
  EXPECT_TRUE(eventually([&] { return !Resource_isUnloaded(r); }));
  Resource_release(r);
}

TEST_F(LoaderTest, WaitReturnsAfterTheLastLoad) {
  nextFrame();
  LogCapture log;
  ResourceCache_wait();  // nothing pending: no line
  EXPECT_FALSE(log.contains(u"ResourceCache_wait"));
  counters().loadMs = 5;
  // The wait loop of a recording spine: frames go on while the condition holds.
  static int frames;
  // Static because the hook is a plain function pointer and can capture nothing; set here so that
  // a repeated run starts from zero.
  frames = 0;
  ResourceHooks hooks{};
  // The hook must keep counting frames while it waits. The 30 loads of 5 ms come to 150 ms, far
  // more than one frame's budget, so a standing frame number could leave requests queued.
  hooks.waitWhile = [](void*, bool (*condition)(void*), void* context) {
    while (condition(context)) {
      Render_countFrame();
      frames++;
      std::this_thread::sleep_for(1ms);
    }
  };
  Resource_setHooks(&hooks);
  std::vector<Resource*> objects;
  for (int i = 0; i < 30; i++) {
    // The letters run from A (65) to code 94 and stop short of a (97). Keys ignore case, so going
    // on into the small letters would make two of them the same object.
    objects.push_back(Resource_open((u"w" + std::u16string(1, char16_t(u'A' + i))).c_str(), u"T"));
    ResourceCache_request(objects.back());
  }
  ResourceCache_wait();
  EXPECT_FALSE(ResourceCache_isBusy());
  for (Resource* r : objects) {
    EXPECT_FALSE(Resource_isUnloaded(r));
    Resource_release(r);
  }
  EXPECT_TRUE(log.contains(u"ResourceCache_wait"));
  EXPECT_GT(frames, 0);
}

TEST_F(LoaderTest, StopDropsQueuedRequestsAndKeepsTheFlag) {
  nextFrame();
  // Overspends the frame so that the request is still queued when the loaders stop.
  ResourceCache_addFrameTime(100);
  Resource* r = Resource_open(u"q", u"T");
  ASSERT_EQ(ResourceCache_request(r), 1);
  ResourceCache_stop();
  EXPECT_EQ(ResourceCache_threadCount(), 0);
  EXPECT_EQ(ResourceCache_queueLength(), 0);
  // The stop gives back the queue's reference but leaves the object's queued flag set, which is
  // why the next request is refused.
  EXPECT_EQ(Resource_refCount(r), 1);
  EXPECT_TRUE(Resource_isQueued(r));
  EXPECT_TRUE(Resource_isUnloaded(r));
  EXPECT_EQ(ResourceCache_request(r), 0);  // refused until a load completes
  // No loader threads exist at this point, so the waiting load has to do the work on the calling
  // thread. Completing it clears the flag.
  EXPECT_TRUE(Resource_loadWait(r));
  EXPECT_FALSE(Resource_isQueued(r));
  ResourceCache_startThreads();
  EXPECT_EQ(ResourceCache_threadCount(), 8);
  Resource_release(r);
}

TEST_F(LoaderTest, ManyThreadsFreeEveryObjectOnce) {
  // 200 keys; four threads open, request, cancel and release in random order while the eight
  // loaders run. Every key copy and every loaded record must be freed exactly once.
  nextFrame();
  static std::atomic<bool> running;
  running = true;
  // Frames must go on during the whole run, or a spent budget would hold the loaders up.
  std::thread frames([] {
    while (running) {
      Render_countFrame();
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> users;
  for (int t = 0; t < 4; t++)
    users.emplace_back([t] {
      // A fixed seed per thread repeats the same choice of operations on each run; how the threads
      // interleave still varies.
      std::mt19937 rng(uint32_t(t + 1));
      std::vector<Resource*> held;
      for (int step = 0; step < 2000; step++) {
        int key = int(rng() % 200);
        std::u16string name = u"k";
        for (char ch : std::to_string(key)) name.push_back(char16_t(ch));
        // Two of the four values open an object and one releases, so the held list tends to grow.
        // It has one entry per reference and may contain the same pointer several times.
        switch (rng() % 4) {
          case 0:
          case 1: {
            Resource* r = Resource_open(name.c_str(), u"T");
            ResourceCache_request(r);
            held.push_back(r);
            break;
          }
          case 2:
            // The object is shared by key, so this may cancel a request that another thread made.
            if (!held.empty()) ResourceCache_cancel(held[rng() % held.size()]);
            break;
          default:
            if (!held.empty()) {
              size_t i = rng() % held.size();
              Resource_release(held[i]);
              held.erase(held.begin() + long(i));
            }
        }
      }
      for (Resource* r : held) Resource_release(r);
    });
  // The users are joined first, so no new request can arrive once the loaders are seen idle. The
  // frame thread is stopped last, as queued loads may still need a fresh budget.
  for (std::thread& u : users) u.join();
  EXPECT_TRUE(eventually([] { return !ResourceCache_isBusy(); }));
  running = false;
  frames.join();
  EXPECT_EQ(counters().frees.load(), counters().loads.load());
  EXPECT_EQ(counters().keyFrees.load(), counters().keys.load());
  // Guards against an empty success: with no loads at all the equalities above would hold as well.
  EXPECT_GT(counters().loads.load(), 0);
}

TEST_F(LoaderTest, DeviceResetStopsAndRestartsTheLoaders) {
  Direct3DSettings s;
  s.backBufferWidth = 64;
  s.backBufferHeight = 36;
  Direct3D_setSettings(s);
  ASSERT_TRUE(Direct3D_init(nullptr));
  ResourceCache_shutdown();  // registered before the device reset of the test: do it again
  ResourceCache_init();
  static int threadsDuringReset;
  // The value -1 tells a listener that was not called from one that found no threads.
  threadsDuringReset = -1;
  // Listens in the caches phase, where the loaders must already be stopped; they are expected back
  // once the reset has returned.
  Direct3D_addResetListener(RESET_PHASE_CACHES, [](void*) { threadsDuringReset = ResourceCache_threadCount(); },
                            nullptr, nullptr);
  Direct3D_handleDeviceReset();
  EXPECT_EQ(threadsDuringReset, 0);
  EXPECT_EQ(ResourceCache_threadCount(), 8);
  Direct3D_release();
}

}  // namespace
