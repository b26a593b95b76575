/*
 * Keeps one reference-counted record for each distinct text in a hash table guarded by a single
 * mutex. Interning hashes the text, probes from its home slot and either adds a reference or puts
 * a new record into the empty slot where the probe ended. The last release takes the record out of
 * the table and frees it. Records stay at their address when the table grows, so callers can hold
 * the pointers.
 */
#include "base/str_pool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>


// The record's text follows it in the same heap block.
struct PooledString {
  uint32_t refs;
  uint32_t len;
  // Kept so that growing and removal can find a record's home slot without reading its text again.
  uint64_t hash;
  char16_t* text() { return reinterpret_cast<char16_t*>(this + 1); }
  const char16_t* text() const { return reinterpret_cast<const char16_t*>(this + 1); }
};

namespace {

// Open addressing with linear probing; the table doubles at 3/4 load so lookups stay short even
// for the hundreds of thousands of distinct values a large SVG document holds.
struct Pool {
  std::mutex lock;
  // The size must stay a power of two, because slots are chosen with the mask size - 1.
  std::vector<PooledString*> slots = std::vector<PooledString*>(1024, nullptr);
  size_t count = 0;
};

Pool& pool() {
  static Pool* instance = new Pool;  // never destroyed: strings may be released during exit
  return *instance;
}

uint64_t HashText(const char16_t* s, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; i++) h = (h ^ s[i]) * 0x100000001b3ull;
  // Folds high bits into the low ones, since only the low bits choose the slot.
  return h ^ (h >> 29);
}

void Grow(Pool& p) {
  std::vector<PooledString*> old(p.slots.size() * 2, nullptr);
  old.swap(p.slots);
  size_t mask = p.slots.size() - 1;
  for (PooledString* s : old) {
    if (!s) continue;
    size_t i = s->hash & mask;
    while (p.slots[i]) i = (i + 1) & mask;
    p.slots[i] = s;
  }
}

// Removal from a linear-probing table: shift later members of the cluster back into the gap.
void RemoveAt(Pool& p, size_t i) {
  size_t mask = p.slots.size() - 1;
  p.slots[i] = nullptr;
  size_t j = i;
  for (;;) {
    j = (j + 1) & mask;
    PooledString* s = p.slots[j];
    if (!s) break;
    size_t home = s->hash & mask;
    // True when the record's home lies after the gap i and up to j, going round the end of the
    // table. Such a record must stay, as a probe from its home never crosses the gap; any other
    // would be cut off and moves. With i = 5 and j = 6, home 6 stays and home 5 moves; with i =
    // 1023 and j = 0, home 1023 moves.
    bool between = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
    if (!between) {
      p.slots[i] = s;
      p.slots[j] = nullptr;
      i = j;
    }
  }
  p.count--;
}

}  // namespace

void StrPool_init() { pool(); }

// Reference counts are ignored here, so pointers still held become invalid. The emptied table
// keeps its size and can be filled again.
void StrPool_shutdown() {
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  for (auto& s : p.slots) {
    free(s);
    s = nullptr;
  }
  p.count = 0;
}

PooledString* StrPool_internView(std::u16string_view text) {
  Pool& p = pool();
  uint64_t h = HashText(text.data(), text.size());
  std::lock_guard<std::mutex> guard(p.lock);
  size_t mask = p.slots.size() - 1;
  size_t i = h & mask;
  while (PooledString* s = p.slots[i]) {
    if (s->hash == h && s->len == text.size() &&
        memcmp(s->text(), text.data(), text.size() * sizeof(char16_t)) == 0) {
      s->refs++;
      return s;
    }
    i = (i + 1) & mask;
  }
  auto* s = static_cast<PooledString*>(
      malloc(sizeof(PooledString) + (text.size() + 1) * sizeof(char16_t)));
  if (!s) throw std::bad_alloc();
  s->refs = 1;
  s->len = static_cast<uint32_t>(text.size());
  s->hash = h;
  if (!text.empty()) memcpy(s->text(), text.data(), text.size() * sizeof(char16_t));
  s->text()[text.size()] = 0;
  p.slots[i] = s;
  // With 1024 slots the 769th record triggers the growth. Empty slots therefore always remain, and
  // they are what ends a probe.
  if (++p.count * 4 > p.slots.size() * 3) Grow(p);
  return s;
}

PooledString* StrPool_intern(const char16_t* text) {
  if (!text) return StrPool_internView(std::u16string_view());
  return StrPool_internView(std::u16string_view(text));
}

// The caller must already hold a reference; otherwise the record could be freed before the lock is
// taken.
void StrPool_addRef(PooledString* s) {
  if (!s) return;
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  s->refs++;
}

void StrPool_release(PooledString* s) {
  if (!s) return;
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  // The count drops under the same lock as the removal, so no other thread can intern a record
  // that is about to be freed.
  if (--s->refs > 0) return;
  size_t mask = p.slots.size() - 1;
  for (size_t i = s->hash & mask; p.slots[i]; i = (i + 1) & mask) {
    if (p.slots[i] == s) {
      RemoveAt(p, i);
      break;
    }
  }
  free(s);
}

const char16_t* StrPool_text(const PooledString* s) { return s ? s->text() : u""; }
size_t StrPool_length(const PooledString* s) { return s ? s->len : 0; }
bool StrPool_isEmpty(const PooledString* s) { return !s || s->len == 0; }

uint32_t StrPool_refCount(const PooledString* s) {
  if (!s) return 0;
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  return s->refs;
}

size_t StrPool_count() {
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.count;
}
