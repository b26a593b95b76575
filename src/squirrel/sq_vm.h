// The virtual machine: shared state (object list, memory accounting), the value stack, the
// call records and the evaluator of the node tree.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "squirrel/sq_ast.h"
#include "squirrel/sq_object.h"

namespace sqi {

struct SharedState {
  GcObj* head = nullptr;            // every live heap object of the VM
  std::vector<GcObj*> freeQueue;    // objects whose count reached zero, freed iteratively
  bool draining = false;
  bool closing = false;
  int64_t memUsed = 0;
  uint64_t keyStamps = 0;  // the last Table::keysStamp given out
  int64_t memLimit = SQ_DEFAULT_MEMORYLIMIT;  // 0 = none
  // The budget's check points (calls and loop iterations) count `ticks` down and look at the
  // operation count and the memory cap only when it runs out: it is the operations left under
  // the limit, and drops to 0 as soon as the memory in use passes the cap, so that both stop a
  // script at the same check point as looking at each would.
  int64_t ticks = 0;
  int64_t ticksFrom = 0;  // what ticks was set to; the operations since are ticksFrom - ticks
  void link(GcObj* o);
  void unlink(GcObj* o);
  void adjust(GcObj* o, size_t bytes) {
    memUsed += static_cast<int64_t>(bytes) - static_cast<int64_t>(o->accounted);
    o->accounted = bytes;
    if (memLimit > 0 && memUsed > memLimit) budgetNow();
  }
  bool overLimit() const { return memLimit > 0 && memUsed > memLimit; }
  bool wouldExceed(int64_t extra) const { return memLimit > 0 && memUsed + extra > memLimit; }
  // The next check point looks at everything.
  void budgetNow() {
    spent += ticksFrom - ticks;
    ticks = ticksFrom = 0;
  }
  int64_t spent = 0;  // operations counted before ticksFrom was set
  // The string pool (see String): buckets of a power-of-two count, chained through poolNext.
  std::vector<String*> stringBuckets;
  size_t stringCount = 0;
  String* findString(const char16_t* p, size_t n, uint32_t h);  // a resting one wakes up
  bool takeString(String* s);  // a pooled string may be given out (a resting one wakes up)
  void reservePool();  // room for one more string (may throw bad_alloc)
  void pool(String* s);
  void unpool(String* s);
  // The pooled string of each one-unit text below 256 made lately (not a reference: unpool
  // clears its entry), found without hashing.
  String* unitStrings[256] = {};
  // The resting strings (see String), a ring: a string that comes to rest takes the place of the
  // one that rested longest, which is freed.
  static constexpr uint32_t kRestingStrings = 1024;
  String* resting[kRestingStrings] = {};
  uint32_t restNext = 0;
  void rest(String* s);
  // Buffers a text is built in before it becomes a string (see TextBuffer), kept for the next.
  static constexpr int kSpareTexts = 8;
  static constexpr size_t kSpareTextUnits = 4096;  // a longer buffer is not kept
  std::u16string spareTexts[kSpareTexts];
  int spareTextCount = 0;
};

// A buffer to build a text in (empty, with the room of one built before), given back when done;
// each holder has its own, so that building may run scripts that build texts in turn.
struct TextBuffer {
  SharedState* ss;
  std::u16string s;
  explicit TextBuffer(SharedState* state) : ss(state) {
    if (ss->spareTextCount > 0) s = std::move(ss->spareTexts[--ss->spareTextCount]);
  }
  ~TextBuffer() {
    if (ss->spareTextCount == SharedState::kSpareTexts || s.capacity() > SharedState::kSpareTextUnits) return;
    s.clear();
    ss->spareTexts[ss->spareTextCount++] = std::move(s);
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
};

// A script error in flight (the thrown value).
struct ScriptError {
  Value value;
};

struct CallInfo {
  GcObj* closure;  // Closure or NativeClosure (kept alive by the caller's stack)
  int32_t line;
  uint32_t base;
  int32_t pos = 0;  // source offset of the statement running (see LocalName)
  int32_t tailCalls = 0;  // tail calls the record has run since its call (closure: the last)
  Value* stk = nullptr;  // the value stack the frame is on (coroutines have their own)
};

// The call records of a VM: a vector whose push stays in line with the calls that make records
// (growing, rare, is a call apart).
static_assert(std::is_trivially_copyable_v<CallInfo>);
class CallStack {
 public:
  CallStack() = default;
  CallStack(const CallStack&) = delete;
  CallStack& operator=(const CallStack&) = delete;
  ~CallStack() { std::free(b_); }
  size_t size() const { return static_cast<size_t>(e_ - b_); }
  bool empty() const { return e_ == b_; }
  CallInfo& back() { return e_[-1]; }
  CallInfo& operator[](size_t i) { return b_[i]; }
  const CallInfo& operator[](size_t i) const { return b_[i]; }
  CallInfo* begin() { return b_; }
  CallInfo* end() { return e_; }
  [[gnu::always_inline]] void push_back(const CallInfo& c) {
    if (e_ == cap_) [[unlikely]] grow(size() + 1);
    *e_++ = c;
  }
  void pop_back() { --e_; }
  void resize(size_t n) {  // to fewer records only
    e_ = b_ + n;
  }
  void insert(CallInfo* at, const CallInfo* first, const CallInfo* last) {  // at the end only
    (void)at;
    size_t n = static_cast<size_t>(last - first);
    if (static_cast<size_t>(cap_ - e_) < n) grow(size() + n);
    std::memcpy(static_cast<void*>(e_), first, n * sizeof(CallInfo));
    e_ += n;
  }

