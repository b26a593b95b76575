// The channels' part of a saved game over any bytes: two channel records and the background
// voice's name are read or refused within the bytes, the kept names stay within their limits,
// and what was read is written back as records the reader takes again unchanged. The resume at
// the end looks files up but plays nothing (no device).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mixer/background_voice.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_channel.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"
#include "adv/save/save_file.h"

namespace {

std::vector<uint8_t> Bytes(StreamIO* stream) {
  std::vector<uint8_t> out(MemStream_Size(stream));
  MemStream_CopyOut(stream, out.data(), out.size());
  return out;
}

std::vector<uint8_t> Written() {
  StreamIO* out = StreamIO_Open(nullptr, u"MEM_IO");
  SoundChannel_WriteState(out);
  std::vector<uint8_t> bytes = Bytes(out);
  StreamIO_Close(out);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (DebugLog_setEnabled(false), StreamIOMan_Setup(), true);
  (void)ready;
  if (size > (1u << 16)) return 0;
  Mixer_resetForTests();
  StreamIO* stream = SaveFile_memoryStream(data, size);
  if (!stream) return 0;
  SoundChannel_ReadState(stream);
  StreamIO_Close(stream);
  for (int c : {0, 1})
    if (SoundChannel_Get(c).product.size() > size_t(kProductNameMax)) abort();
  if (Bgv_Name().size() > 31) abort();
  // What was read goes out and comes back the same.
  const std::vector<uint8_t> first = Written();
  Mixer_resetForTests();
  StreamIO* again = SaveFile_memoryStream(first.data(), first.size());
  SoundChannel_ReadState(again);
  StreamIO_Close(again);
  if (Written() != first) abort();
  return 0;
}
