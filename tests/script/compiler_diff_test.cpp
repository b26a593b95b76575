// Differential test: small programs inside the language's subset, compiled by varnec and run
// on the machine, print the same numbers as the same source compiled by gcc as C.
//
// The programs keep to the subset's own rules: && and || evaluate both sides (so no side
// effects in them), arguments are evaluated last first (so none in arguments either), locals
// are assigned before use, shifts stay below 32 and whole structs are not assigned.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/run_program.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/processor.h"
#include "script/vm.h"
#include "stream/stream_io.h"

namespace {
namespace fs = std::filesystem;

struct DiffProgram {
  // Also names the program's files and its trace in failure messages.
  const char* name;
  const char* cDeclarations;  // C only (struct names used alone need typedefs)
  // Has to be valid in both languages, define run, and give its results through print, as the test
  // adds just print's declaration and the entry point around it.
  const char* source;
};

// Data is int or structs of int, so sizeof agrees on both sides, for example 20 for Box: two
// 8-byte points and a tag. The arithmetic program overflows: 100000 * 100000 wraps to 1410065408
// in 32 bits.
const DiffProgram kPrograms[] = {
    {"arithmetic", "",
     R"(int run() {
  int a; int b; int c;
  a = 7; b = -3; c = 100000;
  print(a + b); print(a - b); print(a * b); print(a / b); print(a % b); print(-a / 2); print(-a % 2);
  print(c * c); print(c * c * c); print(0x7FFFFFFF + a); print(-2147483647 - 1 - a);
  print(a << 3); print(b >> 1); print(-1 >> 31); print(1 << 31); print(b << 4); print(0xF0 >> 4);
  print(a & b); print(a | b); print(~a); print(!a); print(!0); print(-(-a)); print(+b);
  print(a < b); print(a > b); print(a <= 7); print(a >= 8); print(a == 7); print(a != 7);
  print(a && b); print(a || 0); print(0 && a); print(0 || 0); print(!a || !b);
  print(a > 0 ? a : -a); print(b > 0 ? b : -b); print(a ? b ? 1 : 2 : 3);
  a += 5; print(a); a -= 2; print(a); a *= 3; print(a); a /= 4; print(a); a %= 4; print(a);
  a <<= 4; print(a); a >>= 2; print(a); a &= 6; print(a); a |= 9; print(a);
  print(1 + 2 * 3 - 4 / 2 % 3); print((1 + 2) * (3 - 4)); print(1 << 2 + 3); print(10 - 3 - 2);
  print(100 / 10 / 5); print(1 < 2 == 1); print(3 & 5 | 8); print(-5 / 2 * 2 + -5 % 2);
  c = 5; b = c++; a = ++c; print(a); print(b); print(c); b = c--; a = --c; print(a); print(b); print(c);
  return 0;
}
)"},
    {"loops", "",
     R"(int gcd(int a, int b) { while (b != 0) { int t; t = a % b; a = b; b = t; } return a; }
int collatz(int n) { int steps; steps = 0; while (n != 1) { if (n % 2 == 0) n = n / 2; else n = 3 * n + 1; steps++; } return steps; }
int run() {
  int i; int j; int s;
  s = 0; for (i = 0; i < 10; i++) for (j = i; j < 10; j++) s += i * j; print(s);
  i = 0; do { i += 3; } while (i < 20); print(i);
  s = 0; i = 100; while (i) { s = s + i % 7; i--; } print(s);
  print(gcd(1071, 462)); print(gcd(17, 5)); print(collatz(27)); print(collatz(97));
  for (i = 0; ; i++) { if (i * i > 200) goto done; }
done:
  print(i);
  return 0;
}
)"},
    {"functions", "",
     R"(int __cdecl add3(int a, int b, int c) { return a + b * 2 + c * 3; }
int __stdcall sub2(int a, int b) { return a - b; }
int __stdcall none() { return 42; }
int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }
int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int ack(int m, int n) { if (m == 0) return n + 1; if (n == 0) return ack(m - 1, 1); return ack(m - 1, ack(m, n - 1)); }
int later(int x);
int twice(int x) { return later(x) * 2; }
int later(int x) { return x + 1; }
void nothing(int x) { x = x + 1; }
int run() {
  print(add3(1, 2, 3)); print(sub2(10, 4)); print(sub2(add3(1, 1, 1), fact(5))); print(none());
  print(fact(10)); print(fib(20)); print(ack(2, 3)); print(twice(20)); nothing(3);
  print(add3(sub2(9, 2), sub2(5, 8), fib(7)));
  return 0;
}
)"},
    {"globals", "",
     R"(int g; int counts[10]; int grid[4][5]; int flags[1000];
void fill() { int i; int j; i = 0; while (i < 4) { j = 0; while (j < 5) { grid[i][j] = i * 10 + j; j++; } i++; } }
int sieve(int n) {
  int i; int j; int count;
  count = 0;
  for (i = 2; i < n; i++) flags[i] = 1;
  for (i = 2; i < n; i++) if (flags[i]) { count++; for (j = i + i; j < n; j += i) flags[j] = 0; }
  return count;
}
int run() {
  int i; int s;
  fill();
  s = 0; for (i = 0; i < 20; i++) s += grid[i / 5][i % 5]; print(s);
  for (i = 0; i < 100; i++) counts[i % 10] += i;
  for (i = 0; i < 10; i++) print(counts[i]);
  g = counts[3] - counts[7]; print(g); print(grid[3][4]); print(sizeof(grid)); print(sizeof(g));
  print(sieve(1000)); print(flags[997]); print(flags[999]);
  g = 5; g++; ++g; g += grid[2][1]; print(g); counts[2]++; --counts[2]; counts[2]--; print(counts[2]);
  return 0;
}
)"},
    {"structs", "typedef struct Pt Pt; typedef struct Box Box;",
     R"(struct Pt { int x; int y; };
struct Box { Pt lo; Pt hi; int tag; };
Pt pts[5]; Box box; Box boxes[3];
int area() { Pt a; a.x = 3; a.y = 4; a.x += a.y; return a.x * a.y + a.y; }
int run() {
  int i;
  for (i = 0; i < 5; i++) { pts[i].x = i * 3; pts[i].y = 100 - i; }
  box.lo.x = 1; box.lo.y = 2; box.hi.x = pts[4].x; box.hi.y = pts[4].y; box.tag = 7;
  print((box.hi.x - box.lo.x) * (box.hi.y - box.lo.y));
  for (i = 0; i < 5; i++) print(pts[i].x + pts[i].y);
  print(box.tag); print(sizeof(box)); print(sizeof(pts)); print(area());
  for (i = 0; i < 3; i++) { boxes[i].hi.y = i * i; boxes[i].tag = boxes[i].hi.y + 1; }
  print(boxes[2].tag + boxes[1].hi.y); pts[2].y++; print(pts[2].y);
  return 0;
}
)"},
};

