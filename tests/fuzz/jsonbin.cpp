// Fuzz target: the JSON binary readers over damaged data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "format/bin_io.h"
#include "format/json.h"
#include "platform/debug_log.h"

// The first byte modulo 3 picks the object reader, the array reader or a read into an existing
// variable set; the remaining bytes are the data.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a selector byte, size - 1 would wrap around.
  if (size == 0) return 0;
  MemBinSource src(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::unique_ptr<json::Value> v(json_readObject(&src));
      if (v) {
        MemBinSink sink;
        v->writeBinary(&sink);
      }
      break;
    }
    case 1: delete json_readArray(&src); break;
    default: {
      tagVariables vars;
      // With one member already in, a failed read must leave the count at 1.
      vars.insert(u"k", new json::NullValue);
      if (!json_ObjectValue_read(&vars, &src) && vars.members.size() != 1) __builtin_trap();
    }
  }
  return 0;
}
