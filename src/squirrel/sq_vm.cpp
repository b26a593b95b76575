// The evaluator and calls. The object protocol (get, set, arithmetic, comparison) is in sq_ops.cpp.
#include "squirrel/sq_vm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "squirrel/sq_compiler.h"
#include "squirrel/sq_coro.h"
#include "squirrel/sq_loop.h"

namespace sqi {

// What a statement ends with. S_TAILCALL: the function returns the value of a call that runs in
// its frame's place (Frame::ret the closure, its this and arguments at Frame::tailBase); it
// leaves every statement as S_RETURN does.
enum { S_NORMAL = 0, S_BREAK, S_CONTINUE, S_RETURN, S_TAILCALL };

// ---- calls ----
namespace {

const char16_t* const kRtNames[] = {u"null", u"integer", u"float", u"bool", u"string",
                                    u"table", u"array", u"userdata", u"function", u"function",
                                    u"generator", u"userdata", u"thread", u"function", u"class",
                                    u"instance", u"weakref"};
const SQObjectType kRtOrder[] = {OT_NULL, OT_INTEGER, OT_FLOAT, OT_BOOL, OT_STRING, OT_TABLE,
                                 OT_ARRAY, OT_USERDATA, OT_CLOSURE, OT_NATIVECLOSURE,
                                 OT_GENERATOR, OT_USERPOINTER, OT_THREAD, OT_FUNCPROTO,
                                 OT_CLASS, OT_INSTANCE, OT_WEAKREF};

std::u16string MaskNames(uint32_t mask) {
  std::u16string r;
  for (size_t i = 0; i < sizeof kRtOrder / sizeof kRtOrder[0]; i++) {
    if (!(mask & (1u << kRtOrder[i]))) continue;
    if (!r.empty()) r += u"|";
    r += kRtNames[i];
  }
  return r;
}

// Calls the error handler may make beyond the depth limit.
constexpr int kHandlerCalls = 16;

// Scripts stop at the call-depth limit and at 7/8 of the native stack limit; the error handler
// may go further, so that a stack overflow is reported like any other error.
[[gnu::noinline]] void CheckDepthSlow(SQVM* v) {
  int depthLimit = v->callDepthLimit + (v->inErrorHandler ? kHandlerCalls : 0);
  if (static_cast<int>(v->calls.size()) >= depthLimit) RaiseMsg(v, u"stack overflow");
  char marker;
  if (v->nativeStackBase) {
    ptrdiff_t used = v->nativeStackBase - &marker;
    if (used < 0) used = -used;
    size_t limit = v->nativeStackLimit - (v->inErrorHandler ? 0 : v->nativeStackLimit / 8);
    if (static_cast<size_t>(used) > limit) RaiseMsg(v, u"stack overflow");
  }
}
// The common case first: well inside both limits on a stack that grows down.
[[gnu::always_inline]] inline void CheckDepth(SQVM* v) {
  char marker;
  uintptr_t used = reinterpret_cast<uintptr_t>(v->nativeStackBase) - reinterpret_cast<uintptr_t>(&marker);
  if (static_cast<int>(v->calls.size()) >= v->callDepthLimit ||
      used > v->nativeStackLimit - v->nativeStackLimit / 8) [[unlikely]]
    CheckDepthSlow(v);
}

// A check point of the operation budget and the memory cap (a call or a loop iteration).
inline void Budget(SQVM* v) {
  if (--v->ss->ticks < 0) BudgetCheck(v);
}

struct CallGuard {
  SQVM* v;
  uint32_t base;
  [[gnu::always_inline]] CallGuard(SQVM* vm, GcObj* c, uint32_t b, int line) : v(vm), base(b) {
    vm->calls.push_back({c, line, b, 0, 0, vm->stk});
  }
  [[gnu::always_inline]] ~CallGuard() {
    v->calls.pop_back();
    PopTo(v, base);
  }
};

void EvalGeneric(SQVM* v, Frame& f, const Node* n, Value& out);
template <bool H> int ExecGeneric(SQVM* v, Frame& f, const Node* n);
int TailCall(SQVM* v, Frame& f, const Node* n);
inline void Eval(SQVM* v, Frame& f, const Node* n, Value& out) { n->ev(v, f, n, out); }
// Records the statement a frame runs, for error reports.
// H: the function was compiled with debug information, so the statement may report its line
// to the debug hook (code without it has no check at all).
template <bool H>
inline void AtStatement(SQVM* v, const Node* n) {
  CallInfo& ci = v->calls.back();
  ci.line = n->line;
  ci.pos = n->pos;
  if constexpr (H) {
    if (v->hookOn && n->newLine) [[unlikely]] LineHook(v, n);
  }
}
inline int Exec(SQVM* v, Frame& f, const Node* n) { return n->ex(v, f, n); }

// The value of a simple operand without copying it (a local slot or a literal), as the
// register reads of the stock VM do; anything else is evaluated into tmp.
[[gnu::always_inline]] inline const Value& EvalRef(SQVM* v, Frame& f, const Node* n, Value& tmp) {
  switch (n->k) {
    case N_LOCAL: return f.L[n->a];
    case N_LIT: return n->lit;
    case N_THIS: return f.L[0];
    default: Eval(v, f, n, tmp); return tmp;
  }
}

[[gnu::always_inline]] inline bool IntArithOf(int op, SQInteger x, SQInteger y, SQInteger& r);

// The node of table t holding the string key of n where n's hint points (where it was found last
// time), when that node still holds the key (a table holds one node per key, and strings are
// pooled); null otherwise. The hint may come from another table (one with fewer nodes or none): it
// is checked as an address, as no pointer may go past the nodes.
[[gnu::always_inline]] inline Table::Node* KeyByHint(const Table* t, const Node* n) {
  const Table::Node* nodes = t->nodes.data();
  const uintptr_t at = reinterpret_cast<uintptr_t>(nodes) + static_cast<uintptr_t>(n->slotHint) * sizeof(Table::Node);
  if (n->lit._type != OT_STRING || at >= reinterpret_cast<uintptr_t>(std::to_address(t->nodes.end()))) return nullptr;
  Table::Node& e = const_cast<Table::Node&>(nodes[n->slotHint]);
  return e.key._unVal.pGc == n->lit._unVal.pGc && e.key._type == OT_STRING ? &e : nullptr;
}

// The look-up of FindKey after its hint missed, kept out of line so that the callers' path through
// the hint saves no registers for it.
[[gnu::noinline]] Table::Node* FindKeySlow(const Table* t, const Node* n) {
  Table::Node* e = t->find(n->lit);
  if (e) n->slotHint = static_cast<uint32_t>(e - t->nodes.data());
  return e;
}
// The node of table t holding the string key of n, as t->find(n->lit) finds it: by the hint, else
// by a look-up that moves the hint.
[[gnu::always_inline]] inline Table::Node* FindKey(const Table* t, const Node* n) {
  if (Table::Node* e = KeyByHint(t, n)) return e;
  return FindKeySlow(t, n);
}
// The same with the look-up in line, for a caller that is itself the slow path.
[[gnu::always_inline]] inline Table::Node* FindKeyInLine(const Table* t, const Node* n) {
  if (Table::Node* e = KeyByHint(t, n)) return e;
  Table::Node* e = t->find(n->lit);
  if (e) n->slotHint = static_cast<uint32_t>(e - t->nodes.data());
  return e;
}

// The slot of instance `in` for the node e of its class's member table, as Instance::get and
// Instance::set find it: a field (read and written), or a method (read only: null when `write`).
[[gnu::always_inline]] inline Value* MemberSlot(const Instance* in, const Table::Node* e, bool write) {
  SQInteger code = e->val._unVal.nInteger;
  if (code & 1) return const_cast<Value*>(&in->values[static_cast<size_t>(code >> 1)]);
  return write ? nullptr : &in->cls->methods[static_cast<size_t>(code >> 1)].val;
}

// The slot of instance `in` (as MemberSlot gives it) of the member n found last, when `in` is an
// instance of that member's class: a class keeps its members where they are once it has an
// instance (new ones are added after them); null otherwise (and for a slot already freed, as at
// close).
[[gnu::always_inline]] inline Value* RememberedSlot(const Instance* in, const Node* n, bool write) {
  const Class* c = in->cls;
  if (c->serial != n->memberClass) return nullptr;
  size_t i = static_cast<size_t>(n->memberCode >> 1);
  if (n->memberCode & 1) return i < in->values.size() ? const_cast<Value*>(&in->values[i]) : nullptr;
  return !write && i < c->methods.size() ? const_cast<Value*>(&c->methods[i].val) : nullptr;
}
// The node e of the class's member table found for n: remembered, and its slot of `in`.
inline Value* RememberSlot(const Instance* in, const Node* n, const Table::Node* e, bool write) {
  n->memberClass = in->cls->serial;
  n->memberCode = e->val._unVal.nInteger;
  return MemberSlot(in, e, write);
}

// The member table's part of InstanceSlot, out of line as FindKeySlow is.
[[gnu::noinline]] Value* InstanceSlotSlow(const Instance* in, const Node* n, bool write) {
  Table::Node* e = FindKey(in->cls->members, n);
  return e ? RememberSlot(in, n, e, write) : nullptr;
}
// The slot of instance `in` that the string key of n (N_GETK) names (MemberSlot): where n found it
// last, else through the class's member table with n's hint. Null when the class has no such
// member.
[[gnu::always_inline]] inline Value* InstanceSlot(const Instance* in, const Node* n, bool write) {
  if (Value* s = RememberedSlot(in, n, write)) return s;
  return InstanceSlotSlow(in, n, write);
}
// The same with the look-up in line (FindKeyInLine).
[[gnu::always_inline]] inline Value* InstanceSlotInLine(const Instance* in, const Node* n, bool write) {
  if (Value* s = RememberedSlot(in, n, write)) return s;
  Table::Node* e = FindKeyInLine(in->cls->members, n);
  return e ? RememberSlot(in, n, e, write) : nullptr;
}

// The member of instance `in` that n's string key names, when n found it last in this class or
// its hint points at it in the class's member table; null otherwise.
[[gnu::always_inline]] inline const Value* InstanceSlotByHint(const Instance* in, const Node* n) {
  if (const Value* s = RememberedSlot(in, n, false)) return s;
  Table::Node* e = KeyByHint(in->cls->members, n);
  return e ? RememberSlot(in, n, e, false) : nullptr;
}

// The field or method of the instance `this` that n (a name of `this`) reads, found by its
// hint, when it holds no weak reference (which a read gives as its object); null otherwise.
[[gnu::always_inline]] inline const Value* ThisMemberRef(const Frame& f, const Node* n) {
  const Value& self = f.L[0];
  if (self._type != OT_INSTANCE) return nullptr;
  const Value* s = InstanceSlotByHint(inst(self), n);
  return s && s->_type != OT_WEAKREF ? s : nullptr;
}

// Evaluates n into out, a local, a literal, an integer operation of a local and a literal or a
// member of `this` found by its hint without a call.
[[gnu::always_inline]] inline void EvalInto(SQVM* v, Frame& f, const Node* n, Value& out) {
  if (n->k == N_LOCAL) {
    out = f.L[n->a];
    return;
  }
  if (n->k == N_LIT) {
    out = n->lit;
    return;
  }
  if (n->shape == SHAPE_LOCAL_OP_INT) {
    const Value& x = f.L[n->x->a];
    SQInteger r;
    if (x._type == OT_INTEGER && IntArithOf(n->op, x.i(), n->y->lit.i(), r)) {
      out.setInt(r);
      return;
    }
  } else if (n->k == N_GETK && n->x->k == N_THIS) {
    if (const Value* s = ThisMemberRef(f, n)) {
      out = *s;
      return;
    }
  }
  Eval(v, f, n, out);
}

// The slot a name of `this` (n: N_GETK) reads and writes, as the general look-up finds it: in
// `this`, a table, itself; else, for a name that falls back to the root table when nothing in
// between can answer (no delegate, no member of the tables' default delegate of that name), in
// the root table. Null: the general path answers.
inline Table::Node* ThisName(SQVM* v, const Value& self, const Node* n) {
  if (self._type != OT_TABLE) return nullptr;
  const Table* t = tab(self);
  if (Table::Node* e = FindKey(t, n)) return e;
  if (!n->flag || t->delegate || v->root._type != OT_TABLE || n->lit._type != OT_STRING) return nullptr;
  const Value& dd = v->defaultDelegates[DD_TABLE];
  if (dd._type != OT_TABLE || tab(dd)->find(n->lit)) return nullptr;
  return tab(v->root)->find(n->lit);
}

// The same for a name of an instance `this` that its class lacks: the root table's own slot,
// where the general look-up goes next when nothing can answer in between (the class has no _get,
// the instances' default delegate no member of that name). Null: the general path answers.
[[gnu::noinline]] Table::Node* InstanceRootName(SQVM* v, const Instance* in, const Node* n) {
  if (!n->flag || !in->cls->metamethods[MT_GET].isNull() || v->root._type != OT_TABLE ||
      n->lit._type != OT_STRING)
    return nullptr;
  const Value& dd = v->defaultDelegates[DD_INSTANCE];
  if (dd._type != OT_TABLE || tab(dd)->find(n->lit)) return nullptr;
  return FindKeyInLine(tab(v->root), n);
}

}  // namespace

// The line of a function's first statement (its header's when it has none).
static int32_t FirstLine(const FuncProto* p) {
  const Node* n = p->body;
  while (n && n->k == N_BLOCK && !n->list.empty()) n = n->list[0];
  return n && n->k != N_BLOCK ? n->line : p->line;
}

void LinkProto(FuncProto* p) {
  p->plain = !p->varargs && !p->generator && p->cellParams.empty();
  p->firstLine = FirstLine(p);
  const Node* body = p->body;
  if (p->lambda) {
    p->entry = body->k == N_CALL ? FuncProto::E_TAIL_LAMBDA : FuncProto::E_LAMBDA;
  } else {
    if (body->k == N_BLOCK && body->list.size() == 1) body = body->list[0];
    p->entry = body->k == N_RETURN && !(body->flag & 1) ? FuncProto::E_RETURN : FuncProto::E_STATEMENT;
  }
  p->entryNode = body;
}

namespace {

// The bodies of a frame (its call record made, its arguments in place). A lone return statement:
// its value goes to out.
[[gnu::always_inline]] inline void RunReturn(SQVM* v, Frame& f, const FuncProto* p, Value& out) {
  const Node* e = p->entryNode;
  if (p->debugInfo) AtStatement<true>(v, e);
  else AtStatement<false>(v, e);
  if (e->x) EvalInto(v, f, e->x, out);
  else out.reset();
}
// A statement, or a lambda whose expression is a call: true when it ends with a tail call (see
// S_TAILCALL), else its value is in out.
[[gnu::always_inline]] inline bool RunStatement(SQVM* v, Frame& f, const FuncProto* p, Value& out) {
  const Node* e = p->entryNode;
  if (p->entry == FuncProto::E_TAIL_LAMBDA) {
    if (TailCall(v, f, e) == S_TAILCALL) return true;
    out = std::move(f.ret);
    return false;
  }
  switch (Exec(v, f, e)) {
    case S_RETURN: out = std::move(f.ret); return false;
    case S_TAILCALL: return true;
    default: out.reset(); return false;
  }
}
// Any body: true when it ends with a tail call.
inline bool RunBody(SQVM* v, Frame& f, const FuncProto* p, Value& out) {
  switch (p->entry) {
    case FuncProto::E_RETURN: RunReturn(v, f, p, out); return false;
    case FuncProto::E_LAMBDA: Eval(v, f, p->entryNode, out); return false;
    default: return RunStatement(v, f, p, out);
  }
}

// The return events of the frame on top: one for its call and one for each tail call it ran.
[[gnu::noinline]] void ReturnHooks(SQVM* v) {
  Closure* c = static_cast<Closure*>(v->calls.back().closure);
  int32_t returns = v->calls.back().tailCalls + 1, line = v->calls.back().line;
  for (int32_t i = 0; i < returns && v->hookOn; i++) CallHook(v, 'r', c, line);
}

// Room on the value stack for the frame of p at base (and a little more for the calls it makes).
[[gnu::always_inline]] inline void CheckFrameRoom(SQVM* v, const FuncProto* p, uint32_t base) {
  if (base + static_cast<uint32_t>(p->stackSize) + 8 > v->stackMax) RaiseMsg(v, u"stack overflow");
}

// Enters the frame of closure c at base once the call record names it and its arguments are in
// place: prepare, the frame of a call that is not plain (its varargs array and cells,
// PrepareFrame); then its locals, its bound `this`, the budget's check point and the hook.
[[gnu::always_inline]] inline void EnterFrame(SQVM* v, Closure* c, uint32_t base, int nargs, bool prepare) {
  const FuncProto* p = c->proto.get();
  if (prepare) [[unlikely]] PrepareFrame(v, c, base, nargs);
  uint32_t frameTop = base + static_cast<uint32_t>(p->stackSize);
  if (v->top < frameTop) v->top = frameTop;
  if (!c->env.isNull()) [[unlikely]] v->stk[base] = c->env;
  Budget(v);
  if (v->hookOn) [[unlikely]] CallHook(v, 'c', c, p->firstLine);
}

// The tail calls a frame ends with, each in the place of the one before: its `this` and
// arguments move down to the frame's base, and the call record now runs the callee.
[[gnu::noinline]] void RunTailCalls(SQVM* v, Frame& f, uint32_t base, Value& out) {
  Value running;  // the closure now running (the caller held the first)
  do {
    Value next = std::move(f.ret);
    int nargs = f.tailArgs;
    for (int i = 0; i < nargs; i++) v->stk[base + static_cast<uint32_t>(i)] = std::move(v->stk[f.tailBase + static_cast<uint32_t>(i)]);
    PopTo(v, base + static_cast<uint32_t>(nargs));
    Closure* c = clo(next);
    FuncProto* p = c->proto.get();
    CallInfo& ci = v->calls.back();
    ci.closure = c;
    ci.line = p->line;
    ci.pos = 0;
    ci.tailCalls++;
    running = std::move(next);
    const bool plain = p->plain && nargs == p->nparams;
    if (!plain) PrepareArgs(v, c, base, nargs, out, false);
    CheckFrameRoom(v, p, base);
    EnterFrame(v, c, base, nargs, !plain);
    f.L = &v->stk[base];
    f.cl = c;
  } while (RunBody(v, f, f.cl->proto.get(), out));
}

// Runs the frame of closure c whose arguments are in place (stk[base...]): the call record, the
// limits, the hook and the body. prepare: the frame of a call that is not plain needs its
// varargs array and cells (PrepareFrame).
[[gnu::always_inline]] inline void RunFrame(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out, bool prepare) {
  FuncProto* p = c->proto.get();
  CheckDepth(v);
  CheckFrameRoom(v, p, base);
  CallGuard g(v, c, base, p->line);
  EnterFrame(v, c, base, nargs, prepare);
  Frame f(v, &v->stk[base], c);
  try {  // as CatchOutOfMemory, written out so that the body stays in line
    switch (p->entry) {
      case FuncProto::E_RETURN: RunReturn(v, f, p, out); break;
      case FuncProto::E_LAMBDA: Eval(v, f, p->entryNode, out); break;
      default:
        if (RunStatement(v, f, p, out)) [[unlikely]] RunTailCalls(v, f, base, out);
        break;
    }
  } catch (const std::bad_alloc&) {
    RaiseMsg(v, u"out of memory");
  } catch (const std::length_error&) {
    RaiseMsg(v, u"out of memory");
  } catch (ScriptError&) {
    // A frame left by an error returns too, for the debug hook.
    if (v->hookOn) ReturnHooks(v);
    throw;
  }
  if (v->hookOn) [[unlikely]] ReturnHooks(v);
}

// asBody: the body of a generator runs (its call made the generator).
[[gnu::always_inline]] inline void CallClosureInLine(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out,
                                                     bool asBody) {
  FuncProto* p = c->proto.get();
  const bool plain = p->plain && nargs == p->nparams;
  if (!plain && !PrepareArgs(v, c, base, nargs, out, asBody)) return;
  RunFrame(v, c, base, nargs, out, !plain);
}

}  // namespace

void CallClosure(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out, bool asBody) {
  CallClosureInLine(v, c, base, nargs, out, asBody);
}

namespace {

void CallNative(SQVM* v, NativeClosure* nc, uint32_t base, int nargs, Value& out) {
  if ((nc->nparamscheck > 0 && nargs != nc->nparamscheck) ||
      (nc->nparamscheck < 0 && nargs < -nc->nparamscheck))
    RaiseMsg(v, u"wrong number of parameters");
  size_t nchk = std::min(static_cast<size_t>(nargs), nc->typecheck.size());
  for (size_t i = 0; i < nchk; i++) {
    SQObjectType t = v->stk[base + i]._type;
    if (!(nc->typecheck[i] & (1u << t))) {
      std::u16string exp = MaskNames(nc->typecheck[i]);
      RaiseMsg(v, u"parameter %d has an invalid type '%s' ; expected: '%s'", static_cast<int>(i),
               typeName(t), exp.c_str());
    }
  }
  CheckDepth(v);
  SQInteger r = 0;
  {
    CallGuard g(v, nc, base, -1);
    if (!nc->env.isNull()) v->stk[base] = nc->env;
    for (const Value& o : nc->outers) Push(v, o);
    uint32_t savedBase = v->stackbase;
    struct BaseRestore { SQVM* v; uint32_t b; ~BaseRestore() { v->stackbase = b; } } br{v, savedBase};
    v->stackbase = base;
    CatchOutOfMemory(v, [&] { r = nc->f(v); });
    // A suspension hands over the value on top: what the native pushed, else its last argument
    // (or its this).
    if ((r > 0 || r == SQ_SUSPEND_FLAG) && v->top > base) out = v->stk[v->top - 1];
    else out.reset();
  }
  if (r == SQ_SUSPEND_FLAG) {
    Value woken;
    SuspendFromNative(v, out, woken);
    out = std::move(woken);
    return;
  }
  // An error the native returned is raised once its record is gone: the report shows the frames
  // of its callers only, as after any native that has returned.
  if (r < 0) {
    Value err = v->lastError;
    if (!v->reportedError.isNull() && keyEquals(err, v->reportedError)) throw ScriptError{err};
    Raise(v, err);
  }
}

}  // namespace

void Call(SQVM* v, const Value& callee, uint32_t base, int nargs, Value& out) {
  switch (callee._type) {
    case OT_CLOSURE: CallClosureInLine(v, clo(callee), base, nargs, out, false); return;
    case OT_NATIVECLOSURE: CallNative(v, nclo(callee), base, nargs, out); return;
    case OT_CLASS: {
      Class* c = cls(callee);
      Value iv(new (c) Instance(v->ss.get(), c));
      if (!c->constructor.isNull()) {
        v->stk[base] = iv;
        Value ctor = c->constructor;
        Value dummy;
        Call(v, ctor, base, nargs, dummy);
      } else {
        PopTo(v, base);
      }
      out = std::move(iv);
      return;
    }
    case OT_TABLE: case OT_INSTANCE: case OT_USERDATA: {
      Value mm;
      if (GetMetaMethod(v, callee, MT_CALL, mm)) {
        Push(v);
        for (uint32_t i = v->top - 1; i > base; i--) v->stk[i] = std::move(v->stk[i - 1]);
        v->stk[base] = callee;
        Call(v, mm, base, nargs + 1, out);
        return;
      }
      break;
    }
    default:
      break;
  }
  PopTo(v, base);
  RaiseMsg(v, u"attempt to call '%s'", typeName(callee._type));
}

namespace {

// Calls callee with thisv and nargs arguments (arg(i) gives the i-th) pushed on the stack: a script
// closure straight into its frame, anything else through Call. The stack is as it was afterwards.
// HELD: the caller keeps callee alive while it runs (else a copy of it does).
template <bool HELD = false, class Arg>
[[gnu::always_inline]] inline void CallPushed(SQVM* v, const Value& callee, const Value& thisv, int nargs, Arg arg,
                                              Value& out) {
  TopGuard tg(v);
  uint32_t base = v->top;
  if (base + static_cast<uint32_t>(nargs) >= v->stackMax) RaiseMsg(v, u"stack overflow");
  Value* s = &v->stk[base];
  s[0] = thisv;
  for (int i = 0; i < nargs; i++) s[i + 1] = arg(i);
  v->top = base + static_cast<uint32_t>(nargs) + 1;
  if constexpr (HELD) {
    if (callee._type == OT_CLOSURE) CallClosureInLine(v, clo(callee), base, nargs + 1, out, false);
    else Call(v, callee, base, nargs + 1, out);
  } else {
    Value held = callee;  // alive while it runs, whatever it does to the place it came from
    if (held._type == OT_CLOSURE) CallClosureInLine(v, clo(held), base, nargs + 1, out, false);
    else Call(v, held, base, nargs + 1, out);
  }
}

}  // namespace

void CallWith(SQVM* v, const Value& callee, const Value& thisv, const Value* args, int nargs,
              Value& out) {
  CallPushed(v, callee, thisv, nargs, [args](int i) -> const Value& { return args[i]; }, out);
}

void CallWith2(SQVM* v, const Value& callee, const Value& thisv, const Value& a, const Value& b, Value& out) {
  CallPushed<true>(v, callee, thisv, 2, [&a, &b](int i) -> const Value& { return i ? b : a; }, out);
}

// ---- evaluator ----
namespace {

inline Value& CellValue(Value& slot) {
  if (slot._type == OT_OUTER) return slot.as<Outer>()->v;
  return slot;
}

// Reads the current value of an assignable target (evaluating object and key once).
struct TargetRef {
  Value obj, key;
};

void ReadTarget(SQVM* v, Frame& f, const Node* t, TargetRef& r, Value& cur) {
  switch (t->k) {
    case N_LOCAL: cur = f.L[t->a]; return;
    case N_LOCALCELL: cur = CellValue(f.L[t->a]); return;
    case N_FREE: cur = f.cl->outers[t->a].as<Outer>()->v; return;
    case N_GETK:
      Eval(v, f, t->x, r.obj);
      r.key = t->lit;
      GetOrRaise(v, r.obj, r.key, cur, t->flag);
      return;
    case N_GET:
      Eval(v, f, t->x, r.obj);
      Eval(v, f, t->y, r.key);
      GetOrRaise(v, r.obj, r.key, cur, t->flag);
      return;
    default:
      RaiseMsg(v, u"can't assign expression");
  }
}

void WriteTarget(SQVM* v, Frame& f, const Node* t, TargetRef& r, const Value& val) {
  switch (t->k) {
    case N_LOCAL: f.L[t->a] = val; return;
    case N_LOCALCELL: CellValue(f.L[t->a]) = val; return;
    case N_FREE: f.cl->outers[t->a].as<Outer>()->v = val; return;
    default: Set(v, r.obj, r.key, val, t->flag); return;
  }
}

// The node of the default delegate of arrays, strings or numbers (obj is one: an integer, a float or
// a bool) holding the string key of n, where a look-up of the name on obj finds it (these have no
// slots of their own).
[[gnu::always_inline]] inline Table::Node* DelegateKey(SQVM* v, const Value& obj, const Node* n) {
  const Value& dd =
      v->defaultDelegates[obj._type == OT_ARRAY ? DD_ARRAY : obj._type == OT_STRING ? DD_STRING : DD_NUMBER];
  return dd._type == OT_TABLE ? FindKey(tab(dd), n) : nullptr;
}

// An integer, a float or a bool: what the default delegate of numbers answers for.
[[gnu::always_inline]] inline bool IsNumber(const Value& o) {
  return static_cast<unsigned>(o._type) - OT_INTEGER <= static_cast<unsigned>(OT_BOOL - OT_INTEGER);
}

// What obj.name (c: N_GETK) calls, as a call looks it up: through the hints when obj is a table,
// an instance, an array, a string or a number, else by the general path.
[[gnu::always_inline]] inline void MethodOf(SQVM* v, const Node* c, const Value& obj, Value& callee) {
  const Value* s = nullptr;
  if (c->lit._type == OT_STRING) {
    if (obj._type == OT_TABLE) {
      if (Table::Node* e = FindKey(tab(obj), c)) s = &e->val;
    } else if (obj._type == OT_INSTANCE) {
      s = InstanceSlot(inst(obj), c, false);
      if (!s && c->flag) {
        if (Table::Node* e = InstanceRootName(v, inst(obj), c)) s = &e->val;
      }
    } else if (obj._type == OT_ARRAY || obj._type == OT_STRING || IsNumber(obj)) {
      if (Table::Node* e = DelegateKey(v, obj, c)) s = &e->val;
    }
  }
  if (s) {
    callee = *s;
    DerefWeak(callee);
  } else {
    GetOrRaise(v, obj, c->lit, callee, c->flag);
  }
}

// obj[key] (n: N_GET) as Get reads it: an array's element, a string's character and a table's own
// slot in place (a table answers from its own slots before its delegate), anything else by the
// general path.
[[gnu::always_inline]] inline void IndexGet(SQVM* v, const Value& obj, const Value& key, const Node* n, Value& out) {
  if (obj._type == OT_ARRAY && key._type == OT_INTEGER) {
    Array* a = arr(obj);
    if (key.i() >= 0 && static_cast<size_t>(key.i()) < a->v.size()) {
      out = a->v[key.i()];
      DerefWeak(out);
      return;
    }
  } else if (obj._type == OT_STRING && key._type == OT_INTEGER) {
    const String* t = str(obj);
    if (key.i() >= 0 && static_cast<size_t>(key.i()) < t->s.size()) {
      out.setInt(t->s[static_cast<size_t>(key.i())]);
      return;
    }
  } else if (obj._type == OT_TABLE) {
    if (const Table::Node* e = tab(obj)->find(key)) {
      out = e->val;
      DerefWeak(out);
      return;
    }
  }
  GetOrRaise(v, obj, key, out, n->flag);
}

// Evaluates what call n calls (into callee) and pushes its `this` and arguments.
[[gnu::always_inline]] inline void PushCall(SQVM* v, Frame& f, const Node* n, Value& callee) {
  Value* thisSlot = Push(v);
  const Node* c = n->x;
  if (c->k == N_GETK || c->k == N_GET) {
    if (c->x->k == N_THIS) *thisSlot = f.L[0];
    else if (c->x->k == N_LOCAL) *thisSlot = f.L[c->x->a];
    else Eval(v, f, c->x, *thisSlot);
    if (c->k == N_GETK) {
      MethodOf(v, c, *thisSlot, callee);
    } else {
      Value key;
      Eval(v, f, c->y, key);
      GetOrRaise(v, *thisSlot, key, callee, c->flag);
    }
    if (c->x->k == N_BASE) *thisSlot = f.L[0];
  } else {
    Eval(v, f, c, callee);
    *thisSlot = f.L[0];
  }
  for (const Node* a : n->list) {
    Value* s = Push(v);
    EvalInto(v, f, a, *s);
  }
}

[[gnu::always_inline]] inline bool NativeInPlace(SQVM* v, const NativeClosure* nc, uint32_t base, int nargs,
                                                 Value& out);

void EvalCall(SQVM* v, Frame& f, const Node* n, Value& out) {
  TopGuard tg(v);
  uint32_t base = v->top;
  Value callee;
  PushCall(v, f, n, callee);
  const int nargs = static_cast<int>(n->list.size()) + 1;
  if (callee._type == OT_CLOSURE) {
    CallClosure(v, clo(callee), base, nargs, out);
    return;
  }
  if (callee._type == OT_NATIVECLOSURE && NativeInPlace(v, nclo(callee), base, nargs, out)) return;
  Call(v, callee, base, nargs, out);
}

// A call whose value the frame returns: a script closure that is no generator runs in the
// frame's place (S_TAILCALL, the frame's caller runs it; see RunTailCalls), anything else is
// called here and its value returned (S_RETURN).
int TailCall(SQVM* v, Frame& f, const Node* n) {
  uint32_t base = v->top;
  Value callee;
  {
    // The stack goes back to base unless the call is handed to the caller.
    struct Unwind {
      SQVM* v;
      uint32_t base;
      bool keep = false;
      ~Unwind() { if (!keep) PopTo(v, base); }
    } unwind{v, base};
    PushCall(v, f, n, callee);
    if (callee._type == OT_CLOSURE && !clo(callee)->proto->generator) {
      unwind.keep = true;
      f.tailBase = base;
      f.tailArgs = static_cast<int>(n->list.size()) + 1;
      f.ret = std::move(callee);
      return S_TAILCALL;
    }
    Call(v, callee, base, static_cast<int>(n->list.size()) + 1, f.ret);
  }
  return S_RETURN;
}

// s.slice(a[, b]) and s.find(sub[, start]) (the default delegate's own, nc, its `this` and
// arguments in stk[base, base + nargs)) with arguments of the types the natives take without
// converting them and a slice in range, answered by the natives' steps after the check of depth
// their call would make: true; anything else (an error too) is called, false.
[[gnu::always_inline]] inline bool StringCallInPlace(SQVM* v, const NativeClosure* nc, uint32_t base, int nargs,
                                                     Value& out) {
  if ((nc->f != StringSlice && nc->f != StringFind) || !nc->env.isNull() || !nc->outers.empty() || nargs < 2 ||
      nargs > 3)
    return false;
  const Value* a = &v->stk[base];
  const std::u16string& text = str(a[0])->s;
  if (nargs == 3 && a[2]._type != OT_INTEGER) return false;
  if (nc->f == StringSlice) {
    if (a[1]._type != OT_INTEGER) return false;
    SQInteger s = a[1].i(), e = nargs == 3 ? a[2].i() : static_cast<SQInteger>(text.size());
    if (SliceBounds(static_cast<SQInteger>(text.size()), s, e) != SLICE_OK) return false;
    CheckDepth(v);
    out = MakeString(v, text.data() + s, static_cast<size_t>(e - s));
    return true;
  }
  if (a[1]._type != OT_STRING) return false;
  CheckDepth(v);
  SQInteger at = FindFrom(text, str(a[1])->s, nargs == 3 ? a[2].i() : 0);
  if (at < 0) out.reset();
  else out.setInt(at);
  return true;
}

// a.pop() of an array with items and a.remove(i) of an integer index in range (nc the delegate's
// own, its `this` and arguments in stk[base, base + nargs)), with room for the item they push, after
// the check of depth their call would make: the item taken out as the natives take it, true;
// anything else (an error too) is called, false.
[[gnu::noinline]] bool TakeInPlace(SQVM* v, const NativeClosure* nc, uint32_t base, int nargs,
                                 Value& out) {
  if (!nc->env.isNull() || !nc->outers.empty() || v->top >= v->stackMax) return false;
  const Value* a = &v->stk[base];
  std::vector<Value>& items = arr(a[0])->v;
  size_t at;
  if (nc->f == ArrayPop) {
    if (nargs != 1 || items.empty()) return false;
    at = items.size() - 1;
  } else {
    if (nargs != 2 || a[1]._type != OT_INTEGER || a[1].i() < 0 || static_cast<size_t>(a[1].i()) >= items.size())
      return false;
    at = static_cast<size_t>(a[1].i());
  }
  CheckDepth(v);
  Value r = std::move(items[at]);
  items.erase(items.begin() + static_cast<ptrdiff_t>(at));
  out = std::move(r);
  return true;
}

// A native of the default delegates called with its `this` and arguments in stk[base, base + nargs)
// (nc the delegate's own, marked inPlace, with no bound environment and no free variables), answered
// in place when its call cannot fail: string slice and find (StringCallInPlace); tointeger and
// tofloat of a number, with room for the value they push, after the check of depth their call would
// make; append (push) of an item to an array under the memory cap (the native's steps, its
// accounting too; when the array cannot grow, the native's call reports it); pop and remove of an
// item an array has (TakeInPlace). True when answered; false: the call is made.
[[gnu::always_inline]] inline bool NativeInPlace(SQVM* v, const NativeClosure* nc, uint32_t base, int nargs,
                                                 Value& out) {
  if (!nc->inPlace) return false;
  const Value* a = &v->stk[base];
  switch (a[0]._type) {
    case OT_STRING: return StringCallInPlace(v, nc, base, nargs, out);
    case OT_ARRAY: {
      if (nc->f != ArrayAppend)
        return (nc->f == ArrayPop || nc->f == ArrayRemove) && TakeInPlace(v, nc, base, nargs, out);
      if (nargs != 2 || !nc->env.isNull() || !nc->outers.empty() || v->ss->overLimit()) return false;
      CheckDepth(v);
      Array* items = arr(a[0]);
      try {
        items->v.push_back(a[1]);
      } catch (const std::bad_alloc&) {  // the array is as it was: the native's call reports it
        return false;
      } catch (const std::length_error&) {
        return false;
      }
      AccountArray(v->ss.get(), items);
      out.reset();
      return true;
    }
    case OT_INTEGER: case OT_FLOAT: case OT_BOOL: {
      if ((nc->f != NumberToInteger && nc->f != NumberToFloat) || nargs != 1 || !nc->env.isNull() ||
          !nc->outers.empty() || v->top >= v->stackMax)
        return false;
      CheckDepth(v);
      if (nc->f == NumberToInteger) out.setInt(NumberAsInteger(a[0]));
      else out.setFloat(NumberAsFloat(a[0]));
      return true;
    }
    default: return false;
  }
}

// f(args) or obj.f(args) with f a name found in the table or instance `this` or a local holds
// (SELF: 0 a local, 1 this), calling a plain closure with its parameters: the call without the general
// path's steps. Anything else takes the general path.
template <int SELF>
void EvCallName(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* c = n->x;
  const Value& self = f.L[SELF ? 0 : c->x->a];
  const Value* found = nullptr;
  if (self._type == OT_INSTANCE) {
    found = InstanceSlot(inst(self), c, false);
  } else if (!SELF && (self._type == OT_ARRAY || self._type == OT_STRING || IsNumber(self))) {
    // A method of the type's default delegate, where the look-up of a name finds it: a native
    // is called with the arguments pushed as the general path pushes them.
    Table::Node* e = DelegateKey(v, self, c);
    if (e && e->val._type == OT_NATIVECLOSURE) {
      Value callee = e->val;
      TopGuard tg(v);
      uint32_t base = v->top;
      *Push(v) = self;
      for (const Node* a : n->list) EvalInto(v, f, a, *Push(v));
      int nargs = static_cast<int>(n->list.size()) + 1;
      if (NativeInPlace(v, nclo(callee), base, nargs, out)) return;
      Call(v, callee, base, nargs, out);
      return;
    }
  } else {
    Table::Node* e = SELF ? ThisName(v, self, c) : self._type == OT_TABLE ? FindKey(tab(self), c) : nullptr;
    if (e) found = &e->val;
  }
  if (!found || found->_type != OT_CLOSURE) return EvalCall(v, f, n, out);
  Closure* cl = clo(*found);
  int nargs = static_cast<int>(n->list.size()) + 1;
  uint32_t base = v->top;
  if (!cl->proto->plain || cl->proto->nparams != nargs || base + static_cast<uint32_t>(nargs) > v->stackMax)
    return EvalCall(v, f, n, out);
  Value callee(cl);  // alive while it runs, whatever its arguments do to the table
  TopGuard tg(v);
  v->stk[base] = self;
  v->top = base + 1;
  for (const Node* a : n->list) EvalInto(v, f, a, v->stk[v->top++]);
  RunFrame(v, cl, base, nargs, out, false);
}

// f(args) with f a local (FREE 0) or a free variable (FREE 1) holding a plain closure given all its
// parameters: the call of EvalCall (`this` the frame's own) without the general path's steps.
// Anything else takes the general path.
template <int FREE>
void EvCallVar(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Value& fn = FREE ? f.cl->outers[n->x->a].as<Outer>()->v : f.L[n->x->a];
  int nargs = static_cast<int>(n->list.size()) + 1;
  uint32_t base = v->top;
  if (fn._type != OT_CLOSURE) return EvalCall(v, f, n, out);
  Closure* cl = clo(fn);
  if (!cl->proto->plain || cl->proto->nparams != nargs || base + static_cast<uint32_t>(nargs) > v->stackMax)
    return EvalCall(v, f, n, out);
  Value callee(cl);  // alive while it runs, whatever its arguments do to the variable
  TopGuard tg(v);
  v->stk[base] = f.L[0];
  v->top = base + 1;
  for (const Node* a : n->list) EvalInto(v, f, a, v->stk[v->top++]);
  RunFrame(v, cl, base, nargs, out, false);
}

// The length of an array or a string (obj.len(), c: N_GETK), answered after the checks its call
// would make (room for its `this`, depth): true, else false (the call is made). A look-up of a name
// on an array or a string finds the default delegate's own len: those delegates are made with the
// VM and never change (neither scripts nor the host can reach them).
[[gnu::always_inline]] inline bool LenInPlace(SQVM* v, const Value& obj, Value& out) {
  SQInteger len;
  if (obj._type == OT_ARRAY) len = static_cast<SQInteger>(arr(obj)->v.size());
  else if (obj._type == OT_STRING) len = static_cast<SQInteger>(str(obj)->s.size());
  else return false;
  if (v->top >= v->stackMax) [[unlikely]] return false;
  CheckDepth(v);
  out.setInt(len);
  return true;
}

// x.len(), x.tointeger() or x.tofloat() when x is not what they answer in place for, or the checks
// refuse it: the call (self: x on the stack, else null with x a local, which EvCallName reads).
[[gnu::noinline]] void CallMethodAsWritten(SQVM* v, Frame& f, const Node* n, Value& out, Value* self) {
  const Node* c = n->x;
  if (!self) return EvCallName<0>(v, f, n, out);
  Value callee;
  MethodOf(v, c, *self, callee);
  Call(v, callee, static_cast<uint32_t>(self - v->stk), 1, out);
}

// x.len(), LOCAL 1: x a local (else any expression but `this` and `base`): the length in place (LenInPlace),
// else the call as EvCallName or EvalCall makes it.
template <int LOCAL>
void EvCallLen(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* c = n->x;
  if constexpr (LOCAL) {
    if (!LenInPlace(v, f.L[c->x->a], out)) CallMethodAsWritten(v, f, n, out, nullptr);
  } else {
    TopGuard tg(v);
    Value* self = Push(v);
    EvalInto(v, f, c->x, *self);
    if (!LenInPlace(v, *self, out)) CallMethodAsWritten(v, f, n, out, self);
  }
}

// A number's tointeger() (F 0) or tofloat() (F 1), answered after the checks its call would make
// (room for its `this`, depth): true, else false (the call is made). A look-up of those names on
// an integer, a float or a bool finds the default delegate's own natives (made with the VM, never
// changed), which convert as NumberAsInteger and NumberAsFloat do.
template <int F>
[[gnu::always_inline]] inline bool ConvertInPlace(SQVM* v, const Value& obj, Value& out) {
  if (!IsNumber(obj)) return false;
  if (v->top >= v->stackMax) [[unlikely]] return false;
  CheckDepth(v);
  if constexpr (F) out.setFloat(NumberAsFloat(obj));
  else out.setInt(NumberAsInteger(obj));
  return true;
}

// x.tointeger() (F 0) or x.tofloat() (F 1), LOCAL 1: x a local (else any expression but `this` and
// `base`, evaluated once): a number converted in place (ConvertInPlace), else the call.
template <int LOCAL, int F>
void EvCallConvert(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* c = n->x;
  if constexpr (LOCAL) {
    if (!ConvertInPlace<F>(v, f.L[c->x->a], out)) CallMethodAsWritten(v, f, n, out, nullptr);
  } else {
    TopGuard tg(v);
    Value* self = Push(v);
    EvalInto(v, f, c->x, *self);
    if (!ConvertInPlace<F>(v, *self, out)) CallMethodAsWritten(v, f, n, out, self);
  }
}

inline bool FastIntBin(int op, SQInteger x, SQInteger y, Value& out) {
  uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  switch (op) {
    case OP_ADD: out.setInt(static_cast<SQInteger>(ux + uy)); return true;
    case OP_SUB: out.setInt(static_cast<SQInteger>(ux - uy)); return true;
    case OP_MUL: out.setInt(static_cast<SQInteger>(ux * uy)); return true;
    case OP_EQ: out.setBool(x == y); return true;
    case OP_NE: out.setBool(x != y); return true;
    case OP_LT: out.setBool(x < y); return true;
    case OP_LE: out.setBool(x <= y); return true;
    case OP_GT: out.setBool(x > y); return true;
    case OP_GE: out.setBool(x >= y); return true;
    case OP_AND: out.setInt(x & y); return true;
    case OP_OR: out.setInt(x | y); return true;
    case OP_XOR: out.setInt(x ^ y); return true;
    case OP_SHL: out.setInt(static_cast<SQInteger>(ux << (uy & 31u))); return true;
    case OP_SHR: out.setInt(x >> (uy & 31u)); return true;
    case OP_USHR: out.setInt(static_cast<SQInteger>(ux >> (uy & 31u))); return true;
    case OP_DIV: if (y == 0 || y == -1) return false; out.setInt(x / y); return true;
    case OP_MOD: if (y == 0 || y == -1) return false; out.setInt(x % y); return true;
    default: return false;
  }
}

void EvalBin(SQVM* v, int op, const Value& a, const Value& b, Value& out) {
  switch (op) {
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: Arith(v, op, a, b, out); return;
    case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR: case OP_USHR:
      Bitwise(v, op, a, b, out);
      return;
    case OP_EQ: out.setBool(Equals(a, b)); return;
    case OP_NE: out.setBool(!Equals(a, b)); return;
    case OP_LT: out.setBool(Compare(v, a, b) < 0); return;
    case OP_LE: out.setBool(Compare(v, a, b) <= 0); return;
    case OP_GT: out.setBool(Compare(v, a, b) > 0); return;
    case OP_GE: out.setBool(Compare(v, a, b) >= 0); return;
    case OP_CMP3: out.setInt(Compare(v, a, b)); return;
    case OP_IN: out.setBool(RawIn(b, a)); return;
    case OP_INSTANCEOF:
      if (b._type != OT_CLASS)
        RaiseMsg(v, u"cannot apply instanceof between a %s and a %s", typeName(a._type), typeName(b._type));
      out.setBool(a._type == OT_INSTANCE && inst(a)->instanceOf(cls(b)));
      return;
  }
}

void EvalGeneric(SQVM* v, Frame& f, const Node* n, Value& out) {
  switch (n->k) {
    case N_LIT: out = n->lit; return;
    case N_LOCAL: out = f.L[n->a]; return;
    case N_LOCALCELL: out = CellValue(f.L[n->a]); return;
    case N_FREE: out = f.cl->outers[n->a].as<Outer>()->v; return;
    case N_THIS: out = f.L[0]; return;
    case N_ROOT: out = v->root; return;
    case N_BASE: if (f.cl) out = f.cl->base; else out.reset(); return;
    case N_GETK: {
      if (n->x->k == N_THIS) { GetOrRaise(v, f.L[0], n->lit, out, n->flag); return; }
      if (n->x->k == N_LOCAL) { GetOrRaise(v, f.L[n->x->a], n->lit, out, n->flag); return; }
      Value obj;
      Eval(v, f, n->x, obj);
      GetOrRaise(v, obj, n->lit, out, n->flag);
      return;
    }
    case N_GET: {
      Value tobj, tkey;
      const Value& obj = EvalRef(v, f, n->x, tobj);
      const Value& key = EvalRef(v, f, n->y, tkey);
      IndexGet(v, obj, key, n, out);
      return;
    }
    case N_CALL: EvalCall(v, f, n, out); return;
    case N_ASSIGN: {
      const Node* t = n->x;
      switch (t->k) {
        case N_LOCAL: Eval(v, f, n->y, out); f.L[t->a] = out; return;
        case N_LOCALCELL: Eval(v, f, n->y, out); CellValue(f.L[t->a]) = out; return;
        case N_FREE: Eval(v, f, n->y, out); f.cl->outers[t->a].as<Outer>()->v = out; return;
        case N_GETK: {
          Value obj;
          Eval(v, f, t->x, obj);
          Eval(v, f, n->y, out);
          Set(v, obj, t->lit, out, t->flag);
          return;
        }
        default: {
          Value obj, key;
          Eval(v, f, t->x, obj);
          Eval(v, f, t->y, key);
          Eval(v, f, n->y, out);
          if (obj._type == OT_ARRAY && key._type == OT_INTEGER) {
            Array* a = arr(obj);
            if (key.i() >= 0 && static_cast<size_t>(key.i()) < a->v.size()) { a->v[key.i()] = out; return; }
          }
          Set(v, obj, key, out, t->flag);
          return;
        }
      }
    }
    case N_NEWSLOT: {
      const Node* t = n->x;
      Value obj, key;
      Eval(v, f, t->x, obj);
      if (t->k == N_GETK) key = t->lit;
      else Eval(v, f, t->y, key);
      Eval(v, f, n->y, out);
      NewSlot(v, obj, key, out, false);
      return;
    }
    case N_COMPOUND: {
      if (n->x->k == N_LOCAL && f.L[n->x->a]._type == OT_INTEGER) {
        Value tr;
        const Value& rhs = EvalRef(v, f, n->y, tr);
        Value& slot = f.L[n->x->a];
        if (slot._type == OT_INTEGER && rhs._type == OT_INTEGER && FastIntBin(n->op, slot.i(), rhs.i(), out)) {
          slot._unVal.nInteger = out.i();
          return;
        }
        Value cur = slot;
        Arith(v, n->op, cur, rhs, out);
        f.L[n->x->a] = out;
        return;
      }
      TargetRef r;
      Value cur, rhs;
      ReadTarget(v, f, n->x, r, cur);
      Eval(v, f, n->y, rhs);
      Arith(v, n->op, cur, rhs, out);
      WriteTarget(v, f, n->x, r, out);
      return;
    }
    case N_INCDEC: {
      const Node* t = n->x;
      if (t->k == N_LOCAL && f.L[t->a]._type == OT_INTEGER) {
        Value& s = f.L[t->a];
        SQInteger old = s.i();
        s._unVal.nInteger = static_cast<SQInteger>(static_cast<uint32_t>(old) + static_cast<uint32_t>(n->a));
        out.setInt(n->flag2 ? old : s.i());
        return;
      }
      TargetRef r;
      Value cur, nv;
      ReadTarget(v, f, t, r, cur);
      Arith(v, OP_ADD, cur, Value::Int(n->a), nv);
      WriteTarget(v, f, t, r, nv);
      out = n->flag2 ? cur : nv;
      return;
    }
    case N_BIN: {
      Value ta, tb;
      const Value& a = EvalRef(v, f, n->x, ta);
      const Value& b = EvalRef(v, f, n->y, tb);
      if (a._type == OT_INTEGER && b._type == OT_INTEGER && FastIntBin(n->op, a.i(), b.i(), out)) return;
      EvalBin(v, n->op, a, b, out);
      return;
    }
    case N_AND:
      Eval(v, f, n->x, out);
      if (!Truth(out)) return;
      Eval(v, f, n->y, out);
      return;
    case N_OR:
      Eval(v, f, n->x, out);
      if (Truth(out)) return;
      Eval(v, f, n->y, out);
      return;
    case N_NOT: {
      Value ta;
      out.setBool(!Truth(EvalRef(v, f, n->x, ta)));
      return;
    }
    case N_NEG: {
      Value a;
      Eval(v, f, n->x, a);
      if (a._type == OT_INTEGER) { out.setInt(static_cast<SQInteger>(0u - static_cast<uint32_t>(a.i()))); return; }
      if (a._type == OT_FLOAT) { out.setFloat(-a.f()); return; }
      Value mm;
      if (GetMetaMethod(v, a, MT_UNM, mm)) { CallMeta(v, mm, a, nullptr, 0, out); return; }
      RaiseMsg(v, u"attempt to negate a %s", typeName(a._type));
    }
    case N_BITNOT: {
      Value a;
      Eval(v, f, n->x, a);
      if (a._type != OT_INTEGER) RaiseMsg(v, u"attempt to perform a bitwise op on a %s", typeName(a._type));
      out.setInt(~a.i());
      return;
    }
    case N_TYPEOF: {
      Value a;
      Eval(v, f, n->x, a);
      TypeOf(v, a, out);
      return;
    }
    case N_CLONE: {
      Value a;
      Eval(v, f, n->x, a);
      Clone(v, a, out);
      return;
    }
    case N_RESUME: {
      Value a;
      Eval(v, f, n->x, a);
      if (a._type != OT_GENERATOR)
        RaiseMsg(v, u"trying to resume a '%s',only genenerator can be resumed", typeName(a._type));
      ResumeGenerator(v, a, out);
      return;
    }
    case N_DELETE: {
      const Node* t = n->x;
      Value obj, key;
      Eval(v, f, t->x, obj);
      if (t->k == N_GETK) key = t->lit;
      else Eval(v, f, t->y, key);
      DeleteSlot(v, obj, key, out);
      return;
    }
    case N_TERNARY: {
      Value c;
      bool t = Truth(EvalRef(v, f, n->x, c));
      Eval(v, f, t ? n->y : n->z, out);
      return;
    }
    case N_ARRAY: {
      Array* a = new Array(v->ss.get());
      Value av(a);
      a->v.reserve(n->list.size());
      for (const Node* e : n->list) {
        a->v.emplace_back();
        Value tmp;
        Eval(v, f, e, tmp);
        a->v.back() = std::move(tmp);
      }
      v->ss->adjust(a, 64 + a->v.capacity() * sizeof(Value));
      out = std::move(av);
      return;
    }
    case N_TABLE: {
      Value tv(new Table(v->ss.get()));
      if (!n->list.empty()) tab(tv)->reserveKeys(n->list.size());
      if (n->shape == SHAPE_NEW_KEYS) {
        // Keys of its own, none alike: each is new to the table, which nothing else sees yet.
        for (size_t i = 0; i < n->list.size(); i++) {
          Value val;
          Eval(v, f, n->list2[i], val);
          tab(tv)->addNew(n->list[i]->lit, val);
        }
        tab(tv)->keysChanged();
        out = std::move(tv);
        return;
      }
      for (size_t i = 0; i < n->list.size(); i++) {
        Value key, val;
        Eval(v, f, n->list[i], key);
        Eval(v, f, n->list2[i], val);
        if (key.isNull()) RaiseMsg(v, u"null cannot be used as index");
        tab(tv)->set(key, val);
      }
      out = std::move(tv);
      return;
    }
    case N_FUNC: MakeClosure(v, f, n, out); return;
    case N_CLASS: MakeClass(v, f, n, out); return;
    case N_COMMA:
      for (const Node* e : n->list) Eval(v, f, e, out);
      return;
    default:
      RaiseMsg(v, u"invalid expression");
  }
}

// A script try block: counted in the current entry and in the running coroutine, whose count
// leaves the entry with it when it yields or is suspended.
struct TrapGuard {
  SQVM* v;
  Coroutine* co;
  explicit TrapGuard(SQVM* vm) : v(vm), co(vm->curCoro) {
    if (!v->execs.empty()) v->execs.back().traps++;
    if (co) co->traps++;
  }
  ~TrapGuard() {
    if (!v->execs.empty()) v->execs.back().traps--;
    if (co) co->traps--;
  }
};

void SetSlot(SQVM* v, Value& slot, bool cell, Value&& val) {
  if (cell) {
    Outer* o = new Outer(v->ss.get());
    o->v = std::move(val);
    slot = Value(o);
  } else {
    slot = std::move(val);
  }
}

// foreach over an array whose key and value no inner function captures: each item straight into
// the slots, as the general loop below assigns them.
[[gnu::noinline]] int ForeachArrayPlain(SQVM* v, Frame& f, const Node* n, const Value& c) {
  Value* ks = n->b >= 0 ? &f.L[n->b] : nullptr;
  Value& vs = f.L[n->a];
  if (ks) ks->reset();
  vs.reset();
  const Array* a = arr(c);
  for (size_t i = 0; i < a->v.size(); i++) {
    Value val = a->v[i];
    DerefWeak(val);
    if (ks) *ks = Value::Int(static_cast<SQInteger>(i));
    vs = std::move(val);
    Budget(v);
    int st = Exec(v, f, n->y);
    if (st == S_BREAK) break;
    if (st != S_NORMAL && st != S_CONTINUE) return st;
  }
  return S_NORMAL;
}

int ExecForeach(SQVM* v, Frame& f, const Node* n) {
  Value c;
  Eval(v, f, n->x, c);
  if (c._type == OT_ARRAY && n->flag == 0) return ForeachArrayPlain(v, f, n, c);
  bool kcell = n->flag & 1, vcell = n->flag & 2;
  if (n->b >= 0) SetSlot(v, f.L[n->b], kcell, Value());
  SetSlot(v, f.L[n->a], vcell, Value());
  auto assign = [&](Value&& k, Value&& val) {
    DerefWeak(val);
    if (n->b >= 0) CellValue(f.L[n->b]) = std::move(k);
    CellValue(f.L[n->a]) = std::move(val);
  };
  // The loop goes on (S_NORMAL), stops (S_BREAK) or leaves the function (S_RETURN, S_TAILCALL).
  auto body = [&]() -> int {
    Budget(v);
    int st = Exec(v, f, n->y);
    return st == S_CONTINUE ? S_NORMAL : st;
  };
  switch (c._type) {
    case OT_ARRAY: {
      Array* a = arr(c);
      for (size_t i = 0; i < a->v.size(); i++) {
        assign(Value::Int(static_cast<SQInteger>(i)), Value(a->v[i]));
        int r = body();
        if (r == S_BREAK) break;
        if (r != S_NORMAL) return r;
      }
      return S_NORMAL;
    }
    case OT_TABLE: case OT_CLASS: {
      Table* t = c._type == OT_TABLE ? tab(c) : cls(c)->members;
      for (int32_t pos = t->nextLive(0); pos >= 0; pos = t->nextLive(pos + 1)) {
        Value k = t->nodes[pos].key;
        Value val;
        if (c._type == OT_TABLE) val = t->nodes[pos].val;
        else cls(c)->getMember(k, val);
        assign(std::move(k), std::move(val));
        int r = body();
        if (r == S_BREAK) break;
        if (r != S_NORMAL) return r;
      }
      return S_NORMAL;
    }
    case OT_STRING: {
      String* s = str(c);
      for (size_t i = 0; i < s->s.size(); i++) {
        assign(Value::Int(static_cast<SQInteger>(i)), Value::Int(s->s[i]));
        int r = body();
        if (r == S_BREAK) break;
        if (r != S_NORMAL) return r;
      }
      return S_NORMAL;
    }
    case OT_GENERATOR: {
      // Each step resumes it and visits what it yields; the loop ends when it ends (the value
      // it returns is not visited).
      Generator* g = c.as<Generator>();
      for (SQInteger idx = 0; g->co.state != Coroutine::DEAD; idx++) {
        if (g->co.state == Coroutine::RUNNING) break;
        Value val;
        ResumeGenerator(v, c, val);
        if (g->co.state == Coroutine::DEAD) break;
        assign(Value::Int(idx), std::move(val));
        int r = body();
        if (r == S_BREAK) break;
        if (r != S_NORMAL) return r;
      }
      if (g->co.state == Coroutine::RUNNING) break;
      return S_NORMAL;
    }
    case OT_INSTANCE: case OT_USERDATA: {
      Value mm;
      if (!GetMetaMethod(v, c, MT_NEXTI, mm)) RaiseMsg(v, u"_nexti failed");
      Value itr;
      for (;;) {
        Value next;
        CallMeta(v, mm, c, &itr, 1, next);
        if (next.isNull()) break;
        Value val;
        GetOrRaise(v, c, next, val, false);
        itr = next;
        assign(std::move(next), std::move(val));
        int r = body();
        if (r == S_BREAK) break;
        if (r != S_NORMAL) return r;
      }
      return S_NORMAL;
    }
    default:
      break;
  }
  RaiseMsg(v, u"cannot iterate %s", typeName(c._type));
}

template <bool H>
int ExecGeneric(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  switch (n->k) {
    case N_NOP: return S_NORMAL;
    case N_EXPR: {
      Value tmp;
      Eval(v, f, n->x, tmp);
      return S_NORMAL;
    }
    case N_BLOCK:
      for (const Node* s : n->list) {
        int st = Exec(v, f, s);
        if (st != S_NORMAL) return st;
      }
      return S_NORMAL;
    case N_LOCALDECL: {
      Value tmp;
      if (n->x) Eval(v, f, n->x, tmp);
      SetSlot(v, f.L[n->a], n->flag & 1, std::move(tmp));
      return S_NORMAL;
    }
    case N_IF: {
      Value c;
      if (Truth(EvalRef(v, f, n->x, c))) return Exec(v, f, n->y);
      if (n->z) return Exec(v, f, n->z);
      return S_NORMAL;
    }
    case N_WHILE:
      for (;;) {
        Budget(v);
        Value c;
        if (!Truth(EvalRef(v, f, n->x, c))) break;
        int st = Exec(v, f, n->y);
        if (st == S_BREAK) break;
        if (st >= S_RETURN) return st;
      }
      return S_NORMAL;
    case N_DOWHILE:
      for (;;) {
        Budget(v);
        int st = Exec(v, f, n->y);
        if (st == S_BREAK) break;
        if (st >= S_RETURN) return st;
        Value c;
        Eval(v, f, n->x, c);
        if (!Truth(c)) break;
      }
      return S_NORMAL;
    case N_FOR: {
      if (n->w) {
        int st = Exec(v, f, n->w);
        if (st != S_NORMAL) return st;
      }
      for (;;) {
        Budget(v);
        if (n->x) {
          Value c;
          if (!Truth(EvalRef(v, f, n->x, c))) break;
        }
        int st = Exec(v, f, n->y);
        if (st == S_BREAK) break;
        if (st >= S_RETURN) return st;
        if (n->z) {
          Value tmp;
          Eval(v, f, n->z, tmp);
        }
      }
      return S_NORMAL;
    }
    case N_FOREACH: return ExecForeach(v, f, n);
    case N_SWITCH: {
      Value x;
      Eval(v, f, n->x, x);
      size_t start = n->list.size();
      for (size_t i = 0; i < n->list.size(); i++) {
        Value c;
        Eval(v, f, n->list[i], c);
        if (Equals(x, c)) { start = i; break; }
      }
      for (size_t i = start; i < n->list2.size(); i++) {
        int st = Exec(v, f, n->list2[i]);
        if (st == S_BREAK) return S_NORMAL;
        if (st != S_NORMAL) return st;
      }
      if (n->y) {
        int st = Exec(v, f, n->y);
        if (st == S_BREAK) return S_NORMAL;
        return st;
      }
      return S_NORMAL;
    }
    case N_BREAK: return S_BREAK;
    case N_CONTINUE: return S_CONTINUE;
    case N_RETURN:
      if (n->flag & 1) return TailCall(v, f, n->x);
      if (n->x) Eval(v, f, n->x, f.ret);
      else f.ret.reset();
      return S_RETURN;
    case N_TRY: {
      uint32_t savedTop = v->top;
      size_t savedCalls = v->calls.size() - CallsBase(v);  // a coroutine's records move
      uint32_t savedBase = v->stackbase;
      Value err;
      {
        TrapGuard tg(v);
        try {
          int st = S_NORMAL;
          CatchOutOfMemory(v, [&] { st = Exec(v, f, n->y); });
          return st;
        } catch (ScriptError& e) {
          err = std::move(e.value);
        }
      }
      PopTo(v, savedTop);
      while (v->calls.size() > CallsBase(v) + savedCalls) v->calls.pop_back();
      v->stackbase = savedBase;
      v->reportedError.reset();
      SetSlot(v, f.L[n->a], n->flag & 1, std::move(err));
      return Exec(v, f, n->z);
    }
    case N_THROW: {
      Value e;
      Eval(v, f, n->x, e);
      Raise(v, e);
    }
    case N_YIELD: {
      Value y;
      if (n->x) Eval(v, f, n->x, y);
      YieldValue(v, y);
      return S_NORMAL;
    }
    default: {
      Value tmp;
      Eval(v, f, n, tmp);
      return S_NORMAL;
    }
  }
}

// ---- specialised evaluators for the frequent shapes ----
inline void SetInt(Value& out, SQInteger i) {
  if (isRefType(out._type)) out.reset();
  out._type = OT_INTEGER;
  out._unVal.nInteger = i;
}
inline void SetFloat(Value& out, SQFloat x) {
  if (isRefType(out._type)) out.reset();
  out._type = OT_FLOAT;
  out._unVal.pGc = nullptr;
  out._unVal.fFloat = x;
}
inline void SetBool(Value& out, bool b) {
  if (isRefType(out._type)) out.reset();
  out._type = OT_BOOL;
  out._unVal.pGc = nullptr;
  out._unVal.nBool = b ? 1 : 0;
}
// A number into a member's slot and into out, neither holding anything to release.
[[gnu::always_inline]] inline void PutNum(Value& slot, Value& out, const Num& r) {
  if (r.isFloat) {
    slot._type = out._type = OT_FLOAT;
    slot._unVal.pGc = out._unVal.pGc = nullptr;
    slot._unVal.fFloat = out._unVal.fFloat = r.f;
  } else {
    slot._type = out._type = OT_INTEGER;
    slot._unVal.nInteger = out._unVal.nInteger = r.i;
  }
}

void EvLocal(SQVM*, Frame& f, const Node* n, Value& out) { out = f.L[n->a]; }
void EvLit(SQVM*, Frame&, const Node* n, Value& out) { out = n->lit; }
void EvThis(SQVM*, Frame& f, const Node*, Value& out) { out = f.L[0]; }
void EvLocalCell(SQVM*, Frame& f, const Node* n, Value& out) { out = CellValue(f.L[n->a]); }
void EvFree(SQVM*, Frame& f, const Node* n, Value& out) { out = f.cl->outers[n->a].as<Outer>()->v; }
// The member obj.name (n: N_GETK) as Get finds it: through the hints when obj is a table or an
// instance, else by the general path.
inline void GetMember(SQVM* v, const Value& obj, const Node* n, Value& out) {
  if (obj._type == OT_TABLE) {
    if (Table::Node* e = FindKey(tab(obj), n)) { out = e->val; DerefWeak(out); return; }
  } else if (obj._type == OT_INSTANCE) {
    if (const Value* s = InstanceSlot(inst(obj), n, false)) { out = *s; DerefWeak(out); return; }
    if (n->flag) {
      if (Table::Node* e = InstanceRootName(v, inst(obj), n)) { out = e->val; DerefWeak(out); return; }
    }
  }
  GetOrRaise(v, obj, n->lit, out, n->flag);
}
[[gnu::noinline]] void EvGetKThisSlow(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Value& obj = f.L[0];
  if (obj._type != OT_TABLE) return GetMember(v, obj, n, out);
  if (Table::Node* e = ThisName(v, obj, n)) {
    out = e->val;
    DerefWeak(out);
    return;
  }
  GetOrRaise(v, obj, n->lit, out, n->flag);
}
[[gnu::noinline]] void EvGetKLocalSlow(SQVM* v, Frame& f, const Node* n, Value& out) {
  GetMember(v, f.L[n->x->a], n, out);
}
// A name of `this` (K 1) or a local's (K 0): an instance's member found by the hint without
// saving registers for the general path, which is a call apart.
template <int K>
void EvGetKName(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Value& obj = f.L[K ? 0 : n->x->a];
  if (obj._type == OT_INSTANCE) {
    if (const Value* s = InstanceSlotByHint(inst(obj), n)) {
      out = *s;
      DerefWeak(out);
      return;
    }
  }
  if constexpr (K == 1) EvGetKThisSlow(v, f, n, out);
  else EvGetKLocalSlow(v, f, n, out);
}
// obj.name with obj any expression but `this` and a local.
void EvGetKExpr(SQVM* v, Frame& f, const Node* n, Value& out) {
  Value obj;
  Eval(v, f, n->x, obj);
  GetMember(v, obj, n, out);
}
// The item obj[key] (g: N_GET, obj a local or a free variable, key a local or a literal) where it
// is held: an array's item in range or a table's own slot; null when the general path answers.
// FREE: obj is a free variable (else a local); LIT: key is a literal (else a local).
template <int FREE, int LIT>
[[gnu::always_inline]] inline const Value* ItemInPlace(const Frame& f, const Node* g) {
  const Value& obj = FREE ? f.cl->outers[g->x->a].as<Outer>()->v : f.L[g->x->a];
  const Value& key = LIT ? g->y->lit : f.L[g->y->a];
  if (obj._type == OT_TABLE) {
    const Table::Node* e = tab(obj)->find(key);
    return e ? &e->val : nullptr;
  }
  if (obj._type == OT_ARRAY && key._type == OT_INTEGER) {
    const std::vector<Value>& items = arr(obj)->v;
    return key.i() >= 0 && static_cast<size_t>(key.i()) < items.size() ? &items[static_cast<size_t>(key.i())] : nullptr;
  }
  return nullptr;
}
// obj[key].name with obj[key] as ItemInPlace reads it: a table's own slot or an instance's member
// found by the hints, read without a copy of the item; anything else as EvGetKExpr.
template <int FREE, int LIT>
[[gnu::noinline]] void EvGetKItemSlow(SQVM* v, Frame& f, const Node* n, Value& out) {
  if (const Value* item = ItemInPlace<FREE, LIT>(f, n->x)) {
    if (item->_type == OT_TABLE) {
      if (Table::Node* e = FindKeyInLine(tab(*item), n)) {
        out = e->val;
        DerefWeak(out);
        return;
      }
    } else if (item->_type == OT_INSTANCE) {
      if (const Value* s = InstanceSlotInLine(inst(*item), n, false)) {
        out = *s;
        DerefWeak(out);
        return;
      }
    }
  }
  EvGetKExpr(v, f, n, out);
}
// The member where n found it last (its hint, the class it remembers) first; anything else (a
// look-up, another path) as EvGetKItemSlow, which reads the item again (reading it ran no code).
template <int FREE, int LIT>
void EvGetKItem(SQVM* v, Frame& f, const Node* n, Value& out) {
  if (const Value* item = ItemInPlace<FREE, LIT>(f, n->x)) {
    const Value* s = nullptr;
    if (item->_type == OT_TABLE) {
      if (Table::Node* e = KeyByHint(tab(*item), n)) s = &e->val;
    } else if (item->_type == OT_INSTANCE) {
      s = RememberedSlot(inst(*item), n, false);
    }
    if (s) {
      out = *s;
      DerefWeak(out);
      return;
    }
  }
  EvGetKItemSlow<FREE, LIT>(v, f, n, out);
}
// obj[key].name(args) (c: N_GETK) with the item obj[key] already read where ItemInPlace found it
// (which ran no code): the steps of EvalCall from there on, the item `this`.
[[gnu::noinline]] void CallOfItem(SQVM* v, Frame& f, const Node* n, const Value& item, Value& out) {
  TopGuard tg(v);
  uint32_t base = v->top;
  Value callee;
  Value* thisSlot = Push(v);
  *thisSlot = item;
  MethodOf(v, n->x, *thisSlot, callee);
  for (const Node* a : n->list) {
    Value* s = Push(v);
    EvalInto(v, f, a, *s);
  }
  const int nargs = static_cast<int>(n->list.size()) + 1;
  if (callee._type == OT_CLOSURE) {
    CallClosure(v, clo(callee), base, nargs, out);
    return;
  }
  if (callee._type == OT_NATIVECLOSURE && NativeInPlace(v, nclo(callee), base, nargs, out)) return;
  Call(v, callee, base, nargs, out);
}
// obj[key].name(args) (obj a local or a free variable, key a local or a literal; FREE and LIT as
// for ItemInPlace) with the item where ItemInPlace finds it, a table or an instance, and name found
// as MethodOf finds it there (a table's own slot, an instance's member by the hints) holding a plain
// closure given all its parameters: `this` the item, the call without the general path's steps.
// Another item found so (an array, a string...) or another method (a delegate's, _get's, a native, a
// call that is not plain) is called as EvalCall calls it (CallOfItem); an item not found so (or a
// weak reference) takes the general path.
template <int FREE, int LIT>
void EvCallItem(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* c = n->x;
  const Value* item = ItemInPlace<FREE, LIT>(f, c->x);
  if (!item || item->_type == OT_WEAKREF) return EvalCall(v, f, n, out);
  const Value* found = nullptr;
  if (item->_type == OT_INSTANCE) {
    found = InstanceSlot(inst(*item), c, false);
  } else if (item->_type == OT_TABLE) {
    if (Table::Node* e = FindKey(tab(*item), c)) found = &e->val;
  }
  if (!found || found->_type != OT_CLOSURE) return CallOfItem(v, f, n, *item, out);
  Closure* cl = clo(*found);
  int nargs = static_cast<int>(n->list.size()) + 1;
  uint32_t base = v->top;
  if (!cl->proto->plain || cl->proto->nparams != nargs || base + static_cast<uint32_t>(nargs) > v->stackMax)
    return CallOfItem(v, f, n, *item, out);
  Value callee(cl);  // alive while it runs, whatever its arguments do to the item
  TopGuard tg(v);
  v->stk[base] = *item;
  v->top = base + 1;
  for (const Node* a : n->list) EvalInto(v, f, a, v->stk[v->top++]);
  RunFrame(v, cl, base, nargs, out, false);
}
// local[key]: an array element or a table's own slot read in place (IndexGet).
void EvGetLocal(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Value& obj = f.L[n->x->a];
  Value tk;
  const Value& key = EvalRef(v, f, n->y, tk);
  IndexGet(v, obj, key, n, out);
}
// free[key] with key a local or a literal: a table's own slot or an array's item in range read in
// place, else IndexGet on a copy of the free variable (what it runs may change the variable).
void EvGetFree(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Value& obj = f.cl->outers[n->x->a].as<Outer>()->v;
  const Value& key = n->y->k == N_LOCAL ? f.L[n->y->a] : n->y->lit;
  if (obj._type == OT_TABLE) {
    if (const Table::Node* e = tab(obj)->find(key)) {
      out = e->val;
      DerefWeak(out);
      return;
    }
  } else if (obj._type == OT_ARRAY && key._type == OT_INTEGER) {
    const std::vector<Value>& items = arr(obj)->v;
    if (key.i() >= 0 && static_cast<size_t>(key.i()) < items.size()) {
      out = items[static_cast<size_t>(key.i())];
      DerefWeak(out);
      return;
    }
  }
  Value held = obj;
  IndexGet(v, held, key, n, out);
}
void EvAssignLocal(SQVM* v, Frame& f, const Node* n, Value& out) {
  Eval(v, f, n->y, out);
  f.L[n->x->a] = out;
}
// An integer into a local's slot, as an assignment does it: the new value in place before the
// old one is let go.
inline void SetSlotInt(Value& slot, SQInteger r) {
  SQObjectType oldType = slot._type;
  GcObj* old = slot._unVal.pGc;
  slot._type = OT_INTEGER;
  slot._unVal.pGc = nullptr;
  slot._unVal.nInteger = r;
  if (isRefType(oldType)) old->release();
}
// local = integer arithmetic tree: the integer goes straight into the slot.
void EvAssignLocalInt(SQVM* v, Frame& f, const Node* n, Value& out) {
  SQInteger r;
  if (n->y->iev(f, n->y, r)) {
    SetInt(out, r);
    SetSlotInt(f.L[n->x->a], r);
    return;
  }
  EvAssignLocal(v, f, n, out);
}
// a[k] = value with `a` a local: the container (and a local key) are read in place after the
// value, as the stock VM reads registers.
void EvAssignIndexLocal(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* t = n->x;
  const Node* kn = t->y;
  const Node* vn = n->y;
  if ((kn->k == N_LOCAL || kn->k == N_LIT) && (vn->k == N_LOCAL || vn->k == N_LIT)) {
    // Key and value read without evaluating anything: an array element written in place.
    const Value& obj = f.L[t->x->a];
    const Value& key = kn->k == N_LOCAL ? f.L[kn->a] : kn->lit;
    const Value& val = vn->k == N_LOCAL ? f.L[vn->a] : vn->lit;
    if (obj._type == OT_ARRAY && key._type == OT_INTEGER) {
      Array* a = arr(obj);
      if (key.i() >= 0 && static_cast<size_t>(key.i()) < a->v.size()) {
        a->v[key.i()] = val;
        out = val;
        return;
      }
    }
  }
  Value tk;
  const Value& key = EvalRef(v, f, t->y, tk);
  const Value* kp = &key;
  if (n->y->k == N_LIT) out = n->y->lit;
  else Eval(v, f, n->y, out);
  const Value& obj = f.L[t->x->a];
  if (obj._type == OT_ARRAY && kp->_type == OT_INTEGER) {
    Array* a = arr(obj);
    if (kp->i() >= 0 && static_cast<size_t>(kp->i()) < a->v.size()) { a->v[kp->i()] = out; return; }
  } else if (obj._type == OT_TABLE) {
    // A slot the table holds itself is written in place, before its delegate is asked.
    if (Table::Node* e = tab(obj)->find(*kp)) { e->val = out; return; }
  }
  Value o = obj;
  Set(v, o, *kp, out, t->flag);
}
void EvIncDecLocal(SQVM* v, Frame& f, const Node* n, Value& out) {
  Value& s = f.L[n->x->a];
  if (s._type == OT_INTEGER) {
    SQInteger old = s.i();
    s._unVal.nInteger = static_cast<SQInteger>(static_cast<uint32_t>(old) + static_cast<uint32_t>(n->a));
    SetInt(out, n->flag2 ? old : s.i());
    return;
  }
  EvalGeneric(v, f, n, out);
}
// The slot obj.name (t: N_GETK) names where t's hint alone finds it, as NameSlot finds it: the
// node of a table's own that the hint points at, an instance's field of the class t remembers.
// Null otherwise (NameSlot may still find it).
[[gnu::always_inline]] inline Value* HintedSlot(const Value& obj, const Node* t) {
  if (obj._type == OT_TABLE) {
    Table::Node* e = KeyByHint(tab(obj), t);
    return e ? &e->val : nullptr;
  }
  if (obj._type == OT_INSTANCE) return RememberedSlot(inst(obj), t, true);
  return nullptr;
}
// The slot that obj.name (t: N_GETK on `this`, SELF 1, or on a local, SELF 0) names and an
// assignment to it writes, as the general path finds it: the table's own slot (or, for a name of
// `this`, the root table's, see ThisName), or the instance's field. Null: the general path.
template <int SELF>
[[gnu::always_inline]] inline Value* NameSlot(SQVM* v, const Value& obj, const Node* t) {
  if (obj._type == OT_TABLE) {
    Table::Node* e = SELF ? ThisName(v, obj, t) : FindKey(tab(obj), t);
    return e ? &e->val : nullptr;
  }
  if (obj._type == OT_INSTANCE) return InstanceSlot(inst(obj), t, true);
  return nullptr;
}

// name++ and the like on a name of `this` or a local's (obj.name++) holding an integer: its slot
// changes in place.
// K: 1 a name of `this`, 0 a local's, 2 any other object's (evaluated once).
template <int K>
[[gnu::always_inline]] inline void IncDecName(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* t = n->x;
  Value held;
  if constexpr (K == 2) EvalInto(v, f, t->x, held);
  const Value& obj = K == 2 ? held : f.L[K ? 0 : t->x->a];
  Value* s = NameSlot<K == 1>(v, obj, t);
  if (s && s->_type == OT_INTEGER) {
    SQInteger old = s->i();
    s->_unVal.nInteger = static_cast<SQInteger>(static_cast<uint32_t>(old) + static_cast<uint32_t>(n->a));
    SetInt(out, n->flag2 ? old : s->i());
    return;
  }
  if constexpr (K == 2) {
    // As the general path does it, on the object already evaluated.
    Value cur, nv;
    GetOrRaise(v, obj, t->lit, cur, t->flag);
    Arith(v, OP_ADD, cur, Value::Int(n->a), nv);
    Set(v, obj, t->lit, nv, t->flag);
    out = n->flag2 ? cur : nv;
  } else {
    EvalGeneric(v, f, n, out);
  }
}
template <int K>
[[gnu::noinline]] void IncDecNameApart(SQVM* v, Frame& f, const Node* n, Value& out) { IncDecName<K>(v, f, n, out); }
// For a name of `this`: an instance's integer member where n found it last changes in place first;
// anything else as IncDecName, a call apart (which looks again: looking ran no code).
template <int K>
void EvIncDecName(SQVM* v, Frame& f, const Node* n, Value& out) {
  if constexpr (K == 2) {
    IncDecName<K>(v, f, n, out);
  } else if constexpr (K == 0) {
    // A local's member: an integer in the slot the node's hint alone finds (HintedSlot) changes
    // in place without a call, out holding nothing to release; anything else as IncDecName.
    Value* s = HintedSlot(f.L[n->x->x->a], n->x);
    if (s && s->_type == OT_INTEGER && !isRefType(out._type)) {
      SQInteger old = s->i();
      s->_unVal.nInteger = static_cast<SQInteger>(static_cast<uint32_t>(old) + static_cast<uint32_t>(n->a));
      out._type = OT_INTEGER;
      out._unVal.nInteger = n->flag2 ? old : s->i();
      return;
    }
    IncDecNameApart<K>(v, f, n, out);
  } else {
    const Value& obj = f.L[0];
    if (obj._type == OT_INSTANCE) {
      Value* s = RememberedSlot(inst(obj), n->x, true);
      if (s && s->_type == OT_INTEGER) {
        SQInteger old = s->i();
        s->_unVal.nInteger = static_cast<SQInteger>(static_cast<uint32_t>(old) + static_cast<uint32_t>(n->a));
        SetInt(out, n->flag2 ? old : s->i());
        return;
      }
    }
    IncDecNameApart<K>(v, f, n, out);
  }
}

// name = value and obj.name = value (K: 1 a name of `this`, 0 a local's, 2 any other object's):
// the object is read before the value, which then goes into the slot already holding the name
// (NameSlot); anything else takes Set.
template <int K>
void EvAssignName(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* t = n->x;
  Value obj;
  if constexpr (K == 2) EvalInto(v, f, t->x, obj);
  else obj = f.L[K ? 0 : t->x->a];
  Eval(v, f, n->y, out);
  if (Value* s = NameSlot<K == 1>(v, obj, t)) {
    *s = out;
    return;
  }
  Set(v, obj, t->lit, out, t->flag);
}
template <int K>
[[gnu::noinline]] void EvAssignNameApart(SQVM* v, Frame& f, const Node* n, Value& out) { EvAssignName<K>(v, f, n, out); }
// The same for a value that is a local or a literal, whose reading runs no code: the object is
// read where the frame holds it, without a copy, the value copied into out and then into the slot
// NameSlot finds; anything else as EvAssignName, which reads both again.
template <int K>
void EvAssignNameVar(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* t = n->x;
  out = n->y->k == N_LOCAL ? f.L[n->y->a] : n->y->lit;
  if (Value* s = NameSlot<K == 1>(v, f.L[K ? 0 : t->x->a], t)) {
    *s = out;
    return;
  }
  EvAssignNameApart<K>(v, f, n, out);
}
// The same for a value that is a numeric tree (n->y, its nev set): where the object is a local,
// `this` or (K 2) a name of an instance `this` read in place (ThisMemberRef), the tree gives a
// number (reading it ran no code, so reading the object after it changes nothing), the name's slot
// is found by the node's hint alone (HintedSlot) holding nothing to release, and out holds nothing
// either, the number goes into both without a call. Anything else as EvAssignName, which reads the
// object and the value again.
template <int K>
void EvAssignNum(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* t = n->x;
  const Node* y = n->y;
  Num r;
  if (y->nev && !isRefType(out._type) && y->nev(f, y, r)) {
    const Value* obj;
    if constexpr (K == 2) obj = ThisMemberRef(f, t->x);
    else obj = &f.L[K ? 0 : t->x->a];
    Value* s = obj ? HintedSlot(*obj, t) : nullptr;
    if (s && !isRefType(s->_type)) {
      PutNum(*s, out, r);
      return;
    }
  }
  EvAssignNameApart<K>(v, f, n, out);
}

// name op= value and obj.name op= value (SELF as for NameSlot): the current value is read, then
// the operand, and the result written where the name is found then, as the general path does.
template <int SELF>
[[gnu::noinline]] void EvCompoundName(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* t = n->x;
  Value obj = f.L[SELF ? 0 : t->x->a];
  Value cur;
  if (const Value* s = NameSlot<SELF>(v, obj, t)) {
    cur = *s;
    DerefWeak(cur);
  } else {
    GetOrRaise(v, obj, t->lit, cur, t->flag);
  }
  Value tr;
  const Value& rhs = EvalRef(v, f, n->y, tr);
  if (!(cur._type == OT_INTEGER && rhs._type == OT_INTEGER && FastIntBin(n->op, cur.i(), rhs.i(), out)))
    Arith(v, n->op, cur, rhs, out);
  if (Value* s = NameSlot<SELF>(v, obj, t)) {
    *s = out;
    return;
  }
  Set(v, obj, t->lit, out, t->flag);
}

// An operand of kind K (OperandKind): 0 a local and 1 a literal, read in place; 3 a name of
// `this`, read in place when `this` is an instance holding it; anything else evaluated into tmp.
template <int K>
[[gnu::always_inline]] inline const Value& Operand(SQVM* v, Frame& f, const Node* n, Value& tmp) {
  if constexpr (K == 0) return f.L[n->a];
  else if constexpr (K == 1) return n->lit;
  else if constexpr (K == 3) {
    if (const Value* s = ThisMemberRef(f, n)) return *s;
    Eval(v, f, n, tmp);
    return tmp;
  } else { Eval(v, f, n, tmp); return tmp; }
}

template <int OP>
inline bool IntOp(SQInteger x, SQInteger y, Value& out) {
  uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  if constexpr (OP == OP_ADD) SetInt(out, static_cast<SQInteger>(ux + uy));
  else if constexpr (OP == OP_SUB) SetInt(out, static_cast<SQInteger>(ux - uy));
  else if constexpr (OP == OP_MUL) SetInt(out, static_cast<SQInteger>(ux * uy));
  else if constexpr (OP == OP_DIV) { if (y == 0 || y == -1) return false; SetInt(out, x / y); }
  else if constexpr (OP == OP_MOD) { if (y == 0 || y == -1) return false; SetInt(out, x % y); }
  else if constexpr (OP == OP_AND) SetInt(out, x & y);
  else if constexpr (OP == OP_OR) SetInt(out, x | y);
  else if constexpr (OP == OP_XOR) SetInt(out, x ^ y);
  else if constexpr (OP == OP_SHL) SetInt(out, static_cast<SQInteger>(ux << (uy & 31u)));
  else if constexpr (OP == OP_SHR) SetInt(out, x >> (uy & 31u));
  else if constexpr (OP == OP_USHR) SetInt(out, static_cast<SQInteger>(ux >> (uy & 31u)));
  else if constexpr (OP == OP_EQ) SetBool(out, x == y);
  else if constexpr (OP == OP_NE) SetBool(out, x != y);
  else if constexpr (OP == OP_LT) SetBool(out, x < y);
  else if constexpr (OP == OP_LE) SetBool(out, x <= y);
  else if constexpr (OP == OP_GT) SetBool(out, x > y);
  else if constexpr (OP == OP_GE) SetBool(out, x >= y);
  else if constexpr (OP == OP_CMP3) SetInt(out, x == y ? 0 : x < y ? -1 : 1);
  else return false;
  return true;
}

// + - * / of numbers of which one is a float (not two integers): in floats, as Arith computes
// them; false for other operands. out may be one of them.
template <int OP>
[[gnu::always_inline]] inline bool FloatArith(const Value& a, const Value& b, Value& out) {
  if (!((a._type == OT_FLOAT || a._type == OT_INTEGER) && (b._type == OT_FLOAT || b._type == OT_INTEGER))) return false;
  float x = a._type == OT_FLOAT ? a.f() : static_cast<float>(a.i());
  float y = b._type == OT_FLOAT ? b.f() : static_cast<float>(b.i());
  if constexpr (OP == OP_ADD) SetFloat(out, x + y);
  else if constexpr (OP == OP_SUB) SetFloat(out, x - y);
  else if constexpr (OP == OP_MUL) SetFloat(out, x * y);
  else SetFloat(out, x / y);
  return true;
}

template <int OP, int KA, int KB>
void EvBin(SQVM* v, Frame& f, const Node* n, Value& out) {
  Value ta, tb;
  const Value* pa = &Operand<KA>(v, f, n->x, ta);
  const Value* pb = nullptr;
  if constexpr (KB == 3) pb = ThisMemberRef(f, n->y);
  if constexpr (KB >= 2) {
    if (!pb) {
      // Evaluating the right operand may run code (a call, a metamethod) that changes a member
      // the left one read in place: the left one is copied first.
      if constexpr (KA == 3) {
        if (pa != &ta) {
          ta = *pa;
          pa = &ta;
        }
      }
      Eval(v, f, n->y, tb);
      pb = &tb;
    }
  } else {
    pb = &Operand<KB>(v, f, n->y, tb);
  }
  const Value& a = *pa;
  const Value& b = *pb;
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    if (IntOp<OP>(a.i(), b.i(), out)) return;
  } else if constexpr (OP == OP_ADD || OP == OP_SUB || OP == OP_MUL || OP == OP_DIV) {
    if (FloatArith<OP>(a, b, out)) return;
  } else if constexpr (OP >= OP_LT && OP <= OP_GE) {
    // Two floats: as Compare orders them (a NaN is above everything).
    if (a._type == OT_FLOAT && b._type == OT_FLOAT) {
      float x = a.f(), y = b.f();
      int c = x == y ? 0 : x < y ? -1 : 1;
      if constexpr (OP == OP_LT) SetBool(out, c < 0);
      else if constexpr (OP == OP_LE) SetBool(out, c <= 0);
      else if constexpr (OP == OP_GT) SetBool(out, c > 0);
      else SetBool(out, c >= 0);
      return;
    }
  } else if constexpr (OP == OP_CMP3) {
    if (a._type == OT_FLOAT && b._type == OT_FLOAT) {
      float x = a.f(), y = b.f();
      SetInt(out, x == y ? 0 : x < y ? -1 : 1);
      return;
    }
  }
  if constexpr (KA == 3 || KB == 3) {
    // The general operators may run code that changes a member read in place.
    Value ca = a, cb = b;
    EvalBin(v, OP, ca, cb, out);
  } else {
    EvalBin(v, OP, a, b, out);
  }
}

// key in obj: as the general path reads the operands.
void EvIn(SQVM* v, Frame& f, const Node* n, Value& out) {
  Value ta, tb;
  const Value& a = EvalRef(v, f, n->x, ta);
  const Value& b = EvalRef(v, f, n->y, tb);
  out.setBool(RawIn(b, a));
}

int OperandKind(const Node* n) { return n->k == N_LOCAL ? 0 : n->k == N_LIT ? 1 : 2; }
// As OperandKind, and 3 for a name of `this` with a string key (an instance's member, mostly).
int MemberOperandKind(const Node* n) {
  return n->k == N_GETK && n->x->k == N_THIS && n->lit._type == OT_STRING ? 3 : OperandKind(n);
}

// a + b + c ...: the additions of a chain one after the other from its leftmost operand, as the
// nodes would do them, except that once the sum is a string each further operand's text goes
// onto one buffer and the string is made once, at the end, instead of a string for each step.
// Operands are evaluated and converted in the same order, with the same memory check and errors.
// The rest of a chain from the operand r of rights[i] on, once the sum acc and r make a text: the
// text is built in a buffer (TextBuffer) from their pieces and each following operand's.
void AddChainText(SQVM* v, Frame& f, const Node* const* rights, int i, Value& acc, const Value& r0,
                                    Value& out) {
  TextBuffer buf(v->ss.get());
  std::u16string& text = buf.s;
  Value head;  // the string text starts with, when the sum became text at a string
  {
    ConcatPiece x, y;
    x.read(v, acc);
    y.read(v, r0);
    if (v->ss->wouldExceed((static_cast<int64_t>(x.n) + static_cast<int64_t>(y.n)) * 2))
      RaiseMsg(v, u"out of memory");
    text.reserve(x.n + y.n + 16);
    text.append(x.p, x.n);
    if (acc._type == OT_STRING) head = std::move(acc);
    acc.reset();
    text.append(y.p, y.n);
  }
  for (i--; i >= 0; i--) {
    Value tr;
    const Value& r = EvalRef(v, f, rights[i], tr);
    ConcatPiece y;
    y.read(v, r);
    if (v->ss->wouldExceed((static_cast<int64_t>(text.size()) + static_cast<int64_t>(y.n)) * 2))
      RaiseMsg(v, u"out of memory");
    text.append(y.p, y.n);
  }
  if (head._type == OT_STRING) out = InternString(v->ss.get(), text.data(), text.size(), str(head));
  else out = MakeString(v, text.data(), text.size());
}

void EvAddChain(SQVM* v, Frame& f, const Node* n, Value& out) {
  constexpr int kMaxOperands = 16;
  const Node* rights[kMaxOperands];
  int k = 0;
  const Node* c = n;
  for (; k < kMaxOperands && c->k == N_BIN && c->op == OP_ADD; c = c->x) rights[k++] = c->y;
  Value acc;
  Eval(v, f, c, acc);
  for (int i = k - 1; i >= 0; i--) {
    Value tr;
    const Value& r = EvalRef(v, f, rights[i], tr);
    if (acc._type == OT_STRING || r._type == OT_STRING) return AddChainText(v, f, rights, i, acc, r, out);
    // Numbers as EvBin adds them, anything else through the general operator.
    if (acc._type == OT_INTEGER && r._type == OT_INTEGER) {
      acc._unVal.nInteger = static_cast<SQInteger>(static_cast<uint32_t>(acc.i()) + static_cast<uint32_t>(r.i()));
    } else if (!FloatArith<OP_ADD>(acc, r, acc)) {
      Value sum;
      Arith(v, OP_ADD, acc, r, sum);
      acc = std::move(sum);
    }
  }
  out = std::move(acc);
}

// local op= value
template <int OP, int KB>
void EvCompoundLocal(SQVM* v, Frame& f, const Node* n, Value& out) {
  Value tb;
  const Value& b = Operand<KB>(v, f, n->y, tb);
  Value& slot = f.L[n->x->a];
  if (slot._type == OT_INTEGER && b._type == OT_INTEGER && IntOp<OP>(slot.i(), b.i(), out)) {
    slot._unVal.nInteger = out.i();
    return;
  }
  if constexpr (OP == OP_ADD) {
    // A string only this local holds grows in place: the text is not copied into a new string.
    if (slot._type == OT_STRING && b._type == OT_STRING && slot._unVal.pGc != b._unVal.pGc &&
        slot._unVal.pGc->refs == 1 && !slot._unVal.pGc->weak) {
      size_t add = str(b)->s.size();
      if (!v->ss->wouldExceed((static_cast<int64_t>(str(slot)->s.size()) + static_cast<int64_t>(add)) * 2)) {
        AppendToSoleString(v->ss.get(), slot, str(b)->s.data(), add);
        out = slot;
        return;
      }
    }
  }
  Value cur = slot;
  Arith(v, OP, cur, b, out);
  f.L[n->x->a] = out;
}

EvalFn PickCompound(const Node* n) {
  int kb = OperandKind(n->y);
  static const EvalFn t[5][3] = {
      {EvCompoundLocal<OP_ADD, 0>, EvCompoundLocal<OP_ADD, 1>, EvCompoundLocal<OP_ADD, 2>},
      {EvCompoundLocal<OP_SUB, 0>, EvCompoundLocal<OP_SUB, 1>, EvCompoundLocal<OP_SUB, 2>},
      {EvCompoundLocal<OP_MUL, 0>, EvCompoundLocal<OP_MUL, 1>, EvCompoundLocal<OP_MUL, 2>},
      {EvCompoundLocal<OP_DIV, 0>, EvCompoundLocal<OP_DIV, 1>, EvCompoundLocal<OP_DIV, 2>},
      {EvCompoundLocal<OP_MOD, 0>, EvCompoundLocal<OP_MOD, 1>, EvCompoundLocal<OP_MOD, 2>}};
  return n->op <= OP_MOD ? t[n->op][kb] : EvalGeneric;
}

template <int OP>
EvalFn PickBinK(int ka, int kb) {
  static const EvalFn t[3][3] = {{EvBin<OP, 0, 0>, EvBin<OP, 0, 1>, EvBin<OP, 0, 2>},
                                 {EvBin<OP, 1, 0>, EvBin<OP, 1, 1>, EvBin<OP, 1, 2>},
                                 {EvBin<OP, 2, 0>, EvBin<OP, 2, 1>, EvBin<OP, 2, 2>}};
  return t[ka][kb];
}

// Arithmetic and comparisons: an operand may also be a name of `this` (MemberOperandKind).
template <int OP>
EvalFn PickBinM(const Node* n) {
#define VARNE_BIN_ROW(a) {EvBin<OP, a, 0>, EvBin<OP, a, 1>, EvBin<OP, a, 2>, EvBin<OP, a, 3>}
  static const EvalFn t[4][4] = {VARNE_BIN_ROW(0), VARNE_BIN_ROW(1), VARNE_BIN_ROW(2), VARNE_BIN_ROW(3)};
#undef VARNE_BIN_ROW
  return t[MemberOperandKind(n->x)][MemberOperandKind(n->y)];
}

EvalFn PickBin(const Node* n) {
  int ka = OperandKind(n->x), kb = OperandKind(n->y);
  switch (n->op) {
    case OP_ADD: return PickBinM<OP_ADD>(n);
    case OP_SUB: return PickBinM<OP_SUB>(n);
    case OP_MUL: return PickBinM<OP_MUL>(n);
    case OP_DIV: return PickBinM<OP_DIV>(n);
    case OP_MOD: return PickBinM<OP_MOD>(n);
    case OP_AND: return PickBinK<OP_AND>(ka, kb);
    case OP_OR: return PickBinK<OP_OR>(ka, kb);
    case OP_XOR: return PickBinK<OP_XOR>(ka, kb);
    case OP_SHL: return PickBinK<OP_SHL>(ka, kb);
    case OP_SHR: return PickBinK<OP_SHR>(ka, kb);
    case OP_USHR: return PickBinK<OP_USHR>(ka, kb);
    case OP_EQ: return PickBinM<OP_EQ>(n);
    case OP_NE: return PickBinM<OP_NE>(n);
    case OP_LT: return PickBinM<OP_LT>(n);
    case OP_LE: return PickBinM<OP_LE>(n);
    case OP_GT: return PickBinM<OP_GT>(n);
    case OP_GE: return PickBinM<OP_GE>(n);
    case OP_CMP3: return PickBinM<OP_CMP3>(n);
    case OP_IN: return EvIn;
    default: return EvalGeneric;
  }
}

// ---- integer expression trees ----
// An arithmetic expression over locals and integer literals (s + i * 3 - (i >> 1)) computed in
// integers from end to end, without a value for each operation; the first operand that is not
// an integer, or an operation the integer path leaves (division by 0 or -1), hands the whole
// expression to the general operators. The operands have no side effects, so evaluating them
// again there changes nothing.
// Operand kinds: 0 a local, 1 an integer literal, 2 an integer tree (its own evaluator), 3 an
// operation of a local and an integer literal (worked out in place), 4 the len() of a local or of
// an item local[key] (its own evaluator, IntLen).
template <int K>
[[gnu::always_inline]] inline bool IntOperand(const Frame& f, const Node* n, SQInteger& r) {
  if constexpr (K == 0) {
    const Value& v = f.L[n->a];
    if (v._type != OT_INTEGER) return false;
    r = v.i();
    return true;
  } else if constexpr (K == 1) {
    r = n->lit.i();
    return true;
  } else if constexpr (K == 3) {
    const Value& v = f.L[n->x->a];
    if (v._type != OT_INTEGER) return false;
    return IntArithOf(n->op, v.i(), n->y->lit.i(), r);
  } else {
    return n->iev(f, n, r);
  }
}

template <int OP>
inline bool IntArith(SQInteger x, SQInteger y, SQInteger& r) {
  uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  if constexpr (OP == OP_ADD) r = static_cast<SQInteger>(ux + uy);
  else if constexpr (OP == OP_SUB) r = static_cast<SQInteger>(ux - uy);
  else if constexpr (OP == OP_MUL) r = static_cast<SQInteger>(ux * uy);
  else if constexpr (OP == OP_DIV) { if (y == 0 || y == -1) return false; r = x / y; }
  else if constexpr (OP == OP_MOD) { if (y == 0 || y == -1) return false; r = x % y; }
  else if constexpr (OP == OP_AND) r = x & y;
  else if constexpr (OP == OP_OR) r = x | y;
  else if constexpr (OP == OP_XOR) r = x ^ y;
  else if constexpr (OP == OP_SHL) r = static_cast<SQInteger>(ux << (uy & 31u));
  else if constexpr (OP == OP_SHR) r = x >> (uy & 31u);
  else if constexpr (OP == OP_USHR) r = static_cast<SQInteger>(ux >> (uy & 31u));
  else if constexpr (OP == OP_EQ) r = x == y;
  else if constexpr (OP == OP_NE) r = x != y;
  else if constexpr (OP == OP_LT) r = x < y;
  else if constexpr (OP == OP_LE) r = x <= y;
  else if constexpr (OP == OP_GT) r = x > y;
  else if constexpr (OP == OP_GE) r = x >= y;
  else return false;
  return true;
}

[[gnu::always_inline]] inline bool IntArithOf(int op, SQInteger x, SQInteger y, SQInteger& r) {
  switch (op) {
    case OP_ADD: return IntArith<OP_ADD>(x, y, r);
    case OP_SUB: return IntArith<OP_SUB>(x, y, r);
    case OP_MUL: return IntArith<OP_MUL>(x, y, r);
    case OP_DIV: return IntArith<OP_DIV>(x, y, r);
    case OP_MOD: return IntArith<OP_MOD>(x, y, r);
    case OP_AND: return IntArith<OP_AND>(x, y, r);
    case OP_OR: return IntArith<OP_OR>(x, y, r);
    case OP_XOR: return IntArith<OP_XOR>(x, y, r);
    case OP_SHL: return IntArith<OP_SHL>(x, y, r);
    case OP_SHR: return IntArith<OP_SHR>(x, y, r);
    case OP_USHR: return IntArith<OP_USHR>(x, y, r);
    default: return false;
  }
}

template <int OP, int KA, int KB>
bool IntBin(const Frame& f, const Node* n, SQInteger& r) {
  SQInteger a, b;
  return IntOperand<KA>(f, n->x, a) && IntOperand<KB>(f, n->y, b) && IntArith<OP>(a, b, r);
}

template <int OP, int KA, int KB>
void EvIntBin(SQVM* v, Frame& f, const Node* n, Value& out) {
  SQInteger r;
  if (IntBin<OP, KA, KB>(f, n, r)) {
    if constexpr (OP >= OP_EQ) SetBool(out, r != 0);
    else SetInt(out, r);
    return;
  }
  Value ta, tb;
  Eval(v, f, n->x, ta);
  Eval(v, f, n->y, tb);
  EvalBin(v, OP, ta, tb, out);
}

bool IntArithOp(int op) { return op <= OP_USHR; }

// Whether n is x.len() with x a local or an item local[local] or local[literal] (operand kind 4).
bool LenLeafShape(const Node* n) {
  if (n->k != N_CALL || !n->list.empty() || n->x->k != N_GETK || n->x->lit._type != OT_STRING ||
      str(n->x->lit)->s != u"len")
    return false;
  const Node* o = n->x->x;
  return o->k == N_LOCAL || (o->k == N_GET && o->x->k == N_LOCAL && (o->y->k == N_LOCAL || o->y->k == N_LIT));
}

// 0: a local, 1: an integer literal, 2: an integer arithmetic tree at most `levels` deep, 3: one
// such operation of a local and an integer literal, 4: a len() (LenLeafShape), -1: none of these.
// The bound keeps linking linear in the size of long chains (a + b + c ...) and the integer path's
// recursion short; a deeper tree runs its upper part on the general path.
int IntOperandKind(const Node* n, int levels = 32) {
  if (n->k == N_LOCAL) return 0;
  if (n->k == N_LIT) return n->lit._type == OT_INTEGER ? 1 : -1;
  if (LenLeafShape(n)) return 4;
  if (n->k == N_BIN && levels > 0 && IntArithOp(n->op)) {
    int ka = IntOperandKind(n->x, levels - 1);
    int kb = ka >= 0 ? IntOperandKind(n->y, levels - 1) : -1;
    if (ka == 0 && kb == 1) return 3;
    if (ka >= 0 && kb >= 0) return 2;
  }
  return -1;
}

// Whether operand kind k (IntOperandKind) is a node with an integer evaluator of its own (iev).
inline bool IntTreeKind(int k) { return k == 2 || k == 3; }

template <int OP>
void PickIntK(Node* n, int ka, int kb) {
  // A len() (kind 4) is an operand of arithmetic only (PickInt).
#define VARNE_INT_ROW(T, a) {T<OP, a, 0>, T<OP, a, 1>, T<OP, a, 2>, T<OP, a, 3>, T<OP, a, K4>}
  constexpr int K4 = OP <= OP_USHR ? 4 : 0;
  static const IntEvalFn ints[5][5] = {VARNE_INT_ROW(IntBin, 0), VARNE_INT_ROW(IntBin, 1),
                                       VARNE_INT_ROW(IntBin, 2), VARNE_INT_ROW(IntBin, 3),
                                       VARNE_INT_ROW(IntBin, K4)};
  static const EvalFn evs[5][5] = {VARNE_INT_ROW(EvIntBin, 0), VARNE_INT_ROW(EvIntBin, 1),
                                   VARNE_INT_ROW(EvIntBin, 2), VARNE_INT_ROW(EvIntBin, 3),
                                   VARNE_INT_ROW(EvIntBin, K4)};
#undef VARNE_INT_ROW
  // Comparisons too, for conditions (Cond); an operand is never a comparison (IntOperandKind).
  n->iev = ints[ka][kb];
  // Trees only: a single operation on locals and literals keeps its own evaluator.
  if (ka >= 2 || kb >= 2) n->ev = evs[ka][kb];
}

// ---- numeric expression trees ----
// Arithmetic over locals, number literals and members read in place (a name of `this` or a local's
// found by its hint or look-up in a table's own slots or an instance's, as the evaluators of those
// names find them) computed from end to end without a value for each operation: two integers as
// the integer path computes them, an integer and a float or two floats with + - * / in floats, as
// Arith does. The first operand that is not a number (a member not found that way, a weak
// reference, anything else) or an operation this path leaves hands the whole expression to the
// general operators; reading the operands ran no code, so evaluating them again there changes
// nothing.
// Operand kinds: 0 a local, 1 a number literal, 2 a numeric tree (its own evaluator), 3 a name of
// `this`, 4 a name of a local's.

// The member obj.name of a local obj (n: N_GETK) where it is held: a table's own slot or an
// instance's member; null otherwise.
[[gnu::always_inline]] inline const Value* LocalMemberRef(const Frame& f, const Node* n) {
  const Value& obj = f.L[n->x->a];
  if (obj._type == OT_TABLE) {
    Table::Node* e = FindKey(tab(obj), n);
    return e ? &e->val : nullptr;
  }
  if (obj._type == OT_INSTANCE) return InstanceSlot(inst(obj), n, false);
  return nullptr;
}

// An integer or float value as a Num; false for any other kind.
[[gnu::always_inline]] inline bool NumOfValue(const Value& v, Num& r) {
  if (v._type == OT_INTEGER) {
    r.isFloat = false;
    r.i = v.i();
    return true;
  }
  if (v._type == OT_FLOAT) {
    r.isFloat = true;
    r.f = v.f();
    return true;
  }
  return false;
}

template <int K>
[[gnu::always_inline]] inline bool NumOperand(const Frame& f, const Node* n, Num& r) {
  const Value* v;
  if constexpr (K == 0) v = &f.L[n->a];
  else if constexpr (K == 1) v = &n->lit;
  else if constexpr (K == 2) return n->nev(f, n, r);
  else if constexpr (K == 3) v = ThisMemberRef(f, n);
  else v = LocalMemberRef(f, n);
  if constexpr (K >= 3) {
    if (!v) return false;
  }
  return NumOfValue(*v, r);
}

// NumOperand for kinds 0, 1, 3 and 4 with a member found by its hint alone (KeyByHint,
// RememberedSlot): false also when a look-up would be needed.
template <int K>
[[gnu::always_inline]] inline bool NumOperandByHint(const Frame& f, const Node* n, Num& r) {
  const Value* v;
  if constexpr (K == 0) v = &f.L[n->a];
  else if constexpr (K == 1) v = &n->lit;
  else {
    const Value& obj = f.L[K == 3 ? 0 : n->x->a];
    if (obj._type == OT_TABLE) {
      if constexpr (K == 3) return false;  // as ThisMemberRef: only an instance `this`
      Table::Node* e = KeyByHint(tab(obj), n);
      v = e ? &e->val : nullptr;
    } else if (obj._type == OT_INSTANCE) {
      v = RememberedSlot(inst(obj), n, false);
    } else {
      return false;
    }
    if (!v) return false;
  }
  return NumOfValue(*v, r);
}

// A comparison gives 1 or 0 (an integer): of two integers, or of two floats ordered as Compare
// orders them (a NaN above everything).
// A Num's f is read only where its isFloat says it holds one; GCC cannot follow that through
// some of the inlined operand readers and warns of an uninitialized read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <int OP>
[[gnu::always_inline]] inline bool NumArith(const Num& a, const Num& b, Num& r) {
  if (!a.isFloat && !b.isFloat) {
    r.isFloat = false;
    return IntArith<OP>(a.i, b.i, r.i);
  }
  if constexpr (OP >= OP_LT && OP <= OP_GE) {
    if (!a.isFloat || !b.isFloat) return false;
    int c = a.f == b.f ? 0 : a.f < b.f ? -1 : 1;
    r.isFloat = false;
    if constexpr (OP == OP_LT) r.i = c < 0;
    else if constexpr (OP == OP_LE) r.i = c <= 0;
    else if constexpr (OP == OP_GT) r.i = c > 0;
    else r.i = c >= 0;
    return true;
  } else if constexpr (OP == OP_ADD || OP == OP_SUB || OP == OP_MUL || OP == OP_DIV) {
    float x = a.isFloat ? a.f : static_cast<float>(a.i);
    float y = b.isFloat ? b.f : static_cast<float>(b.i);
    r.isFloat = true;
    if constexpr (OP == OP_ADD) r.f = x + y;
    else if constexpr (OP == OP_SUB) r.f = x - y;
    else if constexpr (OP == OP_MUL) r.f = x * y;
    else r.f = x / y;
    return true;
  }
  return false;
}

template <int OP, int KA, int KB>
bool NumBin(const Frame& f, const Node* n, Num& r) {
  Num a, b;
  return NumOperand<KA>(f, n->x, a) && NumOperand<KB>(f, n->y, b) && NumArith<OP>(a, b, r);
}
#pragma GCC diagnostic pop

template <int OP, int KA, int KB>
void EvNumBin(SQVM* v, Frame& f, const Node* n, Value& out) {
  Num r;
  if (NumBin<OP, KA, KB>(f, n, r)) {
    if (r.isFloat) SetFloat(out, r.f);
    else SetInt(out, r.i);
    return;
  }
  Value ta, tb;
  Eval(v, f, n->x, ta);
  Eval(v, f, n->y, tb);
  EvalBin(v, OP, ta, tb, out);
}

// The truth of a comparison so worked out (TruthFn): its answer is an integer, 1 or 0.
template <int OP, int KA, int KB>
int NumTruth(const Frame& f, const Node* n) {
  Num r;
  if (!NumBin<OP, KA, KB>(f, n, r)) return -1;
  return r.i != 0;
}
// The same for two locals or literals (KA, KB 0 or 1): two integers compared straight away.
template <int OP, int KA, int KB>
int CmpTruth(const Frame& f, const Node* n) {
  const Value& a = KA == 0 ? f.L[n->x->a] : n->x->lit;
  const Value& b = KB == 0 ? f.L[n->y->a] : n->y->lit;
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    SQInteger r;
    IntArith<OP>(a.i(), b.i(), r);
    return r;
  }
  return NumTruth<OP, KA, KB>(f, n);
}
// The truth of arithmetic so worked out, through its evaluator.
int NumTruthVia(const Frame& f, const Node* n) {
  Num r;
  if (!n->nev(f, n, r)) return -1;
  return r.isFloat ? r.f != 0.0f : r.i != 0;
}

