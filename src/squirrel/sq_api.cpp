// The embedding interface (sq_* calls) over the VM.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "squirrel/sq_compiler.h"
#include "squirrel/sq_coro.h"
#include "squirrel/sq_vm.h"
#include "squirrel/squirrel.h"

using namespace sqi;

namespace {

// VMs closed while they were running: their contents are freed once the frames unwind, but
// the handle itself stays valid (and inert) because the host still holds it. The shells are
// freed at process exit.
struct Graveyard {
  // Guards shells, which is one list for the whole process: two VMs finishing their close on
  // different threads would otherwise race on the push_back.
  std::mutex mu;
  std::vector<SQVM*> shells;
  // By now DestroyVM has emptied these VMs, so this frees just the SQVM objects themselves.
  ~Graveyard() {
    for (SQVM* v : shells) delete v;
  }
};
Graveyard& graves() {
  static Graveyard g;
  return g;
}

// Turns a host index into a slot: positive counts from 1 at stackbase, negative counts back from
// top. With stackbase 10 and top 14, index 1 is slot 10, -1 is slot 13, and 5 is outside. Zero or
// an outside index gives the dummy, reset to null, so a bad index reads as null instead of
// failing. The result is a live reference: copy it before popping or running script, because the
// slot may then change.
[[gnu::always_inline]] inline Value& At(SQVM* v, SQInteger idx) {
  uint32_t pos;
  if (idx > 0) {
    pos = v->stackbase + static_cast<uint32_t>(idx) - 1;
  } else if (idx < 0) {
    // Counted down from the top: inside the frame when no deeper than its size.
    if (static_cast<uint32_t>(-idx) > v->top - v->stackbase) { v->dummy.reset(); return v->dummy; }
    return v->stk[v->top - static_cast<uint32_t>(-idx)];
  } else {
    v->dummy.reset();
    return v->dummy;
  }
  if (pos >= v->top || pos < v->stackbase) { v->dummy.reset(); return v->dummy; }
  return v->stk[pos];
}

// Drops the value when the stack is full, and the caller gets no sign of it. sq_reservestack is
// the way to learn beforehand whether there is room.
void SafePush(SQVM* v, const Value& val) {
  if (v->top >= v->stackMax) return;
  v->stk[v->top++] = val;
}

// Nothing is thrown: the message waits in lastError for sq_getlasterror, and SQ_ERROR comes back
// so that a caller can return this call directly.
SQRESULT Fail(SQVM* v, const char16_t* msg) {
  // A failure repeated (a lookup of a missing key on every frame) finds its message there
  // already: the same string the interning would give again.
  if (v->lastError._type != OT_STRING || str(v->lastError)->s != msg) v->lastError = MakeString(v, msg);
  return SQ_ERROR;
}

SQRESULT TypeFail(SQVM* v, SQObjectType want, SQObjectType got) {
  std::u16string m = u"wrong argument type, expected '" + std::u16string(typeName(want)) +
                     u"' got '" + typeName(got) + u"'";
  v->lastError = MakeString(v, m);
  return SQ_ERROR;
}

// Runs fn with host-entry bookkeeping; script errors become SQ_ERROR.
template <class F>
SQRESULT Guarded(SQVM* v, bool raise, F&& fn) {
  // EntryGuard recognises an outermost entry by calls and execs being empty, so it has to look at
  // them before ExecGuard is set up.
  EntryGuard eg(v);
  ExecGuard ex(v, raise);
  try {
    // A script error ends fn early but leaves what it had already done, including pushes and pops.
    // Callers therefore push their result after Guarded has returned success.
    CatchOutOfMemory(v, fn);
    return SQ_OK;
  } catch (ScriptError& e) {
    v->lastError = e.value;
    return SQ_ERROR;
  }
}

void FinishClose(SQVM* v);

// Every call first checks the handle; a close that was requested while the VM ran is
// completed here once the frames have unwound.
#define CHECKVM(v, r)                                                            \
  if (!(v) || (v)->closed) return r;                                             \
  if ((v)->closePending && (v)->calls.empty() && (v)->execs.empty()) {           \
    FinishClose(v);                                                              \
    return r;                                                                    \
  }

// Completes a postponed close. DestroyVM sets closed, after which CHECKVM turns calls on this
// handle away. Unlike sq_close, this keeps the SQVM object, since the host may still pass its
// pointer in.
void FinishClose(SQVM* v) {
  DestroyVM(v);
  // Taken after DestroyVM, so release hooks that run during the teardown do not run under this
  // lock.
  std::lock_guard<std::mutex> lock(graves().mu);
  graves().shells.push_back(v);
}

}  // namespace

