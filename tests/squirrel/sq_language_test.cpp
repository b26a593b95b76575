// The language: each script prints its results; the output is compared with what Squirrel
// 3.0.7 prints.
#include <gtest/gtest.h>

#include <random>

#include "sq_helpers.h"
#include "squirrel/sq_vm.h"

namespace {

struct SqLanguageCase {
  const char* name;
  const char* script;
  const char* expected;
};

const SqLanguageCase kSqLanguageCases[] = {
    {"literals", R"~(print(0x1F + 010 + 'a'); print(" " + typeof 1e2 + " "); print(1e2))~", "136 float 100"},
    {"string_escapes", R"~(print("\x41G".len() + " " + "\x4142".len() + " " + @"a\n""b".len()))~", "2 1 5"},
    {"truth", R"~(foreach (x in [null, false, 0, 0.0, "", [], {}]) print(x ? "T" : "F"))~", "FFFFTTT"},
    {"integer_arith", R"~(print(7/2 + " " + (-7/2) + " " + (-7%2) + " " + (7/2.0) + " " + (2147483647+1));
       try { print(1/0) } catch (e) { print(" " + e) })~",
     "3 -3 -1 3.5 -2147483648 division by zero"},
    {"float_equality", R"~(print((0.1+0.2 == 0.3) + " " + (16777216.0+1.0 == 16777216.0) + " " +
       (0.0 == -0.0) + " " + (1 == 1.0)))~", "true true false true"},
    {"concatenation", R"~(print(("a"+1+2) + "|" + (1+2+"a") + "|" + ("x"+1.5) + "|" + ("x"+true) + "|" +
       (1.0).tostring() + "|" + ("x"+null).slice(0, 11)))~", "a12|3a|x1.5|xtrue|1|x(null : 0x"},
    {"strings_made_apart_are_one_key", R"~(local t = { ab = 1 }; local k = "a" + "b";
       function made() { return format("%s%s", "z", "q") }
       t[made()] <- 2; local x = "xyab".slice(2); t[x] += 10;
       print(t[k] + " " + t.zq + " " + (k == x) + " " + ("zq" in t) + " " + t.len()))~", "11 2 true true 2"},
    // Texts of every length around the sizes built in place (a sum of two, a chain of several) are
    // the same strings as those made otherwise; integers of every number of digits as text.
    {"texts_built_short_and_long", R"~(local r = "", keys = {}
       function rep(c, n) { local s = ""; for (local i = 0; i < n; i++) s = s + c; return s }
       foreach (n in [2, 62, 63, 64, 65, 66, 126, 127, 128, 129, 130, 200]) {
         local a = rep("a", n - 2), b = "b" + 7
         local one = a + b, chain = a + "b" + 7, pieces = rep("a", (n - 2) / 2) + rep("a", n - 2 - (n - 2) / 2) + b + ""
         local made = format("%s%s", a, "b7")
         keys[one] <- n
         r += one.len() + (one == made ? "=" : "!") + (chain == made ? "=" : "!") + (pieces == made ? "=" : "!") +
              (keys[made] == n ? "k" : "x") + (one.slice(n - 2) == "b7" ? "" : "?") + " "
       }
       local c = 0; foreach (k, v in keys) c++
       print(r + c + " " + ("" + 0 + "," + 9 + "," + 10 + "," + 99 + "," + 100 + "," + 999999999 + "," + 1000000000 + "," +
         2147483647 + "," + (-2147483647 - 1) + "," + -1 + "," + -10) + " " + (-7 + "") + (1000 + "")))~",
     "2===k 62===k 63===k 64===k 65===k 66===k 126===k 127===k 128===k 129===k 130===k 200===k 12 "
     "0,9,10,99,100,999999999,1000000000,2147483647,-2147483648,-1,-10 -71000"},
    // A string only one local holds, grown by `+=` a unit at a time past several hash steps, is the
    // string of its text made otherwise; a grown text that exists is that string; a string also
    // held elsewhere, weakly held or added to itself is left as it was; a one-unit string grown
    // is not what that unit's text gives afterwards.
    {"texts_grown_by_a_local", R"~(local r = "", keys = {}
       local s = "-".slice(0, 1)
       for (local n = 2; n <= 34; n++) {
         s += "" + (n % 10)
         if (s != format("%s%s", s.slice(0, n - 1), s.slice(n - 1))) r += "!" + n
       }
       keys[s] <- 1
       local keep = "abc", grown = "qab".slice(1)
       grown += "c"
       local held = "qab".slice(1), other = held
       held += "c"
       local w = "qxy".slice(1), wr = w.weakref()
       w += "z"
       local twice = "qxy".slice(1)
       twice += twice
       local u = "jkl".slice(1, 2)
       u += "q"
       local u2 = "jkl".slice(1, 2)
       print(r + s.len() + (format("%s", s) in keys) + " " + (grown == keep) + " " + other + held + " " +
         (wr.ref() == null) + w + " " + twice + " " + u + u2 + u2.len()))~",
     "34true true ababc truexyz xyxy kqk1"},
    {"comparison", R"~(print((null < 0) + " " + ("abc" < "abd") + " ");
       try { print(1 < "a") } catch (e) { print(e) })~", "true true comparison between '1' and 'a'"},
    {"logic", R"~(local ran = false; function f() { ran = true; return 1 }
       print((null || "x") + " " + (0 && f()) + " " + ran + " " + !0 + " ");
       try { print(5 & 3 == 3) } catch (e) { print(e) })~",
     "x 0 false true bitwise op between 'integer' and 'bool'"},
    {"slots", R"~(local t = {}; try { t.a = 1 } catch (e) { print(e + "|") }
       t.a <- 1; t.a = 2; print(t.a + "|" + delete t.a + "|" + ("a" in t)))~",
     "the index 'a' does not exist|2|2|false"},
    {"this_and_root", R"~(x <- 0; ok <- { function onClick() { x = x + 1; y <- 5 } }
       ok.onClick(); print(x + " " + ok.y + " " + ("y" in getroottable())))~", "1 5 false"},
    {"names_of_this_delegates_and_root", R"~(n <- 0; len <- "root"; fl <- 1.5; d <- { n = 100 }
       function helper() { return this == ::t }
       t <- { k = 5, function go() { n++; ++n; k++; fl++; return n + " " + k + " " + fl + " " + len() + " " + helper() } }
       u <- { function go() { n++; return n } }; u.setdelegate(d)
       print(t.go() + " " + u.go() + " " + n + " " + d.n + " ");
       try { ({ function f() { return missing++ } }).f() } catch (e) { print(e) })~",
     "2 6 2.5 2 true 101 2 101 the index 'missing' does not exist"},
    {"unqualified_call_this", R"~(t <- { function a() { return b() } function b() { return this } }
       function f() { return this }
       t2 <- { function m() { return ::f() } }
       print((t.a() == t) + " " + (t2.m() == getroottable())))~", "true true"},
    // Names of an instance `this` that its class lacks: a member (the class's or a base's) first,
    // then _get, then the instances' default delegate, then the root table; the same nodes meet
    // instances of classes that answer at each of these steps, and root slots that change.
    {"instance_names_reach_root", R"~(gv <- "root"; function helper() { return "rootfn" }
       class A { function show() { return gv + "," + helper() } function who() { return getclass() == A } }
       class B extends A { gv = "own"; function helper() { return "bfn" } }
       class C extends B {}
       class G extends A { function _get(k) { if (k == "gv") return "got " + k; if (k == "getclass") return @() "got"; throw null } }
       local log = ""
       foreach (o in [A(), B(), C(), A(), G(), A()]) log += o.show() + ";"
       getclass <- @() "root getclass"
       log += A().who() + " " + G().who() + ";"
       gv = "changed"; log += A().show() + ";"
       delete getroottable().gv
       try { log += A().show() } catch (e) { log += e + ";" }
       x <- 1; y <- 2; gv <- "back"; log += A().show() + ";" + C().show() + ";"
       class M { function f() { return nothere } function g() { return nofn() } }
       try { M().f() } catch (e) { log += e + ";" }
       try { M().g() } catch (e) { log += e }
       print(log))~",
     "root,rootfn;own,bfn;own,bfn;root,rootfn;got gv,rootfn;root,rootfn;true false;changed,rootfn;"
     "the index 'gv' does not exist;back,rootfn;own,bfn;the index 'nothere' does not exist;the index 'nofn' does not exist"},
    // Instances' fields: a base's and a derived class's, a class with none, clone (the copy's own
    // fields, _cloned seeing them), the objects a dropped instance held released, many instances.
    {"instance_fields", R"~(class Base { a = 1; b = "two"; c = null; d = 4.5 }
       class Wide extends Base { e = 5; f = 6; g = 7; h = 8; i = 9; j = 10; k = 11; l = 12; t = null
         function _cloned(o) { log += "cloned" + o.l + "," + l + "," + (t == o.t) + ";" } }
       class Empty { function m() { return "empty" } }
       log <- ""
       local w = Wide(); w.t = { n = 1 }; w.c = w
       local held = w.t.weakref()
       local copy = clone w
       copy.a = 100; copy.l = "L"; copy.t = null
       foreach (k in ["a", "b", "d", "e", "k", "l"]) log += w[k] + "/" + copy[k] + " "
       log += (copy.c == w) + " " + (held.ref() != null) + ";"
       local x = Wide(); x.t = { n = 2 }; local wt = x.t.weakref(); x.c = Empty()
       local xe = x.c.weakref(); x = null
       log += (wt.ref() == null) + " " + (xe.ref() == null) + " " + Empty().m() + ";"
       local all = []; for (local n = 0; n < 100; n++) { local o = Wide(); o.e = n; all.append(o) }
       local s = 0; foreach (o in all) s += o.e + o.l; log += s
       print(log))~",
     "cloned12,12,true;1/100 two/two 4.5/4.5 5/5 11/11 12/L true true;true true empty;6150"},
    // <=> of integers (the extremes), floats (NaN), the two mixed, strings, null, bools, instances
    // with _cmp, literal operands, members of `this` (one changed by the right operand's call) and
    // operands it cannot order.
    {"three_way_compare", R"~(class P { v = 5; f = 2.5; function bump() { v = 100; return 7 }
         function run() { return (v <=> bump()) + "," + (v <=> 100) + "," + (f <=> 2.5) + "," + (1 <=> v) + "," + (f <=> v) }
       }
       class C { n = 0; constructor(x) { n = x } function _cmp(o) { return (n - o.n) * 10 } }
       local nan = 0.0 / 0.0, log = ""
       local cases = [[1, 2], [2, 1], [3, 3], [-2147483647 - 1, 2147483647], [1.5, 1.25], [2.0, 2.0], [1, 1.5], [2.5, 2],
         [3, 3.0], ["a", "b"], ["b", "a"], ["", ""], ["ab", "a"], [null, 1], [1, null], [null, null], [nan, 1.0], [1.0, nan],
         [false, true], [C(3), C(1)]]
       foreach (c in cases) { local a = c[0], b = c[1]; log += (a <=> b) + " " }
       log += (2 <=> 1) + "" + (1.5 <=> 2.5) + ("x" <=> "x") + (cases[0][0] <=> 0) + "|" + P().run() + "|"
       foreach (bad in [@() 1 <=> "a", @() "a" <=> 1.5, @() {} <=> 1]) { try { log += bad() } catch (e) { log += e + ";" } }
       print(log))~",
     "-1 1 0 -1 1 0 -1 1 0 -1 1 0 1 -1 1 0 1 1 -1 20 1-101|-1,0,0,-1,-1|comparison between '1' and 'a';comparison between 'a' and '1.5';comparison between 'table' and '1';"},
    // obj.name = local or literal and name = local or literal: instance fields (the instance itself
    // stored in its own field, the assignment's value used), table slots, _set of a class and of a
    // table's delegate for names they lack, a method's name and missing names refused, names of a
    // table `this` reaching the root table, the last reference to an instance dropped.
    {"member_assigned_a_local_or_literal", R"~(rootv <- 0; log <- ""
       class K { a = 0; s = null; me = null; function m() { return 1 }
         constructor(x) { a = x; s = "lit"; me = this }
         function set(x) { local r = (a = x); rootv = x; return r } }
       class S extends K { function _set(k, v) { ::log += "_set " + k + "=" + v + ";" } }
       local k = K(4), t = { own = 1 }, v = 9
       t.own = v; k.a = v; k.s = "t"; local r = (k.me = k)
       log += t.own + k.a + k.s + (r == k) + (k.me.me == k) + k.set(12) + k.a + rootv + ";"
       t.setdelegate({ function _set(k, v) { ::log += "dset " + k + "=" + v + ";" } })
       t.other = v; t.own = 3; log += t.own + ";"
       local s = S(1); s.zz = v; s.a = 2; log += s.a + ";"
       local plain = { p = 0 }
       foreach (bad in [@() k.m = v, @() k.nope = 1, @() plain.q = v]) { try { bad() } catch (e) { log += e + ";" } }
       tb <- { function go(x) { rootv = x; own2 = x } own2 = 0 }
       tb.go(5); log += rootv + "," + tb.own2 + ";"
       local w = K(0); local held = w.weakref(); w.me = null; w = null; log += (held.ref() == null)
       print(log))~",
     "18ttruetrue121212;dset other=9;3;_set zz=9;2;the index 'm' does not exist;the index 'nope' does not exist;the index 'q' does not exist;5,5;true"},
    {"captured_local", R"~(local c = 0; function inc() { return ++c }
       print(inc() + " " + inc()))~", "1 2"},
    {"loops_whose_operands_change", R"~(local r = "";
       for (local i = 0; i < 3; i += 0.5) r += i + ",";
       local lim = 2; for (local j = 0; j < lim; j++) { r += j; if (j == 0) lim = 3.5 }
       local k = 10, d = 3; for (; k > 0; k -= d) { r += "k" + k; d = 4 }
       local s = "a"; while (s < "aaa") s += "a"; print(r + " " + s))~", "0,0.5,1,1.5,2,2.5,0123k10k6k2 aaa"},
    {"closures_in_loops", R"~(local a = [], b = [];
       for (local i = 0; i < 3; i++) { a.append(function() { return i }); local j = i; b.append(function() { return j }) }
       foreach (f in a) print(f()); print(" "); foreach (f in b) print(f()))~", "333 012"},
    {"default_params", R"~(function f(a, b = 10) { return a + b }
       print(f(1) + " " + f(1, 2) + " ");
       try { f() } catch (e) { print(e + " ") }
       try { f(1, 2, 3) } catch (e) { print(e + " ") }
       function g(...) { return vargv.len() } print(g(1, 2, 3) + " ");
       local d = 1; local h = function(x = d) { return x }; d = 2; print(h()))~",
     "11 3 wrong number of parameters wrong number of parameters 3 1"},
    {"local_function_name", R"~(local function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) }
       try { print(fact(3)) } catch (e) { print(e) })~", "the index 'fact' does not exist"},
    {"foreach", R"~(foreach (i, v in [10, 20]) print("(" + i + "," + v + ")");
       foreach (c in "AB") print(" " + c);
       local s = 0; foreach (k, v in {a = 1, b = 2, c = 3}) s += v; print(" " + s))~",
     "(0,10)(1,20) 65 66 6"},
    {"switch", R"~(function sw(x) { local r = ""; switch (x) { case 1: r += "1"; case 2: r += "2"; case 3: r += "3"; break; default: r += "d" } return r }
       print(sw(2) + " " + sw(9) + " " + sw(2.0)))~", "23 d 23"},
    {"exceptions", R"~(try { throw { code = 7 } } catch (e) { print(e.code + " ") }
       try { local q = {}; q.zz } catch (e) { print(e) })~", "7 the index 'zz' does not exist"},
    {"classes", R"~(class A { x = 1; static s = 20; constructor(v) { x = v } function get() { return x } function _tostring() { return "A" + x } }
       class B extends A { function get() { return base.get() * 10 } }
       local b = B(2);
       print(b.get() + " " + b.s + " " + ("" + b) + " " + (b instanceof A) + " " + typeof b))~",
     "20 20 A2 true instance"},
    {"class_errors", R"~(class A { m = 1; constructor(a) {} } local b = A(1);
       try { b.y <- 1 } catch (e) { print(e + "|") }
       try { A.z <- 5 } catch (e) { print(e + "|") }
       A.n <- function() { return 3 }; print(b.n() + "|");
       try { A() } catch (e) { print(e) })~",
     "class instances do not support the new slot operator|trying to modify a class that has already been instantiated|3|wrong number of parameters"},
    {"metamethods", R"~(class G { function _get(k) { if (k == "magic") return 42; throw null } }
       local g = G(); print(g.magic + " "); try { g.other } catch (e) { print(e + " ") }
       class N { v = 0; constructor(x) { v = x } function _cmp(o) { return v <=> o.v } }
       local a = [N(3), N(1), N(2)]; a.sort(); foreach (n in a) print(n.v);
       class C { function _call(t, a) { return a * 2 } } local c = C(); print(" " + c(21)))~",
     "42 the index 'other' does not exist 123 42"},
    {"delegates", R"~(local d = { function hello() { return "hi" } }; local t = {}.setdelegate(d);
       print(t.hello() + " " + ("hello" in t) + " " + t.rawin("hello") + " " + ("len" in t)))~",
     "hi false false false"},
    {"string_delegate", R"~(print("Hello".slice(1, 3) + " " + "Hello".slice(-2) + " " + "Hello".find("l") + " " + "12abc".tointeger() + " ");
       try { "abc".tointeger() } catch (e) { print(e + " ") }
       print("1e3".tointeger() + " " + (65).tochar() + " " + (-3.7).tointeger()))~",
     "el lo 2 12 cannot convert the string 1000 A -3"},
    {"array_delegate", R"~(local a = [3, 1, 2]; a.push(4); a.remove(0); a.insert(0, 9);
       print(a.find(2) + " " + a.map(@(x) x * 2).len() + " " + a.filter(@(i, x) x > 1).len() + " " + a.reduce(@(p, x) p + x) + " ");
       a.sort(@(x, y) y <=> x); foreach (x in a) print(x);
       try { [].pop() } catch (e) { print(" " + e) }
       try { a[10] } catch (e) { print(" " + e) })~",
     "2 4 3 16 9421 empty array the index '10' does not exist"},
    {"enum_const", R"~(enum E { a, b = 5, c } const K = 3; print(E.a + " " + E.b + " " + E.c + " " + K))~", "0 5 1 3"},
    {"stdlib", R"~(print(format("%05.1f|%x|%s", 3.14159, 255, "ok") + " ");
       try { format("%s", 1) } catch (e) { print(e + " ") }
       local p = split("a,,b", ","); print(p.len() + p[0] + p[1] + " [" + strip(" x ") + "] " + floor(2.7) + typeof floor(2.7) + " " + abs(-2.5) + " " + RAND_MAX))~",
     "003.1|ff|ok string expected for the specified format 2ab [x] 2float 2 32767"},
    {"blob", R"~(local b = blob(4); b[0] = 65; print(b[0] + " "); b.writen(1, 'i'); b.seek(0); print(b.readn('i') + " " + b.len()))~", "65 1 4"},
    {"constructor_defined_outside_its_class", R"~(class C { x = 0; constructor(a) {} }
       function C::constructor(a) { x = a * 2 } print(C(4).x))~", "8"},
    {"remove_out_of_range", R"~(try { [1].remove(5) } catch (e) { print(e) })~", "idx out of range"},
    {"tointeger_saturates", R"~(print("2147483648".tointeger() + " " + "-2147483649".tointeger() + " " +
       (1e30).tointeger() + " " + (-1e30).tointeger() + " " + "-2147483648".tointeger()))~",
     "2147483647 -2147483648 2147483647 -2147483648 -2147483648"},
    {"call_needs_an_environment", R"~(function f() { return 1 }
       try { f.call() } catch (e) { print(e + "|") } try { f.pcall() } catch (e) { print(e + "|") } print(f.call(this)))~",
     "wrong number of parameters|wrong number of parameters|1"},
    {"typeof", R"~(class T { function _typeof() { return "Custom" } }
       print(typeof null + " " + typeof 1 + " " + typeof print + " " + typeof T + " " + typeof T()))~",
     "null integer function class Custom"},
    {"slot_reads_follow_their_table", R"~(function get() { return v }
       local a = { v = "a", get = get }
       local b = { w = 0, x = 1, v = "b", get = get }
       function both(t) { return t.get() }
       print(both(a) + both(b) + both(a) + both(b));
       v <- "r"; print(" " + get());
       delete a.v; print(" " + a.get());
       a.v <- "A"; for (local i = 0; i < 40; i++) a["k" + i] <- i;
       print(" " + a.get() + both(b) + a.k39))~",
     "abab r r Ab39"},
    {"integer_trees_leave_for_other_values", R"~(local a = 7, b = 2, z = 0, mone = -1, m = -2147483648
       local fl = 0.5, s = "x", r = null, t = "held"
       r = (a * b + 1) - (a >> 1); print(r + " ");
       r = (a + fl) * b; print(r + " ");
       r = (a + b) + s; print(r + " ");
       try { r = (a + b) / z } catch (e) { print(e + " ") }
       r = (m + z) / mone; print(r + " ");
       print(((a - b) < (b * 3)) + " ");
       try { r = a % (b - b) } catch (e) { print(e + " ") }
       t = a * b + 1; print(t + " " + r))~",
     "12 15 9x division by zero -2147483648 true modulo by zero 15 -2147483648"},
    // Arithmetic trees over members of `this` and of locals, locals and literals: integers and
    // floats mixed, wrapping, integer division, and each operand that is not a number where it is
    // read (a member a delegate gives, a weak reference, a method, a string, a bool, `this` a
    // table) or an operation the integers leave, computed as the operators compute them.
    {"numeric_trees_leave_for_other_values", R"~(class V { function _add(o) { return 10 } }
       class P { x = 3; f = 0.5; function get() { return x }
         function calc(d) { return (x * d + f) - x / 2 + " " + typeof ((x + 1) * 2) + " " + typeof ((x + 1) * f) } }
       local keep = V(), p = P(), r = ""
       local t = { a = 3, b = 1.5, big = 65536, s = "s", on = true, w = keep.weakref(), z = 0, m = -2147483648 }
       local d = {}; d.setdelegate({ c = 4 })
       local o = { a = 2, f = function() { return (a * 3) + a } }
       r += ((t.a * 2 + t.b) / 2.0) + " " + ((p.x - 1) * p.f) + " " + ((t.a / 2) + 0.5) + " " + ((t.big * t.big) + 1) + " "
       r += ((t.m + t.z) / -1) + " " + ((t.b % 1) * 2) + " " + ((d.c + 1) * 2) + " " + ((t.w + 1) * 2) + " " + o.f() + " "
       r += p.calc(2) + " " + (((t.a + 0.25) * (t.b - 1)) * 4) + "|"
       try { r += (t.a / (t.a - 3)) + 1 } catch (e) { r += e + "|" }
       try { r += (t.a % (t.z * 2)) + 1 } catch (e) { r += e + "|" }
       try { r += (t.s + 1) * 2 } catch (e) { r += e + "|" }
       try { r += (t.on + 1) * 2 } catch (e) { r += e + "|" }
       try { r += (p.get * 2) + 1 } catch (e) { r += e + "|" }
       try { r += (t.b & 1) + 1 } catch (e) { r += e + "|" }
       try { r += (t.nope + 1) * 2 } catch (e) { r += e + "|" }
       print(r))~",
     "3.75 1 1.5 1 -2147483648 1 10 20 8 5.5 integer float 6.5|division by zero|modulo by zero|arith op * on between "
     "'string' and 'integer'|arith op + on between 'bool' and 'integer'|arith op * on between 'function' and 'integer'|"
     "bitwise op between 'float' and 'integer'|the index 'nope' does not exist|"},
    // Conditions of if read in place: members' truth (a weak reference alive and freed), numeric
    // trees and float comparisons (a NaN above everything), members of `this`, a member missing.
    {"conditions_read_in_place", R"~(class C { flag = false; v = 0
         function check() { local r = ""; if (flag) r += "F"; else r += "f"; if (v * 2 - 1) r += "V"; else r += "v"; return r } }
       local obj = C(), c = C(), r = ""
       local t = { on = true, off = false, n = 0, f = 0.0, s = "", w = obj.weakref(), z = 0.5 }
       if (t.on) r += "a"; if (t.off) r += "b"; if (t.n) r += "c"; if (t.f) r += "d"; if (t.s) r += "e"
       if (t.w) r += "g"; obj = null; if (t.w) r += "h"
       if (t.z * 2 - 1) r += "i"; if (t.z * 2) r += "j"; if (t.n / 2 + t.z >= 0.5) r += "k"; if (t.z - t.z < 0.0) r += "l"
       if (t.n * 0.0 / 0.0 > 1.0) r += "m"; if (t.z * 3 <= 1.5) r += "n"; if (t.z + 1 == 1.5) r += "o"
       r += c.check(); c.flag = true; c.v = 1; r += c.check()
       try { if (t.nope) r += "p" } catch (e) { r += "|" + e }
       print(r))~",
     "aegjkmnofVFV|the index 'nope' does not exist"},
    // Equalities in conditions read in place: bools, strings, null, floats by their bits (0.0 and
    // -0.0 differ, a NaN is itself), an integer and a float, a weak reference alive and freed,
    // members of `this`, a member missing.
    {"equality_conditions_read_in_place", R"~(class E { on = true; name = "x"; n = 1
         function test(o) { local r = ""; if (on == true) r += "a"; if (name != "x") r += "b"; if (n == o) r += "c"; return r } }
       local e = E(), obj = E(), r = "", s = "abc", k = 1.0, nul = null
       local t = { on = false, s = "abc", z = null, f = 0.0, g = -0.0, i = 1, w = obj.weakref(), nan = 0.0 / 0.0 }
       if (t.on == false) r += "d"; if (t.on != e.on) r += "e"; if (t.s == s) r += "f"; if (t.z == nul) r += "g"
       if (t.z != null) r += "h"; if (t.f == t.g) r += "i"; if (t.f == 0.0) r += "j"; if (t.i == k) r += "k"
       if (t.nan == t.nan) r += "l"; if (t.w == obj) r += "m"; if (t.s == "ab" + "c") r += "n"
       r += e.test(1) + e.test(1.0) + e.test("1")
       obj = null; if (t.w == null) r += "o"
       try { if (t.nope == 1) r += "p" } catch (x) { r += "|" + x }
       print(r))~",
     "defgjklmnacacao|the index 'nope' does not exist"},
    {"integer_leaves_leave_for_other_values", R"~(local a = 7, fl = 2.5, s = "x", m = -2147483648, r = 0
       r = (fl * 2) + a; print(r + " ");
       r = (s + 1) + a; print(r + " ");
       r = (m / -1) + 0; print(r + " ");
       r = (a % -1) + 1; print(r + " ");
       try { r = (a / 0) + 1 } catch (e) { print(e + " ") }
       try { r = (a % 0) - 1 } catch (e) { print(e + " ") }
       r = (a << 33) + (a >> 1); print(r))~",
     "12 x17 -2147483648 1 division by zero modulo by zero 17"},
    {"loops_and_conditions_leave_for_other_values", R"~(local r = "", x = 5, y = null, m = -2147483648, mone = -1
       for (local i = 0.5; i < 2; i += 0.5) r += i + ","; r += "|";
       for (local s = "a"; s < "aaa"; s += "a") r += s + ","; r += "|";
       local c = 0; for (local i = 2147483646; i > 0; i++) c++; r += c + "|";
       local k = 3; while (k) k -= 1; r += k + "|";
       r += (x < 10 ? "lt" : "ge") + (y == null ? "n" : "v") + ((m / mone) < 0 ? "neg" : "pos") + "|";
       try { for (local i = 0; i < "z"; i++) {} } catch (e) { r += e + "|" }
       try { if (x / (x - x)) {} } catch (e) { r += e + "|" }
       try { while (x % (y == null ? 0 : 1)) {} } catch (e) { r += e }
       print(r))~",
     "0.5,1,1.5,|a,aa,|2|0|ltnneg|comparison between '0' and 'z'|division by zero|modulo by zero"},
    // Fields and members read, written and stepped through `this`, locals and other objects
    // (instances, tables with and without delegates, metamethods), and chains of additions
    // mixing numbers, strings, objects with _tostring and _add, and their errors.
    {"members_and_chained_additions", R"~(class P { x = 1; s = "a"; w = null; constructor() { w = {}.weakref() } function m() { return x } function _tostring() { return "P" + x } }
       class Q { v = 2; function _add(o) { return "Q" + o } function _set(k, val) { throw "set " + k } function _get(k) { return "got " + k } }
       local p = P(), q = Q(), t = { n = 1 }, log = ""
       p.x++; p.x += 2; p.x -= 0.5; p.s += 1; p.s = p.s + p.x + "|"
       log += p.x + " " + p.s + " " + p.m() + " " + typeof p.w + "|"
       try { p.m += 1 } catch (e) { log += e + "|" }
       try { p.nope = 1 } catch (e) { log += e + "|" }
       try { q.z = 1 } catch (e) { log += e + "|" }
       log += q.z + " " + (q + 1 + 2) + " " + (1 + 2 + "x" + 3 + 4.5 + p + null + true) + " " + (1 + 2.5 + 3) + "|"
       function f() { t.n += 1; t.n++; return t.n } log += f() + " " + (t.n = 10) + " " + (("a" + t.n) + t.n + t.n) + "|"
       local d = { k = 5 }, u = {}; u.setdelegate(d); log += u.k + " "; u.k = 6; log += u.k + " " + d.k + "|"
       function g() { x = 4; return x } log += g.call(p) + p.x + "|"
       function h() { xx <- 1; xx += 2; xx++; return xx } log += h() + " " + (1.5 + 2 - 1 * 2.0) + " " + (7 / 2.0) + " " + (7 / 2) + "|"
       try { local z = null + 1 + "s" } catch (e) { log += e + "|" }
       try { local z = 1 + 2 + [] + "s" } catch (e) { log += e + "|" }
       local big = "x"; for (local i = 0; i < 3; i++) big = big + i + big; print(log + big.len()))~",
     "3.5 a13.5| 3.5 null|arith op + on between 'function' and 'integer'|the index 'nope' does not exist|set z|"
     "got z Q12 3x34.5P3.5(null : 0x00000000)true 6.5|3 10 a101010|5 6 6|8|4 1.5 3.5 3|"
     "arith op + on between 'null' and 'integer'|arith op + on between 'integer' and 'array'|15"},
    // `return f(...)` in a function (not in a try, not in the script's body) runs f in the
    // returning frame: call stacks no longer show the frame that made the call.
    {"tail_calls_reuse_the_frame", R"~(function lp(n) { if (n == 0) return "done"; return lp(n - 1) }
       function where() { local i = getstackinfos(2); return i.func + "/" + i.src }
       function outer() { return where() }
       function top() { local r = outer(); return r }
       function viaTry() { try { return where() } catch (e) {} }
       function top2() { local r = viaTry(); return r }
       local lam = @() where(); function top3() { local r = lam(); return r }
       print(lp(2000) + " " + top() + " " + top2() + " " + top3() + " " + compilestring("return where()", "cs")()))~",
     "done top/test viaTry/test top3/test main/cs"},
    {"enum_members_are_constants", R"~(enum E { a = 3, b = "s" } const K = 1.5
       function f() { return E.b + E.a } print(E.a + f() + K))~",
     "3s31.5"},
    {"array_natives_read_weak_references", R"~(local o = {}; local a = [o.weakref()]
       print(a.map(@(x) typeof x)[0] + " " + a.find(o) + " " + a.filter(@(i, x) x == o).len() + " " +
             [1, o.weakref()].reduce(@(p, x) typeof x) + " ");
       a.apply(@(x) typeof x); print(a[0]))~",
     "table 0 1 table table"},
    {"cmp_operator_gives_what_cmp_returned", R"~(class C { v = 0; constructor(x) { v = x } function _cmp(o) { return v - o.v } }
       print((C(7) <=> C(2)) + " " + (C(2) <=> C(7)) + " " + (C(7) > C(2)) + " " + (C(2) <=> C(2))))~",
     "5 -5 true 0"},
    {"getinfos_names_the_varargs_array", R"~(function f(a, ...) {} foreach (x in f.getinfos().parameters) print(x + " "))~",
     "this a vargv "},
    {"class_declared_in_a_local_table", R"~(local ns = {}; class ns.K { v = 1 }
       function mk() { class ns.L extends ns.K { w = 2 } } mk()
       print(typeof ns.K + " " + ns.L().v + ns.L().w + " " + ("K" in getroottable())))~",
     "class 12 false"},
    // Members of `this` as operands and values read in place: integers and floats mixed, wrapping,
    // strings, weak references, a left operand kept while the right one runs code (a call, _get),
    // members inherited, a method run on an instance of another class, a table as `this`.
    {"members_of_this_as_operands", R"~(class W { function _add(o) { return "W+" + o } }
       class M { x = 3; y = 4; f = 0.5; s = "s"; big = 65536; w = null; hits = 0
         constructor(o) { w = o.weakref() }
         function _get(k) { x = 100; hits++; return 5 }
         function sums() { return (x + y) + " " + (x - f) + " " + (x * f) + " " + (y / x) + " " + (y % x) + " " + (big * big) + " " + (s + x) + " " + (x + s) }
         function cmps() { return (x < y) + " " + (f >= x) + " " + (x == 3.0) + " " + (s != "s") + " " + (x <= missing) }
         function weak() { return w + 1 }
         function leftKept() { x = 3; return x + missing }
         function leftKeptCall() { x = 3; return x * bump() }
         function bump() { x = 50; return 2 }
         function divs() { try { return y / (x - x) } catch (e) { return e } }
         function ret() { return w }
         function same(o) { return (w == o) + " " + (::id(w) == o) + " " + (ret() == o) }
         function arg() { return typeof ::id(w) + ::id(x + 0) }
       }
       function id(a) { return a }
       class N extends M { z = 10; function both() { return x + z } }
       class O { y = 1; x = 7; function diff() { return x - y } }
       local keep = W(), m = M(keep), n = N(keep)
       print(m.sums() + "|" + m.cmps() + "|" + m.hits + "|" + m.weak() + "|" + m.leftKept() + "|" + m.leftKeptCall() + "|" + m.x + "|" + m.divs() + "|")
       print(typeof m.ret() + "|" + m.arg() + "|" + n.both() + "|" + m.same(keep) + "|")
       local r = ""; for (local i = 0; i < 3; i++) r += O.diff.call(m) + "," + O().diff() + ";"; print(r + "|")
       local t = { x = 2, y = 9, function d() { return y - x } }
       print(t.d() + "|" + M.weak.call({ w = 40 }) + "|")
       try { print(M.weak.call({})) } catch (e) { print(e) })~",
     "7 2.5 1.5 1 1 0 s3 3s|true false true false true|1|W+1|8|6|50|division by zero|instance|instance50|13|true true true|46,6;46,6;46,6;|7|41|the index 'w' does not exist"},
    // len() of any expression (evaluated once; an instance's own len; a table's), ++ and -- of a
    // member of any expression (evaluated once; wrapping; floats; strings; errors and _set), reads
    // of tables' own slots, delegates and weak references by index, and locals declared again.
    {"calls_steps_and_reads_of_expressions", R"~(local calls = 0, log = ""
       function next() { calls++; return [1, 2, 3] }
       class L { items = null; constructor() { items = [7, 8] } function len() { return 99 } function count() { return items.len() + this.len() } }
       class S { function len() { return "own" } }
       function obj() { calls++; return S() }
       local d = { len = 5, k = 1, fl = 0.5, s = "a" }, t = { n = 1 }.setdelegate(d)
       log += next().len() + " " + calls + " " + "abc".len() + " " + L().count() + " " + obj().len() + " " + calls + " " + ({ a = 1, b = 2 }).len() + "|"
       try { log += (null).len() } catch (e) { log += e + "|" }
       g <- { n = 2147483647, f = 1.5, s = "x" }
       function gt() { calls++; return g }
       log += (g.n++) + " " + g.n + " " + (++g.f) + " " + (g.s++) + " " + g.s + " " + (gt().n--) + " " + calls + "|"
       try { t.k++ } catch (e) { log += e + "|" }
       try { gt().missing++ } catch (e) { log += e + " " + calls + "|" }
       class Q { v = 1; function _set(k, x) { throw "set " + k } }
       local q = Q(), qs = [q]
       try { qs[0].w++ } catch (e) { log += e + "|" }
       qs[0].v++; log += q.v + "|"
       local w = { a = d.weakref(), b = 3 }, wt = [w]
       log += typeof w["a"] + " " + wt[0]["b"] + " " + t["k"] + " " + t["n"] + " " + typeof wt[0]["a"] + "|"
       try { log += t["zz"] } catch (e) { log += e + "|" }
       local a = 1; { local a = a + 1; log += a + " " } log += a + "|"
       for (local i = 0; i < 3; i++) { local z; log += (z == null); z = i }
       print(log))~",
     "3 1 3 101 own 2 2|the index 'len' does not exist|2147483647 -2147483648 2.5 x x1 -2147483648 3|the index 'missing' does not exist 4|the index 'w' does not exist|2|table 3 2 1 table|the index 'zz' does not exist|2 1|truetruetrue"},
    // Members found again where they were found last: classes made and freed in turn with other
    // layouts, a method of a base class on instances of both, methods replaced and added to a class
    // that has instances, and objects of several kinds read at one place.
    {"members_found_again_per_class", R"~(local log = ""
       function getA(o) { return o.a }
       function bumpA(o) { o.a += 1; o.a++; return o.a }
       for (local i = 0; i < 4; i++) {
         local K = i % 2 == 0 ? class { a = 0; b = 1; function m() { return a - b } } : class { b = 5; c = 6; a = 0; function m() { return a * b } }
         local o = K(); o.a = i * 10
         log += getA(o) + "," + bumpA(o) + "," + o.m() + ";"
       }
       class B { x = 1; function gx() { return x } function who() { return "B" } }
       class D extends B { y = 2; function who() { return "D" } }
       local b = B(), d = D(); d.x = 7
       for (local i = 0; i < 2; i++) log += b.gx() + d.gx() + b.who() + d.who() + " "
       B.who <- function() { return "B2" }; B.extra <- function() { return "E" + x }
       log += b.who() + d.who() + b.extra() + "|"
       try { d.extra() } catch (e) { log += e + "|" }
       try { b.who = 1 } catch (e) { log += e + "|" }
       local r = []; foreach (o in [b, d, b, { x = 9 }, d]) r.append(o.x); log += r.len() + ":" + r[0] + r[1] + r[2] + r[3] + r[4]
       print(log))~",
     "0,2,1;10,12,60;20,22,21;30,32,160;8BD 8BD B2DE1|the index 'extra' does not exist|the index 'who' does not exist|5:17197"},
    // Characters of strings by index (floats, out of range, other keys), methods of strings and
    // arrays called on members and on calls' values (evaluated once), and `in` of every kind.
    {"strings_arrays_and_in_of_expressions", R"~(class T { text = "hey"; items = null; constructor() { items = [] }
         function chars() { local r = ""; for (local i = 0; i < text.len(); i++) r += text[i] + ","; return r }
         function add(x) { items.append(x); return items[items.len() - 1] + text.slice(1, 2) + text.toupper() } }
       local t = T(), s = "abc", log = ""
       log += t.chars() + t.add(4) + t.add(5) + t.items.len() + "|"
       log += s[0] + " " + s[2] + " " + s[1.9] + " " + ("x" + s)[3] + " " + [10, 20][1.5] + "|"
       foreach (k in [-1, 3, "0"]) { try { log += s[k] } catch (e) { log += e + ";" } }
       local cnt = 0; function mk() { cnt++; return "word" }
       log += mk().slice(1, 3) + mk().len() + [3, 1, 2].slice(1).len() + cnt + "|"
       try { log += (1).slice(0) } catch (e) { log += e + "|" }
       try { log += s.nope() } catch (e) { log += e + "|" }
       log += ("k" in { k = 1 }) + " " + ("z" in { k = 1 }) + " " + (1 in [5, 6]) + " " + (2 in [5, 6]) + " " + ("text" in t) + " " + ("add" in T) + " " + (0 in "ab") + " " + (5 in "ab") + " " + (null in {}) + "|"
       local d = { k = 1 }, u = {}.setdelegate(d); log += ("k" in u) + " " + (1 in 5) + "|"
       print(log))~",
     "104,101,121,4eHEY5eHEY2|97 99 98 99 20|the index '-1' does not exist;the index '3' does not exist;the index '0' does not exist;or422|the index 'slice' does not exist|the index 'nope' does not exist|true false true false true true true false false|false false|"},
    // A text made again after its string was freed: a weak reference to the freed one stays null,
    // and the new one is the same key as the text made any other way, also after many other
    // strings have been made and freed in between.
    {"strings_made_again_after_their_last_reference_went", R"~(local w = "xyz".slice(0, 1).weakref(), t = {}
       local log = typeof w.ref() + " "
       local a = "xyz".slice(0, 1), k = "k" + 7
       t[a] <- 1
       log += typeof w.ref() + " " + (a.weakref().ref() == "xyz".slice(0, 1)) + " " + t["xy".slice(0, 1)] + " "
       k = null; local again = "k" + 7, tally = 0
       for (local i = 0; i < 3000; i++) { local s = "s" + i; tally += s.len() }
       t[again] <- 2
       print(log + again + t["k" + (3 + 4)] + t[(107).tochar() + 7] + " " + tally + " " + t.len()))~",
     "null null true 1 k722 13890 2"},
    {"texts_of_every_length_built_apart_are_one_key", R"~(local src = "abcdefghijklmnopqrstu", t = {}, log = ""
       for (local n = 0; n <= 20; n++) t[src.slice(0, n)] <- n
       for (local n = 0; n <= 20; n++) {
         local s = ""; for (local i = 0; i < n; i++) s += src[i].tochar()
         log += t[s] + (s in t ? "," : "!")
       }
       print(log + t.len() + " " + (src.slice(0, 9) == src.slice(1, 10)) + " " +
             ("x" + src + "y" == "_xabcdefghijklmnopqrstuy".slice(1)) + " " +
             (src + 1 + "!" == "abcdefghijklmnopqrstu1!?".slice(0, 23))))~",
     "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21 false true true"},
    // Table literals: a key given twice keeps its first place, slots added and removed after it in
    // order, a null key refused, computed keys evaluated in order.
    {"table_literals_keep_their_order_and_grow", R"~(local log = ""
       local t = { a = 1, b = 2, a = 3, c = 4, d = 5, e = 6, f = 7, g = 8, h = 9 }
       foreach (k, v in t) log += k + v
       t.i <- 10; t.j <- 11; delete t.b; t.b <- 12
       foreach (k, v in t) log += k + v
       log += " " + t.len() + " " + {}.len() + " " + { x = 1 }.len() + "|"
       try { local u = { p = 1, [null] = 2 } } catch (e) { log += e + "|" }
       local n = 0; function k() { n++; return "k" + n }
       local w = { [k()] = n, [k()] = n, [k()] = n }
       foreach (key, v in w) log += key + "=" + v + ","
       print(log))~",
     "a3b2c4d5e6f7g8h9a3c4d5e6f7g8h9i10j11b12 10 0 1|null cannot be used as index|k1=1,k2=2,k3=3,"},
    // Texts built while another is being built: _tostring building its own (nested), a thread
    // that waits in the middle of a chain and finishes inside another chain, a text too long to
    // keep its buffer, and built keys that are the same key however they were built.
    {"texts_built_while_others_are_built", R"~(class T { n = 0; constructor(x) { n = x } function _tostring() { return "<" + n + ":" + (n > 1 ? T(n - 1) + "" : "end") + ">" } }
       local th = newthread(function(p) { local s = p + "in" + suspend("wait") + "out" + 1.5; return s })
       local log = th.call("P") + " "
       log += "x" + th.wakeup("Z") + "y" + T(3) + "|"
       local long = ""
       for (local i = 0; i < 700; i++) long += "0123456789"
       local big = "a" + long + long + "b", t = {}
       t["k" + 1 + "v"] <- 1; t["k1" + "v"] <- 2; t[("k" + 1) + "v"] <- 3; t[big] <- 4
       log += big.len() + " " + t.len() + " " + t["k1v"] + " " + t[big.slice(0, big.len() - 1) + "b"] + " " + ("" + T(2) + T(1)) + "|"
       print(log))~",
     "wait xPinZout1.5y<3:<2:<1:end>>>|14002 2 3 4 <2:<1:end>><1:end>|"},
    // slice and find of a string in a local, each compared with the same call on a call's value.
    {"string_slice_and_find_on_locals", R"~(local s = "Hello, world", e = "", log = ""
       function id(x) { return x }
       foreach (g in [[0], [7], [-5], [2, 4], [3, -1], [-3, -1], [12], [5, 5], [1.5, 3], [0, 2.9]]) {
         local a = g.len() == 1 ? s.slice(g[0]) : s.slice(g[0], g[1])
         log += a + (a == (g.len() == 1 ? id(s).slice(g[0]) : id(s).slice(g[0], g[1])) ? "|" : "!")
       }
       foreach (g in [[13], [-13], [4, 2], [0, 13]])
         try { log += g.len() == 1 ? s.slice(g[0]) : s.slice(g[0], g[1]) } catch (x) { log += x + ";" }
       foreach (g in [["o"], ["o", 5], ["o", 8], ["o", 11], ["o", 12], ["o", -1], ["", 0], ["xyz"], ["o", 5.5]]) {
         local r = g.len() == 1 ? s.find(g[0]) : s.find(g[0], g[1])
         log += r + (r == (g.len() == 1 ? id(s).find(g[0]) : id(s).find(g[0], g[1])) ? "," : "!")
       }
       log += e.find("") + " " + s.find("o", 1, 2) + " "
       try { s.find(5) } catch (x) { log += x }
       print(log))~",
     "Hello, world|world|world|ll|lo, worl|rl|||el|He|wrong indexes;slice out of range;wrong indexes;slice out of range;"
     "4,8,8,(null : 0x00000000),(null : 0x00000000),(null : 0x00000000),0,(null : 0x00000000),8,"
     "0 4 parameter 1 has an invalid type 'integer' ; expected: 'string'"},
    // slice and find of a string that is a member, a call's value, an item or `this` (each in
    // range, out of range and with arguments of other types), and the same natives taken into a
    // table and called with the table as `this`.
    {"string_slice_and_find_on_expressions", R"~(class T {
         s = "Hello, world"
         function run(log) {
           foreach (g in [[0], [7], [-5], [2, 4], [5, 5], [1.5, 3], [0, 2.9]]) log += (g.len() == 1 ? s.slice(g[0]) : s.slice(g[0], g[1])) + "|"
           foreach (g in [[13], [4, 2], [0, 13], ["x"]]) try { log += g.len() == 1 ? s.slice(g[0]) : s.slice(g[0], g[1]) } catch (e) { log += e + ";" }
           foreach (g in [["o"], ["o", 5], ["o", 12], ["o", -1], [""], ["o", 5.5]]) log += (g.len() == 1 ? s.find(g[0]) : s.find(g[0], g[1])) + ","
           try { s.find(5) } catch (e) { log += e + ";" }
           return log
         }
       }
       function word() { return "rain" }
       function me(a) { return this.slice(a) + this.find("b") }
       local t = { slice = "".slice, find = "".find }, log = T().run("")
       log += word().slice(1, 3) + word().find("in") + ["xyz"][0].slice(1) + me.call("abc", 1) + " "
       try { t.slice(1) } catch (e) { log += e + ";" }
       try { t.find("a") } catch (e) { log += e }
       print(log))~",
     "Hello, world|world|world|ll||el|He|wrong indexes;wrong indexes;slice out of range;"
     "parameter 1 has an invalid type 'string' ; expected: 'integer|float';4,8,(null : 0x00000000),"
     "(null : 0x00000000),0,8,parameter 1 has an invalid type 'integer' ; expected: 'string';"
     "ai2yzbc1 parameter 0 has an invalid type 'table' ; expected: 'string';"
     "parameter 0 has an invalid type 'table' ; expected: 'string'"},
    // A free variable indexed by a local or a literal: tables (own slots, delegates, _get that
    // drops the variable's table while it answers), arrays, strings and a missing key.
    {"free_variables_indexed_by_locals_and_literals", R"~(local t = { a = 1 }, arr = [10, 20], s = "hey", log = ""
       local u = {}.setdelegate({ b = 2 }), m = null
       m = {}.setdelegate({ function _get(k) { m = null; return "got " + k } })
       function read(k, i) { local kb = "b"; return t[k] + "," + arr[i] + "," + s[i] + "," + u[kb] + "," + t["a"] }
       function viaMeta(k) { return m[k] }
       function missing(k) { return t[k] }
       log += read("a", 1) + "|" + viaMeta("x") + " " + (m == null) + "|"
       try { missing("zz") } catch (e) { log += e }
       print(log))~",
     "1,20,101,2,1|got x true|the index 'zz' does not exist"},
    // A free array indexed by a local or a literal: items of each kind, a weak reference (its
    // object, then null once freed), keys out of range or of other types, the array replaced.
    {"free_arrays_indexed_by_locals_and_literals", R"~(local arr = [10, "s", 2.5, null], keep = {}, log = ""
       arr.append(keep.weakref())
       function at(i) { return arr[i] }
       function lit() { return arr[1] + arr[0] + arr[2] }
       for (local i = 0; i < 4; i++) log += at(i) + ","
       log += (at(4) == keep) + " " + at(1.0) + " " + lit() + " "
       foreach (bad in [5, -1, "x", 0.5]) { try { log += at(bad) + ";" } catch (e) { log += e + ";" } }
       keep = null; log += (at(4) == null) + " "
       arr = [7]; log += at(0); try { lit() } catch (e) { log += " " + e }
       print(log))~",
     "10,s,2.5,(null : 0x00000000),true s s102.5 the index '5' does not exist;the index '-1' does not exist;the index 'x' does not exist;10;true 7 the index '1' does not exist"},
    // The comparison function of sort, called by the sort for each pair: the order of equal items
    // and the number of calls, default parameters, varargs, a bound environment, float results, a
    // comparison that sorts (the same array too), errors inside it (the array stays as it was),
    // results and callees of the wrong kind, natives, and recursion through it to the depth limit.
    {"sort_calls_its_comparison_function", R"~(local log = "", calls = 0
       local a = [5, 3, 5, 1, 3, 2, 5, 4]
       a.sort(function(x, y) { calls++; return x <=> y }); foreach (x in a) log += x; log += " " + calls + "|"
       local tagged = [[2, "a"], [1, "b"], [2, "c"], [1, "d"], [2, "e"], [1, "f"]]
       tagged.sort(@(p, q) p[0] <=> q[0]); foreach (t in tagged) log += t[1]; log += "|"
       local d = [3, 1, 2]; d.sort(function(x, y, z = 10) { return (x <=> y) * z }); foreach (x in d) log += x; log += "|"
       local w = [3, 1, 2]; w.sort(function(...) { return vargv[1] <=> vargv[0] }); foreach (x in w) log += x; log += "|"
       local env = { k = -1 }
       local e = [1, 3, 2]; e.sort(function(x, y) { return (x <=> y) * k }.bindenv(env)); foreach (x in e) log += x; log += "|"
       local f = [1.5, 0.5, 1.0]; f.sort(@(x, y) x - y); foreach (x in f) log += x + ","; log += "|"
       local b = [2, 1], g = [4, 6, 5]
       g.sort(function(x, y) { b.sort(@(p, q) q <=> p); g.sort(); return x <=> y }); foreach (x in g) log += x; foreach (x in b) log += x; log += "|"
       local h = [3, 1, 2]
       try { h.sort(function(x, y) { if (x == 1 || y == 1) throw "bad " + x + y; return x <=> y }) } catch (err) { log += err + " " }
       foreach (x in h) log += x; log += "|"
       foreach (cmp in [@(x, y) "no", function(x) { return 0 }, function(x, y) { yield 1 }, abs, array, null, 5]) {
         try { [2, 1].sort(cmp); log += "sorted;" } catch (err) { log += err + ";" }
       }
       function deep(x, y) { return deep(y, x) + 1 }
       function deeper(n) { [2, 1].sort(@(x, y) deeper(n + 1)); return 0 }
       try { [2, 1].sort(deep) } catch (err) { log += err + ";" }
       try { deeper(0) } catch (err) { log += err }
       print(log))~",
     "12334555 35|bfdeca|123|321|321|0.5,1,1.5,|45621|bad 12 312|"
     "numeric value expected as return value of the compare function;wrong number of parameters;"
     "numeric value expected as return value of the compare function;wrong number of parameters;"
     "numeric value expected as return value of the compare function;"
     "parameter 1 has an invalid type 'null' ; expected: 'function|function';"
     "parameter 1 has an invalid type 'integer' ; expected: 'function|function';stack overflow;"
     "stack overflow"},
    // A member of an item read as container[key].name (container a local or a free variable, key a
    // local or a literal): tables, instances of two classes sharing the node, delegates, _get, a
    // weak reference, items of other types, missing items and members, and a _get that drops the
    // item from its container while it answers.
    {"members_of_indexed_items", R"~(class P { x = 1; y = 2; function get() { return x + y } }
       class Q { y = 20; x = 10 }
       class G { function _get(k) { return "got " + k } }
       local t = { a = { x = 5 }, b = P(), c = {}.setdelegate({ x = 7 }), d = G(), e = "str", n = null }
       local arr = [P(), Q(), { x = 3, y = 4 }, P()], log = ""
       local wk = { x = 9 }, held = [wk.weakref()]
       function fromLocal(k) { local tt = t; return tt[k].x }
       function fromFree(i) { return arr[i].x + "/" + arr[i].y }
       foreach (k in ["a", "b", "c", "d"]) log += fromLocal(k) + ","
       for (local i = 0; i < 3; i++) log += fromFree(i) + ","
       log += t["b"].get() + "," + held[0].x + "," + (t.e.len == "".len) + "|"
       foreach (k in ["n", "zz", "e"]) try { log += fromLocal(k) } catch (err) { log += err + ";" }
       foreach (i in [4, -1, "k"]) try { log += fromFree(i) } catch (err) { log += err + ";" }
       function readMissing(i) { return arr[i].z }
       try { readMissing(1) } catch (err) { log += err }
       log += "|"
       local box = { item = null }
       box.item = { v = 1 }.setdelegate({ function _get(k) { box.item = null; return "gone " + k } })
       log += box.item.v + "," + box["item"].w + "," + box.item
       print(log))~",
     "5,1,7,got x,1/2,10/20,3/4,3,9,true|the index 'x' does not exist;the index 'zz' does not exist;"
     "the index 'x' does not exist;the index '4' does not exist;the index '-1' does not exist;"
     "the index 'k' does not exist;the index 'z' does not exist|1,gone w,(null : 0x00000000)"},
    {"foreach_over_an_instance_without_nexti", R"~(class N {} try { foreach (x in N()) {} } catch (e) { print(e) })~",
     "_nexti failed"},
    // tointeger and tofloat of numbers held anywhere, their natives called on other values, and
    // appends to arrays (growing, with the array replaced by the argument, on other values).
    {"methods_of_numbers_and_appends_of_arrays", R"~(local i = 7, f = -3.75, b = true, big = 1e30, log = ""
       local t = { tointeger = (1).tointeger, tofloat = (1).tofloat, n = 2.5 }
       log += i.tointeger() + " " + f.tointeger() + " " + b.tointeger() + " " + big.tointeger() + " " + (-big).tointeger() + " "
       log += i.tofloat() + " " + f.tofloat() + " " + false.tofloat() + " " + typeof i.tofloat() + " " + typeof (f * 2).tointeger() + " "
       log += (t.n * 3).tointeger() + " " + t.n.tofloat() + " " + (0.0 / 0.0).tointeger() + " " + (i / 2).tofloat() + "|"
       try { log += t.tointeger() } catch (e) { log += e + "|" }
       try { log += t.tofloat() } catch (e) { log += e + "|" }
       local s = "12"; try { log += s.tointeger() + s.tofloat() + "|" } catch (e) { log += e + "|" }
       try { log += i.tointeger(1) } catch (e) { log += e + "|" }
       local a = [], sum = 0, u = { push = [].append }
       log += (a.append(1) == null) + " " + (a.push(2) == null) + " "
       for (local k = 0; k < 100; k++) a.append(k * 3)
       foreach (x in a) sum += x
       local c = a; a.append(a = [9])
       log += c.len() + " " + sum + " " + (c.top() == a) + " " + a.len() + " "
       try { u.push(5) } catch (e) { log += e + "|" }
       try { a.append() } catch (e) { log += e + "|" }
       try { a.append(1, 2) } catch (e) { log += e + "|" }
       local n = 5; try { n.append(1) } catch (e) { log += e + "|" }
       print(log))~",
     R"~(7 -3 1 2147483647 -2147483648 7 -3.75 0 float integer 7 2.5 0 3|parameter 0 has an invalid type 'table' ; expected: 'integer|float|bool'|parameter 0 has an invalid type 'table' ; expected: 'integer|float|bool'|24|wrong number of parameters|true true 103 14853 true 1 parameter 0 has an invalid type 'table' ; expected: 'array'|wrong number of parameters|wrong number of parameters|the index 'append' does not exist|)~"},
    // Table literals: keys written twice (the last value stays), values that fail, members added later.
    {"table_literals_with_keys_alike_and_apart", R"~(local log = "", made = 0
       function mk(x) { made++; return x }
       local t = { a = 1, a = 2, b = mk(3) }
       log += t.len() + " " + t.a + " " + t.b + " "
       local u = { ["k"] = 1, k = 2, j = 3, ["j"] = 4 }
       log += u.len() + " " + u.k + " " + u.j + " "
       local w = { z = 1, y = 2, x = 3, function f() { return z + y }, g = "s" }
       foreach (k, v in w) log += k
       log += " " + w.f() + " " + ("g" in w) + " " + w.rawin("x") + "|"
       try { local p = { a = 1, b = nope(), c = 3 } } catch (e) { log += e + "|" }
       local many = []
       for (local i = 0; i < 3; i++) many.append({ n = i, m = i * 2, l = "x" + i })
       many[1].n = 10; many[2].extra <- 5
       foreach (o in many) { foreach (k, v in o) log += k + v; log += ";" }
       log += many[0].len() + " " + many[2].len() + " " + made + "|"
       local e = { }; e.q <- 1; log += e.len() + e.q
       print(log))~",
     R"~(2 2 3 2 2 4 zyxfg 3 true true|the index 'nope' does not exist|n0m0lx0;n10m2lx1;n2m4lx2extra5;3 4 1|2)~"},
    // Chains of additions: numbers all along, numbers that become a text, operands that fail, _add.
    {"chains_of_additions_of_numbers_texts_and_objects", R"~(local i = 2, f = 0.5, s = "s", log = "", n = null
       function m(x) { return x }
       log += (i + f + i + 1) + " " + (i + 1 + i + i) + " " + (f + f + i + "x" + i + f) + " " + (m(i) + m(1) + m(s) + 1 + 2) + " "
       log += (i + i + 2147483647 + 1) + " " + ("a" + i + f) + " " + (m(1.5) + i + m(2) + "|")
       try { log += i + 1 + n + "x" } catch (e) { log += e + "|" }
       try { log += i + 1 + [] + 2 } catch (e) { log += e + "|" }
       class V { v = 0; constructor(x) { v = x } function _add(o) { return V(v + (typeof o == "instance" ? o.v : o)) } function _tostring() { return "V" + v } }
       local a = V(1), b = V(2)
       log += (a + b + 3).v + " " + ("" + a + b) + " "; try { log += i + i + a } catch (e) { log += e }
       print(log))~",
     R"~(5.5 7 3x20.5 3s12 -2147483644 a20.5 5.5|arith op + on between 'integer' and 'null'|arith op + on between 'integer' and 'array'|6 V1V2 arith op + on between 'integer' and 'instance')~"},
    // Conditions comparing locals and literals of every kind: numbers mixed, strings, null, bools,
    // instances with _cmp (called), NaN, and the comparisons that raise.
    {"conditions_over_values_of_every_kind", R"~(class C { n = 0; constructor(x) { n = x }
         function _cmp(o) { calls++; return n - o.n } }
       calls <- 0
       local vals = [null, 1, 1.0, 2.5, "a", "b", true, C(1), C(2)], log = ""
       local nan = 0.0 / 0.0
       vals.append(nan)
       foreach (i, x in vals) foreach (j, y in vals) {
         local r = ""
         if (x == y) r += "="; if (x != y) r += "!"
         try { if (x < y) r += "<"; if (x <= y) r += "l"; if (x > y) r += ">"; if (x >= y) r += "g" }
         catch (e) { r += "e" }
         log += r + (x == null ? "n" : "") + (y != null ? "" : "N") + ","
       }
       local k = 0, s = "a"
       while (s != "aaaa") { s += "a"; k++ }
       log += "|" + k + " " + calls + " "
       try { local one = 1, t = "t"; if (one < t) log += "?" } catch (e) { log += e }
       print(log))~",
     R"~(=lgnN,!<ln,!<ln,!<ln,!<ln,!<ln,!<ln,!<ln,!<ln,!<ln,!>gN,=lg,=lg,!<l,!e,!e,!e,!e,!e,!>g,!>gN,=lg,=lg,!<l,!e,!e,!e,!e,!e,!>g,!>gN,!>g,!>g,=lg,!e,!e,!e,!e,!e,!>g,!>gN,!e,!e,!e,=lg,!<l,!e,!e,!e,!e,!>gN,!e,!e,!e,!>g,=lg,!e,!e,!e,!e,!>gN,!e,!e,!e,!e,!e,=lg,!e,!e,!e,!>gN,!e,!e,!e,!e,!e,!e,=lg,!<l,!e,!>gN,!e,!e,!e,!e,!e,!e,!>g,=lg,!e,!>gN,!>g,!>g,!>g,!e,!e,!e,!e,!e,=>g,|3 8 comparison between '1' and 't')~"},
    // Members of items of tables, arrays and instances held in locals and in free variables, with
    // keys that are locals and literals, and the items that are not there.
    {"members_of_items_of_locals_and_free_variables", R"~(local t = { a = { x = 1 }, b = { x = 2 } }, arr = [{ x = 3 }, { x = 4 }], log = ""
       class P { x = 5 }
       local inst = [P(), P()]; inst[1].x = 6
       function viaFree(k, i) { return t[k].x + t["a"].x + arr[i].x + arr[1].x + inst[i].x + inst[1].x }
       local lt = t, la = arr, li = inst, k = "b", i = 0
       log += lt[k].x + " " + lt["a"].x + " " + la[i].x + " " + la[1].x + " " + li[i].x + " " + li[1].x + " " + viaFree("a", 1) + " "
       try { log += lt["zz"].x } catch (e) { log += e + ";" }
       try { log += la[5].x } catch (e) { log += e + ";" }
       local n = null; try { log += lt[n].x } catch (e) { log += e + ";" }
       print(log))~",
     R"~(2 1 3 4 5 6 22 the index 'zz' does not exist;the index '5' does not exist;the index 'null' does not exist;)~"},
    // Members of items, and items into locals, where one place meets in turn tables of other layouts,
    // instances of other classes (a derived one too) and items whose members a delegate answers,
    // twice over; then the items and members that are not there, weak references and delegates.
    {"members_of_items_of_changing_kinds", R"~(class P { x = 1; y = 2 }
       class Q { y = 20; x = 10 }
       class R extends P { z = 0 }
       local p2 = P(); p2.x = 7
       local items = [{ x = 3, y = 4 }, P(), { y = 40, x = 30 }, Q(), R(), {}.setdelegate({ x = 300, y = 400 }), p2]
       local log = "", slot = [null]
       function viaFree(i) { slot[0] = items[i]; return items[i].x + items[i].y + slot[0].x }
       for (local r = 0; r < 2; r++) {
         local sum = 0, big = 0
         foreach (i, it in items) {
           local c = items, s = slot, o = it
           s[0] = it
           log += c[i].x + ":" + c[i].y + ":" + s[0].x + ":" + viaFree(i) + ","
           sum += o.x * 2 + o.y
           if (o.x > 5) big++
         }
         log += sum + " " + big + "|"
       }
       foreach (k in [7, -1]) try { log += items[k].x } catch (e) { log += e + ";" }
       foreach (k in [0, 3]) try { log += items[k].zz } catch (e) { log += e + ";" }
       local arr = [p2.weakref(), 5], tbl = { a = 1 }.setdelegate({ b = 2 })
       foreach (k in [0, 1, 2]) try { local b = arr[k]; log += typeof b + ";" } catch (e) { log += e + ";" }
       foreach (k in ["a", "b", "c"]) try { local b = tbl[k]; log += b + ";" } catch (e) { log += e + ";" }
       print(log))~",
     "3:4:3:10,1:2:1:4,30:40:30:100,10:20:10:40,1:2:1:4,300:400:300:1000,7:2:7:16,1174 4|"
     "3:4:3:10,1:2:1:4,30:40:30:100,10:20:10:40,1:2:1:4,300:400:300:1000,7:2:7:16,1174 4|"
     "the index '7' does not exist;the index '-1' does not exist;the index 'zz' does not exist;"
     "the index 'zz' does not exist;instance;integer;the index '2' does not exist;1;2;the index 'c' does not exist;"},
    // ++ and -- before and after members of `this` and of a local, where one place meets instances
    // of classes with other layouts (a derived one too) and tables, twice over; members that hold
    // floats and null.
    {"increments_of_members_of_changing_kinds", R"~(class A { n = 0; f = 0.5; s = "s" }
       class B { m = 7; f = 1; n = 100 }
       class C extends A { m = 1 }
       class N { n = null }
       local objs = [A(), B(), C(), { n = 5, f = 2.5 }, A()], log = ""
       function bumpThis() { n++; ++n; f++; return (n++) + "," + (++n) + "," + (n--) + "," + (--n) + "," + f + ";" }
       for (local r = 0; r < 2; r++) foreach (o in objs) {
         local p = o
         p.n++
         log += (p.n++) + "/" + (++p.n) + "/" + (p.f--) + " " + bumpThis.call(p)
       }
       log += "|"
       foreach (o in [N(), { n = null }]) {
         try { local p = o; p.n++ } catch (e) { log += e + ";" }
         try { bumpThis.call(o) } catch (e) { log += e + ";" }
       }
       print(log))~",
     "1/3/0.5 5,7,7,5,0.5;101/103/1 105,107,107,105,1;1/3/0.5 5,7,7,5,0.5;6/8/2.5 10,12,12,10,2.5;1/3/0.5 5,7,7,5,0.5;"
     "6/8/0.5 10,12,12,10,0.5;106/108/1 110,112,112,110,1;6/8/0.5 10,12,12,10,0.5;11/13/2.5 15,17,17,15,2.5;6/8/0.5 10,12,12,10,0.5;|"
     "arith op + on between 'null' and 'integer';arith op + on between 'null' and 'integer';"
     "arith op + on between 'null' and 'integer';arith op + on between 'null' and 'integer';"},
    // Numbers worked out from members and stored into members (op=, ++, = of arithmetic) at places
    // that meet tables of other layouts, instances of two classes, `this` as a table (the root table
    // behind it) and as an instance, members holding texts, null and weak references, and values
    // that fail.
    {"numbers_into_members_of_changing_kinds", R"~(class A { x = 0; v = 1.5; w = 2; n = 1 }
       class B { w = 3; s = "s"; v = 10; n = 7; x = 1 }
       local objs = [A(), B(), { x = 0, v = 0.25, w = 4, n = 2 }, { w = 5, n = 0, v = 2, x = 3 }, A()], log = ""
       function stepThis(d) { x += v; x -= w * d; v = x * 2 + d; w = x % 3 + v; n--; return x + "," + v + "," + w + "," + n }
       for (local r = 0; r < 2; r++) foreach (i, o in objs) {
         local p = o
         p.x += p.v; p.x *= p.w; p.v -= 0.5; p.w += i; p.n++
         p.v = p.x * 0.5 + i
         log += p.x + "," + p.v + "," + p.w + "," + (p.n--) + "," + (p.w = p.w * 2 - r) + " " + stepThis.call(p, r + 1) + ";"
       }
       log += "|"
       class T {
         target = null; k = 0.5; x = -1; y = -1
         constructor(t) { target = t }
         function put(a) { target.x = a * k + 1; target.y = k - a; return target.x + "/" + target.y }
         function mod(a, z) { target.y = a % z; return target.y }
       }
       local held = { x = 0, y = 0 }
       local targets = [{ x = 0, y = 0 }, { y = 1, q = 2, x = 3 }, A(), { x = "s", y = null }, held.weakref(),
                        { x = 1 }, null, B(), { y = 0.5, x = 0.25 }, T(null), T(A())]
       foreach (i, t in targets) {
         local tw = T(t)
         try { log += tw.put(i) + " " } catch (e) { log += e + " " }
         try { log += tw.put("s") + " " } catch (e) { log += e + " " }
         try { log += tw.mod(i, i % 3) + " " } catch (e) { log += e + " " }
       }
       log += held.x + "," + held.y + "," + targets[9].x + "," + targets[10].x + "|"
       gx <- 0
       function rootStep(d) { gx = d * 2 + 1; gx += d; gx++; return gx }
       local own = { gx = 10 }
       log += rootStep.call({}, 2) + "," + rootStep.call(own, 3) + "," + rootStep.call({ other = 1 }, 0.5) + "," + own.gx + "," + gx + " "
       local s = { x = 1, v = "t", n = 2.5 }
       s.x += s.v; s.n++
       foreach (sv in [1, "t", 0.5, false, 2]) { s.v = sv; try { s.v += s.n } catch (e) { log += e + " " } log += s.v + " " }
       s.v = s.n * 2
       local u = { x = 2, w = 0 }
       for (local j = 0; j < 3; j++) { u.w = {}; local uwk = u.w.weakref(); u.w = u.x * 3 + j; log += typeof uwk.ref() + " " }
       u.x += u.w
       local wk = { v = 4 }, uw = { x = 1, v = wk.weakref() }
       try { uw.x += uw.v } catch (e) { log += e + " " }
       try { uw.v = uw.x * 2 } catch (e) { log += e + " " }
       log += s.x + "," + s.n + "," + s.v + "," + u.w + "," + u.x + "," + uw.v + "," + wk.v
       print(log))~",
     R"~(3,1.5,2,2,4 0.5,2,2.5,0;33,17.5,4,8,8 42.5,86,86.5,6;1,2.5,6,3,12 -8.5,-16,-18.5,1;25,15.5,8,1,16 24.5,50,50.5,-1;3,5.5,6,2,12 -3.5,-6,-6.5,0;6.25,3.125,2.5,1,4 1.375,4.75,6.125,-1;11115.2,5558.62,87.5,7,174 16325.9,32653.8,32656.6,5;453.25,228.625,-16.5,2,-34 749.875,1501.75,1504.62,0;3762.25,1884.12,53.5,0,106 5434.38,10870.8,10872.1,-2;61.75,34.875,-2.5,1,-6 108.625,219.25,219.875,-1;|)~"
     R"~(1/0.5 arith op * on between 'string' and 'float' modulo by zero 1.5/-0.5 arith op * on between 'string' and 'float' 0 the index 'y' does not exist arith op * on between 'string' and 'float' the index 'y' does not exist 2.5/-2.5 arith op * on between 'string' and 'float' modulo by zero 3/-3.5 arith op * on between 'string' and 'float' 0 the index 'y' does not exist arith op * on between 'string' and 'float' the index 'y' does not exist trying to set 'null' arith op * on between 'string' and 'float' modulo by zero the index 'y' does not exist arith op * on between 'string' and 'float' the index 'y' does not exist 5/-7.5 arith op * on between 'string' and 'float' 0 5.5/-8.5 arith op * on between 'string' and 'float' modulo by zero 6/-9.5 arith op * on between 'string' and 'float' 0 3,0,5.5,6|)~"
     R"~(8,11,3.5,11,3.5 4.5 t3.5 4 arith op + on between 'bool' and 'float' false 5.5 null null null arith op + on between 'integer' and 'table' 1t,3.5,7,8,10,2,4)~"},
    // op= on members of tables, instances and `this` (the root table behind it) with numbers, texts
    // and values that fail, weak references, delegates, members found at other places of their tables.
    {"compound_assignment_of_members", R"~(local log = "", i = 3, f = 0.25, z = 0
       class P { x = 1; y = 2.5; function step(d) { x += d; y -= d * 0.5; x *= 2; y /= 2; x %= 7; return x + "," + y } }
       local t = { a = 5, b = 1.5, c = "s", n = null }, p = P()
       for (local k = 0; k < 2; k++) {
         t.a += i; t.b -= f; t.a *= 2; t.b *= i; t.a /= 3; t.a %= 5; t.b /= 2; t.b += t.a; t.a -= t.b * 2
         log += t.a + "," + t.b + " "
       }
       t.a = 2147483647; t.a += 1; log += t.a + " "; t.a = 7; t.a /= 2.0; log += t.a + " "
       t.a = 7; t.a += 0.5; t.a %= 2; log += t.a + " "; t.c += 1; t.c += t.b; log += t.c + "|"
       foreach (s in ["t.a = 7; t.a %= z", "t.a = 7; t.a /= z", "t.n += 1", "t.nope += 1", "t.a += t.nope", "t.a += p"]) {
         try { compilestring("local t = this.t, z = 0, p = this.p;" + s).call({ t = t, p = p }) } catch (e) { log += e + "|" }
       }
       log += p.step(3) + " " + p.step(0.5) + " " + (t.a = 1, t.a += 2.5) + " " + (p.x += 1) + " "
       local held = { v = 1 }, o = { q = 4, w = t.weakref() }
       t.wk <- held.weakref(); try { t.wk += 1 } catch (e) { log += e + "|" }
       try { o.q += o.w } catch (e) { log += e + "|" }
       local u = { own = 1 }.setdelegate({ _get = @(k) 10, _set = function(k, v) { log += k + "=" + v + " " } })
       u.other += 5; u.own += u.other; log += u.own + " "
       gk <- 3
       function addg(d) { gk += d; return gk }
       local tt = { k = 2, function bump(d) { k += d; k *= 1.5; return k } }
       log += addg(2) + " " + addg(0.5) + " " + tt.bump(1) + " "
       local a1 = { x = 1, y = 2 }, a2 = { y = 20, x = 10 }, a3 = { z = 0, x = 100 }
       foreach (k, q in [a1, a2, a3, a1]) { q.x += k; q.x -= 0.5 }
       local m = { v = 1.0, w = 2 }
       for (local k = 0; k < 3; k++) m.v += (m.w * k + i) / 2.0 - f
       log += a1.x + " " + a2.x + " " + a3.x + " " + m.v
       print(log))~",
     R"~(-3.75,1.875 -4.375,1.9375 -2147483648 3.5 1.5 s11.9375|modulo by zero|division by zero|arith op + on between 'null' and 'integer'|the index 'nope' does not exist|the index 'nope' does not exist|arith op + on between 'integer' and 'instance'|1,0.5 3,0.125 3.5 4 arith op + on between 'table' and 'integer'|arith op + on between 'integer' and 'table'|other=15 11 5 5.5 4.5 3 10.5 101.5 7.75)~"},
    // && || and ! over members of every truth, in ifs and loops: short circuits kept, operands that
    // raise, weak references, _cmp.
    {"conditions_joined_over_members", R"~(local log = "", h = { v = null, w = null }
       local vals = [null, false, true, 0, 1, 0.0, -0.0, 0.5, 0.0 / 0.0, "", []]
       foreach (x in vals) foreach (y in vals) {
         h.v = x; h.w = y
         local r = ""
         if (h.v || h.w) r += "o"; if (h.v && h.w) r += "a"; if (!h.v) r += "n"; if (!(h.v || h.w) && !h.w) r += "N"
         log += r + ","
       }
       class B { on = true; off = false; n = 0; f = 0.0; s = ""
         function check() { local r = ""; if (on && !off) r += "a"; if (off || n) r += "b"; if (!(f || off)) r += "c"; if (s && on) r += "d"; return r } }
       log += "|" + B().check() + " "
       local p = { x = 1.5, y = 2, life = 3 }, i = 0
       for (local k = 0; k < 8; k++) {
         if (p.life <= 0 || p.y > 4.0) log += "d" + k
         else if (p.x < 2.0 && p.y != 3 || k == 7) log += "e" + k
         else if (!(p.x >= 2.5) && (k % 2 == 0)) log += "f" + k
         else log += "g" + k
         p.x += 0.25; p.y += 1; p.life--
       }
       while (i < 5 && p.x > 0.0) { p.x -= 1.0; i++ }
       for (local k = 9; k > 0 || p.y < 0; k -= 4) log += k
       log += " " + i + " " + p.x + " "
       foreach (s in ["p.x > 100.0 && p.nope", "p.x < 100.0 || p.nope", "p.x < 100.0 && p.nope", "p.x > 100.0 || p.nope > 1", "!p.nope", "p.x < \"a\" || true"]) {
         try { log += compilestring("local p = this.p; if (" + s + ") return \"T\"; return \"F\"").call({ p = p }) + "|" } catch (e) { log += e + "|" }
       }
       local tgt = {}, wh = { r = tgt.weakref(), z = null }
       if (wh.r && !wh.z) log += "wk1 "
       tgt = null
       if (wh.r || wh.z) log += "?"; else log += "wk2 "
       class C { v = 0; constructor(x) { v = x } function _cmp(o) { log += "cmp "; return v - o.v } }
       local hold = { a = C(1), b = C(2) }
       if (hold.a < hold.b || hold.a > hold.b) log += "lt "
       class D { q = 1; r = 0 }
       foreach (o in [D(), { q = 0, r = 5 }, D()]) { if (o.q && !o.r) log += "Q"; else if (o.r || o.q) log += "R" }
       print(log))~",
     R"~(nN,nN,on,nN,on,nN,nN,on,on,on,on,nN,nN,on,nN,on,nN,nN,on,on,on,on,o,o,oa,o,oa,o,o,oa,oa,oa,oa,nN,nN,on,nN,on,nN,nN,on,on,on,on,o,o,oa,o,oa,o,o,oa,oa,oa,oa,nN,nN,on,nN,on,nN,nN,on,on,on,on,nN,nN,on,nN,on,nN,nN,on,on,on,on,o,o,oa,o,oa,o,o,oa,oa,oa,oa,o,o,oa,o,oa,o,o,oa,oa,oa,oa,o,o,oa,o,oa,o,o,oa,oa,oa,oa,o,o,oa,o,oa,o,o,oa,oa,oa,oa,|acd e0g1f2d3d4d5d6d7951 4 -0.5 F|T|the index 'nope' does not exist|the index 'nope' does not exist|the index 'nope' does not exist|comparison between '-0.5' and 'a'|wk1 wk2 cmp lt QRQ)~"},
    // Locals declared from items of arrays, tables, strings, instances and delegates, items out of
    // range and weak references; loops bounded by len() of arrays, strings, tables and instances.
    {"locals_from_items_and_loops_to_len", R"~(local log = "", arr = [1, 2.5, "s", null], t = { a = 1, b = "x" }, s = "hey", k = 0, ks = "a"
       for (local i = -1; i <= arr.len(); i++) {
         try { local x = arr[i]; log += x + ";" } catch (e) { log += e + ";" }
       }
       local y = t[ks], y2 = t["b"]; log += y + y2 + " "
       try { local y3 = t["zz"] } catch (e) { log += e + " " }
       local c = s[1], c2 = s[k]; log += c + " " + c2 + " "
       local dt = { a = 5 }.setdelegate({ _get = @(key) "dg" + key }), d1 = dt["a"], d2 = dt["q"]
       local kf = 1.0; try { local z = arr[kf]; log += z + " " } catch (e) { log += e + " " }
       class I { x = 1; function _get(k) { return "ig" + k } }
       local ii = I(), i1 = ii["x"], i2 = ii["zz"]
       log += d1 + d2 + " " + i1 + i2 + " "
       local obj = { v = 1 }, wa = [obj.weakref(), { n = 2 }]
       for (local j = 0; j < 2; j++) { local w = wa[j]; log += typeof w }
       obj = null
       local w1 = wa[0]; log += " " + (w1 == null) + "|"
       local n = 0, f = 0.5, tb = { a = 1, b = 2 }, grow = [1], nl = null
       class L { function len() { return 3 } }
       local li = L()
       while (n < arr.len()) n++; log += n + " "
       n = 0; while (n <= s.len()) n++; log += n + " "
       n = 10; while (n > arr.len()) n--; log += n + " "
       for (n = 0; n >= arr.len(); n++) {} log += n + " "
       while (f < arr.len()) f += 1; log += f + " "
       n = 0; while (n < tb.len()) n++; log += n + " "
       n = 0; while (n < li.len()) n++; log += n + " "
       try { while (n < nl.len()) n++ } catch (e) { log += e + " " }
       n = 0; while (n < grow.len() && n < 5) { grow.append(n); n++ } log += n + " " + grow.len() + " "
       n = "a"; try { while (n < arr.len()) n++ } catch (e) { log += e + " " }
       print(log))~",
     R"~(the index '-1' does not exist;1;2.5;s;(null : 0x00000000);the index '4' does not exist;1x the index 'zz' does not exist 101 104 2.5 5dgq 1igzz tabletable true|4 4 4 0 4.5 2 3 the index 'len' does not exist 5 6 comparison between 'a' and '4' )~"},
    // A call of a local or a free variable: plain closures, those that need their frame prepared,
    // natives, classes and values that cannot be called, with `this` the caller's own.
    {"calls_of_variables", R"~(local log = ""
       local function two(a, b) { return a + "" + b }
       local function dflt(a, b = 9) { return a + b }
       local function va(...) { return vargv.len() }
       local cls = class { v = 3 }, nat = format, notfn = 4
       log += two(1, 2) + " " + dflt(1) + " " + dflt(1, 2) + " " + va(1, 2, 3) + " " + cls().v + " " + nat("%d", 7) + " "
       try { two(1) } catch (e) { log += e + " " }
       try { notfn(1) } catch (e) { log += e + " " }
       local function outer() { local r = ""; try { two(1, 2, 3) } catch (e) { r = e + " " } return r + two("x", "y") + nat("%s", "z") }
       log += outer() + " "
       class C { n = 5; function run() { local f = function() { return n }; return f() } }
       log += C().run()
       print(log))~",
     "12 10 3 3 3 7 wrong number of parameters attempt to call 'integer' wrong number of parameters xyz 5"},
    // Integer keys among others in one table, sharing buckets: found, missing, removed.
    {"integer_keys", R"~(local t = {}, log = ""
       for (local i = 0; i < 40; i++) t[i * 16] <- i
       t[1.0] <- "f"; t[-1] <- "m"; t["1"] <- "s"
       log += t[32] + " " + t[1.0] + " " + t[-1] + " " + (3 in t) + " " + (16 in t) + " " + (17 in t) + " " + t[0] + " " + (2.0 in t) + " "
       delete t[16]; log += (16 in t) + " " + t[48] + " " + t["1"] + " "
       try { log += t[1] } catch (e) { log += e }
       print(log))~",
     "2 f m false true false 0 false false 3 s the index '1' does not exist"},
    // t[key] = value with t a local table: its own slot, its delegate's, none.
    {"table_slot_writes", R"~(local d = { b = 1 }, t = { a = 1 }.setdelegate(d), k = "a", kb = "b", kz = "z", log = ""
       local function two() { return 2 }
       t[k] = two(); t[kb] = two() + 1
       log += t.a + " " + d.b + " " + t.rawin("b") + " " + (t[k] = 7) + " " + t.a + " "
       try { t[kz] = two() } catch (e) { log += e + " " }
       local n = { [1] = "x" }, one = 1; n[one] = two(); log += n[1]
       print(log))~",
     "2 3 false 7 7 the index 'z' does not exist 2"},
    // foreach over arrays that change under it, with weak references, break, continue and return.
    {"foreach_over_arrays", R"~(local keep = { n = 1 }, a = [keep.weakref(), 2, 3], log = ""
       foreach (i, x in a) { if (i == 0) { log += x.n + " "; continue } if (x == 3) break; log += i + ":" + x + " " }
       local grow = [1]; foreach (x in grow) if (x < 4) grow.append(x + 1); log += grow.len() + " "
       local function find(arr, want) { foreach (i, x in arr) if (x == want) return i; return -1 }
       log += find(a, 3) + " " + find(a, 9) + " "
       local shrink = [1, 2, 3, 4]; foreach (i, x in shrink) { if (i == 0) shrink.resize(2); log += x }
       print(log))~",
     "1 1:2 4 2 -1 12"},
    // key in t ? t[key] : other, with the same and with other containers and keys.
    {"in_then_read", R"~(local d = { b = 2 }, t = { a = 1, n = null }.setdelegate(d), k = "a", kb = "b", kn = "n", one = 1
       local held = { v = 4 }; t.w <- held.weakref()
       local kw = "w", arr = [10, 20], log = ""
       log += (k in t ? t[k] : 7) + " " + (kb in t ? t[kb] : 7) + " " + ((kn in t ? t[kn] : 7) == null) + " "
       local wv = kw in t ? t[kw] : 7; log += wv.v + " "
       log += ("a" in t ? t["a"] : 7) + " " + ("q" in t ? t["q"] : 7) + " " + (one in arr ? arr[one] : 7) + " " + (5 in arr ? arr[5] : 7) + " "
       class K { x = 3 }  local inst = K(), kx = "x"
       log += (kx in inst ? inst[kx] : 7) + " " + (k in d ? t[k] : 7) + " " + (k in t ? t[kb] : 7)
       print(log))~",
     "1 7 true 4 1 7 20 7 3 7 2"},    // Methods called through an item of a table or an array held in a local or a free variable, with a
    // key that is a local or a literal: instances of classes whose members sit at other places, one
    // call site for all; tables answering from their own slots and from a delegate; a weak reference,
    // _get, a native, varargs, defaults, a bound environment, wrong counts, items and methods missing,
    // an argument that replaces the item, a method added to the class after its instances.
    {"methods_called_through_items", R"~(local log = ""
       class A { name = "a"; function who(x) { return name + x } }
       class B { pad = 0; name = "b"; extra = 1; function pre() {} function who(x) { return name + x + extra } }
       class G { function _get(k) { return function(x) { return "g" + k + x + (this instanceof ::G) } } }
       local holder = {}
       holder.who <- function(x) { return "w" + x + (this == holder) }
       local shared = { function who(x) { return "d" + x + (this.rawin("own") ? own : "") } }
       local envt = { tag = "env" }
       local items = { a = A(), b = B(), t = { own = "o" }.setdelegate(shared), s = { function who(x) { return "s" + x + this.len() } },
         w = holder.weakref(), g = G(), v = { function va(...) { return vargv.len() } function df(a, b = 2) { return a + b } },
         e = { m = function() { return this.tag }.bindenv(envt) }, n = { f = format } }
       foreach (i, k in ["a", "b", "a", "t", "s", "w", "b", "g"]) log += items[k].who(i) + " "
       local kv = "v", ke = "e", kn = "n"
       log += "" + items[kv].va(1, 2) + items["v"].df(1) + items[ke].m() + items[kn].f("%d", 5) + "|"
       foreach (s in ["items[\"v\"].df()", "items[\"a\"].who()", "items[\"zz\"].who(1)", "items[\"a\"].nope(1)", "arr[2].who(0)", "items[\"a\"].who(1, 2)"]) {
         try { compilestring("local items = this.items, arr = this.arr; return " + s).call({ items = items, arr = [A(), B()] }) } catch (e) { log += e + "|" }
       }
       local first = {}, box = {}, kc = "cur"
       first.m <- function(x) { return "old" + (this == first) }
       box.cur <- first
       log += box[kc].m(box[kc] = { function m(x) { return "new" } }) + box[kc].m(0) + " "
       local function viaFree(k) { return items[k].who(k.len()) + items["a"].who(9) }
       log += viaFree("b") + " "
       local arr = [A(), B()]
       foreach (i, x in arr) log += arr[i].who(i)
       A.late <- function(x) { return "late" + x }
       log += arr[0].late(1) + arr[0].who(2) + arr[1].who(3)
       print(log))~",
     R"~(a0 b11 a2 d3o s41 w5true b61 gwho7true 23env5|wrong number of parameters|wrong number of parameters|the index 'zz' does not exist|the index 'nope' does not exist|the index '2' does not exist|wrong number of parameters|oldtruenew b11a9 a0b11late1a2b31)~"},
    // switch with case values of every kind (integers and floats compared as numbers, floats by their
    // bits, strings made at run time), case values that are calls (run in order until one matches), a
    // value evaluated once, fall-through, continue and break inside a loop, no case at all.
    {"switch_over_values_of_every_kind", R"~(local log = "", seen = "", calls = 0
       function sw(x) {
         local r = ""
         switch (x) {
           case 1: r += "i"
           case "1": r += "s"; break
           case 1.5: r += "f"; break
           case -0.0: r += "z"; break
           case true: r += "t"; break
           case null: r += "n"; break
           case "talk": r += "k"; return r + "!"
           default: r += "d"
         }
         return r
       }
       foreach (x in [1, 1.0, "1", 1.5, 0, 0.0, -0.0, true, 1 == 1, null, "ta" + "lk", 2, "x", false]) log += sw(x) + ","
       const K = 3
       function c(v) { seen += v; return v }
       function pick(x) { switch (x) { case c(1): return "one"; case c(2): return "two"; case K: return "k"; default: return "none" } }
       foreach (x in [2, 3, 9, 1]) { seen = ""; log += pick(x) + seen + "," }
       function next() { calls++; return calls }
       switch (next()) { case 2: log += "two"; case 1: log += "one"; case 0: log += "zero" }
       switch (1) {}
       log += calls + "|"
       for (local i = 0; i < 5; i++) {
         switch (i) {
           case 0: log += "a"
           case 1: log += "b"; continue
           case 2: log += "c"; break
           case 3: log += "e"
           default: log += "d"
         }
         log += i
       }
       print(log))~",
     R"~(is,is,s,f,z,d,z,t,t,n,k!,d,d,d,two12,k12,none12,one1,onezero1|abbc2ed3d4)~"},
    // Ternaries whose conditions read members of `this` and of a local: integers and floats, NaN and
    // -0.0, weak references, delegates, && || and !, and conditions that raise or leave for the general
    // operators.
    {"ternaries_over_members", R"~(local log = "", keep = {}
       class S { ticks = 0; hits = 0; f = 0.5; s = "s"; w = null; flag = false; n = null
         constructor(o) { w = o.weakref() }
         function step() { ticks++
           return (ticks > 2 ? "T" : "t") + (hits % 2 == 0 ? "H" : "h") + (flag ? "F" : "f") + (f * 2 >= 1 ? "G" : "g") +
             (w ? "W" : "w") + (!flag && ticks != 3 ? "A" : "a") + (n == null ? "N" : "n") + (f ? "V" : "v") }
         function bad(e) { return compilestring("return " + e + " ? 1 : 2").call(this) }
       }
       local s = S(keep)
       log += s.step() + " "; s.hits = 1; s.flag = true; s.f = 0.0; log += s.step() + " "
       s.f = 0.0 / 0.0; s.hits = 2.5; keep = null; s.n = 0; log += s.step() + " "; s.flag = 0; s.f = -0.0; s.n = false; log += s.step() + " "
       local t = { x = 1.5, y = 2 }.setdelegate({ z = 7 }), big = { v = 65536 }
       log += (t.x < 2 ? "a" : "b") + (t.x * 2 == 3 ? "c" : "d") + (t.z > 5 ? "e" : "f") + (t.y / 4 ? "g" : "h") + (t.y && t.z ? "i" : "j") +
         (big.v * big.v ? "k" : "l") + (t.x < 2 || t.nope ? "m" : "n") + "|"
       foreach (e in ["s > 1", "nope", "ticks / 0 > 1", "hits % 0", "s + 1 > 2", "(ticks > 1) + 1"]) {
         try { log += s.bad(e) + "|" } catch (err) { log += err + "|" }
       }
       print(log))~",
     R"~(tHfGWANV thFgWaNv ThFGwanV ThfgwAnv acehilm|comparison between 's' and '1'|the index 'nope' does not exist|division by zero|1|comparison between 's1' and '2'|arith op + on between 'bool' and 'integer'|)~"},
    // Conditions of ifs, ternaries and loops comparing a local's len() with a local or a literal in
    // either order (arrays, strings, a table, an instance's own len, a float, values that raise), and
    // !, && and || of comparisons, `in` and `instanceof` with calls among them: short circuits in order,
    // a value taken out of an array kept alive while the other operand runs.
    {"conditions_of_lengths_and_joined_comparisons", R"~(local log = "", q = [1, 2], s = "abc", n = 2, fl = 2.0, e = [], nul = null, tb = { a = 1, b = 2 }
       class L { function len() { calls++; return 2 } }
       calls <- 0
       local li = L()
       function t(v) { log += v; return 1 }
       function f(v) { log += v; return 0 }
       log += (q.len() > 0 ? "a" : "b") + (0 < q.len() ? "c" : "d") + (q.len() == n ? "e" : "f") + (n != q.len() ? "g" : "h") +
         (q.len() <= 1 ? "i" : "j") + (s.len() >= 3 ? "k" : "l") + (e.len() == 0 ? "m" : "n") + (q.len() == fl ? "o" : "p") +
         (li.len() == 2 ? "q" : "r") + (tb.len() > 1 ? "s" : "t") + (fl < q.len() ? "u" : "v") + calls + "|"
       if (t("1") > 0 && f("2") > 0 || t("3") > 0) log += "A"
       if (!(f("4") > 0 || f("5") == 1) && !t("6")) log += "B"; else log += "b"
       if (f("7") > 0 && nul.len() > 0) log += "C"
       log += ((q.len() > 0 && s.len() < 2) ? "T" : "F") + (("a" in tb && !("z" in tb)) ? "T" : "F") + ((li instanceof L || nope) ? "T" : "F")
       log += (!q ? "1" : "0") + (!e ? "1" : "0") + (!0.0 ? "1" : "0") + (!nul ? "1" : "0") + (!"" ? "1" : "0") + ((n > 1 && q) ? "Q" : "q") + "|"
       while (q.len() < 5) q.append(0)
       for (local i = 0; e.len() != 3; i++) e.append(i)
       local i = 0
       while (i < 10 && q.len() < 7) { q.append(i); i++ }
       while (!(q.len() == 4) && (i > 100 || q.len() > 0)) q.pop()
       log += q.len() + " " + e.len() + " " + i + "|"
       local held = [{}, {}]
       local w = held[0].weakref()
       function alive() { return w.ref() != null }
       if (held.pop() && alive()) log += "alive "
       if (held.pop() && alive() || alive()) log += "kept "
       log += alive() + "|"
       foreach (src in ["t(\"8\") == 1 && nul.len() > 0", "q.len() > \"x\"", "5 instanceof 3 || true", "!(nope > 1)", "f(\"9\") != 0 || q.len() < s"]) {
         try { compilestring("local nul = null, q = [1], s = \"s\"; return (" + src + ") ? 1 : 2").call(this); log += "ok|" } catch (err) { log += err + "|" }
       }
       print(log))~",
     R"~(acehjkmoqsv1|123A456b7FTT00110Q|4 3 2|alive kept false|8the index 'len' does not exist|comparison between '1' and 'x'|cannot apply instanceof between a integer and a integer|the index 'nope' does not exist|9comparison between '1' and 's'|)~"},
    // Equalities of items (local[local], local[literal]) in conditions of ifs and ternaries, alone and
    // joined by && || and ! (an item not read in place between two that decide: its error comes
    // first), with containers of every kind at the same place: arrays holding numbers (0 and 0.0
    // equal, 0.0 and -0.0 not), strings and null, keys out of range, float and other keys, tables
    // with and without delegates, strings (their characters), null, instances with and without
    // _get, a weak reference alive and freed; the errors as the general path gives them.
    {"conditions_of_items", R"~(local log = ""
       class G { function _get(k) { return k == "z" ? 0 : 97 } }
       class H { v = 0 }
       local o = {}
       local d = { dz = 0 }
       local td = { own = 1 }.setdelegate(d)
       local weak = [o.weakref(), 0]
       function probe(c, k) {
         local r = ""
         try { if (k == 99 || c[k] == 5 || k != 99) r += "p" } catch (e) { r += "e" }
         try { if (k != 99 && c[k] != 5 && k == 99) r += "q" } catch (e) { r += "E" }
         try {
           if (c[k] == 0) r += "0"; else r += "-"
           r += c[k] != 97 ? "n" : "a"
           if (k != null && c[k] == 0.0 || c[k] == "s") r += "f"
           r += !(c[k] == 1) ? "!" : "="
           if (c[0] == 0 && c[k] != c[0]) r += "d"
           if (c[k] == null) r += "N"
           if (c[k] == 0 || c[k] == 97 || c[k] == "s") r += "o"
         } catch (e) { r += "<" + e + ">" }
         return r + " "
       }
       local arr = [0, 97, 1, 0.0, -0.0, "s", null]
       foreach (k in [0, 1, 2, 3, 4, 5, 6, 7, -1, 1.0, 4.5, "x", null]) log += probe(arr, k)
       log += "|"
       foreach (k in ["a", "b", "c", 0]) log += probe({ a = 0, b = 97, [0] = 1 }, k)
       log += "|" + probe(td, "dz") + probe(td, "own") + probe(td, "nope") + "|"
       foreach (k in [0, 1, 2, -1]) log += probe("a0", k)
       log += "|" + probe(null, 0) + probe(G(), "z") + probe(G(), "q") + probe(H(), "v") + probe(H(), "w") + "|"
       log += probe(weak, 0); o = null; log += probe(weak, 0)
       print(log))~",
     R"~(p0nf!o p-a!do p-n=d p0nf!o p0n!o p-nf!do p-n!dN eE<the index '7' does not exist> eE<the index '-1' does not exist> p-a!do p0n!o eE<the index 'x' does not exist> eE<the index 'null' does not exist> |p0nf!o p-a!o eE<the index 'c' does not exist> p-n= |p0nf!<the index '0' does not exist> p-n=<the index '0' does not exist> eE<the index 'nope' does not exist> |p-a!o p-n! eE<the index '2' does not exist> eE<the index '-1' does not exist> |eE<the index '0' does not exist> p0nf!o p-a!o p0nf!<the index '0' does not exist> eE<the index 'w' does not exist> |p-n! p-n!N )~"},
    // A loop whose bound is a local plus or minus a literal, over an if joining comparisons and an
    // item: the bound, the container and the limit changed inside the loop (to a table, a string,
    // floats, values that raise), bounds that wrap around, a literal on the left, a float loop
    // variable.
    {"loop_bounds_and_items_changed_inside", R"~(local log = ""
       function fog(W, px, row, other) {
         local seen = 0, r = ""
         for (local x = px - 3; x <= px + 3; x++) {
           if (x >= 0 && x < W && row[x] == 0) { row[x] = 7; seen++; r += x }
           if (x == 1) { row = other; W += 2 }
         }
         return r + ":" + seen + " "
       }
       foreach (a in [[5, 2, [0, 1, 0, 1, 0], [0, 0, 0, 0, 0, 0, 0]], [5, 2, [0, 0], [0]], [5.0, 2, [0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]],
                       ["7", 2, [0, 0, 0], [0, 0, 0]], [null, 2, [0, 0, 0], [0, 0, 0]], [3, 1.5, [0, 0, 0, 0, 0], [0, 0, 0, 0, 0]],
                       [9, 2, [0, 0, 0, 0, 0], { [2] = 0, [3] = 1, [4] = 0, [5] = 0 }], [9, 2, [0, 0, 1, 0, 0], "abc"]]) {
         try { log += fog.acall([this].extend(a)) } catch (e) { log += "<" + e + "> " }
       }
       log += "|"
       local px = 1, r = ""
       for (local x = 0; x <= px + 1; x++) { r += x; if (x == 2) px = 5 }
       r += ","
       px = 1
       for (local x = 0; x <= px + 1; x++) { r += x; if (x == 1) px = 2.5 }
       r += ","
       px = 1
       try { for (local x = 0; x <= px + 1; x++) { r += x; if (x == 1) px = "s" } } catch (e) { r += "<" + e + ">" }
       r += ","
       local big = 2147483647, lo = -2147483648, c = 0
       for (local x = 0; x < big + 1; x++) c++
       for (local x = 5; x > lo - 1; x--) c++
       for (local x = 2147483645; x != big + 0; x++) c++
       for (local x = -3; x < lo + 2147483647; x += 1000000000) c++
       for (local x = 9; 4 < x - 2; x--) c++
       r += c + ","
       px = 3
       for (local x = 0.5; x <= px - 1; x += 1.0) r += x + ";"
       for (local x = 0; x < px - 1; x++) { r += x; px -= 1 }
       print(log + r))~",
     R"~(02345:5 <the index '2' does not exist> 012345:6 <comparison between '0' and '7'> <arith op + on between 'null' and 'integer'> 0.51.52.5:3 01245:5 <the index '3' does not exist> |0123456,0123,01<comparison between '2' and 's1'>,6,0.5;1.5;0)~"},
    // pop and remove of arrays held in locals and elsewhere: the items as they are held (a weak
    // reference too), the order kept, a float index, and the calls that fail.
    {"array_pop_and_remove", R"~(local log = "", o = {}, a = [1, 2.5, "s", o.weakref(), 5], t = { q = [7, 8] }
       log += typeof a.pop() + " " + typeof a.pop() + " " + a.remove(1) + " " + a.remove(0) + " " + a.len() + " " + a[0] + " "
       log += t.q.pop() + t.q.remove(0) + t.q.len() + " " + [3, 4, 5].remove(1) + " " + [6, 7].remove(1.0) + " "
       foreach (s in ["[].pop()", "[1].remove(1)", "[1].remove(-1)", "[1].remove(\"0\")", "[1].pop(1)", "[1].remove()"]) {
         try { compilestring("local a = " + s.slice(0, s.find(".")) + "; return a" + s.slice(s.find("."))).call(this); log += "ok|" } catch (e) { log += e + "|" }
       }
       print(log))~",
     R"~(integer weakref 2.5 1 1 s 15 4 7 empty array|idx out of range|idx out of range|parameter 1 has an invalid type 'string' ; expected: 'integer|float'|wrong number of parameters|wrong number of parameters|)~"},
    // `key in container` as a condition (an if, with !, with &&) against its value, for every kind
    // of container and key: 1 and 1.0 are different keys of a table, an array's or a string's index
    // may be a float, an instance and its class answer for their members, anything else holds no key.
    {"in_as_a_condition", R"~(class C {
         f = 1
         function m() {}
       }
       local t = { [1] = "i", [2.0] = "f", x = 0, n = null }, a = [10, 20, 30], s = "ab", i = C(), z = null, num = 5
       local log = ""
       foreach (c in [t, a, s, i, C, z, num]) {
         foreach (k in [0, 1, 1.0, 2, 2.0, 3, -1, "x", "n", "f", "m", "q", null]) {
           if (k in c) log += "T"; else log += "F"
           local b = k in c
           if (!(k in c) != !b) log += "!"
           if ((k in c) && b != true) log += "?"
         }
         if ((1 in c) && !("q" in c) && ("x" in c)) log += "&"
         log += "|"
       }
       print(log))~",
     "FTFFTFFTTFFFF&|TTTTTFFFFFFFF|TTTFFFFFFFFFF|FFFFFFFFFTTFF|FFFFFFFFFTTFF|FFFFFFFFFFFFF|FFFFFFFFFFFFF|"},
    // Integer keys added and deleted over and over (a window of keys moving up, the keys behind it
    // deleted now and then): every other key keeps its value, a deleted key is not in the table,
    // foreach visits each live key once; 1 and 1.0 stay two keys when one of them is deleted.
    {"integer_keys_churned", R"~(local t = {}, bad = 0
       for (local r = 0; r < 300; r++) {
         for (local k = r; k <= r + 12; k++) {
           if (!(k in t)) t[k] <- "n" + k
           if (t[k] != "n" + k || t[k].len() != ("n" + k).len()) bad++
         }
         if (r % 7 == 0) {
           local drop = []
           foreach (k, v in t) if (k < r - 3) drop.append(k)
           foreach (k in drop) delete t[k]
           if ((r - 4) in t || (r > 3 && !((r - 3) in t))) bad++
         }
       }
       local visits = 0, sum = 0, log = ""
       foreach (k, v in t) { visits++; sum += k; if (v != "n" + k) bad++ }
       local d = 290, e = 291
       if (d in t) log += "d"
       if (e in t) log += "e"
       local m = {}, one = 1, onef = 1.0
       m[1] <- "i"; m[1.0] <- "f"; m[2.0] <- "g"
       log += " " + m.len() + m[1] + m[1.0]
       delete m[one]
       if (one in m) log += "I"
       if (onef in m) log += "F"
       log += m.len() + m[1.0]
       m[1] <- "j"
       log += m.len() + m[1] + m[1.0]
       print(bad + " " + t.len() + " " + visits + " " + sum + " " + log))~",
     "0 21 21 6321 e 3ifF2f3jf"},
    // len() of a local or of an item local[key] inside integer arithmetic, against the same len()
    // called on the value a function gives back: arrays, strings, tables (their count), an instance
    // and a table with a len of their own, a weak reference, null and a number (errors); integers,
    // floats and strings on the other side.
    {"len_in_integer_arithmetic", R"~(class L { function len() { return 42 } }
       function id(o) { return o }
       function lenOf(o, p) { return p + o.len() }
       function lenGen(o, p) { return p + id(o).len() }
       function itemLen(c, k, p) { return (p + c[k].len() * 2) % 1000 }
       function itemGen(c, k, p) { return (p + id(c[k]).len() * 2) % 1000 }
       function probe(g) { try { return "" + g() } catch (e) { return "<" + e + ">" } }
       local a = [1, 2, 3], tl = { len = function() { return 7 } }, log = "", bad = 0
       local vals = ["ab", a, { a = 1, b = 2 }, L(), tl, a.weakref(), null, 5]
       foreach (i, o in vals) {
         foreach (p in [10, 1.5, "s"]) {
           local r = probe(@() lenOf(o, p))
           if (r != probe(@() lenGen(o, p))) bad++
           if (i < 6) log += r + " "
         }
       }
       log += "| "
       local c = { x = "abc", w = a.weakref(), n = null, t = { q = 1 } }, arr = ["hello", [1], 4]
       foreach (k in ["x", "w", "n", "t", "zz"]) {
         foreach (p in [1, 0.5]) {
           local r = probe(@() itemLen(c, k, p))
           if (r != probe(@() itemGen(c, k, p))) bad++
           if (k != "n" && k != "zz") log += r + " "
         }
       }
       foreach (k in [0, 1, 2, 3, 1.0]) {
         local r = probe(@() itemLen(arr, k, 3))
         if (r != probe(@() itemGen(arr, k, 3))) bad++
         if (k != 2 && k != 3) log += r + " "
       }
       local total = 0, n = 10, s = "abcd"
       for (local r = 0; r < 3; r++) total = (total + c["x"].len() + r) % 5
       local x = c["x"].len()
       x = x * 100 + s.len()
       log += total + " " + x + " " + (n + a.len() * 2) + " " + ("<" + s.len() + n)
       print(bad + " " + log))~",
     "0 12 3.5 s2 13 4.5 s3 12 3.5 s2 52 43.5 s42 17 8.5 s7 13 4.5 s3 | 7 6.5 7 6.5 3 2.5 13 5 5 2 304 16 <410"},
    // x.tointeger() and x.tofloat() with x a local, an item or any expression (evaluated once),
    // against the same method called through a computed name: numbers, bools, strings, an instance
    // and a table with methods of those names, values without them (errors); and the deepest
    // recursion that can still convert is the same on both paths.
    {"number_conversions_written_out", R"~(class C { function tointeger() { return "own" } function tofloat() { return 0.5 } }
       function id(o) { return o }
       function probe(g) { try { local r = g(); return typeof r + ":" + r } catch (e) { return "<" + e + ">" } }
       local ti = "tointeger", tf = "tofloat", log = "", bad = 0, calls = 0
       local vals = [7, -3.75, 2.5e9, -0.5, true, false, "12", "x1", C(), { tointeger = @() 9, tofloat = @() 1.5 }, {}, null, [1]]
       foreach (o in vals) {
         local held = [o]
         foreach (r in [probe(@() o.tointeger()), probe(@() id(o).tointeger()), probe(@() held[0].tointeger())])
           if (r != probe(@() o[ti]())) bad++
         foreach (r in [probe(@() o.tofloat()), probe(@() id(o).tofloat()), probe(@() held[0].tofloat())])
           if (r != probe(@() o[tf]())) bad++
         log += probe(@() o.tointeger()) + " " + probe(@() o.tofloat()) + "|"
       }
       function next() { calls++; return calls * 1.5 }
       log += next().tointeger() + " " + next().tofloat() + " " + calls + "|"
       function deep(n, x) { return n == 0 ? x.tointeger() : deep(n - 1, x) }
       function deepGen(n, x) { return n == 0 ? x[ti]() : deepGen(n - 1, x) }
       function fits(g, n) { try { g(n, 2.5); return true } catch (e) { return false } }
       local lo = 0, hi = 1
       while (fits(deepGen, hi)) { lo = hi; hi *= 2 }
       while (hi - lo > 1) { local m = (lo + hi) / 2; if (fits(deepGen, m)) lo = m; else hi = m }
       log += (fits(deep, lo) && !fits(deep, lo + 1)) + " " + (lo > 10)
       print(bad + " " + log))~",
     "0 integer:7 float:7|integer:-3 float:-3.75|integer:2147483647 float:2.5e+09|integer:0 float:-0.5|integer:1 float:1|"
     "integer:0 float:0|integer:12 float:12|<cannot convert the string> <cannot convert the string>|string:own float:0.5|"
     "integer:9 float:1.5|<the index 'tointeger' does not exist> <the index 'tofloat' does not exist>|"
     "<the index 'tointeger' does not exist> <the index 'tofloat' does not exist>|"
     "<the index 'tointeger' does not exist> <the index 'tofloat' does not exist>|1 3 2|true true"},
};

