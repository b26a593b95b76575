// The resource types whose loaders belong to later work (deep zoom) or to a player this system
// lacks (motion models): registered, so that names and purges reach them, with loads that fail.
#include <cstdlib>
#include <cstring>

#include "platform/debug_log.h"
#include "resource/deep_zoom.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"

namespace {

// The key of DZI and PSB objects: a number and a name (compared without case).
struct NumberedName {
  int number;
  const char16_t* name;
};

int hashNumbered(const void* key) {
  auto* k = static_cast<const NumberedName*>(key);
  return ResourceKey_hashNoCase(k->name) + k->number;
}

int equalNumbered(const void* a, const void* b) {
  auto* x = static_cast<const NumberedName*>(a);
  auto* y = static_cast<const NumberedName*>(b);
  return x->number == y->number && ResourceKey_equalNoCase(x->name, y->name);
}

void* copyNumbered(const void* key) {
  auto* k = static_cast<const NumberedName*>(key);
  auto* copy = static_cast<NumberedName*>(std::malloc(sizeof(NumberedName)));
  if (!copy) return nullptr;
  copy->number = k->number;
  copy->name = static_cast<const char16_t*>(ResourceKey_copyName(k->name));
  return copy;
}

void freeNumbered(void* key) {
  if (!key) return;
  std::free(const_cast<char16_t*>(static_cast<NumberedName*>(key)->name));
  std::free(key);
}

void* loadNothing(const void*) {
  DebugLog(u"! resource: this type cannot load yet\n");
  return nullptr;
}

int registerPlaceholder(const char16_t* name) {
  ResourceType t = ResourceType_nameKeyed(name);
  t.load = loadNothing;
  t.hash = hashNumbered;
  t.copyKey = copyNumbered;
  t.freeKey = freeNumbered;
  t.equal = equalNumbered;
  return ResMan_registerType(&t);
}

}  // namespace

int DZI_registerType() { return registerPlaceholder(u"DZI"); }
void DZI_updateView(Resource*, const D3DXMATRIX*, const RECT*) {}
void DZI_visibleRect(Resource*, RectF* out) {
  if (out) *out = {0, 0, 0, 0};
}
void DZI_drawRect(const RectF*, const D3DXMATRIX*, Resource*, const RECT*) {}
int PsbRes_registerType() { return registerPlaceholder(u"PSB"); }

Resource* PsbRes_open(const char16_t* name) {
  if (!name) return nullptr;
  NumberedName key{0, name};
  return Resource_open(&key, u"PSB");
}