namespace sqi {

// ---- the budget ----
void BudgetRearm(SQVM* v) {
  SharedState& s = *v->ss;
  // Brings spent up to date before the tick counters are overwritten below; the remainder would
  // otherwise be worked out from an old count.
  s.budgetNow();
  // Without a limit the ticks are never used up in practice; the cap still brings them to 0.
  constexpr int64_t kUnlimited = int64_t(1) << 62;
  // With a limit of 1000 and 400 spent, 600 ticks remain; with 1200 spent the result is held at 0
  // instead of going negative. A limit of 0 or less means no limit.
  int64_t left = v->opLimit > 0 ? std::max<int64_t>(0, v->opLimit - s.spent) : kUnlimited;
  // Being over the memory limit also leaves no ticks, so the next check point comes to
  // BudgetCheck, which raises the error.
  if (s.overLimit()) left = 0;
  s.ticks = s.ticksFrom = left;
}

void BudgetCheck(SQVM* v) {
  SharedState& s = *v->ss;
  s.budgetNow();  // counts this check point too
  // Spending exactly the limit still passes: with a limit of 1000, a count of 1000 rearms with 0
  // ticks left and 1001 raises.
  if (v->opLimit > 0 && s.spent > v->opLimit) {
    s.ticks = s.ticksFrom = 0;  // every further check point raises again
    RaiseMsg(v, u"operation limit exceeded");
  }
  if (s.overLimit()) RaiseMsg(v, u"out of memory");
  BudgetRearm(v);
}

// Compiles src into a new closure in out, with v->consts as the constant table. A compile error is
// reported by returning false with the message in lastError, not by a ScriptError; raise merely
// decides whether the host's compile error handler is called too.
bool CompileToClosure(SQVM* v, std::u16string_view src, const std::u16string& name, bool raise,
                      Value& out) {
  CompileError err;
  std::shared_ptr<FuncProto> p =
      Compile(v->ss.get(), tab(v->consts), src, name, v->nestingLimit, &err, v->debugInfo);
  if (!p) {
    v->lastError = MakeString(v, err.message);
    // Called after lastError is set, so the handler can already fetch the message through
    // sq_getlasterror.
    if (raise && v->compileErrorFunc)
      v->compileErrorFunc(v, err.message.c_str(), name.c_str(), err.line, err.column);
    return false;
  }
  Closure* c = new Closure(v->ss.get());
  c->proto = p;
  out = Value(c);
  return true;
}

// Starts a fresh budget for an outermost entry. A host call made from inside a running native is
// not outermost: it keeps the count and the stack base of the entry around it, so nesting cannot
// renew the operation limit.
EntryGuard::EntryGuard(SQVM* vm) : v(vm), outer(vm->calls.empty() && vm->execs.empty()) {
  if (outer) {
    // Its address is what matters: it marks where the native stack stood when the host came in.
    char marker;
    v->nativeStackBase = &marker;
    // Settles the ticks used so far before spent is cleared. In the other order, work from an
    // earlier entry would be charged to this one.
    v->ss->budgetNow();
    v->ss->spent = 0;
    BudgetRearm(v);
    v->reportedError.reset();
  }
}
EntryGuard::~EntryGuard() {}

// Empties the VM but leaves the SQVM object to the caller: sq_close deletes it, FinishClose keeps
// it. Teardown goes in two stages. First the VM's own references are dropped, then the remaining
// objects are stripped of their references and deleted, which also deals with cycles that counting
// alone would leave behind.
void DestroyVM(SQVM* v) {
  if (v->closed) return;
  SharedState* ss = v->ss.get();
  // Waiting coroutines first: unwinding their frames releases what they hold as usual.
  DestroyCoroutines(v);
  v->debugHook.reset();
  v->hookOn = false;
  // Values held by the VM itself, released normally first so release hooks of objects
  // that are not in cycles run in the usual order.
  PopTo(v, 0);
  // References the host took with sq_addref end here, however many times each object was added.
  v->externalRefs.clear();
  v->lastError.reset();
  v->reportedError.reset();
  v->errorHandler.reset();
  v->dummy.reset();
  // Moved into locals, so the VM's fields are already null while the objects are taken apart;
  // these last references are dropped after the cycles are broken.
  Value root = std::move(v->root), reg = std::move(v->registry), consts = std::move(v->consts);
  Value dds[DD_COUNT];
  for (int i = 0; i < DD_COUNT; i++) dds[i] = std::move(v->defaultDelegates[i]);
  for (Value& m : v->metaNames) m.reset();
  // A snapshot of the object list, so that the loops below do not depend on the links between
  // objects while references are being cleared.
  std::vector<GcObj*> all;
  for (GcObj* o = ss->head; o; o = o->next) all.push_back(o);
  // Pins each object for the next loop. If A and B refer to each other, clearing A drops its
  // reference to B; without the pin B could be freed while its pointer still waits in the vector.
  for (GcObj* o : all) o->addRef();
  for (GcObj* o : all) o->clearRefs();
  root.reset();
  reg.reset();
  consts.reset();
  for (Value& d : dds) d.reset();
  ss->closing = true;
  // Objects made while breaking cycles (none expected) are included.
  all.clear();
  for (GcObj* o = ss->head; o; o = o->next) all.push_back(o);
  // Deleted outright instead of released: the pins taken above are still counted, so dropping
  // ordinary references could not bring these counts to 0.
  for (GcObj* o : all) delete o;
  // Pairs with the calloc in sq_open.
  free(v->stk);
  v->stk = nullptr;
  v->stackMax = 0;
  v->top = v->stackbase = 0;
  v->closed = true;
}

// Builds a native closure without pushing it. The mask and the name are optional; a null mask
// leaves the type list empty.
Value NewNativeClosure(SQVM* v, SQFUNCTION f, SQInteger nparams, const char16_t* mask,
                       const char16_t* name) {
  NativeClosure* nc = new NativeClosure(v->ss.get());
  // Held by a Value from the start, so the closure is released if a later allocation throws.
  Value cv(nc);
  nc->f = f;
  nc->nparamscheck = nparams;
  if (mask) CompileTypeMask(mask, nc->typecheck);
  // The count -99999 asks for the number of entries in the mask: for ".s|n" that is 2, one for any
  // type and one for string or number.
  if (nc->nparamscheck == -99999) nc->nparamscheck = static_cast<SQInteger>(nc->typecheck.size());
  if (name) nc->name = MakeString(v, name);
  return cv;
}

// Translates a parameter mask into one bit set per parameter, with '|' joining alternatives.
// "t|as" gives two entries: table or array, then string. Returns false on an unknown letter or a
// trailing '|', and out then holds the entries finished before that point, so use it only after a
// true result.
bool CompileTypeMask(const char16_t* mask, std::vector<uint32_t>& out) {
  out.clear();
  uint32_t m = 0;
  for (size_t i = 0; mask[i];) {
    switch (mask[i]) {
      case 'o': m |= 1u << OT_NULL; break;
      case 'i': m |= 1u << OT_INTEGER; break;
      case 'f': m |= 1u << OT_FLOAT; break;
      case 'n': m |= (1u << OT_INTEGER) | (1u << OT_FLOAT); break;
      case 's': m |= 1u << OT_STRING; break;
      case 't': m |= 1u << OT_TABLE; break;
      case 'a': m |= 1u << OT_ARRAY; break;
      case 'u': m |= 1u << OT_USERDATA; break;
      case 'c': m |= (1u << OT_CLOSURE) | (1u << OT_NATIVECLOSURE); break;
      case 'g': m |= 1u << OT_GENERATOR; break;
      case 'p': m |= 1u << OT_USERPOINTER; break;
      case 'v': m |= 1u << OT_THREAD; break;
      case 'x': m |= 1u << OT_INSTANCE; break;
      case 'y': m |= 1u << OT_CLASS; break;
      case 'b': m |= 1u << OT_BOOL; break;
      case 'r': m |= 1u << OT_WEAKREF; break;
      // Sets all the bits, so alternatives joined to it with '|' make no difference.
      case '.': m = 0xFFFFFFFFu; break;
      // Skips the push at the bottom of the loop and keeps m. A space may therefore follow a bar,
      // but not precede one: "t| a" is a single entry, while in "t |a" the entry ends at the space
      // and the bar is then rejected as an unknown letter.
      case ' ': i++; continue;
      default: return false;
    }
    i++;
    if (mask[i] == '|') {
      i++;
      // A bar with nothing after it has no second alternative to join.
      if (mask[i] == 0) return false;
      continue;
    }
    // No bar follows, so this parameter is complete and m starts empty for the next one.
    out.push_back(m);
    m = 0;
  }
  return true;
}

}  // namespace sqi