// 0: a local, 1: a number literal, 2: a numeric tree at most `levels` deep, 3: a name of `this`, 4:
// a name of a local's, -1: none of these (as IntOperandKind, the bound keeps linking linear).
int NumOperandKind(const Node* n, int levels = 32) {
  if (n->k == N_LOCAL) return 0;
  if (n->k == N_LIT) return n->lit._type == OT_INTEGER || n->lit._type == OT_FLOAT ? 1 : -1;
  if (n->k == N_GETK && n->lit._type == OT_STRING && (n->x->k == N_THIS || n->x->k == N_LOCAL))
    return n->x->k == N_THIS ? 3 : 4;
  if (n->k == N_BIN && levels > 0 && IntArithOp(n->op) && NumOperandKind(n->x, levels - 1) >= 0 &&
      NumOperandKind(n->y, levels - 1) >= 0)
    return 2;
  return -1;
}

template <int OP>
void PickNumK(Node* n, int ka, int kb) {
#define VARNE_NUM_ROW(T, a) {T<OP, a, 0>, T<OP, a, 1>, T<OP, a, 2>, T<OP, a, 3>, T<OP, a, 4>}
  static const NumEvalFn nums[5][5] = {VARNE_NUM_ROW(NumBin, 0), VARNE_NUM_ROW(NumBin, 1),
                                       VARNE_NUM_ROW(NumBin, 2), VARNE_NUM_ROW(NumBin, 3),
                                       VARNE_NUM_ROW(NumBin, 4)};
  static const EvalFn evs[5][5] = {VARNE_NUM_ROW(EvNumBin, 0), VARNE_NUM_ROW(EvNumBin, 1),
                                   VARNE_NUM_ROW(EvNumBin, 2), VARNE_NUM_ROW(EvNumBin, 3),
                                   VARNE_NUM_ROW(EvNumBin, 4)};
  n->nev = nums[ka][kb];
  if constexpr (OP >= OP_EQ && OP <= OP_GE) {
    static const TruthFn truths[5][5] = {VARNE_NUM_ROW(NumTruth, 0), VARNE_NUM_ROW(NumTruth, 1),
                                         VARNE_NUM_ROW(NumTruth, 2), VARNE_NUM_ROW(NumTruth, 3),
                                         VARNE_NUM_ROW(NumTruth, 4)};
    static const TruthFn cmps[2][2] = {{CmpTruth<OP, 0, 0>, CmpTruth<OP, 0, 1>}, {CmpTruth<OP, 1, 0>, CmpTruth<OP, 1, 1>}};
    n->tev = ka <= 1 && kb <= 1 ? cmps[ka][kb] : truths[ka][kb];
  } else {
    n->tev = NumTruthVia;
  }
#undef VARNE_NUM_ROW
  // Trees of arithmetic only (a single operation keeps its own evaluator unless it reads a member
  // of a local, which that one would evaluate apart; a comparison is worked out so for conditions
  // only), and not those the integer path or a chain of additions has.
  if constexpr (OP <= OP_USHR) {
    if ((ka == 2 || kb == 2 || ka == 4 || kb == 4) && !n->iev && !(OP == OP_ADD && n->x->k == N_BIN && n->x->op == OP_ADD))
      n->ev = evs[ka][kb];
  }
}

