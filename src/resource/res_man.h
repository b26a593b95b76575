// The resource manager: typed, cached, reference-counted resources.
//
// A Resource is identified by a key and the name of its type; it is created on first request,
// loaded at once on the caller's thread or later by the loader threads (res_cache.h), shared by
// every holder of the same key, and freed or parked in its type's cache by the last release.
// A ResourceType is a record of callbacks registered by name at start-up. Types that can
// measure their data (a size callback) and have a budget park released data, oldest purged
// first once the total reaches the budget; all other released data is freed at once.
//
// Locks: one recursive lock per type guards its objects, tables, parked list and counters.
// Loads run outside it, so several threads load objects of one type at once. When the loader
// queue's lock is needed too, it is taken first. The registry itself is written only at
// start-up, on the main thread, before any resource is requested.
//
// Calls that go up (the off-screen render of effects, the picture filters and inline image
// markup of the SVG group, the save files' thumbnails, text direction and screen files of the
// system unit, the spine's wait loop and skip state, the scene skip of the presentation) go
// through ResourceHooks.
#pragma once
#include <cstdint>

struct DibImage;

// ---- types ------------------------------------------------------------------------------------

constexpr int kResourceTypeNameMax = 31;  // units of a type name, terminator excluded

struct ResourceType {
  char16_t name[kResourceTypeNameMax + 1] = {};
  int id = -1;                                    // assigned at registration
  void* (*load)(const void* key) = nullptr;       // the data record, or null (failed)
  void (*free)(void* data) = nullptr;
  int (*size)(const void* data) = nullptr;        // optional: bytes counted against the budget
  int (*hash)(const void* key) = nullptr;         // a sum of non-negative terms
  void* (*copyKey)(const void* key) = nullptr;
  void (*freeKey)(void* key) = nullptr;
  int (*equal)(const void* a, const void* b) = nullptr;
};

// Flags of an object.
constexpr uint32_t RESOURCE_FAILED = 0x1;   // the last load returned null
constexpr uint32_t RESOURCE_LOADING = 0x2;
constexpr uint32_t RESOURCE_LOADED = 0x4;
constexpr uint32_t RESOURCE_QUEUED = 0x20;  // waiting in the loader queue

struct ResourceTypeCache;

struct Resource {
  int typeId;
  int hash;                  // the type's hash of the key, computed once
  void* key;                 // the object's own copy
  ResourceTypeCache* cache;
  const ResourceType* type;
  void* data;                // null while not loaded
  int refCount;
  uint32_t flags;
  Resource* bucketNext;      // chain of the live or parked table
  Resource* parkedPrev;      // parked list (oldest first), parked objects only
  Resource* parkedNext;
};

// The ids of the types that code dispatching on Resource_typeId compares with (-1 until
// ResourceTypes_setup).
struct ResourceTypeIdTable {
  int imageTex = -1;
  int dib = -1;
  int textBmp = -1;
  int texture = -1;
  int textTex = -1;
  int dzi = -1;
  int psb = -1;
};
const ResourceTypeIdTable& ResourceTypeIds();

// ---- hooks ------------------------------------------------------------------------------------

struct ResourceHooks {
  // An off-screen render (save thumbnail, screenshot) is running. Empty: false.
  bool (*isOffscreenRender)(void* user);
  // A new image: the filter text applied to a copy of image (which stays the caller's). Empty:
  // null (the filtered name fails).
  DibImage* (*applyFilter)(void* user, const DibImage* image, const char16_t* filter);
  // A 32-bit image built from inline image markup (a name beginning with "<"). Empty: null.
  DibImage* (*markupLoad)(void* user, const char16_t* name);
  // The size of inline image markup without rendering it. Empty: false.
  bool (*markupGetSize)(void* user, const char16_t* name, int* width, int* height);
  // The size of a picture named by name without loading its pixels. Empty: false.
  bool (*imageSizeByName)(void* user, const char16_t* name, int* width, int* height);
  // The thumbnail of the save file of that name. Empty: null.
  DibImage* (*loadThumbnail)(void* user, const char16_t* path);
  // The size of that thumbnail from its header, without decoding it. Empty: false (no save file).
  bool (*thumbnailSize)(void* user, const char16_t* path, int* width, int* height);
  // Runs frames while condition(context) is true (on another thread it only sleeps). Empty: the
  // wait returns at once, logged.
  void (*waitWhile)(void* user, bool (*condition)(void* context), void* context);
  // The system unit's text direction: the message font is taken in its '@' form. Empty: false.
  bool (*isVerticalText)(void* user);
  // The system unit's screen files: writes ".\data\screen\" + name into path (pathSize units
  // with the terminator) and answers whether that file exists. Empty: false (no file).
  bool (*screenFileExists)(void* user, const char16_t* name, char16_t* path, int pathSize);
  void* user;
};

