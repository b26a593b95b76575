#include "platform/random.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_state{1};
}

void Random_Seed(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

int Random_Next() {
  uint32_t old = g_state.load(std::memory_order_relaxed), next;
  do {
    next = old * 1103515245u + 12345u;
  } while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return static_cast<int>((next / 65536u) % 32768u);
}