// Runs a program with an argument vector; stdout goes to a file when one is named.
int32_t Print(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  // callbackArgument must point to a live vector<int32_t> while the script runs; the test sets it
  // before ScenarioProcessor_Run. A call with no cells records 0, so the number of calls still
  // shows.
  static_cast<std::vector<int32_t>*>(p->callbackArgument)->push_back(count > 0 ? cells[0] : 0);
  // Same result as print in the C version.
  return 0;
}

// gtest builds a new fixture per test and runs TearDown even after a failed ASSERT or a skip, so
// test bodies need no cleanup of files or streams.
class CompilerDiff : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varne_cc_diff_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    PathResolver_AddRoot(dir_);
    StreamIOMan_Setup();
  }
  void TearDown() override {
    StreamIOMan_Release();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(CompilerDiff, VarnecOnTheMachineMatchesGcc) {
  std::string varnec = std::string(VARNE_BINARY_DIR) + "/tools/varnec";
  if (!fs::exists(varnec)) GTEST_SKIP() << "varnec is not built";
  // Without gcc there is nothing to compare with, so the test is skipped, not failed.
  if (RunProgram({"gcc", "--version"}, "/dev/null") != 0) GTEST_SKIP() << "gcc is not installed";
  for (const DiffProgram& prog : kPrograms) {
    SCOPED_TRACE(prog.name);
    std::string base = (dir_ / prog.name).string();
    // The temporary stream closes at the end of the statement, so the file is complete when varnec
    // reads it.
    std::ofstream(base + ".vx") << "extern int print(int v);\n" << prog.source << "\nstart: run();\n";
    std::ofstream(base + ".c") << "#include <stdio.h>\nint print(int v) { printf(\"%d\\n\", v); return 0; }\n"
                               << prog.cDeclarations << "\n" << prog.source << "\nint main(void) { run(); return 0; }\n";
    ASSERT_EQ(RunProgram({varnec, "compile", base + ".vx", "-o", base + ".dat"}), 0);
    // -fwrapv makes signed overflow wrap in C too, where it is otherwise undefined and the
    // optimizer could change the printed numbers. The -D options empty the calling-convention
    // keywords that script source may use.
    ASSERT_EQ(RunProgram({"gcc", "-O1", "-fwrapv", "-w", "-D__cdecl=", "-D__stdcall=", "-o", base + ".bin", base + ".c"}), 0);
    ASSERT_EQ(RunProgram({base + ".bin"}, base + ".out"), 0);
    std::vector<int32_t> expected;
    std::ifstream out(base + ".out");
    // Stops at the end of the output, which holds one number per print call.
    for (int32_t v; out >> v;) expected.push_back(v);
    // Guards against a pass in which both sides printed nothing.
    ASSERT_GT(expected.size(), 5u);

    std::vector<int32_t> printed;
    ScenarioProcessor* p = ScenarioProcessor_New(0);
    ASSERT_EQ(ScenarioProcessor_LoadFile(p, Text_FromUtf8(base + ".dat")), 1);
    // print has no body in the script, so the callback and its target vector have to be in place
    // before the run.
    p->callbackArgument = &printed;
    ASSERT_TRUE(ScenarioProcessor_RegisterFunction(p, u"print", 1, Print));
    ScenarioProcessor_Jump(p, u"start");
    ScenarioProcessor_Run(p);
    EXPECT_EQ(p->registers.flags & VM_FAULTED, 0u);
    EXPECT_EQ(p->registers.sp, VM_STACK_SIZE);  // every statement left the stack as it found it
    // printed belongs to the test, so it can be compared after the processor is gone.
    ScenarioProcessor_Free(p);
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(CompilerDiff, VarnecReportsErrorsWithFileAndLine) {
  std::string varnec = std::string(VARNE_BINARY_DIR) + "/tools/varnec";
  if (!fs::exists(varnec)) GTEST_SKIP() << "varnec is not built";
  std::string base = (dir_ / "bad").string();
  std::ofstream(base + ".vx") << "int g;\nstart: g = nothing;\ngoto nowhere;\n";
  // Status 1 is for errors in the source; the last check expects 2 when -o and its path are left
  // out.
  EXPECT_EQ(RunProgram({varnec, "compile", base + ".vx", "-o", base + ".dat"}, "/dev/null", base + ".err"), 1);
  std::ifstream err(base + ".err");
  std::stringstream text;
  text << err.rdbuf();
  EXPECT_NE(text.str().find("bad.vx:2: 未定義の識別子 : nothing"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(": 未定義のラベル : nowhere"), std::string::npos) << text.str();
  // A failed compile must leave no output file behind.
  EXPECT_FALSE(fs::exists(base + ".dat"));
  EXPECT_EQ(RunProgram({varnec, "compile", base + ".vx"}, "/dev/null", "/dev/null"), 2);
}

}  // namespace