// ---- VM ----
HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  SQVM* v = new SQVM();
  v->ss = std::make_unique<SharedState>();
  // At least 65536 slots, whatever smaller size is asked for: 1024 still gives 65536. A negative
  // size becomes 0 before the cast, which would otherwise turn it into a huge one. The API calls
  // here stop at this limit instead of enlarging the stack.
  v->stackMax = std::max<uint32_t>(65536u, static_cast<uint32_t>(std::max<SQInteger>(initialstacksize, 0)));
  // Zeroed memory is a stack of nulls (OT_NULL is 0); pages are committed as they are used.
  v->stk = static_cast<Value*>(calloc(v->stackMax, sizeof(Value)));
  v->root = Value(new Table(v->ss.get()));
  v->registry = Value(new Table(v->ss.get()));
  v->consts = Value(new Table(v->ss.get()));
  for (int i = 0; i < MT_LAST; i++) v->metaNames[i] = MakeString(v, kMetaMethodNames[i]);
  CreateDefaultDelegates(v);
  RegisterBaseLib(v);
  return v;
}

// An idle VM is destroyed and its handle freed at once, so the pointer must not be used again. A
// running VM is merely marked: its frames still need the stack and the objects, and the handle
// outlives the close.
void sq_close(HSQUIRRELVM v) {
  if (!v) return;
  if (v->closed) return;
  if (!v->calls.empty() || !v->execs.empty()) {
    v->closePending = true;  // finished by the outermost entry when the frames unwind
    return;
  }
  DestroyVM(v);
  delete v;
}

// Only as the return value of a native: the call that is running it is suspended (see
// SuspendFromNative for where that is allowed).
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  CHECKVM(v, SQ_ERROR);
  // Inside a native the newest frame is that native's own. No frames, or a script frame on top,
  // means that no native is there to return the flag.
  if (v->calls.empty() || v->calls.back().closure->type != OT_NATIVECLOSURE)
    return Fail(v, u"cannot suspend an idle vm");
  return SQ_SUSPEND_FLAG;
}

// Continues a suspended VM from the host. With wakeupret the top value is popped and handed to the
// suspended code; without it, or with an empty frame, that code receives null. With retval the
// result is pushed on success.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror) {
  CHECKVM(v, SQ_ERROR);
  if (!v->suspendedRoot) return Fail(v, u"cannot wakeup a vm that is not suspended");
  if (!v->calls.empty() || !v->execs.empty()) return Fail(v, u"cannot wakeup the vm from inside");
  Value in;
  if (wakeupret && v->top > v->stackbase) {
    in = v->stk[v->top - 1];
    PopTo(v, v->top - 1);
  }
  Value out;
  // Calls and execs were found empty above, so Guarded treats this as an outermost entry and the
  // resumed code gets a fresh operation budget.
  SQRESULT r = Guarded(v, raiseerror != 0, [&] { WakeupRoot(v, in, out); });
  if (r >= 0 && retval && !v->closePending) SafePush(v, out);
  if (v->closePending && v->calls.empty() && v->execs.empty()) FinishClose(v);
  return r;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) {
  CHECKVM(v, SQ_VMSTATE_IDLE);
  // Tested before calls, since a suspended VM can have no active frames and would otherwise be
  // reported as idle.
  if (v->suspendedRoot) return SQ_VMSTATE_SUSPENDED;
  return v->calls.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}

// Takes the hook from the top of the stack; null switches it off. The value is popped even when
// its type is unsuitable, in which case the old hook stays.
void sq_setdebughook(HSQUIRRELVM v) {
  CHECKVM(v, );
  if (v->top <= v->stackbase) return;
  Value h = At(v, -1);
  if (h._type == OT_CLOSURE || h._type == OT_NATIVECLOSURE || h._type == OT_NULL) {
    v->debugHook = h;
    // Kept in step with debugHook, so whether a hook is set can be told from a plain flag.
    v->hookOn = !h.isNull();
  }
  PopTo(v, v->top - 1);
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { CHECKVM(v, ); v->foreignPtr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { CHECKVM(v, nullptr); return v->foreignPtr; }
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
  CHECKVM(v, );
  v->printFunc = printfunc;
  v->errorFunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { CHECKVM(v, nullptr); return v->printFunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { CHECKVM(v, nullptr); return v->errorFunc; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) {
  CHECKVM(v, );
  v->compileErrorFunc = f;
  v->stdCompileHandler = false;
}
// Follows sq_setdebughook: a closure or null is accepted from the top, and any other type is
// popped without changing the handler.
void sq_seterrorhandler(HSQUIRRELVM v) {
  CHECKVM(v, );
  if (v->top <= v->stackbase) return;
  Value h = At(v, -1);
  if (h._type == OT_CLOSURE || h._type == OT_NATIVECLOSURE || h._type == OT_NULL) v->errorHandler = h;
  PopTo(v, v->top - 1);
}
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { CHECKVM(v, ); v->notifyAll = enable != 0; }
void sq_setcalldepthlimit(HSQUIRRELVM v, SQInteger depth) { CHECKVM(v, ); v->callDepthLimit = std::max<SQInteger>(depth, 1); }
// Smaller requests, negative ones included, are raised to 64 KiB.
void sq_setnativestacklimit(HSQUIRRELVM v, SQInteger bytes) {
  CHECKVM(v, );
  v->nativeStackLimit = static_cast<size_t>(std::max<SQInteger>(bytes, 64 * 1024));
}
// Takes effect at once, with what the current entry has already spent counted in. Lowering the
// limit to 300 after 400 operations leaves 0 ticks, so the next check raises. A limit of 0 or less
// removes it.
void sq_setoperationlimit(HSQUIRRELVM v, SQInt64 ops) {
  CHECKVM(v, );
  v->opLimit = ops;
  BudgetRearm(v);
}
void sq_setmemorylimit(HSQUIRRELVM v, SQInt64 bytes) {
  CHECKVM(v, );
  v->ss->memLimit = bytes;
  // Rearming makes a limit that is already exceeded show at the next check point, not after the
  // remaining ticks have run out.
  BudgetRearm(v);
}
void sq_setcompilernestinglimit(HSQUIRRELVM v, SQInteger depth) { CHECKVM(v, ); v->nestingLimit = std::max<SQInteger>(depth, 4); }
SQInt64 sq_getmemoryused(HSQUIRRELVM v) { CHECKVM(v, 0); return v->ss->memUsed; }
uint64_t sq_getrootkeysstamp(HSQUIRRELVM v) {
  CHECKVM(v, 0);
  // The root can be null after sq_setroottable, and the stamp is then 0.
  return v->root._type == OT_TABLE ? tab(v->root)->keysStamp : 0;
}

// ---- compiling ----
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror) {
  // Collects characters from the reader until it returns 0, then compiles them as one buffer.
  CHECKVM(v, SQ_ERROR);
  std::u16string src;
  // 67,108,864 characters, or 128 MiB of UTF-16. It stops a reader that does not return 0 from
  // filling memory without end.
  const size_t cap = 64u << 20;
  for (;;) {
    SQInteger c = read(p);
    if (c == 0) break;
    src.push_back(static_cast<char16_t>(c));
    if (src.size() >= cap) return Fail(v, u"source too long");
  }
  return sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), sourcename, raiseerror);
}

