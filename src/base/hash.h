// Hash: a chained hash table of values. A value carries its own key; `equal` compares a stored
// value with a key. The table copies nothing: `free` (when given) is called when a value
// leaves the table. A second value with the same key is found only after the first is removed.
//
// StrMap: a table of NamePair records keyed by name without regard to ASCII letter case
// (hash WStr_HashSumNoCase, equality NameEntry_EqualNoCase, which folds the same letters).
#pragma once

using HashKeyFn = int (*)(const void* key);
using HashEqualFn = int (*)(const void* value, const void* key);
using HashFreeFn = void (*)(void* value);
using HashVisitFn = int (*)(void* argument, void* value);  // 0 stops the walk

struct HashEntry {
  void* value;
  HashEntry* next;
};

struct Hash {
  int bucketCount;
  int count;
  HashKeyFn hash;
  HashEqualFn equal;
  HashFreeFn free;
  HashEntry** buckets;  // bucketCount chain heads, in the same block after the record
};

Hash* Hash_New(int bucketCount, HashKeyFn hash, HashEqualFn equal, HashFreeFn free);
void Hash_Free(Hash* table);  // clears, then frees; null is ignored
bool Hash_Insert(Hash* table, const void* key, void* value);  // at the end of the key's chain
void* Hash_Find(const Hash* table, const void* key);
void Hash_Remove(Hash* table, const void* key);  // the first match, freed with `free`
// Calls fn (argument, value) bucket by bucket along each chain; null as soon as fn gives 0,
// else the table.
Hash* Hash_ForEach(Hash* table, HashVisitFn fn, void* argument);
void Hash_Clear(Hash* table);
int Hash_Count(const Hash* table);  // 0 for null
HashEntry* Hash_NewEntry(void* value);  // a {value, next = null} node, freed with free()

struct NamePair {
  char16_t* name;
  char16_t* value;
};

NamePair* NamePair_New(const char16_t* name, const char16_t* value);  // copies both
void NamePair_Free(void* pair);
// Nonzero when the pair's name equals key, ASCII letters compared without regard to case.
int NameEntry_EqualNoCase(const void* entry, const void* key);

Hash* StrMap_New(int bucketCount);
bool StrMap_Insert(Hash* map, const char16_t* key, const char16_t* value);