// Copies the table (null empties it). Set on the main thread; read under a lock from any thread.
void Resource_setHooks(const ResourceHooks* hooks);
ResourceHooks Resource_getHooks();  // a copy, for owners that fill their own slots in

// ---- registry -----------------------------------------------------------------------------------

// Creates the registry and starts the loader threads. Called by ResourceTypes_setup.
void ResMan_init();
// The new type id, or -1 when a type of that name (any case) exists or the registry is not
// initialised. The record is copied.
int ResMan_registerType(const ResourceType* type);
// A budget of 0 or less frees released data of the type at once.
void ResMan_setBudget(int typeId, int bytes);
// Stops the loader threads when still running, then frees every type from the highest id down,
// with its parked and live objects. Afterwards only Resource_release may be called (it does
// nothing).
void ResMan_shutdown();
// A mark that changes whenever an object of the type gains data (a load, parked data taken
// back) and never comes back, for callers that skip a walk while the set of loaded objects only
// shrank; 0 before the first and for a name no type has.
uint64_t ResMan_lastArrival(const char16_t* typeName);
// Calls fn(user, object) for every live object of the type, under its lock, until it gives 0.
void ResMan_forEach(const char16_t* typeName, int (*fn)(void* user, Resource* object), void* user);
// Unloads every loaded object of the type (the objects and their references stay), then
// empties the type's cache. A name no type has does nothing.
void ResMan_purgeType(const char16_t* typeName);
void ResMan_purgeTypeIf(const char16_t* typeName, int (*filter)(Resource* object));
// The type's id, -1 when none of that name (any case).
int ResMan_findType(const char16_t* typeName);
// Parked bytes and entries of a type (for tests and diagnostics); 0 for a type without a cache.
int ResMan_parkedTotal(int typeId);
int ResMan_parkedCount(int typeId);
// Tests: stops the loaders, frees every type and forgets the registry and the hooks, so that
// ResourceTypes_setup or ResMan_init may run again.
void ResMan_resetForTests();

// Registers every type of the engine with its budget, in the order IMAGETEX, DIB, SOUND_STATIC,
// SOUND_STREAM, TextBmp, TEXTURE, TextTex, DZI, PSB, and keeps their ids.
void ResourceTypes_setup();

// ---- objects ------------------------------------------------------------------------------------
// The operations accept a null object (nothing done, 0 returned), except Resource_data, the
// flag tests and the two lock operations.

// The object of the key with one more reference (created when there is none, taking parked
// data over); null when no type has that name. Does not load.
Resource* Resource_open(const void* key, const char16_t* typeName);
// Resource_open, then a waiting load; null (the reference dropped) when it holds no data.
Resource* Resource_openLoad(const void* key, const char16_t* typeName);
int Resource_addRef(Resource* object);
// The new count; at 0 the object leaves the live table (its data parked or freed).
int Resource_release(Resource* object);
// 1 when the object holds data afterwards. A failed object is not loaded again; while another
// thread loads it, wait 0 returns 0 at once and wait 1 waits for that load.
int Resource_load(Resource* object, int wait);
int Resource_loadWait(Resource* object);
void Resource_reviveCached(Resource* object);
// Drops the data (parked when the type allows it) and clears the loaded flag; the object stays.
void Resource_unload(Resource* object);
// Frees the data and loads it anew, waiting.
void Resource_reload(Resource* object);
// The first field of the data record (the payload pointer of DIB, IMAGETEX and DZI objects).
void* Resource_data(Resource* object);
// The data record itself, null while not loaded.
void* Resource_record(Resource* object);
const void* Resource_key(Resource* object);
int Resource_isUnloaded(Resource* object);
int Resource_typeId(Resource* object);  // -1 for null
int Resource_size(Resource* object);
int Resource_loadFailed(Resource* object);
int Resource_isLoading(Resource* object);
int Resource_isQueued(Resource* object);
int Resource_refCount(Resource* object);
uint32_t Resource_flags(Resource* object);
void Resource_lock(Resource* object);
void Resource_unlock(Resource* object);
// Sets or clears flag bits under the type lock (the loader queue's flag 0x20).
void Resource_setFlags(Resource* object, uint32_t set, uint32_t clear);

// A type record named name (cut at kResourceTypeNameMax units) whose keys are names compared
// without case; the caller adds load, free and size.
ResourceType ResourceType_nameKeyed(const char16_t* name);
// Key helpers shared by the types keyed by one name.
int ResourceKey_hashNoCase(const void* key);    // sum of units, ASCII capitals lower-cased
int ResourceKey_equalNoCase(const void* a, const void* b);
void* ResourceKey_copyName(const void* key);     // a malloc'd copy of a char16_t string
void ResourceKey_freeName(void* key);