// Compiles size characters and pushes the closure on success. A null source name becomes
// "unnamedbuffer", and a negative size counts as empty.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  CHECKVM(v, SQ_ERROR);
  std::u16string_view src(s, static_cast<size_t>(std::max<SQInteger>(size, 0)));
  size_t nul = src.find(u'\0');
  // The source ends at the first NUL even when size goes further: "a=1", a NUL and "b=2" compile
  // as "a=1".
  if (nul != std::u16string_view::npos) src = src.substr(0, nul);
  Value out;
  // Tells a compile error from a script error: a compile error makes CompileToClosure return false
  // while Guarded still reports success, so both results are checked below.
  bool ok = false;
  SQRESULT r = Guarded(v, false, [&] {
    ok = CompileToClosure(v, src, sourcename ? sourcename : u"unnamedbuffer", raiseerror != 0, out);
  });
  if (r < 0 || !ok) return SQ_ERROR;
  SafePush(v, out);
  return SQ_OK;
}

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) {
  CHECKVM(v, );
  // Read when a source is compiled, so closures that already exist keep what they were compiled
  // with.
  v->debugInfo = enable != 0;
}

// ---- stack ----
void sq_push(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, );
  if (v->top >= v->stackMax) return;
  const Value& c = At(v, idx);  // below the top (or the dummy): never the slot written
  v->stk[v->top] = c;
  ++v->top;
}
void sq_pop(HSQUIRRELVM v, SQInteger n) {
  CHECKVM(v, );
  uint32_t avail = v->top - v->stackbase;
  // Limits the pop to the current frame: with 3 values, sq_pop of 5 removes 3, and a negative
  // count removes nothing.
  uint32_t k = std::min<uint32_t>(avail, static_cast<uint32_t>(std::max<SQInteger>(n, 0)));
  PopTo(v, v->top - k);
}
void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, );
  Value& target = At(v, idx);
  // An index outside the frame yields the dummy, which is not part of the stack; the subtraction
  // below would be meaningless for it.
  if (&target == &v->dummy) return;
  uint32_t pos = static_cast<uint32_t>(&target - v->stk);
  // Closes the gap from below: removing b from a, b, c, d leaves a, c, d and one spare slot at the
  // top, which is then popped.
  for (uint32_t i = pos; i + 1 < v->top; i++) v->stk[i] = std::move(v->stk[i + 1]);
  PopTo(v, v->top - 1);
}
SQInteger sq_gettop(HSQUIRRELVM v) { CHECKVM(v, 0); return static_cast<SQInteger>(v->top - v->stackbase); }
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  CHECKVM(v, );
  if (newtop < 0) newtop = 0;
  // newtop counts from the frame's base. A smaller size pops; a larger one fills the new slots
  // with null and stops at the end of the stack.
  uint32_t want = v->stackbase + static_cast<uint32_t>(newtop);
  if (want < v->top) PopTo(v, want);
  else while (v->top < want && v->top < v->stackMax) v->stk[v->top++].reset();
}
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  CHECKVM(v, SQ_ERROR);
  // Just a check, nothing is set aside. The test keeps one slot spare: with top at 65530 of 65536,
  // asking for 5 succeeds and asking for 6 fails.
  if (v->top + static_cast<uint32_t>(std::max<SQInteger>(nsize, 0)) >= v->stackMax) return Fail(v, u"stack overflow");
  return SQ_OK;
}
// Compares the value below the top with the top one and pops neither. A comparison that raises
// also returns 0, with its error in lastError.
SQInteger sq_cmp(HSQUIRRELVM v) {
  CHECKVM(v, 0);
  SQInteger r = 0;
  Value a = At(v, -2), b = At(v, -1);
  Guarded(v, false, [&] { r = Compare(v, a, b); });
  return r;
}

