// The message presentation's parts of a saved game over any bytes: the text state's words, the
// message log's current message and ring, the message window's record (read without a window:
// parsed and checked only) and the scene root's state. Each load refuses what is short or damaged, never reads outside the bytes, and leaves
// its module usable (a save of what was loaded must succeed).
#include <cstddef>
#include <cstdint>

#include "adv/message/message_log.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/message/varne_message.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {

StreamIO* memoryStream(const uint8_t* data, size_t size) {
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  if (stream && size) StreamIO_Write(stream, data, int(size));
  if (stream) StreamIO_Seek(stream, 0, 0);
  return stream;
}

void SetUp() {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
}

// Loads the bytes with one reader, then saves what it holds.
void Round(const uint8_t* data, size_t size, int (*load)(StreamIO*), int (*save)(StreamIO*)) {
  StreamIO* in = memoryStream(data, size);
  if (!in) return;
  load(in);
  StreamIO_Close(in);
  StreamIO* out = memoryStream(nullptr, 0);
  if (save(out) != 1) __builtin_trap();
  StreamIO_Close(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUp(), true);
  (void)ready;
  if (size > (1u << 20)) return 0;
  Round(data, size, TextState_load, TextState_save);
  Round(data, size, MessageLog_loadCurrent, MessageLog_saveCurrent);
  Round(data, size, VarneMessage_load, VarneMessage_save);
  StreamIO* stream = memoryStream(data, size);
  if (stream) {
    Cutin2_loadState(stream);
    StreamIO_Close(stream);
  }
  return 0;
}
