// The object protocol: errors, truth and comparison, metamethods and delegates, get, set,
// new slot and delete, conversions and arithmetic. The evaluator and calls are in sq_vm.cpp.
#include "squirrel/sq_vm.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace sqi {

// ---- errors ----
namespace {
// A small formatter for error texts: %s (char16_t*), %d, %c.
std::u16string FormatMsg(const char16_t* fmt, va_list ap) {
  std::u16string r;
  for (const char16_t* p = fmt; *p; p++) {
    // A final % with nothing after it is copied as it is, which keeps the loop from stepping past
    // the terminator. Any letter not handled below prints itself, so "%%" gives one percent sign.
    if (*p != '%' || !p[1]) { r.push_back(*p); continue; }
    p++;
    switch (*p) {
      case 's': { const char16_t* s = va_arg(ap, const char16_t*); r += s ? s : u"(null)"; break; }
      case 'd': r += intToString(va_arg(ap, int)); break;
      case 'c': r.push_back(static_cast<char16_t>(va_arg(ap, int))); break;
      default: r.push_back(*p); break;
    }
  }
  return r;
}
}  // namespace

void CallErrorHandler(SQVM* v, const Value& err) {
  // An error raised while the handler runs does not call the handler again, so a failing handler
  // cannot recurse.
  if (v->inErrorHandler || v->errorHandler.isNull()) return;
  v->inErrorHandler = true;
  // Declared before the guard, so it is destroyed last and clears the flag on both the normal and
  // the throwing path. A ScriptError from the handler is swallowed below, which lets Raise go on
  // with the original error.
  struct Reset { SQVM* v; ~Reset() { v->inErrorHandler = false; } } reset{v};
  v->reportedError = err;
  Value handler = v->errorHandler;
  Value args[1] = {err};
  ExecGuard eg(v, false);
  try {
    Value out;
    CallWith(v, handler, v->root, args, 1, out);
  } catch (ScriptError&) {
  }
}

void Raise(SQVM* v, const Value& err) {
  // lastError is stored before the handler runs. The handler is called only when the innermost
  // exec has raiseError set and no trap open, and it runs before the throw, so the C++ stack of
  // the failing call has not been unwound yet.
  v->lastError = err;
  if (!v->execs.empty() && v->execs.back().raiseError && v->execs.back().traps == 0)
    CallErrorHandler(v, err);
  throw ScriptError{err};
}

void RaiseMsg(SQVM* v, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The text is built into an owned string and the argument list is closed first, because Raise
  // leaves by throwing and nothing after it would run.
  std::u16string m = FormatMsg(fmt, ap);
  va_end(ap);
  Raise(v, MakeString(v, std::move(m)));
}

Value MakeString(SQVM* v, std::u16string s) { return InternString(v->ss.get(), std::move(s)); }
Value MakeString(SQVM* v, const char16_t* s) {
  return InternString(v->ss.get(), s, std::char_traits<char16_t>::length(s));
}
Value MakeString(SQVM* v, const char16_t* p, size_t n) { return InternString(v->ss.get(), p, n); }

std::u16string PrintObjVal(const SQObject& o) {
  switch (o._type) {
    // At most 50 code units are kept, so a long string key cannot swell an error message.
    case OT_STRING: return str(o)->s.substr(0, 50);
    case OT_INTEGER: return intToString(o._unVal.nInteger);
    case OT_FLOAT: return floatToString14(o._unVal.fFloat).substr(0, 50);
    default: return typeName(o._type);
  }
}

[[noreturn]] static void RaiseIdx(SQVM* v, const Value& key) {
  // The local string keeps the characters alive while RaiseMsg formats them, since %s takes only a
  // pointer.
  std::u16string k = PrintObjVal(key);
  RaiseMsg(v, u"the index '%s' does not exist", k.c_str());
}