// ---- creation ----
void sq_newtable(HSQUIRRELVM v) { CHECKVM(v, ); SafePush(v, Value(new Table(v->ss.get()))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
  CHECKVM(v, );
  Array* a = new Array(v->ss.get());
  // Owns the array before the resize, which may throw. The new elements are null.
  Value av(a);
  a->v.resize(static_cast<size_t>(std::max<SQInteger>(size, 0)));
  SafePush(v, av);
}
// With hasbase the base class is taken from the top of the stack and popped. A value of another
// type stays there, and the call fails.
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  CHECKVM(v, SQ_ERROR);
  Class* base = nullptr;
  Value bv;
  if (hasbase) {
    // A copy, so the base stays alive between the pop and the creation of the new class.
    bv = At(v, -1);
    if (bv._type != OT_CLASS) return Fail(v, u"invalid base type");
    base = cls(bv);
    PopTo(v, v->top - 1);
  }
  SafePush(v, NewClass(v, base));
  return SQ_OK;
}
// Pushes a zero-filled block and returns its address, or null for size 0. The pointer holds no
// reference, so it is good only while the userdata object lives.
SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  CHECKVM(v, nullptr);
  UserData* u = new UserData(v->ss.get());
  Value uv(u);
  u->data.assign(size, 0);
  // Counts the block towards the VM's memory use, with 64 bytes added for the object itself.
  v->ss->adjust(u, 64 + size);
  SafePush(v, uv);
  return u->data.empty() ? nullptr : u->data.data();
}
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  CHECKVM(v, );
  Value cv = NewNativeClosure(v, func, 0, nullptr, nullptr);
  uint32_t n = std::min<uint32_t>(nfreevars, v->top - v->stackbase);
  // The captured values keep their stack order. With a, b, c on the stack and two free variables,
  // the closure holds b then c, and the stack becomes a, closure.
  for (uint32_t i = v->top - n; i < v->top; i++) nclo(cv)->outers.push_back(v->stk[i]);
  PopTo(v, v->top - n);
  SafePush(v, cv);
}
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, -1);
  if (o._type != OT_NATIVECLOSURE) return Fail(v, u"native closure expected");
  NativeClosure* nc = nclo(o);
  nc->nparamscheck = nparamscheck;
  if (typemask) {
    // Compiled into a local first, so an invalid mask leaves the closure's existing type list as
    // it was.
    std::vector<uint32_t> res;
    if (!CompileTypeMask(typemask, res)) return Fail(v, u"invalid typemask");
    nc->typecheck = std::move(res);
  } else {
    nc->typecheck.clear();
  }
  if (nparamscheck == -99999) nc->nparamscheck = static_cast<SQInteger>(nc->typecheck.size());
  return SQ_OK;
}
SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_NATIVECLOSURE) return Fail(v, u"the object is not a nativeclosure");
  nclo(o)->name = name ? MakeString(v, name) : Value();
  return SQ_OK;
}
// Makes a copy of the closure at idx with the environment from the top of the stack; the original
// keeps its own. The copy takes the environment's place, so the stack depth does not change. On
// failure the environment stays on the stack.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value o = At(v, idx);
  Value env = At(v, -1);
  if (env._type != OT_TABLE && env._type != OT_CLASS && env._type != OT_INSTANCE)
    return Fail(v, u"invalid environment");
  Value nv;
  if (o._type == OT_CLOSURE) {
    Closure* src = clo(o);
    Closure* c = new Closure(v->ss.get());
    nv = Value(c);
    // The compiled function is shared between both closures, not duplicated.
    c->proto = src->proto;
    c->outers = src->outers;
    c->defaults = src->defaults;
    c->base = src->base;
    c->env = env;
  } else if (o._type == OT_NATIVECLOSURE) {
    NativeClosure* src = nclo(o);
    NativeClosure* c = new NativeClosure(v->ss.get());
    nv = Value(c);
    c->f = src->f;
    c->outers = src->outers;
    c->nparamscheck = src->nparamscheck;
    c->typecheck = src->typecheck;
    c->name = src->name;
    c->env = env;
  } else {
    return Fail(v, u"the target is not a closure");
  }
  PopTo(v, v->top - 1);
  SafePush(v, nv);
  return SQ_OK;
}
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  CHECKVM(v, );
  if (!s) { SafePush(v, Value()); return; }
  // A negative length measures up to the terminator. An explicit length is used as given, so such
  // a string may contain NULs.
  size_t n = len < 0 ? std::char_traits<char16_t>::length(s) : static_cast<size_t>(len);
  SafePush(v, MakeString(v, s, n));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { CHECKVM(v, ); SafePush(v, Value::Float(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { CHECKVM(v, ); SafePush(v, Value::Int(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { CHECKVM(v, ); SafePush(v, Value::Bool(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { CHECKVM(v, ); SafePush(v, Value::UserPointer(p)); }
void sq_pushnull(HSQUIRRELVM v) { CHECKVM(v, ); SafePush(v, Value()); }
// An index outside the frame reports OT_NULL, the same as a real null.
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { CHECKVM(v, OT_NULL); return At(v, idx)._type; }
SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value o = At(v, idx), out;
  SQRESULT r = Guarded(v, false, [&] { TypeOf(v, o, out); });
  if (r >= 0) SafePush(v, out);
  return r;
}
// Strings count UTF-16 units, not characters. An instance gives the size of its own data block,
// and a class the size set by sq_setclassudsize.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  switch (o._type) {
    case OT_STRING: return static_cast<SQInteger>(str(o)->s.size());
    case OT_TABLE: return static_cast<SQInteger>(tab(o)->count);
    case OT_ARRAY: return static_cast<SQInteger>(arr(o)->v.size());
    case OT_USERDATA: return static_cast<SQInteger>(ud(o)->data.size());
    case OT_INSTANCE: return static_cast<SQInteger>(inst(o)->userdata.size());
    case OT_CLASS: return cls(o)->udsize;
    default: return Fail(v, u"wrong type");
  }
}
SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value o = At(v, idx), out;
  SQRESULT r = Guarded(v, false, [&] { ToString(v, o, out); });
  if (r >= 0) SafePush(v, out);
  return r;
}
// Applies script truth to a value of any type; sq_getbool is the strict form that accepts a bool
// alone.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  CHECKVM(v, );
  *b = Truth(At(v, idx)) ? 1 : 0;
}
// Hands out a pointer into the string object itself. Keep the string on the stack or hold a
// reference while the pointer is in use.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_STRING) return TypeFail(v, OT_STRING, o._type);
  *c = str(o)->s.c_str();
  return SQ_OK;
}
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type == OT_INTEGER) { *i = o.i(); return SQ_OK; }
  // Numbers convert both ways here and in sq_getfloat. Other types return SQ_ERROR without a
  // message, so lastError keeps what it held before.
  if (o._type == OT_FLOAT) { *i = floatToInt(o.f()); return SQ_OK; }
  return SQ_ERROR;
}
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type == OT_FLOAT) { *f = o.f(); return SQ_OK; }
  if (o._type == OT_INTEGER) { *f = static_cast<SQFloat>(o.i()); return SQ_OK; }
  return SQ_ERROR;
}
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_BOOL) return SQ_ERROR;
  *b = o._unVal.nBool;
  return SQ_OK;
}
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_USERPOINTER) return TypeFail(v, OT_USERPOINTER, o._type);
  *p = o._unVal.pUserPointer;
  return SQ_OK;
}
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_USERDATA) return TypeFail(v, OT_USERDATA, o._type);
  *p = ud(o)->data.empty() ? nullptr : ud(o)->data.data();
  if (typetag) *typetag = ud(o)->typetag;
  return SQ_OK;
}
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type == OT_CLASS) { cls(o)->typetag = typetag; return SQ_OK; }
  if (o._type == OT_USERDATA) { ud(o)->typetag = typetag; return SQ_OK; }
  return Fail(v, u"invalid object type");
}
SQRESULT sq_getobjtypetag(const HSQOBJECT* o, SQUserPointer* typetag) {
  switch (o->_type) {
    // An instance has no tag of its own and reports the one of its class.
    case OT_INSTANCE: *typetag = inst(*o)->cls->typetag; return SQ_OK;
    case OT_USERDATA: *typetag = ud(*o)->typetag; return SQ_OK;
    case OT_CLASS: *typetag = cls(*o)->typetag; return SQ_OK;
    default: return SQ_ERROR;
  }
}
SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
  CHECKVM(v, SQ_ERROR);
  if (sq_getobjtypetag(&At(v, idx), typetag) < 0) return Fail(v, u"invalid object type");
  return SQ_OK;
}
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  CHECKVM(v, );
  Value& o = At(v, idx);
  if (o._type == OT_INSTANCE) inst(o)->hook = hook;
  else if (o._type == OT_CLASS) cls(o)->hook = hook;
  else if (o._type == OT_USERDATA) ud(o)->hook = hook;
}
// Fetches the host pointer of an instance. A null typetag skips the type check.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_INSTANCE) return Fail(v, u"the object is not a class instance");
  Instance* i = inst(o);
  if (typetag) {
    bool ok = false;
    // The tag may belong to any ancestor: if B extends A and A carries the tag, an instance of B
    // passes. This lets host code written for a base class accept derived instances.
    for (Class* c = i->cls; c; c = c->base)
      if (c->typetag == typetag) { ok = true; break; }
    if (!ok) return Fail(v, u"invalid type tag");
  }
  *p = i->up;
  return SQ_OK;
}
SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_INSTANCE) return Fail(v, u"the object is not a class instance");
  inst(o)->up = p;
  return SQ_OK;
}
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type != OT_CLASS) return Fail(v, u"the object is not a class");
  if (cls(o)->locked) return Fail(v, u"the class is locked");
  cls(o)->udsize = std::max<SQInteger>(udsize, 0);
  return SQ_OK;
}
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value o = At(v, idx);
  if (o._type != OT_CLASS) return Fail(v, u"the object is not a class");
  SafePush(v, Value(new (cls(o)) Instance(v->ss.get(), cls(o))));
  return SQ_OK;
}
SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value o = At(v, idx);
  if (o._type != OT_INSTANCE) return Fail(v, u"the object is not a class instance");
  SafePush(v, Value(inst(o)->cls));
  return SQ_OK;
}
SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value o = At(v, idx);
  if (o._type != OT_CLASS) return Fail(v, u"the object is not a class");
  SafePush(v, Value(cls(o)->base));
  return SQ_OK;
}
// Expects the instance below the class at the top, and pops neither. Wrong types simply answer 0.
SQBool sq_instanceof(HSQUIRRELVM v) {
  CHECKVM(v, 0);
  Value& i = At(v, -2);
  Value& c = At(v, -1);
  if (i._type != OT_INSTANCE || c._type != OT_CLASS) return 0;
  return inst(i)->instanceOf(cls(c)) ? 1 : 0;
}
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                           SQUnsignedInteger* nfreevars) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, idx);
  if (o._type == OT_CLOSURE) {
    *nparams = static_cast<SQUnsignedInteger>(clo(o)->proto->nparams);
    *nfreevars = static_cast<SQUnsignedInteger>(clo(o)->outers.size());
    return SQ_OK;
  }
  // A native closure has no declared parameter list, so the number given is its check value from
  // sq_setparamscheck.
  if (o._type == OT_NATIVECLOSURE) {
    *nparams = static_cast<SQUnsignedInteger>(nclo(o)->nparamscheck);
    *nfreevars = static_cast<SQUnsignedInteger>(nclo(o)->outers.size());
    return SQ_OK;
  }
  return Fail(v, u"the object is not a closure");
}

