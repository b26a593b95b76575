// Fuzz target: the JSON text parser, then the binary form and clone of what it built.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "format/json.h"
#include "format/bin_io.h"
#include "platform/debug_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<json::Value> v(
      json_parseUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (!v) return 0;
  MemBinSink sink;
  if (!v->writeBinary(&sink)) __builtin_trap();
  MemBinSource src(sink.bytes);
  std::unique_ptr<json::Value> back(v->type == json::kObject
                                        ? static_cast<json::Value*>(json_readObject(&src))
                                        : static_cast<json::Value*>(json_readArray(&src)));
  if (!back || src.Remaining() != 0) __builtin_trap();
  // Stored strings end at their first zero unit, so texts holding one come back shorter.
  MemBinSink again;
  back->writeBinary(&again);
  if (!memchr(data, 0, size) && again.bytes != sink.bytes) __builtin_trap();
  std::unique_ptr<json::Value> copy(v->clone());
  return 0;
}