// ---- truth, equality, comparison ----
bool Equals(const Value& a, const Value& b) {
  // Values of one type go to keyEquals. An integer and a float are compared as floats, so 16777217
  // equals 16777216.0 because the integer rounds on conversion. All other mixed pairs are unequal,
  // and no metamethod is called here.
  if (a._type == b._type) return keyEquals(a, b);
  if (sq_isnumeric(a) && sq_isnumeric(b)) {
    float x = a._type == OT_INTEGER ? static_cast<float>(a._unVal.nInteger) : a._unVal.fFloat;
    float y = b._type == OT_INTEGER ? static_cast<float>(b._unVal.nInteger) : b._unVal.fFloat;
    return x == y;
  }
  return false;
}

static float ToF(const SQObject& o) {
  return o._type == OT_INTEGER ? static_cast<float>(o._unVal.nInteger) : o._unVal.fFloat;
}

void CallMeta(SQVM* v, const Value& mm, const Value& self, const Value* args, int nargs,
                     Value& out) {
  // The error is carried out of the block so that the guard is destroyed before Raise looks at
  // v->execs to decide on the handler. Unlike MetaGet and MetaSet, a thrown null is passed on like
  // any other error.
  Value err;
  {
    ExecGuard eg(v, false);
    try {
      CallWith(v, mm, self, args, nargs, out);
      return;
    } catch (ScriptError& e) {
      err = e.value;
    }
  }
  Raise(v, err);
}

int Compare(SQVM* v, const Value& a, const Value& b) {
  if (a._type == b._type) {
    switch (a._type) {
      case OT_INTEGER: return a.i() == b.i() ? 0 : a.i() < b.i() ? -1 : 1;
      case OT_FLOAT: return a.f() == b.f() ? 0 : a.f() < b.f() ? -1 : 1;
      case OT_STRING: {
        // Strings are ordered by UTF-16 code unit, not by locale, and the result is reduced to -1,
        // 0 or 1.
        int c = str(a)->s.compare(str(b)->s);
        return c == 0 ? 0 : c < 0 ? -1 : 1;
      }
      case OT_NULL: return 0;
      case OT_BOOL: return a._unVal.nBool == b._unVal.nBool ? 0 : a._unVal.nBool < b._unVal.nBool ? -1 : 1;
      case OT_TABLE: case OT_INSTANCE: case OT_USERDATA: {
        // An object equals itself without running its _cmp.
        if (a.gc() == b.gc()) return 0;
        Value mm;
        // Only the left operand is asked for _cmp. Without one, control falls through to the
        // ordering by address below.
        if (GetMetaMethod(v, a, MT_CMP, mm)) {
          Value res;
          CallMeta(v, mm, a, &b, 1, res);
          if (res._type != OT_INTEGER) RaiseMsg(v, u"_cmp must return an integer");
          return res.i();  // as it is: <=> gives it to the script
        }
        [[fallthrough]];
      }
      default:
        // Ordering by address is consistent while the objects live, but says nothing about their
        // contents and can differ from run to run.
        if (a._unVal.pGc == b._unVal.pGc) return 0;
        return a._unVal.pUserPointer < b._unVal.pUserPointer ? -1 : 1;
    }
  }
  // Reached only for an integer against a float, as equal types returned above. The integer is
  // converted, so 2 against 2.5 gives -1.
  if (sq_isnumeric(a) && sq_isnumeric(b)) {
    float x = ToF(a), y = ToF(b);
    return x == y ? 0 : x < y ? -1 : 1;
  }
  // Null sorts below every other type. Two nulls were already found equal in the switch, so only
  // one side can be null here.
  if (a._type == OT_NULL) return -1;
  if (b._type == OT_NULL) return 1;
  std::u16string x = PrintObjVal(a), y = PrintObjVal(b);
  RaiseMsg(v, u"comparison between '%s' and '%s'", x.c_str(), y.c_str());
}

// ---- metamethods and delegates ----
bool GetMetaMethod(SQVM* v, const Value& obj, int mm, Value& out) {
  switch (obj._type) {
    case OT_TABLE: {
      // Metamethods of a table are looked up in its delegate, not in the table itself: a _get slot
      // stored directly in a table is plain data and has no effect on access to that table.
      Table* d = tab(obj)->delegate;
      return d && d->get(v->metaNames[mm], out);
    }
    case OT_USERDATA: {
      Table* d = ud(obj)->delegate;
      return d && d->get(v->metaNames[mm], out);
    }
    case OT_INSTANCE: {
      // Instances use an array in their class, indexed by the metamethod number, so no name lookup
      // is needed. Null marks one that is not defined.
      const Value& m = inst(obj)->cls->metamethods[mm];
      if (m.isNull()) return false;
      out = m;
      return true;
    }
    default:
      return false;
  }
}