// ---- tables and slots ----
void sq_pushroottable(HSQUIRRELVM v) { CHECKVM(v, ); SafePush(v, v->root); }
void sq_pushregistrytable(HSQUIRRELVM v) { CHECKVM(v, ); SafePush(v, v->registry); }
void sq_pushconsttable(HSQUIRRELVM v) { CHECKVM(v, ); SafePush(v, v->consts); }
SQRESULT sq_setroottable(HSQUIRRELVM v) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, -1);
  if (o._type != OT_TABLE && o._type != OT_NULL) return Fail(v, u"ivalid type");
  // o refers to the stack slot itself, so it has to be copied before the pop empties that slot.
  v->root = o;
  PopTo(v, v->top - 1);
  return SQ_OK;
}
SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  CHECKVM(v, SQ_ERROR);
  Value& o = At(v, -1);
  if (o._type != OT_TABLE) return Fail(v, u"ivalid type, expected table");
  v->consts = o;
  PopTo(v, v->top - 1);
  return SQ_OK;
}
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  CHECKVM(v, SQ_ERROR);
  if (v->top - v->stackbase < 3) return Fail(v, u"not enough params in the stack");
  // Looked up before the pop, because a negative idx is counted with the key and the value still
  // on the stack.
  Value obj = At(v, idx);
  Value key = At(v, -2), val = At(v, -1);
  // From here on both are gone whether the call succeeds or fails; just the early parameter count
  // failure leaves them in place.
  PopTo(v, v->top - 2);
  if (key.isNull()) return Fail(v, u"null is not a valid key");
  if (obj._type != OT_TABLE && obj._type != OT_CLASS && obj._type != OT_INSTANCE)
    return Fail(v, u"invalid param type");
  if (obj._type == OT_CLASS) {
    cls(obj)->newSlot(key, val, bstatic != 0);  // a refusal is not an error here
    return SQ_OK;
  }
  return Guarded(v, false, [&] { NewSlot(v, obj, key, val, bstatic != 0); });
}
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  Value key = At(v, -1);
  PopTo(v, v->top - 1);
  if (key.isNull()) return Fail(v, u"null is not a valid key");
  Value out;
  SQRESULT r = Guarded(v, false, [&] { DeleteSlot(v, obj, key, out); });
  // The removed value is pushed on request. The key has been popped in either case.
  if (r >= 0 && pushval) SafePush(v, out);
  return r;
}
// Expects the key below the value at the top and pops both, even when the assignment fails.
// sq_rawset uses the same layout.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  Value key = At(v, -2), val = At(v, -1);
  PopTo(v, v->top - 2);
  return Guarded(v, false, [&] { Set(v, obj, key, val, false); });
}
namespace {
// sq_get's general path (delegates, metamethods, errors), kept out of line so the plain slot
// look-up does not pay for its frame.
[[gnu::noinline]] SQRESULT GetGeneral(HSQUIRRELVM v, SQInteger idx) {
  // The object is found while the key is still on the stack, as a negative idx counts it. The key
  // is popped on failure too.
  Value obj = At(v, idx);
  Value key = At(v, -1);
  PopTo(v, v->top - 1);
  Value out;
  SQRESULT r = Guarded(v, false, [&] { GetOrRaise(v, obj, key, out, false); });
  if (r >= 0) SafePush(v, out);
  return r;
}
}  // namespace

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  // A slot of the table itself: found without the general path (no script can run).
  if (const Value& t = At(v, idx); t._type == OT_TABLE && v->top > v->stackbase) {
    Value& key = v->stk[v->top - 1];
    // A miss is not an error yet: a delegate may still supply the key. Weak references also go to
    // the general path, so the raw reference is not handed out from here.
    if (Table::Node* n = tab(t)->find(key); n && n->val._type != OT_WEAKREF) {
      key = n->val;  // the value takes the key's place
      return SQ_OK;
    }
  }
  return GetGeneral(v, idx);
}
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  Value key = At(v, -1);
  PopTo(v, v->top - 1);
  Value out;
  // A missing key counts as a failure here, and the key has already been popped.
  if (!RawGet(v, obj, key, out)) return Fail(v, u"the index doesn't exist");
  SafePush(v, out);
  return SQ_OK;
}
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  Value key = At(v, -2), val = At(v, -1);
  PopTo(v, v->top - 2);
  return Guarded(v, false, [&] { RawSet(v, obj, key, val); });
}
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  if (obj._type != OT_ARRAY) return Fail(v, u"the object is not an array");
  arr(obj)->v.push_back(At(v, -1));
  PopTo(v, v->top - 1);
  return SQ_OK;
}
// Takes the delegate from the top of the stack; null removes the current one. It is popped on
// success and stays there on failure.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  Value d = At(v, -1);
  if (d._type != OT_TABLE && d._type != OT_NULL) return Fail(v, u"invalid type");
  if (obj._type == OT_TABLE) {
    // Follows the new delegate's own chain. If A already delegates to B, giving B the delegate A
    // reaches B again and is refused, since a look-up through such a ring would not end.
    for (Table* t = d._type == OT_TABLE ? tab(d) : nullptr; t; t = t->delegate)
      if (t == tab(obj)) return Fail(v, u"delagate cycle");
    tab(obj)->setDelegate(d._type == OT_TABLE ? tab(d) : nullptr);
  } else if (obj._type == OT_USERDATA) {
    Table* nd = d._type == OT_TABLE ? tab(d) : nullptr;
    // The new delegate is counted before the old one is released: when both are the same table and
    // this is its last reference, the other order would free it.
    if (nd) nd->addRef();
    if (ud(obj)->delegate) ud(obj)->delegate->release();
    ud(obj)->delegate = nd;
  } else {
    return Fail(v, u"wrong type");
  }
  PopTo(v, v->top - 1);
  return SQ_OK;
}
SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  if (obj._type == OT_TABLE) { SafePush(v, Value(tab(obj)->delegate)); return SQ_OK; }
  if (obj._type == OT_USERDATA) { SafePush(v, Value(ud(obj)->delegate)); return SQ_OK; }
  return Fail(v, u"wrong type");
}
SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx), out;
  SQRESULT r = Guarded(v, false, [&] { Clone(v, obj, out); });
  if (r >= 0) SafePush(v, out);
  return r;
}
// One step of an iteration. The iterator is on top of the stack and is updated in place, then the
// key and the value are pushed above it. Pop those two before the next call so that the iterator
// is on top again. A value that is not an integer, such as null, starts from 0. The end gives
// SQ_ERROR without a new message.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  CHECKVM(v, SQ_ERROR);
  Value obj = At(v, idx);
  Value& it = At(v, -1);
  SQInteger pos = it._type == OT_INTEGER ? it.i() : 0;
  if (pos < 0) return SQ_ERROR;
  switch (obj._type) {
    case OT_TABLE: case OT_CLASS: case OT_INSTANCE: {
      Table* t = obj._type == OT_TABLE ? tab(obj)
                 : obj._type == OT_CLASS ? cls(obj)->members : inst(obj)->cls->members;
      // Skips unused nodes: if the first live node from position 0 is 2, its entry is delivered
      // and the iterator becomes 3.
      int32_t p = t->nextLive(pos);
      if (p < 0) return SQ_ERROR;
      Value key = t->nodes[p].key, val;
      if (obj._type == OT_TABLE) val = t->nodes[p].val;
      else if (obj._type == OT_CLASS) cls(obj)->getMember(key, val);
      else inst(obj)->get(key, val);
      // Written before the pushes, while it still names the iterator's slot and that slot is the
      // top.
      it = Value::Int(p + 1);
      DerefWeak(val);
      SafePush(v, key);
      SafePush(v, val);
      return SQ_OK;
    }
    case OT_ARRAY: {
      Array* a = arr(obj);
      // The size is tested at each step, so an array that shrinks during the loop just ends it
      // early.
      if (static_cast<size_t>(pos) >= a->v.size()) return SQ_ERROR;
      it = Value::Int(pos + 1);
      Value val = a->v[pos];
      DerefWeak(val);
      SafePush(v, Value::Int(pos));
      SafePush(v, val);
      return SQ_OK;
    }
    case OT_STRING: {
      String* s = str(obj);
      if (static_cast<size_t>(pos) >= s->s.size()) return SQ_ERROR;
      it = Value::Int(pos + 1);
      SafePush(v, Value::Int(pos));
      // Strings deliver each UTF-16 unit as an integer, not as a one-character string.
      SafePush(v, Value::Int(s->s[pos]));
      return SQ_OK;
    }
    default:
      return Fail(v, u"cannot iterate a non-iterable object");
  }
}

