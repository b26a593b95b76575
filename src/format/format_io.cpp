#include "format/format_io.h"

#include "base/debug_log.h"

// Placeholder until the stream layer is merged.
bool FormatIO_ReadBytes(const char16_t* path, const char16_t*, std::string*) {
  DebugLog(u"! format : no stream layer to read %s\n", path ? path : u"(null)");
  return false;
}
bool FormatIO_ReadText(const char16_t* path, const char16_t*, std::u16string*) {
  DebugLog(u"! format : no stream layer to read %s\n", path ? path : u"(null)");
  return false;
}
bool FormatIO_WriteBytes(const char16_t* path, const char16_t*, std::string_view) {
  DebugLog(u"! format : no stream layer to write %s\n", path ? path : u"(null)");
  return false;
}