Value DefaultDelegate(SQVM* v, SQObjectType t) {
  // Integers, floats and bools share one delegate, and so do both kinds of closure. Types not
  // listed give null, which is why GetRaw checks for a table before searching the result.
  switch (t) {
    case OT_TABLE: return v->defaultDelegates[DD_TABLE];
    case OT_ARRAY: return v->defaultDelegates[DD_ARRAY];
    case OT_STRING: return v->defaultDelegates[DD_STRING];
    case OT_INTEGER: case OT_FLOAT: case OT_BOOL: return v->defaultDelegates[DD_NUMBER];
    case OT_CLOSURE: case OT_NATIVECLOSURE: return v->defaultDelegates[DD_CLOSURE];
    case OT_CLASS: return v->defaultDelegates[DD_CLASS];
    case OT_INSTANCE: return v->defaultDelegates[DD_INSTANCE];
    case OT_GENERATOR: return v->defaultDelegates[DD_GENERATOR];
    case OT_THREAD: return v->defaultDelegates[DD_THREAD];
    case OT_WEAKREF: return v->defaultDelegates[DD_WEAKREF];
    default: return Value();
  }
}

static bool NumIndex(const Value& key, SQInteger& idx) {
  if (key._type == OT_INTEGER) { idx = key.i(); return true; }
  // Float indexes are accepted after conversion to an integer. Bools and strings are refused,
  // which lets callers treat such keys as names instead.
  if (key._type == OT_FLOAT) { idx = floatToInt(key.f()); return true; }
  return false;
}

// _get of obj: 1 found, 0 not found (the metamethod threw null or is missing).
static int MetaGet(SQVM* v, const Value& obj, const Value& key, Value& out) {
  Value mm;
  if (!GetMetaMethod(v, obj, MT_GET, mm)) return 0;
  Value err;
  {
    ExecGuard eg(v, false);
    try {
      CallWith(v, mm, obj, &key, 1, out);
      return 1;
    } catch (ScriptError& e) {
      // A null thrown by _get means "no such key": the caller goes on to its next place to look.
      // Any other error is raised again once the guard is gone.
      if (e.value.isNull()) return 0;
      err = e.value;
    }
  }
  Raise(v, err);
}

namespace {
// Declared ahead because Get and GetRaw call each other for delegates and for the root table.
bool GetRaw(SQVM* v, const Value& obj, const Value& key, Value& out, bool rootFallback);
}

bool Get(SQVM* v, const Value& obj, const Value& key, Value& out, bool rootFallback) {
  if (!GetRaw(v, obj, key, out, rootFallback)) return false;
  // Weak references are resolved here, in one place for all the sources GetRaw can find a value
  // in.
  DerefWeak(out);
  return true;
}