// Gives an N_BIN of arithmetic whose operands are locals, number literals, members and numeric
// trees its numeric evaluators.
// == and != of two operands read in place (the general path's Equals, which runs no code): a local
// (0), a literal (1), a name of `this` (3) or a name of a local's (4) found where it is held, an
// item local[local] (5) or local[literal] (6) where ItemAt finds it, not a weak reference (which a
// read gives as its object). Its truth (EqTruth) is for conditions.
int EqOperandKind(const Node* n) {
  if (n->k == N_LOCAL) return 0;
  if (n->k == N_LIT) return 1;
  if (n->k == N_GETK && n->lit._type == OT_STRING && (n->x->k == N_THIS || n->x->k == N_LOCAL))
    return n->x->k == N_THIS ? 3 : 4;
  if (n->k == N_GET && n->x->k == N_LOCAL && (n->y->k == N_LOCAL || n->y->k == N_LIT))
    return n->y->k == N_LOCAL ? 5 : 6;
  return -1;
}
bool EqInPlace(const Node* n, int& ka, int& kb) {
  if (n->op != OP_EQ && n->op != OP_NE) return false;
  ka = EqOperandKind(n->x);
  kb = ka >= 0 ? EqOperandKind(n->y) : -1;
  return ka >= 0 && kb >= 0;
}
// The node of table t holding key, an integer key found without a call (Table::findInteger).
[[gnu::always_inline]] inline Table::Node* FindItem(const Table* t, const Value& key) {
  return key._type == OT_INTEGER ? t->findInteger(key.i()) : t->find(key);
}
// The item local[key] (g: N_GET, LIT: key a literal, else a local) as the general path reads it,
// without running anything: an array's item or a table's own slot where it is held, not a weak
// reference (which a read gives as its object); null when the general path answers (a string's
// character is read by CharAt).
template <int LIT>
[[gnu::always_inline]] inline const Value* ItemAt(const Frame& f, const Node* g) {
  const Value& obj = f.L[g->x->a];
  const Value& key = LIT ? g->y->lit : f.L[g->y->a];
  if (obj._type == OT_ARRAY) {
    const std::vector<Value>& items = arr(obj)->v;
    if (key._type != OT_INTEGER || key.i() < 0 || static_cast<size_t>(key.i()) >= items.size()) return nullptr;
    const Value* s = &items[static_cast<size_t>(key.i())];
    return s->_type != OT_WEAKREF ? s : nullptr;
  }
  if (obj._type == OT_TABLE) {
    const Table::Node* e = FindItem(tab(obj), key);
    return e && e->val._type != OT_WEAKREF ? &e->val : nullptr;
  }
  return nullptr;
}
// Whether n (of kind K, EqOperandKind) is an item of a string.
template <int K>
[[gnu::always_inline]] inline bool CharItem(const Frame& f, const Node* n) {
  if constexpr (K == 5 || K == 6) return f.L[n->x->a]._type == OT_STRING;
  else return false;
}
// The character local[key] of a string local in range, an integer put into ch; null when the
// general path answers.
template <int LIT>
const Value* CharAt(const Frame& f, const Node* g, Value& ch) {
  const String* t = str(f.L[g->x->a]);
  const Value& key = LIT ? g->y->lit : f.L[g->y->a];
  if (key._type != OT_INTEGER || key.i() < 0 || static_cast<size_t>(key.i()) >= t->s.size()) return nullptr;
  ch.setInt(t->s[static_cast<size_t>(key.i())]);
  return &ch;
}
template <int K>
[[gnu::always_inline]] inline const Value* InPlaceOperand(const Frame& f, const Node* n) {
  if constexpr (K == 0) return &f.L[n->a];
  else if constexpr (K == 1) return &n->lit;
  else if constexpr (K == 3) return ThisMemberRef(f, n);
  else if constexpr (K == 5 || K == 6) return ItemAt<K == 6>(f, n);
  else {
    const Value* s = LocalMemberRef(f, n);
    return s && s->_type != OT_WEAKREF ? s : nullptr;
  }
}
// The truth of a == b or a != b (NE) for operands of kinds KA and KB (EqOperandKind), -1 when the
// general path answers; an item of a string is its character (EqTruthOfChars).
template <int NE, int KA, int KB>
[[gnu::noinline]] int EqTruthOfChars(const Frame& f, const Node* n) {
  Value ca, cb;  // characters (integers: nothing to release)
  const Value* a = CharItem<KA>(f, n->x) ? CharAt<KA == 6>(f, n->x, ca) : InPlaceOperand<KA>(f, n->x);
  const Value* b = CharItem<KB>(f, n->y) ? CharAt<KB == 6>(f, n->y, cb) : InPlaceOperand<KB>(f, n->y);
  if (!a || !b) return -1;
  return Equals(*a, *b) != (NE != 0);
}
template <int NE, int KA, int KB>
int EqTruth(const Frame& f, const Node* n) {
  if (CharItem<KA>(f, n->x) || CharItem<KB>(f, n->y)) return EqTruthOfChars<NE, KA, KB>(f, n);
  const Value* a = InPlaceOperand<KA>(f, n->x);
  if (!a) return -1;
  const Value* b = InPlaceOperand<KB>(f, n->y);
  if (!b) return -1;
  bool eq = a->_type == OT_INTEGER && b->_type == OT_INTEGER ? a->i() == b->i() : Equals(*a, *b);
  return eq != (NE != 0);
}
void PickEq(Node* n, int ka, int kb) {
#define VARNE_EQ_ROW(ne, a) \
  {EqTruth<ne, a, 0>, EqTruth<ne, a, 1>, nullptr, EqTruth<ne, a, 3>, EqTruth<ne, a, 4>, EqTruth<ne, a, 5>, EqTruth<ne, a, 6>}
  static const TruthFn truths[2][7][7] = {
      {VARNE_EQ_ROW(0, 0), VARNE_EQ_ROW(0, 1), {}, VARNE_EQ_ROW(0, 3), VARNE_EQ_ROW(0, 4), VARNE_EQ_ROW(0, 5), VARNE_EQ_ROW(0, 6)},
      {VARNE_EQ_ROW(1, 0), VARNE_EQ_ROW(1, 1), {}, VARNE_EQ_ROW(1, 3), VARNE_EQ_ROW(1, 4), VARNE_EQ_ROW(1, 5), VARNE_EQ_ROW(1, 6)}};
#undef VARNE_EQ_ROW
  n->tev = truths[n->op == OP_NE][ka][kb];
}

