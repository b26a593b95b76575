// The system unit's worker: VarneSystem_runOnThread of an empty job (queue, wake the worker,
// wait for it in the spine's wait loop, take the result) against the least such a handoff can
// cost: one job record passed to a thread under a mutex with two condition variables.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/app.h"
#include "system/varne_system.h"

namespace {

int32_t Empty(intptr_t argument) { return static_cast<int32_t>(argument); }

void BM_RunOnThread(benchmark::State& state) {
  App_setMainThread();
  VarneSystem_startThread();
  for (auto _ : state) benchmark::DoNotOptimize(VarneSystem_runOnThread(Empty, 1));
  VarneSystem_stopThread();
}
BENCHMARK(BM_RunOnThread)->UseRealTime();

// A thread that runs one job per handoff.
void BM_BareConditionVariableHandoff(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable wake, finished;
  bool pending = false, done = false, quit = false;
  int32_t result = 0;
  std::thread worker([&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return pending || quit; });
      if (quit) return;
      pending = false;
      guard.unlock();
      int32_t value = Empty(1);
      guard.lock();
      result = value;
      done = true;
      finished.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(lock);
    pending = true;
    done = false;
    wake.notify_one();
    finished.wait(guard, [&] { return done; });
    benchmark::DoNotOptimize(result);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    quit = true;
  }
  wake.notify_one();
  worker.join();
}
BENCHMARK(BM_BareConditionVariableHandoff)->UseRealTime();

}  // namespace
