// Generators, threads, weak references, the debug hook, suspension from the host and compiled
// closures: short programs with what they print, and the host's side through the interface.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "sq_helpers.h"

namespace {

// Checks coroutines from both sides: scripts that yield, suspend and resume on their own, and a
// host that suspends and wakes a VM. The table of cases is used twice, first run from source and
// compared with the expected text, then compiled, written to bytes, read into a second VM and
// compared with the first VM's output, so a new case is covered by both. The remaining tests look
// at what waiting coroutines cost: their objects at close, their share of the memory cap and the
// mappings they take from the process. A value for a waiting VM has to be pushed before
// sq_wakeupvm, which hands it to the suspended call as its result.
struct Case {
  const char* name;
  const char* script;
  const char* expected;
};

const Case kCases[] = {
    {"generator_yields_then_ends", R"~(function gen(n) { for (local i = 0; i < n; i++) yield i * 10; return "end" }
       local g = gen(3); print(typeof g + " " + g.getstatus() + ":");
       local x; while ((x = resume g) != "end") print(x + ",");
       print(g.getstatus()))~",
     "generator suspended:0,10,20,dead"},
    {"resuming_a_dead_or_running_generator", R"~(function one() { yield 1 } local g = one(); resume g; resume g;
       try { resume g } catch (e) { print(e + "|") }
       function self() { yield 0; resume me } me <- self(); resume me;
       try { resume me } catch (e) { print(e + "|") }
       try { resume 5 } catch (e) { print(e) })~",
     "resuming dead generator|resuming active generator|trying to resume a 'integer',only genenerator can be resumed"},
    {"foreach_over_a_generator_stops_when_it_ends", R"~(function g() { yield "a"; yield "b" }
       foreach (i, v in g()) print(i + "=" + v + " ");
       function h() { yield 1; return 2 } foreach (v in h()) print(v))~",
     "0=a 1=b 1"},
    {"generator_keeps_this_arguments_and_errors", R"~(local o = { k = 3, function gen(a, ...) { yield a * k; foreach (x in vargv) yield x; throw "boom" } }
       local g = o.gen(2, "p", "q"); print(resume g + resume g + resume g);
       try { resume g } catch (e) { print("|" + e + " " + g.getstatus()) })~",
     "6pq|boom dead"},
    {"yield_inside_try_resumed_from_other_depths", R"~(function tg() { for (local i = 0; i < 3; i++) { try { yield i; if (i == 1) throw "e" } catch (e) { print("c" + e) } } }
       local g = tg(); function deep(n) { return n == 0 ? resume g : deep(n - 1) }
       print(deep(5) + "" + deep(1) + deep(3)); print(" " + (resume g == null) + " " + g.getstatus()))~",
     "ce012 true dead"},
    {"thread_call_suspend_wakeup", R"~(local t = newthread(function(a) { local b = suspend(a + 1); local c = suspend(b * 2); return "done" + c })
       print(t.getstatus() + " " + t.call(10) + " " + t.getstatus() + " " + t.wakeup(5) + " " + t.wakeup("!") + " " + t.getstatus()))~",
     "idle 11 suspended 10 done! idle"},
    {"suspend_without_a_value_hands_the_callers_this", R"~(local o = { function f() { suspend() } }
       print(typeof newthread(function() { suspend(); }).call() + " " + (newthread(function() { o.f() }).call() == o)))~",
     "table true"},
    {"thread_errors", R"~(local t = newthread(function() { suspend(1); throw "inside" })
       try { t.wakeup() } catch (e) { print(e + "|") }
       t.call(); try { t.call() } catch (e) { print(e + "|") }
       try { t.wakeup() } catch (e) { print(e + "|" + t.getstatus() + "|") }
       local s = newthread(function() { [2, 1].sort(function(a, b) { suspend(0); return a <=> b }) })
       try { s.call() } catch (e) { print(e) })~",
     "cannot wakeup a idle thread|cannot call a suspended thread|inside|idle|cannot suspend through native calls/metamethods"},
    {"thread_suspended_inside_a_generator", R"~(function inner() { yield "i1"; local w = suspend("waits"); yield "i2" + w }
       local t = newthread(function() { local g = inner(); local a = resume g; return a + resume g })
       print(t.call() + " " + t.getstackinfos(0).func + " " + t.wakeup("!") + " " + t.getstatus()))~",
     "waits inner i1i2! idle"},
    {"weak_references", R"~(local a = [1, 2]; local t = { w = a.weakref() }
       print(typeof t.w + " " + t.w[1] + " " + typeof a.weakref() + " " + (a.weakref() == a.weakref()));
       a = null; print(" " + typeof t.w + " " + (5).weakref());
       local f = function() { return 1 }; local w = f.weakref(); t.f <- w; f = null;
       print(" " + typeof w + " " + w.ref());
       try { t.f() } catch (e) { print(" " + e) })~",
     "array 2 weakref true null 5 weakref (null : 0x00000000) attempt to call 'null'"},
    {"generators_and_threads_have_the_delegates_of_every_object", R"~(function g() { yield 1 } local t = newthread(g); local k = g()
       print(typeof k.weakref() + " " + (k.weakref().ref() == k) + " " + typeof t.weakref() + " " +
             k.tostring().slice(0, 12) + " " + t.tostring().slice(0, 9)))~",
     "weakref true weakref (generator : (thread :"},
    {"generator_holds_its_this_weakly", R"~(local o = { function gen() { yield typeof this; yield typeof this } }
       local g = o.gen(); print(resume g + " "); o = null; print(resume g))~",
     "table null"},
    {"debug_hook_line_call_return", R"~(enabledebuginfo(true)
       local body = compilestring("function add(a, b) {\n  local c = a + b\n  return c\n}\nlocal x = add(1, 2)\n", "prog")
       enabledebuginfo(false)
       local log = ""
       setdebughook(function(ev, src, line, fn) { log += ev.tochar() + line + (fn ? fn : "?") + " " })
       body(); setdebughook(null); print(log))~",
     "c1main l1main l5main c2add l2add l3add r3add r5main "},
    // A first statement on the line of its `{`, a frame left by a throw, a tail call (its frame
    // returns once for each function it ran) and a generator's resumes and yields.
    {"debug_hook_events", R"~(enabledebuginfo(true)
       local body = compilestring("function one() { return 1 }\nfunction thrower() {\n  throw \"x\"\n}\n" +
         "function gen() {\n  yield 1\n  yield 2\n}\nfunction tc() { return one() }\n" +
         "one(); try { thrower() } catch (e) {}\nlocal g = gen(); resume g; resume g\ntc()\n", "prog")
       enabledebuginfo(false)
       local log = ""
       setdebughook(function(ev, src, line, fn) { log += ev.tochar() + line + (fn ? fn : "?") + " " })
       body(); setdebughook(null); print(log))~",
     "c1main l1main l2main l5main l9main l10main c1one l1one r1one c3thrower l3thrower r3thrower "
     "l11main c6gen l6gen r6gen c6gen l7gen r7gen l12main c9tc l9tc c1one l1one r1one r1one r12main "},
    {"a_thread_takes_the_hook_set_when_it_was_made", R"~(local log = ""
       function h(ev, src, line, fn) { if (ev != 'l') log += ev.tochar() + (fn ? fn : "?") + " " }
       function work() { suspend(1); return 2 }
       function other() { return 0 }
       setdebughook(h); local t1 = newthread(work); setdebughook(null)
       local t2 = newthread(work)
       t1.call(); t2.call(); t1.wakeup(); t2.wakeup()
       newthread(function() { setdebughook(h) }).call(); other()
       print(log))~",
     "cwork rwork r? "},
    {"animation_sequenced_by_a_generator_and_a_thread", R"~(// A fade in three steps and a slide, each step waiting for the next frame.
       function fade(el) { for (local a = 0; a <= 100; a += 50) { el.alpha = a; yield "alpha " + a } }
       function slide(el) { el.x = 0; suspend("x 0"); el.x = 40; suspend("x 40"); return "slid" }
       local el = { alpha = 0, x = -1 }; local frames = []
       local steps = fade(el)
       local mover = newthread(slide)
       while (steps.getstatus() != "dead") { local s = resume steps; if (s) frames.push(s) }
       frames.push(mover.call(el)); while (mover.getstatus() == "suspended") frames.push(mover.wakeup())
       foreach (f in frames) print(f + "; "); print(el.alpha + "," + el.x))~",
     "alpha 0; alpha 50; alpha 100; x 0; x 40; slid; 100,40"},
};