class LanguageCase : public ::testing::TestWithParam<SqLanguageCase> {};

TEST_P(LanguageCase, PrintsExpectedOutput) {
  const SqLanguageCase& c = GetParam();
  SqVm vm(false);
  bool ok = vm.run(c.script);
  EXPECT_TRUE(ok) << vm.lastError() << "\n" << vm.cap.compileErrors;
  EXPECT_EQ(vm.cap.out, c.expected);
}

// Written as compiled code and read back into another VM, each program prints the same.
TEST_P(LanguageCase, PrintsTheSameOnceCompiled) {
  const SqLanguageCase& c = GetParam();
  SqVm src(false), copy(false);
  EXPECT_EQ(SqRunCompiledCopy(src, copy, c.script), "");
  EXPECT_EQ(copy.cap.out, c.expected);
}

// A string's find from each start against a plain search: every text of up to eight units and
// every sub of up to three over three units that share bytes with one another ('a' is 0x0061, the
// others 0x6100 and 0xe161, whose differences have the top bit set and clear), then long texts at
// random, so that places in every lane of the search's words, at the ends and past them are
// checked.
TEST(SquirrelStrings, FindFromAgreesWithAPlainSearch) {
  const char16_t units[] = {u'a', u'\u6100', u'\ue161'};
  auto expected = [](const std::u16string& text, const std::u16string& sub, SQInteger start) -> SQInteger {
    if (start < 0 || size_t(start) >= text.size()) {
      if (!(start == 0 && sub.empty() && text.empty())) return -1;
    }
    size_t p = text.find(sub, size_t(start));
    return p == std::u16string::npos ? -1 : SQInteger(p);
  };
  auto words = [&](size_t length) {
    std::vector<std::u16string> all{u""};
    for (size_t n = 1; n <= length; ++n)
      for (size_t i = all.size(); i-- > 0;)
        if (all[i].size() == n - 1)
          for (char16_t u : units) all.push_back(all[i] + u);
    return all;
  };
  const std::vector<std::u16string> texts = words(8), subs = words(3);
  size_t checked = 0;
  for (const std::u16string& text : texts)
    for (const std::u16string& sub : subs)
      for (SQInteger start = -1; start <= SQInteger(text.size()) + 1; ++start, ++checked)
        ASSERT_EQ(sqi::FindFrom(text, sub, start), expected(text, sub, start))
            << Text_ToUtf8(text) << " / " << Text_ToUtf8(sub) << " from " << start;
  EXPECT_GT(checked, 3000000u);
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text(random() % 80, u'a'), sub(1 + random() % 4, u'a');
    for (char16_t& u : text) u = units[random() % 3];
    for (char16_t& u : sub) u = units[random() % 3];
    const SQInteger start = SQInteger(random() % (text.size() + 2));
    ASSERT_EQ(sqi::FindFrom(text, sub, start), expected(text, sub, start))
        << Text_ToUtf8(text) << " / " << Text_ToUtf8(sub) << " from " << start;
  }
}

INSTANTIATE_TEST_SUITE_P(Squirrel, LanguageCase, ::testing::ValuesIn(kSqLanguageCases),
                         [](const ::testing::TestParamInfo<SqLanguageCase>& i) { return std::string(i.param.name); });

}  // namespace