// ---- calls and errors ----
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  CHECKVM(v, SQ_ERROR);
  if (params < 1 || static_cast<uint32_t>(params + 1) > v->top - v->stackbase)
    return Fail(v, u"wrong number of parameters");
  // With the closure in slot 7, two arguments in 8 and 9 and top at 10, base is 8 and the callee
  // is at base - 1.
  uint32_t base = v->top - static_cast<uint32_t>(params);
  SQRESULT r;
  {
    // Confined to this inner block so that it lets go of its object before FinishClose below
    // deletes the VM's objects.
    Value out;
    {
      TopGuard tg(v);
      // Leaving the block sets top back to base, which drops the arguments. The result is
      // therefore pushed after this block, not inside it.
      tg.saved = base;
      // The host's outermost call runs on a coroutine: a native may suspend it. The coroutine
      // holds the callee (its own stack is used meanwhile); a nested call holds it here.
      if (v->calls.empty() && v->execs.empty()) {
        r = Guarded(v, raiseerror != 0, [&] { CallOutermost(v, v->stk[base - 1], base, params, out); });
      } else {
        Value callee = v->stk[base - 1];
        r = Guarded(v, raiseerror != 0, [&] { Call(v, callee, base, params, out); });
      }
    }
    if (r >= 0 && retval && !v->closePending) SafePush(v, out);
  }
  // A script may have asked for the close during the call. Once the outermost call is back no
  // frame needs the VM, so the close is completed here.
  if (v->closePending && v->calls.empty() && v->execs.empty()) FinishClose(v);
  return r;
}
// Records the error and returns SQ_ERROR; it does not unwind anything. A native has to return this
// result itself for the error to take effect.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  CHECKVM(v, SQ_ERROR);
  v->lastError = err ? MakeString(v, err) : Value();
  return SQ_ERROR;
}
SQRESULT sq_throwobject(HSQUIRRELVM v) {
  CHECKVM(v, SQ_ERROR);
  v->lastError = At(v, -1);
  PopTo(v, v->top - 1);
  return SQ_ERROR;
}
void sq_reseterror(HSQUIRRELVM v) { CHECKVM(v, ); v->lastError.reset(); }
void sq_getlasterror(HSQUIRRELVM v) { CHECKVM(v, ); SafePush(v, v->lastError); }