// Carries only the parameter; each test makes its own VM.
class CoroutineCase : public ::testing::TestWithParam<Case> {};

// A new VM per case keeps root slots such as `me`, and a debug hook, from reaching the next
// script. The run has to succeed as well: errors a case expects are caught and printed by the
// script itself.
TEST_P(CoroutineCase, PrintsExpectedOutput) {
  const Case& c = GetParam();
  SqVm vm(false);
  bool ok = vm.run(c.script);
  EXPECT_TRUE(ok) << vm.lastError() << "\n" << vm.cap.compileErrors;
  EXPECT_EQ(vm.cap.out, c.expected);
}

// The case's name becomes part of the test's name, so names have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Squirrel, CoroutineCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A host native that suspends the call running it, handing out its argument.
SQInteger WaitNative(HSQUIRRELVM v) {
  // Slot 2 is the script's argument; the copy on top is what the host receives from its sq_call.
  // The value of sq_suspendvm must be returned as the native's own result, since that is how the
  // VM learns to stop here.
  sq_push(v, 2);
  return sq_suspendvm(v);
}

TEST(SqSuspend, TheHostWakesUpAVmThatANativeSuspended) {
  SqVm vm(false);
  sq_pushroottable(vm.v);
  sq_pushstring(vm.v, u"wait", -1);
  sq_newclosure(vm.v, WaitNative, 0);
  sq_newslot(vm.v, -3, SQFalse);
  sq_pop(vm.v, 1);
  // With no call running there is nothing to suspend, so the request is refused and the VM stays
  // usable.
  EXPECT_EQ(sq_suspendvm(vm.v), SQ_ERROR) << "outside a native";
  ASSERT_TRUE(vm.run("function go(a) { local r = wait(a); print(\"got \" + r); local s = suspend(\"second\"); return r + s }"));
  sq_pushroottable(vm.v);
  sq_pushstring(vm.v, u"go", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
  sq_pushroottable(vm.v);
  sq_pushinteger(vm.v, 7);
  SQInteger top = sq_gettop(vm.v);
  // The call counts as successful although go has not finished: it stopped inside wait(7). The
  // recorded top includes `this` and 7; both are taken off and the 7 handed out is pushed, hence
  // top - 1.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm.v, 2, SQTrue, SQFalse)));
  EXPECT_EQ(sq_getvmstate(vm.v), SQ_VMSTATE_SUSPENDED);
  SQInteger handed = 0;
  sq_getinteger(vm.v, -1, &handed);
  EXPECT_EQ(handed, 7);
  EXPECT_EQ(sq_gettop(vm.v), top - 1) << "arguments popped, the value handed out pushed";
  sq_pop(vm.v, 1);
  // While it waits the VM serves other calls.
  EXPECT_TRUE(vm.run("print(\"other \")"));
  // The pushed 35 becomes the result of wait(a) inside go, because the first flag asks for the top
  // value to be passed in. The second flag asks for a result, which is the "second" handed out by
  // the script's own suspend.
  sq_pushinteger(vm.v, 35);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(vm.v, SQTrue, SQTrue, SQFalse)));
  const SQChar* s = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(vm.v, -1, &s)));
  EXPECT_EQ(std::u16string(s), u"second");
  sq_pop(vm.v, 1);
  // This 1 becomes s, so go returns 35 + 1 = 36 and the VM goes idle. A further wake-up then has
  // nothing to continue and fails.
  sq_pushinteger(vm.v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(vm.v, SQTrue, SQTrue, SQFalse)));
  SQInteger sum = 0;
  sq_getinteger(vm.v, -1, &sum);
  EXPECT_EQ(sum, 36);
  EXPECT_EQ(sq_getvmstate(vm.v), SQ_VMSTATE_IDLE);
  EXPECT_EQ(sq_wakeupvm(vm.v, SQFalse, SQFalse, SQFalse), SQ_ERROR);
  EXPECT_EQ(vm.cap.out, "other got 35");
}

