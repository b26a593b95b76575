// Fuzz target: the delayed-tag queue read from a damaged saved game. The load takes every entry
// or none; whatever it took is written back and read again to the same count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adv/tag/tag_queue.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {

StreamIO* streamOf(const void* bytes, size_t size) {
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  StreamIO_Write(stream, bytes, static_cast<int>(size));
  StreamIO_Seek(stream, 0, 0);
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
  TagQueue_create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StreamIO* in = streamOf(data, size);
  int loaded = TagQueue_load(in);
  StreamIO_Close(in);
  int count = TagQueue_count();
  if (!loaded && count != 0) __builtin_trap();
  StreamIO* out = StreamIO_Open(nullptr, u"MEM_IO");
  if (!TagQueue_save(out)) __builtin_trap();
  std::vector<uint8_t> saved(MemStream_Size(out));
  MemStream_CopyOut(out, saved.data(), saved.size());
  StreamIO_Close(out);
  StreamIO* again = streamOf(saved.data(), saved.size());
  if (!TagQueue_load(again) || TagQueue_count() != count) __builtin_trap();
  StreamIO_Close(again);
  TagQueue_clear();
  return 0;
}
