// The standard error report: runtime error handler, compile error report and call stack.
#include "platform/debug_log.h"
#include "squirrel/sq_vm.h"
#include "squirrel/sqstdlib.h"

using namespace sqi;

namespace {

// Prints error reports through the VM's error function, or through its ordinary print function
// when no error function is set; with neither, nothing is printed. sqstd_seterrorhandlers puts the
// reports in force: the runtime handler prints the thrown value and then walks the call records
// and locals with sqstd_printcallstack, while the compile handler prints one line.
SQPRINTFUNCTION ErrFunc(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  return pf ? pf : sq_getprintfunc(v);
}

SQInteger aux_errorhandler(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = ErrFunc(v);
  if (pf) {
    const SQChar* err = nullptr;
    if (sq_gettop(v) >= 1) {
      // Index 1 is `this` and index 2 the thrown value. A thrown value that is not a string makes
      // sq_getstring fail and is reported as unknown.
      if (SQ_SUCCEEDED(sq_getstring(v, 2, &err))) pf(v, u"\nAN ERROR HAS OCCURED [%s]\n", err);
      else pf(v, u"\nAN ERROR HAS OCCURED [unknown]\n");
      sqstd_printcallstack(v);
    }
  }
  return 0;
}

void aux_compiler_error(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                        SQInteger column) {
  SQPRINTFUNCTION pf = ErrFunc(v);
  if (pf) pf(v, u"%s line = (%d) column = (%d) : error %s\n", source, line, column, desc);
}

}  // namespace

void sqstd_printcallstack(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = ErrFunc(v);
  if (!pf || v->closed) return;
  pf(v, u"\nCALLSTACK\n");
  // Level 0 is the function calling this one (the error handler), as in the stock library.
  for (size_t level = 1; level < v->calls.size(); level++) {
    // The newest record is at the back, so the walk goes from there to the front: with 4 records,
    // level 1 reads calls[2] and level 3 reads calls[0].
    const CallInfo& ci = v->calls[v->calls.size() - 1 - level];
    std::u16string fn = u"unknown", src = u"unknown";
    SQInteger line = ci.line;
    if (ci.closure->type == OT_CLOSURE) {
      FuncProto* p = static_cast<Closure*>(ci.closure)->proto.get();
      if (p && !p->name.empty()) fn = p->name;
      if (p) src = p->source;
    } else {
      NativeClosure* nc = static_cast<NativeClosure*>(ci.closure);
      if (nc->name._type == OT_STRING) fn = str(nc->name)->s;
      src = u"NATIVE";
      // A native function has no source line, so -1 replaces the record's line.
      line = -1;
    }
    pf(v, u"*FUNCTION [%s()] %s line [%d]\n", fn.c_str(), src.c_str(), line);
  }
  pf(v, u"\nLOCALS\n");
  for (SQUnsignedInteger level = 0; level < 10; level++) {
    const SQChar* name;
    // sq_getlocal pushes the value of the local and returns its name. It returns null and pushes
    // nothing past the last one, which ends the level.
    for (SQUnsignedInteger seq = 0; (name = sq_getlocal(v, level, seq)); seq++) {
      std::u16string nm = name;
      switch (sq_gettype(v, -1)) {
        case OT_NULL: pf(v, u"[%s] NULL\n", nm.c_str()); break;
        case OT_INTEGER: {
          SQInteger i;
          sq_getinteger(v, -1, &i);
          pf(v, u"[%s] %d\n", nm.c_str(), i);
          break;
        }
        case OT_FLOAT: {
          SQFloat f;
          sq_getfloat(v, -1, &f);
          pf(v, u"[%s] %.14g\n", nm.c_str(), static_cast<double>(f));
          break;
        }
        case OT_USERPOINTER: pf(v, u"[%s] USERPOINTER\n", nm.c_str()); break;
        case OT_STRING: {
          const SQChar* s;
          sq_getstring(v, -1, &s);
          pf(v, u"[%s] \"%s\"\n", nm.c_str(), s);
          break;
        }
        case OT_TABLE: pf(v, u"[%s] TABLE\n", nm.c_str()); break;
        case OT_ARRAY: pf(v, u"[%s] ARRAY\n", nm.c_str()); break;
        case OT_CLOSURE: pf(v, u"[%s] CLOSURE\n", nm.c_str()); break;
        case OT_NATIVECLOSURE: pf(v, u"[%s] NATIVECLOSURE\n", nm.c_str()); break;
        case OT_GENERATOR: pf(v, u"[%s] GENERATOR\n", nm.c_str()); break;
        case OT_USERDATA: pf(v, u"[%s] USERDATA\n", nm.c_str()); break;
        case OT_THREAD: pf(v, u"[%s] THREAD\n", nm.c_str()); break;
        case OT_CLASS: pf(v, u"[%s] CLASS\n", nm.c_str()); break;
        case OT_INSTANCE: pf(v, u"[%s] INSTANCE\n", nm.c_str()); break;
        case OT_WEAKREF: pf(v, u"[%s] WEAKREF\n", nm.c_str()); break;
        case OT_BOOL: {
          SQBool b;
          sq_getbool(v, -1, &b);
          pf(v, u"[%s] %s\n", nm.c_str(), b ? u"true" : u"false");
          break;
        }
        default: break;
      }
      // Drops the value sq_getlocal pushed, also for a type the switch does not print; otherwise
      // the stack would grow with every local.
      sq_pop(v, 1);
    }
  }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  if (!v || v->closed) return;
  // Deliberate difference from stock 3.0.7: a compile handler the host set stays in force.
  if (!v->compileErrorFunc) {
    sq_setcompilererrorhandler(v, aux_compiler_error);
    // Marks the compile handler in force as the one from here. On a second call compileErrorFunc
    // is already set, so only the runtime handler is installed again.
    v->stdCompileHandler = true;
  }
  sq_newclosure(v, aux_errorhandler, 0);
  // Takes the closure just pushed off the stack, so the caller's stack is left as it was.
  sq_seterrorhandler(v);
}
