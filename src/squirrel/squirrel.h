// The document script language: our own interpreter of Squirrel 3.0.7 (wide build) and its
// embedding interface. Strings are UTF-16 units (char16_t), integers 32-bit with wrap-around,
// floats 32-bit. Each VM is independent (one per document) and may run on any thread; a VM is
// used by one thread at a time.
//
// Differences from the stock library, chosen for safety:
//  - compiled closures (sq_writeclosure / sq_readclosure) are in this interpreter's own form,
//    checked through when read;
//  - the host can bound a script: call depth (a "stack overflow" error), an operation budget,
//    a memory cap and the compiler's nesting depth (see the sq_set*limit calls below); a new VM
//    has a budget and a cap already, and running out of memory is the script error "out of
//    memory", never the end of the host;
//  - sq_close reached while the VM is running (from a native or handler of the same VM) is
//    deferred until its frames have unwound; the VM handle stays valid (and inert) meanwhile.
#pragma once
#include <cstddef>
#include <cstdint>

typedef int32_t SQInteger;
typedef uint32_t SQUnsignedInteger;
typedef uint32_t SQHash;
typedef int32_t SQInt32;
typedef float SQFloat;
typedef char16_t SQChar;
typedef int32_t SQRESULT;
typedef SQUnsignedInteger SQBool;
typedef void* SQUserPointer;
typedef int64_t SQInt64;

#define SQTrue 1
#define SQFalse 0
#define SQ_OK 0
#define SQ_ERROR (-1)
#define SQ_FAILED(res) ((res) < 0)
#define SQ_SUCCEEDED(res) ((res) >= 0)
#define SQ_SUSPEND_FLAG (-666)
#define _SC(a) u##a

struct SQVM;
typedef SQVM* HSQUIRRELVM;

enum SQObjectType : uint32_t {
  OT_NULL = 0,
  OT_INTEGER,
  OT_FLOAT,
  OT_BOOL,
  OT_USERPOINTER,
  // Reference-counted types from here on.
  OT_STRING,
  OT_TABLE,
  OT_ARRAY,
  OT_USERDATA,
  OT_CLOSURE,
  OT_NATIVECLOSURE,
  OT_GENERATOR,
  OT_THREAD,
  OT_FUNCPROTO,
  OT_CLASS,
  OT_INSTANCE,
  OT_WEAKREF,
  OT_OUTER,
};

namespace sqi {
struct GcObj;
}

union SQObjectValue {
  SQInteger nInteger;
  SQFloat fFloat;
  SQBool nBool;  // 0 or 1
  SQUserPointer pUserPointer;
  sqi::GcObj* pGc;
};

struct SQObject {
  SQObjectType _type;
  SQObjectValue _unVal;
};
typedef SQObject HSQOBJECT;

typedef SQInteger (*SQFUNCTION)(HSQUIRRELVM);
typedef SQInteger (*SQRELEASEHOOK)(SQUserPointer, SQInteger size);
typedef void (*SQCOMPILERERROR)(HSQUIRRELVM, const SQChar* desc, const SQChar* source,
                                SQInteger line, SQInteger column);
typedef void (*SQPRINTFUNCTION)(HSQUIRRELVM, const SQChar* format, ...);
typedef SQInteger (*SQLEXREADFUNC)(SQUserPointer);
typedef SQInteger (*SQWRITEFUNC)(SQUserPointer, SQUserPointer, SQInteger);
typedef SQInteger (*SQREADFUNC)(SQUserPointer, SQUserPointer, SQInteger);

struct SQRegFunction {
  const SQChar* name;
  SQFUNCTION f;
  SQInteger nparamscheck;
  const SQChar* typemask;
};

// VM
HSQUIRRELVM sq_open(SQInteger initialstacksize);
void sq_close(HSQUIRRELVM v);
// Suspension: a native returns sq_suspendvm(v) (the value on top of its stack is handed out:
// what it pushed, else its last argument or its this); the outermost
// sq_call then returns SQ_OK with the VM suspended, and sq_wakeupvm continues it (wakeupret:
// the value on top is what the suspended call returns).
#define SQ_VMSTATE_IDLE 0
#define SQ_VMSTATE_RUNNING 1
#define SQ_VMSTATE_SUSPENDED 2
SQRESULT sq_suspendvm(HSQUIRRELVM v);
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror);
SQInteger sq_getvmstate(HSQUIRRELVM v);
// Pops a closure, native closure or null: the debug hook, called with this = root and the
// event ('l' line, 'c' call, 'r' return), the source name, the line and the function name.
// Line events come from code compiled with debug information (sq_enabledebuginfo). Called from
// a native that a script thread runs, it sets that thread's hook (each thread has its own).
void sq_setdebughook(HSQUIRRELVM v);
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p);
SQUserPointer sq_getforeignptr(HSQUIRRELVM v);
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc);
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v);
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v);
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f);
void sq_seterrorhandler(HSQUIRRELVM v);  // pops a closure (or null) used on runtime errors
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable);

