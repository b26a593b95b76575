// The base library (root functions present after sq_open) and the default delegates of the
// built-in types.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "squirrel/sq_coro.h"
#include "squirrel/sq_vm.h"
#include "squirrel/squirrel.h"

namespace sqi {
namespace {

// Index 1 is `this` and script arguments start at 2, so stackbase + i - 1 maps index 1 to the
// frame's first slot. The result refers into the stack itself, so functions that run script
// callbacks, such as map, sort and call, copy their arguments into local Values first.
inline Value& Arg(SQVM* v, int i) { return v->stk[v->stackbase + static_cast<uint32_t>(i) - 1]; }
// Counts `this` as well: a method called with one argument sees 2, which is why optional arguments
// are tested with `NArgs(v) > 2` and the like.
inline int NArgs(SQVM* v) { return static_cast<int>(v->top - v->stackbase); }
// The return value of a native tells how the call ended: 1 means the pushed value is the result, 0
// means no result (null to the script), and SQ_ERROR means lastError holds the message.
inline SQInteger Ret(SQVM* v, const Value& val) { Push(v, val); return 1; }
inline SQInteger Err(SQVM* v, const char16_t* msg) { v->lastError = MakeString(v, msg); return SQ_ERROR; }
// Floats are converted and anything else that is not an integer reads as 0, so callers depend on
// the type masks of the registration tables to refuse wrong types.
SQInteger IntArg(SQVM* v, int i) {
  const Value& o = Arg(v, i);
  return o._type == OT_INTEGER ? o.i() : o._type == OT_FLOAT ? floatToInt(o.f()) : 0;
}

// Calls with the error handler switched off inside (pcall) or on (call); errors continue in
// the caller's context.
void ProtectedCall(SQVM* v, const Value& f, const Value& self, const Value* args, int n,
                   Value& out, bool raise) {
  if (raise) {
    CallWith(v, f, self, args, n, out);
    return;
  }
  // The error is carried out of the catch block and past the end of the guard's scope, so that
  // Raise runs with the handler setting restored. Raising inside the block would still have the
  // handler switched off.
  Value err;
  {
    ExecGuard eg(v, false);
    try {
      CallWith(v, f, self, args, n, out);
      return;
    } catch (ScriptError& e) {
      err = e.value;
    }
  }
  Raise(v, err);
}

// ---- base functions ----
SQInteger base_print(SQVM* v) {
  std::u16string s = ToU16(v, Arg(v, 2));
  // The text goes through "%s" rather than as the format itself, so a percent sign in a script's
  // string is printed as it is.
  if (v->printFunc) v->printFunc(v, u"%s", s.c_str());
  return 0;
}
SQInteger base_error(SQVM* v) {
  std::u16string s = ToU16(v, Arg(v, 2));
  // Without an error printer the message goes to the ordinary printer, and with neither it is
  // dropped.
  SQPRINTFUNCTION f = v->errorFunc ? v->errorFunc : v->printFunc;
  if (f) f(v, u"%s", s.c_str());
  return 0;
}
SQInteger base_assert(SQVM* v) {
  if (!Truth(Arg(v, 2))) return Err(v, u"assertion failed");
  return 0;
}
SQInteger base_array(SQVM* v) {
  SQInteger n = IntArg(v, 2);
  if (n < 0) return Err(v, u"negative size");
  // Tested before allocating, with the product formed in 64 bits: a large 32-bit count times the
  // size of a Value could overflow a 32-bit result and slip under the limit.
  if (v->ss->wouldExceed(static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(Value))))
    return Err(v, u"out of memory");
  Array* a = new Array(v->ss.get());
  Value av(a);
  // Every slot gets a copy of the same fill value, so filling with a table makes all items refer
  // to that one table. Without a third stack argument the items are null.
  a->v.assign(static_cast<size_t>(n), NArgs(v) > 2 ? Arg(v, 3) : Value());
  v->ss->adjust(a, 64 + a->v.capacity() * sizeof(Value));
  return Ret(v, av);
}
SQInteger base_type(SQVM* v) { return Ret(v, MakeString(v, typeName(Arg(v, 2)._type))); }
SQInteger base_compilestring(SQVM* v) {
  std::u16string src = str(Arg(v, 2))->s;
  std::u16string name = NArgs(v) > 2 ? str(Arg(v, 3))->s : u"unnamedbuffer";
  Value out;
  if (!CompileToClosure(v, src, name, false, out)) return SQ_ERROR;
  return Ret(v, out);
}
SQInteger base_callee(SQVM* v) {
  // The last entry of the call stack is callee() itself, so the function that called it is the one
  // before, and two entries are needed.
  if (v->calls.size() < 2) return Err(v, u"no closure in the calls stack");
  return Ret(v, Value(v->calls[v->calls.size() - 2].closure));
}
SQInteger base_getroottable(SQVM* v) { return Ret(v, v->root); }
SQInteger base_setroottable(SQVM* v) {
  // The old table is copied out before the slot is overwritten, because it is the return value and
  // a script can use it to put the previous root back.
  Value old = v->root;
  v->root = Arg(v, 2);
  return Ret(v, old);
}
SQInteger base_getconsttable(SQVM* v) { return Ret(v, v->consts); }
SQInteger base_setconsttable(SQVM* v) {
  Value old = v->consts;
  v->consts = Arg(v, 2);
  return Ret(v, old);
}
SQInteger base_seterrorhandler(SQVM* v) {
  v->errorHandler = Arg(v, 2);
  return 0;
}
SQInteger base_collectgarbage(SQVM* v) { return Ret(v, Value::Int(0)); }
SQInteger base_dummy(SQVM*) { return 0; }
SQInteger base_getstackinfos(SQVM* v) {
  // Levels count from the innermost call outwards, so level 1 is the function that called
  // getstackinfos. With 3 calls on the stack, level 1 reads entry 3 - 1 - 1 = 1. A level past the
  // outermost call gives null, not an error, so a script can walk up until it gets null.
  SQInteger level = IntArg(v, 2);
  // level 0 is getstackinfos itself
  if (level < 0 || static_cast<size_t>(level) >= v->calls.size()) return 0;
  return Ret(v, StackInfo(v, v->calls[v->calls.size() - 1 - static_cast<size_t>(level)]));
}

// ---- number ----
}  // namespace
SQInteger NumberToInteger(SQVM* v) { return Ret(v, Value::Int(NumberAsInteger(Arg(v, 1)))); }
SQInteger NumberToFloat(SQVM* v) { return Ret(v, Value::Float(NumberAsFloat(Arg(v, 1)))); }
namespace {
SQInteger obj_tostring(SQVM* v) {
  Value s;
  ToString(v, Arg(v, 1), s);
  return Ret(v, s);
}
SQInteger num_tochar(SQVM* v) {
  // Only the low 16 bits are kept: 65 gives "A", and so does 65601 (65536 + 65).
  char16_t c = static_cast<char16_t>(IntArg(v, 1));
  return Ret(v, MakeString(v, &c, 1));
}
SQInteger obj_weakref(SQVM* v) { return Ret(v, WeakRefTo(v->ss.get(), Arg(v, 1))); }
SQInteger weak_ref(SQVM* v) {
  // A weak reference whose target pointer is null gives null; otherwise the result is an ordinary
  // reference to the object.
  GcObj* t = Arg(v, 1).as<WeakRef>()->target;
  return Ret(v, t ? Value(t) : Value());
}

// ---- string ----
// Squirrel's string-to-number rule: '.', 'e' or 'E' anywhere means a float.
bool StrToNum(const std::u16string& s, Value& out) {
  std::string a;
  for (char16_t c : s) {
    if (c == 0) break;
    // A unit outside ASCII becomes '?', which ends the number as any other stray character does.
    // Narrowing it directly could turn it into a digit.
    a.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  const char* p = a.c_str();
  char* end = nullptr;
  if (a.find_first_of(".eE") != std::string::npos) {
    double d = strtod(p, &end);
    if (end == p) return false;
    out = Value::Float(static_cast<SQFloat>(d));
    return true;
  }
  long long l = strtoll(p, &end, 10);
  if (end == p) return false;
  // "3000000000" therefore gives 2147483647 rather than a wrapped negative number.
  out = Value::Int(static_cast<SQInteger>(std::clamp<long long>(l, INT32_MIN, INT32_MAX)));  // saturated
  return true;
}
SQInteger str_tointeger(SQVM* v) {
  Value n;
  if (!StrToNum(str(Arg(v, 1))->s, n)) return Err(v, u"cannot convert the string");
  if (n._type == OT_FLOAT) n = Value::Int(floatToInt(n.f()));
  return Ret(v, n);
}
SQInteger str_tofloat(SQVM* v) {
  Value n;
  if (!StrToNum(str(Arg(v, 1))->s, n)) return Err(v, u"cannot convert the string");
  if (n._type == OT_INTEGER) n = Value::Float(static_cast<SQFloat>(n.i()));
  return Ret(v, n);
}
// Reads the optional start and end arguments, with the whole length as the default range, and lets
// SliceBounds resolve negative ones. On false the error message is already set, so the caller has
// only to return SQ_ERROR.
bool SliceRange(SQVM* v, SQInteger len, SQInteger& s, SQInteger& e) {
  s = NArgs(v) > 1 ? IntArg(v, 2) : 0;
  e = NArgs(v) > 2 ? IntArg(v, 3) : len;
  switch (SliceBounds(len, s, e)) {
    case SLICE_OK: return true;
    case SLICE_WRONG_INDEXES: Err(v, u"wrong indexes"); return false;
    default: Err(v, u"slice out of range"); return false;
  }
}
SQInteger str_tolower(SQVM* v) {
  std::u16string s = str(Arg(v, 1))->s;
  // Only the 26 ASCII letters change; accented and non-Latin letters pass through. The work is
  // done on a copy, leaving the receiver's own string as it was.
  for (char16_t& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
  return Ret(v, MakeString(v, std::move(s)));
}
SQInteger str_toupper(SQVM* v) {
  std::u16string s = str(Arg(v, 1))->s;
  for (char16_t& c : s) if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 32);
  return Ret(v, MakeString(v, std::move(s)));
}

// ---- table ----
SQInteger tab_len(SQVM* v) { return Ret(v, Value::Int(static_cast<SQInteger>(tab(Arg(v, 1))->count))); }
SQInteger cont_rawget(SQVM* v) {
  Value out;
  if (!RawGet(v, Arg(v, 1), Arg(v, 2), out)) return Err(v, u"the index doesn't exist");
  return Ret(v, out);
}
SQInteger cont_rawset(SQVM* v) {
  RawSet(v, Arg(v, 1), Arg(v, 2), Arg(v, 3));
  return Ret(v, Arg(v, 1));
}
SQInteger cont_rawin(SQVM* v) { return Ret(v, Value::Bool(RawIn(Arg(v, 1), Arg(v, 2)))); }
SQInteger tab_rawdelete(SQVM* v) {
  // Stays null when the key is absent, so deleting a missing key is not an error. The value is
  // fetched before the removal because it is the return value.
  Value out;
  Table* t = tab(Arg(v, 1));
  if (t->get(Arg(v, 2), out)) t->remove(Arg(v, 2));
  return Ret(v, out);
}
SQInteger tab_clear(SQVM* v) {
  tab(Arg(v, 1))->clear();
  return 0;
}
SQInteger tab_setdelegate(SQVM* v) {
  Table* t = tab(Arg(v, 1));
  const Value& d = Arg(v, 2);
  Table* nd = d._type == OT_TABLE ? tab(d) : nullptr;
  // Walks the new delegate's own chain, starting with the delegate itself, and refuses if the
  // table turns up there. This keeps all chains finite: the walk here, like any other that follows
  // `delegate` to its end, would never stop on a cycle. A null argument gives an empty chain and
  // removes the delegate.
  for (Table* k = nd; k; k = k->delegate)
    if (k == t) return Err(v, u"delagate cycle");
  t->setDelegate(nd);
  return Ret(v, Arg(v, 1));
}
SQInteger tab_getdelegate(SQVM* v) { return Ret(v, Value(tab(Arg(v, 1))->delegate)); }

// ---- array ----
Array* A(SQVM* v) { return arr(Arg(v, 1)); }
void Account(SQVM* v, Array* a) { AccountArray(v->ss.get(), a); }
}  // namespace
SQInteger ArrayAppend(SQVM* v) {
  if (v->ss->overLimit()) return Err(v, u"out of memory");
  // The memory limit is tested before the item goes in and the array's size is accounted after,
  // once the vector may have grown. Scripts reach this function as both append and push.
  A(v)->v.push_back(Arg(v, 2));
  Account(v, A(v));
  return 0;
}
namespace {
SQInteger arr_extend(SQVM* v) {
  Array* src = arr(Arg(v, 2));
  // The copy makes a.extend(a) work: pushing onto the vector being read could move its storage in
  // the middle of the loop. [1, 2] extended with itself becomes [1, 2, 1, 2].
  std::vector<Value> copy = src->v;
  if (v->ss->wouldExceed(static_cast<int64_t>(copy.size() * sizeof(Value)))) return Err(v, u"out of memory");
  for (Value& x : copy) A(v)->v.push_back(std::move(x));
  Account(v, A(v));
  return Ret(v, Arg(v, 1));
}
}  // namespace
SQInteger ArrayPop(SQVM* v) {
  Array* a = A(v);
  if (a->v.empty()) return Err(v, u"empty array");
  // The item is moved out first, since pop_back destroys the last slot.
  Value r = std::move(a->v.back());
  a->v.pop_back();
  return Ret(v, r);
}
namespace {
SQInteger arr_top(SQVM* v) {
  Array* a = A(v);
  if (a->v.empty()) return Err(v, u"top() on a empty array");
  return Ret(v, a->v.back());
}
SQInteger arr_insert(SQVM* v) {
  Array* a = A(v);
  SQInteger i = IntArg(v, 2);
  // An index equal to the length is allowed and appends. ArrayRemove is stricter, because it needs
  // an existing item at the index.
  if (i < 0 || static_cast<size_t>(i) > a->v.size()) return Err(v, u"index out of range");
  a->v.insert(a->v.begin() + i, Arg(v, 3));
  Account(v, a);
  return 0;
}
}  // namespace
SQInteger ArrayRemove(SQVM* v) {
  Array* a = A(v);
  SQInteger i = IntArg(v, 2);
  if (i < 0 || static_cast<size_t>(i) >= a->v.size()) return Err(v, u"idx out of range");
  Value r = std::move(a->v[i]);
  a->v.erase(a->v.begin() + i);
  return Ret(v, r);
}
namespace {
SQInteger arr_resize(SQVM* v) {
  Array* a = A(v);
  SQInteger n = IntArg(v, 2);
  if (n < 0) return Err(v, u"negative size");
  // The comparison comes first because the subtraction below is unsigned: when shrinking, it would
  // wrap to a huge size and report a false lack of memory.
  if (static_cast<size_t>(n) > a->v.size() &&
      v->ss->wouldExceed(static_cast<int64_t>((n - a->v.size()) * sizeof(Value))))
    return Err(v, u"out of memory");
  a->v.resize(static_cast<size_t>(n), NArgs(v) > 2 ? Arg(v, 3) : Value());
  Account(v, a);
  return 0;
}
SQInteger arr_reverse(SQVM* v) {
  std::reverse(A(v)->v.begin(), A(v)->v.end());
  return 0;
}
SQInteger arr_clear(SQVM* v) {
  A(v)->v.clear();
  return 0;
}
SQInteger arr_slice(SQVM* v) {
  Array* a = A(v);
  SQInteger s, e;
  if (!SliceRange(v, static_cast<SQInteger>(a->v.size()), s, e)) return SQ_ERROR;
  Array* r = new Array(v->ss.get());
  Value rv(r);
  r->v.assign(a->v.begin() + s, a->v.begin() + e);
  Account(v, r);
  return Ret(v, rv);
}
// find, map, apply, filter and reduce read an item as a[i] does: a weak reference as its object.
SQInteger arr_find(SQVM* v) {
  Array* a = A(v);
  for (size_t i = 0; i < a->v.size(); i++) {
    // Works on a copy because DerefWeak changes its argument in place; the array must keep its
    // weak reference.
    Value x = a->v[i];
    DerefWeak(x);
    if (Equals(x, Arg(v, 2))) return Ret(v, Value::Int(static_cast<SQInteger>(i)));
  }
  return 0;
}
// A snapshot of the items with weak references resolved. Callers loop over it while callbacks run,
// so a callback that adds or removes items in the array changes neither the number of calls nor
// the values passed.
std::vector<Value> Items(const Array* a) {
  std::vector<Value> items = a->v;
  for (Value& x : items) DerefWeak(x);
  return items;
}
SQInteger arr_map(SQVM* v) {
  Value self = Arg(v, 1), f = Arg(v, 2);
  std::vector<Value> src = Items(arr(self));
  Array* r = new Array(v->ss.get());
  // The Value takes hold of the new array before any callback runs, since a callback may throw out
  // of this function.
  Value rv(r);
  for (Value& x : src) {
    Value out;
    CallWith(v, f, self, &x, 1, out);
    r->v.push_back(std::move(out));
  }
  Account(v, r);
  return Ret(v, rv);
}
SQInteger arr_apply(SQVM* v) {
  Value self = Arg(v, 1), f = Arg(v, 2);
  Array* a = arr(self);
  // Unlike map, this loops over the live array: the length is read again on each turn, so items
  // appended by the callback are visited too.
  for (size_t i = 0; i < a->v.size(); i++) {
    Value x = a->v[i], out;
    DerefWeak(x);
    CallWith(v, f, self, &x, 1, out);
    // The callback may have shortened the array, so the index is checked again before writing; a
    // result with no slot left is dropped.
    if (i < a->v.size()) a->v[i] = std::move(out);
  }
  return 0;
}
SQInteger arr_filter(SQVM* v) {
  Value self = Arg(v, 1), f = Arg(v, 2);
  std::vector<Value> src = Items(arr(self));
  Array* r = new Array(v->ss.get());
  Value rv(r);
  for (size_t i = 0; i < src.size(); i++) {
    // The callback gets the index first and the item second, whereas map and apply pass the item
    // alone.
    Value args[2] = {Value::Int(static_cast<SQInteger>(i)), src[i]};
    Value out;
    CallWith(v, f, self, args, 2, out);
    if (Truth(out)) r->v.push_back(src[i]);
  }
  Account(v, r);
  return Ret(v, rv);
}
SQInteger arr_reduce(SQVM* v) {
  Value self = Arg(v, 1), f = Arg(v, 2);
  std::vector<Value> src = Items(arr(self));
  if (src.empty()) return 0;
  // The first item seeds the result, so n items take n - 1 calls: summing [1, 2, 3] goes 1, 3, 6.
  // A single item is returned without calling the function, and an empty array gives null.
  Value acc = src[0];
  for (size_t i = 1; i < src.size(); i++) {
    Value args[2] = {acc, src[i]};
    Value out;
    CallWith(v, f, self, args, 2, out);
    acc = std::move(out);
  }
  return Ret(v, acc);
}

// Orders two items: negative, zero or positive as `a` sorts before, with or after `b`. Without a
// compare function the built-in order is used; a script function is called with the root table as
// `this`.
int SortCompare(SQVM* v, const Value& cmp, const Value& a, const Value& b) {
  if (cmp.isNull()) return Compare(v, a, b);
  Value out;
  CallWith2(v, cmp, v->root, a, b, out);
  if (out._type == OT_INTEGER) return out.i();
  // Only the sign of a float counts. Converting it to an integer would turn 0.5 into 0 and make
  // different items look equal.
  if (out._type == OT_FLOAT) return out.f() < 0 ? -1 : out.f() > 0 ? 1 : 0;
  RaiseMsg(v, u"numeric value expected as return value of the compare function");
}
// Moves a[root] down until no child is larger, within a heap whose last index is `bottom`,
// inclusive. The children of r are 2r and 2r + 1, which for root 0 means itself and 1.
void SiftDown(SQVM* v, std::vector<Value>& a, size_t root, size_t bottom, const Value& cmp) {
  for (;;) {
    size_t root2 = root * 2;
    if (root2 > bottom) return;
    size_t maxChild;
    // With just one child in range there is nothing to compare it with, and a[root2 + 1] would lie
    // past the heap.
    if (root2 == bottom) maxChild = root2;
    else maxChild = SortCompare(v, cmp, a[root2], a[root2 + 1]) > 0 ? root2 : root2 + 1;
    if (SortCompare(v, cmp, a[root], a[maxChild]) < 0) {
      // Possible at root 0, which is its own first child: an item was reported as less than
      // itself. Swapping would change nothing and the loop might never end, so the sort stops with
      // an error.
      if (root == maxChild) RaiseMsg(v, u"inconsistent compare function");
      std::swap(a[root], a[maxChild]);
      root = maxChild;
    } else {
      return;
    }
  }
}
SQInteger arr_sort(SQVM* v) {
  Value self = Arg(v, 1);
  Value cmp = NArgs(v) > 1 ? Arg(v, 2) : Value();
  // The copy also means that an error raised by the callback leaves the array in its old order.
  std::vector<Value> a = arr(self)->v;  // sorted on a copy: the callback may change the array
  size_t n = a.size();
  if (n > 1) {
    // Builds the heap from the last parent back to 0; the decrement inside the test lets the
    // unsigned index reach 0 without wrapping. [3, 1, 2] becomes [3, 2, 1].
    for (size_t i = n / 2 + 1; i-- > 0;) SiftDown(v, a, i, n - 1, cmp);
    // Each turn puts the largest remaining item at the end and repairs the heap in front of it.
    // From [3, 2, 1]: swap to [1, 2, 3], sift the first two to [2, 1, 3], swap to [1, 2, 3]. Equal
    // items may change their relative order.
    for (size_t i = n - 1; i >= 1; i--) {
      std::swap(a[0], a[i]);
      SiftDown(v, a, 0, i - 1, cmp);
    }
  }
  // Replaces the whole contents, so whatever the compare function did to the array meanwhile is
  // overwritten.
  arr(self)->v = std::move(a);
  return 0;
}

// ---- closure ----
// f.call(env, ...) and f.pcall(env, ...): the environment is the callee's `this` and cannot be
// left out.
SQInteger CallImpl(SQVM* v, bool raise) {
  int n = NArgs(v);
  if (n < 2) return Err(v, u"wrong number of parameters");
  std::vector<Value> args;
  // Arguments for the callee start at stack index 3, after the closure and its environment. They
  // are copied because the call itself uses the stack they lie on.
  for (int i = 3; i <= n; i++) args.push_back(Arg(v, i));
  Value f = Arg(v, 1), self = Arg(v, 2), out;
  ProtectedCall(v, f, self, args.data(), static_cast<int>(args.size()), out, raise);
  return Ret(v, out);
}
SQInteger clo_call(SQVM* v) { return CallImpl(v, true); }
SQInteger clo_pcall(SQVM* v) { return CallImpl(v, false); }
// The array form of call: its first item is the environment and the rest are the arguments, so
// [env, 1, 2] passes two. An empty array has no environment and is refused, which also keeps
// `a.data() + 1` within bounds.
SQInteger AcallImpl(SQVM* v, bool raise) {
  Value f = Arg(v, 1);
  std::vector<Value> a = arr(Arg(v, 2))->v;
  if (a.empty()) return Err(v, u"wrong number of parameters");
  Value self = a[0], out;
  ProtectedCall(v, f, self, a.data() + 1, static_cast<int>(a.size() - 1), out, raise);
  return Ret(v, out);
}
SQInteger clo_acall(SQVM* v) { return AcallImpl(v, true); }
SQInteger clo_pacall(SQVM* v) { return AcallImpl(v, false); }
SQInteger clo_bindenv(SQVM* v) {
  if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
  return 1;
}
SQInteger clo_getinfos(SQVM* v) {
  const Value& f = Arg(v, 1);
  // The result has a different set of keys for script and native closures; `native` tells a script
  // which set to expect.
  Value t(new Table(v->ss.get()));
  Table* r = tab(t);
  if (f._type == OT_CLOSURE) {
    FuncProto* p = clo(f)->proto.get();
    r->set(MakeString(v, u"native"), Value::Bool(false));
    r->set(MakeString(v, u"name"), p->name.empty() ? Value() : MakeString(v, p->name));
    r->set(MakeString(v, u"src"), MakeString(v, p->source));
    Value params(new Array(v->ss.get()));
    // The parameters as declared, `this` first; `...` is the array of the extra arguments.
    for (int i = 0; i < p->nparams; i++) arr(params)->v.push_back(MakeString(v, p->locals[i].name));
    if (p->varargs) arr(params)->v.push_back(MakeString(v, u"vargv"));
    r->set(MakeString(v, u"parameters"), params);
    Value defs(new Array(v->ss.get()));
    arr(defs)->v = clo(f)->defaults;
    r->set(MakeString(v, u"defparams"), defs);
    r->set(MakeString(v, u"varargs"), Value::Int(p->varargs ? 1 : 0));
  } else {
    NativeClosure* nc = nclo(f);
    r->set(MakeString(v, u"native"), Value::Bool(true));
    r->set(MakeString(v, u"name"), nc->name);
    r->set(MakeString(v, u"paramscheck"), Value::Int(nc->nparamscheck));
    Value tc(new Array(v->ss.get()));
    for (uint32_t m : nc->typecheck) arr(tc)->v.push_back(Value::Int(static_cast<SQInteger>(m)));
    r->set(MakeString(v, u"typecheck"), tc);
  }
  return Ret(v, t);
}

// ---- class and instance ----
SQInteger cls_getattributes(SQVM* v) {
  Class* c = cls(Arg(v, 1));
  const Value& k = Arg(v, 2);
  if (k.isNull()) return Ret(v, c->attributes);
  Table::Node* n = c->members->find(k);
  if (!n) return Err(v, u"wrong index");
  // A member's value is a code: the low bit is 1 for a field and 0 for a method, and the rest is
  // the index. 5 means defaultValues[2] and 4 means methods[2]. A null key selects the attributes
  // of the class itself.
  SQInteger e = n->val.i();
  return Ret(v, (e & 1) ? c->defaultValues[e >> 1].attrs : c->methods[e >> 1].attrs);
}
SQInteger cls_setattributes(SQVM* v) {
  Class* c = cls(Arg(v, 1));
  const Value& k = Arg(v, 2);
  Value old;
  if (k.isNull()) {
    old = c->attributes;
    c->attributes = Arg(v, 3);
    return Ret(v, old);
  }
  Table::Node* n = c->members->find(k);
  if (!n) return Err(v, u"wrong index");
  SQInteger e = n->val.i();
  // Taken by reference so that the old attributes can be read and the new ones stored through the
  // same slot.
  Value& slot = (e & 1) ? c->defaultValues[e >> 1].attrs : c->methods[e >> 1].attrs;
  old = slot;
  slot = Arg(v, 3);
  return Ret(v, old);
}
SQInteger cls_instance(SQVM* v) { return Ret(v, Value(new (cls(Arg(v, 1))) Instance(v->ss.get(), cls(Arg(v, 1))))); }
SQInteger cls_getbase(SQVM* v) { return Ret(v, Value(cls(Arg(v, 1))->base)); }
// Adds a member from key, value, attributes and static flag, the last two optional. The non-raw
// form hands all four to the class's MT_NEWMEMBER metamethod if there is one, and then adds
// nothing itself, so such a handler must store the member. The raw form skips the handler, which
// lets it add members without calling itself again.
SQInteger NewMemberImpl(SQVM* v, bool raw) {
  Value self = Arg(v, 1);
  Class* c = cls(self);
  int n = NArgs(v);
  Value key = Arg(v, 2);
  Value val = n > 2 ? Arg(v, 3) : Value();
  Value attrs = n > 3 ? Arg(v, 4) : Value();
  bool isStatic = n > 4 && Truth(Arg(v, 5));
  if (key.isNull()) return Err(v, u"null cannot be used as index");
  if (!raw && !c->metamethods[MT_NEWMEMBER].isNull()) {
    Value args[4] = {key, val, attrs, Value::Bool(isStatic)};
    Value out;
    CallWith(v, c->metamethods[MT_NEWMEMBER], self, args, 4, out);
    return 0;
  }
  if (!c->newSlot(key, val, isStatic))
    return Err(v, u"trying to modify a class that has already been instantiated");
  if (!attrs.isNull()) {
    // Attributes are stored after newSlot because only then does the member have a code telling
    // which list and index it occupies.
    if (Table::Node* m = c->members->find(key)) {
      SQInteger e = m->val.i();
      if (e & 1) c->defaultValues[e >> 1].attrs = attrs;
      else c->methods[e >> 1].attrs = attrs;
    }
  }
  return 0;
}
SQInteger cls_newmember(SQVM* v) { return NewMemberImpl(v, false); }
SQInteger cls_rawnewmember(SQVM* v) { return NewMemberImpl(v, true); }
SQInteger inst_getclass(SQVM* v) { return Ret(v, Value(inst(Arg(v, 1))->cls)); }

// One native function to register. `n` is the argument count including `this`: positive is exact,
// negative is a minimum (-2: at least two), 0 is unchecked. `mask` gives the accepted types by
// position, and null accepts anything. An entry with a null name ends each table.
struct Reg {
  const char16_t* name;
  SQFUNCTION f;
  SQInteger n;
  const char16_t* mask;
};

Value MakeDelegate(SQVM* v, const Reg* regs) {
  Value t(new Table(v->ss.get()));
  for (const Reg* r = regs; r->name; r++) {
    Value nc = NewNativeClosure(v, r->f, r->n, r->mask, r->name);
    // Decided by function pointer, not by name, so push is marked as well as append. Natives that
    // are not in this list, such as the ones taking callbacks, are left unmarked.
    nclo(nc)->inPlace = r->f == StringSlice || r->f == StringFind || r->f == ArrayAppend || r->f == ArrayPop ||
                        r->f == ArrayRemove || r->f == NumberToInteger || r->f == NumberToFloat;
    tab(t)->set(MakeString(v, r->name), nc);
  }
  return t;
}

const Reg kNumber[] = {
    {u"tointeger", NumberToInteger, 1, u"n|b"}, {u"tofloat", NumberToFloat, 1, u"n|b"},
    {u"tostring", obj_tostring, 1, u"."},     {u"tochar", num_tochar, 1, u"n|b"},
    {u"weakref", obj_weakref, 1, nullptr},    {nullptr, nullptr, 0, nullptr}};
const Reg kString[] = {
    {u"len", StringLen, 1, u"s"},           {u"tointeger", str_tointeger, 1, u"s"},
    {u"tofloat", str_tofloat, 1, u"s"},   {u"tostring", obj_tostring, 1, u"."},
    {u"slice", StringSlice, -1, u" s n  n"}, {u"find", StringFind, -2, u"s s n "},
    {u"tolower", str_tolower, 1, u"s"},   {u"toupper", str_toupper, 1, u"s"},
    {u"weakref", obj_weakref, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const Reg kTable[] = {
    {u"len", tab_len, 1, u"t"},           {u"rawget", cont_rawget, 2, u"t"},
    {u"rawset", cont_rawset, 3, u"t"},    {u"rawdelete", tab_rawdelete, 2, u"t"},
    {u"rawin", cont_rawin, 2, u"t"},      {u"weakref", obj_weakref, 1, nullptr},
    {u"tostring", obj_tostring, 1, u"."}, {u"clear", tab_clear, 1, u"."},
    {u"setdelegate", tab_setdelegate, 2, u".t|o"}, {u"getdelegate", tab_getdelegate, 1, u"."},
    {nullptr, nullptr, 0, nullptr}};
const Reg kArray[] = {
    {u"len", ArrayLen, 1, u"a"},          {u"append", ArrayAppend, 2, u"a"},
    {u"extend", arr_extend, 2, u"aa"},   {u"push", ArrayAppend, 2, u"a"},
    {u"pop", ArrayPop, 1, u"a"},          {u"top", arr_top, 1, u"a"},
    {u"insert", arr_insert, 3, u"an"},   {u"remove", ArrayRemove, 2, u"an"},
    {u"resize", arr_resize, -2, u"an"},  {u"reverse", arr_reverse, 1, u"a"},
    {u"sort", arr_sort, -1, u"ac"},      {u"slice", arr_slice, -1, u"ann"},
    {u"weakref", obj_weakref, 1, nullptr}, {u"tostring", obj_tostring, 1, u"."},
    {u"clear", arr_clear, 1, u"."},      {u"map", arr_map, 2, u"ac"},
    {u"apply", arr_apply, 2, u"ac"},     {u"reduce", arr_reduce, 2, u"ac"},
    {u"filter", arr_filter, 2, u"ac"},   {u"find", arr_find, 2, u"a."},
    {nullptr, nullptr, 0, nullptr}};
const Reg kClosure[] = {
    {u"call", clo_call, -1, u"c"},        {u"pcall", clo_pcall, -1, u"c"},
    {u"acall", clo_acall, 2, u"ca"},      {u"pacall", clo_pacall, 2, u"ca"},
    {u"weakref", obj_weakref, 1, nullptr}, {u"tostring", obj_tostring, 1, u"."},
    {u"bindenv", clo_bindenv, 2, u"c x|y|t"}, {u"getinfos", clo_getinfos, 1, u"c"},
    {nullptr, nullptr, 0, nullptr}};
const Reg kClass[] = {
    {u"getattributes", cls_getattributes, 2, u"y."}, {u"setattributes", cls_setattributes, 3, u"y.."},
    {u"rawget", cont_rawget, 2, u"y"},   {u"rawset", cont_rawset, 3, u"y"},
    {u"rawin", cont_rawin, 2, u"y"},     {u"weakref", obj_weakref, 1, nullptr},
    {u"tostring", obj_tostring, 1, u"."}, {u"instance", cls_instance, 1, u"y"},
    {u"getbase", cls_getbase, 1, u"y"},  {u"newmember", cls_newmember, -3, u"y"},
    {u"rawnewmember", cls_rawnewmember, -3, u"y"}, {nullptr, nullptr, 0, nullptr}};
const Reg kInstance[] = {
    {u"getclass", inst_getclass, 1, u"x"}, {u"rawget", cont_rawget, 2, u"x"},
    {u"rawset", cont_rawset, 3, u"x"},     {u"rawin", cont_rawin, 2, u"x"},
    {u"weakref", obj_weakref, 1, nullptr}, {u"tostring", obj_tostring, 1, u"."},
    {nullptr, nullptr, 0, nullptr}};
const Reg kWeakRef[] = {{u"ref", weak_ref, 1, u"r"}, {u"weakref", obj_weakref, 1, nullptr},
                        {u"tostring", obj_tostring, 1, u"."}, {nullptr, nullptr, 0, nullptr}};

// Root functions see the calling environment as `this`, which is the '.' that opens the masks:
// ".n" checks only the first real argument. seterrorhandler also accepts null, which leaves no
// handler set.
const Reg kBase[] = {
    {u"print", base_print, 2, nullptr},
    {u"error", base_error, 2, nullptr},
    {u"assert", base_assert, 2, nullptr},
    {u"array", base_array, -2, u".n"},
    {u"type", base_type, 2, nullptr},
    {u"compilestring", base_compilestring, -2, u".ss"},
    {u"callee", base_callee, 0, nullptr},
    {u"getroottable", base_getroottable, 1, nullptr},
    {u"setroottable", base_setroottable, 2, u".t"},
    {u"getconsttable", base_getconsttable, 1, nullptr},
    {u"setconsttable", base_setconsttable, 2, u".t"},
    {u"seterrorhandler", base_seterrorhandler, 2, u".c|o"},
    {u"getstackinfos", base_getstackinfos, 2, u".n"},
    {u"collectgarbage", base_collectgarbage, 1, nullptr},
    {u"resurrectunreachable", base_dummy, 1, nullptr},
    {u"dummy", base_dummy, 0, nullptr},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

// Resolves negative positions from the end and checks the result, changing `s` and `e` in place.
// With length 5, (-3, -1) becomes (2, 4). An end before the start is reported first: (7, 6) gives
// wrong indexes although both lie past the end, while (0, 9) gives out of range. Equal bounds are
// a valid empty range.
SliceCheck SliceBounds(SQInteger len, SQInteger& s, SQInteger& e) {
  if (s < 0) s += len;
  if (e < 0) e += len;
  if (e < s) return SLICE_WRONG_INDEXES;
  if (e > len || s < 0) return SLICE_OUT_OF_RANGE;
  return SLICE_OK;
}
// Returns the first place at or after `start` where `sub` occurs, or -1. An empty `sub` is found
// at `start` itself, provided that lies inside the text; in an empty text it is found at 0.
SQInteger FindFrom(const std::u16string& text, const std::u16string& sub, SQInteger start) {
  if (start < 0 || static_cast<size_t>(start) >= text.size()) {
    if (!(start == 0 && sub.empty() && text.empty())) return -1;
  }
  const size_t n = sub.size(), size = text.size();
  if (n == 0) return start;
  // Ensures that `size - n` below cannot wrap, and that at least one starting place is left.
  if (n > size - static_cast<size_t>(start)) return -1;
  // Eight places at a time: the units at each place compared with sub's first unit, the units
  // n - 1 further with its last, and only the places where both agree compared in full.
  using Units = uint16_t __attribute__((vector_size(16)));
  static_assert(std::endian::native == std::endian::little, "the lowest bits of a half are its first places");
  const char16_t* t = text.data();
  const char16_t* s = sub.data();
  // Adding a scalar to a zero vector repeats it in all eight lanes.
  const Units firsts = Units{} + uint16_t(s[0]), ends = Units{} + uint16_t(s[n - 1]);
  const size_t last = size - n;  // the last place sub can start
  size_t at = static_cast<size_t>(start);
  while (at <= last) {
    // At least eight starting places must remain. The farthest unit then read is at + 7 + n - 1,
    // at most last + n - 1, which is the final unit of the text. The last few places are tested
    // one by one instead.
    if (last - at >= 7) {
      Units a, b;
      std::memcpy(&a, t + at, sizeof a);
      std::memcpy(&b, t + at + n - 1, sizeof b);
      // Each lane is all ones where both units match and zero elsewhere, so a nonzero half holds a
      // candidate.
      const Units both = Units((a == firsts) & (b == ends));
      uint64_t half[2];
      std::memcpy(half, &both, sizeof half);
      if (!(half[0] | half[1])) {
        at += 8;
        continue;
      }
      // Skips to the first candidate: a match in lane 2 leaves 32 zero bits below it, and 32 / 16
      // = 2. Lanes 4 to 7 are in the second half, hence the 4 added there.
      at += half[0] ? static_cast<size_t>(std::countr_zero(half[0])) / 16
                    : 4 + static_cast<size_t>(std::countr_zero(half[1])) / 16;
    } else if (t[at] != s[0] || t[at + n - 1] != s[n - 1]) {
      ++at;
      continue;
    }
    // The first and last units are known to match, so only the n - 2 between them are compared.
    // For n below 3 there are none, and for n = 1 the subtraction would wrap.
    if (n < 3 || std::char_traits<char16_t>::compare(t + at + 1, s + 1, n - 2) == 0) return static_cast<SQInteger>(at);
    // Moves on by one place, not eight, because later lanes of the same block may hold further
    // candidates.
    ++at;
  }
  return -1;
}
SQInteger StringSlice(SQVM* v) {
  const std::u16string& s = str(Arg(v, 1))->s;
  SQInteger a, b;
  if (!SliceRange(v, static_cast<SQInteger>(s.size()), a, b)) return SQ_ERROR;
  return Ret(v, MakeString(v, s.data() + a, static_cast<size_t>(b - a)));
}
SQInteger StringFind(SQVM* v) {
  SQInteger at = FindFrom(str(Arg(v, 1))->s, str(Arg(v, 2))->s, NArgs(v) > 2 ? IntArg(v, 3) : 0);
  // Not found is returned as null rather than -1, since 0 is a valid position and a script can
  // test the result against null.
  return at < 0 ? 0 : Ret(v, Value::Int(at));
}
SQInteger StringLen(SQVM* v) { return Ret(v, Value::Int(static_cast<SQInteger>(str(Arg(v, 1))->s.size()))); }
SQInteger ArrayLen(SQVM* v) { return Ret(v, Value::Int(static_cast<SQInteger>(arr(Arg(v, 1))->v.size()))); }

Value StackInfo(SQVM* v, const CallInfo& ci) {
  Value t(new Table(v->ss.get()));
  // These defaults stand for an anonymous script function and for a native one; a native's name is
  // used only when it is a string.
  std::u16string fn = u"unknown", src = u"NATIVE";
  if (ci.closure->type == OT_CLOSURE) {
    FuncProto* p = static_cast<Closure*>(ci.closure)->proto.get();
    if (p && !p->name.empty()) fn = p->name;
    if (p) src = p->source;
  } else {
    NativeClosure* nc = static_cast<NativeClosure*>(ci.closure);
    if (nc->name._type == OT_STRING) fn = str(nc->name)->s;
  }
  tab(t)->set(MakeString(v, u"func"), MakeString(v, fn));
  tab(t)->set(MakeString(v, u"src"), MakeString(v, src));
  tab(t)->set(MakeString(v, u"line"), Value::Int(ci.line));
  Value locals(new Table(v->ss.get()));
  if (ci.closure->type == OT_CLOSURE) {
    FuncProto* p = static_cast<Closure*>(ci.closure)->proto.get();
    for (const LocalName& ln : p ? p->locals : std::vector<LocalName>()) {
      Value val = ci.stk[ci.base + ln.slot];
      // A local captured by an inner function lives in a shared cell, and its slot holds the cell.
      // The report shows the value inside.
      if (val._type == OT_OUTER) val = Value(val.as<Outer>()->v);
      tab(locals)->set(MakeString(v, ln.name), val);
    }
  }
  tab(t)->set(MakeString(v, u"locals"), locals);
  return t;
}

void CreateDefaultDelegates(SQVM* v) {
  v->defaultDelegates[DD_TABLE] = MakeDelegate(v, kTable);
  v->defaultDelegates[DD_ARRAY] = MakeDelegate(v, kArray);
  v->defaultDelegates[DD_STRING] = MakeDelegate(v, kString);
  v->defaultDelegates[DD_NUMBER] = MakeDelegate(v, kNumber);
  v->defaultDelegates[DD_CLOSURE] = MakeDelegate(v, kClosure);
  v->defaultDelegates[DD_CLASS] = MakeDelegate(v, kClass);
  v->defaultDelegates[DD_INSTANCE] = MakeDelegate(v, kInstance);
  v->defaultDelegates[DD_WEAKREF] = MakeDelegate(v, kWeakRef);
  // Must come before the loop below, which adds to the generator and thread delegates and so needs
  // those tables to exist.
  RegisterCoroutineLib(v);
  // Generators and threads have what every object has as well.
  const Reg kEveryObject[] = {{u"weakref", obj_weakref, 1, nullptr}, {u"tostring", obj_tostring, 1, u"."},
                              {nullptr, nullptr, 0, nullptr}};
  for (int dd : {DD_GENERATOR, DD_THREAD})
    for (const Reg* r = kEveryObject; r->name; r++)
      tab(v->defaultDelegates[dd])->set(MakeString(v, r->name), NewNativeClosure(v, r->f, r->n, r->mask, r->name));
}

// Fills the current root table, so v->root must already be a table. The constants at the end tell
// scripts the language version and the sizes in bytes of a character, an integer and a float.
void RegisterBaseLib(SQVM* v) {
  Table* root = tab(v->root);
  for (const Reg* r = kBase; r->name; r++)
    root->set(MakeString(v, r->name), NewNativeClosure(v, r->f, r->n, r->mask, r->name));
  RegisterCoroutineBase(v);
  root->set(MakeString(v, u"_version_"), MakeString(v, u"Squirrel 3.0.7 stable"));
  root->set(MakeString(v, u"_versionnumber_"), Value::Int(307));
  root->set(MakeString(v, u"_charsize_"), Value::Int(2));
  root->set(MakeString(v, u"_intsize_"), Value::Int(4));
  root->set(MakeString(v, u"_floatsize_"), Value::Int(4));
}

}  // namespace sqi
