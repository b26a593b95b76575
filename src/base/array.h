// Array: a growable array of fixed-size items, copied by value. A pointer array (item size
// sizeof(void*)) stores pointers and owns what they point to only when its owner passes a free
// function to Array_Free / Array_Clear / Array_RemoveAt. The functions that take or give a
// pointer (Append, Insert, Get, Set, IndexOf, Take, RemoveAt, Clear, Free with a function)
// need a pointer array; on another item size they fail with a debug line.
//
// ScopeNode: a tree node holding a value, with its children in a pointer array.
#pragma once
#include <cstddef>

struct Array {
  int capacity = 0;   // items the block can hold
  int count = 0;      // items in use
  int growStep = 0;   // items added to the capacity when an append finds the array full
  int itemSize = 0;   // bytes per item
  void* items = nullptr;  // capacity * itemSize bytes; null while the capacity is 0
};

using ArrayPointerFn = void (*)(void* pointer);  // receives the pointer stored in an item
using ArrayItemFn = void (*)(void* item);        // receives the item's address
using ArrayCompareFn = int (*)(const void* a, const void* b);  // items' addresses

constexpr int kArrayPointerSize = static_cast<int>(sizeof(void*));

Array* Array_New(int capacity, int growStep, int itemSize);
bool Array_Init(Array* array, int capacity, int growStep, int itemSize);
void Array_Delete(Array* array);                  // frees the block and the record
void Array_Free(Array* array, ArrayPointerFn fn);  // fn (when given) with each pointer first

// Index of the new item, -1 when the array is full and cannot grow (grow step 0) or memory
// is short.
int Array_AppendItem(Array* array, const void* item);
int Array_Append(Array* array, void* pointer);
// Appends, then moves the new item to index; index -1 or at or beyond the old count leaves it
// at the end. Gives the index, or the new count when the item stayed at the end; -1 on failure.
int Array_InsertItem(Array* array, int index, const void* item);
int Array_Insert(Array* array, int index, void* pointer);
// Moves items first..last (swapped when reversed, clamped to the items) so that they come
// before the item that was at `to` (the count for the end). 1 when items moved; 0 when the
// target lies inside the range or right after it, or there is nothing to move.
int Array_Move(Array* array, int first, int last, int to);

void* Array_ItemAddress(const Array* array, int index);  // null outside 0..count-1
inline void* Array_ItemPtr(const Array* array, int index) { return Array_ItemAddress(array, index); }
void* Array_Get(const Array* array, int index);          // the stored pointer, null outside
bool Array_Set(Array* array, int index, void* pointer);   // an existing item only
int Array_Count(const Array* array);                      // 0 for null
int Array_IndexOf(const Array* array, const void* pointer);  // -1 when none or null

void Array_RemoveWith(Array* array, int index, ArrayItemFn fn);  // fn with the item's address
void Array_Remove(Array* array, int index);
void Array_RemoveAt(Array* array, int index, ArrayPointerFn fn);  // fn with the stored pointer
void* Array_Take(Array* array, int index);  // removes the item, gives its pointer
void Array_Clear(Array* array, ArrayPointerFn fn);  // keeps the block
void Array_Shrink(Array* array);                     // capacity = count
void Array_Sort(Array* array, ArrayCompareFn compare);  // not stable

// Index of the first stored string equal to text (case-sensitive); -1 when none or null.
int StrList_Find(const Array* array, const char16_t* text);

struct ScopeNode {
  ScopeNode* parent = nullptr;
  Array* children = nullptr;  // created with the first child: capacity 32, grow step 32
  void* value = nullptr;
};

ScopeNode* ScopeNode_New(void* value, ScopeNode* parent);
// Detaches the node from its parent, frees its children (last first, recursively, with the
// same function), calls fn with its value (when given) and frees the node.
void ScopeNode_Free(ScopeNode* node, ArrayPointerFn fn);
ScopeNode* ScopeNode_Child(const ScopeNode* node, int index);
void* ScopeNode_ChildValue(const ScopeNode* node, int index);
