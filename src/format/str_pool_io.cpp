/*
 * Stores interned strings as length-prefixed ones: reading fills a temporary string that is then
 * interned, writing hands over the pooled text with its stored length, and the stream overloads
 * forward through an adapter on the stack.
 */
#include "format/str_pool_io.h"

#include <string>

#include "format/bin_io.h"
#include "format/format_io.h"

PooledString* StrPool_read(BinSource* src) {
  std::u16string text;
  if (!LpStr_Read(src, &text)) return nullptr;
  return StrPool_internView(text);
}

bool StrPool_write(const PooledString* s, BinSink* sink) {
  return LpStr_Write(sink, std::u16string_view(StrPool_text(s), StrPool_length(s)));
}

PooledString* StrPool_read(StreamIO* stream) {
  if (!stream) return nullptr;
  StreamBinSource src(stream);
  return StrPool_read(&src);
}

bool StrPool_write(const PooledString* s, StreamIO* stream) {
  if (!stream) return false;
  StreamBinSink sink(stream);
  return StrPool_write(s, &sink);
}
