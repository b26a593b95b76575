// The embedding interface: stack effects, natives, classes with type tags, iteration,
// references, error reports, re-entrancy, host exceptions and limits.
#include <gtest/gtest.h>

#include <thread>

#include "platform/exits.h"
#include "sq_helpers.h"
#include "squirrel/sq_vm.h"

namespace {

// Drives the Squirrel embedding interface as a host program would and checks what every step
// leaves behind: the height of the value stack, the last error and the captured print output. A
// typical test opens its own SqVm, pushes operands on vm.v, runs a script through vm.run and
// compares vm.cap.out. Natives reach scripts as root slots made by SetGlobal, or as members of the
// class that RegisterThing keeps in the registry. Indices count from the top when negative, so
// pushes and pops have to balance before a later check can rely on a recorded top. The release
// counter and the stack marks are process-wide state, which the tests reading them reset first.
std::string Str(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* s = nullptr;
  if (SQ_FAILED(sq_getstring(v, idx, &s))) return "(not a string)";
  return Text_ToUtf8(s);
}

// Leaves the stack as it found it: the root table, the name and the closure are pushed, sq_newslot
// takes the name and closure and stores them in the table at -3, and the last pop drops the table.
// With n at 0 and no mask the parameter check is skipped entirely; with n set and a null mask only
// the count is checked.
void SetGlobal(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f, SQInteger n, const SQChar* mask) {
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  sq_newclosure(v, f, 0);
  if (n != 0 || mask) sq_setparamscheck(v, n, mask);
  sq_setnativeclosurename(v, -1, name);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

// Slot 1 is `this`, so the script's first argument is in slot 2. The result of sq_getstring is not
// looked at because the mask given at registration, ".s", lets the body run only with a string
// there; registering it without that mask would leave s unset.
SQInteger ReturnsArgLength(HSQUIRRELVM v) {
  const SQChar* s;
  sq_getstring(v, 2, &s);
  sq_pushinteger(v, static_cast<SQInteger>(std::char_traits<char16_t>::length(s)));
  return 1;
}
// Serves where only the checks made before the body matter. Returning 1 tells the VM that the
// value on top is the result; 0 would mean no result.
SQInteger ReturnsTrue(HSQUIRRELVM v) {
  sq_pushbool(v, SQTrue);
  return 1;
}

// The count given to SetGlobal includes `this`, so slen's 2 means one real argument. The error
// texts number from `this` as 0: in ins.call(k, k, 1) the values are k, k and 1, and the integer
// in the third place is reported as parameter 2. The mask "xxx|o" reads as instance, instance,
// then instance or null.
TEST(SquirrelApi, ParamsCheckReportsTypeAndCount) {
  SqVm vm;
  SetGlobal(vm.v, u"slen", ReturnsArgLength, 2, u".s");
  SetGlobal(vm.v, u"ins", ReturnsTrue, 3, u"xxx|o");
  struct { const char* script; const char* out; } cases[] = {
      {"try { slen(1) } catch (e) { print(e) }", "parameter 1 has an invalid type 'integer' ; expected: 'string'"},
      {"try { slen() } catch (e) { print(e) }", "wrong number of parameters"},
      {"print(slen(\"abc\"))", "3"},
      {"class K {} local k = K(); print(ins.call(k, k, null))", "true"},
      {"class K {} local k = K(); try { ins.call(k, k, 1) } catch (e) { print(e) }",
       "parameter 2 has an invalid type 'integer' ; expected: 'null|instance'"},
  };
  // All cases share one VM, so the natives and class K persist from case to case; only the output
  // is cleared, or each comparison would see the text of the cases before it.
  for (auto& c : cases) {
    vm.cap.out.clear();
    EXPECT_TRUE(vm.run(c.script)) << c.script;
    EXPECT_EQ(vm.cap.out, c.out) << c.script;
  }
  // A letter that names no type is refused when the mask is set, before any call. The closure
  // stays on the stack after the refusal and still has to be popped.
  sq_newclosure(vm.v, ReturnsTrue, 0);
  EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(vm.v, 1, u"q")));
  EXPECT_EQ(vm.lastError(), "invalid typemask");
  sq_pop(vm.v, 1);
}

// A native class with a type tag whose instances hold a pointer released exactly once.
int g_released = 0;
// Called by the VM with the pointer stored by sq_setinstanceup. A null pointer is not counted, so
// the counter follows instances that were given a payload.
SQInteger ReleaseCounter(SQUserPointer p, SQInteger) {
  if (p) g_released++;
  return 1;
}
// The VM has already made the instance and passes it in slot 1, with the constructor's argument in
// slot 2. The instance borrows the pointer: the payload belongs to the test and has to outlive the
// VM, and the hook only counts. Returning 0 is enough, since calling the class yields the instance
// and not the constructor's result.
SQInteger ThingCtor(HSQUIRRELVM v) {
  SQUserPointer p;
  if (SQ_FAILED(sq_getuserpointer(v, 2, &p))) return sq_throwerror(v, u"error");
  sq_setinstanceup(v, 1, p);
  sq_setreleasehook(v, 1, ReleaseCounter);
  return 0;
}
// The mask "x" admits an instance of any class, so the tag is what keeps the cast to int* valid.
// An instance of a class without this tag is turned away before its pointer is read.
SQInteger ThingGet(HSQUIRRELVM v) {
  SQUserPointer p;
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, reinterpret_cast<SQUserPointer>(0x8000001))))
    return sq_throwerror(v, u"invalid type tag");
  sq_pushinteger(v, *static_cast<int*>(p));
  return 1;
}

