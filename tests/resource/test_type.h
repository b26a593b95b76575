// A resource type for the manager and loader tests: keys are names, the data is a record
// {payload, size} whose size a key can set ("name:size"), names beginning with "fail" fail,
// a load can be held on a latch and can advance the fake clock by a duration, and every
// load, free and key copy is counted.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/fake_time.h"
#include "resource/res_man.h"

namespace restest {

struct Data {
  void* payload;  // first field, as Resource_data expects
  int size;
};

struct Counters {
  std::atomic<int> loads{0}, frees{0}, keys{0}, keyFrees{0};
  std::atomic<int> holding{0};  // loads waiting on the latch
  std::mutex lock;
  std::condition_variable cond;
  bool latched = false;       // loads wait while true
  uint32_t loadMs = 0;        // fake milliseconds each load takes
  FakeTime* clock = nullptr;

  void hold() {
    std::lock_guard<std::mutex> g(lock);
    latched = true;
  }
  void open() {
    {
      std::lock_guard<std::mutex> g(lock);
      latched = false;
    }
    cond.notify_all();
  }
};

inline Counters& counters() {
  static Counters c;
  return c;
}

inline void* load(const void* key) {
  Counters& c = counters();
  c.loads++;
  {
    std::unique_lock<std::mutex> g(c.lock);
    c.holding++;
    c.cond.wait(g, [&] { return !c.latched; });
    c.holding--;
  }
  if (c.clock && c.loadMs) c.clock->advance(c.loadMs);
  std::u16string name = static_cast<const char16_t*>(key);
  if (name.rfind(u"fail", 0) == 0) return nullptr;
  int size = 10;
  size_t colon = name.find(u':');
  if (colon != std::u16string::npos) size = std::stoi(std::string(name.begin() + long(colon) + 1, name.end()));
  return new Data{nullptr, size};
}

inline void freeData(void* data) {
  counters().frees++;
  delete static_cast<Data*>(data);
}

inline int size(const void* data) { return static_cast<const Data*>(data)->size; }

inline void* copyKey(const void* key) {
  counters().keys++;
  return ResourceKey_copyName(key);
}

inline void freeKey(void* key) {
  counters().keyFrees++;
  ResourceKey_freeName(key);
}

// Registers the type under name (with a size callback when sized) and resets the counters.
inline int Register(const char16_t* name, bool sized = true, int budget = 0) {
  Counters& c = counters();
  c.loads = c.frees = c.keys = c.keyFrees = 0;
  c.latched = false;
  c.loadMs = 0;
  c.clock = nullptr;
  ResourceType t = ResourceType_nameKeyed(name);
  t.load = load;
  t.free = freeData;
  t.size = sized ? size : nullptr;
  t.copyKey = copyKey;
  t.freeKey = freeKey;
  int id = ResMan_registerType(&t);
  ResMan_setBudget(id, budget);
  return id;
}

}  // namespace restest
