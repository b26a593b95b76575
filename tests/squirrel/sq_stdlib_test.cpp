// Standard libraries beyond the language cases: string functions, regexp, math, blob streams,
// system, and more of the default delegates.
#include <gtest/gtest.h>

#include "platform/random.h"
#include "sq_helpers.h"

namespace {

// One row of the table below. The whole output is compared, so a row can chain many small checks
// in one script, and the first character that differs points to the check that broke.
struct SqStdlibCase {
  // Becomes the last part of the test's name, where googletest accepts only letters, digits and
  // underscores and wants no two rows alike.
  const char* name;
  // The rows give it as a raw string with a ~ delimiter, so quotes and parentheses need no escapes
  // and backslashes reach the script compiler untouched: a doubled backslash before d becomes a
  // single one there, and that is what regexp receives.
  const char* script;
  // Everything the script prints, in order, with no separators but those it prints itself. Errors
  // are checked by catching them in the script and printing the message, so their texts are part
  // of this too.
  const char* expected;
};

// Some expected texts come from arithmetic. In blob_stream the writes take 2 + 1 + 4 + 1 = 8
// bytes, and 300 keeps its low byte, 44. Seeking 2 back from the end gives 6, then 1 further gives
// 7, where an integer read fails because one byte is left. The first three bytes, 0x34, 0x12 and
// 0xFF, add up to 325. swap2(0x1234) is 0x3412, or 13330. In more_delegates the array becomes [9,
// 0, 0, 3, 2, 1]. In closures_and_defaults the calls share one default array, so gen returns 2,
// then 3.
const SqStdlibCase kSqStdlibCases[] = {
    {"format_flags", R"~(print(format("[%-5d|%+d|%5s|%c|%o|%X|%%|%.3e|%g]", 42, 7, "ab", 65, 8, 255, 1234.5, 0.5)))~",
     "[42   |+7|   ab|A|10|FF|%|1.234e+03|0.5]"},
    // Bare %s, %d and %i among text, %%, conversions with flags and the formatter's own cases: the
    // extreme integers, a float given to %d, a string holding a terminator, empty texts.
    {"format_bare_conversions", R"~(local m = -2147483647 - 1
       print(format("a%sb%dc%%%5d|%-3s|%i %d %d %s%s", "x", -12, 7, "y", m, 2147483647, 2.75, "", "z") + "|");
       print(format("%s|%d%s|%s", "p\x00q", 0, "", "") + "|" + format("") + "|" + format("%%d%s", "%d") + "|");
       print(format("%d%%%s%5s%d", 1, "two", "3", -4)))~",
     "axb-12c%    7|y  |-2147483648 2147483647 2 z|p|0|||%d%d|1%two    3-4"},
    {"format_errors", R"~(foreach (f in ["%q", "%123d", "%", "%d %d"]) { try { format(f, 1) } catch (e) { print(e + ";") } }
       try { format("%d", "x") } catch (e) { print(e) })~",
     "invalid format;width format too long;invalid format;not enough paramters for the given format string;integer expected for the specified format"},
    {"strip_split", R"~(print("[" + lstrip("  a ") + "][" + rstrip(" a  ") + "]");
       local p = split(" one  two,three ", " ,"); foreach (x in p) print("<" + x + ">");
       try { split("a", "") } catch (e) { print(e) })~",
     "[a ][ a]<one><two><three>empty separators string"},
    {"regexp_basic", R"~(local r = regexp("a(b+)c|x");
       print(r.match("abbc") + " " + r.match("abbcx") + " " + r.subexpcount() + " ");
       local m = r.search("zzabcz"); print(m.begin + "-" + m.end + " ");
       local c = r.capture("zzabbbc"); print(c.len() + ":" + c[1].begin + "-" + c[1].end + " ");
       print(r.search("nothing") == null))~",
     "true false 2 2-5 2:3-6 true"},
    {"regexp_classes", R"~(print(regexp("^\\d+$").match("12345") + " " + regexp("\\w+\\s\\w+").match("ab cd") + " " +
       regexp("[a-c]{2,3}").match("abc") + " " + regexp("[^0-9]+").match("ab1") + " " +
       regexp("\\bword\\b").search("a word here").begin + " " + regexp("(?:ab)*c").match("ababc") + " " +
       regexp("\\u\\l").match("Ab")))~",
     "true true true false 2 true true"},
    {"regexp_errors", R"~(foreach (p in ["(ab", "[ab", "*a", "a{3,1}"]) { try { regexp(p) } catch (e) { print(e + ";") } })~",
     "expected ')';expected ']';nothing to repeat;invalid range;"},
    {"math", R"~(print(sqrt(16) + " " + pow(2, 10) + " " + fabs(-1.5) + " " + ceil(1.2) + " " + (atan2(1, 1) * 4 - PI < 0.0001) + " " +
       typeof abs(3) + " " + (sin(0) == 0)))~",
     "4 1024 1.5 2 true integer true"},
    {"blob_stream", R"~(local b = blob();
       b.writen(0x1234, 's'); b.writen(-1, 'c'); b.writen(2.5, 'f'); b.writen(300, 'b');
       print(b.len() + " " + b.tell() + " " + (b.eos() == 1) + " ");
       b.seek(0); print(b.readn('w') + " " + b.readn('c') + " " + b.readn('f') + " " + b.readn('b') + " ");
       b.seek(-2, 'e'); print(b.tell() + " "); b.seek(1, 'c'); print(b.tell() + " ");
       try { b.seek(0, 'z') } catch (e) { print(e + " ") }
       try { b.readn('i') } catch (e) { print(e + " ") }
       try { b.readn('q') } catch (e) { print(e + " ") }
       b.seek(0); local c = b.readblob(3); print(typeof c + c.len() + " ");
       local s = 0; foreach (x in c) s += x; print(s + " ");
       try { b[100] } catch (e) { print(e + " ") }
       try { blob(-1) } catch (e) { print(e + " ") }
       try { local d = clone b; print(d.len()) } catch (e) { print(e) })~",
     "8 8 true 4660 -1 2.5 44 6 7 invalid origin io error invalid format blob3 325 index out of range cannot create blob with negative size 8"},
    {"blob_globals", R"~(print(castf2i(1.0) + " " + casti2f(0x3f800000) + " " + swap2(0x1234) + " " + swap4(0x11223344)))~",
     "1065353216 1 13330 1144201745"},
    {"system", R"~(local d = date(0, 'u'); print(d.year + " " + d.month + " " + d.day + " " + (time() > 0) + " " + typeof clock() + " " +
       ("getenv" in getroottable()) + ("system" in getroottable()) + ("remove" in getroottable())))~",
     "1970 0 1 true float falsefalsefalse"},
    {"more_delegates", R"~(local t = { a = 1 }; t.rawset("b", 2); print(t.len() + " " + t.rawget("b") + " " + t.rawdelete("a") + " " + t.len() + " ");
       local a = [1, 2, 3]; a.resize(5, 0); a.extend([9]); a.reverse(); print(a.len() + " " + a[0] + " " + a.top() + " " + a.slice(1, -1).len() + " ");
       a.apply(@(x) x + 1); print(a[0] + " " + a.tostring().slice(0, 7) + " ");
       print("AbC".tolower() + "AbC".toupper() + " " + "3.5".tofloat() + " " + (3).tofloat() + " " + true.tointeger());
       local f = function(x) { return this.k + x }; print(" " + f.call({ k = 2 }, 3) + " " + f.acall([{ k = 4 }, 5]) + " " + f.bindenv({ k = 10 })(1));
       print(" " + f.getinfos().parameters.len()))~",
     "2 2 1 1 6 9 1 4 10 (array  abcABC 3.5 3 1 5 9 11 2"},
    {"class_features", R"~(class A </ tag = "cls" /> { </ doc = "x field" /> x = 1; static count = 0; function m() { return "A.m" } }
       print(A.getattributes(null).tag + " " + A.getattributes("x").doc + " ");
       class B extends A { function _inherited(attrs) {} } local b = B();
       print((B.getbase() == A) + " " + b.m() + " " + (b.getclass() == B) + " " + b.rawin("x") + " ");
       local i = A.instance(); print(i.x + " ");
       try { A.newmember("y", 5) } catch (e) { print(e + " ") }
       class D {} D.newmember("y", 5); print(D().y + " ");
       class H { v = 0; function _newslot(k, val) { v = val } function _set(k, val) { v = val * 2 } function _delslot(k) { v = -1 } }
       local h = H(); h.q <- 3; print(h.v + " "); h.w = 4; print(h.v + " "); delete h.z; print(h.v))~",
     "cls x field true A.m true true 1 trying to modify a class that has already been instantiated 5 3 8 -1"},
    {"delegate_metamethods", R"~(local vec = { function _add(o) { return { x = this.x + o.x }.setdelegate(getdelegate()) }
         function _unm() { return { x = -this.x }.setdelegate(getdelegate()) }
         function _tostring() { return "v" + this.x } function _cmp(o) { return this.x <=> o.x }
         function _typeof() { return "vec" } }
       local a = { x = 1 }.setdelegate(vec), b = { x = 2 }.setdelegate(vec);
       print(("" + (a + b)) + " " + (-a).x + " " + (a < b) + " " + typeof a + " ");
       local c = clone a; print(c.x + " " + (c.getdelegate() == vec)))~",
     "v3 -1 true table 1 true"},
    {"closures_and_defaults", R"~(function make() { local n = 0; return { inc = function() { return ++n }, get = @() n } }
       local o = make(); o.inc(); o.inc(); print(o.get() + " ");
       local gen = function(a, b = [1]) { b.append(a); return b.len() }; print(gen(0) + "" + gen(0) + " ");
       local x = 1; local g = function() { x += 10; return x }; print(g() + " " + x))~",
     "2 23 11 11"},
    {"errors_and_types", R"~(foreach (s in ["null.x", "local a = 1; a()", "-\"s\"", "~1.5", "clone 1", "[] instanceof 1", "foreach (x in 1) {}",
         "throw 5", "class C extends 1 {}", "local t = {}; t[null] <- 1", "\"a\" * 2", "local r = ({} < {}) < 1"]) {
         try { compilestring(s)() } catch (e) { print(e + ";") } })~",
     "the index 'x' does not exist;attempt to call 'integer';attempt to negate a string;attempt to perform a bitwise op on a float;cloning a integer;"
     "cannot apply instanceof between a array and a integer;cannot iterate integer;5;trying to inherit from a integer;null cannot be used as index;"
     "arith op * on between 'string' and 'integer';comparison between 'bool' and '1';"},
};

