// Execution stacks of their own for the script's coroutines (generators, threads and the
// outermost call of a VM, which may be suspended and woken up by the host): a fiber is a
// machine stack and the registers saved when it is left. The switch saves only what the
// calling convention asks a callee to keep, so it costs a few instructions.
#pragma once
#include <cstddef>

namespace sqi {

struct Fiber {
  void* sp = nullptr;        // saved stack pointer while the fiber is not running
  char* lo = nullptr;        // its stack (null for a thread's own stack, which it did not make)
  size_t size = 0;
  char* map = nullptr;       // the mapping (guard page included)
  size_t mapSize = 0;
  void* fakeStack = nullptr; // address sanitizer bookkeeping across switches
  const void* asanLo = nullptr;  // the stack's bounds as the sanitizer saw them
  size_t asanSize = 0;
};

// Maps a stack of `size` bytes (plus a guard page) for a fiber; false when the system refuses.
bool FiberAlloc(Fiber* f, size_t size);
void FiberFree(Fiber* f);
// Prepares the fiber to run entry(arg) on its stack at the next switch to it. The entry must
// never return: it ends by switching away for good.
void FiberPrepare(Fiber* f, void (*entry)(void*), void* arg);
// Saves the running context in `from` and continues `to`. `leaving` says `from` will never be
// resumed (its stack may then be reused).
void FiberSwitch(Fiber* from, Fiber* to, bool leaving = false);
// To be called first thing in an entry function (sanitizer bookkeeping of the first switch).
void FiberEntered();

}  // namespace sqi
