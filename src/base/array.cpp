/*
 * Keeps fixed-size items as raw bytes in one heap block and builds a tree of nodes on top of it.
 * Items are copied and shifted with memcpy and memmove, so they must be trivially copyable. New
 * items enter through Array_AppendItem; inserting appends first and then moves the item into place
 * with Array_Move. Growing or shrinking may relocate the block, so an item's address holds only
 * until the next such call. Tree nodes list their children in these arrays and take themselves off
 * the parent's list when freed.
 */
#include "base/array.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/debug_log.h"
#include "platform/text.h"

namespace {
uint8_t* Bytes(const Array* array) { return static_cast<uint8_t*>(array->items); }

// No bounds check: callers validate the index, and an append passes `count` itself to reach the
// first unused slot.
uint8_t* At(const Array* array, int index) {
  return Bytes(array) + static_cast<size_t>(index) * static_cast<size_t>(array->itemSize);
}

bool IsPointerArray(const Array* array, const char16_t* caller) {
  // A null array fails silently; only a wrong item size is logged.
  if (!array) return false;
  if (array->itemSize == kArrayPointerSize) return true;
  DebugLog(u"! %s: item size %d is not a pointer's\n", caller, array->itemSize);
  return false;
}

bool Resize(Array* array, int capacity) {
  size_t bytes = static_cast<size_t>(capacity) * static_cast<size_t>(array->itemSize);
  // Zero is handled apart because realloc with size 0 may return null, which would look like a
  // failed allocation.
  if (capacity == 0) {
    free(array->items);
    array->items = nullptr;
    array->capacity = 0;
    return true;
  }
  // The result goes into a separate variable because a failed realloc leaves the old block alive;
  // the array then keeps its items and capacity.
  void* block = realloc(array->items, bytes);
  if (!block) return false;
  array->items = block;
  array->capacity = capacity;
  return true;
}

void* StoredPointer(const Array* array, int index) {
  void* p;
  // Copied out bytewise, since the block is untyped storage.
  memcpy(&p, At(array, index), sizeof p);
  return p;
}
}  // namespace

bool Array_Init(Array* array, int capacity, int growStep, int itemSize) {
  if (!array) return false;
  *array = Array{};
  // The product is computed in long long so that it cannot wrap: 65536 items of 65536 bytes make
  // 2^32, which is refused. The record was reset just before without freeing an earlier block, so
  // a live array must not be passed in.
  if (capacity < 0 || growStep < 0 || itemSize <= 0 ||
      static_cast<long long>(capacity) * itemSize > INT_MAX) {
    DebugLog(u"! Array_Init: bad shape %d %d %d\n", capacity, growStep, itemSize);
    return false;
  }
  array->growStep = growStep;
  array->itemSize = itemSize;
  // With capacity 0 nothing is allocated until the first append grows the array.
  if (capacity >= 1 && !Resize(array, capacity)) return false;
  return true;
}

Array* Array_New(int capacity, int growStep, int itemSize) {
  // malloc runs no member initializers; Array_Init assigns every field.
  auto* array = static_cast<Array*>(malloc(sizeof(Array)));
  if (!array) return nullptr;
  if (!Array_Init(array, capacity, growStep, itemSize)) {
    free(array);
    return nullptr;
  }
  return array;
}

void Array_Delete(Array* array) {
  if (!array) return;
  free(array->items);
  free(array);
}

void Array_Free(Array* array, ArrayPointerFn fn) {
  if (!array) return;
  // With another item size the function is skipped and logged, but the block and record are still
  // freed. Null pointers stored in the array are passed to `fn` too.
  if (fn && IsPointerArray(array, u"Array_Free"))
    for (int i = 0; i < array->count; ++i) fn(StoredPointer(array, i));
  Array_Delete(array);
}

int Array_AppendItem(Array* array, const void* item) {
  if (!array) return -1;
  if (array->count >= array->capacity) {
    // Growth is linear: capacity 4 with step 4 becomes 8 on the fifth append. A step of 0 makes
    // the capacity fixed. The size limit is tested before the narrowing cast, and a failure leaves
    // the existing items intact.
    long long grown = static_cast<long long>(array->capacity) + array->growStep;
    if (array->growStep <= 0 || grown * array->itemSize > INT_MAX || !Resize(array, static_cast<int>(grown))) {
      DebugLog(u"! Array_AppendItem: cannot grow past %d items\n", array->capacity);
      return -1;
    }
  }
  // `item` must point outside this array's block, because growing may just have moved it.
  memcpy(At(array, array->count), item, static_cast<size_t>(array->itemSize));
  return array->count++;
}