// Pushes the value of a local variable and returns its name, or returns null and pushes nothing.
// Level 0 is the newest call; frames of natives have no named locals.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  CHECKVM(v, nullptr);
  if (level >= v->calls.size()) return nullptr;
  const CallInfo& ci = v->calls[v->calls.size() - 1 - level];
  if (ci.closure->type != OT_CLOSURE) return nullptr;
  FuncProto* p = static_cast<Closure*>(ci.closure)->proto.get();
  if (!p) return nullptr;
  // The idx-th name in scope at the statement the frame runs, the newest first.
  const LocalName* found = nullptr;
  SQUnsignedInteger seen = 0;
  for (auto l = p->locals.rbegin(); l != p->locals.rend(); ++l) {
    // A name is in scope from startPos up to, but not including, endPos.
    if (ci.pos < l->startPos || ci.pos >= l->endPos) continue;
    // With a, b and c declared in that order and all in scope, idx 0 finds c and idx 1 finds b.
    if (seen++ == idx) { found = &*l; break; }
  }
  if (!found) return nullptr;
  const LocalName& ln = *found;
  // Read through the frame's own stack pointer, since a frame may run on a coroutine's stack and
  // not on v->stk.
  Value val = ci.stk[ci.base + ln.slot];
  // A local captured by a closure lives in a shared box; the caller gets the value inside it.
  if (val._type == OT_OUTER) val = Value(val.as<Outer>()->v);
  SafePush(v, val);
  return ln.name.c_str();
}

// ---- raw objects ----
SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
  CHECKVM(v, SQ_ERROR);
  const Value& o = At(v, idx);
  po->_type = o._type;
  po->_unVal = o._unVal;
  return SQ_OK;
}
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) {
  CHECKVM(v, );
  if (v->top >= v->stackMax) return;
  v->stk[v->top++] = Value(obj);
}
// Keeps one entry per object with a count; the Value in the entry is what holds the object alive.
// Plain values need no reference and are ignored. The search is linear in the number of objects
// held.
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po) {
  CHECKVM(v, );
  if (!isRefType(po->_type)) return;
  for (auto& e : v->externalRefs)
    if (e.first.gc() == po->_unVal.pGc) { e.second++; return; }
  v->externalRefs.push_back({Value(*po), 1});
}
// Returns 1 when the host's last reference is gone: after two sq_addref calls the first release
// gives 0 and the second 1. Plain values also give 1, and an object that was not added gives 0.
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po) {
  CHECKVM(v, 1);
  if (!isRefType(po->_type)) return 1;
  for (size_t i = 0; i < v->externalRefs.size(); i++) {
    if (v->externalRefs[i].first.gc() != po->_unVal.pGc) continue;
    if (--v->externalRefs[i].second > 0) return 0;
    // Moved out before the erase, so the object is let go when the function returns. A release
    // hook that calls back into sq_addref or sq_release then finds the list in order.
    Value drop = std::move(v->externalRefs[i].first);
    v->externalRefs.erase(v->externalRefs.begin() + static_cast<ptrdiff_t>(i));
    return 1;
  }
  return 0;
}
// Clears the host's copy without dropping a reference; sq_release has to come first if one was
// taken.
void sq_resetobject(HSQOBJECT* po) {
  po->_type = OT_NULL;
  po->_unVal.pGc = nullptr;
}
const SQChar* sq_objtostring(const HSQOBJECT* o) {
  return o->_type == OT_STRING ? str(*o)->s.c_str() : nullptr;
}
SQBool sq_objtobool(const HSQOBJECT* o) { return Truth(*o) ? 1 : 0; }
SQInteger sq_objtointeger(const HSQOBJECT* o) {
  if (o->_type == OT_INTEGER) return o->_unVal.nInteger;
  if (o->_type == OT_FLOAT) return floatToInt(o->_unVal.fFloat);
  return 0;
}
SQFloat sq_objtofloat(const HSQOBJECT* o) {
  if (o->_type == OT_INTEGER) return static_cast<SQFloat>(o->_unVal.nInteger);
  if (o->_type == OT_FLOAT) return o->_unVal.fFloat;
  return 0;
}

// Does no collecting: objects go when their reference count ends, and cycles stay until DestroyVM
// breaks them. The result is 0, or -1 when the handle is null or closed.
SQInteger sq_collectgarbage(HSQUIRRELVM v) {
  CHECKVM(v, -1);
  return 0;
}
