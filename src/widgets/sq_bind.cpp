// Document scripts: machines, loading, the calls into a script, script functions, element links
// and the diagnostics (see sq_bind.h). The bound classes and tables are in sq_bind_classes.cpp.
#include "widgets/sq_bind.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "anim/value.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "squirrel/sqstdlib.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "widgets/sq_bind_internal.h"
#include "widgets/sq_io.h"

// --- Diagnostics ------------------------------------------------------------------------------------

void SqBind_log(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = Fmt_VString(format, args);
  va_end(args);
  SqIO_writeLog(text);
}

void SqBind_printError(HSQUIRRELVM, const SQChar* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = Fmt_VString(format, args);
  va_end(args);
  SqIO_writeLog(text);
}

void SqBind_compileError(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line, SQInteger) {
  SqBind_log(u"%s(%d):%s\r\n", source ? source : u"", int(line), description ? description : u"");
}

void SqBind_DumpStack(HSQUIRRELVM v) {
  SQInteger size = sq_gettop(v);
  SqBind_log(u"> stack %d\r\n", int(size));
  for (SQInteger i = 1; i <= size; ++i) {
    std::u16string type;
    switch (sq_gettype(v, i)) {
      case OT_USERPOINTER: {
        SQUserPointer p = nullptr;
        sq_getuserpointer(v, i, &p);
        type = Fmt_String(u"userpointer '%p'", p);
        break;
      }
      case OT_NULL: type = u"null"; break;
      case OT_BOOL: type = u"bool"; break;
      case OT_INTEGER: type = u"integer"; break;
      case OT_FLOAT: type = u"float"; break;
      case OT_STRING: {
        const SQChar* s = u"";
        sq_getstring(v, i, &s);
        type = u"string '" + std::u16string(s) + u"'";
        break;
      }
      case OT_ARRAY: type = u"array"; break;
      case OT_CLOSURE: type = u"closure(function)"; break;
      case OT_NATIVECLOSURE: type = u"native closure(C function)"; break;
      case OT_GENERATOR: type = u"generator"; break;
      case OT_THREAD: type = u"thread"; break;
      case OT_FUNCPROTO: type = u"funcproto"; break;
      case OT_CLASS: type = u"class"; break;
      case OT_WEAKREF: type = u"weakref"; break;
      case OT_OUTER: type = u"outer"; break;
      case OT_TABLE: type = u"table"; break;
      case OT_USERDATA: type = u"userdata"; break;
      case OT_INSTANCE: type = u"instance"; break;
      default: type = u"unknown"; break;
    }
    SqBind_log(u" %d/%d) %s\r\n", int(i), int(i - size - 1), type.c_str());
  }
  if (size == 0) return;
  SqBind_log(u" top: %d\r\n", int(size));
  sq_getlasterror(v);
  const SQChar* error = nullptr;
  if (sq_gettype(v, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -1, &error)) && error && *error)
    SqBind_log(u" lastError: %s\r\n", error);
  sq_pop(v, 1);
}

float SqBind_getFloat(HSQUIRRELVM v, SQInteger idx) {
  switch (sq_gettype(v, idx)) {
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(v, idx, &i);
      return float(i);
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(v, idx, &f);
      return f;
    }
    default: {
      HSQOBJECT o;
      sq_getstackobj(v, idx, &o);
      return sq_objtofloat(&o);
    }
  }
}

int32_t SqBind_getInt(HSQUIRRELVM v, SQInteger idx) {
  if (sq_gettype(v, idx) == OT_INTEGER) {
    SQInteger i = 0;
    sq_getinteger(v, idx, &i);
    return i;
  }
  float f = SqBind_getFloat(v, idx);
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return int32_t(f);
}

// --- Machines -----------------------------------------------------------------------------------------

