// The generator behind every place the original called C rand(): the C standard's example LCG
// with a 15-bit result, so ranges match RAND_MAX 32767, and seedable for tests.
#pragma once
#include <cstdint>

constexpr int RANDOM_MAX = 32767;
void Random_Seed(uint32_t seed);
int Random_Next();  // 0..RANDOM_MAX
// One draw of the same generator over a caller's own seed (generators kept apart from this
// one, such as the script's): advances *seed and returns 0..RANDOM_MAX.
int Random_NextFrom(uint32_t* seed);
