// The system unit's worker thread: a first-in first-out queue of jobs run one at a time.
//
// The worker sleeps on a condition variable until a job or the quit request comes, instead of
// polling. A job is shared by the queue, the worker and the caller that waits for it, so
// whichever of them lets go last frees it: a caller that leaves its wait through one of the
// engine's exits takes a job that has not started out of the queue, and a job that is running
// when its caller has gone finishes into its own record.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/debug_log.h"
#include "shell/app.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

struct Job {
  WorkerJob function = nullptr;
  intptr_t argument = 0;
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  int32_t result = 0;  // written by the worker before done is set
};

struct Worker {
  std::mutex lock;                // the queue, and the handshakes below
  std::condition_variable wake;   // a job was queued or quit was asked
  std::condition_variable finished;  // a job is done
  std::deque<std::shared_ptr<Job>> queue;
  std::atomic<bool> quit{false};
  std::thread thread;
  // A process that ends without stopping the worker (exit() from a fatal display error) must not
  // destroy a running thread: the worker finishes its job and leaves.
  ~Worker() {
    {
      std::lock_guard<std::mutex> guard(lock);
      quit.store(true);
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

Worker& worker() {
  static Worker w;
  return w;
}

void threadProc() {
  Worker& w = worker();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> guard(w.lock);
      w.wake.wait(guard, [&] { return w.quit.load() || !w.queue.empty(); });
      if (w.quit.load()) return;
      job = std::move(w.queue.front());
      w.queue.pop_front();
      job->started.store(true);
    }
    int32_t result = job->function(job->argument);
    {
      std::lock_guard<std::mutex> guard(w.lock);
      job->result = result;
      job->done.store(true);
    }
    w.finished.notify_all();
  }
}

// The wait loop's condition. The first test gives the worker a moment (at most one
// millisecond, about what a frame step that is not due sleeps) so that a short job returns
// without a frame step in between; later tests only look.
struct Waiting {
  std::shared_ptr<Job> job;
  bool first = true;
};

int stillRunning(void* argument) {
  auto* waiting = static_cast<Waiting*>(argument);
  if (waiting->first) {
    waiting->first = false;
    Worker& w = worker();
    std::unique_lock<std::mutex> guard(w.lock);
    w.finished.wait_for(guard, std::chrono::milliseconds(1), [&] { return waiting->job->done.load(); });
  }
  return VarneSystem_isJobDone(waiting->job.get());
}

// Leaving the wait without the result (an exit unwinds through it): a job that has not
// started is taken out of the queue; a running one keeps its record through the worker's
// share.
struct Abandon {
  std::shared_ptr<Job>& job;
  ~Abandon() {
    if (!job || job->done.load()) return;
    Worker& w = worker();
    std::lock_guard<std::mutex> guard(w.lock);
    if (job->started.load()) return;
    for (auto it = w.queue.begin(); it != w.queue.end(); ++it)
      if (*it == job) {
        w.queue.erase(it);
        break;
      }
  }
};

}  // namespace

void VarneSystem_startThread() {
  Worker& w = worker();
  if (w.thread.joinable()) return;
  w.quit.store(false);
  w.thread = std::thread(threadProc);
}

void VarneSystem_stopThread() {
  Worker& w = worker();
  if (!w.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(w.lock);
    w.quit.store(true);
  }
  w.wake.notify_all();
  w.thread.join();
  // Dropped jobs count as done with 0, so that a caller still waiting for one gets its answer
  // instead of waiting for ever.
  {
    std::lock_guard<std::mutex> guard(w.lock);
    for (const std::shared_ptr<Job>& job : w.queue) job->done.store(true);
    w.queue.clear();
  }
  w.finished.notify_all();
}

int32_t VarneSystem_runOnThread(WorkerJob function, intptr_t argument) {
  if (!function) return 0;
  Worker& w = worker();
  auto job = std::make_shared<Job>();
  job->function = function;
  job->argument = argument;
  {
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.thread.joinable() || w.quit.load()) {
      DebugLog(u"! worker thread not running: the job runs on the calling thread\n");
      return function(argument);
    }
    w.queue.push_back(job);
  }
  w.wake.notify_one();
  Abandon abandon{job};
  Waiting waiting{job};
  App_waitWhile(stillRunning, &waiting);
  if (!job->done.load()) return 0;  // the wait ended early (quit message)
  std::lock_guard<std::mutex> guard(w.lock);
  return job->result;
}

int VarneSystem_isJobDone(void* job) { return job && !static_cast<Job*>(job)->done.load() ? 1 : 0; }

void VarneSystem_resetWorkerForTests() { VarneSystem_stopThread(); }
