// Waits on one lock where each waiting thread has a wake of its own. A wait names the condition
// it waits for (read under the lock); a thread that changed what conditions read asks the list to
// wake the ready ones, and only the threads whose condition now holds are woken, each once. So a
// change wakes nobody who would only look and sleep again, and the woken do not crowd the lock.
//
// Every call is made with the lock held. A woken wait leaves the list at once, so a second
// change before it runs wakes the next ready one (the pool hands each new job to another idle
// worker); a wait whose condition no longer holds when it runs (another thread took what woke it)
// enters the list again. A condition may also read what changes without the lock (a clock, a
// flag read atomically): whoever changes that asks for the wake in the same way, or the wait
// looks again after a time of its own.
#pragma once
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

class MovieWaitList {
public:
  using Deadline = std::chrono::steady_clock::time_point;

  MovieWaitList() = default;
  MovieWaitList(const MovieWaitList&) = delete;
  MovieWaitList& operator=(const MovieWaitList&) = delete;

  // Until ready() holds.
  template <class Ready>
  void wait(std::unique_lock<std::mutex>& guard, Ready ready) {
    while (!ready()) sleep(guard, ready, nullptr);
  }
  // Until ready() holds or the deadline passes; what ready() says then.
  template <class Ready>
  bool waitUntil(std::unique_lock<std::mutex>& guard, Ready ready, Deadline deadline) {
    while (!ready())
      if (!sleep(guard, ready, &deadline)) return ready();
    return true;
  }
  // One sleep, unless ready() holds already: until the list wakes it, or `slice` passed.
  template <class Ready, class Rep, class Period>
  void sleepFor(std::unique_lock<std::mutex>& guard, Ready ready, const std::chrono::duration<Rep, Period>& slice) {
    if (ready()) return;
    Deadline deadline = std::chrono::steady_clock::now() + slice;
    sleep(guard, ready, &deadline);
  }
  // One sleep, unless ready() holds already: until the list wakes it.
  template <class Ready>
  void sleepUntilWoken(std::unique_lock<std::mutex>& guard, Ready ready) {
    if (!ready()) sleep(guard, ready, nullptr);
  }

  // Wakes the waits whose condition holds now, at most `most` of them (the last to wait first).
  int wakeReady(int most = INT_MAX) {
    int woken = 0;
    for (Waiter** at = &first_; *at && woken < most;) {
      Waiter* w = *at;
      if (w->ready(w->condition)) {
        *at = w->next;
        wake(w);
        woken++;
      } else {
        at = &w->next;
      }
    }
    return woken;
  }
  // Wakes every wait, whatever its condition says (each looks again).
  void wakeAll() {
    while (Waiter* w = first_) {
      first_ = w->next;
      wake(w);
    }
  }
  bool empty() const { return first_ == nullptr; }

private:
  struct Waiter {
    std::condition_variable cv;
    bool (*ready)(const void*);
    const void* condition;
    Waiter* next = nullptr;
    bool woken = false;
  };

  static void wake(Waiter* w) {
    w->woken = true;
    w->next = nullptr;
    w->cv.notify_one();  // under the lock: the waiter (on its own stack) cannot have left yet
  }

  // Listed until woken or the deadline (none: no limit); false when the deadline ended it.
  template <class Ready>
  bool sleep(std::unique_lock<std::mutex>& guard, Ready& ready, const Deadline* deadline) {
    Waiter self;
    self.ready = [](const void* c) { return (*static_cast<Ready*>(const_cast<void*>(c)))(); };
    self.condition = &ready;
    self.next = first_;
    first_ = &self;
    bool woken = true;
    if (deadline) woken = self.cv.wait_until(guard, *deadline, [&self] { return self.woken; });
    else self.cv.wait(guard, [&self] { return self.woken; });
    if (!self.woken) unlink(&self);
    return woken;
  }
  void unlink(Waiter* w) {
    for (Waiter** at = &first_; *at; at = &(*at)->next)
      if (*at == w) {
        *at = w->next;
        return;
      }
  }

  Waiter* first_ = nullptr;
};
