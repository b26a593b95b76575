// The resource types whose loaders belong to later work (text images) or to a player this
// system lacks (motion models): registered, so that names and purges reach them, with loads
// that fail.
#include <cstring>

#include "platform/debug_log.h"
#include "resource/deep_zoom.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"
#include "resource/text_image.h"

namespace {

void* loadNothing(const void*) {
  DebugLog(u"! resource: this type cannot load yet\n");
  return nullptr;
}

int registerPlaceholder(const char16_t* name, bool numbered) {
  // PSB objects share the key form of deep-zoom images: a number and a name.
  ResourceType t = numbered ? DZI_numberedType(name) : ResourceType_nameKeyed(name);
  t.load = loadNothing;
  return ResMan_registerType(&t);
}

}  // namespace

int TextBmp_registerType() { return registerPlaceholder(u"TextBmp", false); }
int TextTex_registerType() { return registerPlaceholder(u"TextTex", false); }

void TextTex_size(Resource*, int* width, int* height) { *width = *height = 0; }
const char16_t* TextTex_text(Resource*) { return nullptr; }
IDirect3DTexture9* TextTex_texture(Resource*) { return nullptr; }

int PsbRes_registerType() { return registerPlaceholder(u"PSB", true); }

Resource* PsbRes_open(const char16_t* name) {
  if (!name) return nullptr;
  DziKey key{0, name};
  return Resource_open(&key, u"PSB");
}
