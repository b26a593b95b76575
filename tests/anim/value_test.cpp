/*
 * Exercises the tagged value type, the map and array built from it, and the ownership of what a
 * value holds. Strings are copied with the value, while arrays, maps and script functions are
 * shared through reference counts, so the ownership tests walk a count down step by step and check
 * what is freed and when. Creating a shared object gives the caller one reference, and storing it
 * in a value adds another, so a test releases its own before checking that the value keeps the
 * object alive.
 */
#include "anim/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A shared map that reports when it is freed.
struct ValueTrackedMap : SharedValueMap {
  // The flag is borrowed and written from the destructor, so it must outlive the last reference to
  // the map.
  explicit ValueTrackedMap(bool* f) : freed(f) {}
  ~ValueTrackedMap() override { *freed = true; }
  bool* freed;
};

TEST(ValueMapRead, GetIntConvertsByTag) {
  ValueMap map;
  // Numbers truncate toward zero, so 2.9 reads as 2 and -2.9 as -2, and text is not parsed, so "5"
  // reads as 0. NaN and 3e9, which is above 2147483647, must both give INT32_MIN; a plain cast of
  // either is undefined in C++.
  ValueMap_setNumber(&map, u"pos", 2.9f);
  ValueMap_setNumber(&map, u"neg", -2.9f);
  ValueMap_setString(&map, u"text", u"5");
  ValueMap_setInt(&map, u"int", -7);
  ValueMap_setNumber(&map, u"nan", std::numeric_limits<float>::quiet_NaN());
  ValueMap_setNumber(&map, u"huge", 3e9f);
  Value_setBool(&map.slot(u"flag"), true);
  Value_setPointer(&map.slot(u"ptr"), &map);
  struct Case {
    const char16_t* key;
    int32_t expected;
  } cases[] = {
      {u"pos", 2},   {u"neg", -2},          {u"flag", 1},          {u"text", 0},  {u"int", -7},
      {u"ptr", 0},   {u"missing", 0},       {u"nan", INT32_MIN},   {u"huge", INT32_MIN},
  };
  for (const Case& c : cases) {
    // Narrowing each code unit to a char works because the keys are ASCII.
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    EXPECT_EQ(ValueMap_getInt(&map, c.key), c.expected);
  }
  EXPECT_FLOAT_EQ(ValueMap_getNumber(&map, u"int"), -7.0f);
  EXPECT_FLOAT_EQ(ValueMap_getNumber(&map, u"flag"), 1.0f);
  EXPECT_FLOAT_EQ(ValueMap_getNumber(&map, u"text"), 0.0f);
}

TEST(ValueMapRead, ReadsNeverInsert) {
  ValueMap map;
  ValueMap_setNumber(&map, u"n", 4.5f);
  EXPECT_EQ(ValueMap_getNumber(&map, u"missing"), 0.0f);
  EXPECT_EQ(ValueMap_getInt(&map, u"missing"), 0);
  EXPECT_EQ(ValueMap_getValue(&map, u"missing").type, VT_NONE);
  EXPECT_EQ(PropertyMap_getOrEmpty(&map, u"missing"), u"");
  // Four lookups of a missing key have run by now, and the size still counts only "n".
  EXPECT_EQ(map.size(), 1u);
  // A number read as text is "", not formatted.
  EXPECT_EQ(PropertyMap_getOrEmpty(&map, u"n"), u"");
}

TEST(ValueMapOrder, KeysIterateByCodeUnitsShorterPrefixFirst) {
  ValueMap map;
  for (const char16_t* key : {u"b", u"ab", u"a", u"B", u"\u3042", u"a b"}) ValueMap_setInt(&map, key, 1);
  std::vector<std::u16string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  // Space (0x20) sorts before b (0x62), which puts "a b" ahead of "ab", and B (0x42) comes before
  // all lower-case letters.
  std::vector<std::u16string> expected = {u"B", u"a", u"a b", u"ab", u"b", u"\u3042"};
  EXPECT_EQ(keys, expected);
}