// Two tables are filled at different depths. Inside the loop the name and closure lie above the
// class, so -3 is the class; after the loop the name "Thing" and the class lie above the registry,
// so the same -3 is the registry.
void RegisterThing(HSQUIRRELVM v) {
  sq_pushregistrytable(v);
  sq_pushstring(v, u"Thing", -1);
  sq_newclass(v, SQFalse);
  // The tag is an opaque value that is compared and not dereferenced. The same constant is
  // repeated in ThingGet and in the tests, and all of them have to change together.
  sq_settypetag(v, -1, reinterpret_cast<SQUserPointer>(0x8000001));
  const struct { const SQChar* name; SQFUNCTION f; SQInteger n; const SQChar* mask; } members[] = {
      {u"constructor", ThingCtor, 2, u".p"}, {u"get", ThingGet, 1, u"x"}};
  for (auto& m : members) {
    sq_pushstring(v, m.name, -1);
    sq_newclosure(v, m.f, 0);
    sq_setparamscheck(v, m.n, m.mask);
    sq_setnativeclosurename(v, -1, m.name);
    sq_newslot(v, -3, SQFalse);
  }
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

// Pushes a new Thing instance the way the engine's bindings do.
bool PushThing(HSQUIRRELVM v, int* payload) {
  // Stack on success: registry; registry and class after sq_get; then the two call arguments on
  // top. sq_call replaces the arguments with the new instance, and the two removals below the top
  // take out the class and then the registry, so the net effect is one pushed value.
  sq_pushregistrytable(v);
  sq_pushstring(v, u"Thing", -1);
  if (SQ_FAILED(sq_get(v, -2))) return false;
  // The root table fills the place of `this`, which is why the call counts 2 parameters for one
  // real argument. The VM puts the new instance in that place before ThingCtor runs.
  sq_pushroottable(v);
  sq_pushuserpointer(v, payload);
  SQRESULT r = sq_call(v, 2, SQTrue, SQFalse);
  sq_remove(v, -2);  // class
  sq_remove(v, -2);  // registry
  return SQ_SUCCEEDED(r);
}

// The payload is declared outside the inner block and the VM inside it, so the VM closes first.
// The final count of 2 is therefore read after the close has released the second instance, while
// the pointer is still valid.
TEST(SquirrelApi, NativeClassWithTypeTagAndPointer) {
  g_released = 0;
  int payload = 42;
  {
    SqVm vm;
    RegisterThing(vm.v);
    SQInteger top = sq_gettop(vm.v);
    ASSERT_TRUE(PushThing(vm.v, &payload));
    EXPECT_EQ(sq_gettop(vm.v), top + 1);
    SQUserPointer p = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(vm.v, -1, &p, reinterpret_cast<SQUserPointer>(0x8000001))));
    EXPECT_EQ(p, &payload);
    // Asking with another tag has to fail even though the instance does hold a pointer, and the
    // failure leaves a message for the host.
    EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(vm.v, -1, &p, reinterpret_cast<SQUserPointer>(0x7000001))));
    EXPECT_EQ(vm.lastError(), "invalid type tag");
    // The script sees it through a root slot; the class itself stays in the registry.
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, u"thing", -1);
    // With the root table and the key pushed, the instance is third from the top. After sq_newslot
    // the pop of 2 drops the root table and the host's own copy, so the slot `thing` holds the
    // only reference; without that, the delete below would release nothing.
    sq_push(vm.v, -3);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 2);
    EXPECT_TRUE(vm.run("print(thing.get()); class Other {} try { thing.get.call(Other()) } catch (e) { print(\" \" + e) }"
                       " try { Thing } catch (e) { print(\" \" + e) }"));
    EXPECT_EQ(vm.cap.out, "42 invalid type tag the index 'Thing' does not exist");
    EXPECT_EQ(g_released, 0);
    EXPECT_TRUE(vm.run("delete thing"));
    EXPECT_EQ(g_released, 1);  // the last reference went with the slot
    // One more, left alive: released at close.
    ASSERT_TRUE(PushThing(vm.v, &payload));
  }
  EXPECT_EQ(g_released, 2);
}

