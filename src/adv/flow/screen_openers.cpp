/*
 * Keeps a list of names with their openers and searches it from the front. Registering looks the
 * name up first and overwrites a match, so a name has at most one entry.
 */
#include "adv/flow/screen_openers.h"

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

struct Entry {
  std::u16string name;
  ScreenOpener opener;
};

std::vector<Entry>& entries() {
  static std::vector<Entry> list;  // filled at start-up on the main thread, read there only
  return list;
}

std::vector<Entry>::iterator findEntry(const char16_t* name) {
  std::vector<Entry>& list = entries();
  // A null name is looked up as the empty one.
  std::u16string_view wanted = name ? name : u"";
  for (auto it = list.begin(); it != list.end(); ++it)
    if (U16_IEquals(it->name, wanted)) return it;
  return list.end();
}

}  // namespace

void ScreenOpeners_register(const char16_t* name, ScreenOpener opener) {
  if (!name) return;
  auto it = findEntry(name);
  if (!opener.open) {
    // Removing a name that is not in the list changes nothing.
    if (it != entries().end()) entries().erase(it);
    return;
  }
  if (it != entries().end()) it->opener = opener;
  else entries().push_back({name, opener});
}

bool ScreenOpeners_find(const char16_t* name, ScreenOpener* out) {
  auto it = findEntry(name);
  if (it == entries().end()) return false;
  *out = it->opener;
  return true;
}

void ScreenOpeners_clear() { entries().clear(); }
