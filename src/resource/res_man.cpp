// The resource manager. Sections: registry; parking cache; objects; key helpers.
#include "resource/res_man.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/str_pool.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/sync.h"
#include "resource/deep_zoom.h"
#include "resource/dib_res.h"
#include "resource/psb_res.h"
#include "resource/res_cache.h"
#include "resource/sound_res.h"
#include "resource/text_image.h"
#include "resource/texture_res.h"

// Keeps one record per resource type with two hash tables of objects: the live ones callers hold,
// and parked ones that keep released data for reuse. Opening finds or creates a live object and
// takes over parked data of the same key; loading runs the type's callback with the type lock let
// go; the last release parks or frees the data. Types must be registered before objects of them
// are opened, and the shutdown stops the loader queue before it frees them. One process-wide
// registry holds the type records, indexed by id, beside a parallel array of their names.
constexpr int kBuckets = 512;

struct ResourceTypeCache {
  ResourceType type;
  // Recursive because operations call one another while holding it: ResMan_purgeTypeIf calls
  // Resource_unload, and Resource_reload calls Resource_load.
  RecursiveLock lock;
  // Chained through Resource::bucketNext. An object is in this table or in parked, not in both, so
  // one link field serves the two.
  Resource* live[kBuckets] = {};
  // Parking (only for a type with a size): detached objects carrying released data, in a
  // table by key and a list in the order they were parked (head oldest).
  bool parks = false;
  // Holds at most one entry per key, since parkData drops an earlier one before it links the new
  // one.
  Resource* parked[kBuckets] = {};
  Resource* head = nullptr;
  Resource* tail = nullptr;
  int count = 0;
  // Starts at 0, so a type parks nothing until ResMan_setBudget gives it a positive budget.
  int budget = 0;
  // Kept by calling the type's size when data enters and again when it leaves, so size must answer
  // the same both times or the total drifts.
  int total = 0;  // bytes of the parked data
  // The mark of the last time an object of the type gained data (a load, parked data taken
  // back): a number drawn from one process-wide sequence, so it never repeats (0: never).
  std::atomic<uint64_t> lastArrival{0};
};

namespace {

struct Registry {
  // Held by pointer so that a record keeps its address when the vector grows: every object points
  // back into it through cache and type.
  std::vector<std::unique_ptr<ResourceTypeCache>> types;  // by id
  // Each type's name (types[i]->type.name), held side by side: a look-up by name (one on every
  // frame) reads these alone, not the first bytes of each type's record, a page or more apart.
  std::vector<std::array<char16_t, kResourceTypeNameMax + 1>> names;
  bool initialised = false;
  // Read without a lock by Resource_open and Resource_release on whichever thread calls them,
  // hence atomic.
  std::atomic<bool> shutDown{false};
  ResourceTypeIdTable ids;
  std::mutex hooksLock;
  ResourceHooks hooks{};
};

// Never destroyed: objects still held when the process ends stay reachable, and no late
// release (a loader thread, a static of another module) meets a freed registry.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// The objects this thread is loading, innermost last. A load that asks for an object it is
// itself loading (a composite naming itself, directly or through others) would wait for
// itself forever; chains deeper than kMaxNestedLoads are refused as well.
constexpr size_t kMaxNestedLoads = 16;
thread_local std::vector<Resource*> loadingHere;

// Folds ASCII capitals only; other letters with case, such as accented ones, have to match
// exactly.
char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool sameNameNoCase(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b)
    if (foldAscii(*a) != foldAscii(*b)) return false;
  // At least one string has ended here, so this holds only when both have: "DIB" against "dibs"
  // compares 0 with 's' and fails.
  return *a == *b;
}

ResourceTypeCache* findCache(const char16_t* name) {
  if (!name) return nullptr;
  Registry& r = registry();
  for (size_t i = 0; i < r.names.size(); ++i)
    if (sameNameNoCase(r.names[i].data(), name)) return r.types[i].get();
  return nullptr;
}

// The cast keeps the index in range for a negative hash: -1 becomes 4294967295, which falls in
// bucket 511.
int bucketOf(int hash) { return int(static_cast<uint32_t>(hash) % kBuckets); }

