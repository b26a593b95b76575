// Fuzzes the transform-list parser and composition: a list is either whole or null, and a
// null list composes to identity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Array* list = TransformList_parse(text.c_str());
  Affine m;
  TransformList_compose(list, &m);
  if (!list) {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
      if (m.m[i] != identity[i]) abort();
  }
  for (int i = 0; i < Array_Count(list); ++i) {
    auto* item = static_cast<TransformItem*>(Array_Get(list, i));
    if (item->kind < TRANSFORM_MATRIX || item->kind > TRANSFORM_SKEWY) abort();
  }
  TransformList_free(list);
  return 0;
}
