// Execution stacks of their own for the script's coroutines (generators, threads and the
// outermost call of a VM, which may be suspended and woken up by the host): a fiber is a
// machine stack and the registers saved when it is left. A coroutine starts with a plain call on
// its stack (FiberCall, which costs a call and a few moves) and returns through it; only a
// coroutine that waits (a yield, a suspension) and is continued later switches, and the switch
// saves only what the calling convention asks a callee to keep.
#pragma once
#include <cstddef>

namespace sqi {

struct Fiber {
  void* sp = nullptr;        // saved stack pointer while the fiber is not running
  char* lo = nullptr;        // its stack (null for a thread's own stack, which it did not make)
  size_t size = 0;
  char* map = nullptr;       // the mapping (guard page and extra bytes included)
  size_t mapSize = 0;
  void* fakeStack = nullptr; // address sanitizer bookkeeping across switches
  const void* asanLo = nullptr;  // the stack's bounds as the sanitizer saw them
  size_t asanSize = 0;
#if !defined(__x86_64__)
  void (*entry)(void*) = nullptr;  // FiberCall through ucontext: what to run, where to return
  void* arg = nullptr;
  Fiber* back = nullptr;
#endif
};

// Maps a stack of `size` bytes for a fiber, with a guard page below it and `extra` bytes above
// its top (f->lo + f->size) for the caller, in one mapping; false when the system refuses.
bool FiberAlloc(Fiber* f, size_t size, size_t extra = 0);
void FiberFree(Fiber* f);
// Runs entry(arg) on the fiber `to`, from the top of its stack, as a plain call: saves the running
// context in `from` and returns when entry returns, to the context then saved in `from` (the
// caller's, unless the fiber was left and continued meanwhile: then whoever continued it last).
// Entry starts with FiberEntered and ends with FiberReturning.
void FiberCall(Fiber* from, Fiber* to, void (*entry)(void*), void* arg);
// Saves the running context in `from` and continues `to`.
void FiberSwitch(Fiber* from, Fiber* to);
// Sanitizer bookkeeping: first thing in an entry function; last thing before it returns to
// `back` (the fiber record its FiberCall saved to).
void FiberEntered();
void FiberReturning(Fiber* self, Fiber* back);

}  // namespace sqi