// local[key].len() (LIT: key a literal, else a local): the length of the item where it is held
// (ItemAt: an array's item, a table's own slot), answered as LenInPlace answers it; anything else
// as EvCallLen, which reads the item again (reading it ran no code).
template <int LIT>
void EvCallLenItem(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Value* item = ItemAt<LIT>(f, n->x->x);
  if (item && LenInPlace(v, *item, out)) return;
  EvCallLen<0>(v, f, n, out);
}

// The length of LenLeafShape n's array or string (R: 0 of a local, 1 of an item local[literal], 2
// of an item local[local]), read as LenInPlace reads it (the local or the item where ItemAt finds
// it), when its call would pass the checks it makes (room for its `this`, depth); false otherwise,
// raising nothing (the general path makes the call).
template <int R>
bool IntLen(const Frame& f, const Node* n, SQInteger& r) {
  const Node* o = n->x->x;
  const Value* obj = R == 0 ? &f.L[o->a] : ItemAt<R == 1>(f, o);
  if (R != 0 && !obj) return false;
  if (obj->_type == OT_ARRAY) r = static_cast<SQInteger>(arr(*obj)->v.size());
  else if (obj->_type == OT_STRING) r = static_cast<SQInteger>(str(*obj)->s.size());
  else return false;
  const SQVM* v = f.vm;
  char marker;
  uintptr_t used = reinterpret_cast<uintptr_t>(v->nativeStackBase) - reinterpret_cast<uintptr_t>(&marker);
  return v->top < v->stackMax && static_cast<int>(v->calls.size()) < v->callDepthLimit &&
         used <= v->nativeStackLimit - v->nativeStackLimit / 8;
}

