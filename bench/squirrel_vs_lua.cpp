// The script interpreter against Lua 5.4 on three small programs: recursive fib, a sieve and
// an integer arithmetic loop. Each iteration runs an already compiled program once. Lua is
// compared when its development package is installed (liblua5.4-dev).
// Also, in the same interpreter: 100,000 plain calls of a function against 100,000 resumes of a
// generator and 100,000 wakeups of a thread doing the same work (Lua: its coroutines).
#include <benchmark/benchmark.h>

#include <string>

#include "squirrel/sqstdlib.h"
#include "squirrel/squirrel.h"

#ifdef VARNE_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// Run as a script, "function fib" makes a slot in the root table, and the recursive calls look it
// up there. fib(24) is 46368.
const char16_t kSqFib[] = u"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } return fib(24)";
// The array has n + 1 slots so that index n itself is valid. Crossing out starts at i + i, and
// slots 0 and 1 are never looked at. The count is the number of primes up to 200000, 17984.
const char16_t kSqSieve[] =
    u"local n = 200000; local flags = array(n + 1, true); local count = 0\n"
    u"for (local i = 2; i <= n; i++) { if (flags[i]) { count++; for (local j = i + i; j <= n; j += i) flags[j] = false } }\n"
    u"return count";
// The mask keeps s within 24 bits, so the sum can't overflow however many rounds run. For i = 5 a
// round adds 15 - 2 = 13.
const char16_t kSqLoop[] =
    u"local s = 0\n"
    u"for (local i = 0; i < 1000000; i++) { s = (s + i * 3 - (i >> 1)) & 0xFFFFFF }\n"
    u"return s";

// The baseline for the two programs below: all three enter the function body 100,000 times and add
// 0 to 99999, so each must return 4999950000, more than 32 bits hold.
const char16_t kSqPlainCalls[] =
    u"local n = 0; function step(i) { n += i; return n }\n"
    u"for (local i = 0; i < 100000; i++) step(i)\n"
    u"return n";
// Calling steps() only creates the generator; its body first runs at the first resume, which adds
// i = 0. The endless loop is simply left suspended at the end.
const char16_t kSqGeneratorResumes[] =
    u"local n = 0; function steps() { for (local i = 0;; i++) { n += i; yield n } }\n"
    u"local g = steps(); for (local i = 0; i < 100000; i++) resume g\n"
    u"return n";
// t.call() starts the thread and runs it to its first suspend, adding i = 0. The loop therefore
// counts from 1: one call and 99,999 wakeups make 100,000 entries.
const char16_t kSqThreadWakeups[] =
    u"local n = 0; local t = newthread(function() { for (local i = 0;; i++) { n += i; suspend(n) } })\n"
    u"t.call(); for (local i = 1; i < 100000; i++) t.wakeup()\n"
    u"return n";

const char kLuaFib[] = "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(24)";
// The table grows as it is filled, where the Squirrel program asks for the full array at once;
// filling it is part of the timed run.
const char kLuaSieve[] =
    "local n = 200000; local flags = {}; for i = 0, n do flags[i] = true end; local count = 0\n"
    "for i = 2, n do if flags[i] then count = count + 1; for j = i + i, n, i do flags[j] = false end end end\n"
    "return count";
// Lua's upper bound is inclusive, so 0 to 999999 gives the same million rounds. Its >> is a
// logical shift, which matches Squirrel's because i is never negative.
const char kLuaLoop[] =
    "local s = 0\n"
    "for i = 0, 999999 do s = (s + i * 3 - (i >> 1)) & 0xFFFFFF end\n"
    "return s";

// Opening the VM and compiling happen before the timed loop. The compiled closure then stays on
// the stack for all iterations, so each one must leave the stack as it found it.
void RunSquirrel(benchmark::State& state, const char16_t* src) {
  HSQUIRRELVM v = sq_open(1024);
  sq_pushroottable(v);
  sqstd_register_mathlib(v);
  sq_pop(v, 1);
  std::u16string s(src);
  // The length is in characters, not bytes. Success leaves the closure on top of the stack.
  if (SQ_FAILED(sq_compilebuffer(v, s.data(), static_cast<SQInteger>(s.size()), u"bench", SQFalse))) {
    state.SkipWithError("compile failed");
    sq_close(v);
    return;
  }
  SQInteger result = 0;
  for (auto _ : state) {
    // The root table is the call's "this", the single argument counted below, and the place where
    // the scripts' global functions land.
    sq_pushroottable(v);
    // sq_call removes its arguments but leaves the closure, then pushes the result, so popping one
    // value afterwards is enough to be ready for the next round.
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
      state.SkipWithError("run failed");
      break;
    }
    sq_getinteger(v, -1, &result);
    sq_pop(v, 1);
  }
  // Shown beside the times, so that the Squirrel and Lua forms of a program can be seen to compute
  // the same number.
  state.counters["result"] = static_cast<double>(result);
  sq_close(v);
}

void BM_SquirrelFib(benchmark::State& state) { RunSquirrel(state, kSqFib); }
void BM_SquirrelSieve(benchmark::State& state) { RunSquirrel(state, kSqSieve); }
void BM_SquirrelLoop(benchmark::State& state) { RunSquirrel(state, kSqLoop); }
BENCHMARK(BM_SquirrelFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelSieve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelLoop)->Unit(benchmark::kMillisecond);
void BM_SquirrelPlainCalls(benchmark::State& state) { RunSquirrel(state, kSqPlainCalls); }
void BM_SquirrelGeneratorResumes(benchmark::State& state) { RunSquirrel(state, kSqGeneratorResumes); }
void BM_SquirrelThreadWakeups(benchmark::State& state) { RunSquirrel(state, kSqThreadWakeups); }
BENCHMARK(BM_SquirrelPlainCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelGeneratorResumes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelThreadWakeups)->Unit(benchmark::kMillisecond);

#ifdef VARNE_BENCH_LUA
void RunLua(benchmark::State& state, const char* src) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, src) != LUA_OK) {
    state.SkipWithError("compile failed");
    lua_close(L);
    return;
  }
  // lua_pcall consumes the function it calls, unlike sq_call, so the chunk is kept in the registry
  // and pushed afresh for every run.
  int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  long long result = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      state.SkipWithError("run failed");
      break;
    }
    result = lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  state.counters["result"] = static_cast<double>(result);
  lua_close(L);
}
void BM_LuaFib(benchmark::State& state) { RunLua(state, kLuaFib); }
void BM_LuaSieve(benchmark::State& state) { RunLua(state, kLuaSieve); }
void BM_LuaLoop(benchmark::State& state) { RunLua(state, kLuaLoop); }
BENCHMARK(BM_LuaFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSieve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);
const char kLuaPlainCalls[] =
    "local n = 0; local function step(i) n = n + i; return n end\n"
    "for i = 0, 99999 do step(i) end return n";
// The first co() starts the body and later ones continue it, so no separate starting call is
// needed and the loop covers the full 0 to 99999.
const char kLuaCoroutineResumes[] =
    "local n = 0; local co = coroutine.wrap(function() local i = 0 while true do n = n + i; i = i + 1; coroutine.yield(n) end end)\n"
    "for i = 0, 99999 do co() end return n";
void BM_LuaPlainCalls(benchmark::State& state) { RunLua(state, kLuaPlainCalls); }
void BM_LuaCoroutineResumes(benchmark::State& state) { RunLua(state, kLuaCoroutineResumes); }
BENCHMARK(BM_LuaPlainCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaCoroutineResumes)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