TEST(SquirrelApi, ReleaseHooksRunWhenTheLastReferenceGoes) {
  g_released = 0;
  int payload = 1;
  {
    SqVm vm;
    RegisterThing(vm.v);
    // The instance is moved into a root slot as in the test above, leaving no reference on the
    // host's stack that could delay the release.
    ASSERT_TRUE(PushThing(vm.v, &payload));
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, u"make", -1);
    sq_push(vm.v, -3);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 2);
    // `make` holds the one instance; a function's locals drop their values on return.
    ASSERT_TRUE(vm.run("function use() { local t = make; make = null; print(t.get()) } use(); print(\" after\")"));
    EXPECT_EQ(vm.cap.out, "1 after");
    // use() copies the instance into a local and then clears the slot, so t.get() still reads 1
    // through the local alone. Its release on return is what raises the count, with no garbage
    // collection asked for.
    EXPECT_EQ(g_released, 1);
    // An instance held by a cycle lives until the VM closes.
    ASSERT_TRUE(PushThing(vm.v, &payload));
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, u"cyc", -1);
    sq_push(vm.v, -3);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 2);
    // The table a holds itself and the instance; the array b does the same. Clearing cyc leaves
    // the instance referenced only from these two cycles, which reference counting cannot undo, so
    // the count stays at 1 here. Closing the VM brings it to 2: two holders, but one release.
    ASSERT_TRUE(vm.run("local a = { t = cyc }; a.self <- a; local b = []; b.append(b); b.append(cyc); cyc = null"));
    EXPECT_EQ(g_released, 1);
  }
  EXPECT_EQ(g_released, 2);
}

// Runs as a chain on one stack: the root table pushed first is reused for the lookup of `add`, and
// the closure found there is reused for a good call and a bad one. Each part ends by returning to
// `top`, so a wrong stack effect shows up close to where it happened.
TEST(SquirrelApi, GetCallAndStackEffects) {
  SqVm vm;
  HSQUIRRELVM v = vm.v;
  ASSERT_TRUE(vm.run("function add(a, b) { return a + b } class P { function _tostring() { return \"P!\" } } p <- P()"));
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sq_pushstring(v, u"missing", -1);
  EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
  EXPECT_EQ(sq_gettop(v), top + 1);  // the key is gone, the table stays
  EXPECT_EQ(vm.lastError(), "the index 'missing' does not exist");
  sq_pushstring(v, u"add", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  EXPECT_EQ(sq_gettype(v, -1), OT_CLOSURE);
  // The 3 passed to sq_call covers `this`, 2 and 3. The call takes these three off and pushes one
  // result, so 5 is at -1 and the closure at -2.
  sq_pushroottable(v);
  sq_pushinteger(v, 2);
  sq_pushinteger(v, 3);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse)));
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(sq_gettype(v, -2), OT_CLOSURE);  // the callee stays
  sq_pop(v, 1);
  // A failing call pops its arguments and keeps the callee.
  sq_pushroottable(v);
  // Only `this` is passed while add also needs a and b, so the call fails on the count before the
  // body runs. No result is pushed even though one was asked for, which leaves the closure on top.
  ASSERT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
  EXPECT_EQ(vm.lastError(), "wrong number of parameters");
  EXPECT_EQ(sq_gettype(v, -1), OT_CLOSURE);
  sq_pop(v, 2);
  EXPECT_EQ(sq_gettop(v), top);
  // tostring through _tostring, truth rule, getters
  sq_pushroottable(v);
  sq_pushstring(v, u"p", -1);
  sq_get(v, -2);
  // The string is pushed as a new value above the instance, which stays; the settop below clears
  // the root table, the instance and the string together.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_tostring(v, -1)));
  EXPECT_EQ(Str(v, -1), "P!");
  sq_settop(v, top);
  SQBool b = 1;
  // The values pushed from here on are left in place on purpose, because the sq_settop checks
  // further down use them: they occupy slots top+1 to top+5.
  sq_pushfloat(v, 0.0f);
  sq_tobool(v, -1, &b);
  EXPECT_EQ(b, 0u);
  sq_pushstring(v, u"", 0);
  sq_tobool(v, -1, &b);
  EXPECT_EQ(b, 1u);
  sq_pushnull(v);
  sq_tobool(v, -1, &b);
  EXPECT_EQ(b, 0u);
  sq_pushbool(v, SQTrue);
  // A bool is not converted to an integer, while a float is, by cutting off the fraction: 2.75
  // gives 2.
  EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, -1, &r)));
  sq_pushfloat(v, 2.75f);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &r)));
  EXPECT_EQ(r, 2);
  // Lowering the top to top+2 uncovers the string pushed second. Raising it to top+4 does not
  // bring the old values back; the new slots read as null.
  sq_settop(v, top + 2);
  EXPECT_EQ(sq_gettype(v, -1), OT_STRING);
  sq_settop(v, top + 4);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_settop(v, top);
  // root slots are visible to scripts, registry slots are not
  sq_pushroottable(v);
  sq_pushstring(v, u"fromHost", -1);
  sq_pushinteger(v, 7);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  sq_pushregistrytable(v);
  sq_pushstring(v, u"hidden", -1);
  sq_pushinteger(v, 8);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  vm.cap.out.clear();
  EXPECT_TRUE(vm.run("print(fromHost); try { print(hidden) } catch (e) { print(\" \" + e) }"));
  EXPECT_EQ(vm.cap.out, "7 the index 'hidden' does not exist");
  EXPECT_EQ(sq_gettop(v), top);
}