// Whether N_BIN n is such a tree (its operand kinds in ka and kb).
bool NumTree(const Node* n, int& ka, int& kb) {
  if (!IntArithOp(n->op) && !(n->op >= OP_EQ && n->op <= OP_GE)) return false;
  ka = NumOperandKind(n->x);
  kb = ka >= 0 ? NumOperandKind(n->y) : -1;
  if (ka < 0 || kb < 0) return false;
  // Equality is as often of other values (bools, strings, null): numbers only when a number
  // literal is one side.
  return !((n->op == OP_EQ || n->op == OP_NE) && ka != 1 && kb != 1);
}
void PickNum(Node* n) {
  int ka, kb;
  if (EqInPlace(n, ka, kb)) return PickEq(n, ka, kb);
  if (!NumTree(n, ka, kb)) return;
  switch (n->op) {
    case OP_ADD: PickNumK<OP_ADD>(n, ka, kb); break;
    case OP_SUB: PickNumK<OP_SUB>(n, ka, kb); break;
    case OP_MUL: PickNumK<OP_MUL>(n, ka, kb); break;
    case OP_DIV: PickNumK<OP_DIV>(n, ka, kb); break;
    case OP_MOD: PickNumK<OP_MOD>(n, ka, kb); break;
    case OP_AND: PickNumK<OP_AND>(n, ka, kb); break;
    case OP_OR: PickNumK<OP_OR>(n, ka, kb); break;
    case OP_XOR: PickNumK<OP_XOR>(n, ka, kb); break;
    case OP_SHL: PickNumK<OP_SHL>(n, ka, kb); break;
    case OP_SHR: PickNumK<OP_SHR>(n, ka, kb); break;
    case OP_USHR: PickNumK<OP_USHR>(n, ka, kb); break;
    case OP_EQ: PickNumK<OP_EQ>(n, ka, kb); break;
    case OP_NE: PickNumK<OP_NE>(n, ka, kb); break;
    case OP_LT: PickNumK<OP_LT>(n, ka, kb); break;
    case OP_LE: PickNumK<OP_LE>(n, ka, kb); break;
    case OP_GT: PickNumK<OP_GT>(n, ka, kb); break;
    case OP_GE: PickNumK<OP_GE>(n, ka, kb); break;
    default: break;
  }
}