namespace {
bool GetRaw(SQVM* v, const Value& obj, const Value& key, Value& out, bool rootFallback) {
  switch (obj._type) {
    case OT_TABLE: {
      Table* t = tab(obj);
      // The table's own slot comes first, and a slot that holds null still counts as found because
      // the node is tested, not its value.
      if (Table::Node* n = t->find(key)) { out = n->val; return true; }
      if (t->delegate) {
        // The delegate is searched with a full Get, so its own delegates, its _get and the default
        // table delegate are all tried before the _get of obj. A name in the default delegate
        // therefore hides that key from _get.
        if (Get(v, Value(t->delegate), key, out, false)) return true;
        if (MetaGet(v, obj, key, out)) return true;
      }
      break;
    }
    case OT_ARRAY: {
      SQInteger idx;
      if (NumIndex(key, idx)) {
        Array* a = arr(obj);
        if (idx >= 0 && static_cast<size_t>(idx) < a->v.size()) { out = a->v[idx]; return true; }
        // A numeric index out of range fails at once, without trying the default delegate or the
        // root: index 3 or -1 on an array of 3 is simply missing. Other keys, such as method
        // names, go on to the default delegate.
        return false;
      }
      break;
    }
    case OT_STRING: {
      SQInteger idx;
      if (NumIndex(key, idx)) {
        String* s = str(obj);
        // Indexing a string gives the code unit as an integer, so index 1 of "ab" gives 98, not
        // "b".
        if (idx >= 0 && static_cast<size_t>(idx) < s->s.size()) { out = Value::Int(s->s[idx]); return true; }
        return false;
      }
      break;
    }
    case OT_INSTANCE:
      // Members win over _get, and _get wins over the default instance delegate searched at the
      // end.
      if (inst(obj)->get(key, out)) return true;
      if (MetaGet(v, obj, key, out)) return true;
      break;
    case OT_CLASS:
      if (cls(obj)->getMember(key, out)) return true;
      break;
    case OT_USERDATA:
      if (MetaGet(v, obj, key, out)) return true;
      break;
    default:
      break;
  }
  // Common last steps for keys not found above: the built-in delegate of the type, then the root
  // table if asked for. The root is searched with rootFallback false, otherwise a missing key
  // would recurse without end.
  Value dd = DefaultDelegate(v, obj._type);
  if (dd._type == OT_TABLE && tab(dd)->get(key, out)) return true;
  if (rootFallback && v->root._type == OT_TABLE) return Get(v, v->root, key, out, false);
  return false;
}
}  // namespace

void GetOrRaise(SQVM* v, const Value& obj, const Value& key, Value& out, bool rootFallback) {
  if (!Get(v, obj, key, out, rootFallback)) RaiseIdx(v, key);
}

bool RawGet(SQVM* v, const Value& obj, const Value& key, Value& out) {
  (void)v;
  // Raw access skips delegates, metamethods, default delegates and the root, but still resolves a
  // weak reference as Get does. Strings are not indexed here, although RawIn accepts them.
  bool found = false;
  switch (obj._type) {
    case OT_TABLE: found = tab(obj)->get(key, out); break;
    case OT_INSTANCE: found = inst(obj)->get(key, out); break;
    case OT_CLASS: found = cls(obj)->getMember(key, out); break;
    case OT_ARRAY: {
      SQInteger idx;
      if (!NumIndex(key, idx)) return false;
      Array* a = arr(obj);
      if (idx < 0 || static_cast<size_t>(idx) >= a->v.size()) return false;
      out = a->v[idx];
      found = true;
      break;
    }
    default: return false;
  }
  if (found) DerefWeak(out);
  return found;
}

bool RawIn(const Value& obj, const Value& key) {
  SQInteger idx;
  switch (obj._type) {
    case OT_TABLE: return tab(obj)->find(key) != nullptr;
    // An instance has no name table of its own, so the test is made on the members of its class.
    case OT_INSTANCE: return inst(obj)->cls->members->find(key) != nullptr;
    case OT_CLASS: return cls(obj)->members->find(key) != nullptr;
    case OT_ARRAY: return NumIndex(key, idx) && idx >= 0 && static_cast<size_t>(idx) < arr(obj)->v.size();
    case OT_STRING: return NumIndex(key, idx) && idx >= 0 && static_cast<size_t>(idx) < str(obj)->s.size();
    default: return false;
  }
}

void RawSet(SQVM* v, const Value& obj, const Value& key, const Value& val) {
  switch (obj._type) {
    case OT_TABLE:
      if (key.isNull()) RaiseMsg(v, u"null cannot be used as index");
      // Unlike TrySet, this creates the slot when the key is absent, and neither the delegate nor
      // _set is consulted.
      tab(obj)->set(key, val);
      return;
    case OT_INSTANCE:
      if (!inst(obj)->set(key, val)) RaiseIdx(v, key);
      return;
    case OT_CLASS:
      if (key.isNull()) RaiseMsg(v, u"null cannot be used as index");
      if (!cls(obj)->newSlot(key, val, false))
        RaiseMsg(v, u"trying to modify a class that has already been instantiated");
      return;
    case OT_ARRAY: {
      SQInteger idx;
      if (!NumIndex(key, idx)) RaiseMsg(v, u"indexing array with %s", typeName(key._type));
      Array* a = arr(obj);
      // Storing never grows an array: the index must already exist.
      if (idx < 0 || static_cast<size_t>(idx) >= a->v.size()) RaiseIdx(v, key);
      a->v[idx] = val;
      return;
    }
    default:
      RaiseMsg(v, u"trying to set '%s'", typeName(obj._type));
  }
}

