// The resource loader threads.
#include "resource/res_cache.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/hooks.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "resource/res_man.h"

namespace {

// Each loader runs one load at a time, so this also limits how many loads run at once.
constexpr int kLoaderThreads = 8;
// Also the longest sleep of a loader held back by the budget.
constexpr int kFrameBudgetMs = 16;  // a load starts while fewer have been counted

struct CacheState {
  std::mutex lock;               // the queue lock
  std::condition_variable wake;  // a request, a new frame's chance or a stop
  std::deque<Resource*> queue;   // each entry holds one reference
  // Requests taken off the queue whose load has not finished; without it the cache would look idle
  // during the last loads.
  int inProgress = 0;
  int frame = -1;  // the frame being accounted
  int frameMs = 0;
  int frameLoads = 0;
  // Empty while the loaders are stopped, which is how ResourceCache_startThreads knows it may
  // start them.
  std::vector<std::thread> threads;
  bool quit = false;
  bool initialised = false;

  // A process that ends without ResourceCache_shutdown still stops its loaders.
  ~CacheState() {
    {
      std::lock_guard<std::mutex> g(lock);
      quit = true;
    }
    wake.notify_all();
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

CacheState& cache() {
  static CacheState s;
  return s;
}

// Asked with the queue lock held. That mutex is not recursive, so the hook must not call back into
// the queue's functions.
bool offscreenRender() {
  ResourceHooks h = Resource_getHooks();
  return Hook_call(h, &ResourceHooks::isOffscreenRender);
}

// Under the queue lock: moves the accounting to the current frame.
void rollFrameLocked(CacheState& s) {
  // The change of frame is noticed only when someone asks or adds time, so the log line for a
  // frame appears during a later one.
  int frame = Render_frameCount();
  if (frame == s.frame) return;
  if (s.frameLoads > 0) DebugLog(u"processCount = %d (%d)\r\n", s.frameLoads, s.frameMs);
  s.frame = frame;
  s.frameMs = 0;
  s.frameLoads = 0;
}

// Under the queue lock: whether a load may start in the current frame.
bool throttleLocked(CacheState& s) {
  rollFrameLocked(s);
  return s.frameMs < kFrameBudgetMs || offscreenRender();
}

// Holds the queue lock except during the load itself. Every wait is followed by a fresh test of
// the quit flag, the queue and the budget, so a spurious wake does no harm.
void loaderThread(int index) {
  (void)index;
  CacheState& s = cache();
  std::unique_lock<std::mutex> lock(s.lock);
  while (!s.quit) {
    if (s.queue.empty()) {
      s.wake.wait(lock);
      continue;
    }
    if (!throttleLocked(s)) {
      // The timeout makes the loader look at the frame count again by itself; a request or a stop
      // can end the sleep earlier.
      s.wake.wait_for(lock, std::chrono::milliseconds(kFrameBudgetMs));
      continue;
    }
    Resource* object = s.queue.front();
    // The queue's reference passes to this thread, which keeps the object alive through the load
    // and the log line until the release below.
    s.queue.pop_front();
    // Counted before unlocking, so loaders starting together see each other's loads in the budget.
    s.frameMs += 1;  // a running load counts at least one millisecond
    s.inProgress++;
    lock.unlock();

    uint32_t start = Timer_GetTime();
    Resource_load(object, 0);
    uint32_t elapsed = Timer_GetTime() - start;
    const ResourceType* type = object->type;
    DebugLog(u"%u[%d] : load %ums %s\n", start, Render_frameCount(), elapsed, type->name);

    lock.lock();
    // Replaces the provisional millisecond with the real time: a 12 ms load added 1 at its start
    // and adds 11 here.
    s.frameMs += int(elapsed) - 1;
    s.frameLoads++;
    s.inProgress--;
    Resource_release(object);
    if (s.queue.empty() && s.inProgress == 0)
      DebugLog(u"%u[%d] : ResourceCache_setEvent\n", Timer_GetTime(), Render_frameCount());
  }
}

void stopForReset(void*) { ResourceCache_stop(); }
void startAfterReset(void*) { ResourceCache_startThreads(); }

bool isBusyCondition(void*) { return ResourceCache_isBusy() != 0; }

}  // namespace

void ResourceCache_init() {
  CacheState& s = cache();
  if (s.initialised) return;
  s.initialised = true;
  // Removing first keeps the pair registered only once, even if it was already there.
  Direct3D_removeResetListener(stopForReset, startAfterReset, nullptr);
  Direct3D_addResetListener(RESET_PHASE_LOADERS, stopForReset, startAfterReset, nullptr);
  ResourceCache_startThreads();
}

// Does nothing before ResourceCache_init, after a shutdown or while loaders exist. The quit flag
// must be cleared before the threads start, or they would leave their loop at once.
void ResourceCache_startThreads() {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.initialised || !s.threads.empty()) return;
  s.quit = false;
  for (int i = 0; i < kLoaderThreads; i++) s.threads.emplace_back(loaderThread, i);
}

int ResourceCache_request(Resource* object) {
  if (!object) return 0;
  CacheState& s = cache();
  {
    std::lock_guard<std::mutex> g(s.lock);
    // The object's lock is taken inside the queue lock. Testing and setting the flag under both
    // means two simultaneous requests cannot queue the object twice.
    Resource_lock(object);
    bool refused = object->data ||
                   (object->flags & (RESOURCE_FAILED | RESOURCE_LOADING | RESOURCE_QUEUED));
    if (!refused) {
      object->flags |= RESOURCE_QUEUED;
      object->refCount++;
      s.queue.push_back(object);
    }
    Resource_unlock(object);
    if (refused) return 0;
  }
  // Notified after the queue lock is released, so the woken loader does not have to wait for it.
  s.wake.notify_one();
  return 1;
}

void ResourceCache_cancel(Resource* object) {
  if (!object) return;
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  Resource_lock(object);
  if (object->flags & RESOURCE_QUEUED) {
    object->flags &= ~RESOURCE_QUEUED;
    // When no entry is found, a loader has taken the object or the queue was emptied. The queue's
    // reference is then no longer here to release.
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
      if (*it == object) {
        s.queue.erase(it);
        Resource_release(object);
        break;
      }
  }
  Resource_unlock(object);
}

void ResourceCache_releaseQueued() {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  for (Resource* object : s.queue) Resource_release(object);
  s.queue.clear();
}

void ResourceCache_releaseDone() {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
}

int ResourceCache_isBusy() {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  // Both counts are read under one lock, so a request moving from the queue to a loader is not
  // missed.
  return int(s.queue.size()) + s.inProgress > 0;
}

int ResourceCache_queueLength() {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  return int(s.queue.size());
}

int ResourceCache_threadCount() {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  return int(s.threads.size());
}

// Without a wait loop it returns while loads may still be running. Must not be called with the
// queue lock held, as the condition takes it at each test.
void ResourceCache_wait() {
  if (!ResourceCache_isBusy()) return;
  DebugLog(u"ResourceCache_wait %d\n", ResourceCache_queueLength());
  Thread_Sleep(1);
  ResourceHooks h = Resource_getHooks();
  if (!h.waitWhile) {
    DebugLog(u"! ResourceCache_wait: no wait loop; not waiting\n");
    return;
  }
  Hook_call(h, &ResourceHooks::waitWhile, isBusyCondition, nullptr);
}

// Reserves nothing: a caller that goes on to load reports its time with
// ResourceCache_addFrameTime.
int ResourceCache_throttle() {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  return throttleLocked(s) ? 1 : 0;
}

void ResourceCache_addFrameTime(int milliseconds) {
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  rollFrameLocked(s);  // time spent now belongs to this frame, not to the one accounted last
  s.frameMs += milliseconds;
}

void ResourceCache_stop() {
  CacheState& s = cache();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.quit = true;
    // Moved out so the joins happen without the queue lock, which the loaders need to finish.
    // Loads already running complete first. A loader must not call this, since it would join
    // itself.
    threads.swap(s.threads);
  }
  s.wake.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  // Emptied only after the joins, when the stopped loaders can no longer take entries.
  ResourceCache_releaseQueued();
  ResourceCache_releaseDone();
}

void ResourceCache_shutdown() {
  ResourceCache_stop();
  Direct3D_removeResetListener(stopForReset, startAfterReset, nullptr);
  // ResourceCache_startThreads refuses from here on, until ResourceCache_init runs again.
  cache().initialised = false;
}

// Shuts down first, so no loader is still changing the counts when they are put back to their
// starting values.
void ResourceCache_resetForTests() {
  ResourceCache_shutdown();
  CacheState& s = cache();
  std::lock_guard<std::mutex> g(s.lock);
  s.inProgress = 0;
  s.frame = -1;
  s.frameMs = 0;
  s.frameLoads = 0;
}