// name op= value and obj.name op= value (SELF as for NameSlot, OP one of + - * / %) whose value is
// a number read in place (operand kind KB, as NumOperandKind gives it): the name's slot holding a
// number takes the result where it is, worked out as NumArith does it. Reading the value ran no
// code, so the slot found before it is the one EvCompoundName would write. Anything else (no such
// slot, a value that is not a number, an operation NumArith leaves) as EvCompoundName.
template <int SELF, int OP, int KB>
[[gnu::noinline]] void EvCompoundNumApart(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Node* t = n->x;
  if (Value* s = NameSlot<SELF>(v, f.L[SELF ? 0 : t->x->a], t)) {
    const Num a{s->_type == OT_FLOAT, s->_unVal.nInteger, s->_unVal.fFloat};
    Num b, r;
    if ((a.isFloat || s->_type == OT_INTEGER) && NumOperand<KB>(f, n->y, b) && NumArith<OP>(a, b, r)) {
      if (r.isFloat) {
        SetFloat(*s, r.f);
        SetFloat(out, r.f);
      } else {
        SetInt(*s, r.i);
        SetInt(out, r.i);
      }
      return;
    }
  }
  EvCompoundName<SELF>(v, f, n, out);
}
// The same where the name's slot is found by the node's hint alone (HintedSlot), the value is a
// number read without a look-up of its own and out holds nothing to release: the whole step runs
// without a call, so it saves no registers for one. Anything else as EvCompoundNumApart, which
// finds the slot again (nothing ran in between).
template <int SELF, int OP, int KB>
void EvCompoundNum(SQVM* v, Frame& f, const Node* n, Value& out) {
  if constexpr (KB != 2) {
    const Node* t = n->x;
    Value* s = HintedSlot(f.L[SELF ? 0 : t->x->a], t);
    Num b, r;
    if (s && (s->_type == OT_FLOAT || s->_type == OT_INTEGER) && !isRefType(out._type) &&
        NumOperandByHint<KB>(f, n->y, b) &&
        NumArith<OP>(Num{s->_type == OT_FLOAT, s->_unVal.nInteger, s->_unVal.fFloat}, b, r)) {
      PutNum(*s, out, r);
      return;
    }
  }
  EvCompoundNumApart<SELF, OP, KB>(v, f, n, out);
}
template <int SELF, int OP>
EvalFn CompoundNumOf(int kb) {
  static const EvalFn evs[5] = {EvCompoundNum<SELF, OP, 0>, EvCompoundNum<SELF, OP, 1>,
                                EvCompoundNum<SELF, OP, 2>, EvCompoundNum<SELF, OP, 3>,
                                EvCompoundNum<SELF, OP, 4>};
  return evs[kb];
}
// The evaluator of n (N_COMPOUND of + - * / % on a name of `this` or a local's).
template <int SELF>
EvalFn PickCompoundName(const Node* n) {
  int kb = NumOperandKind(n->y);
  if (kb < 0) return EvCompoundName<SELF>;
  switch (n->op) {
    case OP_ADD: return CompoundNumOf<SELF, OP_ADD>(kb);
    case OP_SUB: return CompoundNumOf<SELF, OP_SUB>(kb);
    case OP_MUL: return CompoundNumOf<SELF, OP_MUL>(kb);
    case OP_DIV: return CompoundNumOf<SELF, OP_DIV>(kb);
    default: return CompoundNumOf<SELF, OP_MOD>(kb);
  }
}

