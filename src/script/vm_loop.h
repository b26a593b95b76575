// Inside the machine: its two dispatch loops and the steps they share. The byte interpreter
// (vm.cpp) runs any code and is the reference of every result; the loop over the decoded form
// (vm_fast.cpp) runs installed programs and gives the same results. Both run on the live
// registers (VM_Live) and are entered only through the run functions of vm.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/natives.h"
#include "script/vm.h"

struct VMInstr;

// The machine's live state: one for the process (main thread only), defined in vm.cpp.
struct VMLiveState {
  RegisterBlock registers;
  RegisterBlock* block = nullptr;  // the block the live registers belong to
  int runDepth = 0;                // runs in progress (natives may nest VM_Call)
  uint32_t replaced = 0;           // counts replacements of the live registers
  int32_t currentNative = -1;
  // The FP of the frame the VM_Call whose run is in progress made (-1: none), for the loop over
  // the decoded form's handlers that run out of it.
  intptr_t callFrame = -1;
};
extern VMLiveState VMLoop_live;

// The frame VM_Call made: a LEAVE that pops it ends the run with the value.
struct VMCallExit {
  int32_t retSlot = -1;  // stack offset of the return address pushed by VM_Call
  bool returned = false;
  int32_t value = 0;
};

// A cell of the data area (unaligned, host order: the machine is little-endian like its images).
inline int32_t VMLoop_read(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Run up to maxSteps instructions from the live registers; 0 when the machine stopped, awaits,
// halted or returned from the VM_Call frame. The steps taken go to *steps when given.
int VMLoop_runBytes(uint64_t maxSteps, VMCallExit* call, uint64_t* steps);
int VMLoop_runDecoded(uint64_t maxSteps, VMCallExit* call, uint64_t* steps);

// The stack registers a run can work with: a data area holding the stack, SP and FP inside it.
inline bool VMLoop_stackUsable(const uint8_t* data, uint32_t dataSize, int32_t sp, int32_t fp) {
  // 0 <= sp, fp <= VM_STACK_SIZE, each as one unsigned comparison.
  return data && dataSize >= uint32_t(VM_STACK_SIZE) && uint32_t(sp) <= uint32_t(VM_STACK_SIZE) &&
         uint32_t(fp) <= uint32_t(VM_STACK_SIZE);
}
// DIV and MOD: by zero gives 0 (with a debug line naming the IP), INT_MIN / -1 gives INT_MIN
// (remainder 0).
int32_t VMLoop_divMod(bool div, int32_t a, int32_t b, int32_t ip);

// CALL_C and CALL_CB: the native `index` with the argc cells at SP. The registers given are
// the machine's before the call; afterwards the live registers hold its state (a native may
// move, stop, suspend or replace them). A fault before the call comes back as its text with
// nothing changed; `after` tells a fault of the registers the native left.
struct VMNativeOutcome {
  const char16_t* fault = nullptr;
  bool after = false;
  bool replaced = false;  // the live registers were replaced: every register may differ
  bool kept = false;      // the native left SP, IP, FP and the flags as the call set them
};
// Inline in both loops: a native call is the most frequent way out of them. Forced only where
// the compiler optimizes: unoptimized (the sanitizer build compiles the dispatch loop so), forcing
// it into the loop costs the compiler four minutes of branch analysis over the whole loop.
#if defined(__OPTIMIZE__)
#define VM_LOOP_INLINE [[gnu::always_inline]] inline
#else
#define VM_LOOP_INLINE inline
#endif
VM_LOOP_INLINE VMNativeOutcome VMLoop_callNative(RegisterBlock& L, FunctionTable* functions, uint8_t* data, int32_t sp,
                                         int32_t ip, int32_t fp, uint32_t flags, uint32_t index, uint32_t argc) {
  VMNativeOutcome out;
  if (!functions || index >= functions->callable.size()) {
    out.fault = u"native index outside the table";
    return out;
  }
  if (argc && sp > VM_STACK_SIZE - 4 * int32_t(argc)) {
    out.fault = u"stack underflow";
    return out;
  }
  int32_t newSp = sp + 4 * int32_t(argc) - 4;
  if (newSp < 0) {
    out.fault = u"stack overflow";
    return out;
  }
  // The native gets its own copy of the arguments: their cells are free stack once it runs, and
  // a subroutine it runs pushes there. Up to four cells are copied as four and up to eight as
  // eight (the data area goes on past the stack), a cell at a time: the pushes have just written
  // them a cell at a time, and wider loads of them would wait for those stores.
  int32_t cells[256];
  if (argc <= 4 && uint64_t(sp) + 16 <= L.dataSize) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) cells[i] = VMLoop_read(data + sp + 4 * i);
  } else if (argc <= 8 && uint64_t(sp) + 32 <= L.dataSize) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) cells[i] = VMLoop_read(data + sp + 4 * i);
  } else {
    memcpy(cells, data + sp, 4 * size_t(argc));
  }
  // SP, IP, FP and the flags (the block's first 16 bytes) as two words: stored for the native,
  // compared with what it left.
  static_assert(offsetof(RegisterBlock, ip) == 4 && offsetof(RegisterBlock, fp) == 8 &&
                offsetof(RegisterBlock, flags) == 12);
  const uint64_t set[2] = {uint32_t(newSp) | uint64_t(uint32_t(ip)) << 32, uint32_t(fp) | uint64_t(flags) << 32};
  memcpy(static_cast<void*>(&L), set, sizeof set);
  uint32_t replacedBefore = VMLoop_live.replaced;
  int32_t got = 0;
  if (NativeFn native = functions->callable[index]) {
    VMLoop_live.currentNative = int32_t(index);
    got = native(L.processor, cells, int32_t(argc));
    VMLoop_live.currentNative = -1;
  }
  out.replaced = VMLoop_live.replaced != replacedBefore;
  uint64_t left[2];
  memcpy(left, &L, sizeof left);
  if (!out.replaced && left[0] == set[0] && left[1] == set[1]) {
    // The registers and areas the call was made with: the stack was usable then (each loop
    // checks it before running and keeps it so) and the checks above hold SP inside it.
    out.kept = true;
    memcpy(data + newSp, &got, 4);
    return out;
  }
  if (!VMLoop_stackUsable(L.data, L.dataSize, L.sp, L.fp)) {
    out.fault = u"registers outside the stack after a native";
    out.after = true;
    return out;
  }
  // A native that replaced the live registers (a jump of its own processor) has no result cell.
  if (!out.replaced) memcpy(L.data + newSp, &got, 4);
  return out;
}

