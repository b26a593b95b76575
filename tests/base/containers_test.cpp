/*
 * Checks the growable array, the string list, the scope tree, the chained hash table and the
 * string map built on it. Most array and tree tests store small integers cast to pointers, so
 * contents and order can be compared as numbers without allocating items. Callbacks passed to the
 * removing and freeing calls count or record what they receive, which shows that each item is
 * released once and in the expected order. The hash tests use real heap items, because the table's
 * own callback deletes them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/array.h"
#include "base/hash.h"
#include "base/wstr.h"

namespace {
// The result is only compared or cast back, not dereferenced. P(0) is the null pointer, which
// matters wherever null also means failure.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

// The pointers of a pointer array as numbers.
std::vector<intptr_t> Items(const Array* a) {
  std::vector<intptr_t> out;
  // The loop runs by count and not until a null, because P(0) is a valid item that reads as null.
  for (int i = 0; i < Array_Count(a); ++i) out.push_back(reinterpret_cast<intptr_t>(Array_Get(a, i)));
  return out;
}

Array* Filled(int n) {
  Array* a = Array_New(0, 4, kArrayPointerSize);
  for (int i = 0; i < n; ++i) Array_Append(a, P(i));
  return a;
}

// Counts calls per pointer, to check that free callbacks run exactly once per item.
std::map<intptr_t, int> g_freed;
// The callback receives nothing but the item, so the counts live in a global that a test must
// clear before using it.
void CountFree(void* p) { ++g_freed[reinterpret_cast<intptr_t>(p)]; }

TEST(Array, GrowStep) {
  // The arguments are the starting capacity, the growth step and the item size. With capacity 0
  // there is no block until the first append, which then makes room for a whole step of 32.
  Array* a = Array_New(0, 32, 4);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->capacity, 0);
  EXPECT_EQ(a->items, nullptr);
  int v = 7;
  EXPECT_EQ(Array_AppendItem(a, &v), 0);
  EXPECT_EQ(a->capacity, 32);
  EXPECT_EQ(*static_cast<int*>(Array_ItemAddress(a, 0)), 7);
  Array_Delete(a);

  // A step of 0 fixes the size: two items fit, and the third append returns -1 and leaves the
  // count at 2.
  a = Array_New(2, 0, 4);
  EXPECT_EQ(Array_AppendItem(a, &v), 0);
  EXPECT_EQ(Array_AppendItem(a, &v), 1);
  EXPECT_EQ(Array_AppendItem(a, &v), -1);
  EXPECT_EQ(Array_Count(a), 2);
  Array_Shrink(a);
  EXPECT_EQ(a->capacity, 2);
  Array_Delete(a);

  EXPECT_EQ(Array_New(-1, 0, 4), nullptr);
  EXPECT_EQ(Array_New(1, 0, 0), nullptr);
}

TEST(Array, NullAndOutOfRange) {
  EXPECT_EQ(Array_Count(nullptr), 0);
  EXPECT_EQ(Array_IndexOf(nullptr, P(1)), -1);
  EXPECT_EQ(Array_Get(nullptr, 0), nullptr);
  EXPECT_EQ(StrList_Find(nullptr, u"a"), -1);
  Array* a = Filled(3);
  EXPECT_EQ(Array_Get(a, 3), nullptr);
  EXPECT_EQ(Array_Get(a, -1), nullptr);
  EXPECT_EQ(Array_ItemAddress(a, 3), nullptr);
  // Setting at the index equal to the count is refused; it does not append.
  EXPECT_FALSE(Array_Set(a, 3, P(9)));
  EXPECT_TRUE(Array_Set(a, 2, P(9)));
  EXPECT_EQ(Array_IndexOf(a, P(9)), 2);
  EXPECT_EQ(Array_IndexOf(a, P(5)), -1);
  Array_Delete(a);
  // Pointer functions refuse an array whose items are not pointer-sized.
  Array* ints = Array_New(4, 4, 4);
  EXPECT_EQ(Array_Append(ints, P(1)), -1);
  EXPECT_EQ(Array_Count(ints), 0);
  Array_Delete(ints);
}

TEST(Array, InsertPositions) {
  struct Case {
    int index;
    int result;
    std::vector<intptr_t> items;
  } cases[] = {
      {1, 1, {0, 9, 1, 2}}, {0, 0, {9, 0, 1, 2}}, {2, 2, {0, 1, 9, 2}},
      {-1, 4, {0, 1, 2, 9}}, {3, 4, {0, 1, 2, 9}}, {7, 4, {0, 1, 2, 9}},
  };
  for (const Case& c : cases) {
    Array* a = Filled(3);
    // An index inside the items is returned as given. For -1, 3 and 7 the item goes to the end and
    // the result is 4, the new count, although the item sits at index 3.
    EXPECT_EQ(Array_Insert(a, c.index, P(9)), c.result) << c.index;
    EXPECT_EQ(Items(a), c.items) << c.index;
    Array_Delete(a);
  }
}

TEST(Array, MoveRanges) {
  struct Case {
    int first, last, to;
    int result;
    std::vector<intptr_t> items;
  } cases[] = {
      {3, 4, 0, 1, {3, 4, 0, 1, 2}},   // range to the front
      {0, 1, 4, 1, {2, 3, 0, 1, 4}},   // before the item that was at 4
      {0, 1, 5, 1, {2, 3, 4, 0, 1}},   // to the end
      {1, 0, 5, 1, {2, 3, 4, 0, 1}},   // reversed bounds are swapped
      {2, 2, 0, 1, {2, 0, 1, 3, 4}},   // one item
      {-3, 1, 4, 1, {2, 3, 0, 1, 4}},  // first raised to 0
      {3, 99, 1, 1, {0, 3, 4, 1, 2}},  // last lowered to count - 1
      {1, 3, 2, 0, {0, 1, 2, 3, 4}},   // target inside the range
      {1, 3, 4, 0, {0, 1, 2, 3, 4}},   // target right after it
      {1, 3, 1, 0, {0, 1, 2, 3, 4}},   // target at its start
      {4, 2, 99, 0, {0, 1, 2, 3, 4}},  // clamped target right after it
  };
  for (const Case& c : cases) {
    Array* a = Filled(5);
    // The target is an index into the array as it was before the move. Moving 0..1 to 4 puts the
    // pair before the item that was at 4, which ends up as position 4 - 2 = 2. The result is 1
    // when items moved and 0 when the order stays as it was, including a target just past the
    // range.
    EXPECT_EQ(Array_Move(a, c.first, c.last, c.to), c.result) << c.first << " " << c.last << " " << c.to;
    EXPECT_EQ(Items(a), c.items) << c.first << " " << c.last << " " << c.to;
    Array_Delete(a);
  }
  EXPECT_EQ(Array_Move(nullptr, 0, 1, 3), 0);
}

TEST(Array, RemoveTakeAndCallbacks) {
  Array* a = Filled(4);
  Array_RemoveWith(a, 4, [](void*) { FAIL() << "called for an index outside the items"; });
  EXPECT_EQ(Array_Count(a), 4);
  // Static, because a lambda without captures can write only to variables of that kind.
  static void* seen;
  // This callback gets the address of the item's slot, so the stored pointer has to be copied out
  // of it. The callbacks of Array_RemoveAt, Array_Clear and Array_Free get the stored pointer
  // itself.
  Array_RemoveWith(a, 1, [](void* item) { memcpy(&seen, item, sizeof seen); });
  EXPECT_EQ(seen, P(1));
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{0, 2, 3}));
  // P(0) is null, the same result as a failed take, so the item list on the next line is what
  // proves the removal.
  EXPECT_EQ(Array_Take(a, 0), P(0));
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{2, 3}));
  EXPECT_EQ(Array_Take(a, 5), nullptr);
  Array_Delete(a);

  g_freed.clear();
  a = Filled(5);
  Array_RemoveAt(a, 4, CountFree);
  Array_RemoveAt(a, 4, CountFree);  // outside: nothing
  // Item 4 went through the first RemoveAt, so this frees 0 to 3, and Array_Free below frees 10 to
  // 12.
  Array_Clear(a, CountFree);
  EXPECT_EQ(Array_Count(a), 0);
  EXPECT_NE(a->items, nullptr);  // the block is kept
  for (int i = 10; i < 13; ++i) Array_Append(a, P(i));
  Array_Free(a, CountFree);
  std::map<intptr_t, int> once;
  for (intptr_t i : {0, 1, 2, 3, 4, 10, 11, 12}) once[i] = 1;
  EXPECT_EQ(g_freed, once);
}

TEST(Array, SortAndStrList) {
  Array* ints = Array_New(0, 8, 4);
  for (int v : {5, -2, 9, 0}) Array_AppendItem(ints, &v);
  Array_Sort(ints, [](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); });
  std::vector<int> sorted;
  for (int i = 0; i < Array_Count(ints); ++i) sorted.push_back(*static_cast<int*>(Array_ItemAddress(ints, i)));
  EXPECT_EQ(sorted, (std::vector<int>{-2, 0, 5, 9}));
  Array_Delete(ints);

  Array* names = Array_New(2, 2, kArrayPointerSize);
  // The list owns heap copies, which is why it is freed with `free` below. "Chara" is placed
  // before "chara" so that a search ignoring case would return 1 instead of 2.
  for (const char16_t* s : {u"bg", u"Chara", u"chara"}) Array_Append(names, WStr_Dup(s));
  EXPECT_EQ(StrList_Find(names, u"chara"), 2);
  EXPECT_EQ(StrList_Find(names, u"CHARA"), -1);
  Array_Free(names, free);
}

TEST(ScopeNode, TreeAndFreeOrder) {
  static std::vector<intptr_t> order;
  order.clear();
  ScopeNode* root = ScopeNode_New(P(1), nullptr);
  ScopeNode* a = ScopeNode_New(P(2), root);
  // A new node adds itself to its parent's children, so the nodes whose result is dropped here are
  // still reached and freed through the root.
  ScopeNode_New(P(3), root);
  ScopeNode_New(P(4), a);
  ScopeNode_New(P(5), a);
  EXPECT_EQ(ScopeNode_ChildValue(root, 1), P(3));
  EXPECT_EQ(ScopeNode_Child(root, 0), a);
  EXPECT_EQ(ScopeNode_Child(root, 2), nullptr);
  EXPECT_EQ(root->children->capacity, 32);
  ScopeNode* lone = ScopeNode_New(P(6), a);
  // Without the detaching, freeing the root would visit this node a second time. A null callback
  // means its value is not reported.
  ScopeNode_Free(lone, nullptr);  // detaches itself
  EXPECT_EQ(Array_Count(a->children), 2);
  ScopeNode_Free(root, [](void* v) { order.push_back(reinterpret_cast<intptr_t>(v)); });
  EXPECT_EQ(order, (std::vector<intptr_t>{3, 5, 4, 2, 1}));  // children last first, then the node
}

// A value that carries its key.
struct Item {
  int key;
  int payload;
};
int HashInt(const void* key) { return *static_cast<const int*>(key); }
// The table passes the stored value first and the searched key second, so every value must carry
// its own key.
int EqualInt(const void* value, const void* key) { return static_cast<const Item*>(value)->key == *static_cast<const int*>(key); }
int g_itemFrees;
void FreeItem(void* v) {
  ++g_itemFrees;
  delete static_cast<Item*>(v);
}

TEST(Hash, InsertFindRemoveClear) {
  g_itemFrees = 0;
  Hash* h = Hash_New(4, HashInt, EqualInt, FreeItem);
  ASSERT_TRUE(h);
  // Ten items in four buckets force chains. The key pointer is a loop variable, so later lookups
  // depend on the key inside each item.
  for (int k = 0; k < 10; ++k) Hash_Insert(h, &k, new Item{k, k * 10});
  int dup = 5;
  Hash_Insert(h, &dup, new Item{5, 999});  // found only after the first is removed
  EXPECT_EQ(Hash_Count(h), 11);
  EXPECT_EQ(static_cast<Item*>(Hash_Find(h, &dup))->payload, 50);
  Hash_Remove(h, &dup);
  EXPECT_EQ(g_itemFrees, 1);
  EXPECT_EQ(static_cast<Item*>(Hash_Find(h, &dup))->payload, 999);
  int missing = 42;
  Hash_Remove(h, &missing);
  EXPECT_EQ(g_itemFrees, 1);
  EXPECT_EQ(Hash_Find(h, &missing), nullptr);
  // One item was freed by the removal, and the ten that remain make 11. The table stays usable,
  // and the item added next brings the total to 12 when the table is freed.
  Hash_Clear(h);
  EXPECT_EQ(Hash_Count(h), 0);
  EXPECT_EQ(g_itemFrees, 11);
  Hash_Insert(h, &dup, new Item{5, 1});
  Hash_Free(h);
  EXPECT_EQ(g_itemFrees, 12);
  Hash_Free(nullptr);
  EXPECT_EQ(Hash_Count(nullptr), 0);
}

TEST(Hash, ForEachStops) {
  Hash* h = Hash_New(3, HashInt, EqualInt, FreeItem);
  for (int k = 0; k < 6; ++k) Hash_Insert(h, &k, new Item{k, 0});
  int visits = 0;
  // A callback result of 0 stops the walk and makes the call return null; a walk that reaches the
  // end returns the table.
  EXPECT_EQ(Hash_ForEach(h, [](void* arg, void*) { return ++*static_cast<int*>(arg), 0; }, &visits), nullptr);
  EXPECT_EQ(visits, 1);
  visits = 0;
  EXPECT_EQ(Hash_ForEach(h, [](void* arg, void*) { return ++*static_cast<int*>(arg), 1; }, &visits), h);
  EXPECT_EQ(visits, 6);
  // Bucket by bucket, each chain in insertion order.
  std::vector<int> keys;
  Hash_ForEach(h, [](void* arg, void* v) {
    static_cast<std::vector<int>*>(arg)->push_back(static_cast<Item*>(v)->key);
    return 1;
  }, &keys);
  // With three buckets, keys 0 and 3 share the first, 1 and 4 the second, and 2 and 5 the third.
  EXPECT_EQ(keys, (std::vector<int>{0, 3, 1, 4, 2, 5}));
  Hash_Free(h);
}

TEST(StrMap, CaseInsensitiveLookup) {
  Hash* map = StrMap_New(16);
  ASSERT_TRUE(StrMap_Insert(map, u"Name", u"value"));
  ASSERT_TRUE(StrMap_Insert(map, u"other", u"x"));
  // The hash must ignore case just as the comparison does, or NAME could be sought in another
  // bucket than Name. The pair keeps the spelling it was inserted with.
  auto* pair = static_cast<NamePair*>(Hash_Find(map, u"NAME"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(std::u16string(pair->name), u"Name");
  EXPECT_EQ(std::u16string(pair->value), u"value");
  EXPECT_EQ(Hash_Find(map, u"Nam"), nullptr);
  EXPECT_EQ(Hash_Find(map, u"Names"), nullptr);
  EXPECT_NE(Hash_Find(map, u"OTHER"), nullptr);
  Hash_Remove(map, u"nAmE");
  EXPECT_EQ(Hash_Find(map, u"Name"), nullptr);
  EXPECT_EQ(Hash_Count(map), 1);
  Hash_Free(map);  // the pairs are freed with the map (checked by the leak checker)
}
}  // namespace