int Array_Append(Array* array, void* pointer) {
  if (!IsPointerArray(array, u"Array_Append")) return -1;
  // The address of the parameter is passed, so the pointer itself becomes the item and not what it
  // points to.
  return Array_AppendItem(array, &pointer);
}

int Array_InsertItem(Array* array, int index, const void* item) {
  if (!array) return -1;
  int last = Array_AppendItem(array, item);
  if (last < 0) return -1;
  // `last` equals the old count. With 3 items, index 1 moves the new item from 3 to 1, while index
  // 3 leaves it at the end and gives 4.
  if (index < 0 || index >= last) return array->count;
  Array_Move(array, last, last, index);
  return index;
}

int Array_Insert(Array* array, int index, void* pointer) {
  if (!IsPointerArray(array, u"Array_Insert")) return -1;
  return Array_InsertItem(array, index, &pointer);
}

int Array_Move(Array* array, int first, int last, int to) {
  if (!array || array->count == 0) return 0;
  if (first > last) {
    int t = first;
    first = last;
    last = t;
  }
  if (first < 0) first = 0;
  if (last > array->count - 1) last = array->count - 1;
  // A range wholly outside the items becomes reversed by the clamping, for example 7..9 among 5
  // items, and is rejected here.
  if (first > last) return 0;
  if (to < 0) to = 0;
  if (to > array->count) to = array->count;
  // `to` is counted before the move. For A B C D E with range 1..2 and `to` 5, D and E slide down
  // to index 1 and B C land at 5 - 2 = 3, giving A D E B C.
  if (to >= first && to <= last + 1) return 0;
  size_t size = static_cast<size_t>(array->itemSize);
  size_t rangeBytes = static_cast<size_t>(last - first + 1) * size;
  // The range is set aside because the slide overwrites it; without memory nothing has been
  // changed yet.
  void* saved = malloc(rangeBytes);
  if (!saved) return 0;
  memcpy(saved, At(array, first), rangeBytes);
  if (to < first) {
    // Items to..first-1 slide up behind the range.
    memmove(At(array, to) + rangeBytes, At(array, to), static_cast<size_t>(first - to) * size);
    memcpy(At(array, to), saved, rangeBytes);
  } else {
    // Items last+1..to-1 slide down in front of the range.
    memmove(At(array, first), At(array, last + 1), static_cast<size_t>(to - last - 1) * size);
    memcpy(At(array, to) - rangeBytes, saved, rangeBytes);
  }
  free(saved);
  return 1;
}

void* Array_ItemAddress(const Array* array, int index) {
  if (!array || index < 0 || index >= array->count) return nullptr;
  return At(array, index);
}

void* Array_Get(const Array* array, int index) {
  // The bounds come first, so a bad index gives null without a log line. Null can also be a stored
  // value, so it does not prove the index was wrong.
  if (!array || index < 0 || index >= array->count || !IsPointerArray(array, u"Array_Get")) return nullptr;
  return StoredPointer(array, index);
}

bool Array_Set(Array* array, int index, void* pointer) {
  if (!array || index < 0 || index >= array->count || !IsPointerArray(array, u"Array_Set")) return false;
  memcpy(At(array, index), &pointer, sizeof pointer);
  return true;
}

int Array_Count(const Array* array) { return array ? array->count : 0; }

int Array_IndexOf(const Array* array, const void* pointer) {
  if (!array || array->count == 0 || !IsPointerArray(array, u"Array_IndexOf")) return -1;
  for (int i = 0; i < array->count; ++i)
    if (StoredPointer(array, i) == pointer) return i;
  return -1;
}