// _set of obj: true when handled.
static bool MetaSet(SQVM* v, const Value& obj, const Value& key, const Value& val) {
  Value mm;
  if (!GetMetaMethod(v, obj, MT_SET, mm)) return false;
  Value err;
  {
    ExecGuard eg(v, false);
    try {
      Value args[2] = {key, val};
      Value out;
      CallWith(v, mm, obj, args, 2, out);
      return true;
    } catch (ScriptError& e) {
      // As in MetaGet, a thrown null means "not handled", and the search for a place to store goes
      // on. The return value of _set is ignored.
      if (e.value.isNull()) return false;
      err = e.value;
    }
  }
  Raise(v, err);
}

// Set without the final index error: true when stored.
static bool TrySet(SQVM* v, const Value& obj, const Value& key, const Value& val) {
  switch (obj._type) {
    case OT_TABLE: {
      Table* t = tab(obj);
      // Assignment only overwrites a slot that exists; creating one is the work of NewSlot.
      if (Table::Node* n = t->find(key)) { n->val = val; return true; }
      if (t->delegate) {
        // The delegate chain is written to before _set is tried. If t lacks x and its delegate
        // holds x = 1, then t.x = 2 changes the delegate, and every table sharing that delegate
        // sees 2.
        if (TrySet(v, Value(t->delegate), key, val)) return true;
        if (MetaSet(v, obj, key, val)) return true;
      }
      return false;
    }
    case OT_INSTANCE:
      if (inst(obj)->set(key, val)) return true;
      return MetaSet(v, obj, key, val);
    case OT_USERDATA:
      return MetaSet(v, obj, key, val);
    case OT_ARRAY: {
      SQInteger idx;
      if (!NumIndex(key, idx)) RaiseMsg(v, u"indexing array with %s", typeName(key._type));
      Array* a = arr(obj);
      // Arrays raise here instead of returning false, as unsupported types do below, so Set never
      // tries the root table for them.
      if (idx < 0 || static_cast<size_t>(idx) >= a->v.size()) RaiseIdx(v, key);
      a->v[idx] = val;
      return true;
    }
    default:
      RaiseMsg(v, u"trying to set '%s'", typeName(obj._type));
  }
}

void Set(SQVM* v, const Value& obj, const Value& key, const Value& val, bool rootFallback) {
  // Arrays are let through because TrySet raises its own message for a key that is not a number.
  if (key.isNull() && obj._type != OT_ARRAY) RaiseMsg(v, u"null cannot be used as index");
  if (TrySet(v, obj, key, val)) return;
  if (rootFallback && v->root._type == OT_TABLE && TrySet(v, v->root, key, val)) return;
  RaiseIdx(v, key);
}