TEST(SquirrelApi, AFailedRawGetLeavesItsMessageEachTimeWhateverFailedBefore) {
  SqVm vm;
  HSQUIRRELVM v = vm.v;
  SQInteger top = sq_gettop(v);
  // Takes one full round: lookup, failure, cleanup, message. The message is read after the stack
  // has been reset, so it does not depend on anything left there. sq_settop clears up whatever the
  // failing call left.
  auto rawGetMissing = [&] {
    sq_pushroottable(v);
    sq_pushstring(v, u"missing", -1);
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, -2)));
    sq_settop(v, top);
    return vm.lastError();
  };
  // The root table is a table, so appending to it fails with another text. That replaces the last
  // error and shows that the next raw lookup sets its own message afresh.
  auto failOther = [&] {
    sq_pushroottable(v);
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_arrayappend(v, -2)));
    sq_settop(v, top);
  };
  // (first, again, after other errors, after a script's own error with the same text)
  EXPECT_EQ(rawGetMissing(), "the index doesn't exist");
  EXPECT_EQ(rawGetMissing(), "the index doesn't exist");
  ASSERT_FALSE(vm.run("throw \"boom\""));
  EXPECT_EQ(vm.lastError(), "boom");
  EXPECT_EQ(rawGetMissing(), "the index doesn't exist");
  failOther();
  EXPECT_EQ(vm.lastError(), "the object is not an array");
  EXPECT_EQ(rawGetMissing(), "the index doesn't exist");
  // With the last error cleared, a correct message afterwards can only come from the new failure
  // and not from the earlier one.
  sq_reseterror(v);
  EXPECT_EQ(rawGetMissing(), "the index doesn't exist");
  ASSERT_FALSE(vm.run("throw \"the index doesn't exist\""));
  EXPECT_EQ(rawGetMissing(), "the index doesn't exist");
  // The message is a string like any other: equal to the same text made by the host.
  sq_getlasterror(v);
  sq_pushstring(v, u"the index doesn't exist", -1);
  // sq_cmp compares the two topmost values and returns 0 when they are equal. Both stay on the
  // stack, so the settop clears them.
  EXPECT_EQ(sq_cmp(v), 0);
  sq_settop(v, top);
}

TEST(SquirrelApi, NextVisitsEveryPairAndRestoresTheStack) {
  SqVm vm;
  HSQUIRRELVM v = vm.v;
  ASSERT_TRUE(vm.run("t <- { a = 1, b = 2, c = 3 }; arr <- [10, 20, 30]"));
  for (const SQChar* name : {u"t", u"arr"}) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_get(v, -2);
    SQInteger top = sq_gettop(v);
    SQInteger sum = 0, count = 0;
    // The null is the iterator's starting value and lies just above the container, hence the -2.
    // Each successful sq_next updates the iterator in place and pushes a key and a value; the pop
    // of 2 has to uncover the iterator again before the next round. At the end nothing is pushed,
    // so a single pop removes the iterator.
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
      SQInteger val;
      sq_getinteger(v, -1, &val);
      sum += val;
      count++;
      sq_pop(v, 2);
    }
    sq_pop(v, 1);
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(count, 3);
    // The first letter tells the table from the array: 1 + 2 + 3 = 6 for t, 10 + 20 + 30 = 60 for
    // arr. The last pop takes the container and the root table.
    EXPECT_EQ(sum, name[0] == 't' ? 6 : 60);
    sq_pop(v, 2);
  }
}

TEST(SquirrelApi, AddRefKeepsADroppedClosureAlive) {
  SqVm vm;
  HSQUIRRELVM v = vm.v;
  ASSERT_TRUE(vm.run("function cb() { ::called <- true }"));
  sq_pushroottable(v);
  sq_pushstring(v, u"cb", -1);
  sq_get(v, -2);
  HSQOBJECT obj;
  // sq_getstackobj only copies the handle and does not add a reference. sq_addref therefore has to
  // come before the pop and the delete, which together drop the other references to the closure.
  sq_getstackobj(v, -1, &obj);
  sq_addref(v, &obj);
  sq_pop(v, 2);
  ASSERT_TRUE(vm.run("delete cb"));
  sq_pushobject(v, obj);
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
  sq_pop(v, 1);
  EXPECT_TRUE(vm.run("print(called)"));
  EXPECT_EQ(vm.cap.out, "true");
  // True means that the last reference added by the host is gone. From here on obj must not be
  // pushed again.
  EXPECT_TRUE(sq_release(v, &obj));
}

// The cursor a compile reads through: pos is the index of the next unit of text to hand out.
struct Feed {
  const char16_t* text;
  size_t pos;
};
// Hands out one unit per call. At a zero it returns 0 without moving on, so further calls keep
// returning 0 and cannot run past the end of the text.
SQInteger FeedRead(SQUserPointer p) {
  Feed* f = static_cast<Feed*>(p);
  return f->text[f->pos] ? f->text[f->pos++] : 0;
}

// The zero inside the literal ends the source for the compiler, though the array goes on. Only the
// first print is compiled, and that prefix has to be a complete program for the compile to
// succeed.
TEST(SquirrelApi, FeedEndingMidwayCompilesThePrefix) {
  SqVm vm;
  const char16_t src[] = u"print(\"ok\")\0print(\"never\")";
  Feed f{src, 0};
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compile(vm.v, FeedRead, &f, u"feed", SQTrue)));
  sq_pushroottable(vm.v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm.v, 1, SQFalse, SQTrue)));
  sq_pop(vm.v, 1);
  EXPECT_EQ(vm.cap.out, "ok");
}