void Array_RemoveWith(Array* array, int index, ArrayItemFn fn) {
  if (!array || index < 0 || index >= array->count) return;
  // Called while the item is still in place and counted; the bytes are closed over afterwards, so
  // `fn` must not change the array.
  if (fn) fn(At(array, index));
  size_t size = static_cast<size_t>(array->itemSize);
  // Removing index 1 of 5 slides 3 items down; for the last item the length is 0. Order is kept.
  memmove(At(array, index), At(array, index + 1), static_cast<size_t>(array->count - index - 1) * size);
  --array->count;
}

void Array_Remove(Array* array, int index) { Array_RemoveWith(array, index, nullptr); }

void Array_RemoveAt(Array* array, int index, ArrayPointerFn fn) {
  if (!array || index < 0 || index >= array->count || !IsPointerArray(array, u"Array_RemoveAt")) return;
  if (fn) fn(StoredPointer(array, index));
  Array_Remove(array, index);
}

// The pointer is handed to the caller without a free function being called.
void* Array_Take(Array* array, int index) {
  if (!Array_ItemAddress(array, index) || !IsPointerArray(array, u"Array_Take")) return nullptr;
  void* p = StoredPointer(array, index);
  Array_Remove(array, index);
  return p;
}

void Array_Clear(Array* array, ArrayPointerFn fn) {
  if (!array) return;
  if (fn && IsPointerArray(array, u"Array_Clear"))
    for (int i = 0; i < array->count; ++i) fn(StoredPointer(array, i));
  // Capacity stays, so refilling up to it needs no allocation.
  array->count = 0;
}

void Array_Shrink(Array* array) {
  // An empty array gives up its block here, and the next append grows it again by the grow step.
  if (array) Resize(array, array->count);
}

void Array_Sort(Array* array, ArrayCompareFn compare) {
  if (!array || !compare || array->count < 2) return;
  // The comparison receives slot addresses, so for a pointer array it must dereference once to
  // reach each stored pointer.
  qsort(array->items, static_cast<size_t>(array->count), static_cast<size_t>(array->itemSize), compare);
}

int StrList_Find(const Array* array, const char16_t* text) {
  if (!array || !text || array->count == 0 || !IsPointerArray(array, u"StrList_Find")) return -1;
  for (int i = 0; i < array->count; ++i) {
    auto* s = static_cast<const char16_t*>(StoredPointer(array, i));
    // Null entries are skipped and never match.
    if (s && U16_Cmp(s, text) == 0) return i;
  }
  return -1;
}

ScopeNode* ScopeNode_New(void* value, ScopeNode* parent) {
  auto* node = static_cast<ScopeNode*>(calloc(1, sizeof(ScopeNode)));
  if (!node) return nullptr;
  node->value = value;
  if (parent) {
    if (!parent->children) parent->children = Array_New(32, 32, kArrayPointerSize);
    // On failure the value stays with the caller, and the parent keeps its child array, possibly
    // empty, for the next attempt.
    if (!parent->children || Array_Append(parent->children, node) < 0) {
      free(node);
      return nullptr;
    }
    node->parent = parent;
  }
  return node;
}

void ScopeNode_Free(ScopeNode* node, ArrayPointerFn fn) {
  if (!node) return;
  // Detaching comes first, so the parent never lists a freed node, and it is also what lets the
  // loop below end when a child is freed.
  if (node->parent) Array_Remove(node->parent->children, Array_IndexOf(node->parent->children, node));
  if (node->children) {
    // Each child detaches itself from our array as it goes.
    while (Array_Count(node->children) > 0)
      ScopeNode_Free(static_cast<ScopeNode*>(Array_Get(node->children, Array_Count(node->children) - 1)), fn);
    Array_Delete(node->children);
  }
  // The value goes after the whole subtree, so freeing a child's value can still rely on its
  // ancestors' values.
  if (fn) fn(node->value);
  free(node);
}

ScopeNode* ScopeNode_Child(const ScopeNode* node, int index) {
  // A leaf has a null child array, for which Array_Get gives null.
  return node ? static_cast<ScopeNode*>(Array_Get(node->children, index)) : nullptr;
}

void* ScopeNode_ChildValue(const ScopeNode* node, int index) {
  ScopeNode* child = ScopeNode_Child(node, index);
  // Null means either no such child or a child whose value is null.
  return child ? child->value : nullptr;
}