namespace {

// Whether an attribute name is "id" as the document's case-blind look-up finds it; ASCII names
// (all of them in practice) are compared here, others the general way.
bool isIdName(const char16_t* n) {
  auto general = [n] { return U16_ICmp(n, u"id") == 0; };
  if (n[0] >= 0x80) return general();
  if ((n[0] | 0x20) != u'i') return false;
  if (n[1] >= 0x80) return general();
  if ((n[1] | 0x20) != u'd') return false;
  return n[2] == 0 || (n[2] >= 0x80 && general());
}

// XmlNode_getAttr(element, u"id") for an event dispatched to an element (every click, every
// frame's updates).
const char16_t* elementId(const XmlNode* element) {
  for (const XmlAttr& a : element->attrs)
    if (isIdName(StrPool_text(a.name))) return XmlAttr_value(a);
  return u"";
}

SqMachine* machineOf(SVGLayerState* state) {
  if (!state) return nullptr;
  LockGuard guard(state->lock);
  auto* m = static_cast<SqMachine*>(state->scriptMachine);
  return m && !m->closed ? m : nullptr;
}

HSQOBJECT objectOf(const ScriptFunction* fn) {
  HSQOBJECT o;
  o._type = static_cast<SQObjectType>(fn->objectType);
  static_assert(sizeof(o._unVal) <= sizeof(fn->objectValue));
  std::memset(&o._unVal, 0, sizeof o._unVal);
  std::memcpy(&o._unVal, &fn->objectValue, sizeof o._unVal);
  return o;
}

// Everything the machine holds outside the interpreter is given up, then the interpreter is
// closed (finished later when the close comes from inside one of its calls).
void closeMachine(SqMachine* m) {
  if (m->closed) return;
  m->closed = true;
  HSQUIRRELVM v = m->vm;
  for (ScriptFunction* fn : m->functions) {
    HSQOBJECT o = objectOf(fn);
    sq_release(v, &o);
    fn->vm = nullptr;  // a tween that ends later calls nothing
  }
  m->functions.clear();
  for (HSQOBJECT& listener : m->listeners) sq_release(v, &listener);
  m->listeners.clear();
  for (auto& [name, string] : m->names) sq_release(v, &string);
  m->names.clear();
  for (SqMachine::RecentName& r : m->recent) r = {};
  std::vector<XmlNode*> created;
  created.swap(m->created);
  for (XmlNode* element : created) SqBind_forgetSubtree(element);
  for (XmlNode* element : created)
    if (!element->parent) XmlNode_delete(element);
  sq_close(v);
  if (m->depth == 0) delete m;
}

// The machine's root slot name called with the root table as this (no return value, errors
// raised); nothing when the slot is missing.
void callRootSlot(SqMachine* m, const char16_t* name) {
  HSQUIRRELVM v = m->vm;
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  SqMachine_pushName(m, name);
  // A plain look-up first: a missing name (most documents have no onUpdate, asked for in
  // every frame) would cost a raised and caught error the full way. A root table with a
  // delegate is asked the full way.
  bool found = SQ_SUCCEEDED(sq_rawget(v, -2));
  if (!found) {
    sq_getdelegate(v, -1);
    const bool delegated = sq_gettype(v, -1) != OT_NULL;
    sq_pop(v, 1);
    if (delegated) {
      SqMachine_pushName(m, name);
      found = SQ_SUCCEEDED(sq_get(v, -2));
    }
  }
  if (found) {
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQTrue);
  }
  sq_settop(v, top);
}

// Whether a cached name is this text, compared as the text is read (no separate measuring and
// no library call: the names are short). A cached name has no 0 inside (it was made from a text
// ending in 0), so a unit of the text equal to the name's is no 0 and the next one is still the
// text's.
inline bool sameText(const std::u16string& a, const char16_t* b) {
  const char16_t* x = a.data();
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i)
    if (x[i] != b[i]) return false;
  return b[n] == 0;
}