TEST(SqSuspend, ClosingAVmWithWaitingCoroutinesReleasesTheirObjects) {
  SqVm vm(false);
  // Held is an empty class made by the host, so the script has instances to keep in the locals of
  // waiting frames.
  sq_pushroottable(vm.v);
  sq_pushstring(vm.v, u"Held", -1);
  sq_newclass(vm.v, SQFalse);
  sq_newslot(vm.v, -3, SQFalse);
  sq_pop(vm.v, 1);
  // Each waiting coroutine holds objects; the sanitizer build reports any left behind.
  ASSERT_TRUE(vm.run(R"(
    function gen() { local h = Held(); yield 1; yield 2 }
    g <- gen(); resume g
    t <- newthread(function() { local h = Held(); local g2 = gen(); resume g2; suspend(h); })
    t.call()
    for (local i = 0; i < 200; i++) { local d = gen(); resume d }  // dropped while waiting
    local h = Held(); suspend(0)
  )"));
  // The main script is waiting too, on its last suspend(0), with h and the other locals still on
  // its stack. The close therefore meets a suspended VM as well as a suspended thread and waiting
  // generators.
  EXPECT_EQ(sq_getvmstate(vm.v), SQ_VMSTATE_SUSPENDED);
  sq_close(vm.v);
  // The VM is already closed here, so the wrapper is left without a handle to it.
  vm.v = nullptr;
}

// A generator or thread that waits while holding a table that keeps it in a slot: unwinding it
// at the close releases the table, and with it the last reference to the coroutine itself.
TEST(SqSuspend, ClosingAVmWhoseWaitingCoroutinesHoldTheirOnlyHolders) {
  SqVm vm(false);
  // Each walk(a) has a as its argument while a.gen holds the generator; b.th holds the thread that
  // received b. The actor with k = 2 has been resumed once, which raises its x from 2 to 3, and c
  // goes from 0 to 1, so "3 1" also confirms that the coroutines had really started before the
  // close.
  ASSERT_TRUE(vm.run(R"(
    local function walk(a) { while (true) { a.x++; yield a.x } }
    local actors = []
    for (local k = 0; k < 3; k++) { local a = { x = k, gen = null }; a.gen = walk(a); actors.append(a) }
    foreach (a in actors) resume a.gen
    local b = { th = null }
    b.th = newthread(function(t) { suspend(1); suspend(2) })
    b.th.call(b)
    local c = { x = 0, gen = null }
    c.gen = walk(c)
    print(actors[2].x + " " + (resume c.gen))
  )")) << vm.lastError() << vm.cap.compileErrors;
  EXPECT_EQ(vm.cap.out, "3 1");
  sq_close(vm.v);
  vm.v = nullptr;
}

TEST(SqSuspend, WaitingThreadsCountAgainstTheMemoryCap) {
  SqVm vm(false);
  sq_setmemorylimit(vm.v, 8 << 20);
  // Each thread waits 400 calls deep. The inner call is not returned, so it is no tail call and
  // its frames stay. The list keeps every thread alive, which makes the cap of 8 MiB the thing
  // that ends the loop and not its count of 100000.
  EXPECT_FALSE(vm.run(R"(
    function deep(n) { if (n == 0) suspend(0); else deep(n - 1) }
    local all = []
    for (local i = 0; i < 100000; i++) { local t = newthread(deep); t.call(400); all.push(t) }
  )"));
  EXPECT_EQ(vm.lastError(), "out of memory");
}

// Live coroutines stop at a limit that leaves the process most of its memory mappings: a script
// making generators until it is refused gets "out of memory", and the process can still map
// memory while they live.
TEST(SqSuspend, LiveCoroutinesLeaveTheProcessItsMappings) {
  SqVm vm(false);
  sq_setmemorylimit(vm.v, 0);  // nothing but the limit on coroutines stops the script
  // held is a root slot, so the generators outlive the failed script. That matters for the mapping
  // check, which has to run while they still exist.
  EXPECT_FALSE(vm.run(R"(
    function gen() { yield 1; yield 2 }
    held <- []
    while (true) { local g = gen(); resume g; held.push(g) }
  )"));
  EXPECT_EQ(vm.lastError(), "out of memory");
  // Separate mappings (alternate protections, so that neighbours do not merge).
  std::vector<void*> maps;
  for (int i = 0; i < 10000; i++) {
    void* p = mmap(nullptr, 4096, i % 2 ? PROT_READ : PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Stopping at the first refusal makes the size of the list the number of mappings obtained.
    // They are all given back before the check, so that the script run afterwards is not short of
    // them.
    if (p == MAP_FAILED) break;
    maps.push_back(p);
  }
  size_t made = maps.size();
  for (void* p : maps) munmap(p, 4096);
  EXPECT_EQ(made, 10000u);
  // Once they are dropped, new ones can be made again.
  EXPECT_TRUE(vm.run("held = null; local g = gen(); print(resume g)")) << vm.lastError();
  EXPECT_EQ(vm.cap.out, "1");
}

// Compiles the script, writes it, reads it back: both runs print the same.
TEST(SqCompiled, AClosureWrittenAndReadRunsAsTheSource) {
  for (const Case& c : kCases) {
    SqVm src(false), copy(false);
    // This run gives the output to compare with. The compile that follows only leaves a closure on
    // top of the stack for sq_writeclosure and adds nothing to the output.
    ASSERT_TRUE(src.run(c.script)) << c.name;
    std::u16string text = Text_FromUtf8(c.script);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(src.v, text.data(), SQInteger(text.size()), u"test", SQFalse)));
    SqBytes b;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(src.v, SqBytes::Write, &b))) << c.name;
    ASSERT_GE(b.data.size(), 2u);
    // The first two bytes mark the file as compiled code; the size check before them keeps the
    // indexing in range.
    EXPECT_EQ(b.data[0], 0xFA);
    EXPECT_EQ(b.data[1], 0xFA);
    // The second VM has not seen the source text, so whatever it prints comes from the bytes
    // alone. Reading leaves the closure on the stack, ready to be called with the root table as
    // `this`.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(copy.v, SqBytes::Read, &b))) << c.name << ": " << copy.lastError();
    sq_pushroottable(copy.v);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_call(copy.v, 1, SQFalse, SQFalse))) << c.name << ": " << copy.lastError();
    EXPECT_EQ(copy.cap.out, src.cap.out) << c.name;
  }
}

