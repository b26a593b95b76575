// The resource manager: sharing, parking and its budget, failures, concurrent loads, purges
// and type names.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "test_type.h"

namespace {

using restest::counters;

// Each test registers its own types, because the size and budget given at registration decide
// whether released data is parked or freed.
class ResManTest : public ::testing::Test {
protected:
  void SetUp() override { ResMan_init(); }
  // Lets a held load go on, in case a test ended between its hold and open calls.
  void TearDown() override { counters().open(); }
};

TEST_F(ResManTest, SameKeySharesOneObject) {
  // The false registers a type without sizes, so its data cannot be parked and the last release
  // frees it.
  restest::Register(u"T", false);
  Resource* a = Resource_open(u"Pic", u"T");
  Resource* b = Resource_open(u"pic", u"t");  // keys and type names without case
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Resource_refCount(a), 2);
  EXPECT_TRUE(Resource_loadWait(a));
  EXPECT_EQ(Resource_release(a), 1);
  EXPECT_EQ(counters().frees, 0);
  EXPECT_EQ(Resource_release(b), 0);  // no size: freed at once
  EXPECT_EQ(counters().frees, 1);
  EXPECT_EQ(counters().keyFrees.load(), counters().keys.load());
  EXPECT_EQ(Resource_open(u"x", u"NoSuchType"), nullptr);
}

TEST_F(ResManTest, ParkedDataComesBackWithoutLoading) {
  int id = restest::Register(u"T", true, 100);
  // The number after the colon is the size the test type reports: "a:40" counts as 40 towards the
  // budget of 100.
  Resource* a = Resource_openLoad(u"a:40", u"T");
  ASSERT_NE(a, nullptr);
  Resource_release(a);
  EXPECT_EQ(ResMan_parkedTotal(id), 40);
  EXPECT_EQ(counters().frees, 0);
  Resource* again = Resource_open(u"A:40", u"T");
  // The data is back as soon as the object is opened, with no load call; it also leaves the parked
  // total.
  EXPECT_FALSE(Resource_isUnloaded(again));
  EXPECT_EQ(counters().loads, 1);
  EXPECT_EQ(ResMan_parkedTotal(id), 0);
  Resource_unload(again);  // parks again; the object stays
  EXPECT_EQ(ResMan_parkedCount(id), 1);
  EXPECT_TRUE(Resource_loadWait(again));
  EXPECT_EQ(counters().loads, 1);
  Resource_release(again);
}

// Reaching the budget is already too much. In the first case 30 and 20 million fit, and 14 million
// more make exactly 64 million, so the oldest 30 million go and 34 million stay in two records.
// One byte less and all three stay.
TEST_F(ResManTest, BudgetPurgesOldestFirst) {
  struct Case {
    int budget;
    std::vector<int> sizes;  // parked in this order
    int total, count;
  } cases[] = {
      {64000000, {30000000, 20000000, 14000000}, 34000000, 2},  // exactly the budget: purge
      {64000000, {30000000, 20000000, 13999999}, 63999999, 3},
      {100, {150}, 0, 0},                                        // alone above the budget
      {0, {10, 20}, 0, 0},                                       // budget 0: freed at once
  };
  for (const Case& c : cases) {
    // A type name can be registered once per registry, so a reset is needed before "T" can get
    // this case's budget.
    ResMan_resetForTests();
    ResMan_init();
    int id = restest::Register(u"T", true, c.budget);
    int n = 0;
    for (int s : c.sizes) {
      // Builds keys such as "k0:30000000": the counter keeps keys with equal sizes apart, and the
      // number after the colon is the size.
      std::u16string key = u"k" + std::u16string(1, char16_t(u'0' + n++)) + u":";
      for (char ch : std::to_string(s)) key.push_back(char16_t(ch));
      Resource* r = Resource_openLoad(key.c_str(), u"T");
      ASSERT_NE(r, nullptr);
      Resource_release(r);
    }
    EXPECT_EQ(ResMan_parkedTotal(id), c.total) << c.budget;
    EXPECT_EQ(ResMan_parkedCount(id), c.count) << c.budget;
    // Whatever is no longer parked must have been freed, so the two counts add up to the number of
    // objects.
    EXPECT_EQ(counters().frees, int(c.sizes.size()) - c.count);
  }
}

TEST_F(ResManTest, FailedUntilFreed) {
  restest::Register(u"T");
  // A key of this form makes the test type's load fail.
  Resource* r = Resource_open(u"fail1", u"T");
  EXPECT_EQ(Resource_loadWait(r), 0);
  EXPECT_TRUE(Resource_loadFailed(r));
  EXPECT_EQ(Resource_loadWait(r), 0);
  // The second wait reports the failure from memory; the loader was not called again.
  EXPECT_EQ(counters().loads, 1);
  EXPECT_EQ(Resource_openLoad(u"fail1", u"T"), nullptr);  // drops its reference
  EXPECT_EQ(Resource_refCount(r), 1);
  Resource_release(r);
  // The last release took the object and its failed state with it, so the same key gets a new
  // object and a second attempt.
  Resource* fresh = Resource_open(u"fail1", u"T");
  EXPECT_EQ(Resource_loadWait(fresh), 0);
  EXPECT_EQ(counters().loads, 2);
  Resource_release(fresh);
}