TEST(ValueOwnership, StringsAreDeepCopied) {
  Value a;
  Value_setString(&a, u"hello");
  Value b;
  Value_copy(&b, a);
  ASSERT_EQ(b.type, VT_STRING);
  EXPECT_NE(a.string, b.string);
  Value_setString(&a, u"changed");
  EXPECT_EQ(*b.string, u"hello");
  Value_clear(&a);
  EXPECT_EQ(a.type, VT_NONE);
  EXPECT_EQ(*b.string, u"hello");

  // Storing a number over a string frees the old text (the leak checker would see it).
  ValueMap map;
  ValueMap_setString(&map, u"k", u"text");
  ValueMap_setNumber(&map, u"k", 3.0f);
  EXPECT_EQ(map.find(u"k")->type, VT_NUMBER);
}

TEST(ValueOwnership, ArraysAreSharedAndCounted) {
  ValueArray* array = ValueArray_new();
  ValueArray_pushString(array, u"x");
  Value a;
  Value_setArray(&a, array);
  ValueArray_release(array);  // `a` is now the only holder
  EXPECT_EQ(array->refCount, 1);
  {
    // The copy points at the same array and raises the count to 2. Once `a` is cleared, `b` holds
    // the last reference, so the array is gone when this block ends.
    Value b(a);
    EXPECT_EQ(b.array, array);
    EXPECT_EQ(array->refCount, 2);
    Value_clear(&a);
    EXPECT_EQ(array->refCount, 1);
    EXPECT_EQ(*b.array->items[0].string, u"x");  // still usable
  }
  // A null array is stored as VT_ARRAY and clearing it releases nothing.
  ValueMap map;
  ValueMap_setObject(&map, u"k", nullptr);
  EXPECT_EQ(map.find(u"k")->type, VT_ARRAY);
  EXPECT_EQ(map.find(u"k")->array, nullptr);
  Value copy = ValueMap_getValue(&map, u"k");
  // Clearing must accept the null array, and so must the destructors of the map and its values.
  Value_clear(&copy);
}

TEST(ValueOwnership, ScalarsCopyTheirPayload) {
  int dummy = 0;
  Value flag, pointer, fn;
  Value_setBool(&flag, true);
  Value_setPointer(&pointer, &dummy);
  Value_setCallback(&fn, [](SharedValueMap*, ValueArray*) {});
  Value a(flag), b, c;
  Value_assign(&b, pointer);
  Value_copy(&c, fn);
  EXPECT_EQ(a.type, VT_BOOL);
  EXPECT_TRUE(a.flag);
  EXPECT_EQ(b.pointer, &dummy);
  EXPECT_EQ(c.callback, fn.callback);
}

TEST(ValueOwnership, SelfAssignmentAndAssignmentFromOwnedPayload) {
  Value s;
  Value_setString(&s, u"self");
  // Freeing the old text before copying would destroy the source here, since both sides are one
  // value.
  Value_assign(&s, s);
  ASSERT_EQ(s.type, VT_STRING);
  EXPECT_EQ(*s.string, u"self");

  // The target holds the only reference to an array; assigning one of its items to it.
  ValueArray* array = ValueArray_new();
  ValueArray_pushString(array, u"inside");
  Value holder;
  Value_setArray(&holder, array);
  ValueArray_release(array);
  Value_assign(&holder, holder);
  EXPECT_EQ(holder.array, array);
  EXPECT_EQ(array->refCount, 1);
  // The source item lives inside the array that the target alone keeps alive. The text must be
  // copied out before the array is released, or the copy would read freed memory.
  Value_assign(&holder, array->items[0]);
  ASSERT_EQ(holder.type, VT_STRING);
  EXPECT_EQ(*holder.string, u"inside");

  // The same through a shared map: the target holds the map's last reference.
  bool freed = false;
  ValueTrackedMap* map = new ValueTrackedMap(&freed);
  ValueMap_setString(map, u"k", u"from map");
  Value m;
  Value_setMap(&m, map);
  SharedValueMap_release(map);
  m = *m.map->find(u"k");
  EXPECT_TRUE(freed);
  ASSERT_EQ(m.type, VT_STRING);
  EXPECT_EQ(*m.string, u"from map");

  // Moves likewise.
  ValueArray* array2 = ValueArray_new();
  ValueArray_pushNumber(array2, 5.0f);
  Value h2;
  Value_setArray(&h2, array2);
  ValueArray_release(array2);
  // `array2` is still valid after the release above because `h2` holds it; the number must be
  // taken before that last reference is dropped.
  h2 = std::move(array2->items[0]);
  EXPECT_EQ(h2.type, VT_NUMBER);
  EXPECT_EQ(h2.number, 5.0f);
}

