#include "svg/image_name.h"

#include "platform/debug_log.h"

Resource* Image_loadByName(const char16_t* name) {
  DebugLog(u"! Image_loadByName : pictures by name are not available : %s\n", name ? name : u"");
  return nullptr;
}

bool Image_getSizeByName(const char16_t* name, int32_t*, int32_t*) {
  DebugLog(u"! Image_getSizeByName : pictures by name are not available : %s\n", name ? name : u"");
  return false;
}