// Whether n is `key in t` with t a local and key a local or a literal: its truth (InTruth) is for
// conditions.
bool InShape(const Node* n) {
  return n->k == N_BIN && n->op == OP_IN && n->y->k == N_LOCAL && (n->x->k == N_LOCAL || n->x->k == N_LIT);
}
// The truth of InShape n (LIT: the key is a literal) as the value path's RawIn gives it: a table's
// own key found directly, anything else through RawIn. Neither reads run code nor raise.
template <int LIT>
int InTruth(const Frame& f, const Node* n) {
  const Value& t = f.L[n->y->a];
  const Value& key = LIT ? n->x->lit : f.L[n->x->a];
  if (t._type == OT_TABLE) return FindItem(tab(t), key) != nullptr;
  return RawIn(t, key);
}
// !(key in t) of InShape: the same truth turned over.
template <int LIT>
int NotInTruth(const Frame& f, const Node* n) {
  return !InTruth<LIT>(f, n->x);
}
void PickIn(Node* n) {
  if (InShape(n)) n->tev = n->x->k == N_LIT ? InTruth<1> : InTruth<0>;
}

// && || and ! of conditions read in place, for conditions only (their tev gives the truth, 1 or 0,
// not the operand's value the expression has): a numeric tree, comparison or equality (2, its
// tev, as are nested && || and !, and `in` of InShape), a name of `this` (3) or of a local's (4) found where it is held,
// not a weak reference. Worked out from the shapes alone (the operands may not be linked yet).
int TruthKind(const Node* n, int levels = 32) {
  int ka, kb;
  switch (n->k) {
    case N_GETK: return EqOperandKind(n) >= 3 ? EqOperandKind(n) : -1;
    case N_BIN: return EqInPlace(n, ka, kb) || NumTree(n, ka, kb) || InShape(n) ? 2 : -1;
    case N_AND: case N_OR:
      return levels > 0 && TruthKind(n->x, levels - 1) >= 0 && TruthKind(n->y, levels - 1) >= 0 ? 2 : -1;
    case N_NOT: return levels > 0 && TruthKind(n->x, levels - 1) >= 0 ? 2 : -1;
    default: return -1;
  }
}
template <int K>
[[gnu::always_inline]] inline int TruthAt(const Frame& f, const Node* n) {
  if constexpr (K == 2) {
    return n->tev(f, n);
  } else {
    const Value* s = InPlaceOperand<K>(f, n);
    return s ? Truth(*s) : -1;
  }
}
// && (OR 0) and || (OR 1): the second operand only when the first does not decide; an operand not
// read in place (-1) leaves the whole to the general path.
template <int OR, int KA, int KB>
int LogicTruth(const Frame& f, const Node* n) {
  int a = TruthAt<KA>(f, n->x);
  if (OR ? a != 0 : a <= 0) return a;
  return TruthAt<KB>(f, n->y);
}
// (a && b) && c, and the same of ||, a, b and c of kind 2: the three in turn.
template <int OR>
int ChainTruth(const Frame& f, const Node* n) {
  const Node* l = n->x;
  int a = l->x->tev(f, l->x);
  if (OR ? a != 0 : a <= 0) return a;
  a = l->y->tev(f, l->y);
  if (OR ? a != 0 : a <= 0) return a;
  return n->y->tev(f, n->y);
}
template <int K>
int NotTruth(const Frame& f, const Node* n) {
  int a = TruthAt<K>(f, n->x);
  return a < 0 ? a : !a;
}
void PickLogic(Node* n) {
  if (TruthKind(n) < 0) return;
  int ka = TruthKind(n->x) - 2;
  if (n->k == N_NOT) {
    static const TruthFn nots[3] = {NotTruth<2>, NotTruth<3>, NotTruth<4>};
    n->tev = nots[ka];
    if (InShape(n->x)) n->tev = n->x->x->k == N_LIT ? NotInTruth<1> : NotInTruth<0>;
    return;
  }
  int kb = TruthKind(n->y) - 2;
#define VARNE_LOGIC_ROW(o, a) {LogicTruth<o, a, 2>, LogicTruth<o, a, 3>, LogicTruth<o, a, 4>}
  static const TruthFn logic[2][3][3] = {
      {VARNE_LOGIC_ROW(0, 2), VARNE_LOGIC_ROW(0, 3), VARNE_LOGIC_ROW(0, 4)},
      {VARNE_LOGIC_ROW(1, 2), VARNE_LOGIC_ROW(1, 3), VARNE_LOGIC_ROW(1, 4)}};
#undef VARNE_LOGIC_ROW
  n->tev = logic[n->k == N_OR][ka][kb];
  const Node* l = n->x;
  if (l->k == n->k && kb == 0 && TruthKind(l->x) == 2 && TruthKind(l->y) == 2)
    n->tev = n->k == N_OR ? ChainTruth<1> : ChainTruth<0>;
}

// Gives an N_BIN whose operands are locals, integer literals and integer arithmetic trees its
// integer evaluators.
void PickInt(Node* n) {
  int ka = IntOperandKind(n->x), kb = IntOperandKind(n->y);
  if (ka < 0 || kb < 0) return;
  // A len() compared as it is keeps the comparisons of lengths in place (SHAPE_CMP_LEN).
  if (!IntArithOp(n->op) && (ka == 4 || kb == 4)) return;
  switch (n->op) {
    case OP_ADD: PickIntK<OP_ADD>(n, ka, kb); break;
    case OP_SUB: PickIntK<OP_SUB>(n, ka, kb); break;
    case OP_MUL: PickIntK<OP_MUL>(n, ka, kb); break;
    case OP_DIV: PickIntK<OP_DIV>(n, ka, kb); break;
    case OP_MOD: PickIntK<OP_MOD>(n, ka, kb); break;
    case OP_AND: PickIntK<OP_AND>(n, ka, kb); break;
    case OP_OR: PickIntK<OP_OR>(n, ka, kb); break;
    case OP_XOR: PickIntK<OP_XOR>(n, ka, kb); break;
    case OP_SHL: PickIntK<OP_SHL>(n, ka, kb); break;
    case OP_SHR: PickIntK<OP_SHR>(n, ka, kb); break;
    case OP_USHR: PickIntK<OP_USHR>(n, ka, kb); break;
    case OP_EQ: PickIntK<OP_EQ>(n, ka, kb); break;
    case OP_NE: PickIntK<OP_NE>(n, ka, kb); break;
    case OP_LT: PickIntK<OP_LT>(n, ka, kb); break;
    case OP_LE: PickIntK<OP_LE>(n, ka, kb); break;
    case OP_GT: PickIntK<OP_GT>(n, ka, kb); break;
    case OP_GE: PickIntK<OP_GE>(n, ka, kb); break;
    default: break;
  }
}

template <bool H>
int ExExpr(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  Value tmp;
  Eval(v, f, n->x, tmp);
  return S_NORMAL;
}
// local = value as a statement (its value unused): the value goes into the slot as EvAssignLocal
// puts it there, without a copy for the statement to drop.
template <bool H>
int ExAssignLocal(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  Value tmp;
  Eval(v, f, n->x->y, tmp);
  f.L[n->x->x->a] = std::move(tmp);
  return S_NORMAL;
}
// local = integer arithmetic tree as a statement: the integer goes into the slot as
// EvAssignLocalInt puts it there, without a value for the statement; anything else as EvAssignLocal.
template <bool H>
int ExAssignLocalInt(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  const Node* a = n->x;
  SQInteger r;
  if (a->y->iev(f, a->y, r)) {
    SetSlotInt(f.L[a->x->a], r);
    return S_NORMAL;
  }
  Value tmp;
  EvAssignLocal(v, f, a, tmp);
  return S_NORMAL;
}
// local name = value, for a local no inner function captures: the value goes into its slot once
// it is complete.
template <bool H>
int ExLocalDecl(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  Value tmp;
  if (n->x) EvalInto(v, f, n->x, tmp);
  f.L[n->a] = std::move(tmp);
  return S_NORMAL;
}
// The same, for a value that EvalInto has no shortcut for: evaluated straight away.
template <bool H>
int ExLocalDeclEval(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  Value tmp;
  Eval(v, f, n->x, tmp);
  f.L[n->a] = std::move(tmp);
  return S_NORMAL;
}
// ExLocalDeclEval as a call apart, for the declarations whose own path is a copy: that path then
// saves no registers for it (the statement is already recorded).
[[gnu::noinline]] int ExLocalDeclEvalApart(SQVM* v, Frame& f, const Node* n) { return ExLocalDeclEval<false>(v, f, n); }
// local name = container[key] (container a local, key a local or a literal, LIT: a literal): the
// item where ItemInPlace finds it, not a weak reference (which a read gives as its object), is
// copied into the slot; anything else as ExLocalDeclEval.
template <bool H, int LIT>
int ExLocalDeclItem(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  if (const Value* item = ItemInPlace<0, LIT>(f, n->x)) {
    if (item->_type != OT_WEAKREF) [[likely]] {
      f.L[n->a] = *item;
      return S_NORMAL;
    }
  }
  return ExLocalDeclEvalApart(v, f, n);
}
// Whether EvalInto answers x itself (a local, a literal, an integer operation of a local and an
// integer literal, a name of `this`) before it calls x's evaluator.
bool EvalIntoShortcut(const Node* x) {
  return x->k == N_LOCAL || x->k == N_LIT || (x->k == N_GETK && x->x->k == N_THIS) ||
         (x->k == N_BIN && IntArithOp(x->op) && x->x->k == N_LOCAL && x->y->k == N_LIT &&
          x->y->lit._type == OT_INTEGER);
}
template <bool H>
int ExReturn(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  if (n->flag & 1) return TailCall(v, f, n->x);
  if (n->x) Eval(v, f, n->x, f.ret);
  else f.ret.reset();
  return S_RETURN;
}
// A switch: the value is compared with each case value in turn (a literal where it is held; a
// string literal, pooled, is the same string or no match), then the statements run from the case
// that matched (else the default) on, until a break or the end.
template <bool H>
int ExSwitch(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  Value x;
  EvalInto(v, f, n->x, x);
  const size_t cases = n->list.size();
  size_t start = cases;
  for (size_t i = 0; i < cases; i++) {
    const Node* cn = n->list[i];
    bool match;
    if (cn->k == N_LIT) {
      const Value& c = cn->lit;
      match = c._type == OT_STRING ? x._type == OT_STRING && x._unVal.pGc == c._unVal.pGc : Equals(x, c);
    } else {
      Value c;
      Eval(v, f, cn, c);
      match = Equals(x, c);
    }
    if (match) {
      start = i;
      break;
    }
  }
  for (size_t i = start; i < cases; i++) {
    int st = Exec(v, f, n->list2[i]);
    if (st == S_BREAK) return S_NORMAL;
    if (st != S_NORMAL) return st;
  }
  if (n->y) {
    int st = Exec(v, f, n->y);
    return st == S_BREAK ? S_NORMAL : st;
  }
  return S_NORMAL;
}
int ExBlock(SQVM* v, Frame& f, const Node* n) {
  for (const Node* s : n->list) {
    int st = Exec(v, f, s);
    if (st != S_NORMAL) return st;
  }
  return S_NORMAL;
}
// Whether c is local.len().
bool LenCallShape(const Node* c) {
  return c->k == N_CALL && c->list.empty() && c->x->k == N_GETK && c->x->x->k == N_LOCAL &&
         c->x->lit._type == OT_STRING && str(c->x->lit)->s == u"len";
}
// Whether n compares a local's len() with a local or a literal, in either order (SHAPE_CMP_LEN):
// local < local.len(), local.len() > 0, local.len() == n and the like.
bool CmpLenShape(const Node* n) {
  if (n->k != N_BIN || n->op < OP_EQ || n->op > OP_GE) return false;
  auto simple = [](const Node* o) { return o->k == N_LOCAL || o->k == N_LIT; };
  return (simple(n->x) && LenCallShape(n->y)) || (LenCallShape(n->x) && simple(n->y));
}
// Whether SHAPE_CMP_LEN n is local < local.len() or another order comparison of a local with the
// length (the loop's bound: CmpLocalLenInPlace answers it).
bool CmpLocalLenShape(const Node* n) {
  return CmpLenShape(n) && n->op >= OP_LT && n->x->k == N_LOCAL && n->y->k == N_CALL;
}
// len is o's length where o is an array or a string.
inline bool ArrayOrStringLen(const Value& o, SQInteger& len) {
  if (o._type == OT_ARRAY) len = static_cast<SQInteger>(arr(o)->v.size());
  else if (o._type == OT_STRING) len = static_cast<SQInteger>(str(o)->s.size());
  else return false;
  return true;
}
// The answer (1 or 0) of CmpLocalLenShape n, an integer local against an array's or a string's
// len() as LenInPlace gives it; -1: the comparison's evaluator answers.
[[gnu::noinline]] int CmpLocalLenInPlace(SQVM* v, const Frame& f, const Node* n) {
  const Value& a = f.L[n->x->a];
  const Value& o = f.L[n->y->x->x->a];
  if (a._type != OT_INTEGER) return -1;
  SQInteger len;
  if (!ArrayOrStringLen(o, len)) return -1;
  if (v->top >= v->stackMax) return -1;
  CheckDepth(v);
  SQInteger x = a.i();
  switch (n->op) {
    case OP_LT: return x < len;
    case OP_LE: return x <= len;
    case OP_GT: return x > len;
    default: return x >= len;
  }
}
// The answer (1 or 0) of SHAPE_CMP_LEN n, an array's or a string's len() as LenInPlace gives it
// against an integer; -1: the comparison's evaluator answers.
[[gnu::noinline]] int CmpLenInPlace(SQVM* v, const Frame& f, const Node* n) {
  const bool lenFirst = n->x->k == N_CALL;
  const Node* other = lenFirst ? n->y : n->x;
  const Value& a = other->k == N_LOCAL ? f.L[other->a] : other->lit;
  const Value& o = f.L[(lenFirst ? n->x : n->y)->x->x->a];
  if (a._type != OT_INTEGER) return -1;
  SQInteger len;
  if (!ArrayOrStringLen(o, len)) return -1;
  if (v->top >= v->stackMax) return -1;
  CheckDepth(v);
  SQInteger x = lenFirst ? len : a.i(), y = lenFirst ? a.i() : len;
  switch (n->op) {
    case OP_EQ: return x == y;
    case OP_NE: return x != y;
    case OP_LT: return x < y;
    case OP_LE: return x <= y;
    case OP_GT: return x > y;
    default: return x >= y;
  }
}
// The truth of a condition: a comparison or an integer arithmetic tree over locals and integer
// literals answers in integers, a numeric tree or a member in place, anything else (or such an
// operation on other values) as a value.
[[gnu::always_inline]] inline bool Cond(SQVM* v, Frame& f, const Node* n) {
  if (n->shape == SHAPE_CMP) {
    const Value& a = n->x->k == N_LOCAL ? f.L[n->x->a] : n->x->lit;
    const Value& b = n->y->k == N_LOCAL ? f.L[n->y->a] : n->y->lit;
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
      SQInteger x = a.i(), y = b.i();
      switch (n->op) {
        case OP_LT: return x < y;
        case OP_LE: return x <= y;
        case OP_GT: return x > y;
        case OP_GE: return x >= y;
        case OP_EQ: return x == y;
        default: return x != y;
      }
    }
    // Two floats as Compare orders them (a NaN is above everything); other values as the
    // comparison's evaluator answers (EvalBin): equality never runs code.
    if (a._type == OT_FLOAT && b._type == OT_FLOAT && n->op >= OP_LT) {
      float x = a.f(), y = b.f();
      int c = x == y ? 0 : x < y ? -1 : 1;
      switch (n->op) {
        case OP_LT: return c < 0;
        case OP_LE: return c <= 0;
        case OP_GT: return c > 0;
        default: return c >= 0;
      }
    }
    switch (n->op) {
      case OP_EQ: return Equals(a, b);
      case OP_NE: return !Equals(a, b);
      case OP_LT: return Compare(v, a, b) < 0;
      case OP_LE: return Compare(v, a, b) <= 0;
      case OP_GT: return Compare(v, a, b) > 0;
      default: return Compare(v, a, b) >= 0;
    }
  }
  if (n->iev) {
    SQInteger r;
    if (n->iev(f, n, r)) return r != 0;
  }
  Value c;
  return Truth(EvalRef(v, f, n, c));
}
// A condition Cond leaves to the value path that is answered in place (InPlaceCond): arithmetic or
// a comparison over numbers read in place (NumEvalFn); a member of `this` or of a local's found
// where it is held, not a weak reference, whose truth needs no copy. Anything else as a value.
// Worked out from the node's shape alone, as its evaluators are chosen (the node may not be linked
// yet): a condition Cond answers in integers is not one.
bool InPlaceCond(const Node* n) {
  if (n->k == N_AND || n->k == N_OR || n->k == N_NOT) return TruthKind(n) >= 0;
  if (n->k == N_GETK) return n->lit._type == OT_STRING && (n->x->k == N_THIS || n->x->k == N_LOCAL);
  if (n->k != N_BIN) return false;
  if (InShape(n)) return true;
  bool cmp = n->op >= OP_EQ && n->op <= OP_GE;
  if (cmp && (n->x->k == N_LOCAL || n->x->k == N_LIT) && (n->y->k == N_LOCAL || n->y->k == N_LIT)) return false;
  if ((cmp || IntArithOp(n->op)) && IntOperandKind(n->x) >= 0 && IntOperandKind(n->y) >= 0) return false;
  int ka, kb;
  return EqInPlace(n, ka, kb) || NumTree(n, ka, kb);
}
[[gnu::always_inline]] inline bool CondInPlace(SQVM* v, Frame& f, const Node* n) {
  if (n->tev) {
    int r = n->tev(f, n);
    if (r >= 0) return r != 0;
  } else {
    const Value* s = n->x->k == N_THIS ? ThisMemberRef(f, n) : LocalMemberRef(f, n);
    if (s && s->_type != OT_WEAKREF) return Truth(*s);
  }
  Value c;
  return Truth(EvalRef(v, f, n, c));
}
// Whether n's value is a bool whatever its operands hold: a comparison, `in`, `instanceof`, `!`, or
// && and || of such.
bool BoolValued(const Node* n, int levels = 32) {
  switch (n->k) {
    case N_BIN: return (n->op >= OP_EQ && n->op <= OP_GE) || n->op == OP_IN || n->op == OP_INSTANCEOF;
    case N_NOT: return true;
    case N_AND: case N_OR: return levels > 0 && BoolValued(n->x, levels - 1) && BoolValued(n->y, levels - 1);
    default: return false;
  }
}
// How a condition n is answered (Node::cond), worked out from its shape alone (it may not be linked
// yet): 1 in place (InPlaceCond); 2 a local's len() compared in place (SHAPE_CMP_LEN), 4 when it is
// a local's order against it (CmpLocalLenShape); 3 `!` of a condition, && and || of conditions
// whose values are bools (BoolValued), an operand of a kind other than 0 among them, each operand
// answered as its own kind says, without the value of the whole (a bool, and the operands' values
// are gone once each is answered either way); 0 as Cond answers it. The recursion is bounded by the
// nesting the compiler allows.
uint8_t CondKind(const Node* n) {
  if (InPlaceCond(n)) return 1;
  if (CmpLocalLenShape(n)) return 4;
  if (CmpLenShape(n)) return 2;
  if (n->k == N_NOT && CondKind(n->x) != 0) return 3;
  if ((n->k == N_AND || n->k == N_OR) && BoolValued(n) && (CondKind(n->x) != 0 || CondKind(n->y) != 0)) return 3;
  return 0;
}
bool CondLogic(SQVM* v, Frame& f, const Node* n);
// A condition answered as C (CondKind) says.
template <int C>
[[gnu::always_inline]] inline bool CondOn(SQVM* v, Frame& f, const Node* x) {
  if constexpr (C == 1) return CondInPlace(v, f, x);
  if constexpr (C == 2 || C == 4) {
    int r = C == 2 ? CmpLenInPlace(v, f, x) : CmpLocalLenInPlace(v, f, x);
    if (r >= 0) return r != 0;
  }
  if constexpr (C == 3) return CondLogic(v, f, x);
  return Cond(v, f, x);
}
// A condition answered as its kind (Node::cond) says.
inline bool CondBy(SQVM* v, Frame& f, const Node* x) {
  switch (x->cond) {
    case 1: return CondOn<1>(v, f, x);
    case 2: return CondOn<2>(v, f, x);
    case 3: return CondOn<3>(v, f, x);
    case 4: return CondOn<4>(v, f, x);
    default: return CondOn<0>(v, f, x);
  }
}
// !, && and || of conditions (CondKind 3): each operand evaluated as the general path would, in the
// same order, the second one only when the first does not decide.
[[gnu::noinline]] bool CondLogic(SQVM* v, Frame& f, const Node* n) {
  switch (n->k) {
    case N_NOT: return !CondBy(v, f, n->x);
    case N_AND: return CondBy(v, f, n->x) && CondBy(v, f, n->y);
    default: return CondBy(v, f, n->x) || CondBy(v, f, n->y);
  }
}
// An expression evaluated for its effect (a loop's step): the increment of an integer local in
// place, anything else into a temporary.
inline void EvalDiscard(SQVM* v, Frame& f, const Node* n) {
  if (n->k == N_INCDEC && n->x->k == N_LOCAL) {
    Value& s = f.L[n->x->a];
    if (s._type == OT_INTEGER) {
      s._unVal.nInteger = static_cast<SQInteger>(static_cast<uint32_t>(s.i()) + static_cast<uint32_t>(n->a));
      return;
    }
  } else if (n->k == N_COMPOUND && n->x->k == N_LOCAL && (n->op == OP_ADD || n->op == OP_SUB) &&
             (n->y->k == N_LOCAL || n->y->k == N_LIT)) {
    // local += or -= a local or a literal, both integers
    Value& s = f.L[n->x->a];
    const Value& r = n->y->k == N_LOCAL ? f.L[n->y->a] : n->y->lit;
    if (s._type == OT_INTEGER && r._type == OT_INTEGER) {
      uint32_t x = static_cast<uint32_t>(s.i()), y = static_cast<uint32_t>(r.i());
      s._unVal.nInteger = static_cast<SQInteger>(n->op == OP_ADD ? x + y : x - y);
      return;
    }
  }
  Value tmp;
  Eval(v, f, n, tmp);
}
// The statement a loop runs: a block of one statement runs as that statement (a block keeps
// no position of its own).
inline const Node* LoopBody(const Node* y) {
  return y->k == N_BLOCK && y->list.size() == 1 ? y->list[0] : y;
}