TEST(ValueOwnership, SharedMapLivesUntilLastReference) {
  bool freed = false;
  ValueTrackedMap* map = new ValueTrackedMap(&freed);
  ValueMap_setString(map, u"name", u"value");
  Value held;
  Value_setMap(&held, map);
  EXPECT_EQ(map->refCount, 2);
  SharedValueMap_release(map);
  EXPECT_FALSE(freed);
  Value_clear(&held);
  EXPECT_TRUE(freed);
}

struct HookLog {
  std::vector<uint64_t> released;
};
// The release hook is a lambda without captures, so it finds the running test's log through this
// pointer.
HookLog* g_hookLog = nullptr;

TEST(ScriptFunctionHolder, ReleasesTheHeldObjectOnceAtTheLastReference) {
  HookLog log;
  g_hookLog = &log;
  ScriptFunctionHooks hooks{};
  hooks.releaseObject = [](void*, ScriptFunction* fn) { g_hookLog->released.push_back(fn->objectValue); };
  ScriptFunction_setHooks(&hooks);

  ScriptFunction* one = ScriptFunction_new(nullptr, 1, 11);
  ScriptFunction* two = ScriptFunction_new(nullptr, 1, 22);
  ValueArray* array = ValueArray_new();
  Value v;
  Value_setScript(&v, two);
  // Each push copies the value and takes its own reference, and setting `v` again drops only the
  // one `v` held. The array therefore holds 22 first, then 11.
  array->items.push_back(v);
  Value_setScript(&v, one);
  array->items.push_back(v);
  Value_clear(&v);
  ScriptFunction_release(one);
  ScriptFunction_release(two);
  EXPECT_TRUE(log.released.empty());
  Value copy(array->items[0]);
  ValueArray_release(array);  // items released in order: 22 stays held by `copy`, 11 goes
  EXPECT_EQ(log.released, std::vector<uint64_t>({11}));
  Value_clear(&copy);
  EXPECT_EQ(log.released, std::vector<uint64_t>({11, 22}));

  // The log is a local variable, so the hooks and the pointer are reset before it goes out of
  // scope.
  ScriptFunction_setHooks(nullptr);
  g_hookLog = nullptr;
}

TEST(ValueArrayOps, PushAndInit) {
  int target = 0;
  ValueArray* array = ValueArray_newWithPointer(&target);
  ValueArray_pushNumber(array, 1.5f);
  ValueArray_pushString(array, u"s");
  ASSERT_EQ(array->items.size(), 3u);
  EXPECT_EQ(array->items[0].type, VT_POINTER);
  EXPECT_EQ(array->items[0].pointer, &target);
  EXPECT_EQ(array->items[1].number, 1.5f);
  EXPECT_EQ(*array->items[2].string, u"s");
  // Init empties a filled array but leaves its count at 1, so the release below is still due.
  ValueArray_init(array);
  EXPECT_TRUE(array->items.empty());
  EXPECT_EQ(array->refCount, 1);
  ValueArray_release(array);
}

}  // namespace
