// The resource type of a player this system lacks (motion models): registered, so that names
// and purges reach it, with loads that fail.
#include "platform/debug_log.h"
#include "resource/deep_zoom.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"

namespace {

void* loadNothing(const void*) {
  DebugLog(u"! resource: this type cannot load\n");
  return nullptr;
}

}  // namespace

int PsbRes_registerType() {
  // PSB objects share the key form of deep-zoom images: a number and a name.
  ResourceType t = DZI_numberedType(u"PSB");
  t.load = loadNothing;
  return ResMan_registerType(&t);
}

Resource* PsbRes_open(const char16_t* name) {
  if (!name) return nullptr;
  DziKey key{0, name};
  return Resource_open(&key, u"PSB");
}