// Holds no state of its own; it exists to carry the row as the test parameter.
class StdlibCase : public ::testing::TestWithParam<SqStdlibCase> {};

// Each row gets a new VM, so classes, root table slots and other changes made by one script cannot
// reach the next, and rows can be added, moved or run alone.
TEST_P(StdlibCase, PrintsExpectedOutput) {
  const SqStdlibCase& c = GetParam();
  SqVm vm(false);
  // Must succeed even for the rows about errors, since those catch what they provoke. A false
  // result therefore means a script that did not compile or an error that escaped its try.
  bool ok = vm.run(c.script);
  // Not fatal on purpose of the next check: the output is still compared after a failure, and
  // shows how far the script got before it stopped.
  EXPECT_TRUE(ok) << vm.lastError() << "\n" << vm.cap.compileErrors;
  EXPECT_EQ(vm.cap.out, c.expected);
}

// The lambda names each test after its row, as in
// Squirrel/StdlibCase.PrintsExpectedOutput/blob_stream, instead of by index, so a filter keeps
// selecting the same row when others are inserted before it.
INSTANTIATE_TEST_SUITE_P(Squirrel, StdlibCase, ::testing::ValuesIn(kSqStdlibCases),
                         [](const ::testing::TestParamInfo<SqStdlibCase>& i) { return std::string(i.param.name); });

