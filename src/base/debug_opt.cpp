/*
 * Holds the process-wide debug options and routes a named text value to whatever takes it.
 * DebugOpt_set tries a registered setter first, then the names reserved for services, then the
 * built-in options. The two flags are atomics read without a lock, while the number and the setter
 * list share one mutex.
 */
#include "base/debug_opt.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// The name is an own copy; user is only handed back to the setter, so its owner must keep it valid
// while registered and during a running call.
struct Setter {
  std::u16string name;
  DebugOptSetter set;
  void* user;
};

// The one process-wide set of options.
struct DebugOptions {
  std::atomic<int> drawDebug{0};
  std::atomic<int> autoClick{0};
  std::mutex lock;  // guards value and the setters
  float value = 0;
  std::vector<Setter> setters;
};

DebugOptions& options() {
  // Built on first use, so registration also works from other static initialisers.
  static DebugOptions o;
  return o;
}

// Null and any other text, "1" included, count as false.
bool isTrue(const char16_t* value) { return value && U16_ICmp(value, u"true") == 0; }

// The options of other services, known before their owners register.
bool isServiceOption(const char16_t* name) {
  for (const char16_t* known : {u"textcolor", u"cgfilter", u"charfilter", u"extra-debug"})
    if (U16_ICmp(name, known) == 0) return true;
  return false;
}

// Calls the setter registered under the name; false when there is none.
bool callSetter(const char16_t* name, const char16_t* value) {
  Setter found{};
  {
    // The setter is copied under the lock and called after its release: a setter that calls back
    // into these functions would otherwise deadlock on the non-recursive mutex.
    std::lock_guard<std::mutex> guard(options().lock);
    for (const Setter& s : options().setters)
      if (U16_ICmp(s.name.c_str(), name) == 0) found = s;
  }
  if (!found.set) return false;
  found.set(found.user, value);
  return true;
}

}  // namespace

void DebugOpt_register(const char16_t* name, DebugOptSetter set, void* user) {
  if (!name) return;
  std::lock_guard<std::mutex> guard(options().lock);
  std::vector<Setter>& list = options().setters;
  // Removing the old entry first keeps at most one setter per name.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (U16_ICmp(it->name.c_str(), name) == 0) {
      list.erase(it);
      break;
    }
  if (set) list.push_back({name, set, user});
}

bool DebugOpt_set(const char16_t* name, const char16_t* value) {
  if (!name) return false;
  if (!value) value = u"";
  // A registered setter comes first, so it can also take over a built-in name such as "value".
  if (callSetter(name, value)) return true;
  if (isServiceOption(name)) {
    DebugLog(u"! DebugOpt_set: no service for \"%s\"\n", name);
  } else if (U16_ICmp(name, u"draw-debug") == 0) {
    DebugOpt_setDrawDebug(isTrue(value));
  } else if (U16_ICmp(name, u"auto-click") == 0) {
    DebugOpt_setAutoClick(isTrue(value));
  } else if (U16_ICmp(name, u"value") == 0) {
    float number = 0;
    // Text that does not scan as a number keeps the old value, yet the name still counts as
    // handled.
    if (Fmt_ScanS(value, u"%f", &number) == 1) DebugOpt_setValue(number);
  } else {
    return false;
  }
  return true;
}

int DebugOpt_getDrawDebug() { return options().drawDebug.load(std::memory_order_relaxed); }
int DebugOpt_getAutoClick() { return options().autoClick.load(std::memory_order_relaxed); }

float DebugOpt_getValue() {
  std::lock_guard<std::mutex> guard(options().lock);
  return options().value;
}

void DebugOpt_setDrawDebug(int on) { options().drawDebug.store(on ? 1 : 0); }
void DebugOpt_setAutoClick(int on) { options().autoClick.store(on ? 1 : 0); }

void DebugOpt_setValue(float value) {
  std::lock_guard<std::mutex> guard(options().lock);
  options().value = value;
}

void DebugOpt_reset() {
  {
    // This scope must end before DebugOpt_setValue, which takes the same mutex.
    std::lock_guard<std::mutex> guard(options().lock);
    options().setters.clear();
  }
  DebugOpt_setDrawDebug(0);
  DebugOpt_setAutoClick(0);
  DebugOpt_setValue(0);
}

void DebugDlg_saveAllPositions() {}
