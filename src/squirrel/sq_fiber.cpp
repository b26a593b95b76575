// Fibers: mapped stacks and the register switch (x86-64 by hand; other processors through
// ucontext, which is slower because it saves the signal mask with a system call).
#include "squirrel/sq_fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNE_FIBER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VARNE_FIBER_ASAN)
#define VARNE_FIBER_ASAN 1
#endif

#ifdef VARNE_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#if !defined(__x86_64__)
#include <ucontext.h>
#endif

namespace sqi {

#if defined(__x86_64__)
extern "C" void sqi_fiber_switch(void** saveSp, void* newSp);
extern "C" void sqi_fiber_call(void** saveSp, void* top, void (*entry)(void*), void* arg);

// sqi_fiber_switch(saveSp, newSp): pushes the registers a callee keeps, stores the stack
// pointer, loads the other one and pops the same set from it. The SSE and x87 control words
// are left alone: they pass across a switch as they pass across a call.
// sqi_fiber_call(saveSp, top, entry, arg): saves the context as sqi_fiber_switch does, calls
// entry(arg) with the stack pointer at top and, when it returns, continues the context stored at
// saveSp then (as sqi_fiber_switch would), which is its own caller's unless the fiber was left
// and continued meanwhile. A call and a return in pairs keep the processor's return predictions.
// Unwinding stops at entry (the frame chain and the unwind information end there).
asm(R"(
  .text
  .p2align 4
  .globl sqi_fiber_switch
  .hidden sqi_fiber_switch
  .type sqi_fiber_switch,@function
sqi_fiber_switch:
  .cfi_startproc
  pushq %rbp
  .cfi_adjust_cfa_offset 8
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  pushq %r12
  .cfi_adjust_cfa_offset 8
  pushq %r13
  .cfi_adjust_cfa_offset 8
  pushq %r14
  .cfi_adjust_cfa_offset 8
  pushq %r15
  .cfi_adjust_cfa_offset 8
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .cfi_endproc
  .size sqi_fiber_switch, .-sqi_fiber_switch

  .p2align 4
  .globl sqi_fiber_call
  .hidden sqi_fiber_call
  .type sqi_fiber_call,@function
sqi_fiber_call:
  .cfi_startproc
  pushq %rbp
  .cfi_adjust_cfa_offset 8
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  pushq %r12
  .cfi_adjust_cfa_offset 8
  pushq %r13
  .cfi_adjust_cfa_offset 8
  pushq %r14
  .cfi_adjust_cfa_offset 8
  pushq %r15
  .cfi_adjust_cfa_offset 8
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  .cfi_undefined rip
  pushq %rdi
  subq $8, %rsp
  xorl %ebp, %ebp
  movq %rcx, %rdi
  callq *%rdx
  addq $8, %rsp
  popq %rdi
  movq (%rdi), %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .cfi_endproc
  .size sqi_fiber_call, .-sqi_fiber_call
)");
#endif

bool FiberAlloc(Fiber* f, size_t size, size_t extra) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size = (size + page - 1) / page * page;
  size_t total = page + size + (extra + page - 1) / page * page;
  void* m = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (m == MAP_FAILED) return false;
  if (mprotect(m, page, PROT_NONE) != 0) {
    munmap(m, total);
    return false;
  }
  f->map = static_cast<char*>(m);
  f->mapSize = total;
  f->lo = f->map + page;
  f->size = size;
  f->asanLo = f->lo;
  f->asanSize = size;
  return true;
}

void FiberFree(Fiber* f) {
  if (f->map) munmap(f->map, f->mapSize);
  f->map = f->lo = nullptr;
  f->size = f->mapSize = 0;
  f->sp = nullptr;
}

namespace {
#ifdef VARNE_FIBER_ASAN
thread_local Fiber* tlsFrom = nullptr;
#endif
}  // namespace

void FiberEntered() {
#ifdef VARNE_FIBER_ASAN
  const void* lo = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(nullptr, &lo, &size);
  if (tlsFrom && !tlsFrom->lo) {
    tlsFrom->asanLo = lo;
    tlsFrom->asanSize = size;
  }
#endif
}

namespace {

// Sanitizer bookkeeping around a change of stack (FiberSwitch, FiberCall and its return).
inline void SwitchStarting(Fiber* from, Fiber* to, bool leaving) {
#ifdef VARNE_FIBER_ASAN
  __sanitizer_start_switch_fiber(leaving ? nullptr : &from->fakeStack, to->asanLo, to->asanSize);
  tlsFrom = from;
#else
  (void)from, (void)to, (void)leaving;
#endif
}
inline void SwitchDone(Fiber* from) {
#ifdef VARNE_FIBER_ASAN
  const void* lo = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(from->fakeStack, &lo, &size);
  if (tlsFrom && !tlsFrom->lo) {
    tlsFrom->asanLo = lo;
    tlsFrom->asanSize = size;
  }
#else
  (void)from;
#endif
}

#if !defined(__x86_64__)
struct UcFiber {
  ucontext_t uc;
};
// A fiber's first frame under ucontext: runs the entry, then continues whoever continued the
// fiber last (its back record).
void UcTrampoline(void* p) {
  Fiber* f = static_cast<Fiber*>(p);
  f->entry(f->arg);
  setcontext(static_cast<ucontext_t*>(f->back->sp));
}
#endif

}  // namespace

void FiberCall(Fiber* from, Fiber* to, void (*entry)(void*), void* arg) {
  SwitchStarting(from, to, false);
#if defined(__x86_64__)
  uintptr_t top = (reinterpret_cast<uintptr_t>(to->lo) + to->size) & ~uintptr_t(15);
  sqi_fiber_call(&from->sp, reinterpret_cast<void*>(top), entry, arg);
#else
  // The context record sits at the top of the stack; the usable stack lies below it.
  uintptr_t top = (reinterpret_cast<uintptr_t>(to->lo) + to->size - sizeof(UcFiber)) & ~uintptr_t(63);
  UcFiber* u = reinterpret_cast<UcFiber*>(top);
  getcontext(&u->uc);
  u->uc.uc_stack.ss_sp = to->lo;
  u->uc.uc_stack.ss_size = top - reinterpret_cast<uintptr_t>(to->lo);
  u->uc.uc_link = nullptr;
  to->entry = entry;
  to->arg = arg;
  to->back = from;
  makecontext(&u->uc, reinterpret_cast<void (*)()>(UcTrampoline), 1, to);
  ucontext_t here;
  from->sp = &here;
  swapcontext(&here, &u->uc);
#endif
  SwitchDone(from);
}

void FiberReturning(Fiber* self, Fiber* back) { SwitchStarting(self, back, true); }

void FiberSwitch(Fiber* from, Fiber* to) {
  SwitchStarting(from, to, false);
#if defined(__x86_64__)
  sqi_fiber_switch(&from->sp, to->sp);
#else
  ucontext_t here;
  from->sp = &here;
  swapcontext(&here, static_cast<ucontext_t*>(to->sp));
#endif
  SwitchDone(from);
}

}  // namespace sqi