// A loop's statement; an expression statement is called directly.
template <bool H>
inline int RunBody(SQVM* v, Frame& f, const Node* body) {
  return body->k == N_EXPR ? ExExpr<H>(v, f, body) : Exec(v, f, body);
}

// An if whose condition is answered as C (CondKind) says.
template <bool H, int C>
int ExIf(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  if (CondOn<C>(v, f, n->x)) return Exec(v, f, n->y);
  if (n->z) return Exec(v, f, n->z);
  return S_NORMAL;
}
// Loops: one check point of the budget and the memory cap an iteration. C: how the condition is
// answered (CondKind), 5 a bound (LoopBoundShape), else as 0. B: the for loop's body is a block of
// several statements, which it runs one after the other itself, as ExBlock runs them.
template <bool H, int C, bool B = false>
int ExFor(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  if (n->w) {
    int st = Exec(v, f, n->w);
    if (st != S_NORMAL) return st;
  }
  const Node* body = LoopBody(n->y);
  const LoopParts<C == 5> lp(f, n->x, n->z);
  for (;;) {
    Budget(v);
    bool go;
    if (!lp.cond(go)) go = !n->x || CondOn<C == 5 ? 0 : C>(v, f, n->x);
    if (!go) break;
    int st = S_NORMAL;
    if constexpr (B) {
      for (const Node* s : body->list)
        if ((st = Exec(v, f, s)) != S_NORMAL) break;
    } else {
      st = RunBody<H>(v, f, body);
    }
    if (st == S_BREAK) break;
    if (st >= S_RETURN) return st;
    if (n->z && !lp.stepped()) EvalDiscard(v, f, n->z);
  }
  return S_NORMAL;
}
template <bool H>
int ExForeach(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  return ExecForeach(v, f, n);
}
template <bool H, int C>
int ExWhile(SQVM* v, Frame& f, const Node* n) {
  AtStatement<H>(v, n);
  const Node* body = LoopBody(n->y);
  const LoopParts<> lp(f, n->x, nullptr);
  for (;;) {
    Budget(v);
    bool go;
    if (!lp.cond(go)) go = CondOn<C>(v, f, n->x);
    if (!go) break;
    int st = RunBody<H>(v, f, body);
    if (st == S_BREAK) break;
    if (st >= S_RETURN) return st;
  }
  return S_NORMAL;
}
// A ternary whose condition is answered as C (TernaryCondKind) says.
template <int C>
void EvTernary(SQVM* v, Frame& f, const Node* n, Value& out) {
  EvalInto(v, f, CondOn<C>(v, f, n->x) ? n->y : n->z, out);
}
// How a ternary's condition x is answered (CondKind), except that an order comparison of two
// operands neither of which is a number literal or arithmetic (a sort's comparison of names, mostly)
// is answered as a value: when such operands are not numbers, reading them in place first is work
// the value path does not do.
uint8_t TernaryCondKind(const Node* x) {
  uint8_t kind = CondKind(x);
  if (kind != 1 || x->k != N_BIN || x->op < OP_LT || x->op > OP_GE) return kind;
  auto numeric = [](const Node* o) {
    return (o->k == N_LIT && (o->lit._type == OT_INTEGER || o->lit._type == OT_FLOAT)) ||
           (o->k == N_BIN && IntArithOp(o->op));
  };
  return numeric(x->x) || numeric(x->y) ? kind : 0;
}
// key in t ? t[key] : other (TernaryInItemShape; LIT: the key is a literal, else a local): a table's
// own slot looked up once, as both would find it; anything else as EvTernary.
template <int LIT>
void EvTernaryInItem(SQVM* v, Frame& f, const Node* n, Value& out) {
  const Value& t = f.L[n->x->y->a];
  if (t._type == OT_TABLE) {
    const Value& key = LIT ? n->x->x->lit : f.L[n->x->x->a];
    if (const Table::Node* e = tab(t)->find(key)) {
      out = e->val;
      DerefWeak(out);
    } else {
      EvalInto(v, f, n->z, out);
    }
    return;
  }
  EvTernary<0>(v, f, n, out);
}
// Whether n is `key in t ? t[key] : other` with t a local and key the same local or literal in both.
bool TernaryInItemShape(const Node* n) {
  const Node* c = n->x;
  const Node* g = n->y;
  if (c->k != N_BIN || c->op != OP_IN || c->y->k != N_LOCAL || g->k != N_GET || g->x->k != N_LOCAL ||
      g->x->a != c->y->a || c->x->k != g->y->k)
    return false;
  if (c->x->k == N_LOCAL) return c->x->a == g->y->a;
  if (c->x->k != N_LIT || c->x->lit._type != g->y->lit._type) return false;
  const Value& a = c->x->lit;
  const Value& b = g->y->lit;
  switch (a._type) {
    case OT_INTEGER: return a.i() == b.i();
    case OT_STRING: return a._unVal.pGc == b._unVal.pGc;  // pooled
    case OT_BOOL: return a._unVal.nBool == b._unVal.nBool;
    default: return false;
  }
}

}  // namespace

void LinkNode(Node* n, bool debugInfo) {
  n->ev = EvalGeneric;
  n->ex = debugInfo ? ExecGeneric<true> : ExecGeneric<false>;
  switch (n->k) {
    case N_LOCAL: n->ev = EvLocal; break;
    case N_LIT: n->ev = EvLit; break;
    case N_THIS: n->ev = EvThis; break;
    case N_LOCALCELL: n->ev = EvLocalCell; break;
    case N_FREE: n->ev = EvFree; break;
    case N_GETK:
      if (n->x->k == N_THIS) n->ev = EvGetKName<1>;
      else if (n->x->k == N_LOCAL) n->ev = EvGetKName<0>;
      else if (n->x->k == N_GET && (n->x->x->k == N_LOCAL || n->x->x->k == N_FREE) &&
               (n->x->y->k == N_LOCAL || n->x->y->k == N_LIT))
        n->ev = n->x->x->k == N_FREE ? (n->x->y->k == N_LIT ? EvGetKItem<1, 1> : EvGetKItem<1, 0>)
                                     : (n->x->y->k == N_LIT ? EvGetKItem<0, 1> : EvGetKItem<0, 0>);
      else if (n->x->k != N_BASE) n->ev = EvGetKExpr;
      break;
    case N_ASSIGN:
      if (n->x->k == N_LOCAL) n->ev = IntTreeKind(IntOperandKind(n->y)) ? EvAssignLocalInt : EvAssignLocal;
      else if (n->x->k == N_GET && n->x->x->k == N_LOCAL) n->ev = EvAssignIndexLocal;
      else if (n->x->k == N_GETK && n->x->x->k == N_THIS)
        n->ev = NumOperandKind(n->y) == 2 ? EvAssignNum<1> : n->y->k == N_LOCAL || n->y->k == N_LIT ? EvAssignNameVar<1> : EvAssignName<1>;
      else if (n->x->k == N_GETK && n->x->x->k == N_LOCAL)
        n->ev = NumOperandKind(n->y) == 2 ? EvAssignNum<0> : n->y->k == N_LOCAL || n->y->k == N_LIT ? EvAssignNameVar<0> : EvAssignName<0>;
      else if (n->x->k == N_GETK && n->x->x->k == N_GETK && n->x->x->x->k == N_THIS && n->x->x->lit._type == OT_STRING &&
               NumOperandKind(n->y) == 2)
        n->ev = EvAssignNum<2>;
      else if (n->x->k == N_GETK && n->x->x->k != N_BASE) n->ev = EvAssignName<2>;
      break;
    case N_CALL:
      n->ev = EvalCall;
      if (n->x->k == N_LOCAL) n->ev = EvCallVar<0>;
      else if (n->x->k == N_FREE) n->ev = EvCallVar<1>;
      if (n->x->k == N_GETK && n->x->lit._type == OT_STRING) {
        if (n->x->x->k == N_THIS) n->ev = EvCallName<1>;
        else if (n->x->x->k == N_LOCAL) n->ev = EvCallName<0>;
        const Node* g = n->x->x;
        if (g->k == N_GET && (g->x->k == N_LOCAL || g->x->k == N_FREE) && (g->y->k == N_LOCAL || g->y->k == N_LIT)) {
          static const EvalFn items[2][2] = {{EvCallItem<0, 0>, EvCallItem<0, 1>},
                                             {EvCallItem<1, 0>, EvCallItem<1, 1>}};
          n->ev = items[g->x->k == N_FREE][g->y->k == N_LIT];
        }
        if (n->list.empty() && str(n->x->lit)->s == u"len" && n->x->x->k != N_BASE && n->x->x->k != N_THIS) {
          n->ev = n->x->x->k == N_LOCAL ? EvCallLen<1> : EvCallLen<0>;
          if (g->k == N_GET && g->x->k == N_LOCAL && (g->y->k == N_LOCAL || g->y->k == N_LIT))
            n->ev = g->y->k == N_LIT ? EvCallLenItem<1> : EvCallLenItem<0>;
        }
        if (n->list.empty() && n->x->x->k != N_BASE && n->x->x->k != N_THIS &&
            (str(n->x->lit)->s == u"tointeger" || str(n->x->lit)->s == u"tofloat")) {
          static const EvalFn converts[2][2] = {{EvCallConvert<0, 0>, EvCallConvert<0, 1>},
                                                {EvCallConvert<1, 0>, EvCallConvert<1, 1>}};
          n->ev = converts[n->x->x->k == N_LOCAL][str(n->x->lit)->s == u"tofloat"];
        }
        // As an operand of integer arithmetic (IntOperandKind 4).
        if (LenLeafShape(n)) n->iev = g->k == N_LOCAL ? IntLen<0> : g->y->k == N_LIT ? IntLen<1> : IntLen<2>;
      }
      break;
    case N_BIN:
      n->ev = PickBin(n);
      PickInt(n);
      PickNum(n);
      PickIn(n);
      if (n->op == OP_ADD && !n->iev && n->x->k == N_BIN && n->x->op == OP_ADD) n->ev = EvAddChain;
      if (n->op >= OP_EQ && n->op <= OP_GE && (n->x->k == N_LOCAL || n->x->k == N_LIT) &&
          (n->y->k == N_LOCAL || n->y->k == N_LIT))
        n->shape = SHAPE_CMP;
      else if (IntArithOp(n->op) && n->x->k == N_LOCAL && n->y->k == N_LIT && n->y->lit._type == OT_INTEGER)
        n->shape = SHAPE_LOCAL_OP_INT;
      else if (CmpLenShape(n))
        n->shape = SHAPE_CMP_LEN;
      break;
    case N_GET:
      if (n->x->k == N_LOCAL) n->ev = EvGetLocal;
      else if (n->x->k == N_FREE && (n->y->k == N_LOCAL || n->y->k == N_LIT)) n->ev = EvGetFree;
      break;
    case N_INCDEC:
      if (n->x->k == N_LOCAL) n->ev = EvIncDecLocal;
      else if (n->x->k == N_GETK && n->x->x->k == N_THIS) n->ev = EvIncDecName<1>;
      else if (n->x->k == N_GETK && n->x->x->k == N_LOCAL) n->ev = EvIncDecName<0>;
      else if (n->x->k == N_GETK && n->x->x->k != N_BASE) n->ev = EvIncDecName<2>;
      break;
    case N_COMPOUND:
      if (n->x->k == N_LOCAL) n->ev = PickCompound(n);
      else if (n->x->k == N_GETK && n->x->x->k == N_THIS && n->op <= OP_MOD) n->ev = PickCompoundName<1>(n);
      else if (n->x->k == N_GETK && n->x->x->k == N_LOCAL && n->op <= OP_MOD) n->ev = PickCompoundName<0>(n);
      break;
    case N_EXPR:
      n->ex = debugInfo ? ExExpr<true> : ExExpr<false>;
      if (n->x->k == N_ASSIGN && n->x->x->k == N_LOCAL)
        n->ex = IntTreeKind(IntOperandKind(n->x->y)) ? (debugInfo ? ExAssignLocalInt<true> : ExAssignLocalInt<false>)
                                                     : (debugInfo ? ExAssignLocal<true> : ExAssignLocal<false>);
      break;
    case N_RETURN: n->ex = debugInfo ? ExReturn<true> : ExReturn<false>; break;
    case N_LOCALDECL:
      if (!(n->flag & 1)) {
        if (n->x && n->x->k == N_GET && n->x->x->k == N_LOCAL && (n->x->y->k == N_LOCAL || n->x->y->k == N_LIT))
          n->ex = n->x->y->k == N_LIT ? (debugInfo ? ExLocalDeclItem<true, 1> : ExLocalDeclItem<false, 1>)
                                      : (debugInfo ? ExLocalDeclItem<true, 0> : ExLocalDeclItem<false, 0>);
        else if (n->x && !EvalIntoShortcut(n->x)) n->ex = debugInfo ? ExLocalDeclEval<true> : ExLocalDeclEval<false>;
        else n->ex = debugInfo ? ExLocalDecl<true> : ExLocalDecl<false>;
      }
      break;
    case N_BLOCK: n->ex = ExBlock; break;
    case N_SWITCH: n->ex = debugInfo ? ExSwitch<true> : ExSwitch<false>; break;
    case N_IF: {
      static const ExecFn ifs[2][5] = {
          {ExIf<false, 0>, ExIf<false, 1>, ExIf<false, 2>, ExIf<false, 3>, ExIf<false, 4>},
          {ExIf<true, 0>, ExIf<true, 1>, ExIf<true, 2>, ExIf<true, 3>, ExIf<true, 4>}};
      n->ex = ifs[debugInfo][CondKind(n->x)];
      break;
    }
    case N_FOREACH: n->ex = debugInfo ? ExForeach<true> : ExForeach<false>; break;
    case N_FOR: {
      static const ExecFn fors[2][6] = {
          {ExFor<false, 0>, ExFor<false, 1>, ExFor<false, 2>, ExFor<false, 3>, ExFor<false, 4>, ExFor<false, 5>},
          {ExFor<true, 0>, ExFor<true, 1>, ExFor<true, 2>, ExFor<true, 3>, ExFor<true, 4>, ExFor<true, 5>}};
      static const ExecFn blockFors[2][6] = {
          {ExFor<false, 0, true>, ExFor<false, 1, true>, ExFor<false, 2, true>, ExFor<false, 3, true>,
           ExFor<false, 4, true>, ExFor<false, 5, true>},
          {ExFor<true, 0, true>, ExFor<true, 1, true>, ExFor<true, 2, true>, ExFor<true, 3, true>,
           ExFor<true, 4, true>, ExFor<true, 5, true>}};
      int kind = n->x ? CondKind(n->x) : 0;
      if (kind == 0 && LoopBoundShape(n->x)) kind = 5;
      n->ex = LoopBody(n->y)->k == N_BLOCK ? blockFors[debugInfo][kind] : fors[debugInfo][kind];
      break;
    }
    case N_WHILE: {
      static const ExecFn whiles[2][5] = {
          {ExWhile<false, 0>, ExWhile<false, 1>, ExWhile<false, 2>, ExWhile<false, 3>, ExWhile<false, 4>},
          {ExWhile<true, 0>, ExWhile<true, 1>, ExWhile<true, 2>, ExWhile<true, 3>, ExWhile<true, 4>}};
      n->ex = whiles[debugInfo][CondKind(n->x)];
      break;
    }
    case N_TERNARY: {
      static const EvalFn ternaries[5] = {EvTernary<0>, EvTernary<1>, EvTernary<2>, EvTernary<3>, EvTernary<4>};
      n->ev = ternaries[TernaryCondKind(n->x)];
      if (TernaryInItemShape(n)) n->ev = n->x->x->k == N_LIT ? EvTernaryInItem<1> : EvTernaryInItem<0>;
      break;
    }
    case N_AND: case N_OR: case N_NOT:
      PickLogic(n);
      // How the operands are answered when n is answered one operand at a time (CondLogic).
      n->x->cond = CondKind(n->x);
      if (n->y) n->y->cond = CondKind(n->y);
      break;
    case N_TABLE: {
      bool own = true;
      for (size_t i = 0; i < n->list.size() && own; i++) {
        const Node* key = n->list[i];
        own = key->k == N_LIT && key->lit._type == OT_STRING;
        for (size_t j = 0; j < i && own; j++) own = n->list[j]->lit._unVal.pGc != key->lit._unVal.pGc;
      }
      if (own && !n->list.empty()) n->shape = SHAPE_NEW_KEYS;
      break;
    }
    default: break;
  }
}

}  // namespace sqi