// Draws three numbers directly from the engine, then has the script seed with the same value and
// draw three more. The texts agree only if srand and rand work on the same kind of sequence and
// rand returns its numbers unchanged.
TEST(SquirrelStdlib, RandUsesTheEngineGenerator) {
  SqVm vm;
  Random_Seed(5);
  // A braced list is evaluated from left to right, so the array holds the draws in sequence order.
  // Function arguments would give no such guarantee.
  int expected[3] = {Random_Next(), Random_Next(), Random_Next()};
  // The script's own srand(5) is needed to start the sequence again, since the three draws above
  // have already moved the engine's generator on.
  ASSERT_TRUE(vm.run("srand(5); print(rand() + \",\" + rand() + \",\" + rand())"));
  EXPECT_EQ(vm.cap.out, std::to_string(expected[0]) + "," + std::to_string(expected[1]) + "," + std::to_string(expected[2]));
}

// With nested stars, a run of letters can be divided between the inner and the outer star in a
// number of ways that doubles with each letter. The 40 letters here have no b after them, so a
// plain backtracking matcher would try them all before it could say no.
TEST(SquirrelStdlib, PathologicalRegexpFailsInsteadOfHanging) {
  SqVm vm;
  // The result of match is not printed, so if it returned true or false instead of throwing, the
  // output would be empty and the comparison below would fail.
  ASSERT_TRUE(vm.run("try { regexp(\"(a*)*b\").match(\"" + std::string(40, 'a') + "\") } catch (e) { print(e) }"));
  EXPECT_EQ(vm.cap.out, "regexp too complex");
}

}  // namespace
