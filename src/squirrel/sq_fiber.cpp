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
extern "C" void sqi_fiber_start();

// sqi_fiber_switch(saveSp, newSp): pushes the registers a callee keeps, stores the stack
// pointer, loads the other one and pops the same set from it. The SSE and x87 control words
// are left alone: they pass across a switch as they pass across a call.
// sqi_fiber_start: where a new fiber's first switch returns to; calls entry(arg) from r13/r12.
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
  .globl sqi_fiber_start
  .hidden sqi_fiber_start
  .type sqi_fiber_start,@function
sqi_fiber_start:
  .cfi_startproc
  .cfi_undefined rip
  xorl %ebp, %ebp
  movq %r12, %rdi
  callq *%r13
  ud2
  .cfi_endproc
  .size sqi_fiber_start, .-sqi_fiber_start
)");
#endif

bool FiberAlloc(Fiber* f, size_t size) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size = (size + page - 1) / page * page;
  size_t total = size + page;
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

#if defined(__x86_64__)
void FiberPrepare(Fiber* f, void (*entry)(void*), void* arg) {
  // Laid out as sqi_fiber_switch pops it: r15, r14, r13 (entry), r12 (arg), rbx, rbp, then the
  // return address (sqi_fiber_start), which leaves the stack 16-byte aligned before its call.
  uintptr_t top = (reinterpret_cast<uintptr_t>(f->lo) + f->size) & ~uintptr_t(15);
  top -= 16;
  uint64_t* p = reinterpret_cast<uint64_t*>(top - 56);
  memset(p, 0, 64);
  p[2] = reinterpret_cast<uint64_t>(entry);  // r13
  p[3] = reinterpret_cast<uint64_t>(arg);    // r12
  p[6] = reinterpret_cast<uint64_t>(&sqi_fiber_start);
  f->sp = p;
}
#else
namespace {
struct UcFiber {
  ucontext_t uc;
};
}  // namespace
void FiberPrepare(Fiber* f, void (*entry)(void*), void* arg) {
  // The context record sits at the top of the stack; the usable stack lies below it.
  uintptr_t top = (reinterpret_cast<uintptr_t>(f->lo) + f->size - sizeof(UcFiber)) & ~uintptr_t(63);
  UcFiber* u = reinterpret_cast<UcFiber*>(top);
  getcontext(&u->uc);
  u->uc.uc_stack.ss_sp = f->lo;
  u->uc.uc_stack.ss_size = top - reinterpret_cast<uintptr_t>(f->lo);
  u->uc.uc_link = nullptr;
  makecontext(&u->uc, reinterpret_cast<void (*)()>(entry), 1, arg);
  f->sp = &u->uc;
}
#endif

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

void FiberSwitch(Fiber* from, Fiber* to, bool leaving) {
#ifdef VARNE_FIBER_ASAN
  __sanitizer_start_switch_fiber(leaving ? nullptr : &from->fakeStack, to->asanLo, to->asanSize);
  tlsFrom = from;
#else
  (void)leaving;
#endif
#if defined(__x86_64__)
  sqi_fiber_switch(&from->sp, to->sp);
#else
  ucontext_t here;
  from->sp = &here;
  swapcontext(&here, static_cast<ucontext_t*>(to->sp));
#endif
#ifdef VARNE_FIBER_ASAN
  const void* lo = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(from->fakeStack, &lo, &size);
  if (tlsFrom && !tlsFrom->lo) {
    tlsFrom->asanLo = lo;
    tlsFrom->asanSize = size;
  }
#endif
}

}  // namespace sqi
