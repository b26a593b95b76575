// The thread of a background service of this group (the document loader, the picture
// preloader): one thread at a time, woken through `wake` under `lock`, told to stop through
// `stopping`. A thread still running when the process ends is stopped by the destructor (its
// queue goes with the process).
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

class SvgWorkerThread {
public:
  SvgWorkerThread() = default;
  ~SvgWorkerThread() { stop(); }
  SvgWorkerThread(const SvgWorkerThread&) = delete;
  SvgWorkerThread& operator=(const SvgWorkerThread&) = delete;

  // Starts proc on a new thread; nothing when one runs.
  void start(void (*proc)()) {
    std::lock_guard<std::mutex> guard(lock);
    if (thread_.joinable()) return;
    stopping = false;
    thread_ = std::thread(proc);
  }
  // Sets stopping, wakes the thread and joins it (nothing when none runs).
  void stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
      thread.swap(thread_);
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
  bool running() const { return thread_.joinable(); }  // under lock

  std::mutex lock;                // guards the owner's queue and stopping
  std::condition_variable wake;   // work, or the stop
  bool stopping = false;

private:
  std::thread thread_;
};