TEST_F(ResManTest, LoadDuringAnotherThreadsLoad) {
  restest::Register(u"T");
  Resource* r = Resource_open(u"slow", u"T");
  // Must come before the thread starts, or the load could finish before the test sees it in
  // progress.
  counters().hold();
  std::thread other([r] { Resource_loadWait(r); });
  while (counters().holding == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(Resource_isLoading(r));
  EXPECT_EQ(Resource_load(r, 0), 0);  // no wait: at once
  // Written by the waiter thread and read after its join; -1 would show that no result was stored.
  int waited = -1;
  std::thread waiter([&] { waited = Resource_load(r, 1); });
  // Gives the waiter time to reach its wait before the load is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  counters().open();
  other.join();
  waiter.join();
  EXPECT_EQ(waited, 1);
  // Two threads asked for the data, yet one load served both.
  EXPECT_EQ(counters().loads, 1);
  Resource_release(r);
}

TEST_F(ResManTest, PurgeKeepsObjectsAndTypeNamesIgnoreCase) {
  int id = restest::Register(u"IMAGETEX", true, 1000);
  EXPECT_EQ(restest::Register(u"ImageTex"), -1);  // the first registration stays
  EXPECT_EQ(ResMan_findType(u"imagetex"), id);
  Resource* a = Resource_openLoad(u"a", u"IMAGETEX");
  Resource* b = Resource_openLoad(u"b", u"IMAGETEX");
  Resource* c = Resource_openLoad(u"c", u"IMAGETEX");
  Resource_release(c);  // parked
  ResMan_purgeType(u"ImageTex");
  // A purge by type also takes the data of objects still in use. Their references stay good, and
  // the next load fills them again. The three frees are a, b and the parked c.
  EXPECT_TRUE(Resource_isUnloaded(a));
  EXPECT_TRUE(Resource_isUnloaded(b));
  EXPECT_EQ(ResMan_parkedCount(id), 0);
  EXPECT_EQ(counters().frees, 3);
  EXPECT_EQ(Resource_refCount(a), 1);
  EXPECT_TRUE(Resource_loadWait(a));  // loads again on the next request
  int visited = 0;
  // The callback returns 0 on its first call, as the count is then 1. Both a and b exist, so a
  // walk that ignored the answer would count past 1.
  ResMan_forEach(u"imagetex", [](void* n, Resource*) { return ++*static_cast<int*>(n) < 1 ? 1 : 0; }, &visited);
  EXPECT_EQ(visited, 1);  // the walk stops at 0
  Resource_release(a);
  Resource_release(b);
}

// Look-ups by name find the types registered since the registry was last set up, in their new
// order, and a name cut at its longest compares as it was registered.
TEST_F(ResManTest, NamesFindTheTypesOfTheRegistryAsItStandsNow) {
  const std::u16string longName = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";  // 36 units
  // The registry keeps this many units of a longer name. The cut form is found later, while the
  // full 36 units match nothing.
  const std::u16string cutName = longName.substr(0, kResourceTypeNameMax);
  restest::Register(u"FIRST");
  restest::Register(u"SECOND");
  restest::Register(u"THIRD");
  ResMan_resetForTests();
  ResMan_init();
  // Registered in another order than before the reset, with SECOND left out, so an answer
  // remembered from the old registry would give a wrong id or find a type that is gone.
  const int third = restest::Register(u"THIRD");
  const int cut = restest::Register(longName.c_str());
  const int first = restest::Register(u"first");
  struct Case {
    const char16_t* name;
    int id;
  } cases[] = {
      {u"third", third},   {u"First", first},          {u"SECOND", -1},
      {u"FOURTH", -1},     {cutName.c_str(), cut},     {longName.c_str(), -1},
  };
  // The message copies six units of each name. The shortest have five letters, so the sixth is
  // their terminator and the copy stays inside the string.
  for (const Case& c : cases) EXPECT_EQ(ResMan_findType(c.name), c.id) << std::string(c.name, c.name + 6);
  // The by-name calls reach the record found: the third type's object, and no other.
  Resource* a = Resource_openLoad(u"a", u"third");
  ASSERT_NE(a, nullptr);
  // Loading an object gives its type an arrival value. A type with no loads and a name not
  // registered both answer 0.
  EXPECT_NE(ResMan_lastArrival(u"THIRD"), 0u);
  EXPECT_EQ(ResMan_lastArrival(u"FIRST"), 0u);
  EXPECT_EQ(ResMan_lastArrival(u"SECOND"), 0u);
  int visited = 0;
  // The comma expression counts the object and then returns 1, which keeps the walk going to the
  // end.
  ResMan_forEach(u"third", [](void* n, Resource*) { return ++*static_cast<int*>(n), 1; }, &visited);
  EXPECT_EQ(visited, 1);
  visited = 0;
  ResMan_forEach(u"first", [](void* n, Resource*) { return ++*static_cast<int*>(n), 1; }, &visited);
  EXPECT_EQ(visited, 0);
  Resource_release(a);
}

TEST_F(ResManTest, ReloadAndShutdown) {
  restest::Register(u"T");
  Resource* r = Resource_openLoad(u"r", u"T");
  Resource_reload(r);
  // A reload frees the old data and loads again under the same object, so r stays valid.
  EXPECT_EQ(counters().loads, 2);
  EXPECT_EQ(counters().frees, 1);
  EXPECT_FALSE(Resource_isUnloaded(r));
  // Shuts down while r still holds a reference: the data is freed regardless, and the late release
  // below must leave the counts alone.
  ResMan_shutdown();
  EXPECT_EQ(counters().frees, 2);
  EXPECT_EQ(Resource_release(r), 0);  // after shut-down: nothing
  EXPECT_EQ(ResourceCache_threadCount(), 0);
}

}  // namespace
