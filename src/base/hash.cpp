#include "base/hash.h"

#include <cstdint>
#include <cstdlib>

#include "base/wstr.h"
#include "platform/debug_log.h"

namespace {
HashEntry** Bucket(const Hash* table, const void* key) {
  auto h = static_cast<uint32_t>(table->hash(key));
  return &table->buckets[h % static_cast<uint32_t>(table->bucketCount)];
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

int HashNameNoCase(const void* key) {
  return WStr_HashSumNoCase(static_cast<const char16_t*>(key));
}
}  // namespace

Hash* Hash_New(int bucketCount, HashKeyFn hash, HashEqualFn equal, HashFreeFn freeFn) {
  if (bucketCount <= 0 || !hash || !equal) {
    DebugLog(u"! Hash_New: bad arguments (%d buckets)\n", bucketCount);
    return nullptr;
  }
  size_t bytes = sizeof(Hash) + static_cast<size_t>(bucketCount) * sizeof(HashEntry*);
  auto* table = static_cast<Hash*>(calloc(1, bytes));
  if (!table) return nullptr;
  table->bucketCount = bucketCount;
  table->hash = hash;
  table->equal = equal;
  table->free = freeFn;
  table->buckets = reinterpret_cast<HashEntry**>(reinterpret_cast<char*>(table) + sizeof(Hash));
  return table;
}

void Hash_Free(Hash* table) {
  if (!table) return;
  Hash_Clear(table);
  free(table);
}

HashEntry* Hash_NewEntry(void* value) {
  auto* entry = static_cast<HashEntry*>(malloc(sizeof(HashEntry)));
  if (entry) {
    entry->value = value;
    entry->next = nullptr;
  }
  return entry;
}

bool Hash_Insert(Hash* table, const void* key, void* value) {
  if (!table) return false;
  HashEntry* entry = Hash_NewEntry(value);
  if (!entry) return false;
  HashEntry** link = Bucket(table, key);
  while (*link) link = &(*link)->next;
  *link = entry;
  ++table->count;
  return true;
}

void* Hash_Find(const Hash* table, const void* key) {
  if (!table) return nullptr;
  for (HashEntry* e = *Bucket(table, key); e; e = e->next)
    if (table->equal(e->value, key)) return e->value;
  return nullptr;
}

void Hash_Remove(Hash* table, const void* key) {
  if (!table) return;
  for (HashEntry** link = Bucket(table, key); *link; link = &(*link)->next) {
    HashEntry* e = *link;
    if (table->equal(e->value, key)) {
      *link = e->next;
      --table->count;
      if (table->free) table->free(e->value);
      free(e);
      return;
    }
  }
}

Hash* Hash_ForEach(Hash* table, HashVisitFn fn, void* argument) {
  if (!table || !fn) return table;
  for (int b = 0; b < table->bucketCount; ++b)
    for (HashEntry* e = table->buckets[b]; e; e = e->next)
      if (!fn(argument, e->value)) return nullptr;
  return table;
}

void Hash_Clear(Hash* table) {
  if (!table) return;
  for (int b = 0; b < table->bucketCount; ++b) {
    HashEntry* e = table->buckets[b];
    table->buckets[b] = nullptr;
    while (e) {
      HashEntry* next = e->next;
      if (table->free) table->free(e->value);
      free(e);
      e = next;
    }
  }
  table->count = 0;
}

int Hash_Count(const Hash* table) { return table ? table->count : 0; }

NamePair* NamePair_New(const char16_t* name, const char16_t* value) {
  auto* pair = static_cast<NamePair*>(malloc(sizeof(NamePair)));
  if (!pair) return nullptr;
  pair->name = WStr_Dup(name ? name : u"");
  pair->value = WStr_Dup(value ? value : u"");
  if (!pair->name || !pair->value) {
    NamePair_Free(pair);
    return nullptr;
  }
  return pair;
}

void NamePair_Free(void* p) {
  auto* pair = static_cast<NamePair*>(p);
  if (!pair) return;
  free(pair->name);
  free(pair->value);
  free(pair);
}

int NameEntry_EqualNoCase(const void* entry, const void* key) {
  auto* a = static_cast<const NamePair*>(entry)->name;
  auto* b = static_cast<const char16_t*>(key);
  if (!a || !b) return a == b;
  for (; *a && FoldAscii(*a) == FoldAscii(*b); ++a, ++b) {
  }
  return FoldAscii(*a) == FoldAscii(*b);
}

Hash* StrMap_New(int bucketCount) {
  return Hash_New(bucketCount, HashNameNoCase, NameEntry_EqualNoCase, NamePair_Free);
}

bool StrMap_Insert(Hash* map, const char16_t* key, const char16_t* value) {
  NamePair* pair = NamePair_New(key, value);
  if (!pair) return false;
  if (!Hash_Insert(map, pair->name, pair)) {
    NamePair_Free(pair);
    return false;
  }
  return true;
}