// The name's string when it is not among the names asked for last: from the cache, else made
// (and cached while the cache has room).
[[gnu::noinline]] void pushNameSlow(SqMachine* m, const char16_t* text) {
  std::u16string_view name(text);
  auto it = m->names.find(name);
  if (it != m->names.end()) {
    m->recent[m->recentNext++ % std::size(m->recent)] = {text, &*it};
    sq_pushobject(m->vm, it->second);
    return;
  }
  sq_pushstring(m->vm, name.data(), SQInteger(name.size()));
  if (m->names.size() >= kSqMaxCachedNames) return;
  HSQOBJECT string;
  sq_getstackobj(m->vm, -1, &string);
  sq_addref(m->vm, &string);
  m->names.emplace(std::u16string(name), string);
}

}  // namespace

void SqMachine_pushName(SqMachine* m, const char16_t* name) {
  for (const SqMachine::RecentName& r : m->recent) {
    if (r.text == name && r.entry && sameText(r.entry->first, name)) {
      sq_pushobject(m->vm, r.entry->second);
      return;
    }
  }
  pushNameSlow(m, name);
}

SqMachine* SqMachine_of(HSQUIRRELVM v) {
  auto* m = v ? static_cast<SqMachine*>(sq_getforeignptr(v)) : nullptr;
  return m && !m->closed ? m : nullptr;
}

HSQUIRRELVM SqBind_machine(SVGLayerState* state) {
  SqMachine* m = machineOf(state);
  return m ? m->vm : nullptr;
}

void SqBind_Setup(SVGLayerState* state) {
  if (!state) return;
  LockGuard guard(state->lock);
  if (state->scriptMachine) return;
  HSQUIRRELVM v = sq_open(1024);
  if (!v) return;
  auto* m = new SqMachine;
  m->vm = v;
  m->state = state;
  sq_setforeignptr(v, m);
  sq_setcompilererrorhandler(v, SqBind_compileError);
  sq_setprintfunc(v, SqBind_printError, SqBind_printError);
  sqstd_seterrorhandlers(v);
  sq_pushroottable(v);
  sqstd_register_bloblib(v);
  SqIO_RegisterLib(v);
  sqstd_register_systemlib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  SqBind_RegisterDate(v);
  SqBind_RegisterSVGDocument(v);
  SqBind_RegisterSVGElement(v);
  SqBind_RegisterTweener(v);
  SqBind_RegisterSystem(v);
  sq_pop(v, 1);
  SVGLayerState_setScript(state, m);
}

bool SqBind_LoadScript(SVGLayerState* state, const char16_t* path) {
  SqMachine* m = machineOf(state);
  if (!m) return false;
  SqMachineCall call(m);
  if (SQ_SUCCEEDED(SqIO_LoadFile(m->vm, path, true))) return true;
  SqBind_log(u"script load error: %s\r\n", path ? path : u"");
  return false;
}

void SqBind_MakeDocument(SVGLayerState* state) {
  SqMachine* m = machineOf(state);
  if (!m || !state->document) return;
  SqMachineCall call(m);
  HSQUIRRELVM v = m->vm;
  SQInteger bodies = sq_gettop(v);  // the compiled bodies the loads left, in document order
  sq_pushroottable(v);
  sq_pushstring(v, u"document", -1);
  bool made = false;
  if (SqIO_pushRegistryClass(v, u"SVGDocument")) {
    sq_pushuserpointer(v, state->document);
    if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue))) {
      sq_remove(v, -2);  // the class
      made = SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse));
    }
  }
  sq_settop(v, bodies);
  if (!made) return;
  SqBind_log(u"make document\r\n");
  for (SQInteger i = 1; i <= bodies && !m->closed; ++i) {
    if (sq_gettype(v, i) != OT_CLOSURE) continue;
    sq_push(v, i);
    sq_pushroottable(v);
    sq_call(v, 1, SQTrue, SQTrue);
    sq_settop(v, bodies);
  }
  if (m->closed) return;
  sq_settop(v, 0);  // each body runs once
  SqBind_DumpStack(v);
}

