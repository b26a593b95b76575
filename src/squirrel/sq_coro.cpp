// Coroutines (generators, threads, the suspendable outermost call) and the debug hook.
//
// A coroutine runs on a fiber with a value stack of its own. Entering one saves the running
// stack's state (ExecState) and puts the coroutine's in its place; its call records are
// appended to v->calls and its script try blocks counted in the current entry. Leaving it
// (yield, suspend, end) does the reverse, so the records and counts of a coroutine that waits
// are kept with it and the VM looks as if it had never run. A thread suspended while it had
// resumed generators keeps the whole chain: waking it up enters the innermost one again.
#include "squirrel/sq_coro.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>

namespace sqi {
namespace {

// Thrown at the point where a coroutine waits, to unwind its frames when it is dropped.
struct FiberKill {};

constexpr uint32_t kCoroValues = 65536;  // value stack slots of a coroutine (as the VM's)
constexpr size_t kPoolSize = 4;
constexpr int kMappingsPerStack = 2;  // a stack's mapping and its guard page

ExecState Capture(SQVM* v) { return {v->stk, v->stackMax, v->top, v->stackbase, v->nativeStackBase}; }
void Apply(SQVM* v, const ExecState& s) {
  v->stk = s.stk;
  v->stackMax = s.stackMax;
  v->top = s.top;
  v->stackbase = s.stackbase;
  v->nativeStackBase = s.nativeStackBase;
}

// The system's limit on the mappings of a process.
int MaxMapCount() {
  int fd = open("/proc/sys/vm/max_map_count", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 65530;
  char buf[32] = {};
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  long count = n > 0 ? strtol(buf, nullptr, 10) : 0;
  return count > 0 && count < INT32_MAX ? static_cast<int>(count) : 65530;
}

// The coroutine stacks of the whole process (every VM's, kept ones included). Scripts may hold
// up to a quarter of the process's mappings in them: the rest of the process (its allocations,
// libraries, threads, pictures) keeps the others, and a script making coroutines past the limit
// gets "out of memory". The stacks of the hosts' outermost calls (one or two a VM) always count
// but are never refused.
struct StackCount {
  std::atomic<int> live{0};
  int limit = MaxMapCount() / 4 / kMappingsPerStack;
};
StackCount& stackCount() {
  static StackCount count;
  return count;
}

void FreeStack(CoroStack* s) {
  FiberFree(&s->fiber);
  delete s;
  stackCount().live.fetch_sub(1, std::memory_order_relaxed);
}

// A fiber twice the native stack limit: the interpreter's checks stop scripts at the limit,
// the rest is room for what runs unchecked below a check (compiling, regexp matching). The value
// stack lies above the fiber's top, in the same mapping.
CoroStack* TakeStack(SQVM* v, bool forHost) {
  size_t want = std::max<size_t>(v->nativeStackLimit * 2, 256u << 10);
  while (!v->stackPool.empty()) {
    CoroStack* s = v->stackPool.back();
    v->stackPool.pop_back();
    if (s->fiber.size >= want) return s;
    FreeStack(s);
  }
  StackCount& count = stackCount();
  if (count.live.fetch_add(1, std::memory_order_relaxed) >= count.limit && !forHost) {
    count.live.fetch_sub(1, std::memory_order_relaxed);
    RaiseMsg(v, u"out of memory");
  }
  std::unique_ptr<CoroStack> s;
  size_t bytes = size_t(kCoroValues) * sizeof(Value);
  try {
    s = std::make_unique<CoroStack>();
  } catch (const std::bad_alloc&) {
  }
  if (!s || !FiberAlloc(&s->fiber, want, bytes)) {
    count.live.fetch_sub(1, std::memory_order_relaxed);
    RaiseMsg(v, u"out of memory");
  }
  // Zeroed pages are a stack of nulls (OT_NULL is 0).
  s->values = reinterpret_cast<Value*>(s->fiber.lo + s->fiber.size);
  s->nvalues = kCoroValues;
  s->valuesBytes = bytes;
  return s.release();
}

// A finished coroutine's stack (its values all null again): its pages go back to the system
// (zero again when touched), the mappings are kept for the next one.
void GiveBackStack(SQVM* v, CoroStack* s) {
  if (v->stackPool.size() >= kPoolSize || v->closed) {
    FreeStack(s);
    return;
  }
  constexpr size_t kKeep = 64u << 10;
  if (s->fiber.size > kKeep) madvise(s->fiber.lo, s->fiber.size - kKeep, MADV_DONTNEED);
  madvise(s->values, s->valuesBytes, MADV_DONTNEED);
  v->stackPool.push_back(s);
}

void Hold(SQVM* v, Coroutine* c) {
  c->prevHeld = nullptr;
  c->nextHeld = v->heldCoros;
  if (v->heldCoros) v->heldCoros->prevHeld = c;
  v->heldCoros = c;
}
void Unhold(SQVM* v, Coroutine* c) {
  if (c->prevHeld) c->prevHeld->nextHeld = c->nextHeld;
  else if (v->heldCoros == c) v->heldCoros = c->nextHeld;
  if (c->nextHeld) c->nextHeld->prevHeld = c->prevHeld;
  c->prevHeld = c->nextHeld = nullptr;
}

// The memory a waiting coroutine keeps (its machine stack and values in use) counts against the
// VM's cap while it waits.
void AccountAway(SQVM* v, Coroutine* c) {
  if (!c || !c->owner || !c->stack) return;
  char marker;
  const char* top = c->stack->fiber.lo + c->stack->fiber.size;
  size_t used = top > &marker ? static_cast<size_t>(top - &marker) : 0;
  c->owner->ss->adjust(c->owner, 256 + used + size_t(v->top) * sizeof(Value));
}
void AccountBack(Coroutine* c) {
  if (c && c->owner) c->owner->ss->adjust(c->owner, 256);
}

int ChainTraps(Coroutine* inner, Coroutine* outer) {
  int n = 0;
  for (Coroutine* y = inner;; y = y->up) {
    n += y->traps;
    if (y == outer) break;
  }
  return n;
}

void CoroEntry(void* arg);

// A thread's hook and the VM's change places (see Coroutine::hook); each keeps its reference.
inline void SwapHooks(SQVM* v, Coroutine* c) {
  SQObject held = c->hook;
  static_cast<SQObject&>(c->hook) = v->debugHook;
  static_cast<SQObject&>(v->debugHook) = held;
}

// Enters c from the running stack, whose context is saved in c->resumer: a fresh start calls
// CoroEntry on c's stack, anything else continues where it waits. Returns when c (or a coroutine
// inside it) leaves or ends.
[[gnu::always_inline]] inline void Enter(SQVM* v, Coroutine* c, bool fresh) {
  c->callsBase = v->calls.size();
  c->execsBase = v->execs.size();
  c->resumerState = Capture(v);
  c->up = v->curCoro;
  c->state = Coroutine::RUNNING;
  if (c->kind == Coroutine::K_THREAD) {
    c->resumerHookOn = v->hookOn;
    SwapHooks(v, c);
    v->hookOn = !v->debugHook.isNull();
  }
  if (fresh) {  // nothing kept: no call records, try blocks, inner coroutines or hold
    Apply(v, c->own);
    v->curCoro = c;
    FiberCall(&c->resumer, &c->stack->fiber, CoroEntry, c);
    return;
  }
  Coroutine* x = c->innermost ? c->innermost : c;
  for (Coroutine* y = x; y != c; y = y->up) y->callsBase = c->callsBase + y->callsOffset;
  if (!c->savedCalls.empty()) {
    v->calls.insert(v->calls.end(), c->savedCalls.data(), c->savedCalls.data() + c->savedCalls.size());
    c->savedCalls.clear();
  }
  if (!v->execs.empty()) v->execs.back().traps += ChainTraps(x, c);
  c->innermost = nullptr;
  Unhold(v, c);
  Apply(v, x->own);
  v->curCoro = x;
  FiberSwitch(&c->resumer, &x->stack->fiber);
}

// Takes the chain from the running coroutine x up to c (c == x but for a thread suspended in a
// generator) out of the VM, which goes back to c's resumer's state.
void Detach(SQVM* v, Coroutine* c, Coroutine* x, Coroutine::State state, bool finishing) {
  if (c->kind == Coroutine::K_THREAD) {
    SwapHooks(v, c);
    v->hookOn = c->resumerHookOn;
  }
  if (finishing) {  // c == x, its frames and try blocks are gone and it keeps nothing
    Apply(v, c->resumerState);
    v->curCoro = c->up;
    c->state = state;
    c->innermost = nullptr;
    return;
  }
  x->own = Capture(v);
  for (Coroutine* y = x; y != c; y = y->up) y->callsOffset = y->callsBase - c->callsBase;
  if (v->calls.size() > c->callsBase) {
    c->savedCalls.assign(v->calls.begin() + static_cast<ptrdiff_t>(c->callsBase), v->calls.end());
    v->calls.resize(c->callsBase);
  }
  if (!v->execs.empty()) v->execs.back().traps -= ChainTraps(x, c);
  if (!finishing) AccountAway(v, x);
  Apply(v, c->resumerState);
  v->curCoro = c->up;
  c->state = state;
  c->innermost = x != c ? x : nullptr;
  if (state == Coroutine::SUSPENDED) Hold(v, c);
}

// Leaves the chain for c's resumer; returns when c is entered again.
void Leave(SQVM* v, Coroutine* c, Coroutine* x, Coroutine::State state) {
  Detach(v, c, x, state, false);
  FiberSwitch(&x->stack->fiber, &c->resumer);
  AccountBack(x);
  if (x->killing) throw FiberKill{};
}

void Start(SQVM* v, Coroutine* c) {
  if (!c->stack) c->stack = TakeStack(v, false);
  CoroStack* s = c->stack;
  c->own = {s->values, s->nvalues, 0, 0, s->fiber.lo + s->fiber.size};
}

// Runs c until it yields, is suspended or ends, handing it `in` (what its yield or suspend
// gives back); `out` is what it handed over. Errors of its body continue here.
[[gnu::always_inline]] inline void Resume(SQVM* v, Coroutine* c, const Value& in, Value& out) {
  if (static_cast<int>(v->calls.size()) >= v->callDepthLimit) RaiseMsg(v, u"stack overflow");
  if (--v->ss->ticks < 0) BudgetCheck(v);
  bool fresh = c->state == Coroutine::IDLE || (c->kind == Coroutine::K_GENERATOR && !c->started);
  if (fresh) {
    Start(v, c);
    c->started = true;
  }
  c->transfer = in;
  Coroutine* me = v->curCoro;
  AccountAway(v, me);
  Enter(v, c, fresh);
  AccountBack(me);
  Value result = std::move(c->transfer);
  if (c->state != Coroutine::RUNNING && c->state != Coroutine::SUSPENDED) {
    if (c->kind != Coroutine::K_ROOT) {
      CoroStack* s = c->stack;
      c->stack = nullptr;
      GiveBackStack(v, s);
    }
    if (c->killed && me && me->killing) throw FiberKill{};
    if (c->hostException) {
      std::exception_ptr e = c->hostException;
      c->hostException = nullptr;
      std::rethrow_exception(e);
    }
    if (c->hasError) {
      c->hasError = false;
      Value err = std::move(c->error);
      throw ScriptError{err};
    }
  }
  out = std::move(result);
}

void RunBody(SQVM* v, Coroutine* c) {
  int n;
  if (c->kind == Coroutine::K_ROOT) {
    n = c->nargs;  // already on its stack (CallOutermost)
    c->nargs = 0;
    v->top = static_cast<uint32_t>(n);
  } else {
    n = static_cast<int>(c->args.size());
    for (Value& a : c->args) Push(v, std::move(a));
    c->args.clear();
    if (c->kind == Coroutine::K_GENERATOR && n > 0) DerefWeak(v->stk[0]);  // see MakeGenerator
  }
  Value out;
  if (c->kind == Coroutine::K_GENERATOR) CallClosure(v, clo(c->func), 0, n, out, true);
  else Call(v, c->func, 0, n, out);
  c->transfer = std::move(out);
}

void RunOnce(SQVM* v, Coroutine* c) {
  try {
    CatchOutOfMemory(v, [&] { RunBody(v, c); });
  } catch (FiberKill&) {
    c->killed = true;
  } catch (ScriptError& e) {
    c->hasError = true;
    c->error = std::move(e.value);
  } catch (...) {
    c->hostException = std::current_exception();
  }
  PopTo(v, 0);
  if (c->killed || c->hasError || c->hostException) c->transfer.reset();
  c->killing = false;
  c->traps = 0;
}

void CoroEntry(void* arg) {
  FiberEntered();
  Coroutine* c = static_cast<Coroutine*>(arg);
  SQVM* v = c->v;
  RunOnce(v, c);
  Detach(v, c, c, c->kind == Coroutine::K_GENERATOR ? Coroutine::DEAD : Coroutine::IDLE, true);
  FiberReturning(&c->stack->fiber, &c->resumer);
}

// Unwinds a waiting coroutine's frames (and those of the generators it waits inside). Runs no
// script code; called from destructors too.
void Kill(SQVM* v, Coroutine* c) {
  if (!c->stack || c->state != Coroutine::SUSPENDED) return;
  if (c->kind == Coroutine::K_GENERATOR && !c->started) return;
  for (Coroutine* y = c->innermost ? c->innermost : c;; y = y->up) {
    y->killing = true;
    if (y == c) break;
  }
  c->transfer.reset();
  Enter(v, c, false);
  c->killing = false;
  c->transfer.reset();
  c->error.reset();
  c->hasError = false;
  c->hostException = nullptr;
  if (c->kind != Coroutine::K_ROOT && c->stack) {
    CoroStack* s = c->stack;
    c->stack = nullptr;
    GiveBackStack(v, s);
  }
}

void DropCoroutine(Coroutine& c) {
  SQVM* v = c.v;
  if (!v) return;
  if (c.stack && c.state == Coroutine::SUSPENDED && !c.owner->ss->closing) Kill(v, &c);
  Unhold(v, &c);
  if (c.stack) {
    FreeStack(c.stack);
    c.stack = nullptr;
  }
}

void ClearCoroutine(Coroutine& c) {
  c.func.reset();
  c.args.clear();
  c.transfer.reset();
  c.error.reset();
  c.hook.reset();
  c.weakThis.reset();
}

}  // namespace

Generator::~Generator() { DropCoroutine(co); }
void Generator::clearRefs() { ClearCoroutine(co); }
Thread::~Thread() { DropCoroutine(co); }
void Thread::clearRefs() { ClearCoroutine(co); }

void MakeGenerator(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out) {
  (void)nargs;
  Generator* g = new Generator(v->ss.get());
  Value gv(g);
  g->co.v = v;
  g->co.kind = Coroutine::K_GENERATOR;
  g->co.state = Coroutine::SUSPENDED;
  g->co.owner = g;
  g->co.func = Value(c);
  g->co.args.assign(v->stk + base, v->stk + v->top);
  // A generator holds its `this` weakly while it waits (the object may go; it reads as null then).
  if (!g->co.args.empty()) g->co.args[0] = g->co.weakThis = WeakRefTo(v->ss.get(), g->co.args[0]);
  PopTo(v, base);
  v->ss->adjust(g, 256 + g->co.args.size() * sizeof(Value));
  out = std::move(gv);
}

void ResumeGenerator(SQVM* v, const Value& gv, Value& out) {
  Value keep = gv;
  Coroutine* c = &gv.as<Generator>()->co;
  if (c->state == Coroutine::DEAD) RaiseMsg(v, u"resuming dead generator");
  if (c->state == Coroutine::RUNNING) RaiseMsg(v, u"resuming active generator");
  Resume(v, c, Value(), out);
}

namespace {
// An event of the frame on top for the debug hook.
[[gnu::noinline]] void FrameHook(SQVM* v, SQInteger event) {
  const CallInfo& ci = v->calls.back();
  CallHook(v, event, static_cast<Closure*>(ci.closure), ci.line);
}
}  // namespace

// The generator's frame returns at each yield and is called again at each resume (debug hook
// events), and holds its `this` weakly meanwhile.
void YieldValue(SQVM* v, const Value& value) {
  Coroutine* g = v->curCoro;
  if (!g || g->kind != Coroutine::K_GENERATOR || v->calls.size() != g->callsBase + 1)
    RaiseMsg(v, u"cannot yield outside a generator");
  if (v->hookOn) [[unlikely]] FrameHook(v, 'r');
  g->transfer = value;
  // `this` becomes the object's weak reference, which the generator keeps meanwhile (one for as
  // long as `this` stays the same, so that yielding makes none); it is the object again, or
  // null, once resumed.
  Value& self = v->stk[v->calls.back().base];
  const bool weak = isRefType(self._type);
  if (weak) {
    GcObj* obj = self.gc();
    if (!obj->weak || g->weakThis._unVal.pGc != obj->weak) g->weakThis = WeakRefTo(v->ss.get(), self);
    self = g->weakThis;
  }
  Leave(v, g, g, Coroutine::SUSPENDED);
  if (weak) DerefWeak(self);  // the weak reference is still held by the generator
  if (v->hookOn) [[unlikely]] FrameHook(v, 'c');
}

void SuspendFromNative(SQVM* v, const Value& value, Value& woken) {
  Coroutine* x = v->curCoro;
  Coroutine* t = x;
  while (t && t->kind == Coroutine::K_GENERATOR) t = t->up;
  bool ok = t && !v->inErrorHandler && v->execs.size() == t->execsBase;
  for (size_t i = t ? t->callsBase : 0; ok && i < v->calls.size(); i++)
    if (v->calls[i].closure->type == OT_NATIVECLOSURE) ok = false;
  if (!ok) RaiseMsg(v, u"cannot suspend through native calls/metamethods");
  if (t->kind == Coroutine::K_ROOT && v->suspendedRoot) RaiseMsg(v, u"cannot suspend an already suspended vm");
  t->transfer = value;
  Leave(v, t, x, Coroutine::SUSPENDED);
  woken = std::move(t->transfer);
}

namespace {
// The outermost call's coroutine goes back to the VM when the call ends: kept for the next
// call, or as the suspended one.
struct RootParking {
  SQVM* v;
  Coroutine* c;
  ~RootParking() {
    if (c->state == Coroutine::SUSPENDED) {
      v->suspendedRoot = c;
      return;
    }
    if (!v->rootCoro) {
      v->rootCoro = c;
      return;
    }
    if (c->stack) FreeStack(c->stack);
    delete c;
  }
};
}  // namespace

void CallOutermost(SQVM* v, const Value& callee, uint32_t base, int nargs, Value& out) {
  Coroutine* c = v->rootCoro;
  v->rootCoro = nullptr;
  if (!c) {
    c = new Coroutine();
    c->v = v;
    c->kind = Coroutine::K_ROOT;
  }
  RootParking park{v, c};
  c->func = callee;
  if (!c->stack) c->stack = TakeStack(v, true);
  if (static_cast<uint32_t>(nargs) + 8 > c->stack->nvalues) RaiseMsg(v, u"stack overflow");
  // Moved: the caller pops them when the call returns.
  for (int i = 0; i < nargs; i++) c->stack->values[i] = std::move(v->stk[base + static_cast<uint32_t>(i)]);
  c->nargs = nargs;
  struct Unstarted {  // arguments left behind when the call could not start
    Coroutine* c;
    ~Unstarted() {
      if (c->state == Coroutine::IDLE && c->nargs)
        for (int i = 0; i < c->nargs; i++) c->stack->values[i].reset();
      c->nargs = 0;
    }
  } unstarted{c};
  Resume(v, c, Value(), out);
  c->func.reset();
}

void WakeupRoot(SQVM* v, const Value& value, Value& out) {
  Coroutine* c = v->suspendedRoot;
  v->suspendedRoot = nullptr;
  RootParking park{v, c};
  Resume(v, c, value, out);
  if (c->state != Coroutine::SUSPENDED) c->func.reset();
}

void DestroyCoroutines(SQVM* v) {
  while (v->heldCoros) {
    Coroutine* c = v->heldCoros;
    // What the frames release as they unwind may hold the last reference to the generator or
    // thread itself (a table it was given that keeps it in a slot): freed then, it would take
    // the stack the frames run on. It is kept until they are gone.
    GcObj* owner = c->owner;
    if (owner) owner->addRef();
    Kill(v, c);
    Unhold(v, c);  // in case it could not be unwound
    if (owner) owner->release();
  }
  for (Coroutine* c : {v->rootCoro, v->suspendedRoot}) {
    if (!c) continue;
    if (c->stack) FreeStack(c->stack);
    delete c;
  }
  v->rootCoro = v->suspendedRoot = nullptr;
  for (CoroStack* s : v->stackPool) FreeStack(s);
  v->stackPool.clear();
}

// ---- debug hook ----
namespace {
void RunHook(SQVM* v, SQInteger event, Closure* c, int line) {
  Value hook = v->debugHook;
  v->hookOn = false;  // no events from the hook itself
  struct Restore {
    SQVM* v;
    ~Restore() { v->hookOn = !v->debugHook.isNull(); }
  } restore{v};
  FuncProto* p = c->proto.get();
  Value args[4] = {Value::Int(event), MakeString(v, p->source), Value::Int(line),
                   p->name.empty() ? Value() : MakeString(v, p->name)};
  Value out;
  // The hook's errors stay in the hook: the program it watches goes on.
  try {
    ExecGuard eg(v, false);
    CallWith(v, hook, v->root, args, 4, out);
  } catch (ScriptError&) {
  }
}
}  // namespace

void LineHook(SQVM* v, const Node* n) {
  const CallInfo& ci = v->calls.back();
  if (ci.closure->type != OT_CLOSURE) return;
  Closure* c = static_cast<Closure*>(ci.closure);
  if (c->proto->debugInfo) RunHook(v, 'l', c, n->line);
}

void CallHook(SQVM* v, SQInteger event, Closure* c, int line) { RunHook(v, event, c, line); }

// ---- library ----
namespace {

inline Value& Arg(SQVM* v, int i) { return v->stk[v->stackbase + static_cast<uint32_t>(i) - 1]; }
inline int NArgs(SQVM* v) { return static_cast<int>(v->top - v->stackbase); }
inline SQInteger Ret(SQVM* v, const Value& val) { Push(v, val); return 1; }
inline SQInteger Err(SQVM* v, const char16_t* msg) { v->lastError = MakeString(v, msg); return SQ_ERROR; }

SQInteger base_newthread(SQVM* v) {
  Thread* t = new Thread(v->ss.get());
  Value tv(t);
  t->co.v = v;
  t->co.kind = Coroutine::K_THREAD;
  t->co.state = Coroutine::IDLE;
  t->co.owner = t;
  t->co.func = Arg(v, 2);
  t->co.hook = v->debugHook;  // the hook in force where it is made
  v->ss->adjust(t, 256);
  return Ret(v, tv);
}
// suspend(value) hands out its value; suspend() its this, the suspending function's.
SQInteger base_suspend(SQVM*) { return SQ_SUSPEND_FLAG; }
SQInteger base_setdebughook(SQVM* v) {
  v->debugHook = Arg(v, 2);
  v->hookOn = !v->debugHook.isNull();
  return 0;
}
SQInteger base_enabledebuginfo(SQVM* v) {
  v->debugInfo = Truth(Arg(v, 2));
  return 0;
}

SQInteger gen_getstatus(SQVM* v) {
  Coroutine& c = Arg(v, 1).as<Generator>()->co;
  const char16_t* s = c.state == Coroutine::DEAD ? u"dead" : c.state == Coroutine::RUNNING ? u"running" : u"suspended";
  return Ret(v, MakeString(v, s));
}

SQInteger thread_call(SQVM* v) {
  Value tv = Arg(v, 1);
  Coroutine& c = tv.as<Thread>()->co;
  if (c.state == Coroutine::RUNNING) return Err(v, u"cannot call a running thread");
  if (c.state == Coroutine::SUSPENDED) return Err(v, u"cannot call a suspended thread");
  c.args.clear();
  c.args.push_back(v->root);
  for (int i = 2; i <= NArgs(v); i++) c.args.push_back(Arg(v, i));
  Value out;
  Resume(v, &c, Value(), out);
  return Ret(v, out);
}
SQInteger thread_wakeup(SQVM* v) {
  Value tv = Arg(v, 1);
  Coroutine& c = tv.as<Thread>()->co;
  if (c.state == Coroutine::IDLE) return Err(v, u"cannot wakeup a idle thread");
  if (c.state == Coroutine::RUNNING) return Err(v, u"cannot wakeup a running thread");
  Value in = NArgs(v) > 1 ? Value(Arg(v, 2)) : Value();
  Value out;
  Resume(v, &c, in, out);
  return Ret(v, out);
}
SQInteger thread_getstatus(SQVM* v) {
  Coroutine& c = Arg(v, 1).as<Thread>()->co;
  const char16_t* s = c.state == Coroutine::IDLE ? u"idle" : c.state == Coroutine::RUNNING ? u"running" : u"suspended";
  return Ret(v, MakeString(v, s));
}
// The frame `level` of a waiting thread (0 is where it waits), as getstackinfos gives it.
SQInteger thread_getstackinfos(SQVM* v) {
  Coroutine& c = Arg(v, 1).as<Thread>()->co;
  SQInteger level = Arg(v, 2)._type == OT_INTEGER ? Arg(v, 2).i() : 0;
  if (c.state != Coroutine::SUSPENDED || level < 0 || static_cast<size_t>(level) >= c.savedCalls.size())
    return 0;
  return Ret(v, StackInfo(v, c.savedCalls[c.savedCalls.size() - 1 - static_cast<size_t>(level)]));
}

struct Reg {
  const char16_t* name;
  SQFUNCTION f;
  SQInteger n;
  const char16_t* mask;
};

Value Delegate(SQVM* v, const Reg* regs) {
  Value t(new Table(v->ss.get()));
  for (const Reg* r = regs; r->name; r++)
    tab(t)->set(MakeString(v, r->name), NewNativeClosure(v, r->f, r->n, r->mask, r->name));
  return t;
}

const Reg kGenerator[] = {{u"getstatus", gen_getstatus, 1, u"g"}, {nullptr, nullptr, 0, nullptr}};
const Reg kThread[] = {{u"call", thread_call, -1, u"v"},
                       {u"wakeup", thread_wakeup, -1, u"v"},
                       {u"getstatus", thread_getstatus, 1, u"v"},
                       {u"getstackinfos", thread_getstackinfos, 2, u"vn"},
                       {nullptr, nullptr, 0, nullptr}};
const Reg kBase[] = {{u"newthread", base_newthread, 2, u".c"},
                     {u"suspend", base_suspend, -1, nullptr},
                     {u"setdebughook", base_setdebughook, 2, u".c|o"},
                     {u"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
                     {nullptr, nullptr, 0, nullptr}};

}  // namespace

void RegisterCoroutineLib(SQVM* v) {
  v->defaultDelegates[DD_GENERATOR] = Delegate(v, kGenerator);
  v->defaultDelegates[DD_THREAD] = Delegate(v, kThread);
}

void RegisterCoroutineBase(SQVM* v) {
  Table* root = tab(v->root);
  for (const Reg* r = kBase; r->name; r++)
    root->set(MakeString(v, r->name), NewNativeClosure(v, r->f, r->n, r->mask, r->name));
}

}  // namespace sqi