void NewSlot(SQVM* v, const Value& obj, const Value& key, const Value& val, bool isStatic) {
  if (key.isNull()) RaiseMsg(v, u"null cannot be used as index");
  switch (obj._type) {
    case OT_TABLE: {
      Table* t = tab(obj);
      // Only the table's own slots count here. A key that exists there is overwritten directly; a
      // new key goes to _newslot if there is one, and that metamethod then decides whether
      // anything is stored. A key found only in the delegate still counts as new.
      if (t->delegate && !t->find(key)) {
        Value mm;
        if (GetMetaMethod(v, obj, MT_NEWSLOT, mm)) {
          Value args[2] = {key, val};
          Value out;
          CallMeta(v, mm, obj, args, 2, out);
          return;
        }
      }
      t->set(key, val);
      return;
    }
    case OT_INSTANCE: {
      Value mm;
      if (GetMetaMethod(v, obj, MT_NEWSLOT, mm)) {
        Value args[2] = {key, val};
        Value out;
        CallMeta(v, mm, obj, args, 2, out);
        return;
      }
      RaiseMsg(v, u"class instances do not support the new slot operator");
    }
    case OT_CLASS:
      if (!cls(obj)->newSlot(key, val, isStatic)) {
        // newSlot can refuse for more than one reason, and the locked flag tells which message
        // fits.
        if (cls(obj)->locked) RaiseMsg(v, u"trying to modify a class that has already been instantiated");
        std::u16string k = PrintObjVal(key);
        RaiseMsg(v, u"the property '%s' already exists", k.c_str());
      }
      return;
    default:
      RaiseMsg(v, u"indexing %s with %s", typeName(obj._type), typeName(key._type));
  }
}

void DeleteSlot(SQVM* v, const Value& obj, const Value& key, Value& out) {
  switch (obj._type) {
    case OT_TABLE: case OT_INSTANCE: case OT_USERDATA: {
      Value mm;
      if (obj._type != OT_INSTANCE || true) {
        // When _delslot exists it replaces the deletion entirely, and its result becomes the value
        // of the delete expression.
        if (GetMetaMethod(v, obj, MT_DELSLOT, mm)) {
          CallMeta(v, mm, obj, &key, 1, out);
          return;
        }
      }
      if (obj._type == OT_TABLE) {
        // The value is read into out before the removal, so the caller receives what was deleted.
        // A missing key raises an error.
        if (!tab(obj)->get(key, out)) RaiseIdx(v, key);
        tab(obj)->remove(key);
        return;
      }
      RaiseMsg(v, u"cannot delete a slot from %s", typeName(obj._type));
    }
    default:
      RaiseMsg(v, u"attempt to delete a slot from a %s", typeName(obj._type));
  }
}

// ---- conversions ----
void ToString(SQVM* v, const Value& o, Value& out) {
  switch (o._type) {
    case OT_STRING: out = o; return;
    case OT_INTEGER: out = MakeString(v, intToString(o.i())); return;
    case OT_FLOAT: out = MakeString(v, floatToString(o.f())); return;
    case OT_BOOL: out = MakeString(v, o._unVal.nBool ? u"true" : u"false"); return;
    case OT_TABLE: case OT_INSTANCE: case OT_USERDATA: {
      Value mm;
      if (GetMetaMethod(v, o, MT_TOSTRING, mm)) {
        Value res;
        CallMeta(v, mm, o, nullptr, 0, res);
        // A _tostring result that is not a string is dropped and the type and address form below
        // is used. This keeps the rule that out is a string whenever ToString returns.
        if (res._type == OT_STRING) { out = res; return; }
      }
      break;
    }
    default: break;
  }
  char buf[32];
  // Types ordered below OT_USERPOINTER print a zero address. For the others only the low 32 bits
  // are shown, so 0x7F0012345678 appears as 0x12345678 and two objects may print alike on a 64-bit
  // platform.
  uintptr_t p = o._type >= OT_USERPOINTER ? reinterpret_cast<uintptr_t>(o._unVal.pUserPointer) : 0;
  snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(p & 0xFFFFFFFFu));
  std::u16string r(1, u'(');
  r += typeName(o._type);
  r += u" : 0x";
  r += asciiToU16(buf);
  r += u')';
  out = MakeString(v, std::move(r));
}

std::u16string ToU16(SQVM* v, const Value& o) {
  Value s;
  ToString(v, o, s);
  // Reading the result as a string relies on ToString producing nothing else. The text is returned
  // as a copy because s ends with this call.
  return str(s)->s;
}

void TypeOf(SQVM* v, const Value& o, Value& out) {
  // Tables are not asked for _typeof, and what the metamethod returns is passed on without a type
  // check.
  if (o._type == OT_INSTANCE || o._type == OT_USERDATA) {
    Value mm;
    if (GetMetaMethod(v, o, MT_TYPEOF, mm)) {
      CallMeta(v, mm, o, nullptr, 0, out);
      return;
    }
  }
  out = MakeString(v, typeName(o._type));
}

