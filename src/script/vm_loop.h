// Inside the machine: its two dispatch loops and the steps they share. The byte interpreter
// (vm.cpp) runs any code and is the reference of every result; the loop over the decoded form
// (vm_fast.cpp) runs installed programs and gives the same results. Both run on the live
// registers (VM_Live) and are entered only through the run functions of vm.h.
#pragma once
#include <cstdint>
#include <cstring>

#include "script/vm.h"

struct FunctionTable;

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
bool VMLoop_stackUsable(const uint8_t* data, uint32_t dataSize, int32_t sp, int32_t fp);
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
};
VMNativeOutcome VMLoop_callNative(RegisterBlock& live, FunctionTable* functions, uint8_t* data, int32_t sp,
                                  int32_t ip, int32_t fp, uint32_t flags, uint32_t index, uint32_t argc);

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
