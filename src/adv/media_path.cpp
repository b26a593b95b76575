#include "adv/media_path.h"

#include "adv/adv_trace.h"

// STAND-IN(media paths): a CG name resolves to itself; the trace sees the call.
int MediaPath_resolveCG(const char16_t* product, const char16_t* name, std::u16string* out) {
  AdvTrace_called("MediaPath_resolveCG", AdvTrace_args(product, name));
  *out = name ? name : u"";
  return 1;
}

// STAND-IN(media paths): no mask is found; the trace sees the call.
int MediaPath_resolveMask(const char16_t* product, const char16_t* name, std::u16string* out) {
  AdvTrace_called("MediaPath_resolveMask", AdvTrace_args(product, name));
  out->clear();
  return 0;
}