void SqBind_callGlobal(SVGLayerState* state, const char16_t* name) {
  SqMachine* m = machineOf(state);
  if (!m || !name) return;
  SqMachineCall call(m);
  callRootSlot(m, name);
}

bool SqBind_hasGlobal(SVGLayerState* state, const char16_t* name) {
  SqMachine* m = machineOf(state);
  if (!m || !name) return false;
  SqMachineCall call(m);
  HSQUIRRELVM v = m->vm;
  // The answer stands while the root table keeps its keys and delegate (a step's clock asks
  // for the same name each frame).
  SqMachine::GlobalAnswer& last = m->lastGlobal;
  const uint64_t stamp = sq_getrootkeysstamp(v);
  if (stamp != 0 && stamp == last.stamp && last.name == name) return last.found;
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  SqMachine_pushName(m, name);
  bool found = SQ_SUCCEEDED(sq_rawget(v, -2));
  if (!found) {
    sq_getdelegate(v, -1);
    found = sq_gettype(v, -1) != OT_NULL;  // a root table with a delegate may have it
  }
  sq_settop(v, top);
  last.name = name, last.stamp = stamp, last.found = found;
  return found;
}

void svgScript_callFunction(SVGLayerState* state, const char16_t* name) {
  SqMachine* m = machineOf(state);
  if (!m || !name) return;
  SqMachineCall call(m);
  SqBind_log(u"svgScript_callFunction %s\r\n", name);
  callRootSlot(m, name);
  if (m->closed) return;
  SqBind_DumpStack(m->vm);
  sqstd_printcallstack(m->vm);
}

void SqBind_dispatchEvent(XmlNode* element, const char16_t* event) {
  SVGNode* node = SVGNode_fromElement(element);
  SqMachine* m = node ? machineOf(node->state) : nullptr;
  const char16_t* id = element ? elementId(element) : u"";
  if (!m || !*id || !event) return;
  SqMachineCall call(m);
  HSQUIRRELVM v = m->vm;
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  SqMachine_pushName(m, id);
  if (SQ_SUCCEEDED(sq_get(v, -2))) {
    SqMachine_pushName(m, event);
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
      sq_push(v, -2);  // the handler's table as this
      sq_call(v, 1, SQFalse, SQTrue);
    }
  }
  sq_settop(v, top);
}

void SqBind_closeVM(SVGLayerState* state) {
  if (!state) return;
  SqMachine* m;
  {
    LockGuard guard(state->lock);
    m = static_cast<SqMachine*>(state->scriptMachine);
    if (!m) return;
    SVGLayerState_setScript(state, nullptr);
  }
  closeMachine(m);
}

// --- Script functions ---------------------------------------------------------------------------------

ScriptFunction* SqBind_newFunction(HSQUIRRELVM v, SQInteger idx) {
  SqMachine* m = SqMachine_of(v);
  if (!m) return nullptr;
  HSQOBJECT o;
  if (SQ_FAILED(sq_getstackobj(v, idx, &o))) return nullptr;
  sq_addref(v, &o);
  uint64_t value = 0;
  std::memcpy(&value, &o._unVal, sizeof o._unVal);
  ScriptFunction* fn = ScriptFunction_new(m, o._type, value);
  m->functions.push_back(fn);
  return fn;
}