// The first mark is 1, which leaves 0 to mean that nothing has arrived yet. The release store
// pairs with the acquire load in ResMan_lastArrival, which takes no lock.
void markArrival(ResourceTypeCache* c) {
  static std::atomic<uint64_t> sequence{0};
  c->lastArrival.store(sequence.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

// The stored hash is compared first to spare the equal callback for strangers in the same bucket,
// as hashes 5 and 517 are.
bool sameKey(const ResourceTypeCache* c, const Resource* o, int hash, const void* key) {
  return o->hash == hash && c->type.equal(o->key, key);
}

// The zeroed memory gives an object without data, flags or links. It carries one reference for the
// caller, who must still link it into a table.
Resource* newObject(ResourceTypeCache* c, int hash, const void* key) {
  auto* o = static_cast<Resource*>(std::calloc(1, sizeof(Resource)));
  if (!o) return nullptr;
  o->typeId = c->type.id;
  o->hash = hash;
  o->key = c->type.copyKey(key);
  o->cache = c;
  o->type = &c->type;
  o->refCount = 1;
  return o;
}

// The object must be out of its table and the parked list already, as no link is touched here.
// Data that was moved elsewhere has left a null behind and so survives.
void freeObject(ResourceTypeCache* c, Resource* o) {
  if (o->data && c->type.free) c->type.free(o->data);
  if (c->type.freeKey) c->type.freeKey(o->key);
  std::free(o);
}

// Walks the links themselves rather than the objects, so the head of a chain needs no case of its
// own.
void unchain(Resource** table, Resource* o) {
  for (Resource** p = &table[bucketOf(o->hash)]; *p; p = &(*p)->bucketNext)
    if (*p == o) {
      *p = o->bucketNext;
      o->bucketNext = nullptr;
      return;
    }
}

// ---- parking cache (all under the type lock) ---------------------------------------------------

void unlinkParked(ResourceTypeCache* c, Resource* p) {
  (p->parkedPrev ? p->parkedPrev->parkedNext : c->head) = p->parkedNext;
  (p->parkedNext ? p->parkedNext->parkedPrev : c->tail) = p->parkedPrev;
  p->parkedPrev = p->parkedNext = nullptr;
  c->count--;
}

// The size is taken while the data still exists. The null test serves Resource_reload, which
// passes an entry whose bytes it has already subtracted.
void dropParked(ResourceTypeCache* c, Resource* p) {
  if (p->data) c->total -= c->type.size(p->data);
  unlinkParked(c, p);
  unchain(c->parked, p);
  freeObject(c, p);
}

Resource* findParked(ResourceTypeCache* c, int hash, const void* key) {
  if (!c->parks) return nullptr;
  for (Resource* p = c->parked[bucketOf(hash)]; p; p = p->bucketNext)
    if (sameKey(c, p, hash, key)) return p;
  return nullptr;
}

// Frees the oldest parked entries while the total is at or above the budget.
void purgeParked(ResourceTypeCache* c) {
  while (c->head && c->total >= c->budget) dropParked(c, c->head);
}

// Moves parked data of the object's key into the object; false when there is none.
bool takeParked(ResourceTypeCache* c, Resource* o) {
  Resource* p = findParked(c, o->hash, o->key);
  if (!p) return false;
  o->data = p->data;
  // Cleared so that freeObject below frees only the entry and its key, not the data that has just
  // moved.
  p->data = nullptr;
  markArrival(c);
  c->total -= c->type.size(o->data);
  unlinkParked(c, p);
  unchain(c->parked, p);
  freeObject(c, p);
  o->flags = (o->flags | RESOURCE_LOADED) & ~RESOURCE_FAILED;
  return true;
}

// Parks the object's data when the type allows it; true when it did (the object then holds
// none).
bool parkData(ResourceTypeCache* c, Resource* o) {
  if (!c->parks || !o->data || c->budget <= 0) return false;
  // A separate entry with its own key copy, because the live object may stay in use after an
  // unload. It is made before the older entry is dropped, so a failed allocation changes nothing.
  Resource* p = newObject(c, o->hash, o->key);
  if (!p) return false;
  // An entry of the same key parked earlier is older data of the same picture: this one wins.
  if (Resource* old = findParked(c, o->hash, o->key)) dropParked(c, old);
  // newObject counts one reference, but nobody holds a parked entry.
  p->refCount = 0;
  p->data = o->data;
  o->data = nullptr;
  c->total += c->type.size(p->data);
  p->parkedPrev = c->tail;
  (c->tail ? c->tail->parkedNext : c->head) = p;
  c->tail = p;
  c->count++;
  p->bucketNext = c->parked[bucketOf(p->hash)];
  c->parked[bucketOf(p->hash)] = p;
  // With a budget of 100 and one entry of 60, parking 50 makes 110, so the 60 goes and 50 stays.
  // An entry of 100 or more is dropped as soon as it is parked.
  purgeParked(c);
  return true;
}

// Frees live objects whatever their reference count, so pointers still held elsewhere dangle
// afterwards.
void freeType(ResourceTypeCache* c) {
  LockGuard g(c->lock);
  while (c->head) dropParked(c, c->head);
  for (Resource*& chain : c->live)
    while (Resource* o = chain) {
      // The chain moves on before the free, since bucketNext is gone with the object.
      chain = o->bucketNext;
      freeObject(c, o);
    }
}

// Drops one reference under the type lock; the last frees the object.
int releaseLocked(ResourceTypeCache* c, Resource* o) {
  int n = --o->refCount;
  if (n <= 0) {
    // When the data is parked the object is left without any; otherwise freeObject below frees it
    // along with the object.
    parkData(c, o);
    unchain(c->live, o);
    freeObject(c, o);
  }
  return n;
}

}  // namespace

// ---- registry ---------------------------------------------------------------------------------

const ResourceTypeIdTable& ResourceTypeIds() { return registry().ids; }

void Resource_setHooks(const ResourceHooks* hooks) {
  std::lock_guard<std::mutex> g(registry().hooksLock);
  registry().hooks = hooks ? *hooks : ResourceHooks{};
}

// Gives a copy, so a caller runs the hooks without holding the lock.
ResourceHooks Resource_getHooks() {
  std::lock_guard<std::mutex> g(registry().hooksLock);
  return registry().hooks;
}

void ResMan_init() {
  Registry& r = registry();
  if (r.initialised) return;
  StrPool_init();
  r.types.reserve(32);
  r.shutDown = false;
  r.initialised = true;
  ResourceCache_init();
}

int ResMan_registerType(const ResourceType* type) {
  Registry& r = registry();
  // hash, equal and copyKey are called unchecked later, so a type without them is refused. load,
  // free and freeKey may be null, as their callers test them.
  if (!r.initialised || !type || !type->hash || !type->equal || !type->copyKey) return -1;
  if (findCache(type->name)) {
    DebugLog(u"! ResMan_registerType: %s exists\n", type->name);
    return -1;
  }
  auto c = std::make_unique<ResourceTypeCache>();
  c->type = *type;
  // Guards against a record whose name fills the whole buffer without a terminator.
  c->type.name[kResourceTypeNameMax] = 0;
  // The id is the index in types, which lets cacheById find a record directly. Names and types
  // must therefore grow together and in the same order.
  c->type.id = int(r.types.size());
  c->parks = type->size != nullptr;
  r.names.emplace_back();
  std::copy(std::begin(c->type.name), std::end(c->type.name), r.names.back().begin());
  r.types.push_back(std::move(c));
  return r.types.back()->type.id;
}

static ResourceTypeCache* cacheById(int id) {
  Registry& r = registry();
  return id >= 0 && id < int(r.types.size()) ? r.types[size_t(id)].get() : nullptr;
}

void ResMan_setBudget(int typeId, int bytes) {
  ResourceTypeCache* c = cacheById(typeId);
  if (!c) return;
  LockGuard g(c->lock);
  c->budget = bytes;
  // A lowered budget takes effect at once instead of at the next parking.
  if (c->parks) purgeParked(c);
}

int ResMan_findType(const char16_t* typeName) {
  ResourceTypeCache* c = findCache(typeName);
  return c ? c->type.id : -1;
}

int ResMan_parkedTotal(int typeId) {
  ResourceTypeCache* c = cacheById(typeId);
  if (!c) return 0;
  LockGuard g(c->lock);
  return c->total;
}

int ResMan_parkedCount(int typeId) {
  ResourceTypeCache* c = cacheById(typeId);
  if (!c) return 0;
  LockGuard g(c->lock);
  return c->count;
}

void ResMan_shutdown() {
  Registry& r = registry();
  if (!r.initialised) return;
  // No load may run while the types are freed.
  ResourceCache_shutdown();
  // Set before anything is freed, so that a late Resource_release returns without reading the
  // object, which may be gone.
  r.shutDown = true;
  // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
  // index does not wrap into it.
  for (size_t i = r.types.size(); i-- > 0;) freeType(r.types[i].get());
  r.types.clear();
  r.names.clear();
  r.initialised = false;
  r.ids = ResourceTypeIdTable{};
}

void ResourceTypes_setup() {
  ResMan_init();
  ResourceTypeIdTable& ids = registry().ids;
  ids.imageTex = ImageTex_registerType();
  ids.dib = DibRes_registerType();
  // A budget is set through the id, so it has to follow the registration; with an id of -1 the
  // call does nothing.
  ResMan_setBudget(ids.dib, 64000000);
  SoundStatic_registerType();
  SoundStream_registerType();
  ids.textBmp = TextBmp_registerType();
  ResMan_setBudget(ids.textBmp, 8000000);
  ids.texture = Texture_registerType();
  ids.textTex = TextTex_registerType();
  ResMan_setBudget(ids.textTex, 16000000);
  ids.dzi = DZI_registerType();
  ids.psb = PsbRes_registerType();
}

void ResMan_resetForTests() {
  ResMan_shutdown();
  ResourceCache_resetForTests();
  registry().shutDown = false;
  Resource_setHooks(nullptr);
}

uint64_t ResMan_lastArrival(const char16_t* typeName) {
  ResourceTypeCache* c = findCache(typeName);
  return c ? c->lastArrival.load(std::memory_order_acquire) : 0;
}

// fn runs under the type lock and must not drop the last reference of the object it is given,
// since the walk reads bucketNext afterwards.
void ResMan_forEach(const char16_t* typeName, int (*fn)(void* user, Resource* object), void* user) {
  ResourceTypeCache* c = findCache(typeName);
  if (!c || !fn) return;
  LockGuard g(c->lock);
  for (Resource* chain : c->live)
    for (Resource* o = chain; o; o = o->bucketNext)
      if (!fn(user, o)) return;
}

void ResMan_purgeTypeIf(const char16_t* typeName, int (*filter)(Resource* object)) {
  ResourceTypeCache* c = findCache(typeName);
  if (!c) return;
  LockGuard g(c->lock);
  // Unloading leaves each object in its chain, so the walk stays valid. Data parked by it is freed
  // again below.
  for (Resource* chain : c->live)
    for (Resource* o = chain; o; o = o->bucketNext)
      if (o->data && (!filter || filter(o))) Resource_unload(o);
  if (c->parks) {
    // A budget of 0 makes purgeParked run until the list is empty; the real one is then put back.
    // The filter is not asked about parked entries, so all of them go.
    int budget = c->budget;
    c->budget = 0;
    purgeParked(c);
    c->budget = budget;
  }
}

void ResMan_purgeType(const char16_t* typeName) { ResMan_purgeTypeIf(typeName, nullptr); }

// ---- objects ----------------------------------------------------------------------------------

Resource* Resource_open(const void* key, const char16_t* typeName) {
  ResourceTypeCache* c = findCache(typeName);
  if (!c || registry().shutDown) return nullptr;
  int hash = c->type.hash(key);
  LockGuard g(c->lock);
  Resource* o = c->live[bucketOf(hash)];
  while (o && !sameKey(c, o, hash, key)) o = o->bucketNext;
  if (o) {
    o->refCount++;
  } else {
    o = newObject(c, hash, key);
    if (!o) return nullptr;
    o->bucketNext = c->live[bucketOf(hash)];
    c->live[bucketOf(hash)] = o;
  }
  // Done for an existing object too: one that was unloaded gets its parked data back on the next
  // open.
  if (!o->data) takeParked(c, o);
  return o;
}

Resource* Resource_openLoad(const void* key, const char16_t* typeName) {
  Resource* o = Resource_open(key, typeName);
  if (!o) return nullptr;
  Resource_load(o, 1);
  if (Resource_isUnloaded(o)) {
    Resource_release(o);
    return nullptr;
  }
  return o;
}

int Resource_addRef(Resource* o) {
  if (!o) return 0;
  LockGuard g(o->cache->lock);
  return ++o->refCount;
}

int Resource_release(Resource* o) {
  // After a shutdown the type record behind o->cache no longer exists, so the object must not be
  // touched.
  if (!o || registry().shutDown) return 0;
  ResourceTypeCache* c = o->cache;
  LockGuard g(c->lock);
  return releaseLocked(c, o);
}

int Resource_load(Resource* o, int wait) {
  if (!o) return 0;
  ResourceTypeCache* c = o->cache;
  {
    LockGuard g(c->lock);
    if (o->data) return 1;
    // A remembered failure answers at once, without running the type's load again.
    if (o->flags & RESOURCE_FAILED) return 0;
    if (takeParked(c, o)) {
      o->flags &= ~RESOURCE_QUEUED;
      return 1;
    }
  }
  // This must come before the waiting loop below, which would otherwise wait for a flag that only
  // this thread can clear.
  for (Resource* outer : loadingHere)
    if (outer == o) {
      DebugLog(u"! Resource_load: a load needs its own result\n");
      return 0;
    }
  if (loadingHere.size() >= kMaxNestedLoads) {
    DebugLog(u"! Resource_load: loads nested too deeply\n");
    return 0;
  }
  // Another thread is loading the object: give up, or wait for its result.
  for (;;) {
    {
      // The lock is held for the test alone, not over the sleep, so the loading thread can store
      // its result.
      LockGuard g(c->lock);
      if (!(o->flags & RESOURCE_LOADING)) break;
      if ((o->flags & RESOURCE_FAILED) || !wait) return 0;
    }
    Thread_Sleep(1);
  }
  std::unique_lock<RecursiveLock> lock(c->lock);
  // Tested again because the lock was free since the loop, and another thread may have stored data
  // by now.
  if (!o->data) {
    // A reference of its own keeps the object alive if every holder releases it while the load
    // runs unlocked.
    o->refCount++;
    o->flags |= RESOURCE_LOADING;
    lock.unlock();
    loadingHere.push_back(o);
    void* result = nullptr;
    try {
      result = c->type.load ? c->type.load(o->key) : nullptr;
    } catch (...) {
      // A load that throws leaves no failed flag, so a later call tries again; the nesting entry,
      // the flags and the extra reference are undone first.
      loadingHere.pop_back();
      lock.lock();
      o->flags &= ~(RESOURCE_LOADING | RESOURCE_QUEUED);
      releaseLocked(c, o);
      throw;
    }
    loadingHere.pop_back();
    lock.lock();
    o->flags &= ~(RESOURCE_LOADING | RESOURCE_QUEUED);
    if (o->data) {
      // Data arrived from elsewhere meanwhile: it stays, the new result goes.
      if (result) {
        if (c->type.free) c->type.free(result);
        DebugLog(u"error\n");
      }
    } else if (result) {
      o->data = result;
      markArrival(c);
      o->flags = (o->flags | RESOURCE_LOADED) & ~RESOURCE_FAILED;
    } else {
      o->flags |= RESOURCE_FAILED;
    }
    // Read before the release, which may free the object.
    bool loaded = o->data != nullptr;
    // Every other holder let go during the load: the object no longer exists, so the answer is 0
    // even if data came.
    if (releaseLocked(c, o) <= 0) return 0;
    return loaded ? 1 : 0;
  }
  return 1;
}

int Resource_loadWait(Resource* o) { return Resource_load(o, 1); }

// Takes parked data over as Resource_load would, but does not run the type's load when there is
// none.
void Resource_reviveCached(Resource* o) {
  if (!o) return;
  LockGuard g(o->cache->lock);
  if (!o->data && !(o->flags & RESOURCE_FAILED)) takeParked(o->cache, o);
}

void Resource_unload(Resource* o) {
  if (!o) return;
  ResourceTypeCache* c = o->cache;
  void* detached = nullptr;
  {
    LockGuard g(c->lock);
    if (!o->data) return;
    if (!parkData(c, o)) {
      // Taken out under the lock but freed after it, so that a slow free does not hold up other
      // threads unless the caller holds the lock itself.
      detached = o->data;
      o->data = nullptr;
    }
    o->flags &= ~RESOURCE_LOADED;
  }
  if (detached && c->type.free) c->type.free(detached);
}

void Resource_reload(Resource* o) {
  if (!o) return;
  ResourceTypeCache* c = o->cache;
  LockGuard g(c->lock);
  if (o->data) {
    // Freed rather than parked, because the load below would otherwise take the same old data
    // back.
    if (c->type.free) c->type.free(o->data);
    o->data = nullptr;
    o->flags &= ~RESOURCE_LOADED;
  } else if (Resource* p = findParked(c, o->hash, o->key)) {
    // A parked entry is renewed in place, old bytes off the total before the free and new ones on
    // after the load, ready for the load below to take over.
    c->total -= c->type.size(p->data);
    if (c->type.free) c->type.free(p->data);
    p->data = c->type.load ? c->type.load(p->key) : nullptr;
    if (p->data)
      c->total += c->type.size(p->data);
    else
      dropParked(c, p);
  }
  Resource_load(o, 1);
}

void* Resource_data(Resource* o) { return o->data ? *static_cast<void**>(o->data) : nullptr; }
void* Resource_record(Resource* o) { return o ? o->data : nullptr; }
const void* Resource_key(Resource* o) { return o ? o->key : nullptr; }
// A null object gives 0 as well, so 0 alone does not prove that there is data.
int Resource_isUnloaded(Resource* o) { return o && !o->data; }
int Resource_typeId(Resource* o) { return o ? o->typeId : -1; }

int Resource_size(Resource* o) {
  if (!o) return 0;
  LockGuard g(o->cache->lock);
  return o->data && o->type->size ? o->type->size(o->data) : 0;
}

uint32_t Resource_flags(Resource* o) {
  if (!o) return 0;
  LockGuard g(o->cache->lock);
  return o->flags;
}

int Resource_loadFailed(Resource* o) { return (Resource_flags(o) & RESOURCE_FAILED) != 0; }
int Resource_isLoading(Resource* o) { return (Resource_flags(o) & RESOURCE_LOADING) != 0; }
int Resource_isQueued(Resource* o) { return (Resource_flags(o) & RESOURCE_QUEUED) != 0; }

int Resource_refCount(Resource* o) {
  if (!o) return 0;
  LockGuard g(o->cache->lock);
  return o->refCount;
}

void Resource_lock(Resource* o) { o->cache->lock.lock(); }
void Resource_unlock(Resource* o) { o->cache->lock.unlock(); }

void Resource_setFlags(Resource* o, uint32_t set, uint32_t clear) {
  if (!o) return;
  LockGuard g(o->cache->lock);
  // A bit named in both set and clear ends up cleared.
  o->flags = (o->flags | set) & ~clear;
}

// ---- key helpers ------------------------------------------------------------------------------

int ResourceKey_hashNoCase(const void* key) {
  int sum = 0;
  // A sum ignores order: "ab" and "BA" both give 195 and share a bucket, and the equal callback
  // tells them apart. A null key gives 0.
  for (const char16_t* p = static_cast<const char16_t*>(key); p && *p; ++p) sum += foldAscii(*p);
  return sum;
}

int ResourceKey_equalNoCase(const void* a, const void* b) {
  return sameNameNoCase(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
}

// A null or empty name still yields an allocated copy holding just the terminator.
void* ResourceKey_copyName(const void* key) {
  const char16_t* s = static_cast<const char16_t*>(key);
  size_t n = 0;
  while (s && s[n]) n++;
  auto* copy = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, s, n * sizeof(char16_t));
  copy[n] = 0;
  return copy;
}

void ResourceKey_freeName(void* key) { std::free(key); }

ResourceType ResourceType_nameKeyed(const char16_t* name) {
  ResourceType t;
  // Copies at most 31 units into the zeroed array of 32, so the terminator is always there.
  for (int i = 0; name && name[i] && i < kResourceTypeNameMax; i++) t.name[i] = name[i];
  t.hash = ResourceKey_hashNoCase;
  t.copyKey = ResourceKey_copyName;
  t.freeKey = ResourceKey_freeName;
  t.equal = ResourceKey_equalNoCase;
  return t;
}
