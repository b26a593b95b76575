// Coroutines: generators (yield and resume), threads (newthread, call, wakeup, suspend) and the
// outermost call of a VM, which a native may suspend (sq_suspendvm) until the host wakes it up
// (sq_wakeupvm). Each runs on a fiber with a value stack of its own, so its frames stay as they
// are while it waits; the VM's call records and trap counts move in and out with it.
#pragma once
#include <exception>
#include <vector>

#include "squirrel/sq_fiber.h"
#include "squirrel/sq_vm.h"

namespace sqi {

// The part of the VM's state that belongs to the stack being run.
struct ExecState {
  Value* stk = nullptr;
  uint32_t stackMax = 0, top = 0, stackbase = 0;
  const char* nativeStackBase = nullptr;
};

// A fiber with its value stack, kept for reuse once a coroutine is done with it.
struct CoroStack {
  Fiber fiber;
  Value* values = nullptr;
  uint32_t nvalues = 0;
  size_t valuesBytes = 0;
};

struct Coroutine {
  enum Kind : uint8_t { K_ROOT, K_THREAD, K_GENERATOR };
  enum State : uint8_t { IDLE, RUNNING, SUSPENDED, DEAD };
  SQVM* v = nullptr;
  Kind kind = K_GENERATOR;
  State state = IDLE;
  bool killing = false;  // being unwound (its owner is freed, or the VM closes)
  bool killed = false;
  bool started = false;  // a generator has run (a fresh one has no frames yet)
  CoroStack* stack = nullptr;  // while it has frames (the outermost call's: kept between calls)
  ExecState own;               // its state while another stack runs
  ExecState resumerState;      // the state of whoever resumed it, while it runs
  Fiber resumer;               // the context of whoever entered it last
  Coroutine* up = nullptr;     // the coroutine that resumed it (null: a host stack)
  Coroutine* innermost = nullptr;  // a suspended thread: the coroutine it was suspended in
  size_t callsBase = 0;        // its first call record in v->calls while it runs
  size_t callsOffset = 0;      // inside a suspended thread: callsBase - the thread's
  size_t execsBase = 0;        // v->execs.size() when it was entered
  std::vector<CallInfo> savedCalls;
  int traps = 0;               // script try blocks active in its frames
  Value func;                  // generator: its closure; thread: its function
  std::vector<Value> args;     // arguments (this first) of the next start
  int nargs = 0;               // the outermost call's: already on its value stack
  Value transfer;              // the value handed over at the last switch
  bool hasError = false;
  Value error;
  std::exception_ptr hostException;
  GcObj* owner = nullptr;      // the generator or thread object (memory accounting)
  // A thread's debug hook (each thread has its own, the one set when it was made until it sets
  // another): kept here while it does not run; while it runs, it is the VM's and this holds its
  // resumer's (they change places at each switch).
  Value hook;
  bool resumerHookOn = false;
  Value weakThis;  // a generator: the weak reference to its `this` it holds while it waits
  Coroutine* prevHeld = nullptr;  // list of coroutines holding frames (v->heldCoros)
  Coroutine* nextHeld = nullptr;
};

struct Generator : GcObj {
  Coroutine co;
  explicit Generator(SharedState* ss) : GcObj(ss, OT_GENERATOR) {}
  ~Generator() override;
  void clearRefs() override;
};

struct Thread : GcObj {
  Coroutine co;
  explicit Thread(SharedState* ss) : GcObj(ss, OT_THREAD) {}
  ~Thread() override;
  void clearRefs() override;
};

// Calling a generator function: its generator, holding the arguments (popped).
void MakeGenerator(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out);
// `resume g`; also each step of foreach over a generator.
void ResumeGenerator(SQVM* v, const Value& g, Value& out);
// `yield value` in a generator's body.
void YieldValue(SQVM* v, const Value& value);
// A native returned SQ_SUSPEND_FLAG with `value`: suspends the innermost thread (or the
// outermost call) and gives what it is woken up with.
void SuspendFromNative(SQVM* v, const Value& value, Value& woken);
// The outermost call of the host: on a coroutine, so that it may be suspended. The callee's
// arguments are stk[base, base + nargs).
void CallOutermost(SQVM* v, const Value& callee, uint32_t base, int nargs, Value& out);
// sq_wakeupvm: continues the suspended outermost call.
void WakeupRoot(SQVM* v, const Value& value, Value& out);
// The first call record of the running coroutine (0 on a host stack).
inline size_t CallsBase(SQVM* v) { return v->curCoro ? v->curCoro->callsBase : 0; }
// Unwinds every suspended coroutine (sq_close) and frees the kept stacks.
void DestroyCoroutines(SQVM* v);
// Default delegates of generators and threads; the base functions newthread, suspend,
// setdebughook and enabledebuginfo.
void RegisterCoroutineLib(SQVM* v);
void RegisterCoroutineBase(SQVM* v);

}  // namespace sqi