TEST(SquirrelApi, CompileErrorsReachTheHostHandlerWithLineAndColumn) {
  SqVm vm(false);
  sq_setcompilererrorhandler(vm.v, SqTestCompileError);
  sqstd_seterrorhandlers(vm.v);  // the host's compile handler stays in force
  // A report ending in a line feed is the whole report, else a part of it. Columns: the first
  // line counts one lower than the lines after a line break, and a line break inside a block
  // comment does not reset the column.
  const char* cases[][2] = {
      {"local a = 1\nlocal b = 2 local c = 3", "test(2:18):end of statement expected (; or lf)\n"},
      {"local a = 1 local b = 2", "test(1:17):end of statement expected (; or lf)\n"},
      {"/* a\nbc */ local a = 1 local b = 2", "test(2:28):end of statement expected (; or lf)\n"},
      {"function f() {\n  local a = 1\n", "test(3:1):expression expected\n"},
      {"local s = \"abc", "unfinished string"},
      {"local s = \"ab\ncd\"", "newline in a constant"},
      {"local c = 'ab'", "constant too long"},
      {"local c = ''", "empty constant"},
      {"x <- 018", "invalid octal number"},
      {"/* open", "missing \"*/\" in comment"},
      {"local x = \"\\q\"", "unrecognised escaper char"},
      {"local a = 1; a <- 2", "can't 'create' a local slot"},
      {"local t = [1\n[2]]", "cannot brake deref/or comma needed after [exp]=exp slot declaration"},
      {"enum E1 { a }\nlocal x = E1.b", "invalid constant [E1.b]"},
      {"enum E2 { a }\nlocal x = E2", "expected '.'"},
      {"local k = 1; class k {}", "cannot create a class in a local with the syntax(class <local>)"},
  };
  for (auto& c : cases) {
    vm.cap.compileErrors.clear();
    vm.cap.out.clear();
    EXPECT_FALSE(vm.run(c[0], true)) << c[0];
    std::string want = c[1];
    // The exact comparison also catches a second report for the same script; the search accepts
    // any position and surrounding text.
    if (want.back() == '\n') EXPECT_EQ(vm.cap.compileErrors, want) << c[0];
    else EXPECT_NE(vm.cap.compileErrors.find(want), std::string::npos) << c[0] << " -> " << vm.cap.compileErrors;
    // The report went to the host's handler, so nothing may reach the print output, where the
    // standard handler writes.
    EXPECT_EQ(vm.cap.out, "");
  }
}

TEST(SquirrelApi, StandardCompileReportWithoutAHostHandler) {
  SqVm vm;
  // The same script as in the host handler's cases, and the same line and column; only the wording
  // and the destination differ.
  EXPECT_FALSE(vm.run("local a = 1 local b = 2", true));
  EXPECT_EQ(vm.cap.out, "test line = (1) column = (17) : error end of statement expected (; or lf)\n");
}

TEST(SquirrelApi, UncaughtErrorPrintsTheReportAndCallStack) {
  SqVm vm;
  ASSERT_TRUE(vm.run("ok <- { function onClick() { local n = 5; local s = \"x\"; return missing + n } }"));
  vm.cap.out.clear();
  HSQUIRRELVM v = vm.v;
  sq_pushroottable(v);
  sq_pushstring(v, u"ok", -1);
  sq_get(v, -2);
  sq_pushstring(v, u"onClick", -1);
  sq_get(v, -2);
  // Below this push lie the root table, ok and the closure. The copy of ok becomes `this`, which
  // is why the report lists [this] as a TABLE. The failed call takes the copy off, and the pop of
  // 3 removes the rest.
  sq_push(v, -2);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
  sq_pop(v, 3);
  const std::string& log = vm.cap.out;
  for (const char* s : {"\nAN ERROR HAS OCCURED [the index 'missing' does not exist]\n", "\nCALLSTACK\n",
                        "*FUNCTION [onClick()] test line [1]\n", "\nLOCALS\n", "[n] 5\n", "[s] \"x\"\n",
                        "[this] TABLE\n"})
    EXPECT_NE(log.find(s), std::string::npos) << s << "\n" << log;
  // Caught errors are not reported.
  vm.cap.out.clear();
  EXPECT_TRUE(vm.run("try { ok.onClick() } catch (e) {}", true));
  EXPECT_EQ(vm.cap.out, "");
}

// The report of an error a native returned: the frames of the scripts only, and in each the
// locals in scope at the failing statement, the newest first.
TEST(SquirrelApi, UncaughtErrorReportShowsTheLocalsInScopeNewestFirst) {
  SqVm vm;
  EXPECT_FALSE(vm.run("function g(p) {\n local n = 5; { local inner = 1 }\n local s = \"x\"; local q = [].remove(3); local later = 2\n}\n"
                      "g(7)", true));
  EXPECT_EQ(vm.cap.out,
            "\nAN ERROR HAS OCCURED [idx out of range]\n"
            "\nCALLSTACK\n*FUNCTION [g()] test line [3]\n*FUNCTION [main()] test line [5]\n"
            "\nLOCALS\n[s] \"x\"\n[n] 5\n[p] 7\n[this] TABLE\n[vargv] ARRAY\n[this] TABLE\n");
}