// Limits for untrusted scripts (our additions; 0 = unlimited where stated). A new VM starts with
// an operation budget and a memory cap far beyond what a document script needs, so that a
// runaway script ends with an error ("operation limit exceeded", "out of memory") instead of
// hanging or exhausting its host; a host that trusts its scripts raises or removes them.
#define SQ_DEFAULT_OPERATIONLIMIT 20000000  // calls and loop iterations per outermost call
#define SQ_DEFAULT_MEMORYLIMIT (256 << 20)  // bytes of script objects
void sq_setcalldepthlimit(HSQUIRRELVM v, SQInteger depth);       // default 1000 nested calls
// Native stack the interpreter may use below its outermost entry (default 4 MiB); lower it
// for threads with small stacks. Scripts stop at 7/8 of it: the rest is kept for the error
// handler, which reports a stack overflow like any other error.
void sq_setnativestacklimit(HSQUIRRELVM v, SQInteger bytes);
void sq_setoperationlimit(HSQUIRRELVM v, SQInt64 operations);    // per outermost call; 0 = none
void sq_setmemorylimit(HSQUIRRELVM v, SQInt64 bytes);            // 0 = none
void sq_setcompilernestinglimit(HSQUIRRELVM v, SQInteger depth); // default 500
SQInt64 sq_getmemoryused(HSQUIRRELVM v);
// The root table's key stamp (our addition): the same number from two calls means the same root
// table with the same keys and delegate (the values may differ); any key added or removed, the
// delegate set, or another root gives another. 0 while the root is not a table.
uint64_t sq_getrootkeysstamp(HSQUIRRELVM v);

// Compiling
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror);
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size,
                          const SQChar* sourcename, SQBool raiseerror);
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable);

// Stack
void sq_push(HSQUIRRELVM v, SQInteger idx);
void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop);
void sq_poptop(HSQUIRRELVM v);
void sq_remove(HSQUIRRELVM v, SQInteger idx);
SQInteger sq_gettop(HSQUIRRELVM v);
void sq_settop(HSQUIRRELVM v, SQInteger newtop);
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize);
SQInteger sq_cmp(HSQUIRRELVM v);

// Object creation and access
void sq_newtable(HSQUIRRELVM v);
void sq_newarray(HSQUIRRELVM v, SQInteger size);
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase);
SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size);
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars);
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask);
SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name);
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx);
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len);
void sq_pushfloat(HSQUIRRELVM v, SQFloat f);
void sq_pushinteger(HSQUIRRELVM v, SQInteger n);
void sq_pushbool(HSQUIRRELVM v, SQBool b);
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p);
void sq_pushnull(HSQUIRRELVM v);
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx);
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx);
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c);
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i);
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f);
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p);
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag);
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag);
SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag);
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook);
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag);
SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p);
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize);
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx);
SQBool sq_instanceof(HSQUIRRELVM v);
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                           SQUnsignedInteger* nfreevars);

// Object manipulation
void sq_pushroottable(HSQUIRRELVM v);
void sq_pushregistrytable(HSQUIRRELVM v);
void sq_pushconsttable(HSQUIRRELVM v);
SQRESULT sq_setroottable(HSQUIRRELVM v);
SQRESULT sq_setconsttable(HSQUIRRELVM v);
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx);

// Calls
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror);
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err);
SQRESULT sq_throwobject(HSQUIRRELVM v);  // pops the value thrown
void sq_reseterror(HSQUIRRELVM v);
void sq_getlasterror(HSQUIRRELVM v);
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx);

// Raw object handling
SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po);
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj);
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po);
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po);
void sq_resetobject(HSQOBJECT* po);
const SQChar* sq_objtostring(const HSQOBJECT* o);
SQBool sq_objtobool(const HSQOBJECT* o);
SQInteger sq_objtointeger(const HSQOBJECT* o);
SQFloat sq_objtofloat(const HSQOBJECT* o);
SQRESULT sq_getobjtypetag(const HSQOBJECT* o, SQUserPointer* typetag);

// Garbage collection: reference counting frees everything not in a cycle as soon as it is
// unreachable; cycles are freed at sq_close.
SQInteger sq_collectgarbage(HSQUIRRELVM v);

// Compiled closures (this interpreter's own form, beginning FA FA): the closure on top is
// written (not popped); a closure read is pushed. Free variables are not written (they read
// back as null cells); default parameter values are written when they are constants.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up);
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up);

#define sq_isnumeric(o) ((o)._type == OT_INTEGER || (o)._type == OT_FLOAT)
#define sq_istable(o) ((o)._type == OT_TABLE)
#define sq_isarray(o) ((o)._type == OT_ARRAY)
#define sq_isstring(o) ((o)._type == OT_STRING)
#define sq_isinteger(o) ((o)._type == OT_INTEGER)
#define sq_isfloat(o) ((o)._type == OT_FLOAT)
#define sq_isclosure(o) ((o)._type == OT_CLOSURE)
#define sq_isnativeclosure(o) ((o)._type == OT_NATIVECLOSURE)
#define sq_isuserpointer(o) ((o)._type == OT_USERPOINTER)
#define sq_isclass(o) ((o)._type == OT_CLASS)
#define sq_isinstance(o) ((o)._type == OT_INSTANCE)
#define sq_isnull(o) ((o)._type == OT_NULL)
#define sq_isbool(o) ((o)._type == OT_BOOL)
#define sq_type(o) ((o)._type)
