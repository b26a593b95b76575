// CACHE_I: reads a file through a cache of 32768-byte blocks, keeping the most recently used.
// The parameter is the number of blocks to keep (at least 1). With a positive count the cache
// of a path is shared by every stream opened on that path with a count (each stream keeps its
// own position); without one the stream has its own cache.
#pragma once

constexpr int kCacheBlockSize = 32768;

void CacheStream_register();
#include <vector>
struct StreamIO;
// The block indices a CACHE_I stream holds now, in ascending order (for tests and tools).
std::vector<int> CacheStream_blocks(StreamIO* stream);
// Frees the shared caches (StreamIOMan_Release calls it).
void CacheStream_releaseShared();