// A stack overflow is reported like any other error.
TEST(SquirrelApi, UncaughtStackOverflowIsReported) {
  SqVm vm;
  // The + 1 after the call keeps it from being a tail call, so frames pile up. The search stops at
  // "[n] " because the value of n there depends on how deep the stack got.
  EXPECT_FALSE(vm.run("function r(n) { return r(n + 1) + 1; } r(0);", true));
  EXPECT_EQ(vm.lastError(), "stack overflow");
  for (const char* s : {"\nAN ERROR HAS OCCURED [stack overflow]\n", "\nCALLSTACK\n*FUNCTION [r()] test line [1]\n",
                        "\nLOCALS\n[n] "})
    EXPECT_NE(vm.cap.out.find(s), std::string::npos) << s;
}

// Shows the two lookup rules at once. x is not in ok, so reading and assigning it reach the root
// slot, which becomes 1. `y <- 5` creates a slot in `this`, which is ok, so the root table has no
// y.
TEST(SquirrelApi, HandlerTableIsThisAndGlobalsFallBackToRoot) {
  SqVm vm;
  HSQUIRRELVM v = vm.v;
  ASSERT_TRUE(vm.run("x <- 0; ok <- { function onClick() { x = x + 1; y <- 5 } }"));
  sq_pushroottable(v);
  sq_pushstring(v, u"ok", -1);
  sq_get(v, -2);
  sq_pushstring(v, u"onClick", -1);
  sq_get(v, -2);
  sq_push(v, -2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
  sq_pop(v, 3);
  EXPECT_TRUE(vm.run("print(x + \" \" + ok.y + \" \" + (\"y\" in getroottable()))"));
  EXPECT_EQ(vm.cap.out, "1 5 false");
}

// A native that calls back into the same VM (as modal loops do).
SQInteger CallBack(HSQUIRRELVM v) {
  // Returning SQ_ERROR hands on the error the failed lookup or call has already set, so the script
  // sees the original message. The values left below the result need no popping, because the VM
  // drops the native's frame when it returns.
  sq_pushroottable(v);
  sq_pushstring(v, u"inner", -1);
  if (SQ_FAILED(sq_get(v, -2))) return SQ_ERROR;
  sq_pushroottable(v);
  sq_pushinteger(v, 20);
  if (SQ_FAILED(sq_call(v, 2, SQTrue, SQTrue))) return SQ_ERROR;
  return 1;
}
// Throws a C++ exception straight through the interpreter's frames; the test recognises it by the
// code 3.
SQInteger ThrowExit(HSQUIRRELVM) { throw ExitToMainLoop{3}; }
// Asks for the close while the VM is still running the script that called it; control returns into
// that VM afterwards.
SQInteger CloseSelf(HSQUIRRELVM v) {
  sq_close(v);
  return 0;
}

TEST(SquirrelApi, ReentrantCallFromANative) {
  SqVm vm;
  SetGlobal(vm.v, u"outer", CallBack, 1, nullptr);
  // inner(20) returns 21 to the native, which returns it to rec, and rec doubles it to 42. The
  // outer script call has to survive a complete second call on the same stack.
  EXPECT_TRUE(vm.run("function inner(n) { return n + 1 } local depth = 0; function rec() { return outer() * 2 } print(rec())"));
  EXPECT_EQ(vm.cap.out, "42");
  vm.cap.out.clear();
  // The nested call raises its own report (as the stock VM does: traps are counted per
  // entry), and the script's try still catches the error.
  EXPECT_TRUE(vm.run("function inner(n) { throw \"deep\" } try { outer() } catch (e) { print(\"caught \" + e) }"));
  // The two lengths are those of the compared texts: 29 for the report's first line with its line
  // feeds, 11 for "caught deep". The report stands first because it is printed while the nested
  // call fails, before the error reaches the script's catch.
  EXPECT_EQ(vm.cap.out.substr(0, 29), "\nAN ERROR HAS OCCURED [deep]\n");
  EXPECT_EQ(vm.cap.out.substr(vm.cap.out.size() - 11), "caught deep");
}

TEST(SquirrelApi, HostExceptionUnwindsThroughScriptFrames) {
  SqVm vm;
  SetGlobal(vm.v, u"leave", ThrowExit, 1, nullptr);
  ASSERT_TRUE(vm.run("function f(a) { local t = [1, 2, 3]; try { leave() } catch (e) { print(\"caught\") } }"));
  SQInteger top = sq_gettop(vm.v);
  sq_pushroottable(vm.v);
  sq_pushstring(vm.v, u"f", -1);
  sq_get(vm.v, -2);
  sq_pushroottable(vm.v);
  sq_pushinteger(vm.v, 1);
  // Set only when the exception arrives with code 3, so it proves both that it came through
  // sq_call and that it arrived unchanged.
  bool thrown = false;
  try {
    sq_call(vm.v, 2, SQFalse, SQTrue);
  } catch (ExitToMainLoop& e) {
    thrown = e.code == 3;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(sq_gettop(vm.v), top + 2);  // the arguments are gone, root and callee stay
  sq_settop(vm.v, top);
  EXPECT_EQ(vm.cap.out, "");  // script try/catch does not catch host exits
  EXPECT_TRUE(vm.run("print(\"alive\")"));  // the VM is usable afterwards
  EXPECT_EQ(vm.cap.out, "alive");
}

TEST(SquirrelApi, CloseFromInsideANativeIsDeferred) {
  // Opened directly and not through SqVm, because the script closes this VM itself.
  HSQUIRRELVM v = sq_open(1024);
  SetGlobal(v, u"closeme", CloseSelf, 1, nullptr);
  std::u16string src = u"closeme(); ::after <- 1";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), u"c", SQFalse)));
  sq_pushroottable(v);
  // The result of the call is deliberately not checked; only the state afterwards counts. The
  // handle must still be valid to pass in: the top reads 0, a push leaves it at 0, and the second
  // sq_close has to be accepted too.
  sq_call(v, 1, SQFalse, SQFalse);
  // The VM is closed now; further calls are harmless.
  EXPECT_EQ(sq_gettop(v), 0);
  sq_pop(v, 2);
  sq_pushroottable(v);
  EXPECT_EQ(sq_gettop(v), 0);
  sq_close(v);
}

