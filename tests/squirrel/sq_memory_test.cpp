// Scripts that exhaust memory or run for ever: the default budget and cap of a new VM, and
// allocation failure inside the interpreter. The failure is made real by this program's own
// operator new, which refuses blocks above a cap while a test sets one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sq_helpers.h"

namespace {
std::atomic<size_t> g_allocationCap{0};  // 0: no cap
}  // namespace

void* operator new(std::size_t size) {
  size_t cap = g_allocationCap.load(std::memory_order_relaxed);
  if (cap && size > cap) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct AllocationCap {
  explicit AllocationCap(size_t bytes) { g_allocationCap = bytes; }
  ~AllocationCap() { g_allocationCap = 0; }
};

// Scripts that ask for more memory than a host can give.
const char* const kGreedyScripts[] = {
    "local a = array(0x7fffffff)",
    "local a = []; a.resize(0x7fffffff)",
    "local a = array(1e30)",  // the size saturates
    "local s = \"ab\"; while (true) s += s",
};

TEST(SquirrelMemory, AllocationFailureIsAScriptErrorAndTheHostGoesOn) {
  for (const char* script : kGreedyScripts) {
    SqVm vm;
    sq_setmemorylimit(vm.v, 0);  // nothing but the allocator stops it
    AllocationCap cap(64 << 20);
    EXPECT_FALSE(vm.run(script, true)) << script;
    EXPECT_EQ(vm.lastError(), "out of memory") << script;
    EXPECT_NE(vm.cap.out.find("AN ERROR HAS OCCURED [out of memory]"), std::string::npos) << vm.cap.out;
    vm.cap.out.clear();
    EXPECT_TRUE(vm.run(std::string("try { ") + script + " } catch (e) { print(e) }")) << script;
    EXPECT_EQ(vm.cap.out, "out of memory");
    vm.cap.out.clear();
    EXPECT_TRUE(vm.run("print(\"alive\")"));
    EXPECT_EQ(vm.cap.out, "alive");
  }
}

TEST(SquirrelMemory, NewVmHasABudgetAndACap) {
  for (const char* script : kGreedyScripts) {
    SqVm vm;
    EXPECT_FALSE(vm.run(script)) << script;
    EXPECT_EQ(vm.lastError(), "out of memory") << script;
  }
  SqVm vm;
  EXPECT_FALSE(vm.run("while (true) {}"));
  EXPECT_EQ(vm.lastError(), "operation limit exceeded");
  EXPECT_TRUE(vm.run("local n = 0; for (local i = 0; i < 100000; i++) n += i"));  // a real workload fits
}

// A loop stops at the budget after the same number of iterations whichever way its condition
// and step are written (the integer forms take shorter paths).
TEST(SquirrelMemory, LoopsStopAtTheBudgetAfterTheSameIterations) {
  const char* loops[] = {
      "for (local i = 0; i < 1000000; i++) n = i",
      "for (local i = 0; i < 1000000; i += 1) n = i",
      "for (local i = 0; i < 1000000.0; i += 1) n = i",
      "for (local i = 0; i + 0 < 1000000; i = i + 1) { n = i }",
      "local i = 0; while (i < 1000000) { n = i; i++ }",
  };
  std::string first;
  for (const char* loop : loops) {
    SqVm vm;
    sq_setoperationlimit(vm.v, 1000);
    ASSERT_TRUE(vm.run("n <- -1"));
    EXPECT_FALSE(vm.run(loop)) << loop;
    EXPECT_EQ(vm.lastError(), "operation limit exceeded") << loop;
    ASSERT_TRUE(vm.run("print(n)"));
    if (first.empty()) first = vm.cap.out;
    EXPECT_EQ(vm.cap.out, first) << loop;
  }
  EXPECT_GE(std::stoi(first), 990);
  EXPECT_LT(std::stoi(first), 1000);
}

}  // namespace
