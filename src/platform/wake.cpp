/*
 * Ends the main thread's poll through one shared eventfd, written when a flag shows a wait under
 * way.
 */
#include "platform/wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

struct Wake {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::atomic<bool> waiting{false};
};

Wake& wake() {
  static Wake w;
  return w;
}

}  // namespace

int MainWake_fd() { return wake().fd; }

void MainWake_signal() {
  Wake& w = wake();
  // Work must be published before this load and rechecked after beginWait, or a wakeup can be
  // lost.
  if (!w.waiting.load(std::memory_order_seq_cst) || w.fd < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(w.fd, &one, sizeof one);
}

void MainWake_beginWait() { wake().waiting.store(true, std::memory_order_seq_cst); }

bool MainWake_endWait() {
  Wake& w = wake();
  w.waiting.store(false, std::memory_order_seq_cst);
  uint64_t count = 0;
  // One read zeroes the counter however many signals came; with none, EFD_NONBLOCK makes it fail
  // at once.
  return w.fd >= 0 && read(w.fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count != 0;
}