TEST(SquirrelApi, TwoVmsOnTwoThreads) {
  // Each thread has its own VM and its own output string, so they share nothing through the test;
  // the strings are read only after both joins.
  auto work = [](int seed, std::string* out) {
    SqVm vm;
    std::string script = "local s = 0; for (local i = 0; i < 20000; i++) { local t = { v = i }; s = (s + t.v * " +
                         std::to_string(seed) + ") % 1000003 } print(s)";
    vm.run(script);
    *out = vm.cap.out;
  };
  std::string a, b;
  std::thread t1(work, 3, &a), t2(work, 7, &b);
  t1.join();
  t2.join();
  long long sa = 0, sb = 0;
  // Repeats the script's sum in C++. The largest intermediate value is 1000002 + 19999 * 7 =
  // 1139995, so the script's arithmetic stays well within 32 bits.
  for (int i = 0; i < 20000; i++) {
    sa = (sa + i * 3) % 1000003;
    sb = (sb + i * 7) % 1000003;
  }
  EXPECT_EQ(a, std::to_string(sa));
  EXPECT_EQ(b, std::to_string(sb));
}

TEST(SquirrelApi, LimitsStopRunawayScripts) {
  struct { const char* script; const char* error; } cases[] = {
      {"while (true) {}", "operation limit exceeded"},
      {"function f() { return 1 + f() } f()", "stack overflow"},
      {"function g() { return g() } g()", "operation limit exceeded"},  // a tail call: no depth
      {"local a = []; while (true) a.append(\"xxxxxxxxxxxxxxxx\" + a.len())", "out of memory"},
      {"local s = \"ab\"; while (true) s += s", "out of memory"},
  };
  // A fresh VM per case keeps the operations and memory used by one script from counting against
  // the next. Both limits are set each time, so the expected text also says which is reached
  // first: doubling a string passes 8 MiB after some twenty rounds, far below two million
  // operations.
  for (auto& c : cases) {
    SqVm vm;
    sq_setoperationlimit(vm.v, 2000000);
    sq_setmemorylimit(vm.v, 8 << 20);
    EXPECT_FALSE(vm.run(c.script)) << c.script;
    EXPECT_EQ(vm.lastError(), c.error) << c.script;
  }
  SqVm vm(false);
  sq_setcompilererrorhandler(vm.v, SqTestCompileError);
  sq_setcompilernestinglimit(vm.v, 50);
  // 200 open parentheses against a limit of 50, so the compiler has to give up long before it
  // reaches the 1.
  EXPECT_FALSE(vm.run("x <- " + std::string(200, '(') + "1" + std::string(200, ')'), true));
  EXPECT_NE(vm.cap.compileErrors.find("nesting too deep"), std::string::npos);
  // Long operator and postfix chains are bounded too (they are parsed without recursion).
  std::string sum = "x <- 1", calls = "x <- f";
  for (int i = 0; i < 3000; i++) sum += "+1", calls += "()";
  for (const std::string& src : {sum, calls}) {
    vm.cap.compileErrors.clear();
    EXPECT_FALSE(vm.run(src, true));
    EXPECT_NE(vm.cap.compileErrors.find("expression too complex"), std::string::npos);
  }
  // A chain of 400 conditions, 0 to 399, stays under the limit of 500 set below and has to
  // compile. With n at 399 the last condition is the one that matches, so every link is evaluated,
  // and -1 would show that the chain had been cut short.
  std::string elseIfs = "local r = 0; local n = 399\n";
  for (int i = 0; i < 400; i++) elseIfs += "if (n == " + std::to_string(i) + ") r = " + std::to_string(i) + "; else ";
  elseIfs += "r = -1\nprint(r)";
  vm.cap.out.clear();
  sq_setcompilernestinglimit(vm.v, 500);
  EXPECT_TRUE(vm.run(elseIfs, true)) << vm.cap.compileErrors;
  EXPECT_EQ(vm.cap.out, "399");
}