void Clone(SQVM* v, const Value& o, Value& out) {
  switch (o._type) {
    case OT_TABLE: {
      Table* src = tab(o);
      Table* t = new Table(v->ss.get());
      Value tv(t);
      // The copy is shallow: nested tables and arrays stay shared with the source. Nodes with a
      // null key hold no entry, null being refused as an index, and are skipped.
      for (auto& n : src->nodes)
        if (n.key._type != OT_NULL) t->set(n.key, n.val);
      // The delegate is shared, not cloned, and must be set before the lookup below, which finds
      // _cloned through it.
      t->setDelegate(src->delegate);
      Value mm;
      if (GetMetaMethod(v, tv, MT_CLONED, mm)) {
        Value r;
        // _cloned runs with the new object as self and the source as its argument. Its result is
        // ignored, so it can adjust the copy but not replace it.
        CallMeta(v, mm, tv, &o, 1, r);
      }
      out = tv;
      return;
    }
    case OT_INSTANCE: {
      Instance* src = inst(o);
      Instance* i = new (src->cls) Instance(v->ss.get(), src->cls);
      Value iv(i);
      for (size_t k = 0; k < i->values.size() && k < src->values.size(); k++) i->values[k] = src->values[k];
      i->hook = nullptr;
      Value mm;
      if (GetMetaMethod(v, iv, MT_CLONED, mm)) {
        Value r;
        CallMeta(v, mm, iv, &o, 1, r);
      }
      out = iv;
      return;
    }
    case OT_ARRAY: {
      Array* a = new Array(v->ss.get());
      Value av(a);
      a->v = arr(o)->v;
      // The size is reported after the elements are copied, since the capacity of the new vector
      // is known only then.
      v->ss->adjust(a, 64 + a->v.capacity() * sizeof(Value));
      out = av;
      return;
    }
    default:
      RaiseMsg(v, u"cloning a %s", typeName(o._type));
  }
}

// ---- arithmetic ----
static const char16_t kOpChars[] = u"+-*/%&|^";

void ConcatPiece::readOther(SQVM* v, const Value& o) {
  if (o._type == OT_INTEGER) {
    // Integers are written into the piece's own buffer, so no string object is made for them. As p
    // then points into the piece itself, the piece must stay where it is until the text has been
    // used.
    n = intToChars(o.i(), digits);
    p = digits;
    return;
  }
  // keep holds the converted string, so that p stays valid after ToString returns.
  ToString(v, o, keep);
  p = str(keep)->s.data();
  n = str(keep)->s.size();
}