// Moves n units (1 to 16) of text from one area to another (the two apart), as two moves that
// may overlap each other.
inline void VMLoop_moveShortText(uint8_t* to, const uint8_t* from, uint32_t n) {
  auto two = [&](auto word) {
    uint32_t bytes = 2 * n - uint32_t(sizeof(word));
    decltype(word) head, tail;
    memcpy(&head, from, sizeof(word));
    memcpy(&tail, from + bytes, sizeof(word));
    memcpy(to, &head, sizeof(word));
    memcpy(to + bytes, &tail, sizeof(word));
  };
  struct Wide {
    char bytes[16];
  };
  if (n >= 8) two(Wide{});
  else if (n >= 4) two(uint64_t{});
  else if (n >= 2) two(uint32_t{});
  else memcpy(to, from, 2);
}

// The copy of a TEXT_COPY entry (script/vm_code.h) run with SP, on the live registers' program
// (they are the loop's own while it runs): the destination's address where the native's quick
// form is strcpy's or strcat's and it takes the text whole, with the text copied and the
// literal's length kept in the entry; 0, nothing written, where NATIVE_CALL(1) is to run it.
// A strcpy of a short literal is checked once under the function table's stamp (vm_code.h).
int32_t VMLoop_copyLiteral(VMInstr* entry, intptr_t sp);
// The same for a TEXT_COPY_TOP entry (script/vm_code.h), the text's address in the cell at SP:
// the destination's address where strcpy's or strcat's quick form takes the text whole, with
// the same copy made; 0, nothing written, where NATIVE_CALL(0) is to run it.
int32_t VMLoop_copyText(VMInstr* entry, intptr_t sp);

// LEAVE_FUNC and LEAVE_FUNC_STD up to the return address: the result cell, then SP = FP and
// the saved FP and IP popped. The registers come back as they are then, a fault as its text
// (with the registers as they were when it struck). Values in and out, so that the loops keep
// their registers in machine registers.
struct VMPoppedFrame {
  const char16_t* fault = nullptr;
  int32_t sp = 0;
  int32_t fp = 0;
  int32_t value = 0;
  int32_t ip = 0;           // the saved IP
  bool leavesCall = false;  // the frame VM_Call made
};
inline VMPoppedFrame VMLoop_popFrame(const uint8_t* data, int32_t sp, int32_t fp, const VMCallExit* call) {
  VMPoppedFrame out;
  out.sp = sp;
  out.fp = fp;
  if (sp > VM_STACK_SIZE - 4) {
    out.fault = u"stack underflow";
    return out;
  }
  out.value = VMLoop_read(data + sp);
  out.sp = fp;
  if (out.sp > VM_STACK_SIZE - 8) {
    out.fault = u"stack underflow";
    return out;
  }
  int32_t savedFp = VMLoop_read(data + out.sp);
  out.ip = VMLoop_read(data + out.sp + 4);
  out.leavesCall = call && out.sp + 4 == call->retSlot;
  out.sp += 8;
  if (savedFp < 0 || savedFp > VM_STACK_SIZE) {
    out.fault = u"frame pointer outside the stack";
    return out;
  }
  out.fp = savedFp;
  return out;
}