TEST(SquirrelApi, ClosureSerialisationNeedsItsCallbacks) {
  SqVm vm;
  EXPECT_TRUE(SQ_FAILED(sq_readclosure(vm.v, nullptr, nullptr)));
  // A real closure is put on top before the write, so that the refusal comes from the missing
  // callback and not from having nothing to write.
  ASSERT_TRUE(vm.run("function f() {}"));
  sq_pushroottable(vm.v);
  sq_pushstring(vm.v, u"f", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(vm.v, nullptr, nullptr)));
}

}  // namespace

namespace {

TEST(SquirrelApi, UserPointersAreUserdataToScripts) {
  SqVm vm;
  int x = 0;
  sq_pushroottable(vm.v);
  sq_pushstring(vm.v, u"up", -1);
  sq_pushuserpointer(vm.v, &x);
  sq_newslot(vm.v, -3, SQFalse);
  sq_pop(vm.v, 1);
  // Scripts see the type name "userdata", while the host still gets OT_USERPOINTER and the
  // unchanged address below.
  EXPECT_TRUE(vm.run("print(typeof up + \" \" + type(up))"));
  EXPECT_EQ(vm.cap.out, "userdata userdata");
  sq_pushroottable(vm.v);
  sq_pushstring(vm.v, u"up", -1);
  sq_get(vm.v, -2);
  SQUserPointer p = nullptr;
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getuserpointer(vm.v, -1, &p)));
  EXPECT_EQ(p, &x);
  EXPECT_EQ(sq_gettype(vm.v, -1), OT_USERPOINTER);
  sq_pop(vm.v, 2);
}

// Where a native was called: the machine stack's frame, the value stack slot of its frame and
// the number of call records.
struct StackMark {
  uintptr_t machine;
  uint32_t values;
  size_t calls;
};
// Filled by MarkStack, which has no other way to hand its records to the test. The list lives for
// the whole process, so it must be cleared before each run that counts entries.
std::vector<StackMark>& Marks() {
  static std::vector<StackMark> marks;
  return marks;
}
// Takes the address of its own frame. Called from the same place in the interpreter at the same
// depth, it gets the same address, so any growth of the machine stack between two calls shows as a
// difference.
SQInteger MarkStack(HSQUIRRELVM v) {
  Marks().push_back({reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), v->stackbase, v->calls.size()});
  return 0;
}

// A tail-recursive loop of a million calls stays at the depth, machine stack and value stack of
// its first call, well inside a low depth limit; a call in any other position still counts.
TEST(SquirrelApi, AMillionTailCallsRunInConstantStack) {
  SqVm vm;
  SetGlobal(vm.v, u"mark", MarkStack, 0, nullptr);
  sq_setcalldepthlimit(vm.v, 40);
  Marks().clear();
  EXPECT_TRUE(vm.run("function lp(n) { if (n % 250000 == 0) mark(); if (n == 0) return \"done\"; return lp(n - 1) }\n"
                     "print(lp(1000000))")) << vm.lastError();
  EXPECT_EQ(vm.cap.out, "done");
  // One mark each at n = 1000000, 750000, 500000, 250000 and 0. This has to stop the test on a
  // mismatch, because the checks below index the first two entries.
  ASSERT_EQ(Marks().size(), 5u);
  for (size_t i = 1; i < Marks().size(); i++) {
    EXPECT_EQ(Marks()[i].values, Marks()[0].values);
    EXPECT_EQ(Marks()[i].calls, Marks()[0].calls);
    // The first call was not a tail call: the loop of tail calls adds one frame to it.
    EXPECT_EQ(Marks()[i].machine, Marks()[1].machine);
  }
  EXPECT_LT(Marks()[0].calls, 6u);
  // The stack grows downwards, so the later mark has the lower address. The subtraction is
  // unsigned: if the order were reversed it would wrap to a huge number and fail the check as
  // well.
  EXPECT_LT(Marks()[0].machine - Marks()[1].machine, 1024u);
  // Storing the result in r before returning it makes nt(n - 1) an ordinary call, so 100 levels
  // exceed the limit of 40.
  EXPECT_FALSE(vm.run("function nt(n) { if (n == 0) return 0; local r = nt(n - 1); return r } nt(100)"));
  EXPECT_EQ(vm.lastError(), "stack overflow");
}

TEST(SquirrelApi, DeepRecursionStopsWithStackOverflow) {
  SqVm vm;
  EXPECT_TRUE(vm.run("function d(n) { return n == 0 ? 0 : 1 + d(n - 1) } print(d(500))"));
  EXPECT_EQ(vm.cap.out, "500");
  EXPECT_FALSE(vm.run("function e(n) { return 1 + e(n + 1) } e(0)"));
  EXPECT_EQ(vm.lastError(), "stack overflow");
  // The native stack bound applies as well (for threads with small stacks).
  sq_setnativestacklimit(vm.v, 64 * 1024);
  // d is still defined from the first run, and its recursion would end by itself at 900 levels. It
  // is the limit of 65536 bytes of native stack that stops it, with the same message as the depth
  // limit.
  EXPECT_FALSE(vm.run("d(900)"));
  EXPECT_EQ(vm.lastError(), "stack overflow");
}

}  // namespace
