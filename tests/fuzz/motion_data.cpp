// Fuzzes motion data: any bytes are inflated as a ".psbz" file (the stated length allocating
// nothing until data arrives, any other length refused) and read as a lip-sync-style timeline
// document and a variables text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "format/json.h"
#include "platform/debug_log.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> out;
  if (MotionData_inflate(data, size, &out) && out.size() >= 4) {
    MotionFilter_apply(MotionFilter_parse(u"col #f80 60"), out.data(), out.size() / 4);
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<MotionVariables> variables(VariablesText_parse(text));
  if (std::unique_ptr<Timeline> timeline{Timeline_fromDocument(json_parseUtf8(text))}) {
    std::unique_ptr<MotionVariables> values(Timeline_finalValues(timeline.get()));
    std::unique_ptr<Timeline> copy(Timeline_copy(timeline.get()));
  }
  return 0;
}
