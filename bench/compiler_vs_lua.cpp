// Compiled scripts on the machine against Lua 5.4 (the "lua5.4" program, when installed), the
// same algorithm in each, written two ways. As functions with locals: recursive fib(30); a
// sieve of primes below 50,000 in a global array, 40 times; a nested arithmetic loop of 50
// million steps. As scenario code is written, label code at the top level with global
// variables and global arrays, `%` and `/`: an iterative fib mod 1,000,000 (20,000 x 90 steps),
// the same sieve, and the nested loop with a division and a remainder (20 million steps),
// against the same algorithm written in Lua as Lua is best written (locals). Where a program can be written in Lua 5.1 (no bitwise
// operators, no integer division), also against LuaJIT's interpreter ("luajit -joff", when
// installed). Also the compile speed of a generated 20,000-line source.
//
// The Lua runs time themselves with os.clock() around the work, so start-up is not counted.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/debug_log.h"
#include "platform/format.h"
#include "script/compiler/compiler.h"
#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"

namespace {

struct Workload {
  const char* name;
  const char16_t* script;
  const char* lua;
  bool lua51;  // the Lua text is also Lua 5.1 (LuaJIT)
};

const Workload kWorkloads[] = {
    {"fib30",
     u"int result;\nint fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\nstart: result = fib(30);\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "local t = os.clock() local r = fib(30) io.write(string.format('%d %.6f\\n', r, os.clock() - t))\n",
     true},
    {"sieve50000x40",
     u"int flags[50000]; int result;\n"
     u"int sieve() { int i; int j; int c; c = 0;\n"
     u"  for (i = 2; i < 50000; i++) flags[i] = 1;\n"
     u"  for (i = 2; i < 50000; i++) if (flags[i]) { c++; for (j = i + i; j < 50000; j += i) flags[j] = 0; }\n"
     u"  return c; }\n"
     u"int run() { int k; int c; c = 0; for (k = 0; k < 40; k++) c = sieve(); return c; }\n"
     u"start: result = run();\n",
     "flags = {}\n"
     "local function sieve() local c = 0\n"
     "  for i = 2, 49999 do flags[i] = 1 end\n"
     "  for i = 2, 49999 do if flags[i] == 1 then c = c + 1 local j = i + i while j < 50000 do flags[j] = 0 j = j + i end end end\n"
     "  return c end\n"
     "local t = os.clock() local c = 0 for k = 1, 40 do c = sieve() end\n"
     "io.write(string.format('%d %.6f\\n', c, os.clock() - t))\n",
     true},
    {"loop50M",
     u"int result;\n"
     u"int run() { int i; int j; int s; s = 0;\n"
     u"  for (i = 0; i < 5000; i++) for (j = 0; j < 10000; j++) s = (s + i * j) & 65535;\n"
     u"  return s; }\n"
     u"start: result = run();\n",
     "local function run() local s = 0\n"
     "  for i = 0, 4999 do for j = 0, 9999 do s = (s + i * j) & 65535 end end\n"
     "  return s end\n"
     "local t = os.clock() local s = run() io.write(string.format('%d %.6f\\n', s, os.clock() - t))\n",
     false},
    {"label_fib20000x90",
     u"int result; int k; int n; int a; int b; int t;\n"
     u"start:\n"
     u"  for (k = 0; k < 20000; k++) { a = 0; b = 1; for (n = 0; n < 90; n++) { t = (a + b) % 1000000; a = b; b = t; } }\n"
     u"  result = a;\n",
     "local t0 = os.clock()\n"
     "local a, b, t = 0, 0, 0\n"
     "for k = 0, 19999 do a = 0 b = 1 for n = 0, 89 do t = (a + b) % 1000000 a = b b = t end end\n"
     "io.write(string.format('%d %.6f\\n', a, os.clock() - t0))\n",
     true},
    {"label_sieve50000x40",
     u"int flags[50000]; int result; int i; int j; int c; int k;\n"
     u"start:\n"
     u"  for (k = 0; k < 40; k++) { c = 0;\n"
     u"    for (i = 2; i < 50000; i++) flags[i] = 1;\n"
     u"    for (i = 2; i < 50000; i++) if (flags[i]) { c++; for (j = i + i; j < 50000; j += i) flags[j] = 0; } }\n"
     u"  result = c;\n",
     "local flags = {} local c = 0\n"
     "local t0 = os.clock()\n"
     "for k = 1, 40 do c = 0\n"
     "  for i = 2, 49999 do flags[i] = 1 end\n"
     "  for i = 2, 49999 do if flags[i] == 1 then c = c + 1 for j = i + i, 49999, i do flags[j] = 0 end end end end\n"
     "io.write(string.format('%d %.6f\\n', c, os.clock() - t0))\n",
     true},
    {"label_loop20M",
     u"int result; int i; int j; int s;\n"
     u"start:\n"
     u"  s = 0;\n"
     u"  for (i = 0; i < 2000; i++) for (j = 0; j < 10000; j++) s = (s + i * j / 3 + j % 7) & 65535;\n"
     u"  result = s;\n",
     "local t0 = os.clock()\n"
     "local s = 0 for i = 0, 1999 do for j = 0, 9999 do s = (s + i * j // 3 + j % 7) & 65535 end end\n"
     "io.write(string.format('%d %.6f\\n', s, os.clock() - t0))\n",
     false},
};

ScenarioProcessor* CompileInto(const std::u16string& source) {
  CompileOptions options;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  Program* program = Compiler_CompileText(u"bench.vx", source, &options);
  if (!program) {
    Scope_Free(options.globalScope);
    FunctionTable_Free(options.functions);
    return nullptr;
  }
  // Installed as the loader and the compile install every program, so the machine runs it
  // the way a game does.
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  ScenarioProcessor_Install(p, program, options.globalScope, options.functions);
  return p;
}

void Machine(benchmark::State& state, const Workload* w) {
  DebugLog_setEnabled(false);
  ScenarioProcessor* p = CompileInto(w->script);
  if (!p) {
    state.SkipWithError("compile failed");
    return;
  }
  int32_t result = 0;
  for (auto _ : state) {
    ScenarioProcessor_Jump(p, u"start");
    ScenarioProcessor_Run(p);
    result = *reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result"));
  }
  state.counters["result"] = result;
  ScenarioProcessor_Free(p);
}

void RunLua(benchmark::State& state, const Workload* w, const char* program) {
  char path[] = "/tmp/varne_bench_XXXXXX.lua";
  int fd = mkstemps(path, 4);
  if (fd < 0 || write(fd, w->lua, strlen(w->lua)) < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  std::string command = std::string(program) + " " + path + " 2>/dev/null";
  long long result = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    if (pipe) {
      if (std::fscanf(pipe, "%lld %lf", &result, &seconds) != 2) seconds = -1;
      pclose(pipe);
    }
    if (seconds < 0) {
      state.SkipWithError((std::string(program) + " is not installed or failed").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["result"] = double(result);
  unlink(path);
}
void Lua(benchmark::State& state, const Workload* w) { RunLua(state, w, "lua5.4"); }
void LuaJitInterpreter(benchmark::State& state, const Workload* w) { RunLua(state, w, "luajit -joff"); }

// A generated source of about 20,000 lines: functions with loops, conditions and calls.
std::u16string GeneratedSource() {
  std::u16string s = u"extern int print(int v);\nint total; int table[256];\n";
  for (int f = 0; f < 1000; ++f) {
    s += Fmt_String(u"int f%d(int a, int b) {\n  int i;\n  int t;\n  t = a * %d + b;\n", f, f + 1);
    s += u"  for (i = 0; i < 8; i++) {\n    t = t + table[i] * 3 - (t >> 2);\n";
    s += Fmt_String(u"    if (t > %d) t = t - %d;\n    else t = t + 1;\n  }\n", f * 7, f);
    s += u"  while (t > 1000)\n    t = t / 2;\n";
    if (f > 0) s += Fmt_String(u"  t = t + f%d(t, a);\n", f - 1);
    s += u"  table[t & 255] = t;\n  print(t);\n  total += t;\n  return t;\n}\n";
  }
  s += u"start:\n  total = f999(1, 2);\n";
  return s;
}

void Compile20000Lines(benchmark::State& state) {
  DebugLog_setEnabled(false);
  std::u16string source = GeneratedSource();
  int lines = 0;
  for (char16_t c : source) lines += c == u'\n';
  for (auto _ : state) {
    CompileOptions options;
    options.globalScope = Compiler_NewGlobalScope();
    options.functions = FunctionTable_New();
    Program* program = Compiler_CompileText(u"gen.vx", source, &options);
    if (!program) state.SkipWithError("compile failed");
    else state.counters["codeBytes"] = program->codeSize;
    Program_Free(program);
    Scope_Free(options.globalScope);
    FunctionTable_Free(options.functions);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(int64_t(state.iterations()) * lines);
}

int Register() {
  for (const Workload& w : kWorkloads) {
    benchmark::RegisterBenchmark((std::string("Machine/") + w.name).c_str(), Machine, &w)
        ->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark((std::string("Lua54/") + w.name).c_str(), Lua, &w)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
    if (w.lua51)
      benchmark::RegisterBenchmark((std::string("LuaJitOff/") + w.name).c_str(), LuaJitInterpreter, &w)
          ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
  }
  benchmark::RegisterBenchmark("Compile20000Lines", Compile20000Lines)->Unit(benchmark::kMillisecond);
  return 0;
}
const int registered = Register();

}  // namespace