void Arith(SQVM* v, int op, const Value& a, const Value& b, Value& out) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    // Add, subtract and multiply are done unsigned because signed overflow is undefined in C++.
    // The result wraps: 2147483647 + 1 gives -2147483648.
    uint32_t x = static_cast<uint32_t>(a.i()), y = static_cast<uint32_t>(b.i());
    switch (op) {
      case OP_ADD: out.setInt(static_cast<SQInteger>(x + y)); return;
      case OP_SUB: out.setInt(static_cast<SQInteger>(x - y)); return;
      case OP_MUL: out.setInt(static_cast<SQInteger>(x * y)); return;
      case OP_DIV:
        if (b.i() == 0) RaiseMsg(v, u"division by zero");
        // The one quotient that does not fit 32 bits is given its wrapped value, since the plain
        // division is undefined and can trap. Other quotients truncate toward zero, so -7 / 2 is
        // -3.
        if (b.i() == -1 && a.i() == INT32_MIN) { out.setInt(INT32_MIN); return; }
        out.setInt(a.i() / b.i());
        return;
      case OP_MOD:
        if (b.i() == 0) RaiseMsg(v, u"modulo by zero");
        // Any remainder by -1 is 0, and answering directly avoids the undefined INT32_MIN % -1.
        // Otherwise the sign follows the left operand: -7 % 2 is -1.
        if (b.i() == -1) { out.setInt(0); return; }
        out.setInt(a.i() % b.i());
        return;
    }
  }
  if (sq_isnumeric(a) && sq_isnumeric(b)) {
    // One float operand is enough to make the whole operation float. Division by zero raises no
    // error here, and fmod keeps the sign of the left operand: -7.5 % 2 gives -1.5.
    float x = ToF(a), y = ToF(b);
    switch (op) {
      case OP_ADD: out.setFloat(x + y); return;
      case OP_SUB: out.setFloat(x - y); return;
      case OP_MUL: out.setFloat(x * y); return;
      case OP_DIV: out.setFloat(x / y); return;
      case OP_MOD: out.setFloat(std::fmod(x, y)); return;
    }
  }
  // One string is enough to turn + into concatenation. This is tested before metamethods, so a
  // table with _add plus a string is joined as text and _add is not called.
  if (op == OP_ADD && (a._type == OT_STRING || b._type == OT_STRING)) {
    // Both texts are read where they stand and the result is written once, at its final size,
    // after the memory cap has accepted that size (a doubling string costs one copy a step).
    ConcatPiece x, y;
    x.read(v, a);
    y.read(v, b);
    // The size is counted in bytes, two per code unit: 10 and 5 units ask for 30. The sum is made
    // in 64 bits so that it cannot overflow before the check.
    if (v->ss->wouldExceed((static_cast<int64_t>(x.n) + static_cast<int64_t>(y.n)) * 2))
      RaiseMsg(v, u"out of memory");
    TextBuffer buf(v->ss.get());
    std::u16string& s = buf.s;
    s.reserve(x.n + y.n);
    s.append(x.p, x.n).append(y.p, y.n);
    out = a._type == OT_STRING ? InternString(v->ss.get(), s.data(), s.size(), str(a)) : MakeString(v, s.data(), s.size());
    return;
  }
  if (a._type == OT_TABLE || a._type == OT_INSTANCE || a._type == OT_USERDATA) {
    static const int kMM[] = {MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_MODULO};
    Value mm;
    // Only the left operand is asked for a metamethod, so 2 + instance raises the error below. The
    // operator number indexes kMM directly, and kMM must therefore keep the order of the OP_ADD to
    // OP_MOD values.
    if (op <= OP_MOD && GetMetaMethod(v, a, kMM[op], mm)) {
      // The result is collected apart from out, so the operands stay intact during the call even
      // if out is one of them.
      Value res;
      CallMeta(v, mm, a, &b, 1, res);
      out = std::move(res);
      return;
    }
  }
  // kOpChars is indexed by the operator number too, so its order must match the opcode values.
  RaiseMsg(v, u"arith op %c on between '%s' and '%s'", static_cast<int>(kOpChars[op]),
           typeName(a._type), typeName(b._type));
}

void Bitwise(SQVM* v, int op, const Value& a, const Value& b, Value& out) {
  // Both sides must be integers: floats are not converted, and no metamethod is tried.
  if (a._type != OT_INTEGER || b._type != OT_INTEGER)
    RaiseMsg(v, u"bitwise op between '%s' and '%s'", typeName(a._type), typeName(b._type));
  SQInteger x = a.i(), y = b.i();
  // The shift count is reduced to 0..31, because shifting a 32-bit value by 32 or more is
  // undefined. So 1 << 33 shifts by 1 and gives 2.
  uint32_t ux = static_cast<uint32_t>(x), sh = static_cast<uint32_t>(y) & 31u;
  switch (op) {
    case OP_AND: out.setInt(x & y); return;
    case OP_OR: out.setInt(x | y); return;
    case OP_XOR: out.setInt(x ^ y); return;
    // The left shift works on the unsigned copy, so bits moved into or past the sign position are
    // well defined.
    case OP_SHL: out.setInt(static_cast<SQInteger>(ux << sh)); return;
    // This shift keeps the sign while OP_USHR fills with zeros: -8 shifted by 1 gives -4 here and
    // 2147483644 there.
    case OP_SHR: out.setInt(x >> sh); return;
    case OP_USHR: out.setInt(static_cast<SQInteger>(ux >> sh)); return;
  }
}

}  // namespace sqi