namespace {

void releaseFunction(ScriptFunction* fn) {
  auto* m = static_cast<SqMachine*>(fn->vm);
  if (!m) return;
  HSQOBJECT o = objectOf(fn);
  sq_release(m->vm, &o);
  m->functions.erase(std::remove(m->functions.begin(), m->functions.end(), fn), m->functions.end());
  fn->vm = nullptr;
}

// Arguments of a callback beyond this many are dropped (the machine's stack is finite).
constexpr SQInteger kMaxCallbackArgs = 64;

void callFunction(ScriptFunction* closure, ScriptFunction* args) {
  auto* m = closure ? static_cast<SqMachine*>(closure->vm) : nullptr;
  if (!m || m->closed) return;
  SqMachineCall call(m);
  HSQUIRRELVM v = m->vm;
  SQInteger top = sq_gettop(v);
  sq_pushobject(v, objectOf(closure));
  sq_pushroottable(v);
  SQInteger params = 1;
  if (args && args->vm == m && args->objectType == OT_ARRAY) {
    sq_pushobject(v, objectOf(args));
    SQInteger array = sq_gettop(v);
    SQInteger count = std::min(sq_getsize(v, array), kMaxCallbackArgs);
    for (SQInteger i = 0; i < count; ++i) {
      sq_pushinteger(v, i);
      if (SQ_FAILED(sq_get(v, array))) sq_pushnull(v);
    }
    sq_remove(v, array);
    params += count;
  }
  sq_call(v, params, SQFalse, SQTrue);
  sq_settop(v, top);
}

}  // namespace

void SqBind_callClosure(ScriptFunction* closure) { callFunction(closure, nullptr); }
void SqBind_callClosureWithArgs(ScriptFunction* closure, ScriptFunction* args) { callFunction(closure, args); }

void SqBind_fillScriptFunctionHooks(ScriptFunctionHooks* hooks) {
  *hooks = ScriptFunctionHooks{};
  hooks->releaseObject = [](void*, ScriptFunction* fn) { releaseFunction(fn); };
  hooks->callClosure = [](void*, ScriptFunction* fn) { SqBind_callClosure(fn); };
  hooks->callClosureWithArgs = [](void*, ScriptFunction* fn, ScriptFunction* args) {
    SqBind_callClosureWithArgs(fn, args);
  };
}

// --- Element links ------------------------------------------------------------------------------------

namespace {

struct LinkRegistry {
  std::mutex lock;
  std::unordered_map<XmlNode*, std::vector<SqElementLink*>> byElement;
};

LinkRegistry& links() {
  static LinkRegistry registry;
  return registry;
}

void unlinkLocked(LinkRegistry& r, SqElementLink* link) {
  auto it = r.byElement.find(link->element);
  if (it == r.byElement.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), link), list.end());
  if (list.empty()) r.byElement.erase(it);
}

}  // namespace

SqElementLink* SqElementLink_new(XmlNode* element) {
  auto* link = new SqElementLink;
  SqElementLink_point(link, element);
  return link;
}

void SqElementLink_free(SqElementLink* link) {
  if (!link) return;
  SqElementLink_point(link, nullptr);
  delete link;
}

void SqElementLink_point(SqElementLink* link, XmlNode* element) {
  LinkRegistry& r = links();
  std::lock_guard<std::mutex> guard(r.lock);
  if (link->element) unlinkLocked(r, link);
  link->element = element;
  if (element) r.byElement[element].push_back(link);
}

void SqBind_elementFreed(XmlNode* element) {
  LinkRegistry& r = links();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.byElement.empty()) return;
  auto it = r.byElement.find(element);
  if (it == r.byElement.end()) return;
  for (SqElementLink* link : it->second) link->element = nullptr;
  r.byElement.erase(it);
}

void SqBind_forgetSubtree(XmlNode* element) {
  if (!element) return;
  XmlNode_walk(element, [](XmlNode* e, void*) {
    SqBind_elementFreed(e);
    return 1;
  }, nullptr);
}

void SqBind_pushElement(HSQUIRRELVM v, XmlNode* element) {
  if (!element) {
    sq_pushnull(v);
    return;
  }
  SQInteger top = sq_gettop(v);
  if (SqIO_pushRegistryClass(v, u"SVGElement")) {
    sq_pushuserpointer(v, element);
    if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue))) {
      sq_remove(v, -2);  // the class
      return;
    }
  }
  sq_settop(v, top);
  sq_pushnull(v);
}