 private:
  [[gnu::noinline]] void grow(size_t need) {
    size_t had = size(), room = std::max<size_t>(need, 2 * static_cast<size_t>(cap_ - b_) + 16);
    auto* nb = static_cast<CallInfo*>(std::realloc(static_cast<void*>(b_), room * sizeof(CallInfo)));
    if (!nb) throw std::bad_alloc();
    b_ = nb;
    e_ = nb + had;
    cap_ = nb + room;
  }
  CallInfo* b_ = nullptr;
  CallInfo* e_ = nullptr;
  CallInfo* cap_ = nullptr;
};

struct Coroutine;
struct CoroStack;

struct Frame {
  Frame(SQVM* v, Value* locals, Closure* closure) : L(locals), cl(closure), vm(v) {}
  Value* L;          // locals: L[0] is `this`
  Closure* cl;
  SQVM* vm;          // the VM running the frame (the one its evaluators are given)
  Value ret;         // the value returned; for a tail call, the closure called
  uint32_t tailBase;  // a tail call's `this` and arguments: stk[tailBase, tailBase + tailArgs)
  int tailArgs;       // (set by the tail call, read only after it)
};

// Delegates of the built-in types.
enum DefaultDelegate { DD_TABLE, DD_ARRAY, DD_STRING, DD_NUMBER, DD_CLOSURE, DD_CLASS,
                       DD_INSTANCE, DD_GENERATOR, DD_THREAD, DD_WEAKREF, DD_COUNT };

}  // namespace sqi

struct SQVM {
  std::unique_ptr<sqi::SharedState> ss;
  sqi::Value* stk = nullptr;  // fixed-size value stack (never moves)
  uint32_t stackMax = 0;
  uint32_t top = 0;
  uint32_t stackbase = 0;     // API index 1 is stk[stackbase]
  sqi::Value root, registry, consts, errorHandler, lastError;
  sqi::Value defaultDelegates[sqi::DD_COUNT];
  sqi::Value metaNames[sqi::MT_LAST];  // "_add", "_get"... as strings, for delegate lookups
  sqi::CallStack calls;
  SQPRINTFUNCTION printFunc = nullptr;
  SQPRINTFUNCTION errorFunc = nullptr;
  SQCOMPILERERROR compileErrorFunc = nullptr;
  bool stdCompileHandler = false;  // the standard library's compile report is installed
  SQUserPointer foreignPtr = nullptr;
  bool notifyAll = false;
  // Execution contexts (one per entry from the host or a native): whether errors reach the
  // error handler, and how many script try blocks are active in it.
  struct Exec {
    bool raiseError;
    int traps;
  };
  std::vector<Exec> execs;
  bool inErrorHandler = false;
  sqi::Value reportedError;
  sqi::Value dummy;  // target of an invalid stack index
  std::vector<std::pair<sqi::Value, uint32_t>> externalRefs;  // sq_addref counts
  // the error the handler saw last (not reported twice)
  // Limits
  int callDepthLimit = 1000;
  int nestingLimit = 500;
  int64_t opLimit = SQ_DEFAULT_OPERATIONLIMIT;  // the operations counted are ss->spent + ss->ticksFrom - ss->ticks
  size_t nativeStackLimit = 4u << 20;
  const char* nativeStackBase = nullptr;
  // Close requested while running: done when the frames have unwound.
  bool closePending = false;
  bool closed = false;
  // Coroutines (sq_coro.h): the one running (null: a host's stack), the outermost call's
  // coroutine kept for the next call, the outermost call suspended, those holding frames,
  // and stacks kept for reuse.
  sqi::Coroutine* curCoro = nullptr;
  sqi::Coroutine* rootCoro = nullptr;
  sqi::Coroutine* suspendedRoot = nullptr;
  sqi::Coroutine* heldCoros = nullptr;
  std::vector<sqi::CoroStack*> stackPool;
  // Debug hook: called with the event ('l', 'c', 'r'), source, line and function name.
  sqi::Value debugHook;
  bool hookOn = false;     // a hook is set and not running
  bool debugInfo = false;  // functions compiled from now on report line events
};

namespace sqi {

// Evaluation and object protocol (sq_vm.cpp).
[[noreturn]] void Raise(SQVM* v, const Value& err);
[[noreturn]] void RaiseMsg(SQVM* v, const char16_t* fmt, ...);
Value MakeString(SQVM* v, std::u16string s);
Value MakeString(SQVM* v, const char16_t* s);
Value MakeString(SQVM* v, const char16_t* p, size_t n);

bool Get(SQVM* v, const Value& obj, const Value& key, Value& out, bool rootFallback);
void GetOrRaise(SQVM* v, const Value& obj, const Value& key, Value& out, bool rootFallback);
void Set(SQVM* v, const Value& obj, const Value& key, const Value& val, bool rootFallback);
void NewSlot(SQVM* v, const Value& obj, const Value& key, const Value& val, bool isStatic);
void DeleteSlot(SQVM* v, const Value& obj, const Value& key, Value& out);
bool RawGet(SQVM* v, const Value& obj, const Value& key, Value& out);
void RawSet(SQVM* v, const Value& obj, const Value& key, const Value& val);  // raises on failure
bool RawIn(const Value& obj, const Value& key);
void Arith(SQVM* v, int op, const Value& a, const Value& b, Value& out);
void Bitwise(SQVM* v, int op, const Value& a, const Value& b, Value& out);  // & | ^ << >> >>>
// Calls a metamethod with errors reported in the caller's context, not inside.
void CallMeta(SQVM* v, const Value& mm, const Value& self, const Value* args, int nargs, Value& out);
int Compare(SQVM* v, const Value& a, const Value& b);
bool Equals(const Value& a, const Value& b);
inline bool Truth(const SQObject& o) {
  switch (o._type) {
    case OT_NULL: return false;
    case OT_INTEGER: return o._unVal.nInteger != 0;
    case OT_FLOAT: return o._unVal.fFloat != 0.0f;
    case OT_BOOL: return o._unVal.nBool != 0;
    default: return true;
  }
}
void ToString(SQVM* v, const Value& o, Value& out);
// One side of a concatenation: its text as ToString gives it, an integer's written in place
// (without a string of its own).
struct ConcatPiece {
  Value keep;
  char16_t digits[12];
  const char16_t* p = nullptr;
  size_t n = 0;
  void read(SQVM* v, const Value& o) {
    if (o._type == OT_STRING) {
      keep = o;
      p = str(o)->s.data();
      n = str(o)->s.size();
      return;
    }
    readOther(v, o);
  }
  void readOther(SQVM* v, const Value& o);
};
std::u16string ToU16(SQVM* v, const Value& o);
std::u16string PrintObjVal(const SQObject& o);  // numbers/strings as values, else the type
void TypeOf(SQVM* v, const Value& o, Value& out);
void Clone(SQVM* v, const Value& o, Value& out);
Value DefaultDelegate(SQVM* v, SQObjectType t);

// Calls a closure, native closure, class or callable object. The arguments (this first) are
// stk[base .. base+nargs); they are popped on return.
void Call(SQVM* v, const Value& callee, uint32_t base, int nargs, Value& out);
// A script closure (asBody: a generator's body, which a call would make a generator of).
void CallClosure(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out, bool asBody = false);
// Convenience: pushes this and args and calls.
void CallWith(SQVM* v, const Value& callee, const Value& thisv, const Value* args, int nargs,
              Value& out);
// As CallWith with two arguments given where they are (a sort's comparison of two items), callee
// held by the caller while it runs (the sort holds its comparison function).
void CallWith2(SQVM* v, const Value& callee, const Value& thisv, const Value& a, const Value& b, Value& out);
bool GetMetaMethod(SQVM* v, const Value& obj, int mm, Value& out);

// Allocation failure inside the interpreter (bad_alloc, or length_error for a size no container
// can hold) is the script error "out of memory", raised where it happened: runs fn, converting it.
template <class F>
inline void CatchOutOfMemory(SQVM* v, F&& fn) {
  try {
    fn();
  } catch (const std::bad_alloc&) {
    RaiseMsg(v, u"out of memory");
  } catch (const std::length_error&) {
    RaiseMsg(v, u"out of memory");
  }
}

// len of strings and of arrays, as their default delegates have it (a call of either from a
// script is answered in place).
SQInteger StringLen(SQVM* v);
SQInteger ArrayLen(SQVM* v);
// slice and find of strings, as their default delegate has them (a call of either from a script
// with well-formed arguments is answered in place, by the same steps).
SQInteger StringSlice(SQVM* v);
SQInteger StringFind(SQVM* v);
// tointeger and tofloat of numbers, append (push), pop and remove of arrays, as their default
// delegates have them (a call of one from a script that cannot fail is answered in place, by the
// same steps).
SQInteger NumberToInteger(SQVM* v);
SQInteger NumberToFloat(SQVM* v);
SQInteger ArrayAppend(SQVM* v);
SQInteger ArrayPop(SQVM* v);
SQInteger ArrayRemove(SQVM* v);
// The values of tointeger and tofloat of o, a number or a bool.
inline SQInteger NumberAsInteger(const SQObject& o) {
  if (o._type == OT_BOOL) return o._unVal.nBool ? 1 : 0;
  return o._type == OT_INTEGER ? o._unVal.nInteger : floatToInt(o._unVal.fFloat);
}
inline SQFloat NumberAsFloat(const SQObject& o) {
  if (o._type == OT_BOOL) return o._unVal.nBool ? 1.0f : 0.0f;
  return o._type == OT_INTEGER ? static_cast<SQFloat>(o._unVal.nInteger) : o._unVal.fFloat;
}
// An array's count against the memory cap: its header and the room of its items.
inline void AccountArray(SharedState* ss, Array* a) { ss->adjust(a, 64 + a->v.capacity() * sizeof(Value)); }
enum SliceCheck { SLICE_OK, SLICE_WRONG_INDEXES, SLICE_OUT_OF_RANGE };
// From [s, e) as given (negative: from the end) to the range in [0, len).
SliceCheck SliceBounds(SQInteger len, SQInteger& s, SQInteger& e);
// Where sub is in text from start on: -1 when it is not there (or start is out of the text).
SQInteger FindFrom(const std::u16string& text, const std::u16string& sub, SQInteger start);

// Stack helpers.
inline Value* Push(SQVM* v) {
  if (v->top >= v->stackMax) RaiseMsg(v, u"stack overflow");
  return &v->stk[v->top++];
}
inline void Push(SQVM* v, const Value& val) { *Push(v) = val; }
// Reports a statement's line to the debug hook (see AtStatement).
void LineHook(SQVM* v, const Node* n);
// Calls the debug hook with an event of the closure at the top of the call records.
void CallHook(SQVM* v, SQInteger event, Closure* c, int line);
// Slots holding no object are cleared without a store of the top each; before an object is
// released the top is stored (what its freeing runs sees a stack without it) and read again after.
[[gnu::always_inline]] inline void PopTo(SQVM* v, uint32_t newTop) {
  uint32_t t = v->top;
  if (t <= newTop) return;
  Value* stk = v->stk;
  do {
    Value& s = stk[--t];
    if (isRefType(s._type)) {
      GcObj* g = s._unVal.pGc;
      s._type = OT_NULL;
      s._unVal.pGc = nullptr;
      v->top = t;
      g->release();
      t = v->top;
      stk = v->stk;
    } else {
      s._type = OT_NULL;
      s._unVal.pGc = nullptr;
    }
  } while (t > newTop);
  v->top = t;
}

// Restores the stack top on every exit (normal or exceptional).
struct TopGuard {
  SQVM* v;
  uint32_t saved;
  explicit TopGuard(SQVM* vm) : v(vm), saved(vm->top) {}
  [[gnu::always_inline]] ~TopGuard() { PopTo(v, saved); }
};

// One entry from the host or a native: used for error-handler decisions and the op budget.
struct ExecGuard {
  SQVM* v;
  explicit ExecGuard(SQVM* vm, bool raise) : v(vm) { vm->execs.push_back({raise, 0}); }
  ~ExecGuard() { v->execs.pop_back(); }
};

// Chooses the evaluator of a compiled node (after the compiler has finished with it).
// debugInfo: its function was compiled with debug information (line events).
void LinkNode(Node* n, bool debugInfo = false);

// Works out what a call of the function runs (FuncProto::plain, entry), once its body is linked.
void LinkProto(FuncProto* p);

// Compiles source into a closure value.
bool CompileToClosure(SQVM* v, std::u16string_view src, const std::u16string& name, bool raise,
                      Value& out);
void CallErrorHandler(SQVM* v, const Value& err);

// Library registration (sq_baselib.cpp, sq_delegates.cpp).
void RegisterBaseLib(SQVM* v);
void CreateDefaultDelegates(SQVM* v);
Value NewNativeClosure(SQVM* v, SQFUNCTION f, SQInteger nparams, const char16_t* mask,
                       const char16_t* name);
bool CompileTypeMask(const char16_t* mask, std::vector<uint32_t>& out);
// A new class deriving from base (may be null), as `class extends` makes it.
Value NewClass(SQVM* v, Class* base);
// Evaluate a function declaration (N_FUNC) into its closure, a class declaration (N_CLASS) into
// the class object (sq_make.cpp).
void MakeClosure(SQVM* v, Frame& f, const Node* n, Value& out);
void MakeClass(SQVM* v, Frame& f, const Node* n, Value& out);
// A call that is not plain (see FuncProto): checks the arguments and adds the default values;
// false when the call made a generator (in out) instead. Then PrepareFrame, once the call record
// is made: the array of the extra arguments, the cells of the captured parameters.
bool PrepareArgs(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out, bool asBody);
void PrepareFrame(SQVM* v, Closure* c, uint32_t base, int nargs);
// Host entry: outermost bookkeeping (budget reset, native stack base, deferred close).
// The operation budget and the memory cap (see SharedState::ticks): the check made when the
// ticks run out (raises "operation limit exceeded" or "out of memory", else counts the next
// ticks), and the recount after a limit changed or an outermost entry started the count anew.
void BudgetCheck(SQVM* v);
void BudgetRearm(SQVM* v);

struct EntryGuard {
  SQVM* v;
  bool outer;
  explicit EntryGuard(SQVM* vm);
  ~EntryGuard();
};

// Frees the VM's objects (used by sq_close, also when deferred).
void DestroyVM(SQVM* v);
// The frame information getstackinfos gives for a call record.
Value StackInfo(SQVM* v, const CallInfo& ci);

}  // namespace sqi