// Tables of the constant table are written with the code that names them; a table that holds
// itself, or a constant of another type, is refused when writing.
TEST(SqCompiled, ConstantTablesAreWrittenWithTheCode) {
  SqVm vm(false), copy(false);
  ASSERT_TRUE(vm.run("getconsttable().T <- { u = { w = 2, s = \"x\" } }\n"
                     "local c = { n = 1 }; c.me <- c; c.again <- c; getconsttable().C <- c\n"
                     "getconsttable().F <- function() {}"));
  // An empty string from the helper means that every stage went well; otherwise it names the
  // stage, as in "write: ". The copy's constant table was not given T, so the 2 and the "x" must
  // have travelled with the code.
  EXPECT_EQ(SqRunCompiledCopy(vm, copy, "print(T.u.w + T.u.s)"), "");
  EXPECT_EQ(copy.cap.out, "2x");
  // C holds itself in two slots, so following its contents would not end; the writer has to give
  // up with an error.
  EXPECT_EQ(SqRunCompiledCopy(vm, copy, "return C.me"),
            "write: a constant table is too large or nested too deep to be written");
  EXPECT_EQ(SqRunCompiledCopy(vm, copy, "return F"), "write: cannot write a constant of type 'function'");
}

TEST(SqCompiled, DamagedOrCutFilesAreRefused) {
  SqVm vm(false);
  std::u16string text = u"local t = { a = [1, 2.5, \"s\"] }; function f(x) { return x * 2 } return f(t.a[0])";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm.v, text.data(), SQInteger(text.size()), u"t", SQFalse)));
  SqBytes good;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(vm.v, SqBytes::Write, &good)));
  sq_pop(vm.v, 1);
  SQInteger top = sq_gettop(vm.v);
  // Every seventh position is tried twice: once with that byte changed, once with the file ending
  // just before it, beginning with an empty file at 0. XOR with a value other than zero always
  // alters the byte. Each round starts from a new copy, so damage does not add up.
  for (size_t i = 0; i < good.data.size(); i += 7) {
    SqBytes bad = good;
    bad.data[i] ^= 0x24;
    EXPECT_EQ(sq_readclosure(vm.v, SqBytes::Read, &bad), SQ_ERROR) << "byte " << i;
    SqBytes cut = good;
    cut.data.resize(i);
    EXPECT_EQ(sq_readclosure(vm.v, SqBytes::Read, &cut), SQ_ERROR) << "cut at " << i;
  }
  // None of the refused reads may have pushed anything, not even a half-built closure.
  EXPECT_EQ(sq_gettop(vm.v), top);
  // The stock interpreter's compiled files (FA FA, then its own head) are refused as such.
  SqBytes stock;
  std::string head = "\xFA\xFARIQS\x02\x00\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00PART";
  stock.data.assign(head.begin(), head.end());
  stock.data.resize(64, 0);
  // These bytes begin with the same two as this interpreter's own files, so the refusal has to
  // come from what follows them, and it has its own message.
  EXPECT_EQ(sq_readclosure(vm.v, SqBytes::Read, &stock), SQ_ERROR);
  EXPECT_EQ(vm.lastError(), "this is not compiled code of this interpreter");
  // An integer on top of the stack takes the closure's place, so the write is refused for the type
  // of the value although a callback is given.
  sq_pushinteger(vm.v, 1);
  EXPECT_EQ(sq_writeclosure(vm.v, SqBytes::Write, &good), SQ_ERROR) << "not a closure";
  EXPECT_EQ(vm.lastError(), "the object is not a closure");
}

}  // namespace
